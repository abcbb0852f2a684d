#include <tarnix/Path.h>

#include <windows.h>

#include <algorithm>

namespace tarnix {

namespace {

constexpr wchar_t kSeparators[] = L"\\/:";

size_t NameStart(std::wstring_view path)
{
    const size_t separator = path.find_last_of(kSeparators);
    return separator == std::wstring_view::npos ? 0 : separator + 1;
}

} // namespace

bool IsAbsoluteOnDriveOrShare(std::wstring_view path)
{
    auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    auto letter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    if (path.size() > 3 && letter(path[0]) && path[1] == L':' && separator(path[2]))
        return !separator(path[3]);
    if (path.size() < 2 || !separator(path[0]) || !separator(path[1]))
        return false;
    // \\server\share\name: a server, a share and a name, none empty; "." and
    // "?" as the server are the device and long-path forms.
    const std::wstring_view rest = path.substr(2);
    const size_t serverEnd = std::find_if(rest.begin(), rest.end(), separator) - rest.begin();
    const std::wstring_view server = rest.substr(0, serverEnd);
    if (server.empty() || server == L"." || server == L"?" || serverEnd + 1 >= rest.size())
        return false;
    const std::wstring_view afterServer = rest.substr(serverEnd + 1);
    const size_t shareEnd = std::find_if(afterServer.begin(), afterServer.end(), separator) - afterServer.begin();
    return shareEnd > 0 && shareEnd + 1 < afterServer.size() && !separator(afterServer[shareEnd + 1]);
}

std::wstring_view FileName(std::wstring_view path)
{
    return path.substr(NameStart(path));
}

std::wstring_view FolderOf(std::wstring_view path)
{
    return path.substr(0, NameStart(path));
}

std::wstring_view FileExtension(std::wstring_view path)
{
    const std::wstring_view name = FileName(path);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring_view() : name.substr(dot);
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return path;
    full.resize(written);
    return full;
}

} // namespace tarnix
