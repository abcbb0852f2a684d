// Which source paths a reference frame may name. The path comes from an AVI
// file (outside input) and is handed to plug-ins and to DirectShow, so
// paths that do not name an ordinary file are refused before anything opens
// them: device and namespace paths (\\.\PhysicalDrive0, \\?\GLOBALROOT\...,
// \??\...), reserved device names in any folder and with any extension
// (CON, NUL.avi, COM1, ...; Windows maps them to devices), embedded NULs
// (the plug-ins take NUL-terminated text) and the empty path. No windows.h.
#pragma once

#include <string_view>

namespace tarnix::codec {

enum class TPathVerdict {
    Ok,
    Empty,
    EmbeddedNul,
    DeviceNamespace,  // \\.\, \\?\, \??\ in any mix of slashes
    DeviceName,       // the last component is a reserved device name
};

TPathVerdict CheckSourcePath(std::string_view path);

} // namespace tarnix::codec
