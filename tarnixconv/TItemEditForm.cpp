#include "TItemEditForm.h"

#include "ErrorBoundary.h"
#include "UiFont.h"
#include "jobmodel/OutputSizeEstimate.h"

#include <tarnix/Error.h>
#include <tarnix/MessageLoop.h>
#include <tarnix/WindowPlacement.h>
#include <tarnix/WindowText.h>

#include <commctrl.h>

namespace tarnix {

namespace {

// No WS_CLIPCHILDREN: the group box draws only its frame and caption, and
// the dialog's own background must show inside it.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFTNOWORDWRAP;
constexpr DWORD kEdit = kChild | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCheckBox = kChild | WS_TABSTOP | BS_AUTOCHECKBOX | WS_DISABLED;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// Made hidden: the sound track row shows only for a source of several.
constexpr DWORD kHiddenLabel = WS_CHILD | SS_LEFTNOWORDWRAP;
constexpr DWORD kDropDownList = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// The drop-down list's height with its list open, at 96 DPI: room for
// eight tracks.
constexpr int kDropDownHeight = 160;
// Controls whose top lies at or below this (at 96 DPI) move down by the
// sound track row when it shows.
constexpr int kBelowSoundTrackRow = 150;

struct TControlLayout {
    TItemEditForm::ControlId Id;
    const wchar_t* ClassName;
    const wchar_t* Text;
    DWORD Style;
    DWORD ExStyle;
    int Left, Top, Width, Height;  // pixels in the client area at 96 DPI
};

using C = TItemEditForm;

// Creation order is the tab order; each label comes just before the edit
// its mnemonic leads to.
const TControlLayout kLayout[] = {
    {C::Label1, WC_STATICW, L"Source(&S):", kLabel, 0, 8, 12, 60, 15},
    {C::InputEdit, WC_EDITW, L"", kEdit | ES_READONLY, WS_EX_CLIENTEDGE, 72, 8, 324, 21},
    {C::Label2, WC_STATICW, L"Output(&O):", kLabel, 0, 8, 40, 60, 15},
    {C::OutputEdit, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE, 72, 36, 249, 21},
    {C::OutputButton, WC_BUTTONW, L"Browse", kButton, 0, 329, 35, 67, 23},
    {C::GroupBox1, WC_BUTTONW, L"Option", kChild | BS_GROUPBOX, 0, 8, 66, 388, 82},
    {C::EnableVideo, WC_BUTTONW, L"Export Video", kCheckBox | WS_GROUP, 0, 20, 86, 160, 17},
    {C::EnableAudio, WC_BUTTONW, L"Export Audio", kCheckBox, 0, 200, 86, 160, 17},
    {C::RefAVICheckBox, WC_BUTTONW, L"Export Video through Tarnix Reader Codec", kCheckBox, 0, 20, 116, 360, 17},
    {C::SoundTrackLabel, WC_STATICW, L"Sound &track:", kHiddenLabel, 0, 20, 149, 76, 15},
    {C::SoundTrackBox, WC_COMBOBOXW, L"", kDropDownList, 0, 100, 145, 284, kDropDownHeight},
    {C::SizeLabel, WC_STATICW, L"", kLabel, 0, 8, 163, 225, 15},
    {C::OKButton, WC_BUTTONW, L"OK", kButton | BS_DEFPUSHBUTTON | WS_GROUP, 0, 240, 158, 75, 25},
    {C::CancelButton, WC_BUTTONW, L"Cancel", kButton, 0, 321, 158, 75, 25},
};

// Where a control lies at 96 DPI, with the sound track row or without.
RECT PlaceOf(const TControlLayout& c, bool soundTrackRow)
{
    RECT r{c.Left, c.Top, c.Left + c.Width, c.Top + c.Height};
    if (!soundTrackRow)
        return r;
    if (c.Top >= kBelowSoundTrackRow)
        OffsetRect(&r, 0, TItemEditForm::kSoundTrackRowHeight);
    else if (c.Id == TItemEditForm::GroupBox1)
        r.bottom += TItemEditForm::kSoundTrackRowHeight;
    return r;
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Disables the owner while the dialog shows and enables it again before the
// dialog goes, so that the owner gets the activation back.
class TOwnerDisabled {
public:
    explicit TOwnerDisabled(HWND owner) : owner_(owner != nullptr && IsWindowEnabled(owner) ? owner : nullptr)
    {
        if (owner_ != nullptr)
            EnableWindow(owner_, FALSE);
    }
    ~TOwnerDisabled()
    {
        if (owner_ != nullptr)
            EnableWindow(owner_, TRUE);
    }
    TOwnerDisabled(const TOwnerDisabled&) = delete;
    TOwnerDisabled& operator=(const TOwnerDisabled&) = delete;

private:
    HWND owner_;
};

} // namespace

TItemEditForm::TItemEditForm(IPrompt& prompt, HWND owner) : prompt_(prompt), owner_(owner), scale_(SystemDpi()), font_(CreateFormFont(scale_.Dpi()))
{
}

TItemEditForm::~TItemEditForm() { DestroyWindowNow(); }

HWND TItemEditForm::Control(ControlId id) const
{
    return Handle() ? GetDlgItem(Handle(), id) : nullptr;
}

bool TItemEditForm::ShowsSoundTracks() const { return Job != nullptr && Job->SoundTracks.size() > 1; }

int TItemEditForm::ClientHeight() const
{
    return kClientHeight + (ShowsSoundTracks() ? kSoundTrackRowHeight : 0);
}

void TItemEditForm::CreateWindowAndControls()
{
    const SIZE frame =
        FrameSizeForClient(scale_(kClientWidth), scale_(ClientHeight()), kWindowStyle, kWindowExStyle, scale_.Dpi());
    const int width = frame.cx;
    const int height = frame.cy;
    const POINT place = CentredOnScreen(width, height);
    const TWindowClass windowClass{kWindowClass, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
    if (Create(windowClass, ShowingExceptions(prompt_),
               TWindowShape{.Caption = Caption.c_str(), .Style = kWindowStyle, .ExStyle = kWindowExStyle,
                            .Left = place.x, .Top = place.y, .Width = width, .Height = height, .Owner = owner_}) == nullptr)
        throw Error(L"Cannot create the job edit dialog");
}

// The controls, made with the window.
void TItemEditForm::WindowCreated()
{
    for (const TControlLayout& c : kLayout) {
        const RECT r = PlaceOf(c, ShowsSoundTracks());
        HWND control = CreateWindowExW(c.ExStyle, c.ClassName, c.Text, c.Style, scale_(r.left), scale_(r.top),
                                       scale_(r.right - r.left), scale_(r.bottom - r.top), Handle(),
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.Id)), Instance(), nullptr);
        if (control == nullptr)
            throw Error(L"Cannot create a control of the job edit dialog");
    }
    SetFontOfChildren(Handle(), font_.get());
    // Made on a screen whose DPI is not the system's (per-monitor
    // awareness): that screen's layout and size at once.
    if (const UINT dpi = DpiOfWindow(Handle()); dpi != scale_.Dpi()) {
        ApplyDpi(dpi);
        const SIZE frame = FrameSizeForClient(scale_(kClientWidth), scale_(ClientHeight()), kWindowStyle,
                                              kWindowExStyle, scale_.Dpi());
        SetWindowPos(Handle(), nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TItemEditForm::ApplyDpi(UINT dpi)
{
    const TDpiScale scale(dpi);
    if (!ReplaceFormFont(Handle(), scale, font_))
        return;  // the old layout and font stay, whole
    scale_ = scale;
    PlaceControls();
}

void TItemEditForm::PlaceControls()
{
    for (const TControlLayout& c : kLayout) {
        const RECT r = PlaceOf(c, ShowsSoundTracks());
        SetWindowPos(Control(c.Id), nullptr, scale_(r.left), scale_(r.top), scale_(r.right - r.left),
                     scale_(r.bottom - r.top), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

bool TItemEditForm::ShowModal()
{
    accepted_ = false;
    done_ = false;
    CreateWindowAndControls();
    {
        TOwnerDisabled ownerDisabled(owner_);
        ShowWindow(Handle(), SW_SHOW);
        SetFocus(Control(OutputEdit));
        const TLoopEnd end = RunMessageLoop([this](MSG& msg) { return PreTranslateMessage(msg); },
                                            [this] { return done_ || Handle() == nullptr; });
        // The program is ending: leave the quit for the main loop.
        if (end.Reason == TLoopEnd::Quit)
            PostQuitMessage(end.QuitCode);
    }
    DestroyWindowNow();
    return accepted_;
}

void TItemEditForm::WindowDestroyed() noexcept { done_ = true; }

LRESULT TItemEditForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = Handle();
    switch (message) {
    case WM_SHOWWINDOW:
        if (wParam != FALSE)
            FormShow();
        break;
    case WM_ACTIVATE:
        // Keyboard focus goes back to where it was when the user returns.
        focus_.Activate(hwnd, wParam, Control(OutputEdit));
        return 0;
    case DM_GETDEFID:
        // Enter presses OK (when it is enabled).
        return MAKELRESULT(OKButton, DC_HASDEFID);
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        CancelButtonClick();
        return 0;
    case kWmDpiChanged:
        // Moved to a screen of another DPI: that DPI's layout, in the size
        // and place the system suggests.
        ApplyDpi(LOWORD(wParam));
        MoveToSuggestedRect(hwnd, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void TItemEditForm::Command(int id, int code)
{
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case EnableVideo:
        EnableVideoClick();
        break;
    case EnableAudio:
        EnableAudioClick();
        break;
    case RefAVICheckBox:
        ShowSize();
        break;
    case OutputButton:
        OutputButtonClick();
        break;
    case OKButton:
        // Enter sends this too; a disabled OK does not accept.
        if (IsWindowEnabled(Control(OKButton)))
            OKButtonClick();
        break;
    case CancelButton:
        CancelButtonClick();
        break;
    }
}

bool TItemEditForm::Checked(ControlId id) const
{
    return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TItemEditForm::SetChecked(ControlId id, bool checked)
{
    SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::wstring TItemEditForm::Text(ControlId id) const { return WindowText(Control(id)); }

void TItemEditForm::FormShow()
{
    if (Job == nullptr)
        return;
    SetWindowTextW(Control(InputEdit), Job->Source.c_str());
    SetWindowTextW(Control(OutputEdit), Job->Output.c_str());
    EnableWindow(Control(EnableVideo), (Job->Summary.StreamKinds & RX_KIND_VIDEO) != 0);
    EnableWindow(Control(EnableAudio), (Job->Summary.StreamKinds & RX_KIND_AUDIO) != 0);
    SetChecked(EnableVideo, Job->ExportVideo);
    SetChecked(EnableAudio, Job->ExportAudio);
    SetChecked(RefAVICheckBox, Job->Reference);
    if (ShowsSoundTracks()) {
        HWND box = Control(SoundTrackBox);
        SendMessageW(box, CB_RESETCONTENT, 0, 0);
        for (const std::wstring& track : Job->SoundTracks)
            SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(track.c_str()));
        const int chosen = Job->SoundTrack >= 0 && size_t(Job->SoundTrack) < Job->SoundTracks.size() ? Job->SoundTrack : 0;
        SendMessageW(box, CB_SETCURSEL, WPARAM(chosen), 0);
        ShowWindow(Control(SoundTrackLabel), SW_SHOWNA);
        ShowWindow(box, SW_SHOWNA);
    }
    EnableVideoClick();
}

void TItemEditForm::EnableVideoClick()
{
    EnableWindow(Control(RefAVICheckBox), Checked(EnableVideo));
    EnableAudioClick();
}

void TItemEditForm::EnableAudioClick()
{
    // The track matters only for sound that is converted.
    EnableWindow(Control(SoundTrackBox), Checked(EnableAudio));
    OkRule();
}

void TItemEditForm::OkRule()
{
    EnableWindow(Control(OKButton), Checked(EnableVideo) || Checked(EnableAudio));
    ShowSize();
}

void TItemEditForm::ShowSize()
{
    if (Job == nullptr)
        return;
    TConvertJobItem shown = *Job;
    shown.ExportVideo = Checked(EnableVideo);
    shown.ExportAudio = Checked(EnableAudio);
    shown.Reference = Checked(RefAVICheckBox);
    const std::wstring text = L"Estimated size: " + FormatSize(EstimateOutputBytes(shown));
    SetWindowTextW(Control(SizeLabel), text.c_str());
}

void TItemEditForm::OutputButtonClick()
{
    const TFileDialogRequest request{kSaveFilter, Text(OutputEdit), kSaveOptions};
    std::wstring path;
    if (prompt_.SaveFile(Handle(), request, path))
        SetWindowTextW(Control(OutputEdit), path.c_str());
}

void TItemEditForm::OKButtonClick()
{
    if (Job != nullptr) {
        Job->Source = Text(InputEdit);
        Job->Output = Text(OutputEdit);
        // Each box as it is, also a disabled one: a reference mark kept
        // while the video is off comes back when the video is turned on.
        Job->ExportVideo = Checked(EnableVideo);
        Job->ExportAudio = Checked(EnableAudio);
        Job->Reference = Checked(RefAVICheckBox);
        if (ShowsSoundTracks()) {
            const LRESULT chosen = SendMessageW(Control(SoundTrackBox), CB_GETCURSEL, 0, 0);
            if (chosen != CB_ERR)
                Job->SoundTrack = int(chosen);
        }
    }
    accepted_ = true;
    done_ = true;
}

void TItemEditForm::CancelButtonClick() { done_ = true; }

} // namespace tarnix
