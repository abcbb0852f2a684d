// The focus memory with a real window and its controls: where the focus
// goes when the window is activated again after the user left it.
#include <tarnix/TFocusMemory.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

using tarnix::ScopedWindow;
using tarnix::TFocusMemory;

namespace {

HWND Make(const wchar_t* className, DWORD style, HWND parent, int id)
{
    return CreateWindowExW(0, className, L"", style, 0, 0, 80, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

class FocusMemoryTest : public testing::Test {
protected:
    FocusMemoryTest()
        : window(Make(L"STATIC", WS_OVERLAPPED | WS_VISIBLE, nullptr, 0)),
          other(Make(L"EDIT", WS_OVERLAPPED | WS_VISIBLE, nullptr, 0)),
          fallback(Make(L"EDIT", WS_CHILD | WS_VISIBLE, window.get(), 1)),
          kept(Make(L"EDIT", WS_CHILD | WS_VISIBLE, window.get(), 2))
    {
    }

    // The user leaves the window with the focus on `focus` and returns.
    void LeaveAndReturn(HWND focus, WPARAM returnActivation = WA_ACTIVE)
    {
        SetFocus(focus);
        memory.Activate(window.get(), WA_INACTIVE, nullptr);
        SetFocus(other.get());
        memory.Activate(window.get(), returnActivation, fallback);
    }

    ScopedWindow window;
    ScopedWindow other;  // another program's window, so to speak
    HWND fallback;
    HWND kept;
    TFocusMemory memory;
};

TEST_F(FocusMemoryTest, TheControlThatHadTheFocusGetsItBack)
{
    ASSERT_NE(kept, nullptr);
    LeaveAndReturn(kept);
    EXPECT_EQ(GetFocus(), kept);
}

TEST_F(FocusMemoryTest, ADisabledControlLeavesTheFocusToTheFallback)
{
    SetFocus(kept);
    memory.Leave(window.get());
    EnableWindow(kept, FALSE);
    EXPECT_EQ(memory.ReturnTarget(fallback), fallback);
    EnableWindow(kept, TRUE);
    EXPECT_EQ(memory.ReturnTarget(fallback), kept);
}

TEST_F(FocusMemoryTest, AControlThatIsGoneLeavesTheFocusToTheFallback)
{
    SetFocus(kept);
    memory.Activate(window.get(), WA_INACTIVE, nullptr);
    DestroyWindow(kept);
    memory.Activate(window.get(), WA_ACTIVE, fallback);
    EXPECT_EQ(GetFocus(), fallback);
}

TEST_F(FocusMemoryTest, AFocusOutsideTheWindowIsNotRemembered)
{
    SetFocus(kept);
    memory.Leave(window.get());
    // Left again, this time from another window's focus: the earlier
    // control is forgotten.
    LeaveAndReturn(other.get());
    EXPECT_EQ(GetFocus(), fallback);
}

TEST_F(FocusMemoryTest, AMinimizedWindowGetsNoFocus)
{
    SetFocus(kept);
    memory.Activate(window.get(), WA_INACTIVE, nullptr);
    SetFocus(other.get());
    memory.Activate(window.get(), MAKEWPARAM(WA_ACTIVE, TRUE), fallback);
    EXPECT_EQ(GetFocus(), other.get());
}

} // namespace
