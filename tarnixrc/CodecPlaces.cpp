#include "CodecPlaces.h"

#include <tarnix/ModuleDirectory.h>
#include <tarnix/UniqueHandle.h>

#include <vector>

namespace tarnix::codec {

std::wstring InstalledConverterDirectory(HKEY root)
{
    ScopedRegKey key;
    if (RegOpenKeyExW(root, kInstallKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.get(), kInstallDirValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return {};
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.get(), kInstallDirValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    std::wstring directory(data.data());  // up to the first NUL, stored or not
    if (type == REG_EXPAND_SZ) {
        const DWORD needed = ExpandEnvironmentStringsW(directory.c_str(), nullptr, 0);
        if (needed == 0)
            return {};
        std::vector<wchar_t> expanded(needed, L'\0');
        if (ExpandEnvironmentStringsW(directory.c_str(), expanded.data(), needed) == 0)
            return {};
        directory = expanded.data();
    }
    return directory;
}

std::wstring CodecDirectory()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&CodecDirectory), &self))
        return {};
    return ModuleDirectory(self);
}

TPluginPlaces CurrentPluginPlaces()
{
    TPluginPlaces places;
    places.RegistryRoot = HKEY_CURRENT_USER;
    places.CodecDirectory = CodecDirectory();
    places.InstallDirectory = InstalledConverterDirectory();
    return places;
}

} // namespace tarnix::codec
