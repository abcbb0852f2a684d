// Calls into a plug-in. A hardware fault inside the plug-in comes back as a
// tarnix::Error with the fault's description, the way the program's other
// failures travel; the callers decide what a fault means (a failed open, an
// ignored close, a failed read).
#pragma once

#include "FaultGuard.h"
#include <tarnix/Error.h>

#include <utility>

namespace tarnix {

template <class Fn, class... Args>
auto CallPlugin(Fn fn, Args... args) -> decltype(fn(args...))
{
    decltype(fn(args...)) result{};
    auto call = [&] { result = fn(args...); };
    FaultInfo info;
    if (!RunGuarded(call, &info))
        throw Error(FaultMessage(info));
    return result;
}

// Puts the x87 unit into its power-on state: all exceptions masked, 64-bit
// precision, rounding to nearest. Done around every read, so that neither
// the plug-in nor the program inherits the other's settings.
inline void ResetFloatingPoint()
{
    asm volatile("fninit");
}

} // namespace tarnix
