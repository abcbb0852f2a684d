#include "FormMain.h"

#include "DataRateCode.h"
#include "KeyFrameText.h"

#include <tarnix/Error.h>
#include <tarnix/GdiScope.h>
#include <tarnix/SystemErrorText.h>
#include <tarnix/TextConversion.h>
#include <tarnix/WindowText.h>

#include <commctrl.h>

#include <algorithm>
#include <iterator>
#include <optional>

namespace codecprefs {

namespace {

constexpr wchar_t kWindowClass[] = L"TFormMain";
constexpr wchar_t kPanelClass[] = L"TFormMainPanel";
constexpr wchar_t kCaption[] = L"Zentrope";
constexpr wchar_t kFontFace[] = L"MS Sans Serif";
constexpr int kFontPoints = 8;
// Shown instead of the data rate at the scroll bar's minimum.
constexpr wchar_t kLowestDataRateText[] = L"3.141592654";

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kContainer = kChild | WS_CLIPCHILDREN;
constexpr DWORD kLeftLabel = kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
constexpr DWORD kCentredLabel = kChild | SS_CENTER | SS_NOPREFIX;
constexpr DWORD kRightLabel = kChild | SS_RIGHT | SS_NOPREFIX;
// Automatic radio buttons check themselves when clicked or reached with
// the arrow keys; which codec counts as chosen is kept in checked_.
constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON | WS_DISABLED;
constexpr DWORD kScrollBar = kChild | WS_TABSTOP | SBS_HORZ;

enum class FontKind { Normal, Bold };

struct TControlLayout {
    ControlId Id;
    ControlId Parent;  // ControlIdEnd: the window itself
    const wchar_t* ClassName;
    const wchar_t* Text;
    DWORD Style;
    DWORD ExStyle;
    int Left, Top, Width, Height;  // pixels in the parent's client area at 96 DPI
    FontKind Font;
};

constexpr ControlId kWindow = ControlIdEnd;

// Every control in creation order, which is also the tab order: among the
// window's direct children GroupBoxDataRate, GroupBoxCodecs,
// GroupBoxCompressionControl, GroupBoxOptions, PanelTitle, ButtonApplay.
const TControlLayout kLayout[] = {
    {GroupBoxDataRate, kWindow, WC_BUTTONW, L" Data Rate (Kilobits Per Second) ", kContainer | BS_GROUPBOX,
     WS_EX_CONTROLPARENT, 3, 190, 317, 63, FontKind::Normal},
    {LabelDataRate, GroupBoxDataRate, WC_STATICW, L"6000", kCentredLabel, 0, 136, 18, 24, 13, FontKind::Normal},
    {ScrollBarDataRate, GroupBoxDataRate, WC_SCROLLBARW, L"", kScrollBar, 0, 10, 35, 297, 16, FontKind::Normal},

    {GroupBoxCodecs, kWindow, WC_BUTTONW, L" Available Codecs ", kContainer | BS_GROUPBOX, WS_EX_CONTROLPARENT, 3,
     258, 317, 91, FontKind::Normal},
    {RadioButtonMPEG4, GroupBoxCodecs, WC_BUTTONW, kCodecs[0].Caption, kRadio | WS_GROUP, 0, 10, 22, 247, 17,
     FontKind::Normal},
    {RadioButtonDivXLo, GroupBoxCodecs, WC_BUTTONW, kCodecs[1].Caption, kRadio, 0, 10, 44, 297, 17,
     FontKind::Normal},
    {RadioButtonDivXFast, GroupBoxCodecs, WC_BUTTONW, kCodecs[2].Caption, kRadio, 0, 10, 64, 301, 17,
     FontKind::Normal},

    {GroupBoxCompressionControl, kWindow, WC_BUTTONW, L" Compression Control ", kContainer | BS_GROUPBOX,
     WS_EX_CONTROLPARENT, 3, 118, 317, 69, FontKind::Normal},
    {Label1, GroupBoxCompressionControl, WC_STATICW, L"Smoothness", kLeftLabel, 0, 10, 28, 58, 13,
     FontKind::Normal},
    {LabelCompressionControl, GroupBoxCompressionControl, WC_STATICW, L"100", kCentredLabel, 0, 136, 26, 18, 13,
     FontKind::Normal},
    {Label2, GroupBoxCompressionControl, WC_STATICW, L"Crispness", kRightLabel, 0, 260, 28, 45, 13,
     FontKind::Normal},
    {ScrollBarQuality, GroupBoxCompressionControl, WC_SCROLLBARW, L"", kScrollBar, 0, 12, 44, 295, 16,
     FontKind::Normal},

    {GroupBoxOptions, kWindow, WC_BUTTONW, L" Options ", kContainer | BS_GROUPBOX, WS_EX_CONTROLPARENT, 3, 72, 317,
     43, FontKind::Normal},
    {Label3, GroupBoxOptions, WC_STATICW, L"Keyframe every", kLeftLabel, 0, 10, 20, 73, 13, FontKind::Normal},
    {EditKeyFrame, GroupBoxOptions, WC_EDITW, L"3", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 86, 18,
     33, 21, FontKind::Normal},
    {Label4, GroupBoxOptions, WC_STATICW, L"seconds (VKI)", kLeftLabel, 0, 124, 20, 66, 13, FontKind::Normal},

    {PanelTitle, kWindow, kPanelClass, L"", kContainer, WS_EX_CONTROLPARENT, 3, 2, 317, 67, FontKind::Normal},
    {Label5, PanelTitle, WC_STATICW, L"NOTE!!!", kLeftLabel, 0, 7, 4, 47, 13, FontKind::Bold},
    {Label6, PanelTitle, WC_STATICW, L"ANY CHANGES MADE HERE ARE PERMANENT,", kLeftLabel, 0, 14, 20, 243, 13,
     FontKind::Normal},
    {Label7, PanelTitle, WC_STATICW, L"AND WILL AFFECT ALL SOFTWARE USING  ANY OF ", kLeftLabel, 0, 14, 34, 266, 13,
     FontKind::Normal},
    {Label8, PanelTitle, WC_STATICW, L"THE FOLLOWING CODECS.", kLeftLabel, 0, 14, 48, 139, 13, FontKind::Normal},

    {ButtonApplay, kWindow, WC_BUTTONW, L"Apply", kChild | WS_TABSTOP | BS_PUSHBUTTON | WS_DISABLED, 0, 265, 356, 55,
     21, FontKind::Normal},
};

const TControlLayout& LayoutOf(ControlId id)
{
    return *std::find_if(std::begin(kLayout), std::end(kLayout), [id](const TControlLayout& c) { return c.Id == id; });
}

bool IsGroupBox(ControlId id)
{
    return id == GroupBoxOptions || id == GroupBoxCompressionControl || id == GroupBoxDataRate ||
           id == GroupBoxCodecs;
}

constexpr ControlId kCodecButtons[kCodecCount] = {RadioButtonMPEG4, RadioButtonDivXLo, RadioButtonDivXFast};

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Containers hand their children's notifications on to the window, where
// the handlers are; a group box would otherwise swallow them. The window's
// answer for a message handed on; nothing for the others.
std::optional<LRESULT> ForwardToForm(HWND container, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_HSCROLL)
        return SendMessageW(GetParent(container), message, wParam, lParam);
    return std::nullopt;
}

void FillFace(HWND hwnd, HDC dc)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (const std::optional<LRESULT> forwarded = ForwardToForm(hwnd, message, wParam, lParam))
        return *forwarded;
    switch (message) {
    case WM_ERASEBKGND:
        // The button class has no background brush of its own.
        FillFace(hwnd, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, GroupBoxProc, 0);
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The title panel: button face with a one-pixel raised bevel.
LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (const std::optional<LRESULT> forwarded = ForwardToForm(hwnd, message, wParam, lParam))
        return *forwarded;
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills everything
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillFace(hwnd, dc);
        DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterPanelClass()
{
    tarnix::RegisterWindowClass(
        tarnix::TWindowClass{kPanelClass, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)}, PanelProc);
}

HFONT MakeFont(int weight, const tarnix::TDpiScale& scale)
{
    return CreateFontW(scale.FontHeightOfPoints(kFontPoints), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kFontFace);
}

// A label whose text came out wider than its place: the font does not grow
// exactly in proportion to the DPI (measured with MS Sans Serif at 144 DPI:
// "Smoothness" 90 pixels wide against the 87 of its place, "Crispness" 70
// against 68, "seconds (VKI)" 100 against 99), so the label widens to its
// text, away from the side it is aligned to. At 96 DPI every text fits its
// place, which then stays exactly as laid out.
void WidenToText(HWND label, DWORD style)
{
    const std::wstring text = tarnix::WindowText(label);
    RECT extent{};
    {
        const tarnix::ScopedGetDC dc(label);
        const tarnix::ScopedSelectObject font(dc.get(),
                                              reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    RECT place{};
    GetWindowRect(label, &place);
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&place), 2);
    const int missing = (extent.right - extent.left) - (place.right - place.left);
    if (missing <= 0)
        return;
    const DWORD alignment = style & SS_TYPEMASK;
    const int left = alignment == SS_RIGHT ? place.left - missing
                     : alignment == SS_CENTER ? place.left - (missing + 1) / 2
                                              : place.left;
    SetWindowPos(label, nullptr, left, place.top, place.right - place.left + missing, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

TFormMain::TFormMain(std::string codecDirectory)
    : codecDirectory_(std::move(codecDirectory)),
      scrolls_{{
          {ScrollBarDataRate, kMinDataRate, kMaxDataRate, 1, 50, kMaxDataRate, &TFormMain::ScrollBarDataRateChange},
          {ScrollBarQuality, 0, 100, 1, 5, 100, &TFormMain::ScrollBarQualityChange},
      }},
      scale_(tarnix::SystemDpi()),
      font_(MakeFont(FW_NORMAL, scale_)),
      boldFont_(MakeFont(FW_BOLD, scale_))
{
    RegisterPanelClass();
    const SIZE frame =
        tarnix::FrameSizeForClient(scale_(kClientWidth), scale_(kClientHeight), kWindowStyle, 0, scale_.Dpi());
    const tarnix::TWindowClass windowClass{kWindowClass, LoadIconW(nullptr, IDI_APPLICATION),
                                           reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)};
    // A failing handler leaves the window as it is, and creation fails as a
    // whole.
    if (Create(windowClass, tarnix::TExceptionPolicy::Silent(),
               tarnix::TWindowShape{.Caption = kCaption, .Style = kWindowStyle, .Width = frame.cx,
                                    .Height = frame.cy}) == nullptr)
        throw tarnix::Error(L"Cannot create the main window");
}

TFormMain::~TFormMain() { DestroyWindowNow(); }

HWND TFormMain::Control(ControlId id) const
{
    if (id < PanelTitle || id >= ControlIdEnd)
        return nullptr;
    return controls_[id - PanelTitle];
}

void TFormMain::WindowDestroyed() noexcept { controls_.fill(nullptr); }

LRESULT TFormMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = Handle();
    switch (message) {
    case WM_COMMAND:
        Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
        ScrollBarScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        Activated(wParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case tarnix::kWmDpiChanged:
        // Moved to a screen of another DPI: that DPI's layout, in the size
        // and place the system suggests.
        ApplyDpi(LOWORD(wParam));
        tarnix::MoveToSuggestedRect(hwnd, lParam);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The controls, made with the window.
void TFormMain::WindowCreated()
{
    for (const TControlLayout& c : kLayout) {
        HWND parent = c.Parent == kWindow ? Handle() : Control(c.Parent);
        HWND control = CreateWindowExW(c.ExStyle, c.ClassName, c.Text, c.Style, scale_(c.Left), scale_(c.Top),
                                       scale_(c.Width), scale_(c.Height), parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.Id)), Instance(), nullptr);
        if (control == nullptr)
            throw tarnix::Error(L"Cannot create a control of the main window");
        controls_[c.Id - PanelTitle] = control;
        HGDIOBJ font = c.Font == FontKind::Bold ? boldFont_.get() : font_.get();
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (IsGroupBox(c.Id))
            SetWindowSubclass(control, GroupBoxProc, 0, 0);
    }
    // No length limit on the keyframe text (0 means the largest limit).
    SendMessageW(Control(EditKeyFrame), EM_SETLIMITTEXT, 0, 0);
    for (const TScrollSetting& s : scrolls_) {
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS | SIF_PAGE, s.Min, s.Max, 0, s.Position, 0};
        SetScrollInfo(Control(s.Id), SB_CTL, &si, FALSE);
    }
    FitLabels();
    // Made on a screen whose DPI is not the system's (per-monitor
    // awareness): that screen's layout and size at once.
    if (const UINT dpi = tarnix::DpiOfWindow(Handle()); dpi != scale_.Dpi()) {
        ApplyDpi(dpi);
        const SIZE frame =
            tarnix::FrameSizeForClient(scale_(kClientWidth), scale_(kClientHeight), kWindowStyle, 0, scale_.Dpi());
        SetWindowPos(Handle(), nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TFormMain::ApplyDpi(UINT dpi)
{
    const tarnix::TDpiScale scale(dpi);
    tarnix::ScopedGdiObject font(MakeFont(FW_NORMAL, scale));
    tarnix::ScopedGdiObject boldFont(MakeFont(FW_BOLD, scale));
    if (!font || !boldFont)
        return;  // the old layout and fonts stay, whole
    scale_ = scale;
    // The controls take the new fonts before the old ones go.
    for (const TControlLayout& c : kLayout)
        SendMessageW(Control(c.Id), WM_SETFONT,
                     reinterpret_cast<WPARAM>(c.Font == FontKind::Bold ? boldFont.get() : font.get()), TRUE);
    font_ = std::move(font);
    boldFont_ = std::move(boldFont);
    PlaceControls();
}

void TFormMain::PlaceControls()
{
    for (const TControlLayout& c : kLayout)
        SetWindowPos(Control(c.Id), nullptr, scale_(c.Left), scale_(c.Top), scale_(c.Width), scale_(c.Height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    FitLabels();
}

void TFormMain::FitLabels()
{
    for (const TControlLayout& c : kLayout) {
        if (lstrcmpW(c.ClassName, WC_STATICW) == 0)
            WidenToText(Control(c.Id), c.Style);
    }
}

void TFormMain::Command(int id, int code)
{
    switch (id) {
    case EditKeyFrame:
        // A change the program makes itself runs the handler on its own,
        // once (SetKeyFrameText).
        if (code == EN_CHANGE && !settingKeyFrameText_)
            EditKeyFrameChange();
        break;
    case RadioButtonMPEG4:
    case RadioButtonDivXLo:
    case RadioButtonDivXFast:
        // Sent for every click, also on the codec already chosen; only the
        // turn from unchecked to checked counts.
        if (code == BN_CLICKED)
            CheckCodecButton(id - RadioButtonMPEG4);
        break;
    case ButtonApplay:
        if (code == BN_CLICKED)
            ButtonApplayClick();
        break;
    }
}

void TFormMain::Activated(WPARAM wParam)
{
    // Only the first activation counts: with one window, later ones come
    // from returning from another program.
    if (LOWORD(wParam) != WA_INACTIVE && !activated_) {
        activated_ = true;
        FormActivate();
    }
    focus_.Activate(Handle(), wParam, Control(EditKeyFrame));
}

void TFormMain::FormActivate() { AvailableCodecs(); }

void TFormMain::AvailableCodecs()
{
    store_.BuildCodecFiles(codecDirectory_);
    // Buttons are only ever enabled here: a codec whose file goes away
    // later stays selectable, and its transfers then fail.
    for (int i = 0; i < kCodecCount; ++i) {
        if (store_.CodecExists(i))
            EnableWindow(Control(kCodecButtons[i]), TRUE);
    }
    int firstEnabled = -1;
    for (int i = kCodecCount - 1; i >= 0; --i) {
        if (IsWindowEnabled(Control(kCodecButtons[i])))
            firstEnabled = i;
    }
    if (firstEnabled < 0) {
        NoCodecFound = true;
        return;
    }
    CheckCodecButton(firstEnabled);
    for (int i = 0; i < kCodecCount; ++i) {
        if (CodecButtonChecked(i)) {
            ShowCodecSettings(static_cast<std::uint8_t>(i));
            break;
        }
    }
}

bool TFormMain::CodecButtonChecked(int index) const { return checked_ == index; }

void TFormMain::CheckCodecButton(int index)
{
    if (CodecButtonChecked(index))
        return;
    checked_ = index;
    for (int i = 0; i < kCodecCount; ++i) {
        HWND button = Control(kCodecButtons[i]);
        SendMessageW(button, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
        // Tab goes to the checked codec only; the arrows move within them.
        LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
        style = i == index ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(button, GWL_STYLE, style);
    }
    switch (kCodecButtons[index]) {
    case RadioButtonMPEG4:
        RadioButtonMPEG4Click();
        break;
    case RadioButtonDivXLo:
        RadioButtonDivXLoClick();
        break;
    default:
        RadioButtonDivXFastClick();
        break;
    }
}

void TFormMain::RadioButtonMPEG4Click() { CodecChosen(0); }
void TFormMain::RadioButtonDivXLoClick() { CodecChosen(1); }
void TFormMain::RadioButtonDivXFastClick() { CodecChosen(2); }

void TFormMain::CodecChosen(int index)
{
    ShowCodecSettings(static_cast<std::uint8_t>(index));
    DisableApply();
}

void TFormMain::ButtonApplayClick()
{
    for (int i = 0; i < kCodecCount; ++i) {
        if (CodecButtonChecked(i)) {
            // A file that refused the write says so: run without an
            // administrator's rights, or while a player holds the codec, the
            // settings would otherwise seem saved. A codec file that has gone
            // since the scan is passed over in silence.
            std::uint32_t error = 0;
            if (!ApplyCodecSettings(static_cast<std::uint8_t>(i), &error) && IsReportedWriteError(error))
                ReportWriteError(i, error);
            break;
        }
    }
    // "Apply" goes off all the same: the shown values are kept for another try.
    DisableApply();
}

void TFormMain::ReportWriteError(int codecIndex, std::uint32_t systemError)
{
    const std::wstring text = L"The settings could not be written to " +
                              tarnix::text::FromAnsi(store_.CodecFiles()[codecIndex].Path) + L":\r\n" +
                              tarnix::SystemErrorText(systemError) + L".";
    MessageBoxW(Handle(), text.c_str(), tarnix::WindowText(Handle()).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void TFormMain::ScrollBarDataRateChange()
{
    const int position = Scroll(ScrollBarDataRate).Position;
    SetLabelText(LabelDataRate, position <= kMinDataRate ? kLowestDataRateText : std::to_wstring(position));
    EnableApply();
}

void TFormMain::ScrollBarQualityChange()
{
    SetLabelText(LabelCompressionControl, std::to_wstring(Scroll(ScrollBarQuality).Position));
    EnableApply();
}

void TFormMain::EditKeyFrameChange() { EnableApply(); }

bool TFormMain::ShowCodecSettings(std::uint8_t codecIndex)
{
    if (codecIndex >= kCodecCount)
        return false;
    TCodecSettings settings;
    if (!store_.Read(codecIndex, settings))
        return false;
    const typeDataRate rate{ShortHex(settings.DataRateLow), ShortHex(settings.DataRateHigh)};
    SetScrollPosition(ScrollBarDataRate, BytesToDataRate(rate));
    SetScrollPosition(ScrollBarQuality, settings.Compression);
    SetKeyFrameText(std::to_wstring(settings.KeyFrame));
    LastKeyFrame = settings.KeyFrame;
    return true;
}

bool TFormMain::ApplyCodecSettings(std::uint8_t codecIndex, std::uint32_t* systemError)
{
    if (systemError != nullptr)
        *systemError = 0;
    if (codecIndex >= kCodecCount)
        return false;
    std::uint8_t keyFrame = LastKeyFrame;
    if (std::optional<std::int32_t> number = ParseKeyFrameText(KeyFrameText()))
        keyFrame = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*number) & 0xFF);
    else
        SetKeyFrameText(std::to_wstring(LastKeyFrame));

    typeDataRate rate;
    DataRateToBytes(Scroll(ScrollBarDataRate).Position, rate);
    TCodecSettings settings;
    settings.DataRateLow = HexToByte(rate.LowHex);
    settings.DataRateHigh = HexToByte(rate.HighHex);
    settings.Compression = static_cast<std::uint8_t>(Scroll(ScrollBarQuality).Position);
    settings.KeyFrame = keyFrame;
    return store_.Write(codecIndex, settings, systemError);
}

TFormMain::TScrollSetting& TFormMain::Scroll(ControlId id)
{
    return scrolls_[0].Id == id ? scrolls_[0] : scrolls_[1];
}

void TFormMain::ScrollBarScroll(HWND bar, int code, int thumbPosition)
{
    ControlId id;
    if (bar != nullptr && bar == Control(ScrollBarDataRate))
        id = ScrollBarDataRate;
    else if (bar != nullptr && bar == Control(ScrollBarQuality))
        id = ScrollBarQuality;
    else
        return;

    const TScrollSetting& s = Scroll(id);
    int position = s.Position;
    switch (code) {
    case SB_LINELEFT:
        position -= s.SmallChange;
        break;
    case SB_LINERIGHT:
        position += s.SmallChange;
        break;
    case SB_PAGELEFT:
        position -= s.LargeChange;
        break;
    case SB_PAGERIGHT:
        position += s.LargeChange;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = thumbPosition;
        break;
    case SB_LEFT:
        position = s.Min;
        break;
    case SB_RIGHT:
        position = s.Max;
        break;
    default:
        return;
    }
    SetScrollPosition(id, position);
}

void TFormMain::SetScrollPosition(ControlId id, int position)
{
    TScrollSetting& s = Scroll(id);
    position = std::clamp(position, s.Min, s.Max);
    if (position == s.Position)
        return;
    s.Position = position;
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(Control(id), SB_CTL, &si, TRUE);
    (this->*s.Change)();
}

std::wstring TFormMain::KeyFrameText() const { return tarnix::WindowText(Control(EditKeyFrame)); }

void TFormMain::SetKeyFrameText(const std::wstring& text)
{
    if (KeyFrameText() == text)
        return;
    settingKeyFrameText_ = true;
    SetWindowTextW(Control(EditKeyFrame), text.c_str());
    settingKeyFrameText_ = false;
    EditKeyFrameChange();
}

// The value labels widen to fit a longer text (the lowest data rate's),
// around the centre of their place; they never shrink below it.
void TFormMain::SetLabelText(ControlId id, const std::wstring& text)
{
    HWND label = Control(id);
    const TControlLayout& layout = LayoutOf(id);
    SIZE extent{};
    {
        const tarnix::ScopedGetDC dc(label);
        const tarnix::ScopedSelectObject font(dc.get(), font_.get());
        GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    }

    // Resized before the text changes, without copying the old picture
    // over: the parent repaints where the wider text was, the label all
    // of itself.
    RECT before = {};
    GetWindowRect(label, &before);
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&before), 2);
    const int width = std::max<int>(layout.Width, extent.cx);
    const int left = layout.Left + (layout.Width - width) / 2;
    SetWindowPos(label, nullptr, left, layout.Top, width, layout.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    SetWindowTextW(label, text.c_str());
    InvalidateRect(GetParent(label), &before, TRUE);
    InvalidateRect(label, nullptr, TRUE);
}

void TFormMain::EnableApply()
{
    if (!NoCodecFound)
        EnableWindow(Control(ButtonApplay), TRUE);
}

void TFormMain::DisableApply()
{
    HWND apply = Control(ButtonApplay);
    // A disabled window cannot keep the keyboard; the keyframe field takes
    // it, as at start.
    if (GetFocus() == apply)
        SetFocus(Control(EditKeyFrame));
    EnableWindow(apply, FALSE);
}

} // namespace codecprefs
