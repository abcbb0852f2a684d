// Runs a call into foreign code (a plug-in) so that a hardware fault inside
// it (an access violation, an illegal instruction, a division by zero, ...)
// comes back as a result instead of ending the process. GCC on i686 has no
// __try, so the guard registers a handler on the thread's SEH chain itself
// (FaultGuard.cpp): handlers of the plug-in's own run first; a fault that
// reaches ours unwinds the plug-in's frames and resumes right after the call.
//
// Nothing between the guard and the fault is destroyed in the C++ sense, so
// the guarded callable must own nothing that needs a destructor: call the
// plug-in, store its result, nothing more.
#pragma once

#include <windows.h>

#include <string>

namespace tarnix {

struct FaultInfo {
    DWORD Code = 0;               // the exception code, e.g. EXCEPTION_ACCESS_VIOLATION
    void* Address = nullptr;      // where it happened
    ULONG_PTR AccessType = 0;     // access violations: 0 read, 1 write, 8 execute
    ULONG_PTR AccessAddress = 0;  // access violations: the address touched
};

// Calls fn(context). Returns true when it returned normally, false when a
// fault was caught (then *info, when given, says which).
bool CallGuarded(void (*fn)(void*), void* context, FaultInfo* info = nullptr);

template <class F>
bool RunGuarded(F& f, FaultInfo* info = nullptr)
{
    return CallGuarded([](void* p) { (*static_cast<F*>(p))(); }, &f, info);
}

// A readable message for a caught fault, in the form the runtime would give:
// "Access violation at address 0040119A. Write of address 00000000".
std::wstring FaultMessage(const FaultInfo& info);

} // namespace tarnix
