// Paths as the programs take them apart. A path element ends at a
// backslash, a slash or a drive's colon; only FullPath asks the system.
#pragma once

#include <string>
#include <string_view>

namespace tarnix {

// The last path element (all of `path` when it has no separator).
std::wstring_view FileName(std::wstring_view path);

// The folder part, up to and with the last separator (empty when there is
// none): what stays when FileName is taken away.
std::wstring_view FolderOf(std::wstring_view path);

// The extension of the last path element, with its dot (".avi"), or empty:
// a dot in a folder's name (D:\v.x\clip) is no extension.
std::wstring_view FileExtension(std::wstring_view path);

// Whether `path` names a file by a full path on a drive (C:\x\p.rxp, either
// separator) or on a share (\\server\share\p.rxp). Everything else is
// false: a bare or relative name, a drive-relative C:p.rxp, a path rooted
// on the current drive (\x\p.rxp), and the device and long-path forms
// (\\.\ and \\?\). Plug-in libraries are loaded only from such paths,
// never looked up in the current folder.
bool IsAbsoluteOnDriveOrShare(std::wstring_view path);

// `path` made absolute against the current folder and drive, as the
// system resolves it; `path` itself when the system cannot. Relative paths
// are resolved at once, before a dialog can change the current folder.
std::wstring FullPath(const std::wstring& path);

} // namespace tarnix
