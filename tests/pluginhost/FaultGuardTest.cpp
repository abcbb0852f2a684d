// The guard that turns a fault inside foreign code into a result.
#include "FaultGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarnix;

namespace {

// Under Wine the lowest 64 KiB (address 0 among them) become writable
// after the first fault there, when Wine maps its DOS memory area; an
// address in the top page never does.
volatile int* const kNowhere = reinterpret_cast<volatile int*>(0xFFFFF000);

__attribute__((noinline)) void WriteNull(void*)
{
    *kNowhere = 42;
}

__attribute__((noinline)) void DivideByZero(void* p)
{
    volatile int zero = *static_cast<int*>(p);
    volatile int r = 7 / zero;
    (void)r;
}

// Deep recursion before the fault: the guard must unwind all of it.
__attribute__((noinline)) void FaultDeep(void* p)
{
    int& depth = *static_cast<int*>(p);
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    if (--depth > 0)
        FaultDeep(p);
    else
        WriteNull(nullptr);
    (void)pad[0];
}

} // namespace

TEST(FaultGuard, NormalCallRunsAndReportsSuccess)
{
    int calls = 0;
    auto f = [&] { ++calls; };
    EXPECT_TRUE(RunGuarded(f));
    EXPECT_EQ(calls, 1);
}

TEST(FaultGuard, CatchesFaultsAndTheProgramGoesOn)
{
    int zero = 0, depth = 200;
    struct Case {
        void (*fn)(void*);
        void* context;
        DWORD code;
    } cases[] = {
        {WriteNull, nullptr, EXCEPTION_ACCESS_VIOLATION},
        {DivideByZero, &zero, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {FaultDeep, &depth, EXCEPTION_ACCESS_VIOLATION},
    };
    for (const Case& c : cases) {
        FaultInfo info;
        // Values kept in callee-saved registers across the call must survive
        // the recovery.
        volatile int before = 1234;
        EXPECT_FALSE(CallGuarded(c.fn, c.context, &info)) << std::hex << c.code;
        EXPECT_EQ(info.Code, c.code);
        EXPECT_EQ(before, 1234);
    }
    // After recovery the thread's own exception handling still works.
    EXPECT_THROW(throw std::runtime_error("still fine"), std::runtime_error);
    FaultInfo again;
    EXPECT_FALSE(CallGuarded(WriteNull, nullptr, &again));
}

TEST(FaultGuard, DescribesAnAccessViolation)
{
    FaultInfo info;
    ASSERT_FALSE(CallGuarded(WriteNull, nullptr, &info));
    EXPECT_EQ(info.AccessType, 1u);
    EXPECT_EQ(info.AccessAddress, 0xFFFFF000u);
    std::wstring text = FaultMessage(info);
    EXPECT_EQ(text.rfind(L"Access violation at address ", 0), 0u);
    EXPECT_NE(text.find(L". Write of address FFFFF000"), std::wstring::npos);
}

TEST(FaultGuard, NestedGuardsEachCatchTheirOwnFault)
{
    struct Outer {
        bool innerCaught = false;
        static void Run(void* p)
        {
            auto* self = static_cast<Outer*>(p);
            self->innerCaught = !CallGuarded(WriteNull, nullptr);
            WriteNull(nullptr);
        }
    } outer;
    EXPECT_FALSE(CallGuarded(Outer::Run, &outer));
    EXPECT_TRUE(outer.innerCaught);
}
