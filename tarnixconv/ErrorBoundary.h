// Where the converter's failures end: no exception leaves a window
// procedure. A failing handler's error is shown the way the program shows
// every unhandled error, in a message box with the application's title;
// the silent abort (a user's Stop) shows nothing.
#pragma once

#include "IPrompt.h"

#include <tarnix/Error.h>
#include <tarnix/TExceptionPolicy.h>

#include <windows.h>

#include <exception>
#include <string>

namespace tarnix {

// The standard error handling: a message box with the error's text, the
// application's title as caption and a stop icon. Nothing for EAbort.
void ShowException(IPrompt& prompt, HWND owner, std::exception_ptr error) noexcept;

// The converter's windows' exception policy: a failing handler's error is
// shown by ShowException through `prompt` (which must outlive the window),
// and the message fails.
TExceptionPolicy ShowingExceptions(IPrompt& prompt);

// Runs one message handler. An exception stops here: it is shown by
// ShowException and the message gets `failed` as its result.
template <class Handler>
LRESULT Guarded(IPrompt& prompt, HWND owner, LRESULT failed, Handler&& handler) noexcept
{
    try {
        return handler();
    } catch (...) {
        ShowException(prompt, owner, std::current_exception());
        return failed;
    }
}

} // namespace tarnix
