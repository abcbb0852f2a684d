// Runs of the job list through the real export: statuses, Stop, closing
// during a run, failing jobs, and what the window does with the jobs the
// user deletes, edits or adds while a job is being converted. Actions
// "during" a job happen at the first message pump of its export, where a
// user's clicks and keys are handled.
#include "JobsUiFixture.h"
#include "TItemEditForm.h"
#include "avi/AviFailure.h"
#include "avi/AviMessages.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using F = TMainForm;
using D = TItemEditForm;

constexpr wchar_t kCompleted[] = L"Completed";
constexpr wchar_t kInterrupted[] = L"Interrupted by User";

class RunTest : public JobsUiTest {
protected:
    bool FileExists(const std::wstring& path) const
    {
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The Status of job `i` stopped by the user: the fixed text and what
    // its file holds (frames in the file, of the source's 10).
    std::wstring Stopped(int i)
    {
        ProbeResult probe = Probe(i);
        const std::string frames = probe.ok && !probe.streams.empty() ? probe.streams[0]["nb_frames"] : "?";
        return std::wstring(kInterrupted) + L" (stopped at frame " + Widen(frames) + L" of 10)";
    }
    std::vector<std::wstring> Statuses() const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < Count(); ++i)
            out.push_back(Status(i));
        return out;
    }
    // The state of the buttons and flags of an idle window with jobs.
    void ExpectIdle()
    {
        EXPECT_FALSE(Form().Running());
        EXPECT_EQ(Enabled(F::RunButton), Count() > 0);
        EXPECT_TRUE(Enabled(F::AbortButton));
        EXPECT_EQ(Text(F::AbortButton), L"Close");
        EXPECT_TRUE(Enabled(F::AddJobButton));
    }
    void ExpectRunning(bool stopConfirmed)
    {
        EXPECT_TRUE(Form().Running());
        EXPECT_FALSE(Enabled(F::RunButton));
        EXPECT_EQ(Enabled(F::AbortButton), !stopConfirmed);
        EXPECT_EQ(Text(F::AbortButton), L"Stop");
        EXPECT_FALSE(Enabled(F::AddJobButton));
        EXPECT_EQ(Form().AbortRequested(), stopConfirmed);
    }
    void Run()
    {
        ASSERT_TRUE(Click(F::RunButton));
        Pump();
    }
    // The job's output read back: its streams.
    ProbeResult Probe(int index) { return Ffprobe(Form().Job(index)->Output); }
};

TEST_F(RunTest, ConvertsEveryJobInTurnAndShowsItsStatus)
{
    Create();
    AddJobs(3);
    std::vector<std::wstring> seen;
    duringExport = [&](int number) {
        ExpectRunning(false);
        // Only the job being converted has moved on.
        seen.push_back(Status(number - 1));
        for (int i = number; i < 3; ++i)
            EXPECT_EQ(Status(i), L"") << i;
    };
    Run();
    EXPECT_EQ(exports, 3);
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Open File...", L"Open File...", L"Open File..."}));
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted, kCompleted}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(FileExists(Form().Job(i)->Output)) << i;
    ExpectIdle();
    EXPECT_EQ(list->OpenFileCount(), 0);
    // Running again converts nothing: every job has completed, and no
    // output is written a second time.
    Run();
    EXPECT_EQ(exports, 3);
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted, kCompleted}));
    EXPECT_TRUE(prompt.Messages().empty());
    ExpectScriptsDone();
}

TEST_F(RunTest, StopDuringTheSecondJobInterruptsItAndLeavesTheThird)
{
    Create();
    AddJobs(3);
    prompt.AnswerMessage(IDYES);
    duringExport = [&](int number) {
        if (number != 2)
            return;
        EXPECT_TRUE(Click(F::AbortButton));
        ExpectRunning(true);
    };
    Run();
    EXPECT_EQ(exports, 2);
    EXPECT_EQ(exportResults.back(), L"(abort)");
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, Stopped(1), L""}));
    ExpectIdle();
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, L"Really Stop?");
    EXPECT_EQ(messages[0].caption, L"Stop");
    EXPECT_EQ(messages[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(messages[0].owner, Form().Handle());
    // The stopped export left its output closed and readable.
    EXPECT_TRUE(Probe(1).ok);

    // A later run converts the jobs that did not complete, the stopped one
    // first: it asks before replacing that job's partial output, and can be
    // stopped with the same button again.
    prompt.AnswerMessage(IDYES);  // replace the stopped job's output
    prompt.AnswerMessage(IDYES);  // "Really Stop?"
    duringExport = [&](int number) {
        ExpectRunning(false);
        EXPECT_EQ(number, 3);
        EXPECT_EQ(Status(1), L"Open File...");
        PostMessageW(C(F::AbortButton), BM_CLICK, 0, 0);  // handled by the export's pump
    };
    Run();
    EXPECT_EQ(exports, 3);
    EXPECT_EQ(exportedOutputs.back(), Form().Job(1)->Output);
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, Stopped(1), L""}));
    ExpectIdle();
    ExpectScriptsDone();
}

TEST_F(RunTest, StopAnsweredNoGoesOn)
{
    Create();
    AddJobs(2);
    prompt.AnswerMessage(IDNO);
    duringExport = [&](int number) {
        if (number == 1) {
            EXPECT_TRUE(Click(F::AbortButton));
            ExpectRunning(false);
        }
    };
    Run();
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted}));
    ExpectIdle();
    ExpectScriptsDone();
}

// A job that fails shows its error and the run goes on with the next.
struct FailureCase {
    const char* Name;
    // What breaks the second job (source path, the test).
    void (*Break)(RunTest& test, const std::wstring& source);
    std::wstring (*Status)(const RunTest& test, const std::wstring& source);
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.Name; }

// "Cannot Create AVI File" with the system's words for a missing path.
std::wstring CannotCreateForAMissingPath()
{
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_PATH_NOT_FOUND, 0, text,
                   256, nullptr);
    return tarnix::AviFailureText(tarnix::kCannotCreateAviFile, ERROR_PATH_NOT_FOUND, text);
}

class RunFailure : public RunTest, public testing::WithParamInterface<FailureCase> {
public:
    void SetOutputInDialog(const std::wstring& output)
    {
        Select(1);
        dialogs.OnNextDialog([output](HWND d) {
            DialogSetText(d, D::OutputEdit, output);
            DialogClick(d, D::OKButton);
        });
        KeyDown(VK_RETURN);
        Pump();
    }
    std::wstring Folder() const { return dir.Path(); }
};

TEST_P(RunFailure, ShowsTheErrorAndRunsTheNextJob)
{
    Create();
    const std::vector<std::wstring> sources = AddJobs(3);
    GetParam().Break(*this, sources[1]);
    Run();
    EXPECT_EQ(exports, 3);
    EXPECT_EQ(Statuses(),
              (std::vector<std::wstring>{kCompleted, GetParam().Status(*this, sources[1]), kCompleted}));
    ExpectIdle();
    ExpectScriptsDone();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RunFailure,
    testing::Values(
        FailureCase{"SourceGone", [](RunTest&, const std::wstring& source) { DeleteFileW(source.c_str()); },
                    [](const RunTest&, const std::wstring& source) { return L"ファイル " + source + L" は開けません"; }},
        // An output path left empty in the dialog is accepted, and fails here.
        FailureCase{"EmptyOutput",
                    [](RunTest& t, const std::wstring&) { static_cast<RunFailure&>(t).SetOutputInDialog(L""); },
                    [](const RunTest&, const std::wstring&) { return CannotCreateForAMissingPath(); }},
        FailureCase{"OutputFolderMissing",
                    [](RunTest& t, const std::wstring&) {
                        auto& f = static_cast<RunFailure&>(t);
                        f.SetOutputInDialog(f.Folder() + L"\\no such folder\\out.avi");
                    },
                    [](const RunTest&, const std::wstring&) { return CannotCreateForAMissingPath(); }}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

// Closing the window during a run asks first.
struct CloseCase {
    const char* Name;
    int Answer;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.Name; }

class RunClose : public RunTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(RunClose, AsksAndClosesOnceTheExportHasStopped)
{
    Create();
    AddJobs(3);
    HWND w = Form().Handle();
    prompt.AnswerMessage(GetParam().Answer);
    duringExport = [&](int number) {
        if (number == 2)
            PostMessageW(w, WM_CLOSE, 0, 0);
    };
    ASSERT_TRUE(Click(F::RunButton));
    // The run is over and the window still there, with the final statuses.
    ASSERT_TRUE(IsWindow(w));
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, L"Really Stop?");
    if (GetParam().Answer == IDYES) {
        EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, Stopped(1), L""}));
        Pump();
        EXPECT_FALSE(IsWindow(w));
    } else {
        EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted, kCompleted}));
        Pump();
        EXPECT_TRUE(IsWindow(w));
        ExpectIdle();
    }
    ExpectScriptsDone();
}

INSTANTIATE_TEST_SUITE_P(Answers, RunClose, testing::Values(CloseCase{"Yes", IDYES}, CloseCase{"No", IDNO}),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.Name); });

// Jobs deleted during a run: the running one stops (its conversion is not
// wanted any more), a deleted job not reached yet is skipped, and the run
// goes on with the jobs that remain, never past the end of the list.
struct DeleteCase {
    const char* Name;
    int During;                  // the export during which the user deletes
    std::vector<int> Deletes;    // indexes, one after the other
    int Exports;                 // exports of the run
    std::vector<int> Remaining;  // the original positions of the jobs left
    bool RunningStopped;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.Name; }

class RunDelete : public RunTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(RunDelete, GoesOnWithTheJobsThatRemain)
{
    const DeleteCase& c = GetParam();
    Create();
    AddJobs(3);
    std::vector<std::wstring> outputs;
    for (int i = 0; i < 3; ++i)
        outputs.push_back(Form().Job(i)->Output);
    duringExport = [&](int number) {
        if (number != c.During)
            return;
        for (int index : c.Deletes) {
            Select(index);
            KeyDown(VK_DELETE);
        }
    };
    Run();
    EXPECT_EQ(exports, c.Exports);
    EXPECT_EQ(exportResults[static_cast<size_t>(c.During - 1)], c.RunningStopped ? L"(abort)" : L"");
    ASSERT_EQ(Count(), static_cast<int>(c.Remaining.size()));
    for (size_t i = 0; i < c.Remaining.size(); ++i) {
        EXPECT_EQ(Form().Job(static_cast<int>(i))->Output, outputs[static_cast<size_t>(c.Remaining[i])]);
        EXPECT_EQ(Status(static_cast<int>(i)), kCompleted) << i;
    }
    // Each export converted the job of its turn.
    std::vector<std::wstring> expectedOutputs;
    for (int i = 0; i < 3; ++i) {
        const bool deletedBeforeItsTurn =
            i + 1 > c.During && std::find(c.Remaining.begin(), c.Remaining.end(), i) == c.Remaining.end();
        if (!deletedBeforeItsTurn)
            expectedOutputs.push_back(outputs[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(exportedOutputs, expectedOutputs);
    ExpectIdle();
    EXPECT_EQ(list->OpenFileCount(), 0);
    ExpectScriptsDone();
}

INSTANTIATE_TEST_SUITE_P(
    Deletes, RunDelete,
    testing::Values(DeleteCase{"TheRunningJob", 2, {1}, 3, {0, 2}, true},
                    DeleteCase{"ALaterJob", 1, {2}, 2, {0, 1}, false},
                    DeleteCase{"AnEarlierJob", 2, {0}, 3, {1, 2}, false},
                    DeleteCase{"TheRunningAndTheLastJob", 2, {2, 1}, 2, {0}, true},
                    DeleteCase{"EveryJob", 1, {0, 0, 0}, 1, {}, true}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.Name); });

TEST_F(RunTest, DeletingTheRunningJobWithAPostedKeyEndsTheRunCleanly)
{
    Create();
    AddJobs(2);
    duringExport = [&](int number) {
        if (number == 1) {
            Select(0);
            PostKeyDown(VK_DELETE);  // a user's key, handled by the export's pump
        }
    };
    Run();
    EXPECT_EQ(exports, 2);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Status(0), kCompleted);
    ExpectIdle();
}

TEST_F(RunTest, ADroppedJobWaitsForTheNextRunEvenWithTheRunningSource)
{
    Create();
    // Plain video, so that the export reads every frame from the source
    // after the drop has given its open of the same file back.
    const std::vector<std::wstring> sources = {Source(L"one.tpat", VideoAudio()), Source(L"two.tpat", VideoAudio())};
    for (const auto& s : sources)
        AddJob(s, [](HWND d) {
            DialogClick(d, D::RefAVICheckBox);
            DialogClick(d, D::OKButton);
        });
    duringExport = [&](int number) {
        if (number != 1)
            return;
        dialogs.OnNextDialog([](HWND d) { DialogClick(d, D::OKButton); });
        Drop({sources[0]});
        EXPECT_EQ(Count(), 3);
    };
    Run();
    EXPECT_EQ(exports, 2);
    EXPECT_EQ(Statuses(), (std::vector<std::wstring>{kCompleted, kCompleted, L""}));
    EXPECT_EQ(Form().Job(2)->Source, sources[0]);
    EXPECT_EQ(list->OpenFileCount(), 0);
    ProbeResult probe = Probe(0);
    ASSERT_TRUE(probe.ok) << probe.warnings;
    ASSERT_GE(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0]["codec_name"], "rawvideo");
    EXPECT_EQ(probe.streams[0]["nb_frames"], "10");
    ExpectIdle();
    ExpectScriptsDone();
}

TEST_F(RunTest, EditingTheRunningJobChangesTheNextRunOnly)
{
    Create();
    AddJobs(2);
    const std::wstring original = Form().Job(0)->Output;
    const std::wstring changed = dir.File(L"changed.avi");
    duringExport = [&](int number) {
        if (number != 1)
            return;
        Select(0);
        dialogs.OnNextDialog([&](HWND d) {
            EXPECT_EQ(WindowText(d), L"Edit Job");
            DialogSetText(d, D::OutputEdit, changed);
            DialogClick(d, D::OKButton);
        });
        KeyDown(VK_RETURN);
    };
    Run();
    EXPECT_EQ(exportedOutputs[0], original);
    EXPECT_EQ(Form().Job(0)->Output, changed);
    EXPECT_EQ(ItemText(0, F::ColumnOutput), changed);
    EXPECT_EQ(Status(0), kCompleted);  // the run's status, not the dialog's copy
    EXPECT_TRUE(FileExists(original));
    EXPECT_FALSE(FileExists(changed));
    duringExport = nullptr;
    // The job has completed: it runs again, with its new settings, when the
    // user asks for it.
    Select(0);
    Menu(F::N4);
    EXPECT_EQ(Status(0), L"");
    Run();
    ASSERT_EQ(exportedOutputs.size(), 3u);
    EXPECT_EQ(exportedOutputs[2], changed);
    EXPECT_TRUE(FileExists(changed));
    ExpectScriptsDone();
}

// From the open dialog to the file on disk, read back by ffprobe.
struct EndToEndCase {
    const char* Name;
    bool Reference;
};

void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.Name; }

class RunEndToEnd : public RunTest, public testing::WithParamInterface<EndToEndCase> {};

TEST_P(RunEndToEnd, WritesTheSourceIntoAnAviFile)
{
    Create();
    const std::wstring source = Source(L"movie.tpat", VideoAudio());
    const bool reference = GetParam().Reference;
    AddJob(source, [reference](HWND d) {
        if (!reference)
            DialogClick(d, D::RefAVICheckBox);
        DialogClick(d, D::OKButton);
    });
    Run();
    ASSERT_EQ(Status(0), kCompleted);
    ProbeResult probe = Probe(0);
    ASSERT_TRUE(probe.ok) << probe.warnings;
    ASSERT_EQ(probe.streams.size(), 2u);
    auto& video = probe.streams[0];
    auto& audio = probe.streams[1];
    EXPECT_EQ(video["codec_type"], "video");
    EXPECT_EQ(video["width"], "32");
    EXPECT_EQ(video["height"], "24");
    EXPECT_EQ(video["nb_frames"], "10");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    if (reference)
        EXPECT_EQ(video["codec_tag_string"], "trnx");
    else
        EXPECT_EQ(video["codec_name"], "rawvideo");
    EXPECT_EQ(audio["codec_type"], "audio");
    EXPECT_EQ(audio["codec_name"], "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"], "8000");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_EQ(audio["bits_per_sample"], "16");
    EXPECT_EQ(audio["nb_frames"], "800");  // sample frames
    ExpectScriptsDone();
}

INSTANTIATE_TEST_SUITE_P(Modes, RunEndToEnd,
                         testing::Values(EndToEndCase{"Reference", true}, EndToEndCase{"Plain", false}),
                         [](const testing::TestParamInfo<EndToEndCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
