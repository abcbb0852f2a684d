// The base of every pin of a framework filter: IPin (connection, media type
// negotiation, identity) and IQualityControl. Subclasses decide through the
// virtual operations below which media types they take and how they follow
// connections and the filter's state.
//
// A pin belongs to its filter: it shares the filter's lock, registers itself
// in the filter's pin list when it is made, and is destroyed only by the
// filter. It holds one reference on itself from its creation, so releases by
// its users never destroy it.
#pragma once

#include "TInterfacedObject2.h"

#include <tarnix/ComPtr.h>

#include <strmif.h>

#include <string>

namespace tarnix {

class TDirectShowFilter;

class TDirectShowPin : public TInterfacedObject2, public IQualityControl, public IPin {
public:
    TDirectShowPin(TDirectShowFilter* filter, const std::string& name, PIN_DIRECTION direction);

    // Slots 0 to 2: adds IPin and IQualityControl to the inherited answer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TInterfacedObject2)

    // Slots 3 to 9. All are called with the filter's lock held.
    //
    // Runs once a connection is recorded (Connected and MediaType hold it);
    // a raise undoes the connection. Overrides call the inherited one first.
    virtual void CompleteConnect();
    // Runs while a connection is dropped (Connected and MediaType still hold
    // it); a raise is ignored. Overrides call the inherited one.
    virtual void BreakConnect();
    // The filter leaves Stopped / enters Stopped / starts running; called
    // only while the pin is connected.
    virtual void Active();
    virtual void Inactive();
    virtual void Run(REFERENCE_TIME start);
    // Whether the pin takes this media type. The base takes nothing.
    virtual bool CheckMediaType(const AM_MEDIA_TYPE& mediaType);
    // Fills `mediaType` with the preferred type at `index` and answers true,
    // or answers false when there is none. The base offers nothing.
    virtual bool GetMediaType(int index, AM_MEDIA_TYPE& mediaType);

    // Slots 10 to 14 are the interface methods themselves: an override
    // replaces the IPin or IQualityControl method. They are COM boundaries,
    // so an override runs its body through ComGuard. No lock is held.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override;

    // The other IPin methods.
    HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;

    // The other IQualityControl method.
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) override;

    // Whether a connection is recorded (under the filter's lock).
    bool IsConnected();

    // Offers the types of `enumerator` one by one to this pin's
    // CheckMediaType and to `receivingPin`'s ReceiveConnection; the first
    // that both take is copied into `target`. S_OK, or
    // VFW_E_NO_ACCEPTABLE_TYPES when none was taken.
    HRESULT TryMediaTypes(IPin* receivingPin, IEnumMediaTypes* enumerator, AM_MEDIA_TYPE* target);

    TDirectShowFilter* OwnerFilter() const noexcept { return Filter; }
    const std::string& PinName() const noexcept { return Name; }
    PIN_DIRECTION PinDirection() const noexcept { return Direction; }
    IPin* Pin() noexcept { return this; }

protected:
    ~TDirectShowPin() override;
    // Disconnects (the result does not matter) and leaves the filter's list.
    void BeforeDestruction() noexcept override;

    ComPtr<IPin> Connected;
    const PIN_DIRECTION Direction;
    TDirectShowFilter* const Filter;
    const std::string Name;
    REFERENCE_TIME SegmentStart = 0;
    REFERENCE_TIME SegmentStop = 0;
    double SegmentRate = 0;
    ComPtr<IQualityControl> QualitySink;
    AM_MEDIA_TYPE MediaType{};

private:
    // The filter's state test that every connection change makes.
    bool FilterStopped();
    PIN_DIRECTION DirectionOf(IPin* pin);
    // What every new connection needs, under the filter's lock: this pin
    // unconnected, the filter stopped, the other pin of the other
    // direction. S_OK or the error that the connecting call returns.
    HRESULT CanConnectTo(IPin* other);
};

} // namespace tarnix
