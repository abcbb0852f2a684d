// Centring with real windows under the virtual display: a top-level window on
// the screen and on the work area, a child window over its parent (whose
// place is in the parent's client area, not on the screen), and an owned
// window over its owner (whose place is on the screen although GetParent
// names the owner).
#include <tarnix/UniqueHandle.h>
#include <tarnix/WindowPlacement.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using tarnix::ScopedWindow;

namespace {

std::string Show(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

RECT WindowRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

ScopedWindow MakeWindow(DWORD style, int left, int top, int width, int height, HWND parent = nullptr)
{
    return ScopedWindow(CreateWindowExW(0, L"STATIC", L"", style, left, top, width, height, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
}

// `window`'s frame lies in the middle of `area`: the same room on either
// side, but for the one pixel an odd difference leaves.
void ExpectCentred(HWND window, const RECT& area, int width, int height)
{
    const RECT r = WindowRect(window);
    EXPECT_EQ(r.right - r.left, width) << "the size stays";
    EXPECT_EQ(r.bottom - r.top, height) << "the size stays";
    EXPECT_NEAR(r.left - area.left, area.right - r.right, 1) << Show(r) << " in " << Show(area);
    EXPECT_NEAR(r.top - area.top, area.bottom - r.bottom, 1) << Show(r) << " in " << Show(area);
    EXPECT_EQ(r.left, area.left + (area.right - area.left - width) / 2) << Show(r) << " in " << Show(area);
    EXPECT_EQ(r.top, area.top + (area.bottom - area.top - height) / 2) << Show(r) << " in " << Show(area);
}

} // namespace

TEST(WindowPlacement, CentredInAnArea)
{
    struct Case {
        RECT area;
        int width, height;
        POINT expected;
    } cases[] = {
        {{0, 0, 1024, 768}, 528, 300, {248, 234}},
        {{0, 0, 1025, 769}, 528, 300, {248, 234}},  // the odd pixel goes right and down
        {{100, 50, 500, 450}, 200, 100, {200, 200}},
        {{-800, 0, 0, 600}, 400, 200, {-600, 200}},  // a screen left of the primary one
        {{0, 0, 100, 100}, 300, 200, {-100, -50}},    // larger than the area: out on both sides
        {{0, 0, 640, 480}, 0, 0, {320, 240}},         // no size: the area's centre
    };
    for (const Case& c : cases) {
        const POINT at = tarnix::CentredIn(c.area, c.width, c.height);
        EXPECT_EQ(at.x, c.expected.x) << Show(c.area) << " " << c.width << "x" << c.height;
        EXPECT_EQ(at.y, c.expected.y) << Show(c.area) << " " << c.width << "x" << c.height;
    }
}

TEST(WindowPlacement, ScreenIsThePrimaryScreensFullSize)
{
    const RECT screen = tarnix::ScreenArea();
    EXPECT_EQ(screen.left, 0);
    EXPECT_EQ(screen.top, 0);
    EXPECT_EQ(screen.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(screen.bottom, GetSystemMetrics(SM_CYSCREEN));
    const POINT at = tarnix::CentredOnScreen(528, 300);
    EXPECT_EQ(at.x, (GetSystemMetrics(SM_CXSCREEN) - 528) / 2);
    EXPECT_EQ(at.y, (GetSystemMetrics(SM_CYSCREEN) - 300) / 2);
}

TEST(WindowPlacement, TopLevelWindowOnTheScreenAndOnTheWorkArea)
{
    ScopedWindow window = MakeWindow(WS_POPUP | WS_CAPTION | WS_SYSMENU, 3, 5, 301, 201);
    ASSERT_TRUE(window);
    tarnix::CentreWindowOnScreen(window.get());
    ExpectCentred(window.get(), tarnix::ScreenArea(), 301, 201);

    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    tarnix::CentreWindowIn(window.get(), work);
    ExpectCentred(window.get(), work, 301, 201);

    // An area away from the screen's corner.
    const RECT area{200, 120, 700, 520};
    tarnix::CentreWindowIn(window.get(), area);
    ExpectCentred(window.get(), area, 301, 201);
}

TEST(WindowPlacement, ChildWindowOverItsParent)
{
    ScopedWindow parent = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 70, 40, 500, 400);
    ASSERT_TRUE(parent);
    ScopedWindow child = MakeWindow(WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 121, 61, parent.get());
    ASSERT_TRUE(child);
    const RECT over = WindowRect(parent.get());
    tarnix::CentreWindowIn(child.get(), over);
    ExpectCentred(child.get(), over, 121, 61);
}

TEST(WindowPlacement, OwnedWindowOverItsOwner)
{
    ScopedWindow owner = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 90, 60, 500, 400);
    ASSERT_TRUE(owner);
    ScopedWindow owned = MakeWindow(WS_POPUP | WS_CAPTION, 0, 0, 201, 101, owner.get());
    ASSERT_TRUE(owned);
    ASSERT_EQ(GetParent(owned.get()), owner.get());
    const RECT over = WindowRect(owner.get());
    tarnix::CentreWindowIn(owned.get(), over);
    ExpectCentred(owned.get(), over, 201, 101);
}
