// The places the codec's plug-in list is made from, as the client (the
// codec in the player's process) sees them: they are read there and handed
// to the frame server, whose own registry view and folder differ.
#pragma once

#include <windows.h>

#include <string>

namespace tarnix::codec {

inline constexpr const wchar_t* kInstallKey = L"Software\\Tarnix";
inline constexpr const wchar_t* kInstallDirValue = L"InstallDir";

struct TPluginPlaces {
    // The key under which Software\RXPlugin names plug-ins; not owned.
    HKEY RegistryRoot = HKEY_CURRENT_USER;
    std::wstring CodecDirectory;    // the codec's own folder
    std::wstring InstallDirectory;  // the installed converter's, or empty
};

// The folder of the installed converter, from the registry; empty when the
// value is missing or not a string.
std::wstring InstalledConverterDirectory(HKEY root = HKEY_LOCAL_MACHINE);

// The folder of the module that holds this code (the codec's DLL).
std::wstring CodecDirectory();

// HKEY_CURRENT_USER, CodecDirectory(), InstalledConverterDirectory().
TPluginPlaces CurrentPluginPlaces();

} // namespace tarnix::codec
