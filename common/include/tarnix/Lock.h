// The suite's locks. Both have lock() and unlock(), so the
// standard scopes hold them: std::lock_guard for a block, std::unique_lock
// where a wait gives the lock up. Nothing else takes or releases a lock by
// hand.
//
//   TLock            the plain lock (a slim reader/writer lock, taken
//                    exclusively); not re-entrant. The default.
//   TCriticalSection re-entrant: for the few objects whose calls re-enter
//                    on the same thread (a filter and its pins, the plug-in
//                    list and its entries).
//   TCondition       a condition that a TLock's holder waits on.
//
// The standard library's std::mutex of this toolchain is winpthreads'
// mutex, an event-backed object heavier than either of these.
#pragma once

#include <windows.h>

#include <mutex>

namespace tarnix {

class TLock {
public:
    TLock() noexcept = default;
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    void lock() noexcept { AcquireSRWLockExclusive(&lock_); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&lock_); }

private:
    friend class TCondition;
    SRWLOCK lock_ = SRWLOCK_INIT;
};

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

class TCondition {
public:
    TCondition() noexcept = default;
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;

    // Waits until `ready()` holds; the lock is given up while waiting and
    // held again whenever `ready` is asked.
    template <class Ready>
    void Wait(std::unique_lock<TLock>& held, Ready ready) noexcept(noexcept(ready()))
    {
        while (!ready())
            SleepConditionVariableSRW(&condition_, &held.mutex()->lock_, INFINITE, 0);
    }
    // The same for at most `milliseconds`; false when `ready()` still does
    // not hold then.
    template <class Ready>
    bool WaitFor(std::unique_lock<TLock>& held, DWORD milliseconds, Ready ready)
    {
        const ULONGLONG end = GetTickCount64() + milliseconds;
        while (!ready()) {
            const ULONGLONG now = GetTickCount64();
            if (now >= end)
                return false;
            SleepConditionVariableSRW(&condition_, &held.mutex()->lock_, DWORD(end - now), 0);
        }
        return true;
    }
    void WakeOne() noexcept { WakeConditionVariable(&condition_); }
    void WakeAll() noexcept { WakeAllConditionVariable(&condition_); }
    // Changes the state that waiters wait for under `lock`, then wakes one
    // of them (all of them) once the lock is given back.
    template <class Change>
    void WakeOneAfter(TLock& lock, Change change)
    {
        {
            std::lock_guard hold(lock);
            change();
        }
        WakeOne();
    }
    template <class Change>
    void WakeAllAfter(TLock& lock, Change change)
    {
        {
            std::lock_guard hold(lock);
            change();
        }
        WakeAll();
    }

private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
};

} // namespace tarnix
