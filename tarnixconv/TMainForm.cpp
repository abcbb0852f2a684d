#include "TMainForm.h"

#include "ErrorBoundary.h"
#include "TItemEditForm.h"
#include "jobmodel/NewJob.h"
#include "pluginhost/TRXPluginList.h"
#include "UiFont.h"

#include <tarnix/Error.h>
#include <tarnix/MessageLoop.h>

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <optional>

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
constexpr wchar_t kStopCaption[] = L"Stop";
constexpr wchar_t kAddJobCaption[] = L"Add Job";
constexpr wchar_t kDeleteJobCaption[] = L"Delete Job";
constexpr wchar_t kEditJobMenu[] = L"Edit Job(&E)";
constexpr wchar_t kDeleteMenu[] = L"Delete(&D)\tDel";
constexpr wchar_t kAddJobDialogCaption[] = L"Add Job";
constexpr wchar_t kEditJobDialogCaption[] = L"Edit Job";
constexpr wchar_t kReallyStop[] = L"Really Stop?";
constexpr wchar_t kStopQuestionCaption[] = L"Stop";

struct TColumn {
    const wchar_t* Caption;
    int Width;
};
const TColumn kColumns[] = {{L"Output", 200}, {L"Source", 150}, {L"Status", 149}};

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

// Layout in pixels: the list fills the window above a band of buttons; the
// buttons keep to the bottom corners when the window is resized.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;

constexpr WPARAM kKeyEnter = VK_RETURN;   // 13
constexpr WPARAM kKeyDelete = VK_DELETE;  // 46

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

} // namespace

// The wait cursor over the window while at least one holder lives.
class TWaitCursor {
public:
    explicit TWaitCursor(TMainForm& form) : form_(form)
    {
        if (form_.waitCursor_++ == 0)
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    }
    ~TWaitCursor()
    {
        if (--form_.waitCursor_ == 0)
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    TMainForm& form_;
};

TMainForm::TMainForm(TMainFormConfig config)
    : prompt_(*config.Prompt),
      pluginList_(std::move(config.PluginList)),
      export_(config.Export ? std::move(config.Export) : std::function(tarnix::ExportJob)),
      owner_(config.Owner),
      font_(CreateFormFont())
{
    popupMenu_.reset(CreatePopupMenu());
    if (!popupMenu_ || AppendMenuW(popupMenu_.get(), MF_STRING, N3, kEditJobMenu) != TRUE ||
        AppendMenuW(popupMenu_.get(), MF_SEPARATOR, 0, nullptr) != TRUE ||
        AppendMenuW(popupMenu_.get(), MF_STRING, N1, kDeleteMenu) != TRUE)
        throw Error(L"Cannot create the pop-up menu");

    const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    const TWindowClass windowClass{kWindowClass, LoadIconW(nullptr, IDI_APPLICATION),
                                   reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
    if (Create(windowClass, ShowingExceptions(prompt_),
               TWindowShape{.Caption = kCaption, .Style = kWindowStyle, .Left = left, .Top = top, .Width = kWidth,
                            .Height = kHeight, .Owner = owner_}) == nullptr)
        throw Error(L"Cannot create the main window");
}

TMainForm::~TMainForm()
{
    // The items and their jobs go with the window (WM_DESTROY).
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
        info->ptMinTrackSize.x = kMinWidth;
        info->ptMinTrackSize.y = kMinHeight;
        return 0;
    }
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
        // The jobs go with the window's list.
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
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(kColumns[i].Caption);
        column.cx = kColumns[i].Width;
        column.iSubItem = i;
        if (SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column)) != i)
            throw Error(L"Cannot create the job list's columns");
    }
    SetWindowSubclass(list, ListViewProc, 0, reinterpret_cast<DWORD_PTR>(this));

    for (const TButtonLayout& b : kButtons) {
        if (CreateWindowExW(0, WC_BUTTONW, b.Caption, b.Style, 0, 0, 0, 0, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.Id)), Instance(), nullptr) == nullptr)
            throw Error(L"Cannot create a button of the main window");
    }
    SetFontOfChildren(hwnd, font_.get());
    Layout();
}

void TMainForm::Layout()
{
    RECT rc;
    if (!Handle() || GetClientRect(Handle(), &rc) != TRUE)
        return;
    const int buttonTop = rc.bottom - kMargin - kButtonHeight;
    const int listHeight = buttonTop - 2 * kMargin;
    struct TPlace {
        ControlId Id;
        int Left, Top, Width, Height;
    };
    const TPlace places[] = {
        {ListView, kMargin, kMargin, rc.right - 2 * kMargin, listHeight},
        {AddJobButton, kMargin, buttonTop, kButtonWidth, kButtonHeight},
        {DeleteButton, kMargin + kButtonWidth + kButtonGap, buttonTop, kButtonWidth, kButtonHeight},
        {RunButton, rc.right - kMargin - 2 * kButtonWidth - kButtonGap, buttonTop, kButtonWidth, kButtonHeight},
        {AbortButton, rc.right - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight},
    };
    for (const TPlace& p : places) {
        if (HWND control = Control(p.Id))
            SetWindowPos(control, nullptr, p.Left, p.Top, std::max(p.Width, 0), std::max(p.Height, 0),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TMainForm::Command(int id, int code, HWND control)
{
    // Menu commands come with no control.
    if (control == nullptr && code == 0) {
        if (id == N3)
            ListViewDblClick();
        else if (id == N1)
            DeleteButtonClick();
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

void TMainForm::ShowPopupMenu(LPARAM screenPoint)
{
    POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    if (screenPoint == -1) {
        // From the keyboard: at the selected item, or the list's corner.
        RECT rc{LVIR_BOUNDS, 0, 0, 0};
        HWND list = Control(ListView);
        const int index = SelectedIndex();
        if (index < 0 || SendMessageW(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc)) == FALSE)
            rc = RECT{};
        at = POINT{rc.left, rc.bottom};
        ClientToScreen(list, &at);
    }
    TrackPopupMenu(popupMenu_.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(),
                   nullptr);
}

bool TMainForm::SetCursorForWindow(LPARAM hitTest)
{
    if (waitCursor_ == 0 || LOWORD(hitTest) != HTCLIENT)
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
}

void TMainForm::ProcessMessages()
{
    // A quit is kept for the main loop, which ends after the run.
    if (const std::optional<int> quit = PumpMessages([this](MSG& msg) { return PreTranslateMessage(msg); })) {
        quitAfterRun_ = true;
        quitCode_ = *quit;
    }
}

// ---- the job list ------------------------------------------------------

void TMainForm::JobAdded(int index)
{
    const TConvertJobItem* job = jobs_.At(index);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(job->Output.c_str());
    if (SendMessageW(Control(ListView), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0)
        throw Error(L"Cannot add the job to the list");
    RefreshJobItem(index);
}

void TMainForm::JobRemoved(int index) { SendMessageW(Control(ListView), LVM_DELETEITEM, index, 0); }

void TMainForm::JobChanged(int index) { RefreshJobItem(index); }

int TMainForm::SelectedIndex() const
{
    HWND list = Control(ListView);
    if (list == nullptr)
        return -1;
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TMainForm::SetItemText(int index, int column, const std::wstring& text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(Control(ListView), LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

std::wstring TMainForm::ControlText(ControlId id) const
{
    HWND control = Control(id);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TMainForm::Enable(ControlId id, bool enabled) { EnableWindow(Control(id), enabled ? TRUE : FALSE); }

void TMainForm::RefreshJobItem(int index)
{
    const TConvertJobItem* job = Job(index);
    if (job == nullptr)
        return;
    SetItemText(index, ColumnOutput, job->Output);
    SetItemText(index, ColumnSource, job->Source);
    SetItemText(index, ColumnStatus, job->Status);
    SendMessageW(Control(ListView), LVM_UPDATE, index, 0);
}

// ---- handlers ----------------------------------------------------------

void TMainForm::FormCreate()
{
    openFilter_ = pluginList_().BuildFilter(RX_KIND_VIDEO, kOpenFormat, L"");
    DragAcceptFiles(Handle(), TRUE);
}

void TMainForm::AddJob(const std::wstring& path)
{
    TRXFilePtr source;
    {
        TWaitCursor wait(*this);
        source = pluginList_().Open(path, RX_KIND_VIDEO | RX_KIND_AUDIO);
    }
    TConvertJobItem job = NewJob(path, source->Summary);

    TItemEditForm dialog(prompt_, Handle());
    dialog.Caption = kAddJobDialogCaption;
    dialog.Job = &job;
    if (!dialog.ShowModal() || !Handle())
        return;
    jobs_.Add(std::move(job));  // shows in the list through JobAdded
}

void TMainForm::AppendJob(std::unique_ptr<TConvertJobItem> job) { jobs_.Add(std::move(*job)); }

void TMainForm::AddJobButtonClick()
{
    const TFileDialogRequest request{openFilter_, openFileName_, kOpenOptions};
    std::wstring path;
    if (!prompt_.OpenFile(Handle(), request, path))
        return;
    openFileName_ = path;
    AddJob(path);  // its error is shown by the window's error handling
}

void TMainForm::WMDropFiles(HDROP drop)
{
    const ScopedDrop release(drop);  // back to the shell on every path
    TWaitCursor wait(*this);
    try {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        if (count < 1)
            return;
        // The whole path, however long: a path cut at a fixed length would
        // name another file or none.
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring path(static_cast<size_t>(length) + 1, L'\0');
        path.resize(DragQueryFileW(drop, 0, path.data(), length + 1));
        SetForegroundWindow(Handle());
        AddJob(path);
    } catch (...) {
        // A drop reports nothing: a file no plug-in opens adds no job.
    }
}

void TMainForm::ListViewDblClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const TJobKey key = jobs_.KeyAt(index);
    const TConvertJobItem* job = jobs_.Find(key);
    if (job == nullptr)
        return;
    // The dialog edits a copy, so that the job itself changes only on OK,
    // and only the fields the dialog shows: a status that a run sets
    // meanwhile stays.
    TConvertJobItem edited = *job;
    TItemEditForm dialog(prompt_, Handle());
    dialog.Caption = kEditJobDialogCaption;
    dialog.Job = &edited;
    if (!dialog.ShowModal())
        return;
    jobs_.Edit(key, edited);  // nothing when the job was deleted meanwhile
}

void TMainForm::DeleteButtonClick()
{
    const int index = SelectedIndex();
    if (index >= 0)
        jobs_.Remove(jobs_.KeyAt(index));  // its item goes through JobRemoved
}

void TMainForm::ListViewDeletion()
{
    // The job of the item being deleted is gone already: Run stays enabled
    // exactly when other jobs remain.
    if (!jobs_.Running())
        Enable(RunButton, ItemCount() > 0);
}

void TMainForm::ListViewChange()
{
    if (!jobs_.Running())
        Enable(RunButton, ItemCount() > 0);
    Enable(DeleteButton, SelectedIndex() >= 0);
}

bool TMainForm::ListViewKeyDown(WPARAM key)
{
    switch (key) {
    case kKeyEnter:
        ListViewDblClick();
        return true;
    case kKeyDelete:
        DeleteButtonClick();
        return true;
    }
    return false;
}

void TMainForm::PopupMenuPopup()
{
    const UINT state = SelectedIndex() >= 0 ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(popupMenu_.get(), N3, MF_BYCOMMAND | state);
    EnableMenuItem(popupMenu_.get(), N1, MF_BYCOMMAND | state);
}

void TMainForm::RunButtonClick() { RunJobs(); }

int TMainForm::RunJobs()
{
    if (jobs_.Running())
        return 0;
    const std::wstring abortCaption = ControlText(AbortButton);
    Enable(RunButton, false);
    SetWindowTextW(Control(AbortButton), kStopCaption);
    Enable(AddJobButton, false);
    TWaitCursor wait(*this);

    struct TRunEnd {
        TMainForm& form;
        const std::wstring& caption;
        ~TRunEnd()
        {
            // Run again only when there is something to run: jobs may have
            // been deleted during the run.
            form.Enable(RunButton, form.ItemCount() > 0);
            form.Enable(AbortButton, true);
            SetWindowTextW(form.Control(AbortButton), caption.c_str());
            form.Enable(AddJobButton, true);
            if (form.quitAfterRun_) {
                form.quitAfterRun_ = false;
                PostQuitMessage(form.quitCode_);
            }
            if (form.closeAfterRun_ && form.Handle()) {
                form.closeAfterRun_ = false;
                PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
            }
        }
    } runEnd{*this, abortCaption};

    TRunHooks hooks;
    hooks.Export = [this](const TConvertJobItem& job, const ExportHooks& exportHooks) {
        export_(job, pluginList_(), exportHooks);
    };
    hooks.FailureText = ErrorMessage;
    hooks.ProcessMessages = [this] { ProcessMessages(); };
    return jobs_.Run(hooks).NotCompleted();
}

void TMainForm::AbortButtonClick()
{
    if (!jobs_.Running()) {
        // Closing from the button's own click: the window goes once the
        // click is over.
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (prompt_.Message(Handle(), kReallyStop, kStopQuestionCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        Enable(AbortButton, false);
        jobs_.RequestAbort();
        // The wait cursor shows already: the run holds it until its end.
    }
}

bool TMainForm::FormCloseQuery()
{
    if (!jobs_.Running())
        return true;
    AbortButtonClick();
    if (jobs_.AbortRequested())
        closeAfterRun_ = true;  // closes once the running export has stopped
    return false;
}

} // namespace tarnix
