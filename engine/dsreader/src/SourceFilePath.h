// Which names the reader hands to the platform's source filters: files
// only. DirectShow opens whatever a name names: a URL (http:, mms:,
// file:) goes to its URL source, which downloads it; a device or a pipe
// (\\.\pipe\x, C:\any\COM1) goes to the file reader, which blocks on it.
// A name passes when it is an absolute path on a drive letter or a UNC
// path with no colon past the drive's, in the form given and in the full
// form the system opens (GetFullPathNameW), and names an existing file
// that is not a folder.
#pragma once

#include <string>

namespace tarnix {

bool IsReadableFilePath(const std::wstring& name);

} // namespace tarnix
