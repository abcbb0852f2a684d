// The window base with real windows: which object a window's messages
// reach and when, what each exception policy makes of a failing handler,
// and the window class registered once for all windows of a kind.
#include <tarnix/Error.h>
#include <tarnix/TWindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using tarnix::TExceptionPolicy;
using tarnix::TWindow;
using tarnix::TWindowClass;
using tarnix::TWindowShape;

namespace {

constexpr wchar_t kClassName[] = L"TarnixWindowTest";
constexpr UINT kAsk = WM_APP + 1;  // answered with the object's own number

const TWindowClass kClass{kClassName, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};

// What the test windows saw: kept outside them, so that it outlives them.
struct TLog {
    std::vector<UINT> messages;
    std::vector<HWND> handleAtDestroy;
    std::vector<HWND> handleAtCreate;  // WindowCreated calls
    int destroyed = 0;                 // WindowDestroyed calls
};

class TTestWindow : public TWindow {
public:
    TTestWindow(TLog& log, int number) : log_(log), number_(number) {}
    ~TTestWindow() override
    {
        if (destroyInDestructor)
            DestroyWindowNow();
    }

    HWND Make(TExceptionPolicy policy, const wchar_t* caption = L"test")
    {
        return Create(kClass, std::move(policy), TWindowShape{.Caption = caption, .Style = WS_OVERLAPPEDWINDOW});
    }
    using TWindow::DestroyWindowNow;

    UINT throwAt = 0;  // the message whose handler fails
    bool destroyInDestructor = true;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        log_.messages.push_back(message);
        if (message == WM_DESTROY)
            log_.handleAtDestroy.push_back(Handle());
        if (message == throwAt)
            throw tarnix::Error(L"handler failed");
        if (message == kAsk)
            return number_;
        return DefWindowProcW(Handle(), message, wParam, lParam);
    }
    void WindowCreated() override
    {
        log_.handleAtCreate.push_back(Handle());
        if (throwAt == WM_CREATE)
            throw tarnix::Error(L"handler failed");
    }
    void WindowDestroyed() noexcept override { ++log_.destroyed; }

    TLog& log_;
    int number_;
};

bool Saw(const TLog& log, UINT message)
{
    return std::find(log.messages.begin(), log.messages.end(), message) != log.messages.end();
}

TEST(WindowTest, TheObjectIsBoundFromNcCreateToNcDestroy)
{
    TLog log;
    TTestWindow window(log, 7);
    HWND hwnd = window.Make(TExceptionPolicy::Silent());
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(window.Handle(), hwnd);
    EXPECT_EQ(TWindow::ObjectOf(hwnd), &window);
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO for an overlapped
    // window) have no object yet.
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.front(), static_cast<UINT>(WM_NCCREATE));
    // WM_CREATE goes to WindowCreated, with the window there already.
    EXPECT_EQ(log.handleAtCreate, std::vector<HWND>{hwnd});
    EXPECT_FALSE(Saw(log, WM_CREATE));
    EXPECT_EQ(SendMessageW(hwnd, kAsk, 0, 0), 7);

    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(window.Handle(), nullptr);
    EXPECT_EQ(TWindow::ObjectOf(hwnd), nullptr);
    EXPECT_EQ(log.destroyed, 1);
    // WM_DESTROY still reaches the object, with its handle; WM_NCDESTROY
    // only unbinds.
    ASSERT_EQ(log.handleAtDestroy.size(), 1u);
    EXPECT_EQ(log.handleAtDestroy[0], hwnd);
    EXPECT_FALSE(Saw(log, WM_NCDESTROY));
}

TEST(WindowTest, DestroyWindowNowHandsTheDestructionToTheObjectWithoutAHandle)
{
    TLog log;
    TTestWindow window(log, 1);
    HWND hwnd = window.Make(TExceptionPolicy::Silent());
    ASSERT_NE(hwnd, nullptr);
    window.DestroyWindowNow();
    EXPECT_FALSE(IsWindow(hwnd));
    ASSERT_EQ(log.handleAtDestroy.size(), 1u);
    EXPECT_EQ(log.handleAtDestroy[0], nullptr);
    EXPECT_EQ(log.destroyed, 1);
}

TEST(WindowTest, AWindowLeftToTheBaseGoesWithoutReachingTheObject)
{
    TLog log;
    HWND hwnd = nullptr;
    {
        TTestWindow window(log, 1);
        window.destroyInDestructor = false;
        hwnd = window.Make(TExceptionPolicy::Silent());
        ASSERT_NE(hwnd, nullptr);
        log.messages.clear();
    }
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(log.destroyed, 0);
}

TEST(WindowTest, TwoWindowsOfOneClassEachReachTheirOwnObject)
{
    TLog log;
    auto first = std::make_unique<TTestWindow>(log, 1);
    TTestWindow second(log, 2);
    HWND a = first->Make(TExceptionPolicy::Silent());
    HWND b = second.Make(TExceptionPolicy::Silent());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SendMessageW(a, kAsk, 0, 0), 1);
    EXPECT_EQ(SendMessageW(b, kAsk, 0, 0), 2);

    // The class stays registered with the base's procedure once the first
    // window is gone, and serves the next window.
    first.reset();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &wc));
    EXPECT_EQ(wc.hbrBackground, kClass.Background);
    EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    TTestWindow third(log, 3);
    HWND c = third.Make(TExceptionPolicy::Silent());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetClassLongPtrW(c, GCLP_WNDPROC), GetClassLongPtrW(b, GCLP_WNDPROC));
    EXPECT_EQ(SendMessageW(c, kAsk, 0, 0), 3);
    EXPECT_EQ(SendMessageW(b, kAsk, 0, 0), 2);
}

TEST(WindowTest, RegisteringAClassThatIsThereAlreadyKeepsTheFirst)
{
    constexpr wchar_t kName[] = L"TarnixWindowTestOnce";
    const TWindowClass once{kName};
    tarnix::RegisterWindowClass(once, DefWindowProcW);
    EXPECT_NO_THROW(tarnix::RegisterWindowClass(once, DefWindowProcW));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), kName, &wc));
    EXPECT_EQ(wc.lpfnWndProc, reinterpret_cast<WNDPROC>(DefWindowProcW));
    EXPECT_TRUE(UnregisterClassW(kName, GetModuleHandleW(nullptr)));
}

TEST(WindowTest, ObjectOfKnowsOnlyTheBasesWindows)
{
    HWND button = CreateWindowExW(0, L"BUTTON", L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    SetWindowLongPtrW(button, GWLP_USERDATA, 1234);
    EXPECT_EQ(TWindow::ObjectOf(button), nullptr);
    DestroyWindow(button);
    EXPECT_EQ(TWindow::ObjectOf(nullptr), nullptr);
}

// What each policy makes of a handler that fails: at WM_GETTEXTLENGTH,
// where the default procedure's answer (the caption's length, 5) tells it
// from a failed message's 0, and at WM_CREATE, where a failed message means
// no window.
struct TPolicyCase {
    const char* name;
    TExceptionPolicy (*policy)(std::vector<HWND>& reports);
    LRESULT textLength;  // answer to WM_GETTEXTLENGTH when its handler fails
    bool created;        // whether the window is made when WM_CREATE fails
    bool reported;
};

void PrintTo(const TPolicyCase& c, std::ostream* os) { *os << c.name; }

const TPolicyCase kPolicies[] = {
    {"ShowMessage",
     [](std::vector<HWND>& reports) {
         return TExceptionPolicy::ShowMessage([&reports](HWND window, std::exception_ptr error) {
             reports.push_back(window);
             // The error itself comes along.
             try {
                 std::rethrow_exception(error);
             } catch (const tarnix::Error& e) {
                 EXPECT_EQ(e.Message(), L"handler failed");
             }
         });
     },
     0, false, true},
    {"Silent", [](std::vector<HWND>&) { return TExceptionPolicy::Silent(); }, 0, false, false},
    {"DefaultProcedure", [](std::vector<HWND>&) { return TExceptionPolicy::DefaultProcedure(); }, 5, true, false},
};

class WindowPolicyTest : public testing::TestWithParam<TPolicyCase> {};

TEST_P(WindowPolicyTest, AFailingHandler)
{
    const TPolicyCase& c = GetParam();
    TLog log;
    std::vector<HWND> reports;
    TTestWindow window(log, 1);
    HWND hwnd = window.Make(c.policy(reports), L"abcde");
    ASSERT_NE(hwnd, nullptr);
    window.throwAt = WM_GETTEXTLENGTH;
    EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), c.textLength);
    EXPECT_EQ(reports, c.reported ? std::vector<HWND>{hwnd} : std::vector<HWND>{});
    // The window goes on.
    window.throwAt = 0;
    EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 5);
}

TEST_P(WindowPolicyTest, AFailingCreation)
{
    const TPolicyCase& c = GetParam();
    TLog log;
    std::vector<HWND> reports;
    TTestWindow window(log, 1);
    window.throwAt = WM_CREATE;
    HWND hwnd = window.Make(c.policy(reports));
    EXPECT_EQ(hwnd != nullptr, c.created);
    EXPECT_EQ(window.Handle(), hwnd);
    EXPECT_EQ(reports.size(), c.reported ? 1u : 0u);
    // A window that was not made was destroyed and let its object go.
    EXPECT_EQ(log.destroyed, c.created ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Policies, WindowPolicyTest, testing::ValuesIn(kPolicies),
                         [](const testing::TestParamInfo<TPolicyCase>& info) { return info.param.name; });

TEST(WindowTest, AReportThatFailsStaysInTheWindowProcedure)
{
    TLog log;
    TTestWindow window(log, 1);
    HWND hwnd = window.Make(
        TExceptionPolicy::ShowMessage([](HWND, std::exception_ptr) { throw std::runtime_error("no message box"); }));
    ASSERT_NE(hwnd, nullptr);
    window.throwAt = kAsk;
    EXPECT_EQ(SendMessageW(hwnd, kAsk, 0, 0), 0);
}

} // namespace
