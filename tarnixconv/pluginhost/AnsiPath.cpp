#include "AnsiPath.h"

#include <windows.h>

namespace tarnix {

namespace {

// The exact ANSI spelling of text, or nothing when some character has none
// (no best-fit look-alikes: "ä" must not turn into "a" and name another file).
std::optional<std::string> ExactAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        return std::nullopt;
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, &usedDefault);
    if (usedDefault)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::string> ToAnsiPath(const std::wstring& path)
{
    if (auto ansi = ExactAnsi(path))
        return ansi;
    DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0)
        return std::nullopt;
    std::wstring shortPath(n, L'\0');
    n = GetShortPathNameW(path.c_str(), shortPath.data(), n);
    if (n == 0 || n >= shortPath.size())
        return std::nullopt;
    shortPath.resize(n);
    return ExactAnsi(shortPath);
}

std::wstring FromAnsi(const std::string& text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

} // namespace tarnix
