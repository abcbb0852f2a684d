#include "ErrorBoundary.h"

#include "TApplicationWindow.h"

#include <tarnix/Error.h>
#include <tarnix/TextConversion.h>

#include <new>

namespace tarnix {

namespace {

constexpr wchar_t kOutOfMemory[] = L"Out of memory";

} // namespace

std::wstring ErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (const std::exception& e) {
        const char* what = e.what();
        return what ? text::FromUtf8(what) : std::wstring();
    } catch (...) {
        return L"Unknown error";
    }
}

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
