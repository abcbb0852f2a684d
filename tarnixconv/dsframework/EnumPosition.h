// Moving an enumerator's position forward by a caller's count.
#pragma once

#include <windows.h>

#include <climits>

namespace tarnix {

// position + count, held at LONG_MAX: a huge Skip count must not wrap the
// position into the negative indexes, which no pin list or media type list
// has.
inline LONG AdvancePosition(LONG position, ULONG count) noexcept
{
    long long next = static_cast<long long>(position) + count;
    return next > LONG_MAX ? LONG_MAX : static_cast<LONG>(next);
}

} // namespace tarnix
