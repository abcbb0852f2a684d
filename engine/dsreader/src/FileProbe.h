// Runs a probe of a movie file's own bytes (the container's codec fields or
// timeline) on the file by name.
#pragma once

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <cstdint>
#include <string>

namespace tarnix {

// Runs `probe` on a reader of the file's bytes; `fallback` when the file
// cannot be opened.
template <typename Probe, typename Result>
Result ProbeFile(const std::wstring& fileName, Probe probe, Result fallback)
{
    ScopedHandle file(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return fallback;
    return probe([&](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(offset);
        DWORD read = 0;
        if (offset > uint64_t(INT64_MAX) || SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) != TRUE ||
            ReadFile(file.get(), buffer, static_cast<DWORD>(bytes), &read, nullptr) != TRUE)
            return 0;
        return read;
    });
}

} // namespace tarnix
