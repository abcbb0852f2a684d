// The converter's windows at the display's DPI: the process is DPI aware as
// the program's manifest makes it, every text shows whole in its control,
// every control lies inside its parent, and the sizes are the 96-DPI ones in
// proportion. tests/support/at-dpi runs these tests at 144 and 192 DPI; the
// ordinary run is the 96-DPI one.
#include "JobsUiFixture.h"
#include "TDialogScript.h"
#include "TItemEditForm.h"
#include "TextFit.h"
#include "UiFont.h"

#include <tarnix/TDpiScale.h>

#include <gtest/gtest.h>

#include <commctrl.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

class DisplayScaleTest : public JobsUiTest {
protected:
    DisplayScaleTest()
    {
        MakeProcessDpiAware();
        scale = TDpiScale(RequestedTestDpi());
    }

    void ExpectAtRequestedDpi(HWND window)
    {
        EXPECT_EQ(DpiOfWindow(window), scale.Dpi()) << "the window is not at the DPI this run is for";
        for (const std::string& problem : TextFitProblems(window))
            ADD_FAILURE() << problem;
    }

    // The height of the font `control` draws with.
    static LONG FontHeight(HWND control)
    {
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    }

    TDpiScale scale;
    TDialogScript dialogs;
};

TEST_F(DisplayScaleTest, MainWindowTextsFitAndItsSizeIsInProportion)
{
    Create();
    HWND window = Form().Handle();
    ExpectAtRequestedDpi(window);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, scale(TMainForm::kWidth));
    EXPECT_EQ(frame.bottom - frame.top, scale(TMainForm::kHeight));
    // The list and the buttons at their places in proportion: 8 pixels of
    // margin and 75 x 25 buttons at 96 DPI.
    const RECT list = PlaceInParent(C(TMainForm::ListView));
    EXPECT_EQ(list.left, scale(8));
    EXPECT_EQ(list.top, scale(8));
    const RECT close = PlaceInParent(C(TMainForm::AbortButton));
    EXPECT_EQ(close.right - close.left, scale(75));
    EXPECT_EQ(close.bottom - close.top, scale(25));
    EXPECT_EQ(FontHeight(C(TMainForm::AbortButton)), scale(kFormFontHeight));
}

TEST_F(DisplayScaleTest, MainWindowMovedToAnotherDpiTakesItsLayoutAndFont)
{
    Create();
    HWND window = Form().Handle();
    const TDpiScale other(OtherTestDpi(scale.Dpi()));
    SendDpiChangeForFrame(window, other.Dpi(), TMainForm::kWidth, TMainForm::kHeight);
    for (const std::string& problem : TextFitProblems(window, other.Dpi()))
        ADD_FAILURE() << problem;
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.right - frame.left, other(TMainForm::kWidth));
    const RECT close = PlaceInParent(C(TMainForm::AbortButton));
    EXPECT_EQ(close.right - close.left, other(75));
    EXPECT_EQ(close.bottom - close.top, other(25));
    EXPECT_EQ(FontHeight(C(TMainForm::AbortButton)), other(kFormFontHeight));
    EXPECT_EQ(ListView_GetColumnWidth(C(TMainForm::ListView), TMainForm::ColumnOutput), other(200));
}

TEST_F(DisplayScaleTest, JobDialogTextsFitAndItsClientAreaIsInProportion)
{
    TConvertJobItem job;
    job.Source = L"C:\\movies\\clip.tpat";
    job.Output = L"C:\\movies\\clip_tpat_tarnix.avi";
    job.Summary.Size = RX_SIZE_SOURCE_SUMMARY;
    job.Summary.StreamKinds = RX_KIND_VIDEO | RX_KIND_AUDIO;
    job.ExportVideo = job.ExportAudio = job.Reference = true;
    TItemEditForm form(prompt, nullptr);
    form.Caption = L"Add Job";
    form.Job = &job;
    bool checked = false;
    dialogs.OnNextDialog([&](HWND dialog) {
        checked = true;
        ExpectAtRequestedDpi(dialog);
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, scale(TItemEditForm::kClientWidth));
        EXPECT_EQ(client.bottom, scale(TItemEditForm::kClientHeight));
        DialogClick(dialog, TItemEditForm::CancelButton);
    });
    form.ShowModal();
    EXPECT_TRUE(checked);
}

TEST_F(DisplayScaleTest, JobDialogMovedToAnotherDpiTakesItsLayoutAndFont)
{
    TConvertJobItem job;
    job.Source = L"C:\\movies\\clip.tpat";
    job.Summary.Size = RX_SIZE_SOURCE_SUMMARY;
    job.Summary.StreamKinds = RX_KIND_VIDEO;
    job.ExportVideo = true;
    TItemEditForm form(prompt, nullptr);
    form.Job = &job;
    const TDpiScale other(OtherTestDpi(scale.Dpi()));
    bool checked = false;
    dialogs.OnNextDialog([&](HWND dialog) {
        checked = true;
        SendDpiChange(dialog, other.Dpi(), TItemEditForm::kClientWidth, TItemEditForm::kClientHeight);
        for (const std::string& problem : TextFitProblems(dialog, other.Dpi()))
            ADD_FAILURE() << problem;
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, other(TItemEditForm::kClientWidth));
        // "Browse" at its place: 329, 35, 67 x 23 at 96 DPI.
        const RECT browse = PlaceInParent(GetDlgItem(dialog, TItemEditForm::OutputButton));
        EXPECT_EQ(browse.left, other(329));
        EXPECT_EQ(browse.top, other(35));
        EXPECT_EQ(browse.right - browse.left, other(67));
        EXPECT_EQ(FontHeight(GetDlgItem(dialog, TItemEditForm::OutputButton)), other(kFormFontHeight));
        DialogClick(dialog, TItemEditForm::CancelButton);
    });
    form.ShowModal();
    EXPECT_TRUE(checked);
}

} // namespace
