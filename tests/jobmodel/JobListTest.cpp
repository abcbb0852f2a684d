// The job list and its run, without a window: keys, order, statuses, and
// what deleting, editing, adding and Stop do in the middle of a run. The
// export here is a script that behaves as the real one does at its first
// progress update (a status, the message pump, the stop check); the
// window tests run the real export.
#include "jobmodel/TJobList.h"

#include <tarnix/Error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarnix;

namespace {

constexpr wchar_t kProgress[] = L"Open File...";
// A job whose output ends so fails in its export with this message.
constexpr wchar_t kFailingMark = L'!';
constexpr wchar_t kFailure[] = L"Cannot Write AVI File";
// Marks an export that was told to stop.
constexpr wchar_t kStoppedMark[] = L"~";

// A view as the window keeps it: one row per job, "output:status", kept up
// to date from the notifications alone. At the end it must show exactly
// what the list holds.
class TMirror : public IJobListObserver {
public:
    const TJobList* jobs = nullptr;
    std::vector<std::wstring> rows;
    std::vector<std::wstring> events;  // "add 0", "remove 1", "change 2"
    bool failNextAdd = false;

    static std::wstring Row(const TConvertJobItem& job) { return job.Output + L":" + job.Status; }
    std::vector<std::wstring> Expected() const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < jobs->Count(); ++i)
            out.push_back(Row(*jobs->At(i)));
        return out;
    }

    void JobAdded(int index) override
    {
        events.push_back(L"add " + std::to_wstring(index));
        if (failNextAdd) {
            failNextAdd = false;
            throw Error(L"Cannot add the job to the list");
        }
        ASSERT_LE(index, static_cast<int>(rows.size()));
        rows.insert(rows.begin() + index, Row(*jobs->At(index)));
    }
    void JobRemoved(int index) override
    {
        events.push_back(L"remove " + std::to_wstring(index));
        ASSERT_LT(index, static_cast<int>(rows.size()));
        rows.erase(rows.begin() + index);
    }
    void JobChanged(int index) override
    {
        events.push_back(L"change " + std::to_wstring(index));
        ASSERT_GE(index, 0);
        ASSERT_LT(index, static_cast<int>(rows.size()));
        rows[static_cast<size_t>(index)] = Row(*jobs->At(index));
    }
};

TConvertJobItem MakeJob(const std::wstring& output)
{
    TConvertJobItem job;
    job.Source = output + L".tpat";
    job.Output = output;
    job.ExportVideo = true;
    return job;
}

class JobListTest : public testing::Test {
protected:
    JobListTest() { mirror.jobs = &jobs; }

    void AddJobs(const std::vector<std::wstring>& outputs)
    {
        for (const auto& o : outputs)
            keys.push_back(jobs.Add(MakeJob(o)));
    }
    std::vector<std::wstring> Rows() const { return mirror.Expected(); }

    // The hooks of a run: the scripted export, which calls `during` with
    // its number (1 = the first export of the test) at its progress update.
    TRunHooks Hooks()
    {
        TRunHooks hooks;
        hooks.Export = [this](const TConvertJobItem& job, const ExportHooks& h) {
            const int number = ++exports;
            exported.push_back(job.Output);
            // The progress shows on the running job's own row.
            h.SetStatus(kProgress);
            EXPECT_EQ(mirror.rows, Rows());
            EXPECT_NE(std::find(mirror.rows.begin(), mirror.rows.end(), job.Output + L":" + kProgress),
                      mirror.rows.end());
            h.ProcessMessages();
            if (during)
                during(number);
            if (h.AbortRequested()) {
                exported.back() += kStoppedMark;
                throw EAbort();
            }
            if (!job.Output.empty() && job.Output.back() == kFailingMark)
                throw Error(kFailure);
        };
        hooks.FailureText = [](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const Error& e) {
                return L"failed: " + e.Message();
            } catch (...) {
                return std::wstring(L"failed");
            }
        };
        hooks.ProcessMessages = [this] { ++pumps; };
        return hooks;
    }

    TMirror mirror;
    TJobList jobs{&mirror};
    std::vector<TJobKey> keys;
    std::function<void(int number)> during;
    int exports = 0;
    int pumps = 0;
    std::vector<std::wstring> exported;
};

TEST_F(JobListTest, KeysAreNeverGivenTwice)
{
    AddJobs({L"a", L"b", L"c"});
    ASSERT_TRUE(jobs.Remove(keys[1]));
    EXPECT_FALSE(jobs.Remove(keys[1]));
    const TJobKey d = jobs.Add(MakeJob(L"d"));
    jobs.Clear();
    const TJobKey e = jobs.Add(MakeJob(L"e"));
    const std::vector<TJobKey> all = {keys[0], keys[1], keys[2], d, e};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_NE(all[i], kNoJob);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(all[i], all[j]) << i << " " << j;
    }
    // The keys of deleted jobs find nothing, also after others came.
    for (TJobKey gone : {keys[0], keys[1], keys[2], d}) {
        EXPECT_EQ(jobs.Find(gone), nullptr);
        EXPECT_EQ(jobs.IndexOf(gone), kNoIndex);
        EXPECT_FALSE(jobs.SetStatus(gone, L"x"));
        EXPECT_FALSE(jobs.Edit(gone, MakeJob(L"y")));
    }
    EXPECT_EQ(jobs.KeyAt(0), e);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"e:"}));
    EXPECT_EQ(mirror.rows, Rows());
}

TEST_F(JobListTest, KeepsTheOrderAndFindsEachJobWhereItHasMoved)
{
    AddJobs({L"a", L"b", L"c", L"d"});
    ASSERT_TRUE(jobs.Remove(keys[0]));
    ASSERT_TRUE(jobs.Remove(keys[2]));
    EXPECT_EQ(jobs.Count(), 2);
    EXPECT_EQ(jobs.IndexOf(keys[1]), 0);
    EXPECT_EQ(jobs.IndexOf(keys[3]), 1);
    EXPECT_EQ(jobs.KeyAt(1), keys[3]);
    EXPECT_EQ(jobs.KeyAt(2), kNoJob);
    EXPECT_EQ(jobs.KeyAt(-1), kNoJob);
    EXPECT_EQ(jobs.At(2), nullptr);
    EXPECT_TRUE(jobs.SetStatus(keys[3], L"done"));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"b:", L"d:done"}));
    EXPECT_EQ(mirror.rows, Rows());
    EXPECT_EQ(mirror.events, (std::vector<std::wstring>{L"add 0", L"add 1", L"add 2", L"add 3", L"remove 0",
                                                         L"remove 1", L"change 1"}));
}

TEST_F(JobListTest, EditTakesTheDialogsFieldsAndKeepsSummaryAndStatus)
{
    TConvertJobItem job = MakeJob(L"a");
    job.Summary.StreamKinds = RX_KIND_VIDEO | RX_KIND_AUDIO;
    job.ExportAudio = true;
    job.Reference = true;
    const TJobKey key = jobs.Add(job);
    jobs.SetStatus(key, L"Completed");

    TConvertJobItem edited;
    edited.Source = L"other.tpat";
    edited.Output = L"b";
    edited.ExportVideo = false;
    edited.ExportAudio = true;
    edited.Reference = false;
    edited.Summary.StreamKinds = 0;
    edited.Status = L"from the dialog";
    ASSERT_TRUE(jobs.Edit(key, edited));
    const TConvertJobItem& now = *jobs.Find(key);
    EXPECT_EQ(now.Source, L"other.tpat");
    EXPECT_EQ(now.Output, L"b");
    EXPECT_FALSE(now.ExportVideo);
    EXPECT_TRUE(now.ExportAudio);
    EXPECT_FALSE(now.Reference);
    EXPECT_EQ(now.Summary.StreamKinds, static_cast<uint32_t>(RX_KIND_VIDEO | RX_KIND_AUDIO));
    EXPECT_EQ(now.Status, L"Completed");
    EXPECT_EQ(mirror.rows, Rows());
}

TEST_F(JobListTest, AJobTheViewCannotShowIsNotKept)
{
    AddJobs({L"a"});
    mirror.failNextAdd = true;
    EXPECT_THROW(jobs.Add(MakeJob(L"b")), Error);
    EXPECT_EQ(jobs.Count(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a:"}));
    EXPECT_EQ(mirror.rows, Rows());
    // Its key was used up.
    const TJobKey c = jobs.Add(MakeJob(L"c"));
    EXPECT_GT(c, keys[0] + 1);
}

// One action of the user at a progress update.
struct Action {
    enum Kind { Delete, Stop, Add, Edit } What;
    int Index = 0;  // the row it acts on (Delete, Edit)
};

struct RunCase {
    const char* Name;
    std::vector<std::wstring> Outputs;  // the jobs; "2!" fails in its export
    int During;                         // the export whose progress update acts; 0: none
    std::vector<Action> Actions;
    std::vector<std::wstring> Exported;  // the outputs the exports were given, in turn; "2~": told to stop
    std::vector<std::wstring> Rows;      // "output:status" after the run
    TRunResult Result;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.Name; }

TRunResult Ended(int completed, int failed, int interrupted, int notReached, int deleted, bool stopped)
{
    TRunResult r;
    r.Completed = completed;
    r.Failed = failed;
    r.Interrupted = interrupted;
    r.NotReached = notReached;
    r.Deleted = deleted;
    r.Stopped = stopped;
    return r;
}

class JobListRun : public JobListTest, public testing::WithParamInterface<RunCase> {};

TEST_P(JobListRun, FollowsTheRunsRules)
{
    const RunCase& c = GetParam();
    AddJobs(c.Outputs);
    during = [&](int number) {
        EXPECT_TRUE(jobs.Running());
        if (number != c.During)
            return;
        for (const Action& a : c.Actions) {
            switch (a.What) {
            case Action::Delete:
                ASSERT_TRUE(jobs.Remove(jobs.KeyAt(a.Index)));
                break;
            case Action::Stop:
                jobs.RequestAbort();
                EXPECT_TRUE(jobs.AbortRequested());
                break;
            case Action::Add:
                jobs.Add(MakeJob(L"new"));
                break;
            case Action::Edit: {
                TConvertJobItem edited = *jobs.At(a.Index);
                edited.Output += L"e";
                edited.Status = L"from the dialog";
                ASSERT_TRUE(jobs.Edit(jobs.KeyAt(a.Index), edited));
                break;
            }
            }
        }
    };
    const TRunResult r = jobs.Run(Hooks());
    EXPECT_FALSE(jobs.Running());
    EXPECT_EQ(exported, c.Exported);
    EXPECT_EQ(Rows(), c.Rows);
    EXPECT_EQ(mirror.rows, Rows()) << "the view lost track";
    EXPECT_EQ(r.Completed, c.Result.Completed);
    EXPECT_EQ(r.Failed, c.Result.Failed);
    EXPECT_EQ(r.Interrupted, c.Result.Interrupted);
    EXPECT_EQ(r.NotReached, c.Result.NotReached);
    EXPECT_EQ(r.Deleted, c.Result.Deleted);
    EXPECT_EQ(r.Stopped, c.Result.Stopped);
    EXPECT_EQ(r.NotCompleted(), static_cast<int>(c.Outputs.size()) - c.Result.Completed);
    EXPECT_EQ(jobs.LastRun().Completed, r.Completed);
    EXPECT_EQ(jobs.LastRun().NotCompleted(), r.NotCompleted());
    EXPECT_EQ(pumps, exports);
}

// The ends of the rows.
const std::wstring kDone = std::wstring(L":") + kStatusCompleted;
const std::wstring kStopped = std::wstring(L":") + kStatusInterrupted;
const std::wstring kFailed = std::wstring(L":failed: ") + kFailure;

INSTANTIATE_TEST_SUITE_P(
    Cases, JobListRun,
    testing::Values(
        RunCase{"EveryJobInTurn", {L"1", L"2", L"3"}, 0, {}, {L"1", L"2", L"3"}, {L"1" + kDone, L"2" + kDone, L"3" + kDone},
                Ended(3, 0, 0, 0, 0, false)},
        RunCase{"AFailureShowsAndTheRunGoesOn", {L"1", L"2!", L"3"}, 0, {}, {L"1", L"2!", L"3"},
                {L"1" + kDone, L"2!" + kFailed, L"3" + kDone}, Ended(2, 1, 0, 0, 0, false)},
        RunCase{"StopInterruptsTheRunningJobAndLeavesTheRest", {L"1", L"2", L"3", L"4"}, 2, {{Action::Stop}},
                {L"1", L"2~"}, {L"1" + kDone, L"2" + kStopped, L"3:", L"4:"}, Ended(1, 0, 1, 2, 0, true)},
        RunCase{"StopDuringTheLastJob", {L"1", L"2", L"3"}, 3, {{Action::Stop}}, {L"1", L"2", L"3~"},
                {L"1" + kDone, L"2" + kDone, L"3" + kStopped}, Ended(2, 0, 1, 0, 0, true)},
        RunCase{"DeletingTheRunningJobStopsItAndTheRunGoesOn", {L"1", L"2", L"3"}, 2, {{Action::Delete, 1}},
                {L"1", L"2~", L"3"}, {L"1" + kDone, L"3" + kDone}, Ended(2, 0, 0, 0, 1, false)},
        RunCase{"ADeletedLaterJobIsSkipped", {L"1", L"2", L"3"}, 1, {{Action::Delete, 2}}, {L"1", L"2"},
                {L"1" + kDone, L"2" + kDone}, Ended(2, 0, 0, 0, 1, false)},
        // The rows move up under the run: each status still reaches its own
        // job. The deleted job had completed: it counts as completed.
        RunCase{"DeletingAnEarlierJobMovesTheRest", {L"1", L"2", L"3"}, 2, {{Action::Delete, 0}}, {L"1", L"2", L"3"},
                {L"2" + kDone, L"3" + kDone}, Ended(3, 0, 0, 0, 0, false)},
        RunCase{"DeletingTheRunningAndTheLastJob", {L"1", L"2", L"3"}, 2, {{Action::Delete, 2}, {Action::Delete, 1}},
                {L"1", L"2~"}, {L"1" + kDone}, Ended(1, 0, 0, 0, 2, false)},
        RunCase{"DeletingEveryJob", {L"1", L"2", L"3"}, 1,
                {{Action::Delete, 0}, {Action::Delete, 0}, {Action::Delete, 0}}, {L"1~"}, {},
                Ended(0, 0, 0, 0, 3, false)},
        RunCase{"AnAddedJobWaitsForTheNextRun", {L"1", L"2"}, 1, {{Action::Add}}, {L"1", L"2"},
                {L"1" + kDone, L"2" + kDone, L"new:"}, Ended(2, 0, 0, 0, 0, false)},
        RunCase{"AddingAfterDeletingAnEarlierJob", {L"1", L"2", L"3"}, 2, {{Action::Delete, 0}, {Action::Add}},
                {L"1", L"2", L"3"}, {L"2" + kDone, L"3" + kDone, L"new:"}, Ended(3, 0, 0, 0, 0, false)},
        // The running export keeps the settings it started with; the job
        // keeps the run's status, not the dialog's copy.
        RunCase{"EditingTheRunningJobChangesTheNextRunOnly", {L"1", L"2"}, 1, {{Action::Edit, 0}}, {L"1", L"2"},
                {L"1e" + kDone, L"2" + kDone}, Ended(2, 0, 0, 0, 0, false)},
        RunCase{"AJobEditedBeforeItsTurnRunsWithItsNewSettings", {L"1", L"2"}, 1, {{Action::Edit, 1}},
                {L"1", L"2e"}, {L"1" + kDone, L"2e" + kDone}, Ended(2, 0, 0, 0, 0, false)},
        RunCase{"StopAndDeleteTheRunningJob", {L"1", L"2", L"3"}, 2, {{Action::Stop}, {Action::Delete, 1}},
                {L"1", L"2~"}, {L"1" + kDone, L"3:"}, Ended(1, 0, 0, 1, 1, true)},
        RunCase{"StopAndDeleteAJobNotReached", {L"1", L"2", L"3"}, 2, {{Action::Stop}, {Action::Delete, 2}},
                {L"1", L"2~"}, {L"1" + kDone, L"2" + kStopped}, Ended(1, 0, 1, 0, 1, true)}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.Name); });

TEST_F(JobListTest, ALaterRunStartsWithoutTheLastStopAndConvertsEveryJobAgain)
{
    AddJobs({L"1", L"2"});
    during = [&](int number) {
        if (number == 1)
            jobs.RequestAbort();
    };
    EXPECT_EQ(jobs.Run(Hooks()).NotCompleted(), 2);
    EXPECT_TRUE(jobs.AbortRequested());  // until the next run starts
    during = nullptr;
    const TRunResult second = jobs.Run(Hooks());
    EXPECT_FALSE(jobs.AbortRequested());
    EXPECT_EQ(second.Completed, 2);
    EXPECT_EQ(second.NotCompleted(), 0);
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1~", L"1", L"2"}));
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"1" + kDone, L"2" + kDone}));
}

TEST_F(JobListTest, StopOutsideARunDoesNothing)
{
    AddJobs({L"1"});
    jobs.RequestAbort();
    EXPECT_FALSE(jobs.AbortRequested());
    EXPECT_EQ(jobs.Run(Hooks()).Completed, 1);
}

TEST_F(JobListTest, ARunAskedForDuringARunDoesNothing)
{
    AddJobs({L"1", L"2"});
    TRunResult nested;
    nested.Completed = -1;
    during = [&](int number) {
        if (number == 1)
            nested = jobs.Run(Hooks());
    };
    const TRunResult r = jobs.Run(Hooks());
    EXPECT_EQ(nested.Completed, 0);
    EXPECT_EQ(nested.NotCompleted(), 0);
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_EQ(r.Completed, 2);
}

TEST_F(JobListTest, AnEmptyListRunsNothing)
{
    const TRunResult r = jobs.Run(Hooks());
    EXPECT_EQ(exports, 0);
    EXPECT_EQ(r.Completed + r.NotCompleted(), 0);
    EXPECT_FALSE(r.Stopped);
}

TEST_F(JobListTest, ARunNeedsAnExportAndAFailureText)
{
    AddJobs({L"1"});
    TRunHooks noExport = Hooks();
    noExport.Export = nullptr;
    EXPECT_THROW(jobs.Run(noExport), std::invalid_argument);
    TRunHooks noText = Hooks();
    noText.FailureText = nullptr;
    EXPECT_THROW(jobs.Run(noText), std::invalid_argument);
    EXPECT_FALSE(jobs.Running());
    EXPECT_EQ(exports, 0);
}

// A failure that escapes the run (here the failure text's own) leaves the
// list idle, so that the next run can start.
TEST_F(JobListTest, AFailureLeavingTheRunEndsIt)
{
    AddJobs({L"1!", L"2"});
    TRunHooks hooks = Hooks();
    hooks.FailureText = [](std::exception_ptr) -> std::wstring { throw std::runtime_error("no text"); };
    EXPECT_THROW(jobs.Run(hooks), std::runtime_error);
    EXPECT_FALSE(jobs.Running());
    EXPECT_EQ(jobs.Run(Hooks()).Failed, 1);
}

} // namespace

namespace {

TEST_F(JobListTest, ACompletedJobIsNotRunAgainUntilItIsMadeToWait)
{
    AddJobs({L"1", L"2!", L"3"});
    EXPECT_EQ(jobs.Run(Hooks()).NotCompleted(), 1);
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1", L"2!", L"3"}));
    // The next run converts only the job that failed.
    TRunResult second = jobs.Run(Hooks());
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1", L"2!", L"3", L"2!"}));
    EXPECT_EQ(second.Completed, 0);
    EXPECT_EQ(second.Failed, 1);
    // Run Again on a completed job: it waits, and the next run converts it.
    ASSERT_TRUE(jobs.Rerun(keys[2]));
    EXPECT_EQ(jobs.Find(keys[2])->Status, kStatusWaiting);
    EXPECT_EQ(mirror.rows, Rows());
    TConvertJobItem fixed = *jobs.Find(keys[1]);
    fixed.Output = L"2";
    ASSERT_TRUE(jobs.Edit(keys[1], fixed));
    const TRunResult third = jobs.Run(Hooks());
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1", L"2!", L"3", L"2!", L"2", L"3"}));
    EXPECT_EQ(third.Completed, 2);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"1" + kDone, L"2" + kDone, L"3" + kDone}));
    EXPECT_FALSE(jobs.Rerun(kNoJob));
}

TEST_F(JobListTest, TheRunningJobCannotBeMadeToWaitAndIsKnownWhileItRuns)
{
    AddJobs({L"1", L"2"});
    std::vector<TJobKey> running;
    during = [&](int) {
        running.push_back(jobs.RunningKey());
        EXPECT_FALSE(jobs.Rerun(jobs.RunningKey()));
    };
    jobs.Run(Hooks());
    EXPECT_EQ(running, (std::vector<TJobKey>{keys[0], keys[1]}));
    EXPECT_EQ(jobs.RunningKey(), kNoJob);
}

TEST_F(JobListTest, AJobThatBeforeJobTurnsAwayGetsItsStatusAndCountsAsNotCompleted)
{
    AddJobs({L"1", L"2", L"3"});
    std::vector<std::wstring> asked;
    TRunHooks hooks = Hooks();
    hooks.BeforeJob = [&](TJobKey key, const TConvertJobItem& job) -> std::optional<std::wstring> {
        asked.push_back(job.Output);
        EXPECT_EQ(jobs.Find(key), &job);
        if (job.Output == L"2")
            return std::wstring(L"Not enough space: needs 2.0 MB, 1.0 MB free");
        return std::nullopt;
    };
    const TRunResult r = jobs.Run(hooks);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"1", L"2", L"3"}));
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1", L"3"}));
    EXPECT_EQ(r.Completed, 2);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(r.NotCompleted(), 1);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"1" + kDone, L"2:Not enough space: needs 2.0 MB, 1.0 MB free",
                                                 L"3" + kDone}));
    // Not started is not completed: the next run asks about it again.
    hooks.BeforeJob = nullptr;
    jobs.Run(hooks);
    EXPECT_EQ(exported, (std::vector<std::wstring>{L"1", L"3", L"2"}));
}

TEST_F(JobListTest, KnowsWhichOutputsItsJobsWriteWithoutRegardToCase)
{
    AddJobs({L"D:\\v\\a.avi", L"D:\\v\\b.avi"});
    EXPECT_TRUE(jobs.OutputInUse(L"d:\\V\\A.AVI"));
    EXPECT_TRUE(jobs.OutputInUse(L"D:\\v\\b.avi"));
    EXPECT_FALSE(jobs.OutputInUse(L"D:\\v\\c.avi"));
    EXPECT_FALSE(jobs.OutputInUse(L"D:\\v\\a.avi", keys[0]));  // the job itself does not count
    ASSERT_TRUE(jobs.Remove(keys[1]));
    EXPECT_FALSE(jobs.OutputInUse(L"D:\\v\\b.avi"));
}

} // namespace

namespace {

// Where the run stands, as the window is told: each turn's start, every
// value of its export (one that goes down is held, one beyond the ends is
// cut), and the run's end; the failed job and the one deleted before its
// turn take their turns as well.
TEST_F(JobListTest, ProgressTellsTheTurnAndTheJobsValueWhichNeverGoesDown)
{
    AddJobs({L"1", L"2!", L"3", L"4"});
    struct Seen {
        int turn, turns;
        TJobKey key;
        double job, run;
    };
    std::vector<Seen> seen;
    TRunHooks hooks = Hooks();
    const auto scripted = hooks.Export;
    hooks.Export = [&](const TConvertJobItem& job, const ExportHooks& h) {
        for (double v : {0.25, 0.1, 0.6, 1.4})
            h.Progress(v);
        scripted(job, h);
    };
    hooks.Progress = [&](const TRunStep& s) { seen.push_back({s.Turn, s.Turns, s.Key, s.Job, s.Run()}); };
    during = [&](int number) {
        if (number == 1)
            jobs.Remove(keys[2]);  // the third job goes before its turn
    };
    jobs.Run(hooks);
    std::vector<Seen> expected;
    for (int turn : {0, 1, 3}) {
        const TJobKey key = keys[size_t(turn)];
        expected.push_back({turn, 4, key, 0.0, turn / 4.0});
        for (double v : {0.25, 0.25, 0.6, 1.0})
            expected.push_back({turn, 4, key, v, (turn + v) / 4.0});
        if (turn == 1)
            expected.push_back({2, 4, keys[2], 0.0, 0.5});  // deleted: its turn passes at once
    }
    expected.push_back({4, 4, kNoJob, 0.0, 1.0});
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].turn, expected[i].turn) << i;
        EXPECT_EQ(seen[i].key, expected[i].key) << i;
        EXPECT_DOUBLE_EQ(seen[i].job, expected[i].job) << i;
        EXPECT_DOUBLE_EQ(seen[i].run, expected[i].run) << i;
    }
}

} // namespace
