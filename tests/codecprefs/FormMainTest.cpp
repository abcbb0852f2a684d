// The "Zentrope" window, created in this process under the virtual display
// with a temporary codec directory, driven by the messages its controls
// send.
#include "CodecFiles.h"
#include "FormMain.h"

#include "TMessageBoxWatch.h"
#include "TestSupport.h"

#include <tarnix/GdiScope.h>
#include <tarnix/SystemErrorText.h>
#include <tarnix/UniqueHandle.h>
#include <tarnix/WindowText.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace codecprefs;
using namespace codecprefs::test;
using tarnix::test::Narrow;
using tarnix::test::ReadFileBytes;
using tarnix::test::TempDir;
using tarnix::test::Widen;
using tarnix::test::WriteFileBytes;

namespace {

constexpr ControlId kButtons[kCodecCount] = {RadioButtonMPEG4, RadioButtonDivXLo, RadioButtonDivXFast};

// Codec files with values that tell them apart: 911 kbps / 40 / 5,
// 6000 / 70 / 10, 3 / 0 / 250.
const TCodecSettings kCodecValues[kCodecCount] = {{0x70, 0x8C, 40, 5}, {0x70, 0xB7, 70, 10}, {0x00, 0x07, 0, 250}};

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class FormMainTest : public testing::Test {
protected:
    ~FormMainTest() override
    {
        form.reset();
        Pump();
    }

    std::wstring FileOf(int codec) const { return dir.File(Widen(kCodecs[codec].FileName)); }
    void PutCodecs(std::initializer_list<int> codecs) const
    {
        for (int c : codecs)
            WriteFileBytes(FileOf(c), CodecFileBytes(c, kCodecValues[c]));
    }
    std::string Bytes(int codec) const { return ReadFileBytes(FileOf(codec)); }

    // The window as the program makes it, not yet shown.
    void Create() { form = std::make_unique<TFormMain>(Narrow(dir.Path())); }
    // The window shown and activated for the first time.
    void Start()
    {
        Create();
        ShowWindow(form->Handle(), SW_SHOW);
        Pump();
    }

    HWND C(ControlId id) const { return form->Control(id); }
    std::wstring Text(ControlId id) const { return tarnix::WindowText(C(id)); }
    bool Enabled(ControlId id) const { return IsWindowEnabled(C(id)) != FALSE; }
    bool Checked(ControlId id) const { return SendMessageW(C(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    int Position(ControlId bar) const
    {
        SCROLLINFO si{sizeof si, SIF_POS | SIF_RANGE};
        GetScrollInfo(C(bar), SB_CTL, &si);
        return si.nPos;
    }
    void Click(ControlId id) const
    {
        SendMessageW(C(id), BM_CLICK, 0, 0);
        Pump();
    }
    void Scroll(ControlId bar, int code, int position = 0) const
    {
        SendMessageW(GetParent(C(bar)), WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(C(bar)));
    }
    void MoveTo(ControlId bar, int position) const { Scroll(bar, SB_THUMBPOSITION, position); }
    void Type(const wchar_t* text) const { SetWindowTextW(C(EditKeyFrame), text); }

    // The three shown values: data rate, quality, keyframe text.
    void ExpectShown(int rate, int quality, const std::wstring& keyFrame) const
    {
        EXPECT_EQ(Position(ScrollBarDataRate), rate);
        EXPECT_EQ(Position(ScrollBarQuality), quality);
        EXPECT_EQ(Text(EditKeyFrame), keyFrame);
        EXPECT_EQ(Text(LabelDataRate), rate <= 3 ? L"3.141592654" : std::to_wstring(rate));
        EXPECT_EQ(Text(LabelCompressionControl), std::to_wstring(quality));
    }

    // Exactly one message box came, in the window's caption, naming the
    // codec's file and the system's reason for `error`.
    void ExpectOneRefusal(const tarnix::test::TMessageBoxWatch& boxes, int codec, DWORD error) const
    {
        const std::vector<tarnix::test::TSeenMessageBox> seen = boxes.Seen();
        ASSERT_EQ(seen.size(), 1u) << "one message box for the refused write";
        EXPECT_EQ(seen[0].Caption, L"Zentrope");
        EXPECT_NE(seen[0].Text.find(FileOf(codec)), std::wstring::npos) << Narrow(seen[0].Text);
        EXPECT_NE(seen[0].Text.find(tarnix::SystemErrorText(error)), std::wstring::npos) << Narrow(seen[0].Text);
        EXPECT_EQ(seen[0].Text.find(L"saved"), std::wstring::npos) << Narrow(seen[0].Text);
    }

    TempDir dir;
    std::unique_ptr<TFormMain> form;
};

RECT RectInParent(HWND hwnd)
{
    RECT rc;
    GetWindowRect(hwnd, &rc);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

} // namespace

TEST_F(FormMainTest, WindowFrame)
{
    Create();
    wchar_t caption[64] = {};
    GetWindowTextW(form->Handle(), caption, 64);
    EXPECT_STREQ(caption, L"Zentrope");
    RECT client;
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(client.right, 324);
    EXPECT_EQ(client.bottom, 381);
    const LONG_PTR style = GetWindowLongPtrW(form->Handle(), GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "not resizable";
    EXPECT_NE(style & WS_CAPTION, 0);

    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(C(Label6), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(tarnix::ScopedGetDC(nullptr).get(), LOGPIXELSY), 72));
    LOGFONTW bold{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(C(Label5), WM_GETFONT, 0, 0)), sizeof bold, &bold);
    EXPECT_GE(bold.lfWeight, FW_BOLD);
    EXPECT_STREQ(bold.lfFaceName, L"MS Sans Serif");
}

TEST_F(FormMainTest, EveryControlInItsPlace)
{
    struct Row {
        ControlId id;
        ControlId parent;  // ControlIdEnd: the window
        int left, top, width, height;
        const wchar_t* text;
        const wchar_t* className;
    };
    const Row rows[] = {
        {PanelTitle, ControlIdEnd, 3, 2, 317, 67, L"", nullptr},
        {Label5, PanelTitle, 7, 4, 47, 13, L"NOTE!!!", L"Static"},
        {Label6, PanelTitle, 14, 20, 243, 13, L"ANY CHANGES MADE HERE ARE PERMANENT,", L"Static"},
        {Label7, PanelTitle, 14, 34, 266, 13, L"AND WILL AFFECT ALL SOFTWARE USING  ANY OF ", L"Static"},
        {Label8, PanelTitle, 14, 48, 139, 13, L"THE FOLLOWING CODECS.", L"Static"},
        {GroupBoxOptions, ControlIdEnd, 3, 72, 317, 43, L" Options ", L"Button"},
        {Label3, GroupBoxOptions, 10, 20, 73, 13, L"Keyframe every", L"Static"},
        {EditKeyFrame, GroupBoxOptions, 86, 18, 33, 21, L"3", L"Edit"},
        {Label4, GroupBoxOptions, 124, 20, 66, 13, L"seconds (VKI)", L"Static"},
        {GroupBoxCompressionControl, ControlIdEnd, 3, 118, 317, 69, L" Compression Control ", L"Button"},
        {Label1, GroupBoxCompressionControl, 10, 28, 58, 13, L"Smoothness", L"Static"},
        {LabelCompressionControl, GroupBoxCompressionControl, 136, 26, 18, 13, L"100", L"Static"},
        {Label2, GroupBoxCompressionControl, 260, 28, 45, 13, L"Crispness", L"Static"},
        {ScrollBarQuality, GroupBoxCompressionControl, 12, 44, 295, 16, L"", L"ScrollBar"},
        {GroupBoxDataRate, ControlIdEnd, 3, 190, 317, 63, L" Data Rate (Kilobits Per Second) ", L"Button"},
        {LabelDataRate, GroupBoxDataRate, 136, 18, 24, 13, L"6000", L"Static"},
        {ScrollBarDataRate, GroupBoxDataRate, 10, 35, 297, 16, L"", L"ScrollBar"},
        {GroupBoxCodecs, ControlIdEnd, 3, 258, 317, 91, L" Available Codecs ", L"Button"},
        {RadioButtonMPEG4, GroupBoxCodecs, 10, 22, 247, 17, L"Microsoft MPEG-4 Video Codec V1/V2/V3", L"Button"},
        {RadioButtonDivXLo, GroupBoxCodecs, 10, 44, 297, 17, L"DivX ;-) MPEG-4 DVD Video Codec (Low Motion)",
         L"Button"},
        {RadioButtonDivXFast, GroupBoxCodecs, 10, 64, 301, 17, L"DivX ;-) MPEG-4 DVD Video Codec (Fast Motion)",
         L"Button"},
        {ButtonApplay, ControlIdEnd, 265, 356, 55, 21, L"Apply", L"Button"},
    };
    Create();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        HWND hwnd = C(row.id);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(GetParent(hwnd), row.parent == ControlIdEnd ? form->Handle() : C(row.parent));
        RECT rc = RectInParent(hwnd);
        EXPECT_EQ(rc.left, row.left);
        EXPECT_EQ(rc.top, row.top);
        EXPECT_EQ(rc.right - rc.left, row.width);
        EXPECT_EQ(rc.bottom - rc.top, row.height);
        EXPECT_EQ(Text(row.id), row.text);
        if (row.className) {
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            EXPECT_EQ(_wcsicmp(cls, row.className), 0) << Narrow(cls);
        }
        EXPECT_TRUE(IsWindowVisible(hwnd) || !IsWindowVisible(form->Handle()));
    }
    // Alignments and kinds.
    auto style = [&](ControlId id) { return GetWindowLongPtrW(C(id), GWL_STYLE); };
    EXPECT_EQ(style(LabelCompressionControl) & SS_TYPEMASK, SS_CENTER);
    EXPECT_EQ(style(LabelDataRate) & SS_TYPEMASK, SS_CENTER);
    EXPECT_EQ(style(Label2) & SS_TYPEMASK, SS_RIGHT);
    EXPECT_EQ(style(ScrollBarQuality) & SBS_VERT, 0);
    for (ControlId id : {GroupBoxOptions, GroupBoxCompressionControl, GroupBoxDataRate, GroupBoxCodecs})
        EXPECT_EQ(style(id) & BS_TYPEMASK, BS_GROUPBOX);
    for (ControlId id : kButtons)
        EXPECT_EQ(style(id) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(SendMessageW(C(EditKeyFrame), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE) << "no length limit";
}

TEST_F(FormMainTest, StartState)
{
    Create();
    EXPECT_EQ(Text(EditKeyFrame), L"3");
    EXPECT_EQ(Position(ScrollBarQuality), 100);
    EXPECT_EQ(Position(ScrollBarDataRate), 6000);
    EXPECT_EQ(Text(LabelCompressionControl), L"100");
    EXPECT_EQ(Text(LabelDataRate), L"6000");
    for (ControlId id : kButtons) {
        EXPECT_FALSE(Enabled(id));
        EXPECT_FALSE(Checked(id));
    }
    EXPECT_FALSE(Enabled(ButtonApplay));

    struct Range {
        ControlId bar;
        int min, max;
    };
    for (Range r : {Range{ScrollBarQuality, 0, 100}, Range{ScrollBarDataRate, 3, 6000}}) {
        SCROLLINFO si{sizeof si, SIF_RANGE};
        GetScrollInfo(C(r.bar), SB_CTL, &si);
        EXPECT_EQ(si.nMin, r.min);
        EXPECT_EQ(si.nMax, r.max);
    }
}

TEST_F(FormMainTest, TabOrder)
{
    Create();
    std::vector<HWND> children;
    for (HWND h = GetWindow(form->Handle(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        children.push_back(h);
    const std::vector<HWND> expected = {C(GroupBoxDataRate), C(GroupBoxCodecs), C(GroupBoxCompressionControl),
                                        C(GroupBoxOptions),  C(PanelTitle),     C(ButtonApplay)};
    EXPECT_EQ(children, expected);
    std::vector<HWND> codecs;
    for (HWND h = GetWindow(C(GroupBoxCodecs), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        codecs.push_back(h);
    EXPECT_EQ(codecs, (std::vector<HWND>{C(RadioButtonMPEG4), C(RadioButtonDivXLo), C(RadioButtonDivXFast)}));
    // Tab moves from the keyframe field on through the window's controls.
    EXPECT_EQ(GetNextDlgTabItem(form->Handle(), C(ScrollBarDataRate), FALSE), C(ScrollBarQuality));
    EXPECT_EQ(GetNextDlgTabItem(form->Handle(), C(ScrollBarQuality), FALSE), C(EditKeyFrame));
}

TEST_F(FormMainTest, OnlyTheLowMotionCodecPresent)
{
    PutCodecs({1});
    Start();
    EXPECT_FALSE(Enabled(RadioButtonMPEG4));
    EXPECT_TRUE(Enabled(RadioButtonDivXLo));
    EXPECT_FALSE(Enabled(RadioButtonDivXFast));
    EXPECT_FALSE(Checked(RadioButtonMPEG4));
    EXPECT_TRUE(Checked(RadioButtonDivXLo));
    EXPECT_FALSE(Checked(RadioButtonDivXFast));
    ExpectShown(6000, 70, L"10");
    EXPECT_FALSE(Enabled(ButtonApplay));
}

// Checked inside one activation, without pumping messages: other test
// processes' windows on the same display may take the activation away.
TEST_F(FormMainTest, KeyFrameFieldHasTheFocusFirst)
{
    PutCodecs({0});
    Create();
    ShowWindow(form->Handle(), SW_SHOW);
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), C(EditKeyFrame));
    // Activation comes back to the control that had the focus.
    SetFocus(C(ScrollBarQuality));
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), C(ScrollBarQuality));
}

TEST_F(FormMainTest, AllCodecsPresentTheFirstIsChosen)
{
    PutCodecs({0, 1, 2});
    Start();
    for (ControlId id : kButtons)
        EXPECT_TRUE(Enabled(id));
    EXPECT_TRUE(Checked(RadioButtonMPEG4));
    EXPECT_FALSE(Checked(RadioButtonDivXLo));
    EXPECT_FALSE(Checked(RadioButtonDivXFast));
    ExpectShown(911, 40, L"5");
    EXPECT_FALSE(Enabled(ButtonApplay));
}

TEST_F(FormMainTest, NoCodecFileNeverEnablesApply)
{
    Start();
    for (ControlId id : kButtons) {
        EXPECT_FALSE(Enabled(id));
        EXPECT_FALSE(Checked(id));
    }
    ExpectShown(6000, 100, L"3");
    Scroll(ScrollBarDataRate, SB_LINELEFT);
    Scroll(ScrollBarQuality, SB_PAGELEFT);
    Type(L"12");
    ExpectShown(5999, 95, L"12");
    EXPECT_FALSE(Enabled(ButtonApplay));
    // A codec that appears later is not looked for again.
    PutCodecs({0});
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(form->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    Pump();
    EXPECT_FALSE(Enabled(RadioButtonMPEG4));
    Type(L"13");
    EXPECT_FALSE(Enabled(ButtonApplay));
}

TEST_F(FormMainTest, ScanRunsOnceAtTheFirstActivation)
{
    PutCodecs({2});
    Create();
    EXPECT_FALSE(Enabled(RadioButtonDivXFast)) << "nothing is looked for before the window shows";
    ShowWindow(form->Handle(), SW_SHOW);
    Pump();
    EXPECT_TRUE(Checked(RadioButtonDivXFast));
    PutCodecs({0});
    // Another window of this program takes the activation, then gives it
    // back.
    HWND other = CreateWindowExW(0, L"Static", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(other);
    Pump();
    SetActiveWindow(form->Handle());
    Pump();
    DestroyWindow(other);
    Pump();
    EXPECT_FALSE(Enabled(RadioButtonMPEG4));
    EXPECT_TRUE(Checked(RadioButtonDivXFast));
}

TEST_F(FormMainTest, LowestDataRateShowsPi)
{
    Start();
    Scroll(ScrollBarDataRate, SB_LEFT);
    EXPECT_EQ(Position(ScrollBarDataRate), 3);
    EXPECT_EQ(Text(LabelDataRate), L"3.141592654");
    // The label widens around its centre to show the whole text.
    RECT rc = RectInParent(C(LabelDataRate));
    EXPECT_GT(rc.right - rc.left, 24);
    EXPECT_LE(std::abs((rc.left + rc.right) - (136 + 136 + 24)), 1);
    Scroll(ScrollBarDataRate, SB_LINERIGHT);
    EXPECT_EQ(Text(LabelDataRate), L"4");
    Scroll(ScrollBarDataRate, SB_LINELEFT);
    Scroll(ScrollBarDataRate, SB_LINELEFT);  // stays at the minimum
    EXPECT_EQ(Position(ScrollBarDataRate), 3);
    EXPECT_EQ(Text(LabelDataRate), L"3.141592654");
}

TEST_F(FormMainTest, ScrollSteps)
{
    Start();
    struct Step {
        ControlId bar;
        int code;
        int thumb;
        int expected;
    };
    const Step steps[] = {
        {ScrollBarDataRate, SB_PAGELEFT, 0, 5950},  {ScrollBarDataRate, SB_LINELEFT, 0, 5949},
        {ScrollBarDataRate, SB_THUMBTRACK, 1234, 1234}, {ScrollBarDataRate, SB_THUMBPOSITION, 2, 3},
        {ScrollBarDataRate, SB_PAGERIGHT, 0, 53},   {ScrollBarDataRate, SB_RIGHT, 0, 6000},
        {ScrollBarDataRate, SB_PAGERIGHT, 0, 6000}, {ScrollBarQuality, SB_PAGELEFT, 0, 95},
        {ScrollBarQuality, SB_LINELEFT, 0, 94},     {ScrollBarQuality, SB_LEFT, 0, 0},
        {ScrollBarQuality, SB_PAGELEFT, 0, 0},      {ScrollBarQuality, SB_LINERIGHT, 0, 1},
        {ScrollBarQuality, SB_THUMBTRACK, 150, 100},
    };
    for (const Step& s : steps) {
        Scroll(s.bar, s.code, s.thumb);
        EXPECT_EQ(Position(s.bar), s.expected) << s.bar << " " << s.code;
    }
    EXPECT_EQ(Text(LabelCompressionControl), L"100");
    EXPECT_EQ(Text(LabelDataRate), L"6000");
}

TEST_F(FormMainTest, ChangesEnableApply)
{
    PutCodecs({0});
    WriteFileBytes(FileOf(1), RandomBytes(64, 1));  // present but too short to read
    Start();
    struct Change {
        const char* what;
        std::function<void()> act;
    };
    const Change changes[] = {
        {"data rate", [this] { Scroll(ScrollBarDataRate, SB_LINELEFT); }},
        {"quality", [this] { Scroll(ScrollBarQuality, SB_LINELEFT); }},
        {"keyframe", [this] { Type(L"7"); }},
    };
    for (const Change& c : changes) {
        Click(RadioButtonDivXLo);  // the read fails, Apply goes off all the same
        Click(RadioButtonMPEG4);
        ASSERT_FALSE(Enabled(ButtonApplay)) << c.what;
        c.act();
        EXPECT_TRUE(Enabled(ButtonApplay)) << c.what;
    }
    // Scrolling at a limit changes nothing, so nothing is enabled.
    Scroll(ScrollBarQuality, SB_RIGHT);
    Scroll(ScrollBarDataRate, SB_LEFT);
    Click(RadioButtonDivXLo);
    ASSERT_FALSE(Enabled(ButtonApplay));
    Scroll(ScrollBarQuality, SB_RIGHT);
    Scroll(ScrollBarQuality, SB_LINERIGHT);
    Scroll(ScrollBarDataRate, SB_LINELEFT);
    EXPECT_FALSE(Enabled(ButtonApplay));
}

TEST_F(FormMainTest, ChoosingAnotherCodecDiscardsChanges)
{
    PutCodecs({0, 2});
    const std::string before0 = Bytes(0);
    Start();
    ExpectShown(911, 40, L"5");
    Scroll(ScrollBarDataRate, SB_PAGERIGHT);
    Type(L"77");
    ASSERT_TRUE(Enabled(ButtonApplay));

    Click(RadioButtonDivXFast);
    EXPECT_TRUE(Checked(RadioButtonDivXFast));
    EXPECT_FALSE(Checked(RadioButtonMPEG4));
    ExpectShown(3, 0, L"250");
    EXPECT_FALSE(Enabled(ButtonApplay));

    Click(RadioButtonMPEG4);
    ExpectShown(911, 40, L"5");
    EXPECT_FALSE(Enabled(ButtonApplay));
    EXPECT_EQ(Difference(Bytes(0), before0), "");
}

TEST_F(FormMainTest, ApplyWritesTheCheckedCodec)
{
    PutCodecs({0, 1, 2});
    const std::string before0 = Bytes(0), before1 = Bytes(1), before2 = Bytes(2);
    Start();
    Click(RadioButtonDivXLo);
    MoveTo(ScrollBarDataRate, 1000);
    MoveTo(ScrollBarQuality, 33);
    Type(L"20");
    ASSERT_TRUE(Enabled(ButtonApplay));
    Click(ButtonApplay);
    EXPECT_FALSE(Enabled(ButtonApplay));

    const std::string after1 = Bytes(1);
    std::string where;
    EXPECT_TRUE(SameOutsideSettings(before1, after1, where)) << where;
    const TCodecSettings s = SettingsIn(after1);
    EXPECT_EQ(s.DataRateLow, 0x3F);
    EXPECT_EQ(s.DataRateHigh, 0x8F);
    EXPECT_EQ(s.Compression, 33);
    EXPECT_EQ(s.KeyFrame, 20);
    EXPECT_EQ(Difference(Bytes(0), before0), "");
    EXPECT_EQ(Difference(Bytes(2), before2), "");

    Click(RadioButtonDivXFast);
    Click(RadioButtonDivXLo);
    ExpectShown(1000, 33, L"20");
    EXPECT_FALSE(Enabled(ButtonApplay));
}

TEST_F(FormMainTest, ApplyStoresTheDataRateCodes)
{
    PutCodecs({0});
    Start();
    struct Row {
        int rate;
        std::uint8_t low, high;
    };
    for (Row row : {Row{6000, 0x70, 0xB7}, Row{4096, 0x00, 0xB0}, Row{3, 0x00, 0x07}, Row{4, 0x01, 0x0F}}) {
        MoveTo(ScrollBarDataRate, row.rate == 6000 ? 5999 : 6000);
        MoveTo(ScrollBarDataRate, row.rate);
        Click(ButtonApplay);
        const TCodecSettings s = SettingsIn(Bytes(0));
        EXPECT_EQ(s.DataRateLow, row.low) << row.rate;
        EXPECT_EQ(s.DataRateHigh, row.high) << row.rate;
        MoveTo(ScrollBarDataRate, 100);
        ASSERT_TRUE(form->ShowCodecSettings(0));
        EXPECT_EQ(Position(ScrollBarDataRate), row.rate);
    }
}

TEST_F(FormMainTest, ClickingTheCheckedCodecReadsNothing)
{
    PutCodecs({0, 1});
    Start();
    // The file changes behind the program's back, and a value is moved.
    WriteFileBytes(FileOf(0), CodecFileBytes(0, {0x00, 0xB0, 90, 1}));
    Scroll(ScrollBarQuality, SB_LINELEFT);
    ASSERT_TRUE(Enabled(ButtonApplay));
    Click(RadioButtonMPEG4);
    EXPECT_TRUE(Checked(RadioButtonMPEG4));
    ExpectShown(911, 39, L"5");
    EXPECT_TRUE(Enabled(ButtonApplay)) << "Apply keeps its state";
}

TEST_F(FormMainTest, KeyFrameTexts)
{
    struct Row {
        const wchar_t* text;
        std::uint8_t stored;
        const wchar_t* shownAfter;
    };
    // The codec's stored keyframe is 10, so LastKeyFrame is 10 after the read.
    const Row rows[] = {
        {L"abc", 10, L"10"}, {L"", 10, L"10"},   {L"$10", 16, L"$10"},    {L"300", 44, L"300"},
        {L"-1", 255, L"-1"}, {L" 12", 12, L" 12"}, {L"12 ", 10, L"10"}, {L"$FFFFFF00", 0, L"$FFFFFF00"},
    };
    PutCodecs({1});
    Start();
    for (const Row& row : rows) {
        Type(row.text);
        EXPECT_TRUE(form->ApplyCodecSettings(1));
        EXPECT_EQ(SettingsIn(Bytes(1)).KeyFrame, row.stored) << Narrow(row.text);
        EXPECT_EQ(Text(EditKeyFrame), row.shownAfter) << Narrow(row.text);
    }
    // A write does not change LastKeyFrame; only a read does.
    Type(L"x");
    form->ApplyCodecSettings(1);
    EXPECT_EQ(Text(EditKeyFrame), L"10");
}

TEST_F(FormMainTest, LastKeyFrameStartsAtEight)
{
    // The codec cannot be read, so LastKeyFrame keeps its start value.
    WriteFileBytes(FileOf(0), RandomBytes(100, 1));
    Start();
    EXPECT_TRUE(Checked(RadioButtonMPEG4));
    ExpectShown(6000, 100, L"3");
    Type(L"letters");
    EXPECT_FALSE(form->ApplyCodecSettings(0));
    EXPECT_EQ(Text(EditKeyFrame), L"8");
}

// Another program has the first codec open and keeps others from writing
// to it; reading needs write access, so it cannot be read either.
TEST_F(FormMainTest, UnopenableCodecShowsNothingAndWritesNothing)
{
    PutCodecs({0, 1});
    const std::string before0 = Bytes(0), before1 = Bytes(1);
    tarnix::ScopedHandle lock(
        CreateFileW(FileOf(0).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    Start();
    EXPECT_TRUE(Checked(RadioButtonMPEG4));
    ExpectShown(6000, 100, L"3");  // the design values stay
    EXPECT_FALSE(Enabled(ButtonApplay));

    Click(RadioButtonDivXLo);
    ExpectShown(6000, 70, L"10");
    Click(RadioButtonMPEG4);
    ExpectShown(6000, 70, L"10");  // the values of the codec shown before stay
    Type(L"99");
    ASSERT_TRUE(Enabled(ButtonApplay));
    {
        tarnix::test::TMessageBoxWatch boxes;
        Click(ButtonApplay);
        ExpectOneRefusal(boxes, 0, ERROR_SHARING_VIOLATION);
    }
    EXPECT_FALSE(Enabled(ButtonApplay)) << "a failed write disables Apply all the same";
    lock.reset();
    EXPECT_EQ(Difference(Bytes(0), before0), "");
    EXPECT_EQ(Difference(Bytes(1), before1), "");
}

// A codec file that refuses the write (a player holds it open without
// sharing): Apply names the file and the reason, and the file keeps its
// bytes.
TEST_F(FormMainTest, ApplyOnARefusingCodecFileSaysWhichAndWhy)
{
    PutCodecs({2});
    const std::string before = Bytes(2);
    tarnix::ScopedHandle other(CreateFileW(FileOf(2).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    Start();
    EXPECT_TRUE(Checked(RadioButtonDivXFast));
    Type(L"42");
    ASSERT_TRUE(Enabled(ButtonApplay));
    {
        tarnix::test::TMessageBoxWatch boxes;
        Click(ButtonApplay);
        ExpectOneRefusal(boxes, 2, ERROR_SHARING_VIOLATION);
    }
    EXPECT_FALSE(Enabled(ButtonApplay));
    other.reset();
    EXPECT_EQ(Difference(Bytes(2), before), "");
}

TEST_F(FormMainTest, CodecRemovedAfterTheScanStaysSelectable)
{
    PutCodecs({0, 1});
    Start();
    ASSERT_TRUE(DeleteFileW(FileOf(1).c_str()));
    Click(RadioButtonDivXLo);
    EXPECT_TRUE(Checked(RadioButtonDivXLo));
    ExpectShown(911, 40, L"5");
    Type(L"4");
    tarnix::test::TMessageBoxWatch boxes;
    Click(ButtonApplay);
    EXPECT_TRUE(boxes.Seen().empty()) << "a codec that is not there is passed over in silence";
    EXPECT_EQ(GetFileAttributesW(FileOf(1).c_str()), INVALID_FILE_ATTRIBUTES) << "no file is created";
}

TEST_F(FormMainTest, ShortCodecFileIsLeftAlone)
{
    const std::string shortFile = RandomBytes(kMinCodecFileSize - 1, 2);
    WriteFileBytes(FileOf(2), shortFile);
    Start();
    EXPECT_TRUE(Checked(RadioButtonDivXFast));
    ExpectShown(6000, 100, L"3");
    Type(L"5");
    Click(ButtonApplay);
    EXPECT_EQ(Difference(Bytes(2), shortFile), "");
}

TEST_F(FormMainTest, StoredValuesAboveTheRangesShowAsTheMaximum)
{
    WriteFileBytes(FileOf(0), CodecFileBytes(0, {0x00, 0xC0, 150, 0}));
    Start();
    ExpectShown(6000, 100, L"0");
}

TEST_F(FormMainTest, ArrowKeysAmongTheCodecsChooseThem)
{
    PutCodecs({0, 1, 2});
    Start();
    // The program's message loop hands keys to the dialog manager, which
    // moves within the group of codec buttons.
    SetFocus(C(RadioButtonMPEG4));
    MSG key{C(RadioButtonMPEG4), WM_KEYDOWN, VK_DOWN, 0};
    EXPECT_TRUE(IsDialogMessageW(form->Handle(), &key));
    Pump();
    EXPECT_TRUE(Checked(RadioButtonDivXLo));
    EXPECT_FALSE(Checked(RadioButtonMPEG4));
    ExpectShown(6000, 70, L"10");
    EXPECT_FALSE(Enabled(ButtonApplay));
    // Only the checked codec is a tab stop.
    EXPECT_NE(GetWindowLongPtrW(C(RadioButtonDivXLo), GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_EQ(GetWindowLongPtrW(C(RadioButtonMPEG4), GWL_STYLE) & WS_TABSTOP, 0);
}
