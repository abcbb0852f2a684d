// The dialog at the display's DPI: the process is DPI aware as the
// program's manifest makes it, every caption shows whole in its control and
// the title in the title bar, every control lies inside the window, and the
// client area is the 96-DPI one in proportion. tests/support/at-dpi runs
// these tests at 144 and 192 DPI; the ordinary run is the 96-DPI one.
#include "FormWindow.h"
#include "SpeakerDialog.h"
#include "TestSupport.h"
#include "TextFit.h"

#include <tarnix/GdiScope.h>
#include <tarnix/TDpiScale.h>
#include <tarnix/WindowText.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace speakerset;
using namespace tarnix::test;

namespace {

// The radio boxes lie on the form beside the group box they belong to
// (not inside it as children): each must stay within the group box's frame.
void ExpectChoicesInsideTheGroupBox(HWND window)
{
    RECT group{};
    std::vector<std::pair<std::wstring, RECT>> choices;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR type = GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_GROUPBOX)
            group = PlaceInParent(child);
        else if (type == BS_AUTORADIOBUTTON)
            choices.emplace_back(tarnix::WindowText(child), PlaceInParent(child));
    }
    EXPECT_EQ(choices.size(), 7u);
    for (const auto& [caption, place] : choices) {
        EXPECT_TRUE(place.left >= group.left && place.top >= group.top && place.right <= group.right &&
                    place.bottom <= group.bottom)
            << Narrow(caption) << " runs past the group box";
    }
}

// The dialog's client area at 96 DPI.
constexpr int kClientWidth = 329;
constexpr int kClientHeight = 169;

TEST(DisplayScale, SpeakerDialogTextsFitAndItsClientAreaIsInProportion)
{
    tarnix::MakeProcessDpiAware();
    const tarnix::TDpiScale scale(RequestedTestDpi());
    ScratchRegistry registry;
    registry.Redirect(HKEY_LOCAL_MACHINE);
    HWND window = TSpeakerDialog::NewSpeakerDialog(GetModuleHandleW(nullptr), TSpeakerStore())->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(tarnix::DpiOfWindow(window), scale.Dpi()) << "the window is not at the DPI this run is for";
    for (const std::string& problem : TextFitProblems(window))
        ADD_FAILURE() << problem;
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, scale(kClientWidth));
    EXPECT_EQ(client.bottom, scale(kClientHeight));
    ExpectChoicesInsideTheGroupBox(window);

    // The title in the caption font, beside the icon and the close box.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    tarnix::ScopedGdiObject captionFont(CreateFontIndirectW(&metrics.lfCaptionFont));
    const std::wstring title = tarnix::WindowText(window);
    SIZE text{};
    {
        const tarnix::ScopedGetDC dc(window);
        const tarnix::ScopedSelectObject font(dc.get(), captionFont.get());
        GetTextExtentPoint32W(dc.get(), title.c_str(), static_cast<int>(title.size()), &text);
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_LE(text.cx + GetSystemMetrics(SM_CXSMICON) + 2 * GetSystemMetrics(SM_CXSIZE), frame.right - frame.left)
        << "the title is cut";
    DestroyWindow(window);
    TFormWindow::ProcessPendingMessages(window);
}

TEST(DisplayScale, SpeakerDialogMovedToAnotherDpiTakesItsLayoutAndFont)
{
    tarnix::MakeProcessDpiAware();
    const tarnix::TDpiScale scale(RequestedTestDpi());
    const tarnix::TDpiScale other(OtherTestDpi(scale.Dpi()));
    ScratchRegistry registry;
    registry.Redirect(HKEY_LOCAL_MACHINE);
    HWND window = TSpeakerDialog::NewSpeakerDialog(GetModuleHandleW(nullptr), TSpeakerStore())->Window();
    ASSERT_NE(window, nullptr);
    HWND ok = FindWindowExW(window, nullptr, L"Button", L"&OK");
    ASSERT_NE(ok, nullptr);
    LOGFONTW before{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(ok, WM_GETFONT, 0, 0)), sizeof before, &before);

    SendDpiChange(window, other.Dpi(), kClientWidth, kClientHeight);
    for (const std::string& problem : TextFitProblems(window, other.Dpi()))
        ADD_FAILURE() << problem;
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, other(kClientWidth));
    EXPECT_EQ(client.bottom, other(kClientHeight));
    ExpectChoicesInsideTheGroupBox(window);
    // OK at its place: 64, 136, 72 x 25 at 96 DPI.
    const RECT place = PlaceInParent(ok);
    EXPECT_EQ(place.left, other(64));
    EXPECT_EQ(place.top, other(136));
    EXPECT_EQ(place.right - place.left, other(72));
    EXPECT_EQ(place.bottom - place.top, other(25));
    LOGFONTW after{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(ok, WM_GETFONT, 0, 0)), sizeof after, &after);
    EXPECT_EQ(after.lfHeight, MulDiv(before.lfHeight, static_cast<int>(other.Dpi()), static_cast<int>(scale.Dpi())));
    DestroyWindow(window);
    TFormWindow::ProcessPendingMessages(window);
}

} // namespace
