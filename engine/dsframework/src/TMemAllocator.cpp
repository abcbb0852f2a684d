#include "TMemAllocator.h"

#include "ComGuard.h"
#include "TMediaSample.h"

#include <mutex>

namespace tarnix {

namespace {

// FreeSignal counts returns; its maximum is never reached in practice.
constexpr LONG FreeSignalMaximum = 0x7FFFFFFF;

} // namespace

TMemAllocator::TMemAllocator() noexcept = default;

TMemAllocator::~TMemAllocator()
{
    // Every sample goes, free or not: nobody may hold one any more.
    DestroySamples();
}

HRESULT STDMETHODCALLTYPE TMemAllocator::QueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IMemAllocator))
        return Found(static_cast<IMemAllocator*>(this), object);
    return TInterfacedObject2::QueryInterface(iid, object);
}

void TMemAllocator::PushFree(TMediaSample* sample) noexcept
{
    sample->NextFree = nullptr;
    sample->IsFree = true;
    if (FreeTail)
        FreeTail->NextFree = sample;
    else
        FreeHead = sample;
    FreeTail = sample;
    ++FreeLength;
}

TMediaSample* TMemAllocator::PopFree() noexcept
{
    TMediaSample* sample = FreeHead;
    if (!sample)
        return nullptr;
    FreeHead = sample->NextFree;
    if (!FreeHead)
        FreeTail = nullptr;
    sample->NextFree = nullptr;
    sample->IsFree = false;
    --FreeLength;
    return sample;
}

void TMemAllocator::DestroySamples() noexcept
{
    FreeHead = FreeTail = nullptr;
    FreeLength = 0;
    AllSamples.clear();
}

size_t TMemAllocator::SampleCount()
{
    std::lock_guard lock(Lock);
    return AllSamples.size();
}

size_t TMemAllocator::FreeCount()
{
    std::lock_guard lock(Lock);
    return FreeLength;
}

HRESULT STDMETHODCALLTYPE TMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        const ALLOCATOR_PROPERTIES& request = *Required(pRequest);
        if (request.cbAlign <= 0)
            return VFW_E_BADALIGN;
        if (Committed)
            return VFW_E_ALREADY_COMMITTED;
        // Samples of an earlier commit are still out.
        if (!AllSamples.empty())
            return VFW_E_BUFFERS_OUTSTANDING;
        ALLOCATOR_PROPERTIES& actual = *Required(pActual);
        // Taken as they are: no rounding, any positive alignment.
        Properties = request;
        actual = Properties;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        *Required(pProps) = Properties;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMemAllocator::Commit()
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        if (Properties.cBuffers <= 0 || Properties.cbBuffer <= 0 || Properties.cbAlign <= 0)
            return VFW_E_SIZENOTSET;
        Committed = true;
        // Back from Draining: the samples still out are used again as they
        // are, with the same semaphore.
        if (!AllSamples.empty())
            return S_OK;

        try {
            AllSamples.reserve(static_cast<size_t>(Properties.cBuffers));
            for (LONG i = 0; i < Properties.cBuffers; ++i) {
                auto sample = std::make_unique<TMediaSample>(this);
                sample->AllocateBuffer(Properties);
                AllSamples.push_back(std::move(sample));
                PushFree(AllSamples.back().get());
            }
            // A fresh semaphore, unless a thread that a destroyed set of
            // samples woke is still on its way out of the wait on the old one.
            if (!FreeSignal || Waiters == 0) {
                ScopedHandle signal(CreateSemaphoreA(nullptr, 0, FreeSignalMaximum, nullptr));
                if (!signal)
                    throw EDSFrameworkError("CreateSemaphoreA failed");
                FreeSignal = std::move(signal);
            }
        } catch (...) {
            Committed = false;
            DestroySamples();
            return E_FAIL;
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMemAllocator::Decommit()
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        Committed = false;
        // With samples out, the last one back destroys them all (Draining).
        if (AllSamples.size() == FreeLength)
            DestroySamples();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                                   REFERENCE_TIME* pEndTime, DWORD dwFlags)
{
    return ComGuard([&] {
        *Required(ppBuffer) = nullptr;
        for (;;) {
            HANDLE signal;
            {
                std::lock_guard lock(Lock);
                if (!Committed)
                    return VFW_E_NOT_COMMITTED;
                if (TMediaSample* sample = PopFree()) {
                    sample->ClearProperties();
                    sample->AddRef();  // 0 to 1: the caller's reference
                    *ppBuffer = sample;
                    return S_OK;
                }
                if ((dwFlags & AM_GBF_NOWAIT) != 0)
                    return VFW_E_TIMEOUT;
                signal = FreeSignal.get();
                ++Waiters;
            }
            // A sample coming back wakes us; it may be taken by another
            // thread first, so look again.
            WaitForSingleObject(signal, INFINITE);
            std::lock_guard lock(Lock);
            --Waiters;
        }
    });
}

HRESULT STDMETHODCALLTYPE TMemAllocator::ReleaseBuffer(IMediaSample* pBuffer)
{
    return ComGuard([&] {
        // The sample's count has reached 0 already: the identity query's
        // reference is the only one while the sample is looked at.
        void* object = nullptr;
        if (!pBuffer || pBuffer->QueryInterface(IID_ImplementingObject, &object) != S_OK || !object)
            return E_FAIL;
        auto* found = static_cast<TInterfacedObject2*>(object);
        TMediaSample* sample = dynamic_cast<TMediaSample*>(found);
        // Another allocator's sample, or one already back, would corrupt the
        // free list. Giving the query's reference back returns a sample that
        // nobody else holds to its own allocator, which keeps one that is
        // back already where it is.
        if (!sample || sample->OwnerAllocator() != this) {
            found->Release();
            return E_FAIL;
        }
        std::lock_guard lock(Lock);  // re-entered by ReturnSample
        if (sample->IsFree) {
            sample->Release();
            return E_FAIL;
        }
        // When the query's reference was the last, giving it back is the
        // return; otherwise the sample goes back all the same.
        if (sample->Release() == 0)
            return S_OK;
        return ReturnSample(sample);
    });
}

HRESULT TMemAllocator::ReturnSample(TMediaSample* sample)
{
    std::lock_guard lock(Lock);
    // Back already: a query brought its count up and down again.
    if (sample->IsFree)
        return S_OK;
    PushFree(sample);
    if (AllSamples.size() > FreeLength || Committed) {
        ReleaseSemaphore(FreeSignal.get(), 1, nullptr);
    } else {
        // Decommitted and this was the last one out.
        DestroySamples();
        // A thread still waiting for a sample would otherwise sleep forever:
        // wake it so that it sees the allocator decommitted.
        if (Waiters > 0)
            ReleaseSemaphore(FreeSignal.get(), Waiters, nullptr);
    }
    return S_OK;
}

} // namespace tarnix
