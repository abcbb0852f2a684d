// Which source paths a reference frame may name. A reference AVI arrives by
// mail or download, and every program that reads AVIs through Video for
// Windows (a player, an editor, a thumbnailer) hands its records to this
// codec, so the path in a record is outside input that is opened as soon
// as a file is previewed. Only a path that plainly names a file on a disk
// passes:
//   - an absolute path on a drive letter (C:\...), or a UNC path
//     (\\server\share\...) when the user allowed its server;
//   - no relative path (it would open against the player's current
//     folder, whatever that is), no URL or other scheme (http:, file:,
//     mms:, rtsp:, in any case, with any slashes);
//   - no device or namespace path (\\.\, \\?\ and \??\ in any mix of
//     slashes, GLOBALROOT with them), no reserved device name in any
//     component, before or after a colon, with or without an extension
//     (CON, PRN, AUX, NUL, COM1-9, LPT1-9 and COM0/LPT0, the forms with
//     superscript digits, CONIN$, CONOUT$, CLOCK$): Windows turns
//     C:\any\COM1.avi into \\.\COM1;
//   - no stream of a file (file.avi:stream), so no colon past the drive's;
//   - no network path unless allowed: UNC, \\?\UNC\ (which is refused as
//     a namespace path even then: its plain UNC form opens), WebDAV forms
//     (\\host@port\..., \\host@SSL\...). Opening a network path on
//     Windows connects to that host and offers it the user's credentials.
// A drive letter that maps a network share is a network path as well; only
// the system knows that, so the caller asks it (TCheckedSource) and uses
// ServerAllowed for the answer.
//
// The caller checks the path twice: as the record names it and as the full
// path that the system would open (GetFullPathNameW), because that form
// can differ (C:\a\COM1 becomes \\.\COM1, slashes become backslashes).
// No windows.h.
#pragma once

#include "NetworkPermission.h"

#include <string>
#include <string_view>

namespace tarnix::codec {

enum class TPathVerdict {
    Ok,
    Empty,
    EmbeddedNul,
    Relative,         // not absolute on a drive letter, not UNC
    Url,              // a scheme of two or more characters before a colon
    DeviceNamespace,  // \\.\, \\?\, \??\ in any mix of slashes
    DeviceName,       // a reserved device name in some component
    Stream,           // a colon past the drive's: file:stream
    Network,          // a server that the user did not allow
};

struct TPathDecision {
    TPathVerdict Verdict = TPathVerdict::Ok;
    std::wstring Server;  // the server that a network path names (Network, and Ok for an allowed UNC path)
};

TPathDecision CheckSourcePath(std::wstring_view path, const TNetworkPermission& network);

// Whether `server` (a host name or address as a UNC path names it, with
// any @port or @SSL part) may be opened.
bool ServerAllowed(std::wstring_view server, const TNetworkPermission& network);

// Whether `name`, one component of a path (or a part of one between
// colons), names a reserved device.
bool IsDeviceName(std::wstring_view name);

} // namespace tarnix::codec
