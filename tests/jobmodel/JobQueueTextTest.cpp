// The saved job list's text: what is written comes back as it was, and
// anything but a complete file (empty, cut at any byte, garbage, another
// version, a damaged line) is refused as a whole with a reason.
#include "jobmodel/JobQueueText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace tarnix;

namespace {

std::vector<TQueuedJob> SampleJobs()
{
    std::vector<TQueuedJob> jobs(3);
    TConvertJobItem& a = jobs[0].Job;
    a.Source = L"D:\\My Clips\\clip one.mpg";
    a.Output = L"D:\\My Clips\\clip one_mpg_tarnix-2.avi";
    a.Summary = {RX_SIZE_SOURCE_SUMMARY, RX_KIND_VIDEO | RX_KIND_AUDIO};
    a.Video = {RX_SIZE_VIDEO_FORMAT, 54000, 30000, 1001, 1920, 1080, 24};
    a.Audio = {RX_SIZE_AUDIO_FORMAT, 2646000, 48000, 1, 2, 16, 4};
    a.ExportVideo = true;
    a.ExportAudio = true;
    a.Reference = true;
    a.Status = L"Completed";
    a.SoundTrack = 2;
    a.SoundTracks = {L"1: 48000 Hz stereo", L"2: AC-3 48000 Hz 5.1 (English)", L"3: 48000 Hz stereo (日本語) 100%"};
    // Text of every kind a status and a path can hold: other scripts, a
    // failure on two lines, the escape character itself, a surrogate pair.
    TConvertJobItem& b = jobs[1].Job;
    b.Source = L"E:\\映像\\100%\\tone 𝄞.wav";
    b.Output = L"E:\\映像\\100%\\tone=1.avi";
    b.Summary = {RX_SIZE_SOURCE_SUMMARY, RX_KIND_AUDIO};
    b.Audio = {RX_SIZE_AUDIO_FORMAT, 11025, 22050, 1, 1, 8, 1};
    b.ExportAudio = true;
    b.Reference = true;  // kept while the video is off
    b.Status = L"Cannot Write AVI File\r\nThe disk is full.";
    TConvertJobItem& c = jobs[2].Job;
    c.Source = L"F:\\v\\long.tpat";
    c.Output = L"";
    c.Summary = {RX_SIZE_SOURCE_SUMMARY, RX_KIND_VIDEO};
    c.Video = {RX_SIZE_VIDEO_FORMAT, -1, 25, 1, 320, 240, 24};
    c.ExportVideo = true;
    jobs[2].Running = true;
    return jobs;
}

void ExpectSameJob(const TQueuedJob& got, const TQueuedJob& want, size_t i)
{
    const TConvertJobItem& g = got.Job;
    const TConvertJobItem& w = want.Job;
    EXPECT_EQ(g.Source, w.Source) << i;
    EXPECT_EQ(g.Output, w.Output) << i;
    EXPECT_EQ(g.Summary.StreamKinds, w.Summary.StreamKinds) << i;
    EXPECT_EQ(g.Summary.Size, RX_SIZE_SOURCE_SUMMARY) << i;
    EXPECT_EQ(g.ExportVideo, w.ExportVideo) << i;
    EXPECT_EQ(g.ExportAudio, w.ExportAudio) << i;
    EXPECT_EQ(g.Reference, w.Reference) << i;
    EXPECT_EQ(0, std::memcmp(&g.Video, &w.Video, sizeof g.Video)) << i;
    EXPECT_EQ(0, std::memcmp(&g.Audio, &w.Audio, sizeof g.Audio)) << i;
    EXPECT_EQ(g.SoundTrack, w.SoundTrack) << i;
    EXPECT_EQ(g.SoundTracks, w.SoundTracks) << i;
    EXPECT_EQ(got.Running, want.Running) << i;
    // The running job's progress text is not kept.
    EXPECT_EQ(g.Status, want.Running ? L"" : w.Status) << i;
}

TEST(JobQueueText, WhatIsWrittenComesBackAsItWas)
{
    std::vector<TQueuedJob> jobs = SampleJobs();
    jobs[2].Job.Status = L"Export Video... 12.50%";
    const std::string text = FormatJobQueue(jobs);
    const TJobQueueParse parse = ParseJobQueue(text);
    ASSERT_TRUE(parse.Ok) << testing::PrintToString(parse.Error);
    ASSERT_EQ(parse.Jobs.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i)
        ExpectSameJob(parse.Jobs[i], jobs[i], i);
    // Written again, the text is the same: a list read back and saved
    // unchanged leaves the file as it was.
    EXPECT_EQ(FormatJobQueue(parse.Jobs), text);
}

TEST(JobQueueText, AnEmptyListIsAFileOfItsOwnAndComesBackEmpty)
{
    const std::string text = FormatJobQueue({});
    EXPECT_EQ(text, "tarnixconv-queue 1\nend-of-queue\n");
    const TJobQueueParse parse = ParseJobQueue(text);
    ASSERT_TRUE(parse.Ok);
    EXPECT_TRUE(parse.Jobs.empty());
}

TEST(JobQueueText, TheFileIsUtf8WithOneValueALine)
{
    const std::string text = FormatJobQueue(SampleJobs());
    EXPECT_NE(text.find("source=E:\\\xE6\x98\xA0\xE5\x83\x8F\\100%25\\tone \xF0\x9D\x84\x9E.wav\n"), std::string::npos);
    EXPECT_NE(text.find("status=Cannot Write AVI File%0D%0AThe disk is full.\n"), std::string::npos);
    EXPECT_NE(text.find("video=54000 30000 1001 1920 1080 24\n"), std::string::npos);
    EXPECT_NE(text.find("export=audio reference\n"), std::string::npos);
    EXPECT_NE(text.find("running=1\n"), std::string::npos);
}

TEST(JobQueueText, LinesWithCarriageReturnsAreRead)
{
    std::string text = FormatJobQueue(SampleJobs());
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const TJobQueueParse parse = ParseJobQueue(crlf);
    ASSERT_TRUE(parse.Ok) << testing::PrintToString(parse.Error);
    EXPECT_EQ(parse.Jobs.size(), 3u);
}

TEST(JobQueueText, AFileCutAtAnyByteIsRefused)
{
    const std::string text = FormatJobQueue(SampleJobs());
    for (size_t length = 0; length < text.size(); ++length) {
        const TJobQueueParse parse = ParseJobQueue(std::string_view(text).substr(0, length));
        EXPECT_FALSE(parse.Ok) << "cut after " << length << " bytes";
        EXPECT_FALSE(parse.Error.empty()) << length;
        EXPECT_TRUE(parse.Jobs.empty()) << length;
    }
}

struct DamageCase {
    const char* Name;
    std::string Text;
    std::wstring Reason;  // a part of the error
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

class JobQueueDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(JobQueueDamage, IsRefusedWithAReason)
{
    const TJobQueueParse parse = ParseJobQueue(GetParam().Text);
    EXPECT_FALSE(parse.Ok);
    EXPECT_TRUE(parse.Jobs.empty());
    EXPECT_NE(parse.Error.find(GetParam().Reason), std::wstring::npos) << testing::PrintToString(parse.Error);
}

const std::string kHead = "tarnixconv-queue 1\n";
const std::string kJob = "job\nsource=a.tpat\noutput=a.avi\nstreams=3\nexport=video\nstatus=\nrunning=0\nend\n";
const std::string kTail = "end-of-queue\n";

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobQueueDamage,
    testing::Values(
        DamageCase{"Empty", "", L"empty"},
        DamageCase{"Garbage", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + "\n", L"not a saved job list"},
        DamageCase{"Zeros", std::string(512, '\0') + "\n", L"not a saved job list"},
        DamageCase{"AnotherVersion", "tarnixconv-queue 2\n" + kJob + kTail, L"another version"},
        DamageCase{"NoFinalLineBreak", kHead + kJob + "end-of-queue", L"middle of a line"},
        DamageCase{"NoEndOfQueue", kHead + kJob, L"cut short"},
        DamageCase{"JobWithoutEnd", kHead + Replace(kJob, "end\n", "") + kTail, L"key=value"},
        DamageCase{"MoreAfterTheEnd", kHead + kTail + kJob, L"after the end"},
        DamageCase{"UnknownKey", kHead + Replace(kJob, "running=0", "colour=blue\nrunning=0") + kTail, L"unknown key"},
        DamageCase{"MissingOutput", kHead + Replace(kJob, "output=a.avi\n", "") + kTail, L"lacks"},
        DamageCase{"KeyTwice", kHead + Replace(kJob, "streams=3\n", "streams=3\nstreams=1\n") + kTail,
                   L"cannot be read"},
        DamageCase{"NotANumber", kHead + Replace(kJob, "streams=3", "streams=three") + kTail, L"cannot be read"},
        DamageCase{"UnknownStreamKind", kHead + Replace(kJob, "streams=3", "streams=4") + kTail, L"cannot be read"},
        DamageCase{"ShortFormat", kHead + Replace(kJob, "running=0", "video=10 25 1 32\nrunning=0") + kTail,
                   L"cannot be read"},
        DamageCase{"UnknownExportWord", kHead + Replace(kJob, "export=video", "export=video subtitles") + kTail,
                   L"cannot be read"},
        DamageCase{"BadEscape", kHead + Replace(kJob, "source=a.tpat", "source=a%2.tpat") + kTail,
                   L"cannot be read"},
        DamageCase{"BadUtf8", kHead + Replace(kJob, "source=a.tpat", "source=a\xC3(.tpat") + kTail,
                   L"cannot be read"},
        DamageCase{"OverlongUtf8", kHead + Replace(kJob, "source=a.tpat", "source=a\xC0\xAF.tpat") + kTail,
                   L"cannot be read"},
        DamageCase{"NotKeyValue", kHead + Replace(kJob, "running=0", "running") + kTail, L"key=value"},
        DamageCase{"BadRunningFlag", kHead + Replace(kJob, "running=0", "running=yes") + kTail, L"cannot be read"},
        DamageCase{"SoundTrackZero", kHead + Replace(kJob, "running=0", "sound-track=0\nrunning=0") + kTail,
                   L"cannot be read"},
        DamageCase{"SoundTrackNotANumber",
                   kHead + Replace(kJob, "running=0", "sound-track=second\nrunning=0") + kTail, L"cannot be read"},
        DamageCase{"SoundTrackTwice",
                   kHead + Replace(kJob, "running=0", "sound-track=2\nsound-track=3\nrunning=0") + kTail,
                   L"cannot be read"},
        DamageCase{"SoundTrackNameBadEscape",
                   kHead + Replace(kJob, "running=0", "sound-track-name=1: 50%\nrunning=0") + kTail,
                   L"cannot be read"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.Name); });

TEST(JobQueueText, TheDamageCasesDifferFromAGoodFileOnlyInTheirDamage)
{
    // The good file the damage cases are made from is read.
    const TJobQueueParse parse = ParseJobQueue(kHead + kJob + kTail);
    ASSERT_TRUE(parse.Ok) << testing::PrintToString(parse.Error);
    ASSERT_EQ(parse.Jobs.size(), 1u);
    EXPECT_EQ(parse.Jobs[0].Job.Source, L"a.tpat");
    EXPECT_EQ(parse.Jobs[0].Job.Video.Size, 0u);  // no format line: none kept
    // A list saved before sound tracks could be chosen converts the first.
    EXPECT_EQ(parse.Jobs[0].Job.SoundTrack, 0);
    EXPECT_TRUE(parse.Jobs[0].Job.SoundTracks.empty());
}

TEST(JobQueueText, TheSoundTrackIsWrittenOnlyForASourceOfSeveral)
{
    std::vector<TQueuedJob> jobs = SampleJobs();
    const std::string text = FormatJobQueue(jobs);
    EXPECT_NE(text.find("sound-track=3\nsound-track-name=1: 48000 Hz stereo\nsound-track-name=2: AC-3"),
              std::string::npos);
    EXPECT_NE(text.find("(\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E) 100%25\n"), std::string::npos);
    // The other jobs' lines are as a converter that knows no tracks wrote them.
    jobs.erase(jobs.begin());
    EXPECT_EQ(FormatJobQueue(jobs).find("sound-track"), std::string::npos);
    // A source of one described track (what the reader says of most files).
    jobs[0].Job.SoundTracks = {L"1: 22050 Hz mono"};
    EXPECT_EQ(FormatJobQueue(jobs).find("sound-track"), std::string::npos);
}

} // namespace
