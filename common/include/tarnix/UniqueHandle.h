// Move-only owners of Windows handles. One template; a traits class per
// handle kind says which value is "no handle" and how to give one back
// (Close, true when the system took it back).
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <utility>

namespace tarnix {

template <class Traits>
class UniqueHandle {
public:
    using pointer = typename Traits::pointer;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(pointer handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    pointer get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return Traits::IsValid(handle_); }

    pointer release() noexcept { return std::exchange(handle_, Traits::Invalid()); }

    void reset(pointer handle = Traits::Invalid()) noexcept
    {
        pointer old = std::exchange(handle_, handle);
        if (Traits::IsValid(old))
            Traits::Close(old);
    }

    // Gives the handle back now, for callers to whom the close's result
    // matters (a file's close is where a write may still fail). False when
    // the close failed or there was no handle.
    bool Close() noexcept
    {
        const pointer old = release();
        return Traits::IsValid(old) && Traits::Close(old);
    }

    // For out-parameters: gives back the current handle and returns the slot.
    pointer* put() noexcept
    {
        reset();
        return &handle_;
    }

private:
    pointer handle_ = Traits::Invalid();
};

// Kernel handles: CreateFile reports failure as INVALID_HANDLE_VALUE, most
// other calls as null, so both count as "no handle".
struct KernelHandleTraits {
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(pointer h) noexcept { return ::CloseHandle(h) != FALSE; }
};

struct FindHandleTraits {
    using pointer = HANDLE;
    static pointer Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool IsValid(pointer h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool Close(pointer h) noexcept { return ::FindClose(h) != FALSE; }
};

struct RegKeyTraits {
    using pointer = HKEY;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::RegCloseKey(h) == ERROR_SUCCESS; }
};

struct ModuleTraits {
    using pointer = HMODULE;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::FreeLibrary(h) != FALSE; }
};

struct GdiObjectTraits {
    using pointer = HGDIOBJ;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::DeleteObject(h) != FALSE; }
};

struct WindowTraits {
    using pointer = HWND;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::DestroyWindow(h) != FALSE; }
};

struct IconTraits {
    using pointer = HICON;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::DestroyIcon(h) != FALSE; }
};

struct MenuTraits {
    using pointer = HMENU;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::DestroyMenu(h) != FALSE; }
};

// The files of a drag and drop (WM_DROPFILES), given back to the shell.
struct DropTraits {
    using pointer = HDROP;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept
    {
        ::DragFinish(h);  // reports nothing
        return true;
    }
};

// A DC of the program's own (CreateCompatibleDC); a window's DC from GetDC
// goes back through ScopedGetDC (GdiScope.h) instead.
struct MemoryDcTraits {
    using pointer = HDC;
    static pointer Invalid() noexcept { return nullptr; }
    static bool IsValid(pointer h) noexcept { return h != nullptr; }
    static bool Close(pointer h) noexcept { return ::DeleteDC(h) != FALSE; }
};

using ScopedHandle = UniqueHandle<KernelHandleTraits>;
using ScopedFindHandle = UniqueHandle<FindHandleTraits>;
using ScopedRegKey = UniqueHandle<RegKeyTraits>;
using ScopedModule = UniqueHandle<ModuleTraits>;
using ScopedGdiObject = UniqueHandle<GdiObjectTraits>;
using ScopedWindow = UniqueHandle<WindowTraits>;
using ScopedIcon = UniqueHandle<IconTraits>;
using ScopedMenu = UniqueHandle<MenuTraits>;
using ScopedDrop = UniqueHandle<DropTraits>;
using ScopedMemoryDC = UniqueHandle<MemoryDcTraits>;

} // namespace tarnix
