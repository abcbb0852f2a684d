#include <tarnix/TWindow.h>

namespace tarnix {

namespace {

// The object of a window whose procedure is TWindow's: kept in
// GWLP_USERDATA from WM_NCCREATE on (it comes in CreateWindowExW's
// lpParam), let go at WM_NCDESTROY. Null for the messages before
// WM_NCCREATE.
TWindow* BindObject(HWND hwnd, UINT message, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return self;
    }
    auto* self = reinterpret_cast<TWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return self;
}

} // namespace

TWindow::TWindow() noexcept : policy_(TExceptionPolicy::Silent()) {}

TWindow::~TWindow()
{
    if (window_) {
        // Unbound first: the messages of the destruction go to the default
        // procedure, not to the part of the object that is gone.
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        window_.reset();
    }
}

HWND TWindow::Create(const TWindowClass& windowClass, TExceptionPolicy policy, const TWindowShape& shape)
{
    RegisterWindowClass(windowClass, WindowProc);
    policy_ = std::move(policy);
    return CreateWindowExW(shape.ExStyle, windowClass.Name, shape.Caption, shape.Style, shape.Left, shape.Top,
                           shape.Width, shape.Height, shape.Owner, nullptr, ModuleOf(windowClass), this);
}

bool TWindow::PreTranslateMessage(MSG& msg) noexcept
{
    return window_ && IsDialogMessageW(window_.get(), &msg) != FALSE;
}

TWindow* TWindow::ObjectOf(HWND window) noexcept
{
    if (window == nullptr || IsWindow(window) == FALSE ||
        GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&WindowProc))
        return nullptr;
    return reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK TWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TWindow* self = BindObject(hwnd, message, lParam);
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCCREATE)
        self->window_.reset(hwnd);
    if (message == WM_NCDESTROY) {
        self->window_.release();
        self->WindowDestroyed();  // may delete the object
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        if (message == WM_CREATE) {
            self->WindowCreated();
            return 0;
        }
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        return self->policy_.Handle(hwnd, message, wParam, lParam, std::current_exception());
    }
}

} // namespace tarnix
