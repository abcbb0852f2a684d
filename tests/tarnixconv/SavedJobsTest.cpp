// The job list that survives the program: written to its file after every
// change, put back with its statuses by a new window, a job that was
// running shown as interrupted, and a file that cannot be read set aside
// with a message while the program starts with an empty list. The file
// lives in the test's own folder (TMainFormConfig::QueueFile), never in the
// user's.
#include "JobsUiFixture.h"
#include "TItemEditForm.h"
#include "TJobQueueFile.h"
#include "jobmodel/JobQueueText.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using F = TMainForm;
using D = TItemEditForm;

constexpr wchar_t kCompleted[] = L"Completed";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class SavedJobsTest : public JobsUiTest {
protected:
    SavedJobsTest()
    {
        queueFile = dir.File(L"app data\\Tarnix\\tarnixconv-jobs.txt");
        config.QueueFile = queueFile;
    }
    // A window as the program makes it: created, then the saved list put back.
    void Start()
    {
        Create();
        Form().RestoreSavedJobs();
        Pump();
    }
    void Restart()
    {
        form.reset();
        Start();
    }
    // What the file holds now.
    std::vector<TQueuedJob> Saved() const
    {
        const TJobQueueParse parse = ParseJobQueue(ReadFileBytes(queueFile));
        EXPECT_TRUE(parse.Ok) << testing::PrintToString(parse.Error);
        return parse.Jobs;
    }
    std::vector<std::wstring> SavedStatuses() const
    {
        std::vector<std::wstring> out;
        for (const TQueuedJob& q : Saved())
            out.push_back(q.Job.Status);
        return out;
    }
    std::vector<std::wstring> SavedOutputs() const
    {
        std::vector<std::wstring> out;
        for (const TQueuedJob& q : Saved())
            out.push_back(q.Job.Output);
        return out;
    }
    void Run()
    {
        ASSERT_TRUE(Click(F::RunButton));
        Pump();
    }

    std::wstring queueFile;
};

TEST_F(SavedJobsTest, EveryChangeOfTheListIsInTheFileAtOnce)
{
    Start();
    EXPECT_TRUE(Saved().empty());  // written at start, an empty list

    AddJobs(3);
    ASSERT_EQ(Saved().size(), 3u);
    EXPECT_EQ(SavedOutputs(), (std::vector<std::wstring>{Form().Job(0)->Output, Form().Job(1)->Output,
                                                         Form().Job(2)->Output}));
    EXPECT_EQ(Saved()[0].Job.Source, Form().Job(0)->Source);
    EXPECT_EQ(Saved()[0].Job.Video.Width, 32);  // the formats for the size estimate

    // Edit: the new output and boxes.
    const std::wstring changed = dir.File(L"changed.avi");
    Select(1);
    dialogs.OnNextDialog([&](HWND d) {
        DialogSetText(d, D::OutputEdit, changed);
        DialogClick(d, D::EnableAudio);
        DialogClick(d, D::OKButton);
    });
    KeyDown(VK_RETURN);
    Pump();
    EXPECT_EQ(Saved()[1].Job.Output, changed);
    EXPECT_FALSE(Saved()[1].Job.ExportAudio);

    // During the run the running job is marked; at its end its status is in.
    std::vector<std::vector<bool>> runningSeen;
    duringExport = [&](int) {
        std::vector<bool> marks;
        for (const TQueuedJob& q : Saved())
            marks.push_back(q.Running);
        runningSeen.push_back(marks);
    };
    Run();
    EXPECT_EQ(runningSeen, (std::vector<std::vector<bool>>{
                               {true, false, false}, {false, true, false}, {false, false, true}}));
    EXPECT_EQ(SavedStatuses(), (std::vector<std::wstring>{kCompleted, kCompleted, kCompleted}));

    // Run Again, then delete.
    Select(0);
    Menu(F::N4);
    EXPECT_EQ(SavedStatuses(), (std::vector<std::wstring>{L"", kCompleted, kCompleted}));
    Select(2);
    KeyDown(VK_DELETE);
    EXPECT_EQ(SavedOutputs(), (std::vector<std::wstring>{Form().Job(0)->Output, changed}));
    // No file of the write is left beside the list.
    EXPECT_FALSE(Exists(queueFile + L".new"));
    ExpectScriptsDone();
}

TEST_F(SavedJobsTest, ANewWindowPutsTheListBackWithItsStatuses)
{
    Start();
    AddJobs(3);
    // The third fails: its output's folder is gone.
    TConvertJobItem broken = *Form().Job(2);
    broken.Output = dir.File(L"no such folder\\x.avi");
    Form().Jobs().Edit(Form().Jobs().KeyAt(2), broken);
    prompt.AnswerMessage(IDYES);
    duringExport = [&](int number) {
        if (number == 2)
            EXPECT_TRUE(Click(F::AbortButton));  // "Really Stop?" Yes
    };
    Run();
    duringExport = nullptr;
    // The stopped job's status says what its file holds.
    const std::vector<std::wstring> saved = SavedStatuses();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1].rfind(L"Interrupted by User (stopped at frame ", 0), 0u) << Narrow(saved[1]);
    const std::vector<std::wstring> before = {kCompleted, saved[1], L""};
    ASSERT_EQ(SavedStatuses(), before);
    std::vector<std::wstring> outputs;
    for (int i = 0; i < Count(); ++i)
        outputs.push_back(Form().Job(i)->Output);

    Restart();
    ASSERT_EQ(Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ItemText(i, F::ColumnOutput), outputs[size_t(i)]) << i;
        EXPECT_EQ(Status(i), before[size_t(i)]) << i;
        EXPECT_FALSE(ItemText(i, F::ColumnSize).empty()) << i;
    }
    EXPECT_TRUE(Enabled(F::RunButton));
    // The restored list runs: the completed job is left alone, the stopped
    // one (its partial output there) after the question, the broken one fails.
    prompt.AnswerMessage(IDYES);
    Run();
    EXPECT_EQ(exportedOutputs.back(), outputs[2]);
    EXPECT_EQ(Status(0), kCompleted);
    EXPECT_EQ(Status(1), kCompleted);
    // The writer's text, then why.
    EXPECT_EQ(Status(2).rfind(L"Cannot Create AVI File: ", 0), 0u) << Narrow(Status(2));
    EXPECT_EQ(SavedStatuses(), (std::vector<std::wstring>{kCompleted, kCompleted, Status(2)}));
    ExpectScriptsDone();
}

TEST_F(SavedJobsTest, AJobThatWasRunningWhenTheProgramEndedShowsAsInterruptedAndRunsAgain)
{
    // The file as a program killed in the middle of the second job left it.
    const std::wstring a = Source(L"a.tpat", VideoAudio());
    const std::wstring b = Source(L"b.tpat", VideoAudio());
    std::vector<TQueuedJob> saved(2);
    saved[0].Job.Source = a;
    saved[0].Job.Output = dir.File(L"a.avi");
    saved[0].Job.Status = kCompleted;
    saved[1].Job.Source = b;
    saved[1].Job.Output = dir.File(L"b.avi");
    saved[1].Running = true;
    for (TQueuedJob& q : saved) {
        q.Job.Summary = {RX_SIZE_SOURCE_SUMMARY, RX_KIND_VIDEO | RX_KIND_AUDIO};
        q.Job.ExportVideo = q.Job.ExportAudio = true;
    }
    CreateDirectoryW(dir.File(L"app data").c_str(), nullptr);
    CreateDirectoryW(dir.File(L"app data\\Tarnix").c_str(), nullptr);
    WriteFileBytes(queueFile, FormatJobQueue(saved));
    WriteFileBytes(dir.File(L"b.avi"), "RIFF");  // its partial output

    Start();
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Status(0), kCompleted);
    EXPECT_EQ(Status(1), L"Interrupted");
    EXPECT_EQ(SavedStatuses(), (std::vector<std::wstring>{kCompleted, L"Interrupted"}));
    EXPECT_FALSE(Saved()[1].Running);
    prompt.AnswerMessage(IDYES);  // replace the partial output
    Run();
    EXPECT_EQ(exportedOutputs, (std::vector<std::wstring>{dir.File(L"b.avi")}));
    EXPECT_EQ(Status(1), kCompleted);
    EXPECT_TRUE(Ffprobe(dir.File(L"b.avi")).ok);
    ExpectScriptsDone();
}

struct DamagedCase {
    const char* Name;
    std::string Bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.Name; }

class DamagedQueueFile : public SavedJobsTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedQueueFile, IsSetAsideWithAMessageAndTheListStartsEmpty)
{
    CreateDirectoryW(dir.File(L"app data").c_str(), nullptr);
    CreateDirectoryW(dir.File(L"app data\\Tarnix").c_str(), nullptr);
    WriteFileBytes(queueFile, GetParam().Bytes);
    // One set aside before: the new one gets a name of its own.
    WriteFileBytes(queueFile + L".damaged", "an earlier one");

    prompt.AnswerMessage(IDOK);
    Start();
    EXPECT_EQ(Count(), 0);
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find(L"The saved job list " + queueFile + L" cannot be read"), std::wstring::npos)
        << Narrow(messages[0].text);
    EXPECT_NE(messages[0].text.find(L"put aside as " + queueFile + L".damaged-2"), std::wstring::npos)
        << Narrow(messages[0].text);
    EXPECT_EQ(messages[0].type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(messages[0].owner, Form().Handle());
    // Nothing is lost: the damaged file is kept as it was, the earlier one too.
    EXPECT_EQ(ReadFileBytes(queueFile + L".damaged-2"), GetParam().Bytes);
    EXPECT_EQ(ReadFileBytes(queueFile + L".damaged"), "an earlier one");
    // The program goes on: a new list is kept from then on.
    EXPECT_TRUE(Saved().empty());
    AddJobs(1);
    EXPECT_EQ(Saved().size(), 1u);
    ExpectScriptsDone();
}

std::string CutList()
{
    std::vector<TQueuedJob> jobs(2);
    jobs[0].Job.Source = L"a.tpat";
    jobs[0].Job.Output = L"a.avi";
    jobs[1].Job.Source = L"b.tpat";
    jobs[1].Job.Output = L"b.avi";
    const std::string text = FormatJobQueue(jobs);
    return text.substr(0, text.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedQueueFile,
                         testing::Values(DamagedCase{"Empty", ""}, DamagedCase{"CutInTheMiddle", CutList()},
                                         DamagedCase{"Garbage", std::string("\x7F" "ELF\x01\x01\x01\0\0\0", 10) +
                                                                    std::string(300, '\xFF')},
                                         DamagedCase{"AnotherVersion", "tarnixconv-queue 7\nend-of-queue\n"}),
                         [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.Name); });

TEST_F(SavedJobsTest, WithoutAQueueFileNothingIsWritten)
{
    config.QueueFile.clear();
    Start();
    AddJobs(1);
    EXPECT_FALSE(Exists(queueFile));
    EXPECT_FALSE(Exists(dir.File(L"app data")));
    ExpectScriptsDone();
}

TEST_F(SavedJobsTest, AListThatCannotBeSavedIsSaidOnceAndStopsNothing)
{
    // The file's folder is taken by a file: no list can be written there.
    WriteFileBytes(dir.File(L"app data"), "not a folder");
    prompt.AnswerMessage(IDOK);
    Start();
    AddJobs(2);
    const auto messages = prompt.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind(L"Cannot save the job list in " + queueFile + L".new: ", 0), 0u)
        << Narrow(messages[0].text);
    EXPECT_EQ(messages[0].type, UINT(MB_OK | MB_ICONWARNING));
    // The jobs are there and run.
    ASSERT_EQ(Count(), 2);
    Run();
    EXPECT_EQ(Status(0), kCompleted);
    EXPECT_EQ(Status(1), kCompleted);
    ExpectScriptsDone();
}

TEST(JobQueueFile, TheProgramsFileIsInTheUsersLocalAppDataUnlessTheVariableNamesAFolder)
{
    SetEnvironmentVariableW(kQueueFolderVariable, nullptr);
    PWSTR local = nullptr;
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
    const std::wstring expected = std::wstring(local) + L"\\Tarnix\\tarnixconv-jobs.txt";
    CoTaskMemFree(local);
    EXPECT_EQ(TJobQueueFile::DefaultPath(), expected);

    TempDir dir;
    const std::wstring deep = dir.Path() + L"\\" + std::wstring(300, L'q');  // longer than MAX_PATH
    const struct {
        std::wstring Value;
        std::wstring Path;
    } cases[] = {{dir.Path(), dir.Path() + L"\\tarnixconv-jobs.txt"},
                 {dir.Path() + L"\\", dir.Path() + L"\\tarnixconv-jobs.txt"},
                 {deep, deep + L"\\tarnixconv-jobs.txt"}};
    for (const auto& c : cases) {
        SetEnvironmentVariableW(kQueueFolderVariable, c.Value.c_str());
        EXPECT_EQ(TJobQueueFile::DefaultPath(), c.Path) << Narrow(c.Value);
    }
    SetEnvironmentVariableW(kQueueFolderVariable, nullptr);
}

} // namespace
