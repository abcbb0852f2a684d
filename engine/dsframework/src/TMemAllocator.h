// The memory allocator that a framework input pin offers upstream:
// IMemAllocator over TMediaSample buffers.
//
// States: Empty (no samples), Committed, and Draining (decommitted while
// samples are still out; the last one back destroys them all). All samples
// and their memory are made at Commit and reused: GetBuffer and the return
// of a sample allocate nothing, and the sample free longest goes out first.
//
// A thread in GetBuffer that finds no free sample waits, without the lock,
// on a counting semaphore that counts returns, not free samples; it wakes
// when a sample comes back and looks again.
#pragma once

#include <tarnix/Lock.h>
#include "TInterfacedObject2.h"

#include <tarnix/UniqueHandle.h>

#include <strmif.h>

#include <memory>
#include <vector>

namespace tarnix {

class TMediaSample;

class TMemAllocator : public TInterfacedObject2, public IMemAllocator {
public:
    TMemAllocator() noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TInterfacedObject2)

    // IMemAllocator
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                                        REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

    // The way back for a sample whose count reached 0; called with no lock
    // of the sample held. The sample may be destroyed before this returns.
    // A sample that is back already stays where it is.
    HRESULT ReturnSample(TMediaSample* sample);

    // For tests and diagnostics: samples made, and samples free now.
    size_t SampleCount();
    size_t FreeCount();

protected:
    ~TMemAllocator() override;

private:
    void PushFree(TMediaSample* sample) noexcept;
    TMediaSample* PopFree() noexcept;
    void DestroySamples() noexcept;

    ALLOCATOR_PROPERTIES Properties{};
    TCriticalSection Lock;
    bool Committed = false;
    std::vector<std::unique_ptr<TMediaSample>> AllSamples;
    // FreeSamples: first in, first out, linked through the samples.
    TMediaSample* FreeHead = nullptr;
    TMediaSample* FreeTail = nullptr;
    size_t FreeLength = 0;
    ScopedHandle FreeSignal;
    // Threads inside GetBuffer's wait on FreeSignal: the semaphore is not
    // replaced under them.
    int Waiters = 0;
};

} // namespace tarnix
