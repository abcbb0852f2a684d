/*
 * Answers questions about another filter's pins through their COM interfaces alone: which pin
 * faces a direction, whether an output is connected, which media types a pin lists. The functions
 * keep no state; each starts from a fresh enumeration or query and releases what it was handed.
 * OffersOnlyOtherStreams builds on FirstMediaType and PinOffers.
 */
#include "dsframework/GraphHelpers.h"

#include "dsframework/MediaType.h"

#include <vfwmsgs.h>

namespace tarnix {

namespace {

constexpr HRESULT kNotConnected = VFW_E_NOT_CONNECTED;  // 0x80040209

} // namespace

// Finding no matching pin is not a failure: the success of EnumPins comes back, so the caller must
// test found as well as the result.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>& found)
{
    found.reset();
    ComPtr<IEnumPins> pins;
    const HRESULT result = filter->EnumPins(pins.put());
    if (FAILED(result))
        return result;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK && pin) {
        PIN_INFO info{};
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
            const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Attach(info.pFilter);  // the info's reference
            if (info.dir == direction) {
                found = std::move(pin);
                return result;
            }
        }
    }
    return result;
}

bool HasConnectedOutput(IBaseFilter* filter)
{
    // Any answer but kNotConnected counts as connected, even some other failure.
    return AnyOutputPin(filter, [](IPin* pin) {
        ComPtr<IPin> peer;
        return pin->ConnectedTo(peer.put()) != kNotConnected || peer;
    });
}

bool PinOffers(IPin* pin, const GUID& majorType)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return false;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK && type) {
        // Compared now, because DeleteMediaType frees the record on the next line.
        const bool offers = IsEqualGUID(type->majortype, majorType);
        DeleteMediaType(type);
        type = nullptr;
        if (offers)
            return true;
    }
    return false;
}

bool FirstMediaType(IPin* pin, GUID& majorType, GUID& subtype)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.put())) || !types)
        return false;
    AM_MEDIA_TYPE* type = nullptr;
    if (types->Next(1, &type, nullptr) != S_OK || !type)
        return false;
    majorType = type->majortype;
    subtype = type->subtype;
    DeleteMediaType(type);
    return true;
}

bool OffersOnlyOtherStreams(IBaseFilter* filter, const GUID& majorType)
{
    int outputs = 0;
    const bool mayHaveThisType = AnyOutputPin(filter, [&](IPin* pin) {
        ++outputs;
        GUID major{}, subtype{};
        // A pin that lists no type might still carry this one, so it counts as possible: of two
        // outputs, one listing only audio and one listing nothing, the answer for video is false.
        return !FirstMediaType(pin, major, subtype) || PinOffers(pin, majorType);
    });
    return outputs > 0 && !mayHaveThisType;
}

bool SameObject(IUnknown* a, IUnknown* b)
{
    // COM promises one fixed pointer per object only for IID_IUnknown; other interface pointers to
    // the same object may differ.
    ComPtr<IUnknown> ua, ub;
    if (FAILED(a->QueryInterface(IID_IUnknown, ua.put_void())) ||
        FAILED(b->QueryInterface(IID_IUnknown, ub.put_void())))
        return false;
    return ua.get() == ub.get();
}

} // namespace tarnix
