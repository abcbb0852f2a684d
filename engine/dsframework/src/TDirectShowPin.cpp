/*
 * Implements the connection protocol that input and output pins share. Connect offers media types
 * to the other pin, whose ReceiveConnection checks them; each side then stores the peer and the
 * agreed type and calls CompleteConnect. Disconnect undoes all of that, and also serves as
 * clean-up when a connection fails halfway and when the pin is destroyed. Connected, MediaType and
 * QualitySink change under the filter's lock. Subclasses choose the types through CheckMediaType
 * and GetMediaType and add their own steps in the empty hooks.
 */
#include "TDirectShowPin.h"

#include "ComGuard.h"
#include "ComObject.h"
#include "MediaType.h"
#include "TMediaTypePtr.h"
#include "TDirectShowFilter.h"
#include "TEnumMediaTypes.h"

#include <tarnix/TextConversion.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace tarnix {

// A 4-byte filter pointer, a 4-byte direction and 256 bytes of name make 264.
static_assert(sizeof(PIN_INFO) == 264, "PIN_INFO must have its published 32-bit layout");

TDirectShowPin::TDirectShowPin(TDirectShowFilter* filter, const std::string& name, PIN_DIRECTION direction)
    : Direction(direction), Filter(filter), Name(name)
{
    // The pin's own reference: its users' releases never destroy it; the
    // filter does.
    RefCount = 1;
    // List and version change under one lock, so nobody sees a new pin with the old version. The
    // filter must exist before its pins and outlive them, as they keep a plain pointer to it.
    std::lock_guard lock(Filter->Lock);
    Filter->Pins.push_back(this);
    ++Filter->PinVersion;
}

TDirectShowPin::~TDirectShowPin()
{
    // Connected and QualitySink go with their owners, whatever Disconnect
    // managed to do.
    FreeMediaType(&MediaType);
}

void TDirectShowPin::BeforeDestruction() noexcept
{
    // Done here and not in the destructor, because Disconnect calls the virtual BreakConnect, and
    // in the base destructor a subclass's override is no longer reached.
    Disconnect();  // VFW_E_NOT_STOPPED when the filter still runs; then nothing is dropped
    std::lock_guard lock(Filter->Lock);
    ++Filter->PinVersion;
    auto& pins = Filter->Pins;
    // DestroyAllPins loops until the list is empty, so it relies on the pin removing itself here.
    pins.erase(std::remove(pins.begin(), pins.end(), this), pins.end());
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::QueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IQualityControl))
        return Found(static_cast<IQualityControl*>(this), object);
    if (object && IsEqualIID(iid, IID_IPin))
        return Found(static_cast<IPin*>(this), object);
    return TInterfacedObject2::QueryInterface(iid, object);
}

void TDirectShowPin::CompleteConnect() {}
void TDirectShowPin::BreakConnect() {}
void TDirectShowPin::Active() {}
void TDirectShowPin::Inactive() {}
void TDirectShowPin::Run(REFERENCE_TIME) {}

// Refuses every type by default, so a pin cannot connect until its subclass overrides this.
bool TDirectShowPin::CheckMediaType(const AM_MEDIA_TYPE&)
{
    return false;
}

// False means that there is no type at this index, which is how TEnumMediaTypes finds the end of
// the list. By default the list is empty.
bool TDirectShowPin::GetMediaType(int, AM_MEDIA_TYPE&)
{
    return false;
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::EndOfStream()
{
    return S_FALSE;
}

// Only input pins take part in a flush; TDirectShowInputPin overrides both calls.
HRESULT STDMETHODCALLTYPE TDirectShowPin::BeginFlush()
{
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::EndFlush()
{
    return E_UNEXPECTED;
}

// Only remembers the segment; a subclass that has to pass it downstream must do so itself.
HRESULT STDMETHODCALLTYPE TDirectShowPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        SegmentStart = tStart;
        SegmentStop = tStop;
        SegmentRate = dRate;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::Notify(IBaseFilter*, Quality)
{
    return E_FAIL;
}

bool TDirectShowPin::IsConnected()
{
    std::lock_guard lock(Filter->Lock);
    return static_cast<bool>(Connected);
}

bool TDirectShowPin::FilterStopped()
{
    return Filter->IsStopped();
}

PIN_DIRECTION TDirectShowPin::DirectionOf(IPin* pin)
{
    PIN_DIRECTION direction;
    // The throw ends in the caller's ComGuard, which reports E_FAIL. A null pin raises in Required
    // in the same way.
    if (FAILED(Required(pin)->QueryDirection(&direction)))
        throw EDSFrameworkError("the other pin reports no direction");
    return direction;
}

// The first refusal wins: a connected pin in a running filter answers VFW_E_ALREADY_CONNECTED, not
// VFW_E_NOT_STOPPED. Call it with the filter's lock held, so that the answer still holds when the
// connection is made.
HRESULT TDirectShowPin::CanConnectTo(IPin* other)
{
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!FilterStopped())
        return VFW_E_NOT_STOPPED;
    if (DirectionOf(other) == Direction)
        return VFW_E_INVALID_DIRECTION;
    return S_OK;
}

HRESULT TDirectShowPin::TryMediaTypes(IPin* receivingPin, IEnumMediaTypes* enumerator, AM_MEDIA_TYPE* target)
{
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    // The enumerator may come from the other pin and stand anywhere, so start at its first type.
    enumerator->Reset();
    for (;;) {
        TMediaTypePtr type;
        if (enumerator->Next(1, type.put(), nullptr) != S_OK)
            break;
        if (!type.get())
            break;
        // This pin's own check comes first, so the other pin is only asked about types that both
        // could use. Only S_OK settles it; any other answer moves on to the next type.
        if (CheckMediaType(*type.get()) && receivingPin->ReceiveConnection(this, type.get()) == S_OK) {
            AssignMediaType(type.get(), target);
            result = S_OK;
            break;
        }
    }
    return result;
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE*)
{
    // The suggested type is not used: the pins agree through the two
    // enumerations only.
    return ComGuard([&] {
        // Held while the other pin is called, and that pin calls back: ReceiveConnection below
        // asks its connector for QueryDirection, which takes this lock again on the same thread.
        std::lock_guard lock(Filter->Lock);
        if (const HRESULT refused = CanConnectTo(pReceivePin); FAILED(refused))
            return refused;

        HRESULT found = VFW_E_NO_ACCEPTABLE_TYPES;
        ComPtr<IEnumMediaTypes> theirs;
        if (SUCCEEDED(pReceivePin->EnumMediaTypes(theirs.put())) && theirs)
            found = TryMediaTypes(pReceivePin, theirs.get(), &MediaType);
        // The other pin's types go first; this pin's own list is tried only when none of those was
        // agreed on.
        if (found != S_OK) {
            const ComPtr<IEnumMediaTypes> ours = MakeComObject<TEnumMediaTypes>(this);
            found = TryMediaTypes(pReceivePin, ours.get(), &MediaType);
        }
        if (found != S_OK)
            return VFW_E_NO_ACCEPTABLE_TYPES;

        // Stored before CompleteConnect because overrides use it: TDirectShowInputPin queries
        // Connected for its quality sink.
        Connected = ComPtr<IPin>(pReceivePin);
        try {
            CompleteConnect();
        } catch (...) {
            // The receiving pin is not told: it keeps its side.
            Disconnect();
            throw;
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        if (const HRESULT refused = CanConnectTo(pConnector); FAILED(refused))
            return refused;
        // On a refusal nothing has been stored yet, so the connector can offer its next type to an
        // unchanged pin.
        if (!pmt || !CheckMediaType(*pmt))
            return VFW_E_TYPE_NOT_ACCEPTED;

        Connected = ComPtr<IPin>(pConnector);
        // The type copy is inside the try as well, so running out of memory also undoes the
        // connection.
        try {
            AssignMediaType(pmt, &MediaType);
            CompleteConnect();
        } catch (...) {
            // CanConnectTo saw the filter stopped under this same lock, so Disconnect is not
            // refused here unless CompleteConnect changed the state.
            Disconnect();
            throw;
        }
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::Disconnect()
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        if (!FilterStopped())
            return VFW_E_NOT_STOPPED;
        try {
            // Runs while Connected and MediaType are still set, so an override can use them. It
            // must also cope with a CompleteConnect that stopped halfway and with a pin that was
            // never connected.
            BreakConnect();
        } catch (...) {
            // The connection goes anyway.
        }
        FreeMediaType(&MediaType);
        Connected.reset();
        QualitySink.reset();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::ConnectedTo(IPin** pPin)
{
    return ComGuard([&] {
        *Required(pPin) = nullptr;
        std::lock_guard lock(Filter->Lock);
        if (!Connected)
            return VFW_E_NOT_CONNECTED;
        *pPin = ComPtr<IPin>(Connected).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    return ComGuard([&] {
        // Output only: whatever the caller's record held is not ours to free.
        Required(pmt)->pUnk = nullptr;
        std::lock_guard lock(Filter->Lock);
        if (!Connected)
            return VFW_E_NOT_CONNECTED;
        // The caller gets its own format block and its own reference on pUnk, and must free both.
        CopyMediaType(&MediaType, pmt);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::QueryPinInfo(PIN_INFO* pInfo)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        std::memset(Required(pInfo), 0, sizeof(PIN_INFO));
        // The caller owns this reference and must release it, as the FindPin helper does by
        // attaching it to a ComPtr.
        pInfo->pFilter = ComPtr<IBaseFilter>(Filter->BaseFilter()).Detach();
        pInfo->dir = Direction;
        text::ToWideField(Name, pInfo->achName);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        *Required(pPinDir) = Direction;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::QueryId(LPWSTR* Id)
{
    // No lock: Name never changes.
    return ComGuard([&] {
        *Required(Id) = nullptr;
        // An ANSI text never widens to more characters than it has bytes.
        const size_t bytes = 2 * Name.size() + 2;
        // For the name "In" that is 2 * 2 + 2 = 6 bytes: two wide characters and the closing zero.
        // ToWideField below is given the same room counted in characters, 3.
        auto* text = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (!text)
            throw std::bad_alloc();
        std::memset(text, 0, bytes);
        text::ToWideField(Name, text, Name.size() + 1);
        *Id = text;  // the caller frees it
        return S_OK;
    });
}

// A refusal is S_FALSE, which SUCCEEDED accepts, so callers must compare with S_OK.
HRESULT STDMETHODCALLTYPE TDirectShowPin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        // No type is no acceptable type, as in ReceiveConnection.
        return pmt && CheckMediaType(*pmt) ? S_OK : S_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    return ComGuard([&] {
        *Required(ppEnum) = nullptr;
        std::lock_guard lock(Filter->Lock);
        *ppEnum = MakeComObject<TEnumMediaTypes>(this).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::QueryInternalConnections(IPin** apPin, ULONG* nPin)
{
    // An array of no entries has no first entry to clear.
    if (apPin && (!nPin || *nPin > 0))
        apPin[0] = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TDirectShowPin::SetSink(IQualityControl* piqc)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        // The same member that TDirectShowInputPin fills while connecting; a later SetSink
        // replaces that one, and null clears it.
        QualitySink = ComPtr<IQualityControl>(piqc);
        return S_OK;
    });
}

} // namespace tarnix
