#include <tarnix/LibraryLoading.h>

#include <tarnix/Path.h>

#include <algorithm>

namespace tarnix {

namespace {

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// Systems without the search flags (Windows 7 without KB2533623) refuse
// them with this error; the loads below then take the older safe forms.
// Wine 8 refuses LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR the same way for a path
// on a share (\\server\share\p.rxp: ERROR_INVALID_PARAMETER, measured;
// its loader takes only drive, rooted and device paths with that flag), so
// a plug-in on a share loads through the older form there.
constexpr DWORD kFlagsUnsupported = ERROR_INVALID_PARAMETER;

std::wstring SystemDirectoryFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length) + L'\\' + name;
}

} // namespace

bool RestrictLibrarySearchToSystem() noexcept
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                                         GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE)
        return true;
    SetDllDirectoryW(L"");
    return false;
}

ScopedModule LoadSystemLibrary(const wchar_t* name) noexcept
{
    ScopedModule library(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library && GetLastError() == kFlagsUnsupported) {
        // The full name in the system directory; its dependencies are then
        // looked for from that folder on.
        try {
            const std::wstring file = SystemDirectoryFile(name);
            if (!file.empty())
                library.reset(LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        } catch (...) {
        }
    }
    return library;
}

ScopedModule LoadPluginLibrary(const std::wstring& path) noexcept
{
    if (!IsAbsoluteOnDriveOrShare(path)) {
        SetLastError(ERROR_BAD_PATHNAME);
        return ScopedModule();
    }
    try {
        // The loader wants backslashes in a path it takes the folder of.
        std::wstring file = path;
        std::replace(file.begin(), file.end(), L'/', L'\\');
        ScopedModule library(
            LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!library && GetLastError() == kFlagsUnsupported)
            library.reset(LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        return library;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ScopedModule();
    }
}

} // namespace tarnix
