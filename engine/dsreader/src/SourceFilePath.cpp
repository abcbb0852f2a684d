#include "SourceFilePath.h"

#include <windows.h>

#include <string_view>
#include <vector>

namespace tarnix {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// C:\... or \\server\..., not \\.\ or \\?\, and no colon past the drive's
// (a scheme, a stream, a device's colon).
bool IsFilePathForm(std::wstring_view name)
{
    constexpr size_t kDriveColon = 1;
    const bool drive = name.size() >= 3 && ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z')) &&
                       name[kDriveColon] == L':' && IsSeparator(name[2]);
    const bool unc = name.size() >= 3 && IsSeparator(name[0]) && IsSeparator(name[1]) && !IsSeparator(name[2]) &&
                     !((name[2] == L'.' || name[2] == L'?') && (name.size() == 3 || IsSeparator(name[3])));
    if (!drive && !unc)
        return false;
    const size_t colon = name.find(L':', drive ? kDriveColon + 1 : 0);
    return colon == std::wstring_view::npos && name.find(L'\0') == std::wstring_view::npos;
}

} // namespace

bool IsReadableFilePath(const std::wstring& name)
{
    if (!IsFilePathForm(name))
        return false;
    const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return false;
    std::vector<wchar_t> full(n, L'\0');
    const DWORD written = GetFullPathNameW(name.c_str(), n, full.data(), nullptr);
    if (written == 0 || written >= n || !IsFilePathForm(std::wstring_view(full.data(), written)))
        return false;
    const DWORD attributes = GetFileAttributesW(full.data());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace tarnix
