// Where the suite's processes load libraries from. A library named without
// a path is looked for in the system directory only, never beside the
// program or in the current folder, where a copy planted in a downloads
// folder would be found first; a plug-in is loaded only by its full path.
//
// Which system libraries a program may import statically: the known DLLs
// of Windows (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs),
// which the loader maps from the system directory whatever lies beside the
// program. Relied on (the list of Windows 10, as a dependency viewer reads
// it from the \KnownDlls object directory): kernel32, user32, gdi32,
// advapi32, ole32, oleaut32, shell32, shlwapi, comdlg32, imm32, msvcrt,
// ws2_32; ntdll is mapped by the system before anything else. comctl32
// is on that list too, and every program's manifest binds it to the
// system's side-by-side copy, which the loader resolves before any folder
// (under Wine 8 a comctl32.dll planted beside a program is not loaded
// either, measured). Every other system library (avifil32, msvfw32,
// winmm, version, uxtheme, ...) is loaded at first need through
// LoadSystemLibrary; scripts/check-imports holds each program's list.
#pragma once

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <string>

namespace tarnix {

// Makes the system directory the only folder searched for libraries the
// process loads by name, and for the dependencies of every library it
// loads (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)). The first
// thing each program does; never called by the codec, a guest in other
// programs' processes. False when the system has no such call (Windows 7
// without KB2533623, looked up at run time so that the program still
// starts there) or refuses it; the current folder is then at least taken
// out of the search (SetDllDirectoryW with an empty name). Wine 8 has the
// call and takes the flag (measured; an unknown flag such as
// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR alone is refused with
// ERROR_INVALID_PARAMETER, as on Windows), but it cannot keep out what
// its own user32, gdi32 and comctl32 import before the program starts:
// copies of imm32, version and uxtheme beside a program are loaded there
// when Wine is told to prefer them (measured with WINEDLLOVERRIDES "=n,b").
bool RestrictLibrarySearchToSystem() noexcept;

// The system library `name` ("avifil32.dll") from the system directory
// only; its dependencies come from there too. Null when it is not there.
ScopedModule LoadSystemLibrary(const wchar_t* name) noexcept;

// The plug-in library at `path`, which must be absolute on a drive or a
// share (IsAbsoluteOnDriveOrShare); its own dependencies are looked for
// beside it, then in the system directory. Null for any other path
// (ERROR_BAD_PATHNAME, nothing is loaded) or when the file cannot be loaded.
ScopedModule LoadPluginLibrary(const std::wstring& path) noexcept;

} // namespace tarnix
