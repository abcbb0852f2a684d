#include "ErrorBoundary.h"

#include "TApplicationWindow.h"

#include <tarnix/Error.h>

namespace tarnix {

void ShowException(IPrompt& prompt, HWND owner, std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const EAbort&) {
            return;
        } catch (...) {
        }
        prompt.Message(owner, ErrorMessage(error), kApplicationTitle, MB_OK | MB_ICONSTOP);
    } catch (...) {
        // Nothing more can be done about a failure to show a failure.
    }
}

TExceptionPolicy ShowingExceptions(IPrompt& prompt)
{
    return TExceptionPolicy::ShowMessage(
        [&prompt](HWND window, std::exception_ptr error) { ShowException(prompt, window, error); });
}

} // namespace tarnix
