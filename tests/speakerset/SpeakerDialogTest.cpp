// The real dialog in this process, under the virtual display, with
// HKEY_LOCAL_MACHINE redirected to a scratch key: what it shows for a stored
// setting, what OK, Enter, Esc, Cancel and the close box leave in the
// registry, its layout and its keyboard navigation.
#include "FormWindow.h"
#include "RegistryValues.h"
#include "SpeakerDialog.h"
#include "TMessageBoxWatch.h"
#include "TestSupport.h"

#include <tarnix/GdiScope.h>
#include <tarnix/SystemErrorText.h>
#include <tarnix/UniqueHandle.h>
#include <tarnix/WindowText.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace speakerset;
using namespace speakerset::test;
using tarnix::test::ScratchRegistry;

namespace {

const wchar_t* const kCaptionsInTableOrder[] = {L"Mono",     L"Stereo",   L"DolbySC", L"3DAudio",
                                                L"4Speaker", L"6Speaker", L"SPDIF"};

std::wstring TextOf(HWND hwnd) { return tarnix::WindowText(hwnd); }

std::string Utf8(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

RECT ClientRectOf(HWND control, HWND parent)
{
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class SpeakerDialogTest : public testing::Test {
protected:
    void SetUp() override { reg_.Redirect(HKEY_LOCAL_MACHINE); }

    void TearDown() override
    {
        if (window_ && IsWindow(window_))
            DestroyWindow(window_);
        TFormWindow::ProcessPendingMessages(window_);
    }

    // The dialog as the program builds it, on the machine's key (which this
    // process sees redirected), shown and active.
    void Open(TSpeakerStore store = TSpeakerStore())
    {
        TSpeakerDialog* dialog = TSpeakerDialog::NewSpeakerDialog(GetModuleHandleW(nullptr), std::move(store));
        window_ = dialog->Window();
        // Active within this process but never the foreground window: other
        // test processes on the same display take the foreground when they
        // like, and would take this window's focus with it.
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        SetActiveWindow(window_);
        Pump();
    }

    bool Pump() { return TFormWindow::ProcessPendingMessages(window_); }

    HWND Box(const wchar_t* caption) const { return FindWindowExW(window_, nullptr, L"Button", caption); }

    std::vector<std::string> Checked() const
    {
        std::vector<std::string> checked;
        for (const wchar_t* caption : kCaptionsInTableOrder) {
            HWND box = Box(caption);
            EXPECT_NE(box, nullptr) << Utf8(caption);
            if (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED)
                checked.push_back(Utf8(caption));
        }
        return checked;
    }

    // A key as the keyboard delivers it: to the focused control, through
    // the program's message handling.
    void PressKey(UINT vk)
    {
        HWND target = GetFocus();
        if (!target)
            target = window_;
        const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
        PostMessageW(target, WM_KEYDOWN, vk, 1 | (scan << 16));
        PostMessageW(target, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
        Pump();
    }

    // A mouse click on a button (BM_CLICK presses and releases it).
    void Click(const wchar_t* caption)
    {
        HWND button = Box(caption);
        ASSERT_NE(button, nullptr) << Utf8(caption);
        SendMessageW(button, BM_CLICK, 0, 0);
        Pump();
    }

    bool IsOpen() const { return IsWindow(window_) != FALSE; }

    HKEY Root() const { return reg_.Key(); }

    ScratchRegistry reg_;
    HWND window_ = nullptr;
};

TEST_F(SpeakerDialogTest, Stored4And3ShowsFourSpeakerAndEnterWritesItAgain)
{
    SetAudioDecPair(Root(), 4, 3);
    Open();
    EXPECT_EQ(Checked(), (std::vector<std::string>{"4Speaker"}));
    // Changed behind the dialog's back, so that the write shows.
    SetAudioDecPair(Root(), 9, 9);
    PressKey(VK_RETURN);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), DwordValue(4));
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), DwordValue(3));
}

TEST_F(SpeakerDialogTest, Stored6And1ChecksNothingAndOkWrites1And1)
{
    SetAudioDecPair(Root(), 6, 1);
    Open();
    EXPECT_EQ(Checked(), std::vector<std::string>{});
    Click(L"&OK");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), DwordValue(1));
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), DwordValue(1));
}

TEST_F(SpeakerDialogTest, NoKeyShowsStereoAndSpdifOkCreatesTheKeyAudioFirst)
{
    // After each value set: the names then present in the key.
    std::vector<std::vector<std::string>> namesAfterEachWrite;
    TSpeakerStore store;
    store.SetValueWrittenHook([&](const char*) { namesAfterEachWrite.push_back(AudioDecValueNames(Root())); });
    Open(std::move(store));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"Stereo"}));
    Click(L"SPDIF");
    EXPECT_EQ(Checked(), (std::vector<std::string>{"SPDIF"}));
    ASSERT_FALSE(AudioDecKeyExists(Root()));
    Click(L"&OK");
    EXPECT_FALSE(IsOpen());
    // Byte for byte: two REG_DWORDs of 4 bytes, and nothing else.
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), (TRawValue{REG_DWORD, std::string("\x06\0\0\0", 4)}));
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), (TRawValue{REG_DWORD, std::string("\x07\0\0\0", 4)}));
    EXPECT_EQ(AudioDecValueNames(Root()), (std::vector<std::string>{"AUDIO", "AUDIOCHAN"}));
    EXPECT_EQ(namesAfterEachWrite,
              (std::vector<std::vector<std::string>>{{"AUDIO"}, {"AUDIO", "AUDIOCHAN"}}));
}

// Values of another type count as 0; each row gives what is stored and
// which box is then checked.
struct StoredCase {
    const char* name;
    std::optional<TRawValue> audio;
    std::optional<TRawValue> audioChan;
    std::vector<std::string> checked;
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.name; }

class SpeakerDialogShows : public SpeakerDialogTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(SpeakerDialogShows, TheChoiceOfTheStoredPair)
{
    const StoredCase& c = GetParam();
    // The key exists in every row; a value may be missing.
    SetAudioDecValue(Root(), "Unrelated", DwordValue(1));
    if (c.audio)
        SetAudioDecValue(Root(), "AUDIO", *c.audio);
    if (c.audioChan)
        SetAudioDecValue(Root(), "AUDIOCHAN", *c.audioChan);
    Open();
    EXPECT_EQ(Checked(), c.checked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerDialogShows,
    testing::Values(
        StoredCase{"BothMissing", std::nullopt, std::nullopt, {"Mono"}},
        StoredCase{"AudioAsString", TRawValue{REG_SZ, std::string("4\0", 2)}, DwordValue(0), {"Mono"}},
        StoredCase{"AudioChanAsBinary", DwordValue(4), TRawValue{REG_BINARY, std::string("\x03\0\0\0", 4)}, {}},
        StoredCase{"AudioChanMissing", DwordValue(0), std::nullopt, {"Mono"}},
        StoredCase{"Stereo", DwordValue(1), DwordValue(1), {"Stereo"}},
        StoredCase{"DolbySC", DwordValue(2), DwordValue(1), {"DolbySC"}},
        StoredCase{"ThreeDAudio", DwordValue(3), DwordValue(1), {"3DAudio"}},
        StoredCase{"SixSpeaker", DwordValue(5), DwordValue(4), {"6Speaker"}},
        StoredCase{"Spdif", DwordValue(6), DwordValue(7), {"SPDIF"}},
        StoredCase{"SwappedPair", DwordValue(3), DwordValue(4), {}}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// Every way of leaving without OK leaves the registry as it was.
enum class Leave { EscKey, CancelButton, CloseBox };

struct LeaveCase {
    Leave how;
    bool keyStored;
};

void PrintTo(const LeaveCase& c, std::ostream* out)
{
    *out << "way " << static_cast<int>(c.how) << (c.keyStored ? ", key stored" : ", no key");
}

class SpeakerDialogLeaves : public SpeakerDialogTest, public testing::WithParamInterface<LeaveCase> {};

TEST_P(SpeakerDialogLeaves, WithoutWriting)
{
    const LeaveCase& c = GetParam();
    if (c.keyStored)
        SetAudioDecPair(Root(), 4, 3);
    Open();
    // A different choice, which a write would show.
    Click(L"SPDIF");
    ASSERT_TRUE(IsOpen());
    switch (c.how) {
    case Leave::EscKey:
        PressKey(VK_ESCAPE);
        break;
    case Leave::CancelButton:
        Click(L"&Cancel");
        break;
    case Leave::CloseBox:
        SendMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
        Pump();
        break;
    }
    EXPECT_FALSE(IsOpen());
    if (c.keyStored) {
        EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), DwordValue(4));
        EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), DwordValue(3));
    } else {
        EXPECT_FALSE(AudioDecKeyExists(Root()));
    }
}

std::string LeaveCaseName(const testing::TestParamInfo<LeaveCase>& info)
{
    const char* const how[] = {"Esc", "Cancel", "CloseBox"};
    return std::string(how[static_cast<int>(info.param.how)]) + (info.param.keyStored ? "KeyStored" : "NoKey");
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeakerDialogLeaves,
                         testing::Values(LeaveCase{Leave::EscKey, true}, LeaveCase{Leave::EscKey, false},
                                         LeaveCase{Leave::CancelButton, true},
                                         LeaveCase{Leave::CancelButton, false}, LeaveCase{Leave::CloseBox, true},
                                         LeaveCase{Leave::CloseBox, false}),
                         LeaveCaseName);

// The key refuses the write (as the machine's key does for a user without
// an administrator's rights): a message box names the key and the reason,
// then the window closes.
TEST_F(SpeakerDialogTest, OkClosesTheWindowWhenTheKeyMayNotBeWritten)
{
    SetAudioDecPair(Root(), 4, 3);
    TDeniedKeyAccess denied(Root(), kAudioDecKeyPath, KEY_SET_VALUE);
    Open();
    EXPECT_EQ(Checked(), (std::vector<std::string>{"4Speaker"}));
    Click(L"SPDIF");
    tarnix::test::TMessageBoxWatch boxes;
    Click(L"&OK");
    const std::vector<tarnix::test::TSeenMessageBox> seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u) << "one message box for the refused write";
    EXPECT_EQ(seen[0].Caption, L"AC3/DTS Decoder Configuration");
    EXPECT_NE(seen[0].Text.find(L"SOFTWARE\\InterVideo\\Common\\AudioDec:"), std::wstring::npos)
        << tarnix::test::Narrow(seen[0].Text);
    EXPECT_NE(seen[0].Text.find(tarnix::SystemErrorText(ERROR_ACCESS_DENIED)), std::wstring::npos)
        << tarnix::test::Narrow(seen[0].Text);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), DwordValue(4));
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), DwordValue(3));
}

TEST_F(SpeakerDialogTest, DialogIsFreedWithItsWindow)
{
    // The dialog keeps its own copy of the store, hook and all; the token
    // the hook holds goes when the dialog does.
    auto token = std::make_shared<int>(0);
    TSpeakerStore store;
    store.SetValueWrittenHook([token](const char*) {});
    Open(std::move(store));
    EXPECT_EQ(token.use_count(), 2);
    Click(L"&Cancel");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(SpeakerDialogTest, ClickingAChoiceUnchecksEveryOther)
{
    Open();
    for (const wchar_t* caption : kCaptionsInTableOrder) {
        Click(caption);
        EXPECT_EQ(Checked(), std::vector<std::string>{Utf8(caption)});
    }
    // And back to the first, across the two columns.
    Click(L"Mono");
    EXPECT_EQ(Checked(), std::vector<std::string>{"Mono"});
}

TEST_F(SpeakerDialogTest, WindowHasItsCaptionSizeAndFixedFrame)
{
    Open();
    EXPECT_EQ(TextOf(window_), L"AC3/DTS Decoder Configuration");
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right - client.left, 329);
    EXPECT_EQ(client.bottom - client.top, 169);
    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    // Centred on the screen.
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    // The window icon is the program's resource "FORM_ICON1".
    HICON big = reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(big, LoadIconW(GetModuleHandleW(nullptr), L"FORM_ICON1"));
    EXPECT_NE(SendMessageW(window_, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(SpeakerDialogTest, ControlsAreCreatedInOrderAtTheirPlaces)
{
    Open();
    std::vector<std::wstring> order;
    for (HWND child = GetWindow(window_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        order.push_back(TextOf(child));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"&OK", L"&Cancel", L"", L"Stereo", L"Mono", L"DolbySC",
                                                L"3DAudio", L"4Speaker", L"6Speaker", L"SPDIF"}));

    struct Place {
        const wchar_t* caption;
        RECT rect;
    };
    const Place places[] = {{L"&OK", {64, 136, 64 + 72, 136 + 25}}, {L"&Cancel", {192, 136, 192 + 73, 136 + 25}}};
    for (const Place& p : places) {
        SCOPED_TRACE(Utf8(p.caption));
        RECT r = ClientRectOf(Box(p.caption), window_);
        EXPECT_EQ(r.left, p.rect.left);
        EXPECT_EQ(r.top, p.rect.top);
        EXPECT_EQ(r.right, p.rect.right);
        EXPECT_EQ(r.bottom, p.rect.bottom);
    }
    HWND group = FindWindowExW(window_, nullptr, L"Button", L"");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(group, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    EXPECT_EQ(GetWindowLongPtrW(group, GWL_STYLE) & WS_TABSTOP, 0);
    RECT g = ClientRectOf(group, window_);
    EXPECT_EQ(g.left, 16);
    EXPECT_EQ(g.top, 8);
    EXPECT_EQ(g.right - g.left, 297);
    EXPECT_EQ(g.bottom - g.top, 121);

    EXPECT_EQ(GetWindowLongPtrW(Box(L"&OK"), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongPtrW(Box(L"&Cancel"), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

    // Each choice at its place in the group box, wide enough for its mark
    // and caption, inside the group box, and clear of the others.
    const POINT offsets[] = {{32, 16}, {32, 40}, {32, 64}, {32, 88}, {184, 16}, {184, 40}, {184, 64}};
    std::vector<RECT> boxes;
    for (int i = 0; i < 7; ++i) {
        const wchar_t* caption = kCaptionsInTableOrder[i];
        SCOPED_TRACE(Utf8(caption));
        HWND box = Box(caption);
        EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
        RECT r = ClientRectOf(box, window_);
        EXPECT_EQ(r.left, g.left + offsets[i].x);
        EXPECT_EQ(r.top, g.top + offsets[i].y);

        SIZE text{};
        {
            const tarnix::ScopedGetDC dc(box);
            const tarnix::ScopedSelectObject font(dc.get(),
                                                  reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
            GetTextExtentPoint32W(dc.get(), caption, lstrlenW(caption), &text);
        }
        EXPECT_GE(r.right - r.left, GetSystemMetrics(SM_CXMENUCHECK) + text.cx);
        EXPECT_GE(r.bottom - r.top, text.cy);
        EXPECT_LE(r.right, g.right);
        EXPECT_LE(r.bottom, g.bottom);
        for (const RECT& other : boxes) {
            RECT overlap{};
            EXPECT_FALSE(IntersectRect(&overlap, &r, &other));
        }
        boxes.push_back(r);
    }
}

TEST_F(SpeakerDialogTest, TabVisitsButtonsAndTheCheckedChoiceWithoutChangingIt)
{
    SetAudioDecPair(Root(), 4, 3);
    Open();
    ASSERT_EQ(GetActiveWindow(), window_);
    EXPECT_EQ(GetFocus(), Box(L"&OK"));
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), Box(L"&Cancel"));
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), Box(L"4Speaker"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"4Speaker"}));
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), Box(L"&OK"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"4Speaker"}));
}

TEST_F(SpeakerDialogTest, ArrowKeysMoveWithinTheChoices)
{
    SetAudioDecPair(Root(), 4, 3);
    Open();
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    ASSERT_EQ(GetFocus(), Box(L"4Speaker"));
    PressKey(VK_DOWN);
    EXPECT_EQ(GetFocus(), Box(L"6Speaker"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"6Speaker"}));
    // From the last box the group wraps round to its first, "Stereo".
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    EXPECT_EQ(GetFocus(), Box(L"Stereo"));
    PressKey(VK_RETURN);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), DwordValue(1));
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), DwordValue(1));
}

TEST_F(SpeakerDialogTest, EnterOnAnotherControlStillPressesOk)
{
    Open();
    Click(L"DolbySC");
    ASSERT_EQ(GetFocus(), Box(L"DolbySC"));
    PressKey(VK_RETURN);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIO"), DwordValue(2));
    EXPECT_EQ(GetAudioDecValue(Root(), "AUDIOCHAN"), DwordValue(1));
}

TEST_F(SpeakerDialogTest, ButtonsAreThoseOfCommonControlsVersionSix)
{
    Open();
    // The manifest makes the loader take comctl32 from the side-by-side
    // store (version 6) rather than the system directory (version 5), and
    // that library's button class makes the dialog's buttons: their window
    // procedure lies in it, and they answer BCM_GETIDEALSIZE, which the
    // older buttons do not know. (Wine's DllGetVersion says 5 for both
    // libraries, so the version number cannot tell them apart.)
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH);
    CharLowerW(path);
    EXPECT_NE(std::wstring(path).find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0"), std::wstring::npos)
        << Utf8(path);
    for (const wchar_t* caption : {L"&OK", L"&Cancel", L"Stereo"}) {
        SCOPED_TRACE(Utf8(caption));
        HWND button = Box(caption);
        MEMORY_BASIC_INFORMATION where{};
        VirtualQuery(reinterpret_cast<void*>(GetWindowLongPtrW(button, GWLP_WNDPROC)), &where, sizeof where);
        EXPECT_EQ(where.AllocationBase, comctl);
        SIZE ideal{};
        EXPECT_TRUE(SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
        EXPECT_GT(ideal.cx, 0);
    }
}

} // namespace
