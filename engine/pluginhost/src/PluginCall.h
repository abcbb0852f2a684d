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

} // namespace tarnix
