// What the window shows of a run, without the window: the bars' values,
// the times taken and left, the title and the text at the end.
#include "TRunProgress.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace tarnix;

namespace {

struct DurationCase {
    uint32_t ms;
    const wchar_t* text;
};

TEST(RunProgressTest, DurationsInMinutesAndHours)
{
    const DurationCase cases[] = {
        {0, L"0:00"},          {999, L"0:00"},           {7'000, L"0:07"},
        {59'999, L"0:59"},     {60'000, L"1:00"},        {723'000, L"12:03"},
        {3'599'000, L"59:59"}, {3'723'000, L"1:02:03"}, {4'294'967'295u, L"1193:02:47"},
    };
    for (const DurationCase& c : cases)
        EXPECT_EQ(TRunProgress::Duration(c.ms), c.text) << c.ms;
}

struct StepCase {
    const char* name;
    TRunStep step;
    uint32_t jobStartMs, nowMs;  // after a run started at 0
    int jobBar, runBar, jobPercent;
    std::optional<uint32_t> jobLeft, runLeft;
    const wchar_t* times;
};

std::ostream& operator<<(std::ostream& os, const StepCase& c) { return os << c.name; }

class RunProgressStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(RunProgressStepTest, BarsTimesAndTitle)
{
    const StepCase& c = GetParam();
    TRunProgress p;
    p.Start(0);
    // The job's turn starts (its first report), then the step comes.
    p.Update(TRunStep{c.step.Turn, c.step.Turns, c.step.Key, 0.0}, c.jobStartMs);
    p.Update(c.step, c.nowMs);
    EXPECT_EQ(p.JobBar(), c.jobBar);
    EXPECT_EQ(p.RunBar(), c.runBar);
    EXPECT_EQ(p.JobPercent(), c.jobPercent);
    EXPECT_EQ(p.JobRemainingMs(), c.jobLeft);
    EXPECT_EQ(p.RunRemainingMs(), c.runLeft);
    EXPECT_EQ(p.TimesText(), c.times);
    EXPECT_EQ(p.Title(L"Tarnix Reader Codec"), std::to_wstring(c.jobPercent) + L"% - Tarnix Reader Codec");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProgressStepTest,
    ::testing::Values(
        // The first job, a quarter done after 5 s: 15 s left of it, and
        // the run (an eighth of it) has 35 s left.
        StepCase{"QuarterOfTheFirstOfTwo", {0, 2, 1, 0.25}, 0, 5'000, 250, 125, 25, 15'000u, 35'000u,
                 L"Job 1 of 2: 0:05, about 0:15 left   Run: 0:05, about 0:35 left"},
        // The second job's own time starts at its turn.
        StepCase{"HalfOfTheSecondOfTwo", {1, 2, 2, 0.5}, 20'000, 30'000, 500, 750, 50, 10'000u, 10'000u,
                 L"Job 2 of 2: 0:10, about 0:10 left   Run: 0:30, about 0:10 left"},
        // Too little done, or too soon, to say what is left.
        StepCase{"TooLittleDone", {0, 1, 1, 0.005}, 0, 60'000, 5, 5, 0, std::nullopt, std::nullopt,
                 L"Job 1 of 1: 1:00   Run: 1:00"},
        StepCase{"TooSoon", {0, 1, 1, 0.5}, 0, 900, 500, 500, 50, std::nullopt, std::nullopt,
                 L"Job 1 of 1: 0:00   Run: 0:00"},
        // 99.96 % is not yet 100 % in the title, though the bar is full.
        StepCase{"AlmostDone", {0, 1, 1, 0.9996}, 0, 10'000, 1000, 1000, 99, 4u, 4u,
                 L"Job 1 of 1: 0:10, about 0:00 left   Run: 0:10, about 0:00 left"},
        // Values beyond the ends show as the ends.
        StepCase{"BeyondTheEnd", {0, 1, 1, 1.7}, 0, 2'000, 1000, 1000, 100, 0u, 0u,
                 L"Job 1 of 1: 0:02, about 0:00 left   Run: 0:02, about 0:00 left"},
        StepCase{"BelowTheStart", {0, 1, 1, -0.3}, 0, 2'000, 0, 0, 0, std::nullopt, std::nullopt,
                 L"Job 1 of 1: 0:02   Run: 0:02"},
        // Over: no job line any more.
        StepCase{"RunOver", {2, 2, 0, 0.0}, 0, 61'000, 0, 1000, 0, std::nullopt, 0u, L"Run: 1:01, about 0:00 left"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunProgressTest, TheClockMayWrapAroundDuringARun)
{
    TRunProgress p;
    const uint32_t start = 0xFFFFF000u;  // 4096 ms before the wrap
    p.Start(start);
    p.Update(TRunStep{0, 1, 1, 0.0}, start + 1'000u);  // the job's turn
    p.Update(TRunStep{0, 1, 1, 0.5}, start + 8'000u);  // wraps
    EXPECT_EQ(p.RunElapsedMs(), 8'000u);
    EXPECT_EQ(p.JobElapsedMs(), 7'000u);
    EXPECT_EQ(p.RunRemainingMs(), 8'000u);
    EXPECT_EQ(p.JobRemainingMs(), 7'000u);
}

TEST(RunProgressTest, TheTextAtTheEndSaysHowTheRunEnded)
{
    TRunProgress p;
    p.Start(1000);
    p.Update(TRunStep{3, 3, 0, 0.0}, 1000 + 75'000);
    TRunResult over;
    over.Completed = 2;
    over.Failed = 1;
    EXPECT_EQ(p.EndText(over), L"Run over in 1:15: 2 completed, 1 not completed");
    TRunResult stopped;
    stopped.Completed = 1;
    stopped.Interrupted = 1;
    stopped.NotReached = 1;
    stopped.Stopped = true;
    EXPECT_EQ(p.EndText(stopped), L"Run stopped after 1:15: 1 completed, 2 not completed");
}

} // namespace

namespace {

// A run of a small job and a large one: the run's bar and estimate follow
// the bytes, so the small job done is a small part of the run.
TEST(RunProgressTest, EachTurnWeighsByItsJobsBytes)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> weights;
        TRunStep step;
        int runBar;
        std::optional<uint32_t> runLeft;  // 10 s after the start
    };
    const Case cases[] = {
        {"SmallJobDone", {100, 900}, {1, 2, 2, 0.0}, 100, 90'000u},
        {"HalfOfTheLargeJob", {100, 900}, {1, 2, 2, 0.5}, 550, 8'182u},
        {"HalfOfTheSmallJob", {100, 900}, {0, 2, 1, 0.5}, 50, 190'000u},
        {"Over", {100, 900}, {2, 2, 0, 0.0}, 1000, 0u},
        // Weights that do not fit the run's turns, or weigh nothing: each
        // turn the same.
        {"NotOnePerTurn", {100}, {1, 2, 2, 0.5}, 750, 3'333u},
        {"AllZero", {0, 0}, {1, 2, 2, 0.5}, 750, 3'333u},
        {"None", {}, {0, 2, 1, 0.5}, 250, 30'000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRunProgress p;
        p.Start(0, c.weights);
        p.Update(c.step, 10'000);
        EXPECT_EQ(p.RunBar(), c.runBar);
        EXPECT_EQ(p.RunRemainingMs(), c.runLeft);
    }
}

} // namespace
