// Lists the preferred media types of a pin (its GetMediaType), under the
// lock of the pin's filter. Holds no reference on the pin: valid only while
// the pin lives.
#pragma once

#include "TInterfacedObject2.h"

#include <strmif.h>

namespace tarnix {

class TDirectShowPin;

class TEnumMediaTypes : public TInterfacedObject2, public IEnumMediaTypes {
public:
    explicit TEnumMediaTypes(TDirectShowPin* pin) noexcept : Pin(pin) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TInterfacedObject2)

    // IEnumMediaTypes
    HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

private:
    TDirectShowPin* Pin;
    LONG Position = 0;
};

} // namespace tarnix
