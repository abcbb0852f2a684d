// Where the codec finds plug-ins: what the converter finds, so that a
// reference AVI opens its source through the same plug-in that wrote it.
//   - the values of HKEY_CURRENT_USER\Software\RXPlugin (as the converter);
//   - every *.rxp beside the codec's own DLL;
//   - every *.rxp beside the installed converter: the folder named by the
//     string value "InstallDir" of HKEY_LOCAL_MACHINE\Software\Tarnix
//     (written by the converter's set-up; on 64-bit Windows in the 32-bit
//     registry view, which is the one a 32-bit codec reads);
//   - the built-in DirectShow reader, at the converter's priority -1.
// No other library is ever loaded for a source: a path named by an AVI file
// is only ever handed to these plug-ins as a file to open.
#pragma once

#include "pluginhost/TRXPluginList.h"

#include <windows.h>

#include <string>

namespace tarnix::codec {

inline constexpr const wchar_t* kInstallKey = L"Software\\Tarnix";
inline constexpr const wchar_t* kInstallDirValue = L"InstallDir";

// The folder of the installed converter, from the registry; empty when the
// value is missing or not a string.
std::wstring InstalledConverterDirectory(HKEY root = HKEY_LOCAL_MACHINE);

// The folder of the module that holds this code (the codec's DLL).
std::wstring CodecDirectory();

TRXPluginListConfig CodecPluginListConfig();

} // namespace tarnix::codec
