#include <tarnix/Path.h>

#include <windows.h>

namespace tarnix {

namespace {

constexpr wchar_t kSeparators[] = L"\\/:";

size_t NameStart(std::wstring_view path)
{
    const size_t separator = path.find_last_of(kSeparators);
    return separator == std::wstring_view::npos ? 0 : separator + 1;
}

} // namespace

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
