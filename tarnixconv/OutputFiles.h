// What the run needs to know of an output's place on disk: whether a file
// is there, how large it is, and how much room its volume has left.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnix {

// Whether something (a file or a folder) has that name.
bool PathExists(const std::wstring& path);

// The size of the file at `path`; nothing when there is no such file (a
// folder counts as none).
std::optional<uint64_t> FileBytes(const std::wstring& path);

// The bytes free to this user on the volume that would hold `path` (a file
// that may not exist yet): GetDiskFreeSpaceExW of its folder. Nothing when
// the folder cannot be asked (it does not exist, the device is gone).
std::optional<uint64_t> FreeBytesFor(const std::wstring& path);

} // namespace tarnix
