// A re-entrant lock on the platform's critical section. It has lock() and
// unlock(), so std::lock_guard and std::unique_lock hold it for a scope and
// give it back on every path, exceptions included.
#pragma once

#include <windows.h>

namespace tarnix {

class TCriticalSection {
public:
    TCriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~TCriticalSection() { DeleteCriticalSection(&section_); }
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void lock() noexcept { EnterCriticalSection(&section_); }
    void unlock() noexcept { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

} // namespace tarnix
