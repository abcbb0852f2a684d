// The program's small window layer: one top-level form built in code, with
// push buttons, group boxes and radio boxes as its controls, keyboard
// navigation as in a dialog box (Tab, arrows, Enter for the default button,
// Esc for the cancel button), click handlers, and objects that live exactly
// as long as the window. A thin layer over tarnix::TWindow, which binds the
// form to its window.
//
// The form object belongs to its window: it is deleted when the window is
// destroyed, together with every object tied to it by TieLifetime.
#pragma once

#include <tarnix/TDpiScale.h>
#include <tarnix/TFocusMemory.h>
#include <tarnix/UniqueHandle.h>
#include <tarnix/TWindow.h>

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace speakerset {

class TFormWindow : public tarnix::TWindow {
public:
    using TClickHandler = std::function<void()>;

    // A hidden, resizable top-level window with `caption`, placed at
    // (left, top) on the screen with a client area of the given size.
    // Sizes and places of the window and its controls are given at 96 DPI;
    // the form makes them in proportion to its DPI, with a font for it, and
    // again when WM_DPICHANGED brings another DPI.
    // Throws tarnix::Error when the window cannot be created.
    static TFormWindow* Create(HINSTANCE instance, const wchar_t* caption, int left, int top, int clientWidth,
                               int clientHeight);

    // Tab and Shift+Tab move the focus between the controls that are Tab
    // stops, the arrow keys within a group of radio boxes.
    void EnableTabulation() noexcept { keyboardNavigation_ = true; }
    void RemoveStyle(DWORD style);
    // Makes the frame fixed; the client area keeps its size.
    void ForbidResizing();
    // At 96 DPI, in proportion to the form's DPI.
    void SetClientSize(int width, int height);
    void CenterOnScreen();
    // Big and small icon of the window; the icons are shared ones (from
    // LoadIcon), so the window does not destroy them.
    void SetIcons(HICON big, HICON small);
    void Show(int showCommand);

    // Controls. Places are relative to the form's client area, a radio box's
    // to its group box. Each control is a Tab stop except group boxes and
    // all but the first radio box of a run of radio boxes; such a run forms
    // one group in which checking one box unchecks the others.
    HWND AddButton(const wchar_t* caption, int left, int top, int width, int height);
    HWND AddGroupBox(const wchar_t* caption, int left, int top, int width, int height);
    HWND AddRadioBox(HWND groupBox, const wchar_t* caption, int left, int top);
    // Sizes a radio box so that its mark and its whole caption show.
    void SizeToCaption(HWND control);
    // The form's DPI.
    UINT Dpi() const noexcept { return scale_.Dpi(); }

    void OnClick(HWND button, TClickHandler handler);
    // Enter presses the default button, Esc the cancel button.
    void SetDefaultButton(HWND button);
    void SetCancelButton(HWND button) noexcept { cancelButton_ = button; }

    static bool IsChecked(HWND box) noexcept;
    static void SetChecked(HWND box, bool checked) noexcept;

    // Asks the window to close (posts WM_CLOSE), as the title bar's close
    // box does.
    void Close() noexcept;

    // Keeps `object` alive until the window is destroyed; objects go in the
    // reverse order of tying.
    template <class T>
    void TieLifetime(std::unique_ptr<T> object)
    {
        tied_.push_back(std::shared_ptr<void>(std::move(object)));
    }

    // Shows `main` and runs the message loop until that window is gone.
    static void Run(HWND main, int showCommand);
    // Handles every message already queued for this thread, without
    // waiting for more; returns whether `main` still exists.
    static bool ProcessPendingMessages(HWND main);

private:
    explicit TFormWindow(HINSTANCE instance) noexcept : instance_(instance) {}
    ~TFormWindow() override;
    // Deletes a form whose window could not be created.
    struct TDeleter {
        void operator()(TFormWindow* form) const noexcept { delete form; }
    };

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Deletes the form when the window owns it.
    void WindowDestroyed() noexcept override;
    // The keyboard interface of `main` while it exists.
    static bool DialogKeys(HWND main, MSG& msg);

    HWND AddControl(const wchar_t* className, const wchar_t* caption, DWORD style, int left, int top, int width,
                    int height);
    void MoveFocus(WPARAM wParam, LPARAM lParam);
    // The frame around a client area of width x height pixels at the form's
    // DPI.
    void SetFrameForClient(int width, int height);
    // The font the controls get: font_, or the stock dialog font when that
    // could not be made.
    HGDIOBJ ControlFont() const noexcept;
    // A system metric (made for the system's DPI) at the form's DPI.
    int ScaledFromSystem(int metric) const noexcept;
    // The font and the controls' places for `dpi` (the window's size is the
    // caller's).
    void ApplyDpi(UINT dpi);
    void Click(HWND button);

    HINSTANCE instance_;
    bool ownedByWindow_ = false;
    bool keyboardNavigation_ = false;
    bool lastWasRadio_ = false;
    int nextControlId_;
    HWND defaultButton_ = nullptr;
    HWND cancelButton_ = nullptr;
    tarnix::TFocusMemory focus_;
    // A control's place and size at 96 DPI in the form's client area; a
    // radio box sized to its caption is sized again for each DPI.
    struct TPlaced {
        HWND Control;
        RECT At96;
        bool SizedToCaption;
    };
    std::vector<TPlaced> placed_;
    tarnix::TDpiScale scale_;
    // The controls' font: the dialog font (DEFAULT_GUI_FONT) at the form's
    // DPI.
    tarnix::ScopedGdiObject font_;
    std::map<HWND, TClickHandler> clickHandlers_;
    std::vector<std::shared_ptr<void>> tied_;
};

} // namespace speakerset
