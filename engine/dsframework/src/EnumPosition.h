// What the framework's enumerators share: the checks that start a Next and
// moving the position forward by a caller's count.
#pragma once

#include "ComGuard.h"

#include <windows.h>

#include <climits>

namespace tarnix {

// position + count, held at LONG_MAX: a huge Skip count must not wrap the
// position into the negative indexes, which no pin list or media type list
// has.
// The start of every Next: *fetched cleared; more than one item needs
// fetched (E_INVALIDARG); any item needs items (a null one raises).
template <class T>
HRESULT BeginNext(ULONG count, T** items, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    if (!fetched && count > 1)
        return E_INVALIDARG;
    if (count > 0)
        Required(items);
    return S_OK;
}

inline LONG AdvancePosition(LONG position, ULONG count) noexcept
{
    long long next = static_cast<long long>(position) + count;
    return next > LONG_MAX ? LONG_MAX : static_cast<LONG>(next);
}

} // namespace tarnix
