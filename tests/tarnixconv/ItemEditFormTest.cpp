// The job edit dialog on its own: shown modally with a job, driven from
// inside its loop by the dialog script, answered by the scripted prompt.
#include "JobsUiFixture.h"
#include "TItemEditForm.h"
#include "TextFit.h"
#include "UiFont.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>
#include <vector>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using D = TItemEditForm;

class ItemEditFormTest : public testing::Test {
protected:
    ~ItemEditFormTest() override { Pump(); }

    static TConvertJobItem MakeJob(uint32_t kinds, bool video, bool audio, bool reference)
    {
        TConvertJobItem job;
        job.Source = L"C:\\movies\\clip.tpat";
        job.Output = L"C:\\movies\\clip_tpat_tarnix.avi";
        job.Summary.Size = RX_SIZE_SOURCE_SUMMARY;
        job.Summary.StreamKinds = kinds;
        job.ExportVideo = video;
        job.ExportAudio = audio;
        job.Reference = reference;
        job.Status = L"Completed";
        return job;
    }

    // Shows the dialog on `job`; `step` runs in it. Returns the result flag.
    bool Show(TConvertJobItem& job, std::function<void(HWND)> step, const std::wstring& caption = L"")
    {
        TItemEditForm form(prompt, nullptr);
        if (!caption.empty())
            form.Caption = caption;
        form.Job = &job;
        dialogs.OnNextDialog(std::move(step));
        const bool accepted = form.ShowModal();
        EXPECT_EQ(accepted, form.Accepted());
        Pump();
        EXPECT_EQ(dialogs.StepsRun(), ++steps);
        EXPECT_EQ(dialogs.LeftOpen(), 0);
        return accepted;
    }

    TScriptedPrompt prompt;
    TDialogScript dialogs;
    int steps = 0;
};

TEST_F(ItemEditFormTest, ShowsTheJobInItsLayout)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
    Show(job, [](HWND d) {
        EXPECT_EQ(WindowText(d), L"Edit Job");  // the caption when the caller sets none
        RECT rc;
        GetClientRect(d, &rc);
        EXPECT_EQ(rc.right, D::kClientWidth);
        EXPECT_EQ(rc.bottom, D::kClientHeight);
        // A fixed dialog border: not resizable, no minimize or maximize box.
        const LONG_PTR style = GetWindowLongPtrW(d, GWL_STYLE);
        EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
        EXPECT_NE(GetWindowLongPtrW(d, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);

        struct Expected {
            int Id;
            const wchar_t* Text;
        };
        const Expected texts[] = {
            {D::Label1, L"Source(&S):"},
            {D::InputEdit, L"C:\\movies\\clip.tpat"},
            {D::Label2, L"Output(&O):"},
            {D::OutputEdit, L"C:\\movies\\clip_tpat_tarnix.avi"},
            {D::OutputButton, L"Browse"},
            {D::GroupBox1, L"Option"},
            {D::EnableVideo, L"Export Video"},
            {D::EnableAudio, L"Export Audio"},
            {D::RefAVICheckBox, L"Export Video through Tarnix Reader Codec"},
            {D::OKButton, L"OK"},
            {D::CancelButton, L"Cancel"},
        };
        for (const Expected& e : texts) {
            EXPECT_EQ(DialogText(d, e.Id), e.Text) << e.Id;
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(d, e.Id), WM_GETFONT, 0, 0)), sizeof font,
                       &font);
            EXPECT_STREQ(font.lfFaceName, L"Times New Roman") << e.Id;
            EXPECT_EQ(font.lfHeight, -12) << e.Id;
        }
        EXPECT_NE(GetWindowLongPtrW(GetDlgItem(d, D::InputEdit), GWL_STYLE) & ES_READONLY, 0);
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(d, D::OutputEdit), GWL_STYLE) & ES_READONLY, 0);
        // The reference box lies below the other two, inside the group.
        RECT video, audio, ref, group;
        GetWindowRect(GetDlgItem(d, D::EnableVideo), &video);
        GetWindowRect(GetDlgItem(d, D::EnableAudio), &audio);
        GetWindowRect(GetDlgItem(d, D::RefAVICheckBox), &ref);
        GetWindowRect(GetDlgItem(d, D::GroupBox1), &group);
        EXPECT_GE(ref.top, video.bottom);
        EXPECT_GE(ref.top, audio.bottom);
        for (const RECT* r : {&video, &audio, &ref}) {
            EXPECT_GE(r->left, group.left);
            EXPECT_LE(r->right, group.right);
            EXPECT_GE(r->top, group.top);
            EXPECT_LE(r->bottom, group.bottom);
        }
        // "Browse" right of the output path.
        RECT edit, browse;
        GetWindowRect(GetDlgItem(d, D::OutputEdit), &edit);
        GetWindowRect(GetDlgItem(d, D::OutputButton), &browse);
        EXPECT_GE(browse.left, edit.right);
        DialogClick(d, D::CancelButton);
    });
}

// What FormShow makes of the source's streams and the job's settings.
struct ShowCase {
    const char* Name;
    uint32_t Kinds;
    bool Video, Audio, Reference;
    bool VideoEnabled, AudioEnabled, RefEnabled, OkEnabled;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.Name; }

class ItemEditFormShow : public ItemEditFormTest, public testing::WithParamInterface<ShowCase> {};

TEST_P(ItemEditFormShow, OffersOnlyTheSourcesStreams)
{
    const ShowCase& c = GetParam();
    TConvertJobItem job = MakeJob(c.Kinds, c.Video, c.Audio, c.Reference);
    Show(job, [&](HWND d) {
        EXPECT_EQ(DialogEnabled(d, D::EnableVideo), c.VideoEnabled);
        EXPECT_EQ(DialogEnabled(d, D::EnableAudio), c.AudioEnabled);
        EXPECT_EQ(DialogEnabled(d, D::RefAVICheckBox), c.RefEnabled);
        EXPECT_EQ(DialogChecked(d, D::EnableVideo), c.Video);
        EXPECT_EQ(DialogChecked(d, D::EnableAudio), c.Audio);
        EXPECT_EQ(DialogChecked(d, D::RefAVICheckBox), c.Reference);
        EXPECT_EQ(DialogEnabled(d, D::OKButton), c.OkEnabled);
        DialogClick(d, D::CancelButton);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ItemEditFormShow,
    testing::Values(
        // What a new job of each kind of source starts with.
        ShowCase{"VideoAndAudio", RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true, true, true, true, true},
        ShowCase{"AudioOnly", RX_KIND_AUDIO, false, true, false, false, true, false, true},
        ShowCase{"VideoOnly", RX_KIND_VIDEO, true, false, true, true, false, true, true},
        // A job changed before: the reference mark kept while the video is off.
        ShowCase{"VideoOffReferenceKept", RX_KIND_VIDEO | RX_KIND_AUDIO, false, true, true, true, true, false, true},
        ShowCase{"PlainVideo", RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, false, true, true, true, true},
        ShowCase{"NothingToExport", RX_KIND_VIDEO | RX_KIND_AUDIO, false, false, false, true, true, false, false}),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.Name); });

// Clicks on the stream boxes and what OK and the reference box show after.
struct ClickCase {
    const char* Name;
    std::vector<int> Clicks;
    bool OkEnabled;
    bool RefEnabled;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.Name; }

class ItemEditFormClicks : public ItemEditFormTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(ItemEditFormClicks, OkNeedsAStreamAndTheReferenceBoxNeedsVideo)
{
    const ClickCase& c = GetParam();
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
    Show(job, [&](HWND d) {
        for (int id : c.Clicks)
            DialogClick(d, id);
        EXPECT_EQ(DialogEnabled(d, D::OKButton), c.OkEnabled);
        EXPECT_EQ(DialogEnabled(d, D::RefAVICheckBox), c.RefEnabled);
        DialogClick(d, D::CancelButton);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, ItemEditFormClicks,
    testing::Values(ClickCase{"VideoOff", {D::EnableVideo}, true, false},
                    ClickCase{"AudioOff", {D::EnableAudio}, true, true},
                    ClickCase{"BothOff", {D::EnableVideo, D::EnableAudio}, false, false},
                    ClickCase{"BothOffThenVideo", {D::EnableVideo, D::EnableAudio, D::EnableVideo}, true, true},
                    ClickCase{"BothOffThenAudio", {D::EnableAudio, D::EnableVideo, D::EnableAudio}, true, false},
                    ClickCase{"ReferenceOff", {D::RefAVICheckBox}, true, true}),
    [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.Name); });

TEST_F(ItemEditFormTest, OkWritesBackEveryBoxAndTheTypedOutput)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
    EXPECT_TRUE(Show(job, [](HWND d) {
        DialogSetText(d, D::OutputEdit, L"D:\\elsewhere\\typed.avi");
        DialogClick(d, D::EnableAudio);
        // Video off greys the reference box out but keeps its mark, and
        // OK stores that mark.
        DialogClick(d, D::EnableVideo);
        EXPECT_FALSE(DialogEnabled(d, D::RefAVICheckBox));
        EXPECT_TRUE(DialogChecked(d, D::RefAVICheckBox));
        DialogClick(d, D::EnableAudio);
        DialogClick(d, D::OKButton);
    }));
    EXPECT_EQ(job.Output, L"D:\\elsewhere\\typed.avi");
    EXPECT_EQ(job.Source, L"C:\\movies\\clip.tpat");
    EXPECT_FALSE(job.ExportVideo);
    EXPECT_TRUE(job.ExportAudio);
    EXPECT_TRUE(job.Reference);
    EXPECT_EQ(job.Status, L"Completed");  // not the dialog's business
}

// The drop-down list's items and the one chosen.
std::vector<std::wstring> ListItems(HWND box)
{
    std::vector<std::wstring> items;
    const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(size_t(SendMessageW(box, CB_GETLBTEXTLEN, WPARAM(i), 0)), L'\0');
        SendMessageW(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        items.push_back(text);
    }
    return items;
}

TEST_F(ItemEditFormTest, ASourceOfSeveralSoundTracksOffersThemAndTheChoiceReachesTheJob)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
    job.SoundTracks = {L"1: 48000 Hz stereo", L"2: AC-3 48000 Hz 5.1 (English)", L"3: 44100 Hz mono (Japanese)"};
    job.SoundTrack = 1;
    EXPECT_TRUE(Show(job, [](HWND d) {
        RECT rc;
        GetClientRect(d, &rc);
        EXPECT_EQ(rc.bottom, D::kClientHeight + D::kSoundTrackRowHeight);
        HWND box = GetDlgItem(d, D::SoundTrackBox);
        ASSERT_TRUE(IsWindowVisible(box));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, D::SoundTrackLabel)));
        EXPECT_EQ(DialogText(d, D::SoundTrackLabel), L"Sound &track:");
        EXPECT_EQ(ListItems(box), (std::vector<std::wstring>{L"1: 48000 Hz stereo", L"2: AC-3 48000 Hz 5.1 (English)",
                                                             L"3: 44100 Hz mono (Japanese)"}));
        EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 1);
        EXPECT_TRUE(IsWindowEnabled(box));
        // Every text fits its control, the row lies inside the group, and
        // the buttons below it.
        for (const std::string& problem : TextFitProblems(d))
            ADD_FAILURE() << problem;
        RECT group, boxPlace, ref, ok;
        GetWindowRect(GetDlgItem(d, D::GroupBox1), &group);
        GetWindowRect(box, &boxPlace);
        GetWindowRect(GetDlgItem(d, D::RefAVICheckBox), &ref);
        GetWindowRect(GetDlgItem(d, D::OKButton), &ok);
        EXPECT_GE(boxPlace.top, ref.bottom);
        EXPECT_LE(boxPlace.right, group.right);
        EXPECT_GE(ok.top, group.bottom);
        // No sound converted: no track to choose.
        DialogClick(d, D::EnableAudio);
        EXPECT_FALSE(IsWindowEnabled(box));
        DialogClick(d, D::EnableAudio);
        EXPECT_TRUE(IsWindowEnabled(box));
        SendMessageW(box, CB_SETCURSEL, 2, 0);
        DialogClick(d, D::OKButton);
    }));
    EXPECT_EQ(job.SoundTrack, 2);
    EXPECT_EQ(job.SoundTracks.size(), 3u);

    // Cancel leaves the choice as it was.
    EXPECT_FALSE(Show(job, [](HWND d) {
        SendMessageW(GetDlgItem(d, D::SoundTrackBox), CB_SETCURSEL, 0, 0);
        DialogClick(d, D::CancelButton);
    }));
    EXPECT_EQ(job.SoundTrack, 2);
}

TEST_F(ItemEditFormTest, ASourceOfOneSoundTrackShowsNoTrackChoice)
{
    for (const std::vector<std::wstring>& tracks : {std::vector<std::wstring>{}, {L"1: 44100 Hz stereo"}}) {
        TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
        job.SoundTracks = tracks;
        EXPECT_TRUE(Show(job, [](HWND d) {
            RECT rc;
            GetClientRect(d, &rc);
            EXPECT_EQ(rc.bottom, D::kClientHeight);
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, D::SoundTrackBox)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, D::SoundTrackLabel)));
            DialogClick(d, D::OKButton);
        }));
        EXPECT_EQ(job.SoundTrack, 0);
    }
}

TEST_F(ItemEditFormTest, AnEmptyOutputIsAccepted)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO, true, false, true);
    EXPECT_TRUE(Show(job, [](HWND d) {
        DialogSetText(d, D::OutputEdit, L"");
        DialogClick(d, D::OKButton);
    }));
    EXPECT_EQ(job.Output, L"");
}

// Every way out other than OK leaves the job as it was.
struct CancelCase {
    const char* Name;
    std::function<void(HWND)> Leave;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.Name; }

class ItemEditFormCancel : public ItemEditFormTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(ItemEditFormCancel, LeavesTheJobUnchanged)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
    const TConvertJobItem before = job;
    EXPECT_FALSE(Show(job, [&](HWND d) {
        DialogSetText(d, D::OutputEdit, L"D:\\changed.avi");
        DialogClick(d, D::EnableAudio);
        DialogClick(d, D::RefAVICheckBox);
        GetParam().Leave(d);
    }));
    EXPECT_EQ(job.Output, before.Output);
    EXPECT_EQ(job.ExportVideo, before.ExportVideo);
    EXPECT_EQ(job.ExportAudio, before.ExportAudio);
    EXPECT_EQ(job.Reference, before.Reference);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ItemEditFormCancel,
    testing::Values(CancelCase{"CancelButton", [](HWND d) { DialogClick(d, D::CancelButton); }},
                    // Esc through the dialog's keyboard interface (the loop).
                    CancelCase{"Escape",
                               [](HWND d) { PostMessageW(GetDlgItem(d, D::OutputEdit), WM_KEYDOWN, VK_ESCAPE, 1); }},
                    CancelCase{"CloseBox", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.Name); });

TEST_F(ItemEditFormTest, EnterPressesOkOnlyWhenOkIsEnabled)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO | RX_KIND_AUDIO, true, true, true);
    // Both streams off: Enter does nothing, the dialog stays for Cancel.
    EXPECT_FALSE(Show(job, [](HWND d) {
        DialogClick(d, D::EnableVideo);
        DialogClick(d, D::EnableAudio);
        HWND edit = GetDlgItem(d, D::OutputEdit);
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
        // Behind the Enter in the queue: still open, so cancel.
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(D::CancelButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(d, D::CancelButton)));
    }));
    EXPECT_TRUE(job.ExportVideo);
    EXPECT_TRUE(Show(job, [](HWND d) {
        DialogClick(d, D::EnableAudio);
        PostMessageW(GetDlgItem(d, D::OutputEdit), WM_KEYDOWN, VK_RETURN, 1);
    }));
    EXPECT_FALSE(job.ExportAudio);
}

TEST_F(ItemEditFormTest, BrowseProposesTheOutputAndTakesTheChosenName)
{
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO, true, false, true);
    prompt.AnswerSave(L"E:\\chosen.avi");
    prompt.CancelSave();
    EXPECT_TRUE(Show(job, [](HWND d) {
        DialogClick(d, D::OutputButton);
        EXPECT_EQ(DialogText(d, D::OutputEdit), L"E:\\chosen.avi");
        // A cancelled save dialog changes nothing.
        DialogClick(d, D::OutputButton);
        EXPECT_EQ(DialogText(d, D::OutputEdit), L"E:\\chosen.avi");
        DialogClick(d, D::OKButton);
    }));
    EXPECT_EQ(job.Output, L"E:\\chosen.avi");
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_EQ(prompt.Unexpected(), 0);
    const TFileDialogRequest& first = prompt.calls[0].request;
    EXPECT_EQ(first.FileName, L"C:\\movies\\clip_tpat_tarnix.avi");
    EXPECT_EQ(first.Filter, L"AVI Files (*.avi)|*.avi|All Files (*.*)|*.*");
    for (DWORD flag : {DWORD(OFN_OVERWRITEPROMPT), DWORD(OFN_HIDEREADONLY), DWORD(OFN_PATHMUSTEXIST),
                       DWORD(OFN_ENABLESIZING)})
        EXPECT_NE(first.Options & flag, 0u) << std::hex << flag;
    EXPECT_EQ(prompt.calls[1].request.FileName, L"E:\\chosen.avi");
    EXPECT_NE(prompt.calls[0].owner, nullptr);  // over the dialog
}

TEST_F(ItemEditFormTest, DisablesItsOwnerWhileShown)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    TConvertJobItem job = MakeJob(RX_KIND_VIDEO, true, false, true);
    TItemEditForm form(prompt, owner);
    form.Job = &job;
    form.Caption = L"Add Job";
    dialogs.OnNextDialog([&](HWND d) {
        EXPECT_EQ(WindowText(d), L"Add Job");
        EXPECT_EQ(GetWindow(d, GW_OWNER), owner);
        EXPECT_FALSE(IsWindowEnabled(owner));
        DialogClick(d, D::OKButton);
    });
    EXPECT_TRUE(form.ShowModal());
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(form.Handle(), nullptr);  // gone with the modal loop
    DestroyWindow(owner);
    EXPECT_EQ(dialogs.StepsRun(), 1);
}

} // namespace
