// The codec's per-user settings, DWORD values under
// HKEY_CURRENT_USER\Software\Tarnix, read when an instance opens:
//   InProcess        1: decode in the player's own process (for a program
//                    that cannot start processes); otherwise through the
//                    frame server tarnixsrv.exe.
//   ServerTimeoutMs  how long one frame may take in the server before the
//                    codec ends it and shows an error picture.
//   AllowNetworkSources  1: sources on any network server may be opened
//                    (UNC paths, drives mapped to a share); otherwise only
//                    those of AllowedServers.
// and one string value (REG_SZ or REG_MULTI_SZ):
//   AllowedServers   the servers whose sources may be opened, as UNC paths
//                    name them (fileserver, 192.168.1.5, host@8080),
//                    separated by ';', ',' or blanks (or one a line of a
//                    REG_MULTI_SZ); case is ignored.
// Without either, a network source gives an error picture: opening it on
// Windows would hand the user's credentials to the server that a
// downloaded AVI names.
#pragma once

#include "NetworkPermission.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnix::codec {

inline constexpr const wchar_t* kSettingsKey = L"Software\\Tarnix";
inline constexpr const wchar_t* kInProcessValue = L"InProcess";
inline constexpr const wchar_t* kServerTimeoutValue = L"ServerTimeoutMs";
inline constexpr const wchar_t* kAllowNetworkValue = L"AllowNetworkSources";
inline constexpr const wchar_t* kAllowedServersValue = L"AllowedServers";
// The slowest legitimate frame is a first frame through DirectShow (the
// server's start and a filter graph built for the file): the tests' four
// DirectShow movies, first frames included, take about 3 s in all under
// Wine. The default leaves room for a slow disk and a loaded machine.
inline constexpr DWORD kDefaultServerTimeoutMs = 8000;
inline constexpr DWORD kMinServerTimeoutMs = 100;

bool InProcessChosen();
DWORD ServerTimeoutMs();
TNetworkPermission NetworkPermission();

// The server names in the text of AllowedServers.
std::vector<std::wstring> ServerList(std::wstring_view text);

} // namespace tarnix::codec
