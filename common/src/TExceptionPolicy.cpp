#include <tarnix/TExceptionPolicy.h>

namespace tarnix {

TExceptionPolicy TExceptionPolicy::ShowMessage(TReport report)
{
    return TExceptionPolicy(TKind::ShowMessage, std::move(report));
}

TExceptionPolicy TExceptionPolicy::Silent() { return TExceptionPolicy(TKind::Silent, {}); }

TExceptionPolicy TExceptionPolicy::DefaultProcedure() { return TExceptionPolicy(TKind::DefaultProcedure, {}); }

LRESULT TExceptionPolicy::FailedResult(UINT message) noexcept { return message == WM_CREATE ? -1 : 0; }

LRESULT TExceptionPolicy::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 std::exception_ptr error) const noexcept
{
    switch (kind_) {
    case TKind::DefaultProcedure:
        return DefWindowProcW(window, message, wParam, lParam);
    case TKind::ShowMessage:
        try {
            if (report_)
                report_(window, error);
        } catch (...) {
            // Nothing more can be done about a failure to show a failure.
        }
        break;
    case TKind::Silent:
        break;
    }
    return FailedResult(message);
}

} // namespace tarnix
