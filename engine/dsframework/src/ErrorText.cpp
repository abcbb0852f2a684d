#include "ErrorText.h"

#include <tarnix/TextConversion.h>

#include <cwchar>

namespace tarnix {

namespace {

// FormatMessageA's buffer; a text that does not fit counts as none.
constexpr DWORD MessageBufferChars = 256;

} // namespace

std::wstring ErrorText(HRESULT code)
{
    if (SUCCEEDED(code))
        return {};

    char buffer[MessageBufferChars];
    // Inserts stay as they are: there are no arguments to fill them with.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                                  MessageBufferChars, nullptr);
    std::wstring text;
    if (length > 0 && length < MessageBufferChars) {
        text = text::FromAnsi(std::string_view(buffer, length));
    } else {
        wchar_t fallback[64];
        std::swprintf(fallback, sizeof fallback / sizeof fallback[0], L"不明なエラー (%08lX)",
                      static_cast<unsigned long>(code));
        text = fallback;
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

} // namespace tarnix
