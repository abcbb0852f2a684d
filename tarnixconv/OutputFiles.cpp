#include "OutputFiles.h"

#include <tarnix/Path.h>

#include <windows.h>

namespace tarnix {

bool PathExists(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<uint64_t> FileBytes(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != TRUE ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<uint64_t> FreeBytesFor(const std::wstring& path)
{
    if (path.empty())
        return std::nullopt;
    const std::wstring folder(FolderOf(FullPath(path)));
    if (folder.empty())
        return std::nullopt;
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr) != TRUE)
        return std::nullopt;
    return available.QuadPart;
}

} // namespace tarnix
