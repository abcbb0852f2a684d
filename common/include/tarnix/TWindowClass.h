// The window classes of the suite's windows: an arrow cursor, no class
// styles, an optional icon and background. A class is registered once per
// module and process; whoever needs it first registers it.
#pragma once

#include <windows.h>

namespace tarnix {

struct TWindowClass {
    const wchar_t* Name = nullptr;
    HICON Icon = nullptr;          // null: the system's default
    HBRUSH Background = nullptr;   // null: the window paints its background itself
    HINSTANCE Instance = nullptr;  // null: the program's own module
};

// The module a class description names (its Instance, or the program's).
HINSTANCE ModuleOf(const TWindowClass& windowClass) noexcept;

// Registers the class with `procedure` unless the module has a class of
// that name already (registered by an earlier window of the same kind).
// Throws tarnix::Error when the class can be neither found nor registered.
void RegisterWindowClass(const TWindowClass& windowClass, WNDPROC procedure);

} // namespace tarnix
