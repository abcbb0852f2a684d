/*
 * Walks a filter's pins by index and hands them out as IPin pointers. An enumerator keeps just a
 * position and the pin version it last saw. Next, Skip and Clone take the filter's lock and
 * compare versions before they use the pin list, while Reset adopts the current version and goes
 * back to the first pin.
 */
#include "TEnumPins.h"

#include "ComGuard.h"
#include "ComObject.h"
#include "EnumPosition.h"
#include "TDirectShowFilter.h"
#include "TDirectShowPin.h"

#include <mutex>

namespace tarnix {

// The filter is dereferenced at once, so it must not be null.
TEnumPins::TEnumPins(TDirectShowFilter* filter) : Filter(filter), Version(filter->CurrentPinVersion()) {}

HRESULT STDMETHODCALLTYPE TEnumPins::QueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IEnumPins))
        return Found(static_cast<IEnumPins*>(this), object);
    return TInterfacedObject2::QueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE TEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    return ComGuard([&] {
        if (const HRESULT refused = BeginNext(cPins, ppPins, pcFetched); FAILED(refused))
            return refused;

        ULONG fetched = 0;
        {
            std::lock_guard lock(Filter->Lock);
            if (Version != Filter->CurrentPinVersion())
                return VFW_E_ENUM_OUT_OF_SYNC;
            // With 3 pins, Position 2 and cPins 4, one pin is stored, Position becomes 3 and the
            // result is S_FALSE.
            while (fetched < cPins && Position < Filter->GetPinCount()) {
                // Detach passes the temporary's reference to the caller, who has to release it.
                ppPins[fetched] = ComPtr<IPin>(Filter->GetPin(Position)->Pin()).Detach();
                ++Position;
                ++fetched;
            }
        }
        if (pcFetched)
            *pcFetched = fetched;
        return fetched == cPins ? S_OK : S_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE TEnumPins::Skip(ULONG cPins)
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        if (Version != Filter->CurrentPinVersion())
            return VFW_E_ENUM_OUT_OF_SYNC;
        Position = AdvancePosition(Position, cPins);
        return Position < Filter->GetPinCount() ? S_OK : S_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE TEnumPins::Reset()
{
    return ComGuard([&] {
        std::lock_guard lock(Filter->Lock);
        Position = 0;
        // Position and Version change under one lock, so the new start belongs to the list that
        // this version describes.
        Version = Filter->CurrentPinVersion();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TEnumPins::Clone(IEnumPins** ppEnum)
{
    return ComGuard([&] {
        *Required(ppEnum) = nullptr;
        std::lock_guard lock(Filter->Lock);
        if (Version != Filter->CurrentPinVersion())
            return VFW_E_ENUM_OUT_OF_SYNC;
        *ppEnum = MakeComObject<TEnumPins>(Filter).Detach();
        return S_OK;
    });
}

} // namespace tarnix
