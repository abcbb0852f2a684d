// An input pin: adds IMemInputPin. It offers the upstream filter an
// allocator of its own (TMemAllocator), commits and decommits whichever
// allocator is in use as the filter changes state, keeps a flushing flag,
// and hands every received sample to ReceiveSample.
#pragma once

#include "TDirectShowPin.h"

#include <atomic>

namespace tarnix {

class TDirectShowInputPin : public TDirectShowPin, public IMemInputPin {
public:
    TDirectShowInputPin(TDirectShowFilter* filter, const std::string& name);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TDirectShowPin)

    // Slot 3: the upstream pin becomes the quality sink; a pin without
    // IQualityControl cannot connect.
    void CompleteConnect() override;
    // Slot 4: drops the allocator.
    void BreakConnect() override;
    // Slots 5 and 6: commit and decommit the allocator in use.
    void Active() override;
    void Inactive() override;
    // Slots 11 and 12: set and clear Flushing.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    // Slot 14: quality messages are accepted and dropped.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override;

    // Slot 15: one received sample, on the upstream streaming thread with no
    // lock held; the sample is valid for the call. A raise becomes E_FAIL
    // (E_OUTOFMEMORY). The base refuses with E_NOTIMPL.
    virtual HRESULT ReceiveSample(IMediaSample* sample);

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, WINBOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                              LONG* nSamplesProcessed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

protected:
    bool ReadOnly = false;
    // Read by subclasses on the streaming thread, written on the seeking one.
    std::atomic<bool> Flushing{false};
    ComPtr<IMemAllocator> Allocator;
};

} // namespace tarnix
