// The COM and floating-point scopes, on real threads.
#include <tarnix/ComScope.h>
#include <tarnix/FloatingPoint.h>
#include <tarnix/Lock.h>
#include <tarnix/Thread.h>

#include "Threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

using namespace tarnix;
using tarnix::test::ProbeCom;
using tarnix::test::RunOnNewThread;

namespace {

uint16_t ControlWord()
{
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

uint32_t SseControl()
{
    uint32_t csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    return csr;
}

void SetFloatingPoint(uint16_t cw, uint32_t csr)
{
    asm volatile("fldcw %0" : : "m"(cw));
    asm volatile("ldmxcsr %0" : : "m"(csr));
}

} // namespace

TEST(ComScope, EndsOnItsThreadTheComItBegan)
{
    HRESULT inside = E_FAIL, after = E_FAIL, nested = E_FAIL, afterNested = E_FAIL;
    bool usable = false;
    RunOnNewThread([&] {
        {
            const TComScope com;
            usable = com.Usable();
            inside = ProbeCom(COINIT_APARTMENTTHREADED);
            {
                const TComScope again;
                nested = again.Result();
            }
            afterNested = ProbeCom(COINIT_APARTMENTTHREADED);
        }
        after = ProbeCom(COINIT_APARTMENTTHREADED);
    });
    EXPECT_TRUE(usable);
    EXPECT_EQ(inside, S_FALSE);       // COM is there while the scope lives
    EXPECT_EQ(nested, S_FALSE);       // a nested scope counts once more
    EXPECT_EQ(afterNested, S_FALSE);  // and gives back only its own count
    EXPECT_EQ(after, S_OK);           // gone with the outer scope
}

TEST(ComScope, LeavesAnotherApartmentAsItWas)
{
    bool usable = false;
    HRESULT scope = S_OK, after = E_FAIL;
    RunOnNewThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            const TComScope com;  // asks for a single-threaded apartment
            usable = com.Usable();
            scope = com.Result();
        }
        after = ProbeCom(COINIT_MULTITHREADED);
        CoUninitialize();
    });
    EXPECT_EQ(scope, RPC_E_CHANGED_MODE);
    EXPECT_TRUE(usable);
    EXPECT_EQ(after, S_FALSE);  // the thread's own initialisation stays
}

TEST(ComScope, ThreadsWithoutAScopeHaveNoCom)
{
    const TComScope here;
    ASSERT_TRUE(here.Usable());
    HRESULT other = E_FAIL;
    RunOnNewThread([&] { other = ProbeCom(COINIT_APARTMENTTHREADED); });
    EXPECT_EQ(other, S_OK);  // nothing made COM usable there
}

TEST(ComScope, EndedOnAnotherThreadLeavesThatThreadsCom)
{
    std::unique_ptr<TComScope> made;
    RunOnNewThread([&] { made = std::make_unique<TComScope>(); });
    ASSERT_TRUE(made->Usable());
    HRESULT after = E_FAIL;
    RunOnNewThread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        made.reset();
        after = ProbeCom(COINIT_APARTMENTTHREADED);
        CoUninitialize();
    });
    EXPECT_EQ(after, S_FALSE);
}

TEST(FloatingPoint, TheScopeGivesBothUnitsBack)
{
    const uint16_t savedCw = ControlWord();
    const uint32_t savedCsr = SseControl();
    // 24-bit precision, rounding down; flush-to-zero, rounding up.
    const uint16_t callersCw = 0x047F;
    const uint32_t callersCsr = 0xDF80;
    SetFloatingPoint(callersCw, callersCsr);
    {
        TFloatingPointScope keep;
        ResetFloatingPoint();
        EXPECT_EQ(ControlWord(), 0x037F);
        EXPECT_EQ(SseControl() & 0xFFC0, 0x1F80u);
        SetFloatingPoint(0x0C7F, 0x9F80);
    }
    EXPECT_EQ(ControlWord(), callersCw);
    EXPECT_EQ(SseControl() & 0xFFC0, callersCsr & 0xFFC0);
    {
        TExtendedPrecision precision;
        EXPECT_EQ(ControlWord(), callersCw | 0x0300);  // 64-bit precision, the rest kept
    }
    EXPECT_EQ(ControlWord(), callersCw);
    SetFloatingPoint(savedCw, savedCsr);
}

TEST(Lock, AConditionWaitGivesTheLockUpAndTimesOut)
{
    TLock lock;
    TCondition changed;
    bool ready = false;
    bool tookIt = false;
    std::unique_lock held(lock);
    struct Args {
        TLock* lock;
        TCondition* changed;
        bool* ready;
        bool* tookIt;
    } args{&lock, &changed, &ready, &tookIt};
    struct Setter {
        static unsigned __stdcall Entry(void* p)
        {
            auto* a = static_cast<Args*>(p);
            std::lock_guard hold(*a->lock);  // only while the waiter gives it up
            *a->tookIt = true;
            *a->ready = true;
            a->changed->WakeAll();
            return 0;
        }
    };
    ScopedHandle thread = StartThread(&Setter::Entry, &args);
    EXPECT_TRUE(changed.WaitFor(held, 30000, [&] { return ready; }));
    EXPECT_TRUE(tookIt);
    EXPECT_FALSE(changed.WaitFor(held, 20, [] { return false; }));
    EXPECT_TRUE(held.owns_lock());
    held.unlock();
    WaitForSingleObject(thread.get(), 30000);
}
