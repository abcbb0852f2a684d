#include "TextFit.h"

#include "TestSupport.h"

#include <tarnix/GdiScope.h>
#include <tarnix/TDpiScale.h>
#include <tarnix/WindowText.h>

#include <commctrl.h>

#include <cstdlib>

namespace tarnix::test {

namespace {

// The room a check box or radio box leaves its caption: its mark and the
// gap after it, at the window's DPI.
constexpr int kMarkGapAt96 = 4;
// A group box's caption starts this far in from each side (at 96 DPI).
constexpr int kGroupCaptionIndentAt96 = 8;
// A list header draws its text this far in from each side (at 96 DPI).
constexpr int kHeaderTextMarginAt96 = 6;

SIZE TextSize(HWND control, const std::wstring& text, bool prefixes)
{
    RECT extent{};
    const ScopedGetDC dc(control);
    const ScopedSelectObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent,
              DT_CALCRECT | DT_SINGLELINE | (prefixes ? 0 : DT_NOPREFIX));
    return SIZE{extent.right - extent.left, extent.bottom - extent.top};
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

void Report(std::vector<std::string>& problems, const std::wstring& what, int needed, int room)
{
    problems.push_back(Narrow(what) + ": needs " + std::to_string(needed) + " pixels, has " + std::to_string(room));
}

void CheckText(HWND control, const TDpiScale& scale, std::vector<std::string>& problems)
{
    const std::wstring cls = ClassOf(control);
    const std::wstring text = WindowText(control);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    RECT client{};
    GetClientRect(control, &client);
    if (cls == WC_LISTVIEWW) {
        HWND header = ListView_GetHeader(control);
        const int columns = header ? Header_GetItemCount(header) : 0;
        for (int i = 0; i < columns; ++i) {
            wchar_t caption[128] = {};
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.pszText = caption;
            column.cchTextMax = 128;
            ListView_GetColumn(control, i, &column);
            const int needed = TextSize(header, caption, false).cx + 2 * scale(kHeaderTextMarginAt96);
            if (needed > column.cx)
                Report(problems, std::wstring(L"column \"") + caption + L"\"", needed, column.cx);
        }
        return;
    }
    if (text.empty() || cls == WC_EDITW)
        return;
    const std::wstring what = L"\"" + text + L"\"";
    if (cls == WC_STATICW) {
        const SIZE size = TextSize(control, text, (style & SS_NOPREFIX) == 0);
        if (size.cx > client.right)
            Report(problems, what, size.cx, client.right);
        if (size.cy > client.bottom)
            Report(problems, what + L" (height)", size.cy, client.bottom);
        return;
    }
    if (cls != WC_BUTTONW)
        return;
    const SIZE size = TextSize(control, text, true);
    switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:
        if (size.cx + 2 * scale(kGroupCaptionIndentAt96) > client.right)
            Report(problems, what, size.cx + 2 * scale(kGroupCaptionIndentAt96), client.right);
        break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        const int mark = MulDiv(GetSystemMetrics(SM_CXMENUCHECK), static_cast<int>(scale.Dpi()),
                                static_cast<int>(SystemDpi()));
        const int needed = mark + scale(kMarkGapAt96) + size.cx;
        if (needed > client.right)
            Report(problems, what, needed, client.right);
        if (size.cy > client.bottom)
            Report(problems, what + L" (height)", size.cy, client.bottom);
        break;
    }
    default:  // push buttons
        if (size.cx > client.right)
            Report(problems, what, size.cx, client.right);
        if (size.cy > client.bottom)
            Report(problems, what + L" (height)", size.cy, client.bottom);
        break;
    }
}

void CheckInsideParent(HWND control, std::vector<std::string>& problems)
{
    HWND parent = GetParent(control);
    RECT area{};
    RECT place{};
    GetClientRect(parent, &area);
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    if (place.left < 0 || place.top < 0 || place.right > area.right || place.bottom > area.bottom)
        problems.push_back(Narrow(L"\"" + WindowText(control) + L"\" (" + ClassOf(control) +
                                  L") is outside its parent's client area"));
}

struct TWalk {
    TDpiScale Scale;
    std::vector<std::string>* Problems;
};

BOOL CALLBACK CheckChild(HWND child, LPARAM data)
{
    auto& walk = *reinterpret_cast<TWalk*>(data);
    CheckText(child, walk.Scale, *walk.Problems);
    CheckInsideParent(child, *walk.Problems);
    return TRUE;
}

} // namespace

std::vector<std::string> TextFitProblems(HWND window, UINT dpi)
{
    std::vector<std::string> problems;
    TWalk walk{TDpiScale(dpi != 0 ? dpi : DpiOfWindow(window)), &problems};
    EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(&walk));
    return problems;
}

void SendDpiChange(HWND window, UINT dpi, int clientWidth, int clientHeight)
{
    // The frame the window has now around the new client area: under Wine the
    // frame stays drawn at the system's DPI whatever the window's layout is
    // (measured: with the frame AdjustWindowRectExForDpi gives for the new
    // DPI the client area came out 9 to 18 pixels too short or too tall).
    const TDpiScale scale(dpi);
    RECT place{};
    RECT client{};
    GetWindowRect(window, &place);
    GetClientRect(window, &client);
    const int frameWidth = (place.right - place.left) - client.right;
    const int frameHeight = (place.bottom - place.top) - client.bottom;
    RECT suggested{place.left, place.top, place.left + scale(clientWidth) + frameWidth,
                   place.top + scale(clientHeight) + frameHeight};
    SendMessageW(window, kWmDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

void SendDpiChangeForFrame(HWND window, UINT dpi, int frameWidth, int frameHeight)
{
    const TDpiScale scale(dpi);
    RECT place{};
    GetWindowRect(window, &place);
    RECT suggested{place.left, place.top, place.left + scale(frameWidth), place.top + scale(frameHeight)};
    SendMessageW(window, kWmDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

UINT OtherTestDpi(UINT dpi) { return dpi == 192 ? 144 : 192; }

RECT PlaceInParent(HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

UINT RequestedTestDpi()
{
    const char* value = std::getenv("TARNIX_TEST_DPI");
    return value != nullptr && std::atoi(value) > 0 ? static_cast<UINT>(std::atoi(value)) : kLayoutDpi;
}

} // namespace tarnix::test
