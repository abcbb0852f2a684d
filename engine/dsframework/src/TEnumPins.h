// Lists the pins of a filter, under the filter's lock. Pins made or
// destroyed after the enumerator saw the list (PinVersion moved on) make it
// answer VFW_E_ENUM_OUT_OF_SYNC until Reset. Holds no reference on the
// filter: valid only while the filter lives.
#pragma once

#include "TInterfacedObject2.h"

#include <strmif.h>

namespace tarnix {

class TDirectShowFilter;

class TEnumPins : public TInterfacedObject2, public IEnumPins {
public:
    explicit TEnumPins(TDirectShowFilter* filter);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    TARNIX_ROUTE_ADDREF_RELEASE(TInterfacedObject2)

    // IEnumPins
    HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

private:
    TDirectShowFilter* Filter;
    LONG Position = 0;
    LONG Version;
};

} // namespace tarnix
