#include "TApplicationWindow.h"

#include <tarnix/Error.h>
#include <tarnix/WindowPlacement.h>

namespace tarnix {

namespace {

constexpr wchar_t kWindowClass[] = L"TApplication";
// Sent to itself after an activation, when the activation has settled: the
// window hands it on to the window the user last worked in.
constexpr UINT kActivatePopup = WM_APP + 1;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

} // namespace

TApplicationWindow::TApplicationWindow(const std::wstring& title)
{
    // In the middle of the screen, so that the system's animations of
    // minimizing and restoring go to and from there.
    const POINT centre = CentredOnScreen(0, 0);
    // Nothing here throws; the window procedure boundary stays clean anyway.
    if (Create(TWindowClass{kWindowClass, LoadIconW(nullptr, IDI_APPLICATION)}, TExceptionPolicy::Silent(),
               TWindowShape{.Caption = title.c_str(), .Style = kStyle, .Left = centre.x, .Top = centre.y, .Width = 0, .Height = 0}) ==
        nullptr)
        throw Error(L"Cannot create the application window");
}

TApplicationWindow::~TApplicationWindow() { DestroyWindowNow(); }

void TApplicationWindow::Show(int showCommand) { ShowWindow(Handle(), showCommand); }

LRESULT TApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = Handle();
    switch (message) {
    case WM_ACTIVATE:
        // Chosen from the task bar: the user means the main window (or the
        // dialog open over it).
        if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)
            PostMessageW(hwnd, kActivatePopup, 0, 0);
        return 0;
    case kActivatePopup: {
        if (IsIconic(hwnd))
            return 0;
        HWND popup = GetLastActivePopup(hwnd);
        if (popup == hwnd)
            popup = main_;
        if (popup != nullptr && popup != hwnd && IsWindowVisible(popup) && IsWindowEnabled(popup))
            SetActiveWindow(popup);
        return 0;
    }
    case WM_CLOSE:
        // Closing from the task bar is closing the main window, which asks
        // during a run.
        if (main_ != nullptr && IsWindow(main_))
            PostMessageW(main_, WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace tarnix
