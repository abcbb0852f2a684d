// How the framework hands out a new COM object: MakeComObject makes it with
// one reference, held by the ComPtr it returns; Detach gives that reference
// to a caller's out-parameter. Every place that makes a framework object and
// gives it away goes through here, so none counts references by hand.
#pragma once

#include <tarnix/ComPtr.h>

#include <utility>

namespace tarnix {

template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args)
{
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace tarnix
