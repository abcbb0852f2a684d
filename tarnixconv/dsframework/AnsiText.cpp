#include "AnsiText.h"

#include <windows.h>

namespace tarnix {

std::wstring AnsiToWide(const std::string& text)
{
    if (text.empty())
        return {};
    int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string WideToAnsi(const wchar_t* text)
{
    if (!text || !*text)
        return {};
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return {};
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), length, nullptr, nullptr);
    ansi.resize(static_cast<size_t>(length - 1));
    return ansi;
}

void AnsiToWideBuffer(const std::string& text, wchar_t* buffer, size_t capacity) noexcept
{
    if (capacity == 0)
        return;
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, static_cast<int>(capacity)) == 0) {
        // A failed conversion may have left part of the text behind.
        for (size_t i = 0; i < capacity; ++i)
            buffer[i] = L'\0';
    }
}

} // namespace tarnix
