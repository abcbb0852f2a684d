// The codec's per-user settings, DWORD values under
// HKEY_CURRENT_USER\Software\Tarnix, read when an instance opens:
//   InProcess        1: decode in the player's own process (for a program
//                    that cannot start processes); otherwise through the
//                    frame server tarnixsrv.exe.
//   ServerTimeoutMs  how long one frame may take in the server before the
//                    codec ends it and shows an error picture.
#pragma once

#include <windows.h>

namespace tarnix::codec {

inline constexpr const wchar_t* kSettingsKey = L"Software\\Tarnix";
inline constexpr const wchar_t* kInProcessValue = L"InProcess";
inline constexpr const wchar_t* kServerTimeoutValue = L"ServerTimeoutMs";
// The slowest legitimate frame is a first frame through DirectShow (the
// server's start and a filter graph built for the file): the tests' four
// DirectShow movies, first frames included, take about 3 s in all under
// Wine. The default leaves room for a slow disk and a loaded machine.
inline constexpr DWORD kDefaultServerTimeoutMs = 8000;
inline constexpr DWORD kMinServerTimeoutMs = 100;

bool InProcessChosen();
DWORD ServerTimeoutMs();

} // namespace tarnix::codec
