#include "AnsiPath.h"

#include <tarnix/TextConversion.h>

#include <windows.h>

namespace tarnix {

std::optional<std::string> ToAnsiPath(const std::wstring& path)
{
    if (auto ansi = text::ExactAnsi(path))
        return ansi;
    DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0)
        return std::nullopt;
    std::wstring shortPath(n, L'\0');
    n = GetShortPathNameW(path.c_str(), shortPath.data(), n);
    if (n == 0 || n >= shortPath.size())
        return std::nullopt;
    shortPath.resize(n);
    return text::ExactAnsi(shortPath);
}

} // namespace tarnix
