#include "FormWindow.h"

#include <tarnix/Error.h>
#include <tarnix/GdiScope.h>
#include <tarnix/MessageLoop.h>
#include <tarnix/WindowPlacement.h>
#include <tarnix/WindowText.h>

#include <algorithm>
#include <optional>
#include <string>

namespace speakerset {

namespace {

constexpr wchar_t kFormClassName[] = L"TarnixSpeakersetForm";
constexpr wchar_t kButtonClassName[] = L"Button";
// Control identifiers start above IDOK and IDCANCEL: those two reach the
// form from the dialog manager for Enter and Esc, not from a control.
constexpr int kFirstControlId = 100;
// A radio box sized to its caption: room for the mark, the gap the button
// leaves between mark and text, and the focus rectangle drawn around the
// text.
constexpr int kMarkToCaptionGap = 6;
constexpr int kFocusRectMargin = 4;
constexpr int kRadioVerticalMargin = 4;

// The dialog font as the system makes it (at the system's DPI), made for
// `dpi` instead.
HFONT MakeDialogFont(UINT dpi)
{
    LOGFONTW font{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) != sizeof font)
        return nullptr;
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(tarnix::SystemDpi()));
    return CreateFontIndirectW(&font);
}

void ApplyFrameChange(HWND hwnd)
{
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TFormWindow* TFormWindow::Create(HINSTANCE instance, const wchar_t* caption, int left, int top, int clientWidth,
                                 int clientHeight)
{
    std::unique_ptr<TFormWindow, TDeleter> form(new TFormWindow(instance));
    form->nextControlId_ = kFirstControlId;
    form->scale_ = tarnix::TDpiScale(tarnix::SystemDpi());
    // Without a font of its own the form keeps the stock dialog font
    // (ControlFont), as it did before it scaled.
    form->font_.reset(MakeDialogFont(form->scale_.Dpi()));
    // A plain sizeable, maximizable window until told otherwise. Not
    // WS_CLIPCHILDREN: a group box paints only its frame and lets the form's
    // background show through inside it.
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const SIZE frame = tarnix::FrameSizeForClient(form->scale_(clientWidth), form->scale_(clientHeight), style, 0,
                                                  form->scale_.Dpi());
    // A handler that fails leaves the message to the default handling.
    HWND hwnd = form->TWindow::Create(
        tarnix::TWindowClass{kFormClassName, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), instance},
        tarnix::TExceptionPolicy::DefaultProcedure(),
        tarnix::TWindowShape{.Caption = caption, .Style = style, .Left = form->scale_(left),
                             .Top = form->scale_(top), .Width = frame.cx, .Height = frame.cy});
    if (!hwnd)
        throw tarnix::Error(L"Cannot create the window");
    // Made on a screen whose DPI is not the system's (per-monitor
    // awareness): that screen's font and size at once.
    if (const UINT dpi = tarnix::DpiOfWindow(hwnd); dpi != form->scale_.Dpi()) {
        form->ApplyDpi(dpi);
        form->SetClientSize(clientWidth, clientHeight);
    }
    // From here the window deletes the form when it goes.
    form->ownedByWindow_ = true;
    return form.release();
}

TFormWindow::~TFormWindow()
{
    while (!tied_.empty())
        tied_.pop_back();
}

void TFormWindow::RemoveStyle(DWORD style)
{
    const LONG_PTR old = GetWindowLongPtrW(Handle(), GWL_STYLE);
    SetWindowLongPtrW(Handle(), GWL_STYLE, old & ~static_cast<LONG_PTR>(style));
    ApplyFrameChange(Handle());
}

void TFormWindow::ForbidResizing()
{
    RECT client{};
    GetClientRect(Handle(), &client);
    RemoveStyle(WS_THICKFRAME);
    // The thin frame is narrower than the sizing one; keep what is inside.
    SetFrameForClient(client.right - client.left, client.bottom - client.top);
}

void TFormWindow::SetClientSize(int width, int height) { SetFrameForClient(scale_(width), scale_(height)); }

void TFormWindow::SetFrameForClient(int width, int height)
{
    const SIZE frame =
        tarnix::FrameSizeForClient(width, height, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)),
                                   static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)), scale_.Dpi());
    SetWindowPos(Handle(), nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFormWindow::CenterOnScreen() { tarnix::CentreWindowOnScreen(Handle()); }

void TFormWindow::SetIcons(HICON big, HICON small)
{
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void TFormWindow::Show(int showCommand)
{
    ShowWindow(Handle(), showCommand);
    UpdateWindow(Handle());
}

HWND TFormWindow::AddControl(const wchar_t* className, const wchar_t* caption, DWORD style, int left, int top,
                             int width, int height)
{
    const int id = nextControlId_++;
    HWND control = CreateWindowExW(0, className, caption, WS_CHILD | WS_VISIBLE | style, scale_(left), scale_(top),
                                   scale_(width), scale_(height), Handle(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    if (!control)
        throw tarnix::Error(L"Cannot create a control");
    placed_.push_back(TPlaced{control, RECT{left, top, left + width, top + height}, false});
    // The dialog font instead of the bold system font controls start with.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), FALSE);
    lastWasRadio_ = false;
    return control;
}

HWND TFormWindow::AddButton(const wchar_t* caption, int left, int top, int width, int height)
{
    return AddControl(kButtonClassName, caption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, left, top, width, height);
}

HWND TFormWindow::AddGroupBox(const wchar_t* caption, int left, int top, int width, int height)
{
    // The group box lies above the radio boxes in the sibling order (it is
    // created first, and that order is also the Tab order); clipping its
    // siblings keeps its painting off them.
    return AddControl(kButtonClassName, caption, BS_GROUPBOX | WS_GROUP | WS_CLIPSIBLINGS, left, top, width,
                      height);
}

HWND TFormWindow::AddRadioBox(HWND groupBox, const wchar_t* caption, int left, int top)
{
    // Radio boxes are children of the form, not of the group box, so that
    // their clicks and the dialog manager's group logic reach the form;
    // their place is the one inside the group box.
    const auto group = std::find_if(placed_.begin(), placed_.end(),
                                    [groupBox](const TPlaced& p) { return p.Control == groupBox; });
    const POINT origin = group != placed_.end() ? POINT{group->At96.left, group->At96.top} : POINT{0, 0};
    const bool startsGroup = !lastWasRadio_;
    const DWORD style = BS_AUTORADIOBUTTON | (startsGroup ? WS_GROUP | WS_TABSTOP : 0);
    // A first size; SizeToCaption gives the real one.
    constexpr int kInitialWidth = 80, kInitialHeight = 17;
    HWND box = AddControl(kButtonClassName, caption, style, origin.x + left, origin.y + top, kInitialWidth,
                          kInitialHeight);
    lastWasRadio_ = true;
    return box;
}

void TFormWindow::SizeToCaption(HWND control)
{
    const std::wstring text = tarnix::WindowText(control);

    RECT extent{};
    {
        const tarnix::ScopedGetDC dc(control);
        const tarnix::ScopedSelectObject font(dc.get(),
                                              reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
        // DT_CALCRECT without DT_NOPREFIX measures the caption as shown, with
        // "&" marking the mnemonic.
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE);
    }

    const int width =
        ScaledFromSystem(GetSystemMetrics(SM_CXMENUCHECK)) + scale_(kMarkToCaptionGap) + (extent.right - extent.left) +
        scale_(kFocusRectMargin);
    const int height =
        std::max<int>(extent.bottom - extent.top, ScaledFromSystem(GetSystemMetrics(SM_CYMENUCHECK))) +
        scale_(kRadioVerticalMargin);
    SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (TPlaced& p : placed_) {
        if (p.Control == control)
            p.SizedToCaption = true;
    }
}

HGDIOBJ TFormWindow::ControlFont() const noexcept
{
    return font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT);
}

int TFormWindow::ScaledFromSystem(int metric) const noexcept
{
    return MulDiv(metric, static_cast<int>(scale_.Dpi()), static_cast<int>(tarnix::SystemDpi()));
}

void TFormWindow::ApplyDpi(UINT dpi)
{
    const tarnix::TDpiScale scale(dpi);
    tarnix::ScopedGdiObject font(MakeDialogFont(scale.Dpi()));
    if (!font)
        return;  // the old layout and font stay, whole
    scale_ = scale;
    // The controls take the new font before the old one goes.
    for (const TPlaced& p : placed_)
        SendMessageW(p.Control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    font_ = std::move(font);
    for (const TPlaced& p : placed_) {
        SetWindowPos(p.Control, nullptr, scale_(p.At96.left), scale_(p.At96.top),
                     scale_(p.At96.right - p.At96.left), scale_(p.At96.bottom - p.At96.top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (p.SizedToCaption)
            SizeToCaption(p.Control);
    }
}

void TFormWindow::OnClick(HWND button, TClickHandler handler) { clickHandlers_[button] = std::move(handler); }

void TFormWindow::SetDefaultButton(HWND button)
{
    defaultButton_ = button;
    SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

bool TFormWindow::IsChecked(HWND box) noexcept
{
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TFormWindow::SetChecked(HWND box, bool checked) noexcept
{
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TFormWindow::Close() noexcept { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

void TFormWindow::Click(HWND button)
{
    auto found = clickHandlers_.find(button);
    if (found == clickHandlers_.end())
        return;
    // A copy: the handler may replace handlers while it runs.
    TClickHandler handler = found->second;
    handler();
}

void TFormWindow::MoveFocus(WPARAM wParam, LPARAM lParam)
{
    // WM_NEXTDLGCTL, which the dialog manager sends for Tab and the arrow
    // keys and which only a dialog's own procedure would handle: a nonzero
    // lParam names the window to focus in wParam, otherwise wParam says
    // whether to go back.
    if (!keyboardNavigation_)
        return;
    HWND target = nullptr;
    if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
    } else {
        HWND focus = GetFocus();
        if (!focus || !IsChild(Handle(), focus))
            focus = nullptr;
        // For a group of radio boxes this is the checked box, so that
        // tabbing through leaves the choice alone.
        target = GetNextDlgTabItem(Handle(), focus, wParam != 0);
    }
    if (target)
        SetFocus(target);
}

LRESULT TFormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            HWND from = reinterpret_cast<HWND>(lParam);
            // Esc comes from the dialog manager as IDCANCEL with no control.
            if (!from && LOWORD(wParam) == IDCANCEL)
                from = cancelButton_;
            if (from)
                Click(from);
            return 0;
        }
        break;
    case DM_GETDEFID:
        // The dialog manager asks which button Enter presses.
        if (defaultButton_)
            return MAKELRESULT(GetDlgCtrlID(defaultButton_), DC_HASDEFID);
        return 0;
    case WM_NEXTDLGCTL:
        MoveFocus(wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        // Remember the focused control while another window is active; the
        // default handling focuses the form on return (WM_SETFOCUS).
        if (LOWORD(wParam) == WA_INACTIVE)
            focus_.Leave(Handle());
        break;
    case tarnix::kWmDpiChanged:
        // Moved to a screen of another DPI: that DPI's layout, in the size
        // and place the system suggests.
        ApplyDpi(LOWORD(wParam));
        tarnix::MoveToSuggestedRect(Handle(), lParam);
        return 0;
    case WM_SETFOCUS: {
        // The form itself takes no keys: the focus goes on to the control
        // that had it last, or to the first Tab stop.
        HWND target = focus_.ReturnTarget(GetNextDlgTabItem(Handle(), nullptr, FALSE));
        if (target)
            SetFocus(target);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(Handle(), message, wParam, lParam);
}

void TFormWindow::WindowDestroyed() noexcept
{
    if (ownedByWindow_)
        delete this;
}

bool TFormWindow::DialogKeys(HWND main, MSG& msg)
{
    // The dialog manager turns Tab, the arrows, Enter, Esc and the
    // mnemonics into WM_NEXTDLGCTL and WM_COMMAND for the form.
    return IsWindow(main) && IsDialogMessageW(main, &msg);
}

void TFormWindow::Run(HWND main, int showCommand)
{
    if (auto* form = dynamic_cast<TFormWindow*>(tarnix::TWindow::ObjectOf(main)))
        form->Show(showCommand);
    // A quit ends the program's one loop as the window's end does.
    tarnix::RunMessageLoop([main](MSG& msg) { return DialogKeys(main, msg); }, [main] { return !IsWindow(main); });
}

bool TFormWindow::ProcessPendingMessages(HWND main)
{
    // A quit is not ours to take: it is left for the loop that waits for it.
    if (const std::optional<int> quit = tarnix::PumpMessages([main](MSG& msg) { return DialogKeys(main, msg); }))
        PostQuitMessage(*quit);
    return IsWindow(main) != FALSE;
}

} // namespace speakerset
