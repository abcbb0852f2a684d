#include "TApplicationWindow.h"

#include <tarnix/WindowBinding.h>

#include <tarnix/Error.h>

namespace tarnix {

namespace {

constexpr wchar_t kWindowClass[] = L"TApplication";
// Sent to itself after an activation, when the activation has settled: the
// window hands it on to the window the user last worked in.
constexpr UINT kActivatePopup = WM_APP + 1;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

} // namespace

TApplicationWindow::TApplicationWindow(const std::wstring& title)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = Instance();
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw Error(L"Cannot register the application window class");
    // In the middle of the screen, so that the system's animations of
    // minimizing and restoring go to and from there.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    if (CreateWindowExW(0, kWindowClass, title.c_str(), kStyle, x, y, 0, 0, nullptr, nullptr, Instance(), this) ==
        nullptr)
        throw Error(L"Cannot create the application window");
}

TApplicationWindow::~TApplicationWindow() = default;

void TApplicationWindow::Show(int showCommand) { ShowWindow(window_.get(), showCommand); }

LRESULT CALLBACK TApplicationWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = tarnix::BoundObject<TApplicationWindow>(hwnd, message, lParam);
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCCREATE)
        self->window_.reset(hwnd);
    if (message == WM_NCDESTROY) {
        self->window_.release();
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Nothing here throws; the window procedure boundary stays clean anyway.
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

LRESULT TApplicationWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = window_.get();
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
