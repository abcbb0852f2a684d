// The message loop and the pump with a real window's queue: what ends
// them, what they dispatch, and what they leave to the caller.
#include <tarnix/MessageLoop.h>
#include <tarnix/TWindow.h>

#include <gtest/gtest.h>

#include <vector>

using tarnix::PumpMessages;
using tarnix::RunMessageLoop;
using tarnix::TLoopEnd;

namespace {

constexpr UINT kNote = WM_APP + 2;  // recorded by the window
constexpr UINT kKey = WM_APP + 3;   // used up by the pre-translation

// A window that records the kNote messages dispatched to it.
class TNoteWindow : public tarnix::TWindow {
public:
    TNoteWindow()
    {
        Create(tarnix::TWindowClass{L"TarnixMessageLoopTest"}, tarnix::TExceptionPolicy::Silent(),
               tarnix::TWindowShape{.Style = WS_POPUP});
    }
    ~TNoteWindow() override { DestroyWindowNow(); }

    std::vector<WPARAM> notes;
    bool* doneAt = nullptr;  // set when note 99 arrives

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kNote || message == kKey) {
            notes.push_back(wParam);
            if (wParam == 99 && doneAt != nullptr)
                *doneAt = true;
            return 0;
        }
        return DefWindowProcW(Handle(), message, wParam, lParam);
    }
};

// Empties the queue, the quit flag included, so that no test leaves
// anything to the next.
void Drain()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

class MessageLoopTest : public testing::Test {
protected:
    MessageLoopTest() { Drain(); }
    ~MessageLoopTest() override { Drain(); }

    bool UseKeys(MSG& msg)
    {
        ++offered;
        return msg.message == kKey;
    }

    TNoteWindow window;
    int offered = 0;
};

TEST_F(MessageLoopTest, TheLoopDispatchesUntilQuitAndHandsOverItsCode)
{
    ASSERT_NE(window.Handle(), nullptr);
    PostMessageW(window.Handle(), kNote, 1, 0);
    PostMessageW(window.Handle(), kKey, 2, 0);
    PostMessageW(window.Handle(), kNote, 3, 0);
    PostQuitMessage(7);
    const TLoopEnd end = RunMessageLoop([this](MSG& msg) { return UseKeys(msg); });
    EXPECT_EQ(end.Reason, TLoopEnd::Quit);
    EXPECT_EQ(end.QuitCode, 7);
    // The used-up message is not dispatched; every message is offered.
    EXPECT_EQ(window.notes, (std::vector<WPARAM>{1, 3}));
    EXPECT_EQ(offered, 3);
}

TEST_F(MessageLoopTest, TheLoopEndsWhenDoneWithoutTakingTheRest)
{
    bool done = false;
    window.doneAt = &done;
    PostMessageW(window.Handle(), kNote, 1, 0);
    PostMessageW(window.Handle(), kNote, 99, 0);
    PostMessageW(window.Handle(), kNote, 2, 0);
    const TLoopEnd end = RunMessageLoop({}, [&] { return done; });
    EXPECT_EQ(end.Reason, TLoopEnd::Done);
    EXPECT_EQ(window.notes, (std::vector<WPARAM>{1, 99}));
    // Done before the first wait: no message is taken.
    EXPECT_EQ(RunMessageLoop({}, [] { return true; }).Reason, TLoopEnd::Done);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, window.Handle(), kNote, kNote, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
}

TEST_F(MessageLoopTest, ThePumpDispatchesWhatIsQueuedAndReturns)
{
    PostMessageW(window.Handle(), kNote, 1, 0);
    PostMessageW(window.Handle(), kKey, 2, 0);
    EXPECT_EQ(PumpMessages([this](MSG& msg) { return UseKeys(msg); }), std::nullopt);
    EXPECT_EQ(window.notes, (std::vector<WPARAM>{1}));
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(PumpMessages({}), std::nullopt);
}

TEST_F(MessageLoopTest, ThePumpStopsAtQuitAndLeavesItToTheCaller)
{
    PostMessageW(window.Handle(), kNote, 1, 0);
    PostQuitMessage(5);
    EXPECT_EQ(PumpMessages({}), 5);
    EXPECT_EQ(window.notes, (std::vector<WPARAM>{1}));
    // Taken out: the next pump finds nothing.
    EXPECT_EQ(PumpMessages({}), std::nullopt);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MessageLoopTest, ALoopInsideTheDispatchOfAnother)
{
    // A modal loop run from a message of the outer loop, ended by its
    // window; the outer loop then goes on to its own end.
    bool innerDone = false;
    window.doneAt = &innerDone;
    TLoopEnd inner{};
    class TOpener : public tarnix::TWindow {
    public:
        explicit TOpener(std::function<void()> open) : open_(std::move(open))
        {
            Create(tarnix::TWindowClass{L"TarnixMessageLoopTestOpener"}, tarnix::TExceptionPolicy::Silent(),
                   tarnix::TWindowShape{.Style = WS_POPUP});
        }
        ~TOpener() override { DestroyWindowNow(); }

    private:
        LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == kNote)
                open_();
            return DefWindowProcW(Handle(), message, wParam, lParam);
        }
        std::function<void()> open_;
    } opener([&] {
        PostMessageW(window.Handle(), kNote, 99, 0);
        inner = RunMessageLoop({}, [&] { return innerDone; });
        PostQuitMessage(3);
    });
    PostMessageW(opener.Handle(), kNote, 0, 0);
    const TLoopEnd outer = RunMessageLoop({});
    EXPECT_EQ(inner.Reason, TLoopEnd::Done);
    EXPECT_EQ(outer.Reason, TLoopEnd::Quit);
    EXPECT_EQ(outer.QuitCode, 3);
    EXPECT_EQ(window.notes, (std::vector<WPARAM>{99}));
}

} // namespace
