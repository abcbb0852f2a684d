// TMainForm, its layout and creation: the window and its controls, the
// messages dispatched to the handlers, the wait cursor. The list's rows are
// in TMainFormList.cpp, the user's commands in TMainFormCommands.cpp, the run
// and the close in TMainFormRun.cpp.
#include "TMainForm.h"

#include "ErrorBoundary.h"
#include "OpenDialogFilter.h"
#include "TJobQueueFile.h"
#include "TRunDisplay.h"
#include "pluginhost/TRXPluginList.h"
#include "UiFont.h"

#include <tarnix/Error.h>
#include <tarnix/WindowPlacement.h>

#include <commctrl.h>

#include <algorithm>
#include <iterator>

namespace tarnix {

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// Report view; a click on a column header does nothing; one job at a time
// is selected, and the selection shows also when the list has no focus.
constexpr DWORD kListViewStyle =
    kChild | WS_TABSTOP | LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS;

constexpr wchar_t kRunCaption[] = L"Run";
constexpr wchar_t kCloseCaption[] = L"Close";
constexpr wchar_t kAddJobCaption[] = L"Add Job";
constexpr wchar_t kDeleteJobCaption[] = L"Delete Job";
constexpr wchar_t kEditJobMenu[] = L"Edit Job(&E)";
constexpr wchar_t kDeleteMenu[] = L"Delete(&D)\tDel";
constexpr wchar_t kRunAgainMenu[] = L"Run Again(&R)";

struct TColumn {
    const wchar_t* Caption;
    int Width;
};
// The size column comes after the three of the job: the estimate of the
// output's size, which the run checks against the free space.
const TColumn kColumns[] = {{L"Output", 200}, {L"Source", 150}, {L"Status", 149}, {L"Size", 70}};

struct TButtonLayout {
    TMainForm::ControlId Id;
    const wchar_t* Caption;
    DWORD Style;
};
const TButtonLayout kButtons[] = {
    {TMainForm::AddJobButton, kAddJobCaption, kButton},
    {TMainForm::DeleteButton, kDeleteJobCaption, kButton},
    {TMainForm::RunButton, kRunCaption, kButton | WS_DISABLED},
    {TMainForm::AbortButton, kCloseCaption, kButton},
};

// Layout in pixels at 96 DPI: the list fills the window above a band of buttons; the
// buttons keep to the bottom corners when the window is resized.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
// The run's display, under the list: a line of text, then the job's bar
// (left) and the run's bar (right) side by side.
constexpr int kProgressTextHeight = 16;
constexpr int kProgressBarHeight = 12;
constexpr int kProgressGap = 4;
constexpr int kProgressHeight = kProgressTextHeight + kProgressGap + kProgressBarHeight + kMargin;
// The columns that share the width the list gains: Output and Source.
constexpr int kStretchColumns = 2;
// A saved place is used when this point of its frame (inside the caption)
// is on a monitor: the user can reach the caption to move the window.
constexpr int kCaptionProbeX = 40;
constexpr int kCaptionProbeY = 8;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

} // namespace

TMainForm::TWaitCursor::TWaitCursor(TMainForm& form) : form_(form)
{
    if (form_.waitCursor_++ == 0)
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

TMainForm::TWaitCursor::~TWaitCursor()
{
    if (--form_.waitCursor_ == 0)
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

TMainForm::TMainForm(TMainFormConfig config)
    : prompt_(*config.Prompt),
      pluginList_(std::move(config.PluginList)),
      export_(config.Export ? std::move(config.Export) : std::function(tarnix::ExportJob)),
      owner_(config.Owner),
      sourceLimits_(config.SourceLimits),
      placementKey_(config.PlacementKey),
      queue_(config.QueueFile.empty() ? nullptr : std::make_unique<TJobQueueFile>(config.QueueFile)),
      scale_(SystemDpi()),
      font_(CreateFormFont(scale_.Dpi()))
{
    popupMenu_.reset(CreatePopupMenu());
    if (!popupMenu_ || AppendMenuW(popupMenu_.get(), MF_STRING, N3, kEditJobMenu) != TRUE ||
        AppendMenuW(popupMenu_.get(), MF_SEPARATOR, 0, nullptr) != TRUE ||
        AppendMenuW(popupMenu_.get(), MF_STRING, N1, kDeleteMenu) != TRUE ||
        AppendMenuW(popupMenu_.get(), MF_STRING, N4, kRunAgainMenu) != TRUE)
        throw Error(L"Cannot create the pop-up menu");

    const int width = scale_(kWidth);
    const int height = scale_(kHeight);
    const POINT place = CentredOnScreen(width, height);
    const TWindowClass windowClass{kWindowClass, LoadIconW(nullptr, IDI_APPLICATION),
                                   reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
    if (Create(windowClass, ShowingExceptions(prompt_),
               TWindowShape{.Caption = kCaption, .Style = kWindowStyle, .Left = place.x, .Top = place.y, .Width = width,
                            .Height = height, .Owner = owner_}) == nullptr)
        throw Error(L"Cannot create the main window");
}

TMainForm::~TMainForm()
{
    // The items and their jobs go with the window (WM_DESTROY); the window's
    // place is kept first, as closing it keeps it.
    if (Handle())
        SavePlacement();
    DestroyWindowNow();
}

HWND TMainForm::Control(ControlId id) const { return Handle() ? GetDlgItem(Handle(), id) : nullptr; }

LRESULT CALLBACK TMainForm::ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR data)
{
    auto* self = reinterpret_cast<TMainForm*>(data);
    switch (message) {
    case WM_GETDLGCODE:
        // Enter belongs to the list (it edits the job), not to the window's
        // keyboard interface.
        if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
            reinterpret_cast<const MSG*>(lParam)->wParam == kKeyEnter)
            return DefSubclassProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
        break;
    case WM_KEYDOWN: {
        bool used = false;
        Guarded(self->prompt_, GetParent(hwnd), 0, [&] {
            used = self->ListViewKeyDown(wParam);
            return LRESULT(0);
        });
        if (used)
            return 0;
        break;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, ListViewProc, 0);
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

void TMainForm::WindowCreated()
{
    CreateControls();
    // A failure here (the plug-in list cannot be made) is shown, and the
    // window goes on without a filter; the list is tried again when it is
    // next needed.
    try {
        FormCreate();
    } catch (...) {
        ShowException(prompt_, Handle(), std::current_exception());
    }
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = Handle();
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = scale_(kMinWidth);
        info->ptMinTrackSize.y = scale_(kMinHeight);
        return 0;
    }
    case kWmDpiChanged:
        // Moved to a screen of another DPI: the new layout, then the size
        // and place the system suggests (whose WM_SIZE lays out again).
        ApplyDpi(LOWORD(wParam));
        MoveToSuggestedRect(hwnd, lParam);
        return 0;
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY:
        return Notify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == Control(ListView)) {
            ShowPopupMenu(lParam);
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        if (reinterpret_cast<HMENU>(wParam) == popupMenu_.get()) {
            PopupMenuPopup();
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // Keyboard focus goes back to the control that had it when the
        // user returns to the window (from a dialog, another program).
        focus_.Activate(hwnd, wParam, Control(ListView));
        return 0;
    case WM_DROPFILES:
        WMDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_SETCURSOR:
        if (SetCursorForWindow(lParam))
            return TRUE;
        break;
    case WM_SYSCOMMAND:
        // The application window minimizes for the program: the task-bar
        // button is its own.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && owner_ != nullptr) {
            ShowWindow(owner_, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_CLOSE:
        // While a dialog of the window is open the window stays: the
        // dialog's handler still runs on it.
        if (IsWindowEnabled(hwnd) && FormCloseQuery())
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        SavePlacement();
        // The jobs go with the window's list; the saved list keeps them.
        saving_ = false;
        jobs_.Clear();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TMainForm::CreateControls()
{
    HWND hwnd = Handle();
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", kListViewStyle, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(ListView)), Instance(), nullptr);
    if (list == nullptr)
        throw Error(L"Cannot create the job list");
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        if (!TListView(list).InsertColumn(i, kColumns[i].Caption, scale_(kColumns[i].Width)))
            throw Error(L"Cannot create the job list's columns");
    }
    SetWindowSubclass(list, ListViewProc, 0, reinterpret_cast<DWORD_PTR>(this));

    for (const TButtonLayout& b : kButtons) {
        if (CreateWindowExW(0, WC_BUTTONW, b.Caption, b.Style, 0, 0, 0, 0, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.Id)), Instance(), nullptr) == nullptr)
            throw Error(L"Cannot create a button of the main window");
    }
    HWND text = CreateWindowExW(0, WC_STATICW, L"", kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(ProgressText)), Instance(), nullptr);
    HWND jobBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", kChild, 0, 0, 0, 0, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(JobProgressBar)), Instance(), nullptr);
    HWND runBar = CreateWindowExW(0, PROGRESS_CLASSW, L"", kChild, 0, 0, 0, 0, hwnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(RunProgressBar)), Instance(), nullptr);
    if (text == nullptr || jobBar == nullptr || runBar == nullptr)
        throw Error(L"Cannot create the run's display");
    for (HWND control : {text, jobBar, runBar})
        ShowWindow(control, SW_HIDE);
    runDisplay_ = std::make_unique<TRunDisplay>(hwnd, owner_, jobBar, runBar, text);
    SetFontOfChildren(hwnd, font_.get());
    // A window made on a screen whose DPI is not the system's (per-monitor
    // awareness) takes that screen's layout and size at once.
    if (const UINT dpi = DpiOfWindow(hwnd); dpi != scale_.Dpi()) {
        ApplyDpi(dpi);
        SetWindowPos(hwnd, nullptr, 0, 0, scale_(kWidth), scale_(kHeight), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout();
    RestorePlacement();
}

void TMainForm::ApplyDpi(UINT dpi)
{
    const TDpiScale scale(dpi);
    if (!ReplaceFormFont(Handle(), scale, font_))
        return;  // the old layout and font stay, whole
    scale_ = scale;
    HWND list = Control(ListView);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        ListView_SetColumnWidth(list, i, scale_(kColumns[i].Width));
    Layout();
}

void TMainForm::Layout()
{
    RECT rc;
    if (!Handle() || GetClientRect(Handle(), &rc) != TRUE)
        return;
    const int margin = scale_(kMargin);
    const int buttonWidth = scale_(kButtonWidth);
    const int buttonHeight = scale_(kButtonHeight);
    const int buttonGap = scale_(kButtonGap);
    const int progressTextHeight = scale_(kProgressTextHeight);
    const int progressBarHeight = scale_(kProgressBarHeight);
    const int buttonTop = rc.bottom - margin - buttonHeight;
    const int progress = showProgress_ ? scale_(kProgressHeight) : 0;
    const int listHeight = buttonTop - 2 * margin - progress;
    const int progressTop = margin + listHeight + margin;
    const int progressWidth = rc.right - 2 * margin;
    const int barWidth = (progressWidth - buttonGap) / 2;
    const int barTop = progressTop + progressTextHeight + scale_(kProgressGap);
    struct TPlace {
        ControlId Id;
        int Left, Top, Width, Height;
    };
    const TPlace places[] = {
        {ListView, margin, margin, rc.right - 2 * margin, listHeight},
        {AddJobButton, margin, buttonTop, buttonWidth, buttonHeight},
        {DeleteButton, margin + buttonWidth + buttonGap, buttonTop, buttonWidth, buttonHeight},
        {RunButton, rc.right - margin - 2 * buttonWidth - buttonGap, buttonTop, buttonWidth, buttonHeight},
        {AbortButton, rc.right - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight},
        {ProgressText, margin, progressTop, progressWidth, progressTextHeight},
        {JobProgressBar, margin, barTop, barWidth, progressBarHeight},
        {RunProgressBar, rc.right - margin - barWidth, barTop, barWidth, progressBarHeight},
    };
    for (const TPlace& p : places) {
        if (HWND control = Control(p.Id))
            SetWindowPos(control, nullptr, p.Left, p.Top, std::max(p.Width, 0), std::max(p.Height, 0),
                         SWP_NOZORDER | SWP_NOACTIVATE |
                             (p.Id >= ProgressText ? (showProgress_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) : 0));
    }
    // The width the window gains over its default width at its DPI goes to
    // Output and Source, in the ratio of their default widths; narrower,
    // the defaults stay (the list scrolls). Measured on the whole window, so
    // that its frame (whatever the system draws at this DPI) does not count.
    RECT frame;
    if (GetWindowRect(Handle(), &frame) == TRUE) {
        const int gained = std::max(0, int(frame.right - frame.left) - scale_(kWidth));
        const int shared = kColumns[0].Width + kColumns[1].Width;
        int given = 0;
        for (int i = 0; i < kStretchColumns; ++i) {
            const int extra = i + 1 < kStretchColumns ? gained * kColumns[i].Width / shared : gained - given;
            given += extra;
            ListView_SetColumnWidth(Control(ListView), i, scale_(kColumns[i].Width) + extra);
        }
    }
}

void TMainForm::RestorePlacement()
{
    if (placementKey_ == nullptr)
        return;
    DWORD place[4] = {};
    DWORD type = 0;
    DWORD bytes = sizeof place;
    if (RegQueryValueExW(placementKey_, kPlacementValue, nullptr, &type, reinterpret_cast<BYTE*>(place), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || bytes != sizeof place)
        return;
    const RECT rc{LONG(place[0]), LONG(place[1]), LONG(place[2]), LONG(place[3])};
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    // A place on a monitor that is gone (or a damaged value) is not used:
    // the window would open where nobody sees it.
    const POINT caption{rc.left + kCaptionProbeX, rc.top + kCaptionProbeY};
    if (width < scale_(kMinWidth) || height < scale_(kMinHeight) ||
        MonitorFromPoint(caption, MONITOR_DEFAULTTONULL) == nullptr)
        return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(Handle(), &wp) != TRUE)
        return;
    wp.rcNormalPosition = rc;
    wp.showCmd = IsWindowVisible(Handle()) ? SW_SHOWNORMAL : SW_HIDE;
    SetWindowPlacement(Handle(), &wp);
}

void TMainForm::SavePlacement()
{
    if (placementKey_ == nullptr)
        return;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(Handle(), &wp) != TRUE)
        return;
    const RECT& rc = wp.rcNormalPosition;
    const DWORD place[4] = {DWORD(rc.left), DWORD(rc.top), DWORD(rc.right), DWORD(rc.bottom)};
    RegSetValueExW(placementKey_, kPlacementValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(place),
                   sizeof place);  // a place not kept costs the next start nothing but its default
}

void TMainForm::Command(int id, int code, HWND control)
{
    // Menu commands come with no control.
    if (control == nullptr && code == 0) {
        if (id == N3)
            ListViewDblClick();
        else if (id == N1)
            DeleteButtonClick();
        else if (id == N4)
            RunAgainClick();
        return;
    }
    if (id == IDOK) {
        // Enter on a focused button presses it.
        HWND focus = GetFocus();
        if (focus != nullptr && GetParent(focus) == Handle() && focus != Control(ListView) &&
            IsWindowEnabled(focus))
            SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case AddJobButton:
        AddJobButtonClick();
        break;
    case DeleteButton:
        DeleteButtonClick();
        break;
    case RunButton:
        RunButtonClick();
        break;
    case AbortButton:
        AbortButtonClick();
        break;
    }
}

LRESULT TMainForm::Notify(const NMHDR& header)
{
    if (header.idFrom != static_cast<UINT_PTR>(ListView))
        return 0;
    switch (header.code) {
    case NM_DBLCLK:
        ListViewDblClick();
        return 0;
    case LVN_DELETEITEM:
        ListViewDeletion();
        return 0;
    case LVN_DELETEALLITEMS:
        return FALSE;  // one LVN_DELETEITEM per item
    case LVN_INSERTITEM:
    case LVN_ITEMCHANGED:
        ListViewChange();
        return 0;
    }
    return 0;
}

bool TMainForm::SetCursorForWindow(LPARAM hitTest)
{
    if (waitCursor_ == 0 || LOWORD(hitTest) != HTCLIENT)
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

void TMainForm::Enable(ControlId id, bool enabled) { EnableWindow(Control(id), enabled ? TRUE : FALSE); }

void TMainForm::FormCreate()
{
    openFilter_ = OpenDialogFilter(pluginList_().BuildFilter(RX_KIND_VIDEO, kOpenFormat, L""));
    DragAcceptFiles(Handle(), TRUE);
}

} // namespace tarnix
