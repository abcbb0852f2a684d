/*
 * Implements the IBaseFilter side of a filter: its state, its pin list, its clock and its link to
 * the graph. Stop, Pause and Run first tell the connected pins, then call the DoStop, DoPause or
 * DoRun hook, and record the new State last. The methods that touch shared members hold Lock,
 * which the pins and their enumerators use as well. They call each other with it held, as Stop
 * calls GetPinCount, so Lock must be recursive. The filter owns its pins and destroys them, while
 * pins add themselves to the list and take themselves off it.
 */
#include "TDirectShowFilter.h"

#include "ComGuard.h"
#include "ComObject.h"
#include "TDirectShowPin.h"
#include "TEnumPins.h"

#include <tarnix/TextConversion.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace tarnix {

// A name of 128 wide characters takes 256 bytes and a 4-byte graph pointer makes 260; with 8-byte
// pointers this does not compile.
static_assert(sizeof(FILTER_INFO) == 260, "FILTER_INFO must have its published 32-bit layout");

TDirectShowFilter::~TDirectShowFilter()
{
    // Normally BeforeDestruction has destroyed the pins already.
    DestroyAllPins();
}

void TDirectShowFilter::BeforeDestruction() noexcept
{
    DestroyAllPins();
}

void TDirectShowFilter::DestroyAllPins() noexcept
{
    std::lock_guard lock(Lock);
    // Each pin leaves the list as it goes; always the last one first.
    while (!Pins.empty())
        DestroyPin(Pins.back());
}

void TDirectShowFilter::DestroyPin(TDirectShowPin* pin) noexcept
{
    TInterfacedObject2::Destroy(pin);
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::QueryInterface(REFIID iid, void** object)
{
    // One pointer answers for all three, because IBaseFilter derives from IMediaFilter and that
    // from IPersist.
    if (object && (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
                   IsEqualIID(iid, IID_IPersist)))
        return Found(static_cast<IBaseFilter*>(this), object);
    return TInterfacedObject2::QueryInterface(iid, object);
}

void TDirectShowFilter::DoStop() {}
void TDirectShowFilter::DoPause() {}
void TDirectShowFilter::DoRun(REFERENCE_TIME) {}

int TDirectShowFilter::GetPinCount()
{
    std::lock_guard lock(Lock);
    return static_cast<int>(Pins.size());
}

TDirectShowPin* TDirectShowFilter::GetPin(int index)
{
    std::lock_guard lock(Lock);
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= static_cast<int>(Pins.size()))
        throw std::out_of_range("pin index out of range");
    return Pins[static_cast<size_t>(index)];
}

bool TDirectShowFilter::IsStopped()
{
    std::lock_guard lock(Lock);
    return State == State_Stopped;
}

// The number goes up when a pin joins or leaves the list, so a value that differs from a
// remembered one means that the list has changed.
LONG TDirectShowFilter::CurrentPinVersion()
{
    std::lock_guard lock(Lock);
    return PinVersion;
}

HRESULT TDirectShowFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2)
{
    // Read atomically and without Lock, so an event can be sent while another thread holds Lock.
    // There is no sink before the filter joins a graph, after it leaves, or when the graph offers
    // none.
    IMediaEventSink* sink = EventSink.load();
    if (!sink)
        return E_NOTIMPL;
    return sink->Notify(eventCode, param1, param2);
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::GetClassID(CLSID* pClassID)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        *Required(pClassID) = FilterClassID();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::Stop()
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // A filter that is already stopped does not call its pins again, but DoStop still runs.
        if (State != State_Stopped) {
            for (int i = 0; i < GetPinCount(); ++i) {
                TDirectShowPin* pin = GetPin(i);
                if (pin->IsConnected())
                    pin->Inactive();
            }
        }
        DoStop();
        // Set last: if a pin or DoStop throws, State keeps its old value and ComGuard reports the
        // failure.
        State = State_Stopped;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::Pause()
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // Pins become active only on the way up from stopped. Going from running back to paused
        // they already are, so only DoPause runs.
        if (State == State_Stopped) {
            for (int i = 0; i < GetPinCount(); ++i) {
                TDirectShowPin* pin = GetPin(i);
                if (pin->IsConnected())
                    pin->Active();
            }
        }
        DoPause();
        State = State_Paused;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::Run(REFERENCE_TIME tStart)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // A stopped filter passes through paused, so its pins get Active before Run: Pause sets
        // State_Paused, and the test below then lets the pins run.
        if (State == State_Stopped)
            Pause();  // its answer is not looked at
        // A second Run while running does not reach the pins, but DoRun gets the new start time.
        if (State != State_Running) {
            for (int i = 0; i < GetPinCount(); ++i) {
                TDirectShowPin* pin = GetPin(i);
                if (pin->IsConnected())
                    pin->Run(tStart);
            }
        }
        DoRun(tStart);
        State = State_Running;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::GetState(DWORD, FILTER_STATE* pState)
{
    // Never intermediate: the state is known at once, whatever the time-out.
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        *Required(pState) = State;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::SetSyncSource(IReferenceClock* pClock)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // The ComPtr holds its own reference on the clock until another replaces it; a null pClock
        // clears it.
        Clock = ComPtr<IReferenceClock>(pClock);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::GetSyncSource(IReferenceClock** pClock)
{
    return ComGuard([&] {
        *Required(pClock) = nullptr;
        // The lock keeps SetSyncSource from swapping the clock while it is copied. The copy's
        // reference goes to the caller; with no clock the caller gets null and S_OK.
        std::lock_guard lock(Lock);
        *pClock = ComPtr<IReferenceClock>(Clock).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::EnumPins(IEnumPins** ppEnum)
{
    return ComGuard([&] {
        *Required(ppEnum) = nullptr;
        std::lock_guard lock(Lock);
        *ppEnum = MakeComObject<TEnumPins>(this).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    return ComGuard([&] {
        *Required(ppPin) = nullptr;
        const std::string name = text::LenientAnsi(Required(Id));
        std::lock_guard lock(Lock);
        for (TDirectShowPin* pin : Pins) {
            // Exact and case-sensitive.
            if (pin->PinName() == name) {
                *ppPin = ComPtr<IPin>(pin->Pin()).Detach();
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        std::memset(Required(pInfo), 0, sizeof(FILTER_INFO));
        text::ToWideField(Name, pInfo->achName);
        // The caller must release this reference on the graph. The graph pointer kept in the
        // filter has none of its own.
        pInfo->pGraph = ComPtr<IFilterGraph>(Graph).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    return ComGuard([&] {
        std::lock_guard lock(Lock);
        // Converted before any member changes, so a throw here leaves Graph, EventSink and Name as
        // they were.
        std::string name = pName ? text::LenientAnsi(pName) : std::string();
        Graph = pGraph;
        // Kept without a reference: the graph holds us; holding it back would
        // make a cycle.
        ComPtr<IMediaEventSink> sink;
        const bool found = pGraph && SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, sink.put_void()));
        // Only the bare pointer outlives this call, as sink gives its reference back at the end.
        // Leaving the graph (a null pGraph) must therefore clear it, or NotifyEvent would call
        // into a graph that may be gone.
        EventSink = found ? sink.get() : nullptr;
        Name = std::move(name);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

} // namespace tarnix
