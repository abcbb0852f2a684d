// AVIFile for a program that does not import avifil32 (it is no known DLL
// of Windows, so a static import would take a copy planted beside the
// program): the library comes from the system directory at construction
// (LoadSystemLibrary), AVIFileInit runs then and AVIFileExit at the end,
// before the library is released.
#pragma once

#include <tarnix/UniqueHandle.h>

#include <windows.h>

namespace tarnix {

class TAviFileRuntime {
public:
    // Without avifil32 in the system directory nothing is initialised and
    // Loaded() is false; nothing else changes.
    TAviFileRuntime() noexcept;
    ~TAviFileRuntime();
    TAviFileRuntime(const TAviFileRuntime&) = delete;
    TAviFileRuntime& operator=(const TAviFileRuntime&) = delete;

    bool Loaded() const noexcept { return exit_ != nullptr; }

private:
    using VoidFn = void(WINAPI*)();
    ScopedModule library_;
    VoidFn exit_ = nullptr;
};

} // namespace tarnix
