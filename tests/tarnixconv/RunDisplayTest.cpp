// The window around a run and between starts: the bars, the title and the
// times during a run of real jobs; the window's size and place kept in the
// registry (a scratch key); the layout following the window's size.
#include "JobsUiFixture.h"
#include "TItemEditForm.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

// Found by the assertions' lookup only at the global scope, RECT's own.
static bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& os, const RECT& r)
{
    return os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using F = TMainForm;

constexpr wchar_t kTitle[] = L"Tarnix Reader Codec";

class RunDisplayTest : public JobsUiTest {
protected:
    int Bar(F::ControlId id) const { return int(SendMessageW(C(id), PBM_GETPOS, 0, 0)); }
    bool Visible(F::ControlId id) const { return IsWindowVisible(C(id)) != FALSE; }
    RECT WindowRect() const
    {
        RECT rc{};
        GetWindowRect(form->Handle(), &rc);
        return rc;
    }
    RECT Place(F::ControlId id) const
    {
        RECT rc{};
        GetWindowRect(C(id), &rc);
        MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    void SavePlace(const void* bytes, DWORD size)
    {
        ASSERT_EQ(RegSetValueExW(registry.Key(), F::kPlacementValue, 0, REG_BINARY, static_cast<const BYTE*>(bytes),
                                 size),
                  ERROR_SUCCESS);
    }
    std::vector<DWORD> SavedPlace() const
    {
        DWORD place[4] = {};
        DWORD bytes = sizeof place;
        if (RegQueryValueExW(registry.Key(), F::kPlacementValue, nullptr, nullptr, reinterpret_cast<BYTE*>(place),
                             &bytes) != ERROR_SUCCESS || bytes != sizeof place)
            return {};
        return {place[0], place[1], place[2], place[3]};
    }
};

// Two jobs through the real window and the real export, every step of the
// export reported: at each message pump of an export the bars, the title
// and the times are read as the user sees them.
TEST_F(RunDisplayTest, ARunOfTwoJobsShowsItsProgressInTheBarsTheTitleAndTheTimes)
{
    Create();
    testpattern::Pattern pattern = VideoOnly();            // 10 pictures of 2304 bytes
    testpattern::AddAudio(pattern, 8000, 2, 16, 40000);  // 160000 bytes in 3 chunks
    // Plain pictures, so that the video has a share worth seeing.
    auto plain = [](HWND d) {
        DialogClick(d, TItemEditForm::RefAVICheckBox);
        DialogClick(d, TItemEditForm::OKButton);
    };
    AddJob(Source(L"one.tpat", pattern), plain);
    AddJob(Source(L"two.tpat", pattern), plain);
    ASSERT_EQ(Count(), 2);
    EXPECT_FALSE(Visible(F::JobProgressBar));  // no run yet: the list as it always was

    struct Sample {
        int number;
        int job, run;
        std::wstring title, times, status;
        bool shown;
    };
    std::vector<Sample> samples;
    everyStep = true;
    atEveryPump = [&](int number) {
        samples.push_back({number, Bar(F::JobProgressBar), Bar(F::RunProgressBar), WindowText(form->Handle()),
                           Text(F::ProgressText), Status(number - 1),
                           Visible(F::JobProgressBar) && Visible(F::RunProgressBar) && Visible(F::ProgressText)});
    };
    ASSERT_TRUE(Click(F::RunButton));
    Pump();
    ASSERT_EQ(Status(0), L"Completed");
    ASSERT_EQ(Status(1), L"Completed");
    ASSERT_FALSE(samples.empty());

    int lastJob = -1, lastRun = -1, lastNumber = 0;
    bool videoSeen[2] = {}, audioSeen[2] = {};
    int videoMax[2] = {0, 0};
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        SCOPED_TRACE(testing::Message() << "sample " << i << " of job " << s.number);
        EXPECT_TRUE(s.shown);
        if (s.number != lastNumber)
            lastJob = -1;
        lastNumber = s.number;
        // Within a job its bar never goes down; over the run neither does
        // the run's.
        EXPECT_GE(s.job, lastJob);
        EXPECT_GE(s.run, lastRun);
        lastJob = s.job;
        lastRun = s.run;
        // The run's bar: the jobs before, and this one's part of its share.
        EXPECT_NEAR(s.run, (s.number - 1) * 500 + s.job / 2, 1);
        // The title: the job's whole percent.
        const int percent = s.job / 10;
        EXPECT_TRUE(s.title == std::to_wstring(percent) + L"% - " + kTitle ||
                    s.title == std::to_wstring(percent - 1) + L"% - " + kTitle)
            << testing::PrintToString(s.title) << " at " << s.job;
        EXPECT_EQ(s.times.rfind(L"Job " + std::to_wstring(s.number) + L" of 2: 0:0", 0), 0u)
            << testing::PrintToString(s.times);
        EXPECT_NE(s.times.find(L"   Run: 0:0"), std::wstring::npos) << testing::PrintToString(s.times);
        // Video, then sound, as one progress: the sound's values lie above
        // every value of the video.
        const int j = s.number - 1;
        if (s.status.rfind(L"Export Video... ", 0) == 0) {
            EXPECT_FALSE(audioSeen[j]);
            videoSeen[j] = true;
            videoMax[j] = std::max(videoMax[j], s.job);
        } else if (s.status.rfind(L"Export Audio... ", 0) == 0) {
            audioSeen[j] = true;
            EXPECT_GT(s.job, videoMax[j]);
        }
    }
    for (int j = 0; j < 2; ++j) {
        EXPECT_TRUE(videoSeen[j] && audioSeen[j]) << j;
        // 23040 bytes of pictures of 183040: the video is 12.6 % of the job.
        EXPECT_NEAR(videoMax[j], 126, 1) << j;
    }
    EXPECT_EQ(lastJob, 1000);  // the last sample: the last chunk written

    // Over: the title comes back, the run's bar is full, the text says how
    // the run went; the display stays until the next run.
    EXPECT_EQ(WindowText(form->Handle()), kTitle);
    EXPECT_EQ(Bar(F::RunProgressBar), 1000);
    const std::wstring end = Text(F::ProgressText);
    EXPECT_EQ(end.rfind(L"Run over in 0:0", 0), 0u) << testing::PrintToString(end);
    EXPECT_NE(end.find(L": 2 completed, 0 not completed"), std::wstring::npos) << testing::PrintToString(end);
    EXPECT_TRUE(Visible(F::RunProgressBar));
    // The list made room for it: its bottom lies above the text, the bars
    // above the buttons.
    EXPECT_LT(Place(F::ListView).bottom, Place(F::ProgressText).top);
    EXPECT_LE(Place(F::ProgressText).bottom, Place(F::JobProgressBar).top);
    EXPECT_LT(Place(F::JobProgressBar).right, Place(F::RunProgressBar).left);
    EXPECT_LT(Place(F::RunProgressBar).bottom, Place(F::RunButton).top);
    ExpectScriptsDone();
}

TEST_F(RunDisplayTest, AStoppedRunGivesTheTitleBackAndSaysSo)
{
    Create();
    AddJobs(2);
    duringExport = [&](int number) {
        if (number == 1) {
            prompt.AnswerMessage(IDYES);
            Click(F::AbortButton);
        }
    };
    ASSERT_TRUE(Click(F::RunButton));
    Pump();
    EXPECT_EQ(Status(0).rfind(L"Interrupted by User (stopped at frame ", 0), 0u) << testing::PrintToString(Status(0));
    EXPECT_EQ(WindowText(form->Handle()), kTitle);
    const std::wstring end = Text(F::ProgressText);
    EXPECT_EQ(end.rfind(L"Run stopped after 0:0", 0), 0u) << testing::PrintToString(end);
    EXPECT_NE(end.find(L": 0 completed, 2 not completed"), std::wstring::npos) << testing::PrintToString(end);
    ExpectScriptsDone();
}

// The window's frame kept in the scratch key: moved and resized, closed,
// and made again.
TEST_F(RunDisplayTest, TheWindowKeepsItsSizeAndPlaceBetweenStarts)
{
    config.PlacementKey = registry.Key();
    Create();
    const RECT moved{60, 50, 60 + 640, 50 + 420};
    ASSERT_TRUE(SetWindowPos(form->Handle(), nullptr, moved.left, moved.top, 640, 420, SWP_NOZORDER));
    Pump();
    ASSERT_EQ(WindowRect(), moved);
    form.reset();
    EXPECT_EQ(SavedPlace(), (std::vector<DWORD>{60, 50, 700, 470}));
    Create();
    EXPECT_EQ(WindowRect(), moved);
    // The list and the buttons follow the size it came back with.
    RECT client;
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(Place(F::ListView).right, client.right - 8);
    EXPECT_EQ(Place(F::AbortButton).bottom, client.bottom - 8);
}

struct SavedPlaceCase {
    const char* name;
    std::vector<LONG> place;  // left, top, right, bottom; other sizes are damaged values
    bool used;
    int screensRight = 0, screensDown = 0;  // moved by this many screen widths, heights
};

std::ostream& operator<<(std::ostream& os, const SavedPlaceCase& c) { return os << c.name; }

class SavedPlaceTest : public RunDisplayTest, public ::testing::WithParamInterface<SavedPlaceCase> {};

TEST_P(SavedPlaceTest, IsUsedOnlyWhenItLiesOnAMonitor)
{
    const SavedPlaceCase& c = GetParam();
    const LONG w = GetSystemMetrics(SM_CXSCREEN);
    const LONG h = GetSystemMetrics(SM_CYSCREEN);
    std::vector<LONG> place = c.place;
    for (size_t i = 0; i < place.size(); ++i)
        place[i] += i % 2 == 0 ? c.screensRight * w : c.screensDown * h;
    if (!place.empty())
        SavePlace(place.data(), DWORD(place.size() * sizeof(LONG)));
    config.PlacementKey = registry.Key();
    Create();
    const RECT rc = WindowRect();
    if (c.used) {
        EXPECT_EQ(rc, (RECT{place[0], place[1], place[2], place[3]}));
    } else {
        // The default: 528 x 300, centred.
        EXPECT_EQ(rc.right - rc.left, 528);
        EXPECT_EQ(rc.bottom - rc.top, 300);
        EXPECT_NEAR((rc.left + rc.right) / 2, w / 2, 1);
        EXPECT_NEAR((rc.top + rc.bottom) / 2, h / 2, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedPlaceTest,
    ::testing::Values(SavedPlaceCase{"OnTheScreen", {100, 80, 800, 480}, true},
                      SavedPlaceCase{"AtTheScreensCorner", {0, 0, 526, 300}, true},
                      SavedPlaceCase{"FarOffTheScreen", {-5000, -5000, -4300, -4600}, false},
                      SavedPlaceCase{"RightOfTheScreen", {10, 100, 710, 500}, false, 1, 0},
                      SavedPlaceCase{"BelowTheScreen", {100, 10, 800, 410}, false, 0, 1},
                      // Only its lower edge on the screen: the caption out of reach.
                      SavedPlaceCase{"CaptionAboveTheScreen", {100, -380, 800, 20}, false},
                      SavedPlaceCase{"SmallerThanTheMinimum", {100, 100, 400, 250}, false},
                      SavedPlaceCase{"Damaged", {100, 80, 800}, false},
                      SavedPlaceCase{"NoneSaved", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    int width, height;  // the window's frame
};

std::ostream& operator<<(std::ostream& os, const SizeCase& c) { return os << c.name; }

class LayoutTest : public RunDisplayTest, public ::testing::WithParamInterface<SizeCase> {};

// The list fills the window above the buttons, which keep to the bottom
// corners; the width the list gains goes to Output and Source (200 : 150).
// At the default size this is the window's layout from before it could be
// resized: 8-pixel margins, buttons of 75 x 25 with 6 between them, the
// columns 200, 150, 149 and 70 wide.
TEST_P(LayoutTest, TheListAndTheButtonsFollowTheWindowsSize)
{
    const SizeCase& c = GetParam();
    Create();
    RECT client0;
    GetClientRect(form->Handle(), &client0);
    const int defaultListWidth = client0.right - 16;
    if (c.width != 528 || c.height != 300)
        ASSERT_TRUE(SetWindowPos(form->Handle(), nullptr, 0, 0, c.width, c.height, SWP_NOZORDER | SWP_NOMOVE));
    Pump();
    RECT rc = WindowRect();
    ASSERT_EQ(rc.right - rc.left, c.width);
    ASSERT_EQ(rc.bottom - rc.top, c.height);
    RECT client;
    GetClientRect(form->Handle(), &client);
    const LONG cw = client.right, ch = client.bottom;
    EXPECT_EQ(Place(F::ListView), (RECT{8, 8, cw - 8, ch - 41}));
    EXPECT_EQ(Place(F::AddJobButton), (RECT{8, ch - 33, 83, ch - 8}));
    EXPECT_EQ(Place(F::DeleteButton), (RECT{89, ch - 33, 164, ch - 8}));
    EXPECT_EQ(Place(F::RunButton), (RECT{cw - 164, ch - 33, cw - 89, ch - 8}));
    EXPECT_EQ(Place(F::AbortButton), (RECT{cw - 83, ch - 33, cw - 8, ch - 8}));
    const int gained = std::max(0, int(cw - 16) - defaultListWidth);
    const int output = 200 + gained * 200 / 350;
    const int widths[] = {output, 150 + gained - (output - 200), 149, 70};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ListView_GetColumnWidth(C(F::ListView), i), widths[i]) << "column " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Values(SizeCase{"Default", 528, 300}, SizeCase{"Wider", 900, 300},
                                           SizeCase{"Taller", 528, 600}, SizeCase{"Larger", 1000, 700},
                                           SizeCase{"Minimum", 526, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
