#include "ErrorText.h"

#include <cwchar>

namespace tarnix {

namespace {

// FormatMessageA's buffer; a text that does not fit counts as none.
constexpr DWORD MessageBufferChars = 256;

std::wstring WidenAnsi(const char* text, int length)
{
    if (length <= 0)
        return {};
    int wideLength = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wideLength <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, length, wide.data(), wideLength);
    return wide;
}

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
        text = WidenAnsi(buffer, static_cast<int>(length));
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
