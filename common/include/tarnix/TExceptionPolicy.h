// What a window does with an exception that one of its message handlers
// throws: no exception may go back into the system's message dispatch.
// Each window chooses its policy where it is made (TWindow::Create).
#pragma once

#include <windows.h>

#include <exception>
#include <functional>

namespace tarnix {

class TExceptionPolicy {
public:
    // Tells the user; `window` is the window whose handler failed.
    using TReport = std::function<void(HWND window, std::exception_ptr error)>;

    // The error is reported through `report` (the program's message box)
    // and the message fails (FailedResult).
    static TExceptionPolicy ShowMessage(TReport report);
    // The message fails (FailedResult); nothing is shown.
    static TExceptionPolicy Silent();
    // The message goes to DefWindowProcW, as one the window does not handle.
    static TExceptionPolicy DefaultProcedure();

    // The result for `message` whose handler failed with `error`. Never
    // throws: a report that fails is dropped.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::exception_ptr error) const noexcept;

    // A failed message's result: -1 for WM_CREATE and 0 (FALSE) for
    // WM_NCCREATE, so that a window whose creation fails is not made; 0 for
    // every other message.
    static LRESULT FailedResult(UINT message) noexcept;

private:
    enum class TKind { ShowMessage, Silent, DefaultProcedure };
    TExceptionPolicy(TKind kind, TReport report) : kind_(kind), report_(std::move(report)) {}

    TKind kind_;
    TReport report_;
};

} // namespace tarnix
