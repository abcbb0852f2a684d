// The job list window outside a run: its layout, adding jobs through the
// open dialog and by dropping files, editing and deleting them, the button
// and menu rules, and closing.
#include "JobsUiFixture.h"
#include "TApplicationWindow.h"
#include "TItemEditForm.h"

#include <tarnix/Error.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using F = TMainForm;
using D = TItemEditForm;

class MainFormTest : public JobsUiTest {};

LOGFONTW FontOf(HWND window)
{
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

RECT ClientRectOf(HWND parent, HWND child)
{
    RECT rc;
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

TEST_F(MainFormTest, StartsWithItsCaptionSizeColumnsAndButtons)
{
    Create();
    HWND w = Form().Handle();
    EXPECT_EQ(WindowText(w), L"Tarnix Reader Codec");
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.right - rc.left, 528);
    EXPECT_EQ(rc.bottom - rc.top, 300);
    // Centred on the screen.
    EXPECT_NEAR((rc.left + rc.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((rc.top + rc.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    MINMAXINFO info{};
    SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 526);
    EXPECT_EQ(info.ptMinTrackSize.y, 300);

    HWND list = C(F::ListView);
    const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_NE(style & LVS_NOSORTHEADER, 0);   // a click on a column does nothing
    EXPECT_NE(style & LVS_SHOWSELALWAYS, 0);  // the selection shows without focus
    const struct {
        const wchar_t* Caption;
        int Width;
    } columns[] = {{L"Output", 200}, {L"Source", 150}, {L"Status", 149}, {L"Size", 70}};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text;
        column.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(text, columns[i].Caption);
        EXPECT_EQ(column.cx, columns[i].Width);
    }
    LVCOLUMNW fifth{LVCF_WIDTH};
    EXPECT_FALSE(SendMessageW(list, LVM_GETCOLUMNW, 4, reinterpret_cast<LPARAM>(&fifth)));

    const struct {
        F::ControlId Id;
        const wchar_t* Caption;
        bool Enabled;
    } buttons[] = {{F::RunButton, L"Run", false},
                   {F::AbortButton, L"Close", true},
                   {F::AddJobButton, L"Add Job", true},
                   {F::DeleteButton, L"Delete Job", true}};
    for (const auto& b : buttons) {
        EXPECT_EQ(Text(b.Id), b.Caption);
        EXPECT_EQ(Enabled(b.Id), b.Enabled) << Text(b.Id);
    }
    for (F::ControlId id : {F::ListView, F::RunButton, F::AbortButton, F::AddJobButton, F::DeleteButton}) {
        const LOGFONTW font = FontOf(C(id));
        EXPECT_STREQ(font.lfFaceName, L"Times New Roman") << id;
        EXPECT_EQ(font.lfHeight, -12) << id;
    }
    // Files dropped from the shell are taken.
    EXPECT_NE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(MainFormTest, TheListStretchesAndTheButtonsKeepToTheCorners)
{
    Create();
    HWND w = Form().Handle();
    for (SIZE size : {SIZE{528, 300}, SIZE{900, 640}, SIZE{600, 420}}) {
        SetWindowPos(w, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        RECT client;
        GetClientRect(w, &client);
        const RECT list = ClientRectOf(w, C(F::ListView));
        const RECT run = ClientRectOf(w, C(F::RunButton));
        const RECT close = ClientRectOf(w, C(F::AbortButton));
        const RECT add = ClientRectOf(w, C(F::AddJobButton));
        const RECT del = ClientRectOf(w, C(F::DeleteButton));
        // The list fills the window above the buttons, with the same
        // margins at every size.
        EXPECT_EQ(list.left, 8);
        EXPECT_EQ(list.top, 8);
        EXPECT_EQ(client.right - list.right, 8);
        EXPECT_LE(list.bottom, run.top);
        EXPECT_EQ(client.bottom - list.bottom, 8 + 25 + 8);
        // "Close" in the bottom right corner, "Run" left of it; "Add Job"
        // in the bottom left, "Delete Job" right of it.
        EXPECT_EQ(client.right - close.right, 8);
        EXPECT_EQ(client.bottom - close.bottom, 8);
        EXPECT_LT(run.right, close.left);
        EXPECT_EQ(run.top, close.top);
        EXPECT_EQ(add.left, 8);
        EXPECT_EQ(client.bottom - add.bottom, 8);
        EXPECT_GT(del.left, add.right);
        EXPECT_EQ(del.top, add.top);
        EXPECT_LT(del.right, run.left);
    }
}

TEST_F(MainFormTest, RunIsEnabledExactlyWhileTheListHasJobs)
{
    Create();
    EXPECT_FALSE(Enabled(F::RunButton));
    AddJobs(2);
    ASSERT_EQ(Count(), 2);
    EXPECT_TRUE(Enabled(F::RunButton));
    // A cancelled "Add Job" adds nothing.
    const std::wstring third = Source(L"third.tpat", VideoAudio());
    AddJob(third, [](HWND d) { DialogClick(d, D::CancelButton); });
    EXPECT_EQ(Count(), 2);
    // Deleting one of two leaves Run enabled, deleting the last disables it.
    Select(0);
    EXPECT_TRUE(Click(F::DeleteButton));
    EXPECT_EQ(Count(), 1);
    EXPECT_TRUE(Enabled(F::RunButton));
    Select(0);
    EXPECT_TRUE(Click(F::DeleteButton));
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(Enabled(F::RunButton));
    // And a new job enables it again.
    AddJob(third);
    EXPECT_TRUE(Enabled(F::RunButton));
    ExpectScriptsDone();
}

TEST_F(MainFormTest, AddJobOpensTheChosenFileAndProposesTheJob)
{
    Create();
    const std::wstring source = Source(L"clip.tpat", VideoAudio());
    AddJob(source, [&](HWND d) {
        EXPECT_EQ(WindowText(d), L"Add Job");
        EXPECT_EQ(GetWindow(d, GW_OWNER), Form().Handle());
        EXPECT_FALSE(IsWindowEnabled(Form().Handle()));
        EXPECT_EQ(DialogText(d, D::InputEdit), source);
        EXPECT_EQ(DialogText(d, D::OutputEdit), dir.File(L"clip_tpat_tarnix.avi"));
        // Video and audio, the video as the reference stream.
        EXPECT_TRUE(DialogChecked(d, D::EnableVideo));
        EXPECT_TRUE(DialogChecked(d, D::EnableAudio));
        EXPECT_TRUE(DialogChecked(d, D::RefAVICheckBox));
        DialogClick(d, D::OKButton);
    });
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(ItemText(0, F::ColumnOutput), dir.File(L"clip_tpat_tarnix.avi"));
    EXPECT_EQ(ItemText(0, F::ColumnSource), source);
    EXPECT_EQ(ItemText(0, F::ColumnStatus), L"");
    const TConvertJobItem* job = Form().Job(0);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->Summary.Size, RX_SIZE_SOURCE_SUMMARY);
    EXPECT_EQ(job->Summary.StreamKinds, RX_KIND_VIDEO | RX_KIND_AUDIO);
    EXPECT_TRUE(job->ExportVideo && job->ExportAudio && job->Reference);
    // The source was given back after the dialog.
    EXPECT_EQ(list->OpenFileCount(), 0);

    // The open dialog: the plug-ins' movie filter, made at start-up, then
    // the reader's movie containers and every file.
    ASSERT_GE(prompt.calls.size(), 1u);
    const TScriptedPrompt::Call& open = prompt.calls[0];
    EXPECT_EQ(open.kind, TScriptedPrompt::Kind::Open);
    EXPECT_EQ(open.request.Filter, L"Movie Files (*.tpat)|*.tpat|Test Patterns (*.tpat)|*.tpat|"
                                   L"Movie Files (*.avi;*.mpg;*.mpeg;*.asf;*.mp4;*.m4v;*.mov;*.mkv;*.webm;*.ts;"
                                   L"*.m2ts;*.mts;*.wmv;*.flv;*.ogv;*.vob)|*.avi;*.mpg;*.mpeg;*.asf;*.mp4;*.m4v;"
                                   L"*.mov;*.mkv;*.webm;*.ts;*.m2ts;*.mts;*.wmv;*.flv;*.ogv;*.vob|"
                                   L"All Files (*.*)|*.*");
    for (DWORD flag : {DWORD(OFN_HIDEREADONLY), DWORD(OFN_PATHMUSTEXIST), DWORD(OFN_FILEMUSTEXIST),
                       DWORD(OFN_ENABLESIZING)})
        EXPECT_NE(open.request.Options & flag, 0u) << std::hex << flag;
    ExpectScriptsDone();
}

TEST_F(MainFormTest, AnAudioOnlySourceGivesAJobWithoutVideo)
{
    Create();
    const std::wstring source = Source(L"sound.tpat", AudioOnly());
    AddJob(source, [](HWND d) {
        EXPECT_FALSE(DialogEnabled(d, D::EnableVideo));
        EXPECT_FALSE(DialogChecked(d, D::EnableVideo));
        EXPECT_FALSE(DialogEnabled(d, D::RefAVICheckBox));
        EXPECT_FALSE(DialogChecked(d, D::RefAVICheckBox));
        EXPECT_TRUE(DialogEnabled(d, D::EnableAudio));
        EXPECT_TRUE(DialogChecked(d, D::EnableAudio));
        DialogClick(d, D::OKButton);
    });
    ASSERT_EQ(Count(), 1);
    EXPECT_FALSE(Form().Job(0)->ExportVideo);
    EXPECT_FALSE(Form().Job(0)->Reference);
    EXPECT_TRUE(Form().Job(0)->ExportAudio);
    ExpectScriptsDone();
}

TEST_F(MainFormTest, AFileNoPluginOpensIsReportedAndAddsNothing)
{
    Create();
    const std::wstring bad = dir.File(L"movie.xyz");
    WriteFileBytes(bad, "not a movie");
    prompt.AnswerOpen(bad);
    prompt.AnswerMessage(IDOK);
    dialogs.ExpectNoDialog();
    EXPECT_TRUE(Click(F::AddJobButton));
    ExpectScriptsDone();
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_EQ(prompt.calls[1].text, L"ファイル " + bad + L" は開けません");
    EXPECT_EQ(prompt.calls[1].caption, kApplicationTitle);
    EXPECT_EQ(prompt.calls[1].type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
    // A cancelled open dialog does nothing at all.
    prompt.CancelOpen();
    dialogs.ExpectNoDialog();
    EXPECT_TRUE(Click(F::AddJobButton));
    ExpectScriptsDone();
    EXPECT_EQ(prompt.calls.size(), 3u);
}

// "Add Job" of a file whose open never returns (a fixture plug-in): after
// the limit the window shows the message box, as for any file that cannot
// be opened, and goes on working.
TEST_F(MainFormTest, AnOpenThatNeverReturnsIsReportedAfterTheLimit)
{
    const std::wstring plugin = dir.File(L"plugins\\openhang.rxp");
    ASSERT_TRUE(CopyFileW((BinDir() + L"fixtures\\openhang.rxp").c_str(), plugin.c_str(), FALSE));
    list->AddFile(plugin);
    config.SourceLimits = TSourceLimits{500, 500};
    Create();
    const std::wstring hangs = dir.File(L"hangs.fxa");
    WriteFileBytes(hangs, "source");
    prompt.AnswerOpen(hangs);
    prompt.AnswerMessage(IDOK);
    dialogs.ExpectNoDialog();
    EXPECT_TRUE(Click(F::AddJobButton));
    ExpectScriptsDone();
    EXPECT_EQ(Count(), 0);
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_EQ(prompt.calls[1].text, L"ファイル " + hangs + L" は開けません - the open did not finish within 500 ms");

    AddJob(Source(L"clip.tpat", VideoAudio()));
    EXPECT_EQ(Count(), 1);
    // The hung open's thread stays inside the fixture: the list stays too.
    static_cast<void>(list.release());
}

TEST_F(MainFormTest, TheOpenDialogProposesTheFileChosenLast)
{
    Create();
    const std::wstring source = Source(L"first.tpat", VideoOnly());
    AddJob(source);
    prompt.CancelOpen();
    EXPECT_TRUE(Click(F::AddJobButton));
    ExpectScriptsDone();
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_EQ(prompt.calls[0].request.FileName, L"");
    EXPECT_EQ(prompt.calls[1].request.FileName, source);
}

TEST_F(MainFormTest, AFailingPluginListAtStartIsShownAndTriedAgainLater)
{
    int calls = 0;
    config.PluginList = [&]() -> TRXPluginList& {
        if (++calls == 1)
            throw Error(L"'x' のデータ型が不正です");
        return *list;
    };
    prompt.AnswerMessage(IDOK);
    Create();
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].text, L"'x' のデータ型が不正です");
    EXPECT_EQ(prompt.calls[0].caption, kApplicationTitle);
    // The window is there and works; the open dialog has no filter.
    ASSERT_NE(Form().Handle(), nullptr);
    AddJob(Source(L"later.tpat", VideoOnly()));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(prompt.calls[1].request.Filter, L"");
    EXPECT_EQ(calls, 2);
    ExpectScriptsDone();
}

TEST_F(MainFormTest, ThreeDroppedFilesAddAJobEachInTheirOrder)
{
    Create();
    const std::wstring a = Source(L"a.tpat", VideoOnly());
    const std::wstring b = Source(L"b.tpat", AudioOnly());
    const std::wstring c = Source(L"c.tpat", VideoAudio());
    std::vector<std::wstring> captions;
    for (int i = 0; i < 3; ++i) {
        dialogs.OnNextDialog([&](HWND d) {
            captions.push_back(WindowText(d));
            DialogClick(d, D::OKButton);
        });
    }
    dialogs.ExpectNoDialog();
    Drop({c, a, b});
    ExpectScriptsDone();
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Form().Job(0)->Source, c);
    EXPECT_EQ(Form().Job(1)->Source, a);
    EXPECT_EQ(Form().Job(2)->Source, b);
    EXPECT_EQ(captions, (std::vector<std::wstring>(3, L"Add Job")));
    EXPECT_TRUE(prompt.calls.empty());
}

// The files that cannot be added are named in one message after every
// other file was added; a file cancelled in its dialog is no failure.
TEST_F(MainFormTest, DroppedFilesThatCannotBeOpenedAreNamedInOneMessageAfterTheOthers)
{
    struct Case {
        const char* name;
        std::vector<int> drop;       // 0, 1: good files; 2: malformed; 3: missing
        std::vector<int> added;      // the good ones added, in order
        std::vector<int> named;      // the bad ones named in the message
        bool cancelFirst = false;    // the first dialog is cancelled
    };
    const Case cases[] = {
        {"BadInTheMiddle", {0, 2, 1}, {0, 1}, {2}},
        {"TwoBadFirst", {3, 2, 1, 0}, {1, 0}, {3, 2}},
        {"OnlyBad", {2}, {}, {2}},
        {"CancelledIsNoFailure", {0, 1}, {1}, {}, true},
        {"NothingDropped", {}, {}, {}},
    };
    Create();
    const std::wstring files[] = {Source(L"good0.tpat", VideoOnly()), Source(L"good1.tpat", VideoAudio()),
                                  dir.File(L"broken.tpat"), dir.File(L"missing.tpat")};
    WriteFileBytes(files[2], "video 1 2\n");  // malformed: the plug-in refuses it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form().Jobs().Clear();
        prompt.calls.clear();
        std::vector<std::wstring> paths;
        bool first = true;
        for (int f : c.drop) {
            paths.push_back(files[f]);
            if (f < 2) {
                const bool cancel = first && c.cancelFirst;
                first = false;
                dialogs.OnNextDialog([cancel](HWND d) { DialogClick(d, cancel ? D::CancelButton : D::OKButton); });
            }
        }
        if (!c.named.empty())
            prompt.AnswerMessage(IDOK);
        dialogs.ExpectNoDialog();
        Drop(paths);
        ExpectScriptsDone();
        ASSERT_EQ(Count(), int(c.added.size()));
        for (size_t i = 0; i < c.added.size(); ++i)
            EXPECT_EQ(Form().Job(int(i))->Source, files[c.added[i]]) << i;
        const auto messages = prompt.Messages();
        if (c.named.empty()) {
            EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages.empty() ? L"" : messages[0].text);
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        const std::wstring& text = messages[0].text;
        EXPECT_EQ(text.rfind(L"These files could not be added:", 0), 0u) << testing::PrintToString(text);
        // The bad files, each on a line of its own with the reason, in the
        // order dropped; no good one.
        size_t at = 0;
        for (int f : c.named) {
            const size_t found = text.find(L"\n" + files[f] + L": ", at);
            EXPECT_NE(found, std::wstring::npos) << testing::PrintToString(files[f]);
            if (found != std::wstring::npos)
                at = found + 1;
        }
        EXPECT_EQ(text.find(files[0]), std::wstring::npos);
        EXPECT_EQ(text.find(files[1]), std::wstring::npos);
        EXPECT_EQ(messages[0].caption, L"Tarnix Reader Codec");
        EXPECT_EQ(messages[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
    }
}

TEST_F(MainFormTest, ADroppedFileIsTakenWithItsWholePath)
{
    Create();
    // A path longer than 255 characters (still below MAX_PATH): cut at 255
    // it would name a file that does not exist.
    std::wstring folder = dir.Path();
    while (folder.size() < 200) {
        folder += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    const std::wstring name = std::wstring(258 - folder.size() - 1 - 5, L'n') + L".tpat";
    const std::wstring source = folder + L"\\" + name;
    ASSERT_EQ(source.size(), 258u);
    WriteFileBytes(source, testpattern::Text(VideoOnly()));
    dialogs.OnNextDialog([](HWND d) { DialogClick(d, D::OKButton); });
    Drop({source});
    ExpectScriptsDone();
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Form().Job(0)->Source, source);
    EXPECT_EQ(ItemText(0, F::ColumnSource), source);
}

TEST_F(MainFormTest, EditingChangesTheJobOnlyOnOk)
{
    Create();
    AddJobs(2);
    const TConvertJobItem before = *Form().Job(1);
    Select(1);
    // Every way to edit: double click, Enter, the menu's "Edit Job(&E)".
    const std::function<void()> edits[] = {[&] { DoubleClick(); }, [&] { KeyDown(VK_RETURN); },
                                           [&] { Menu(F::N3); }};
    int n = 0;
    for (const auto& edit : edits) {
        const std::wstring output = dir.File(L"edited" + std::to_wstring(++n) + L".avi");
        // Cancel first: nothing changes.
        dialogs.OnNextDialog([&](HWND d) {
            EXPECT_EQ(WindowText(d), L"Edit Job");
            DialogSetText(d, D::OutputEdit, L"X:\\cancelled.avi");
            DialogClick(d, D::CancelButton);
        });
        edit();
        Pump();
        EXPECT_EQ(Form().Job(1)->Output, n == 1 ? before.Output : dir.File(L"edited" + std::to_wstring(n - 1) + L".avi"));
        dialogs.OnNextDialog([&](HWND d) {
            DialogSetText(d, D::OutputEdit, output);
            DialogClick(d, D::EnableAudio);
            DialogClick(d, D::OKButton);
        });
        edit();
        Pump();
        EXPECT_EQ(Form().Job(1)->Output, output);
        EXPECT_EQ(ItemText(1, F::ColumnOutput), output);
        EXPECT_EQ(Form().Job(1)->ExportAudio, n % 2 == 0);
    }
    // The other job stays as it was.
    EXPECT_EQ(Form().Job(0)->Output, dir.File(L"job1_tpat_tarnix.avi"));
    ExpectScriptsDone();
}

TEST_F(MainFormTest, EditingAndDeletingNeedASelectedJob)
{
    Create();
    AddJobs(1);
    // Nothing selected: no dialog, nothing deleted.
    dialogs.ExpectNoDialog();
    DoubleClick();
    KeyDown(VK_RETURN);
    Menu(F::N3);
    KeyDown(VK_DELETE);
    Menu(F::N1);
    Click(F::DeleteButton);
    ExpectScriptsDone();
    EXPECT_EQ(Count(), 1);
    // Every way to delete the selected job.
    for (int way = 0; way < 3; ++way) {
        if (Count() == 0)
            AddJobs(1);
        Select(0);
        if (way == 0)
            KeyDown(VK_DELETE);
        else if (way == 1)
            Menu(F::N1);
        else
            EXPECT_TRUE(Click(F::DeleteButton));
        EXPECT_EQ(Count(), 0) << way;
    }
    ExpectScriptsDone();
}

TEST_F(MainFormTest, TheDeleteButtonFollowsTheSelection)
{
    Create();
    AddJobs(2);
    Select(1);
    EXPECT_TRUE(Enabled(F::DeleteButton));
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageW(C(F::ListView), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    EXPECT_FALSE(Enabled(F::DeleteButton));
    Select(0);
    EXPECT_TRUE(Enabled(F::DeleteButton));
}

TEST_F(MainFormTest, ThePopupMenuOffersEditDeleteAndRunAgainForASelectedJob)
{
    Create();
    HMENU menu = Form().PopupMenu();
    ASSERT_EQ(GetMenuItemCount(menu), 4);
    wchar_t text[64] = {};
    GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Edit Job(&E)");
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(F::N3));
    EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    GetMenuStringW(menu, 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Delete(&D)\tDel");
    EXPECT_EQ(GetMenuItemID(menu, 2), static_cast<UINT>(F::N1));
    GetMenuStringW(menu, 3, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"Run Again(&R)");
    EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(F::N4));

    auto grayed = [&](int command) { return (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    SendMessageW(Form().Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_TRUE(grayed(F::N3));
    EXPECT_TRUE(grayed(F::N1));
    EXPECT_TRUE(grayed(F::N4));
    AddJobs(1);
    Select(0);
    SendMessageW(Form().Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    EXPECT_FALSE(grayed(F::N3));
    EXPECT_FALSE(grayed(F::N1));
    EXPECT_FALSE(grayed(F::N4));
}

TEST_F(MainFormTest, EnterAndDeleteReachTheListThroughTheKeyboardInterface)
{
    Create();
    AddJobs(2);
    Select(0);
    // Keys as the program's message loop gets them: posted, then through
    // the window's keyboard interface, which would make Enter a default
    // button press if the list did not claim it.
    const int steps = dialogs.StepsRun();
    PostKeyDown(VK_RETURN);
    dialogs.OnNextDialog([](HWND d) { DialogClick(d, D::CancelButton); });
    Form().ProcessMessages();
    EXPECT_EQ(dialogs.StepsRun(), steps + 1);
    PostKeyDown(VK_DELETE);
    Form().ProcessMessages();
    EXPECT_EQ(Count(), 1);
    ExpectScriptsDone();
}

TEST_F(MainFormTest, OtherKeysPassToTheList)
{
    Create();
    AddJobs(2);
    Select(0);
    dialogs.ExpectNoDialog();
    KeyDown(VK_DOWN);  // the list moves the selection itself
    ExpectScriptsDone();
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(SendMessageW(C(F::ListView), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
}

// Closing while idle needs no confirmation, whichever way.
struct CloseCase {
    const char* Name;
    bool Button;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.Name; }

class MainFormClose : public MainFormTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(MainFormClose, ClosesAtOnceWhileIdle)
{
    Create();
    AddJobs(1);
    HWND w = Form().Handle();
    if (GetParam().Button)
        EXPECT_TRUE(Click(F::AbortButton));
    else
        PostMessageW(w, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(Form().Handle(), nullptr);
    EXPECT_EQ(Form().ItemCount(), 0);
    ASSERT_EQ(prompt.calls.size(), 1u);  // the open dialog of the job, nothing more
    EXPECT_EQ(prompt.calls[0].kind, TScriptedPrompt::Kind::Open);
}

INSTANTIATE_TEST_SUITE_P(Ways, MainFormClose,
                         testing::Values(CloseCase{"CloseButton", true}, CloseCase{"CloseBox", false}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.Name); });

TEST_F(MainFormTest, PostsTheQuitWhenItGoes)
{
    Create();
    HWND w = Form().Handle();
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
