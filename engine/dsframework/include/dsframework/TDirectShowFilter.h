// The base of a framework filter: IBaseFilter (which answers for
// IMediaFilter and IPersist too), the state (Stopped, Paused, Running)
// passed on to the connected pins and to the subclass, and the graph the
// filter joined with that graph's event sink.
//
// The filter owns its pins and its one re-entrant lock, which the pins and
// the enumerators share. Lock order: this lock, then an allocator's, then a
// sample's. The streaming path (Receive, NotifyEvent) takes none of them,
// so state changes never wait for it.
#pragma once

#include <tarnix/Lock.h>
#include "TInterfacedObject2.h"

#include <tarnix/ComPtr.h>

#include <strmif.h>

#include <atomic>
#include <string>
#include <vector>

namespace tarnix {

class TDirectShowPin;

class TDirectShowFilter : public TInterfacedObject2, public IBaseFilter {
public:
    TDirectShowFilter() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TInterfacedObject2)

    // Slot 3: the class identifier that IPersist reports.
    virtual GUID FilterClassID() = 0;
    // Slot 4: the filter's own name.
    virtual std::string FilterName() = 0;
    // Slots 5 to 7: called with the lock held on every Stop, Pause and Run,
    // after the connected pins had theirs and before State changes. A raise
    // ends the state change with State unchanged.
    virtual void DoStop();
    virtual void DoPause();
    virtual void DoRun(REFERENCE_TIME start);

    // Under the lock. GetPin raises for an index out of range.
    int GetPinCount();
    TDirectShowPin* GetPin(int index);

    // Passes an event to the graph's event sink, without the lock (the
    // streaming thread calls it while a state change may hold the lock).
    // E_NOTIMPL outside a graph or in one without an event sink.
    HRESULT NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2);

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* pState) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;

    IBaseFilter* BaseFilter() noexcept { return this; }
    // Under the lock.
    bool IsStopped();
    LONG CurrentPinVersion();

    // The filter's lock; its pins and enumerators use it too. Re-entrant.
    TCriticalSection Lock;

protected:
    ~TDirectShowFilter() override;
    // Destroys the pins, always the last one in the list, while the whole
    // filter (the subclass included) still exists, so that their
    // disconnection can reach the subclass.
    void BeforeDestruction() noexcept override;
    // Destroys one of the filter's pins now.
    void DestroyPin(TDirectShowPin* pin) noexcept;

    ComPtr<IReferenceClock> Clock;
    IFilterGraph* Graph = nullptr;  // no reference: the graph outlives its membership
    std::string Name;
    // No reference either; read by NotifyEvent on the streaming thread.
    std::atomic<IMediaEventSink*> EventSink{nullptr};
    FILTER_STATE State = State_Stopped;
    std::vector<TDirectShowPin*> Pins;  // owned; creation order
    LONG PinVersion = 0;

private:
    friend class TDirectShowPin;  // a pin enters and leaves Pins itself
    void DestroyAllPins() noexcept;
};

} // namespace tarnix
