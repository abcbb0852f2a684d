/*
 * Walks a pin's media types by index: Position is the next index to ask of the pin's GetMediaType,
 * and a false answer marks the end. No list is copied, so a pin whose types change between calls
 * shows the new ones. Position is read and moved under the lock of the pin's filter, which also
 * covers the calls into the pin.
 */
#include "TEnumMediaTypes.h"

#include "ComGuard.h"
#include "ComObject.h"
#include "EnumPosition.h"
#include "MediaType.h"
#include "TMediaTypePtr.h"
#include "TDirectShowFilter.h"
#include "TDirectShowPin.h"

#include <tarnix/ComPtr.h>

#include <mutex>
#include <utility>

namespace tarnix {

HRESULT STDMETHODCALLTYPE TEnumMediaTypes::QueryInterface(REFIID iid, void** object)
{
    if (object && IsEqualIID(iid, IID_IEnumMediaTypes))
        return Found(static_cast<IEnumMediaTypes*>(this), object);
    return TInterfacedObject2::QueryInterface(iid, object);
}

HRESULT STDMETHODCALLTYPE TEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    return ComGuard([&] {
        if (const HRESULT refused = BeginNext(cMediaTypes, ppMediaTypes, pcFetched); FAILED(refused))
            return refused;

        ULONG fetched = 0;
        {
            std::lock_guard lock(Pin->OwnerFilter()->Lock);
            // Kept so that a failed call can put the position back, and a retry gets the same
            // types again.
            const LONG start = Position;
            try {
                while (fetched < cMediaTypes) {
                    // Owned by this local until release(), so it is freed if GetMediaType throws
                    // or finds no type.
                    TMediaTypePtr record(CreateMediaType());
                    if (!Pin->GetMediaType(Position, *record.get())) {
                        ppMediaTypes[fetched] = nullptr;
                        break;
                    }
                    // No returned record carries an interface reference.
                    ComPtr<IUnknown>::Attach(std::exchange(record->pUnk, nullptr)).reset();
                    ppMediaTypes[fetched] = record.release();
                    ++Position;
                    // Counted only after the record is in the caller's array, so the catch block
                    // frees exactly the records handed out.
                    ++fetched;
                }
            } catch (...) {
                // The caller frees nothing of a failed call: take back the
                // records that this call handed out.
                for (ULONG i = 0; i < fetched; ++i)
                    DeleteMediaType(ppMediaTypes[i]);
                Position = start;
                throw;
            }
        }
        if (pcFetched)
            *pcFetched = fetched;
        // With two types in the list, Next(3) from the start fills two entries, sets the third to
        // null, reports 2 and answers S_FALSE. Next(0) answers S_OK.
        return fetched == cMediaTypes ? S_OK : S_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE TEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    return ComGuard([&] {
        // GetMediaType needs a record to fill even though only its answer counts here; scratch
        // frees whatever it wrote.
        TMediaTypePtr scratch(CreateMediaType());
        std::lock_guard lock(Pin->OwnerFilter()->Lock);
        // The sum is held at LONG_MAX, so a huge count cannot make the index negative.
        Position = AdvancePosition(Position, cMediaTypes);
        return Pin->GetMediaType(Position, *scratch.get()) ? S_OK : S_FALSE;
    });
}

HRESULT STDMETHODCALLTYPE TEnumMediaTypes::Reset()
{
    return ComGuard([&] {
        std::lock_guard lock(Pin->OwnerFilter()->Lock);
        Position = 0;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE TEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    return ComGuard([&] {
        *Required(ppEnum) = nullptr;
        std::lock_guard lock(Pin->OwnerFilter()->Lock);
        // The clone starts at the first type, not at this one's position.
        *ppEnum = MakeComObject<TEnumMediaTypes>(Pin).Detach();
        return S_OK;
    });
}

} // namespace tarnix
