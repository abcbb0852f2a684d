/*
 * Adds the receiving side to a pin: samples arrive through IMemInputPin, and Receive passes each
 * one to the subclass's ReceiveSample. The pin and its upstream peer settle on a memory allocator
 * through GetAllocator and NotifyAllocator; Active commits it, Inactive decommits it and
 * BreakConnect lets it go. Connection and state calls take the filter's lock, but the sample path
 * does not, so a ReceiveSample that touches shared members must see to its own locking.
 */
#include "TDirectShowInputPin.h"

#include "ComGuard.h"
#include "ComObject.h"
#include "TDirectShowFilter.h"
#include "TMemAllocator.h"

#include <mutex>

namespace tarnix {

TDirectShowInputPin::TDirectShowInputPin(TDirectShowFilter* filter, const std::string& name)
    : TDirectShowPin(filter, name, PINDIR_INPUT)
{
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::QueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IMemInputPin))
        return Found(static_cast<IMemInputPin*>(this), object);
    return TDirectShowPin::QueryInterface(iid, object);
}

void TDirectShowInputPin::CompleteConnect()
{
    // The base connection code has stored Connected by now, so the upstream pin can be asked for
    // its interfaces here.
    TDirectShowPin::CompleteConnect();
    std::lock_guard lock(Filter->Lock);
    ComPtr<IQualityControl> sink;
    // Throwing refuses the connection: ReceiveConnection catches it, disconnects and passes it on
    // to ComGuard. An upstream pin must therefore offer IQualityControl to connect at all.
    if (FAILED(Connected.As(IID_IQualityControl, sink)) || !sink)
        throw EDSFrameworkError("the upstream pin has no IQualityControl");
    QualitySink = std::move(sink);
}

void TDirectShowInputPin::BreakConnect()
{
    // Dropped with the connection, so the next upstream pin negotiates afresh and does not inherit
    // this allocator.
    Allocator.reset();
    TDirectShowPin::BreakConnect();
}

void TDirectShowInputPin::Active()
{
    std::lock_guard lock(Filter->Lock);
    // There is no allocator if the upstream pin has neither asked for one nor announced one.
    if (Allocator)
        Allocator->Commit();  // the upstream pin commits it too; its answer decides
}

void TDirectShowInputPin::Inactive()
{
    std::lock_guard lock(Filter->Lock);
    if (Allocator)
        Allocator->Decommit();
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::BeginFlush()
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        Flushing = true;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::EndFlush()
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        Flushing = false;
        return S_OK;
    });
}

// Takes quality messages and ignores them, where the base pin answers E_FAIL.
HRESULT STDMETHODCALLTYPE TDirectShowInputPin::Notify(IBaseFilter*, Quality)
{
    return S_OK;
}

// A subclass must override this to take samples; until then each Receive answers E_NOTIMPL.
HRESULT TDirectShowInputPin::ReceiveSample(IMediaSample*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    return ComGuard([&] {
        *Required(ppAllocator) = nullptr;
        std::lock_guard lock(Filter->Lock);
        // Made on the first request and then kept: later calls hand out the same allocator until
        // NotifyAllocator replaces it or BreakConnect drops it.
        if (!Allocator)
            Allocator = MakeComObject<TMemAllocator>();
        *ppAllocator = ComPtr<IMemAllocator>(Allocator).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::NotifyAllocator(IMemAllocator* pAllocator, WINBOOL bReadOnly)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        // The upstream pin's choice wins, and may be another allocator than the one GetAllocator
        // offered. Active and Inactive work on this one from now on.
        Allocator = ComPtr<IMemAllocator>(pAllocator);
        ReadOnly = bReadOnly != FALSE;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::Receive(IMediaSample* pSample)
{
    // The streaming path: no lock, and Flushing is the subclass's business.
    return ComGuard([&] { return ReceiveSample(pSample); });
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                                              LONG* nSamplesProcessed)
{
    return ComGuard([&] {
        *Required(nSamplesProcessed) = 0;
        HRESULT result = S_OK;
        // The count goes straight into the caller's variable, so it is right on an early return
        // too: if the second of three samples gets S_FALSE, the caller sees 1 and S_FALSE. With
        // nSamples 0, pSamples is not looked at and the answer is S_OK.
        while (*nSamplesProcessed < nSamples) {
            result = Receive(Required(pSamples)[*nSamplesProcessed]);
            // S_FALSE too ends the batch: the sample was not taken.
            if (result != S_OK)
                return result;
            ++*nSamplesProcessed;
        }
        return result;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowInputPin::ReceiveCanBlock()
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        for (int i = 0; i < Filter->GetPinCount(); ++i) {
            TDirectShowPin* pin = Filter->GetPin(i);
            if (pin->PinDirection() != PINDIR_OUTPUT)
                continue;
            ComPtr<IPin> downstream;
            // An unconnected output has nobody downstream to ask, so it has no say in the answer.
            if (pin->ConnectedTo(downstream.put()) != S_OK)
                continue;
            ComPtr<IMemInputPin> input;
            if (FAILED(downstream.As(IID_IMemInputPin, input)) || !input)
                return E_FAIL;
            HRESULT result = input->ReceiveCanBlock();
            if (result != S_OK)
                return result;
        }
        // No output pin said otherwise (a renderer has none): receiving can block.
        return S_OK;
    });
}

} // namespace tarnix
