// Small walks over a DirectShow filter graph's objects, for any filter, the
// platform's or the framework's: finding a filter's pins by direction,
// asking what media types a pin offers, telling whether a filter feeds
// anything, and whether two interface pointers are one object. None of them
// raises for a platform failure; each says in its result what it found.
#pragma once

#include <tarnix/ComPtr.h>

#include <windows.h>
#include <strmif.h>

namespace tarnix {

// The first pin of `filter` whose information has the asked direction, in
// `pin` (null when none has). The result is EnumPins's.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>& pin);

// Hands each output pin of `filter` in turn to `visit` (IPin*) until it
// answers true; false when none does or the pins cannot be listed.
template <typename Visit>
bool AnyOutputPin(IBaseFilter* filter, Visit visit)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins)
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT && visit(pin.get()))
            return true;
    }
    return false;
}

// Whether at least one output pin of `filter` is connected (ConnectedTo
// answers other than VFW_E_NOT_CONNECTED, or gives a pin).
bool HasConnectedOutput(IBaseFilter* filter);

// Whether a pin offers at least one media type of `majorType`.
bool PinOffers(IPin* pin, const GUID& majorType);

// The major type and subtype of a pin's first media type; false when it
// offers none.
bool FirstMediaType(IPin* pin, GUID& majorType, GUID& subtype);

// Whether `filter` has output pins and every one offers media types, none
// of them of `majorType`.
bool OffersOnlyOtherStreams(IBaseFilter* filter, const GUID& majorType);

// Whether two interface pointers belong to one COM object (the same
// IUnknown); false when either does not answer for IUnknown.
bool SameObject(IUnknown* a, IUnknown* b);

} // namespace tarnix
