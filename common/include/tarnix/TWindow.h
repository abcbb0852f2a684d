// The base of the suite's windows: one window procedure for all of them.
//
// A window is an object of a class derived from TWindow. Create registers
// the window class (once per process, see RegisterWindowClass) and makes
// the window with the object in CreateWindowExW's lpParam; the procedure
// binds the object in GWLP_USERDATA at WM_NCCREATE, hands every message
// from then on to HandleMessage (WM_CREATE to WindowCreated), and lets the
// object go at WM_NCDESTROY (the last message), after which WindowDestroyed
// runs. No exception leaves
// the procedure: what the window does with one is the TExceptionPolicy
// chosen where the window is made.
#pragma once

#include <tarnix/TExceptionPolicy.h>
#include <tarnix/TWindowClass.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

namespace tarnix {

// Where and how a window is made: CreateWindowExW's arguments.
struct TWindowShape {
    const wchar_t* Caption = L"";
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int Left = CW_USEDEFAULT;
    int Top = CW_USEDEFAULT;
    int Width = CW_USEDEFAULT;
    int Height = CW_USEDEFAULT;
    HWND Owner = nullptr;  // the owner (or parent) window; null for none
};

class TWindow {
public:
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // The window, from WM_NCCREATE to WM_NCDESTROY. Null before and after,
    // and while DestroyWindowNow destroys it.
    HWND Handle() const noexcept { return window_.get(); }

    // The window's keyboard interface, a dialog's (Tab, the arrows, Enter,
    // Esc, mnemonics): true when the message was used up. The message loops
    // offer it every message (RunMessageLoop, PumpMessages).
    bool PreTranslateMessage(MSG& msg) noexcept;

    // The object bound to `window`, when that is a window made by a TWindow
    // and not yet gone; otherwise null.
    static TWindow* ObjectOf(HWND window) noexcept;

protected:
    TWindow() noexcept;
    // A window still there is destroyed here without its handlers, which
    // belong to the derived class that is already gone: a derived class that
    // needs its handlers during destruction calls DestroyWindowNow in its
    // own destructor.
    virtual ~TWindow();

    // Registers `windowClass` when it is not yet and makes the window with
    // `policy` for its handlers' exceptions. Returns the window, null when
    // CreateWindowExW fails (WM_CREATE's handler failing included). Throws
    // tarnix::Error when the class cannot be registered.
    HWND Create(const TWindowClass& windowClass, TExceptionPolicy policy, const TWindowShape& shape);

    // Destroys the window, if there is one, now. Handle() is null already
    // while the destruction's messages arrive.
    void DestroyWindowNow() noexcept { window_.reset(); }

    // Every message of the window from WM_NCCREATE on, WM_CREATE and
    // WM_NCDESTROY excepted. Unhandled messages go to DefWindowProcW.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // At WM_CREATE: the window is there (Handle()), not yet shown; its
    // controls are made here. An exception fails the creation (with the
    // report of the ShowMessage policy) unless the policy is
    // DefaultProcedure.
    virtual void WindowCreated() {}
    // After WM_NCDESTROY: the window is gone and Handle() null. An object
    // that belongs to its window may delete itself here.
    virtual void WindowDestroyed() noexcept {}

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    TExceptionPolicy policy_;
    ScopedWindow window_;
};

} // namespace tarnix
