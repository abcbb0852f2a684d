#include <tarnix/ModuleDirectory.h>

#include <tarnix/Path.h>

namespace tarnix {

std::wstring ModuleDirectory(HMODULE module)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        // The name filled the buffer, so it may have been cut: read it again
        // into a larger one.
        path.resize(path.size() * 2);
    }
    return std::wstring(FolderOf(path));
}

} // namespace tarnix
