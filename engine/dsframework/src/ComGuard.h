// The framework's COM error convention. Every method that a framework class
// exposes through an interface runs its body through ComGuard, so no
// exception ever reaches the caller (the filter graph, another filter, the
// upstream streaming thread): exhausted memory becomes E_OUTOFMEMORY, any
// other failure E_FAIL. Locks are held by scope guards inside the body, so
// they are given back while the exception unwinds.
#pragma once

#include <windows.h>
#include <vfwmsgs.h>  // the DirectShow result codes

#include "EDSFrameworkError.h"

#include <new>

namespace tarnix {

template <class Body>
HRESULT ComGuard(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// A pointer through which a method must read or store a value: null is the
// caller's fault and fails the call.
template <class T>
T* Required(T* p)
{
    if (!p)
        throw EDSFrameworkError("null pointer argument");
    return p;
}

} // namespace tarnix
