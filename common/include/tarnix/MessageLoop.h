// The message loops of the suite's programs and modal windows, and the pump
// through which a long operation on a window's thread lets the window's
// messages through.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

namespace tarnix {

// Offered every message before it is translated and dispatched; true when
// the message is used up (a window's keyboard interface,
// TWindow::PreTranslateMessage). Empty: every message is dispatched.
using TPreTranslate = std::function<bool(MSG& msg)>;

// How RunMessageLoop ended.
struct TLoopEnd {
    enum TReason {
        Done,    // `done` said so
        Quit,    // WM_QUIT came, taken out of the queue
        Failed,  // GetMessageW failed
    };
    TReason Reason = Done;
    int QuitCode = 0;  // with Quit: the code PostQuitMessage was given
};

// Waits for messages and dispatches them until `done` (asked before every
// wait; empty: never) says so, WM_QUIT arrives or GetMessageW fails. The
// quit is taken out of the queue: a modal loop inside another one posts it
// again (PostQuitMessage with its code), so that the outer loop ends too.
TLoopEnd RunMessageLoop(const TPreTranslate& preTranslate, const std::function<bool()>& done = {});

// Dispatches the messages already queued, without waiting for more. A
// WM_QUIT ends the pump: it is taken out of the queue and its code
// returned, for the caller to keep or to post again (posted at once, it
// would come back at the next pump before any other message).
std::optional<int> PumpMessages(const TPreTranslate& preTranslate);

} // namespace tarnix
