// The window at the display's DPI: the process is DPI aware as the
// program's manifest makes it, every text shows whole in its control, every
// control lies inside its parent, and the client area is the 96-DPI one in
// proportion. tests/support/at-dpi runs these tests at 144 and 192 DPI; the
// ordinary run is the 96-DPI one.
#include "FormMain.h"
#include "TestSupport.h"
#include "TextFit.h"

#include <tarnix/TDpiScale.h>

#include <gtest/gtest.h>

using namespace codecprefs;
using namespace tarnix::test;

namespace {

TEST(DisplayScale, CodecWindowTextsFitAndItsClientAreaIsInProportion)
{
    tarnix::MakeProcessDpiAware();
    const tarnix::TDpiScale scale(RequestedTestDpi());
    TempDir dir;
    TFormMain form(Narrow(dir.Path()));
    HWND window = form.Handle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(tarnix::DpiOfWindow(window), scale.Dpi()) << "the window is not at the DPI this run is for";
    for (const std::string& problem : TextFitProblems(window))
        ADD_FAILURE() << problem;
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, scale(TFormMain::kClientWidth));
    EXPECT_EQ(client.bottom, scale(TFormMain::kClientHeight));
}

TEST(DisplayScale, CodecWindowMovedToAnotherDpiTakesItsLayoutAndFont)
{
    tarnix::MakeProcessDpiAware();
    const tarnix::TDpiScale other(OtherTestDpi(RequestedTestDpi()));
    TempDir dir;
    TFormMain form(Narrow(dir.Path()));
    HWND window = form.Handle();
    ASSERT_NE(window, nullptr);
    SendDpiChange(window, other.Dpi(), TFormMain::kClientWidth, TFormMain::kClientHeight);
    for (const std::string& problem : TextFitProblems(window, other.Dpi()))
        ADD_FAILURE() << problem;
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, other(TFormMain::kClientWidth));
    EXPECT_EQ(client.bottom, other(TFormMain::kClientHeight));
    // "Apply" at its place: 265, 356, 55 x 21 at 96 DPI.
    HWND apply = GetDlgItem(window, ButtonApplay);
    ASSERT_NE(apply, nullptr);
    const RECT place = PlaceInParent(apply);
    EXPECT_EQ(place.left, other(265));
    EXPECT_EQ(place.top, other(356));
    EXPECT_EQ(place.right - place.left, other(55));
    EXPECT_EQ(place.bottom - place.top, other(21));
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(apply, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, other.FontHeightOfPoints(8));
}

} // namespace
