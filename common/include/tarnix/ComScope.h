// COM for one thread, for as long as an owner lives. The constructor calls
// CoInitializeEx on the thread that makes the scope; the destructor calls
// CoUninitialize on that same thread when, and only when, the
// initialisation succeeded (S_OK, or S_FALSE for a thread that already had
// COM in the same apartment kind: the count is balanced either way). A
// thread already in the other apartment kind (RPC_E_CHANGED_MODE) can use
// COM; that initialisation is not ours to end.
//
// A scope lives on the stack of a thread or inside an object that is made
// and destroyed on one thread. Nothing is process-wide: a thread that made
// no scope (and did not initialise COM itself) has no COM.
#pragma once

#include <objbase.h>

namespace tarnix {

class TComScope {
public:
    explicit TComScope(DWORD apartment = COINIT_APARTMENTTHREADED) noexcept
        : result_(CoInitializeEx(nullptr, apartment)), thread_(GetCurrentThreadId())
    {
    }
    ~TComScope()
    {
        // On another thread the call would end that thread's COM instead.
        if (SUCCEEDED(result_) && GetCurrentThreadId() == thread_)
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

    // True when COM can be used on the thread.
    bool Usable() const noexcept { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT Result() const noexcept { return result_; }

private:
    HRESULT result_;
    DWORD thread_;
};

} // namespace tarnix
