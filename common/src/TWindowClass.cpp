#include <tarnix/TWindowClass.h>

#include <tarnix/Error.h>

#include <string>

namespace tarnix {

HINSTANCE ModuleOf(const TWindowClass& windowClass) noexcept
{
    return windowClass.Instance != nullptr ? windowClass.Instance : GetModuleHandleW(nullptr);
}

void RegisterWindowClass(const TWindowClass& windowClass, WNDPROC procedure)
{
    const HINSTANCE module = ModuleOf(windowClass);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(module, windowClass.Name, &existing) != FALSE)
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = module;
    wc.hIcon = windowClass.Icon;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = windowClass.Background;
    wc.lpszClassName = windowClass.Name;
    // Another thread may have come first between the look-up and here.
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Error(L"Cannot register the window class \"" + std::wstring(windowClass.Name) + L"\"");
}

} // namespace tarnix
