#include "ErrorBoundary.h"

#include "TApplicationWindow.h"

#include <tarnix/Error.h>

#include <new>

namespace tarnix {

namespace {

constexpr wchar_t kOutOfMemory[] = L"Out of memory";

std::wstring FromUtf8(const char* text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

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
        return FromUtf8(e.what());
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

} // namespace tarnix
