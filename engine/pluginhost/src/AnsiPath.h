// Plug-ins take 8-bit paths in the system's ANSI code page. A path that the
// code page cannot spell goes in its short (8.3) form when the file system
// has one.
#pragma once

#include <optional>
#include <string>

namespace tarnix {

// The ANSI form of path, exactly, or nothing when neither the path nor its
// short form can be spelled in the ANSI code page.
std::optional<std::string> ToAnsiPath(const std::wstring& path);

} // namespace tarnix
