// What the job list shows in a job's Source column: the path, and for a
// source of several sound tracks which one the job converts.
#include "jobmodel/JobSourceText.h"

#include <gtest/gtest.h>

using namespace tarnix;

TEST(JobSourceText, NamesTheConvertedTrackOfASourceOfSeveral)
{
    const std::vector<std::wstring> two = {L"1: 48000 Hz stereo", L"2: 48000 Hz stereo"};
    const std::vector<std::wstring> three = {L"1: 48000 Hz stereo", L"2: 48000 Hz mono", L"3: 44100 Hz 5.1"};
    const struct {
        const char* name;
        std::vector<std::wstring> tracks;
        int track;
        const wchar_t* text;
    } cases[] = {
        {"no tracks shown (a plug-in's source)", {}, 0, L"D:\\v\\clip.mkv"},
        {"one track", {L"1: 44100 Hz stereo"}, 0, L"D:\\v\\clip.mkv"},
        {"the first of two", two, 0, L"D:\\v\\clip.mkv (sound 1 of 2)"},
        {"the second of three", three, 1, L"D:\\v\\clip.mkv (sound 2 of 3)"},
        {"the last of three", three, 2, L"D:\\v\\clip.mkv (sound 3 of 3)"},
        {"a track beyond those shown (/track)", two, 3, L"D:\\v\\clip.mkv (sound 4)"},
        {"a later track of a source that showed none", {}, 1, L"D:\\v\\clip.mkv (sound 2)"},
    };
    for (const auto& c : cases) {
        TConvertJobItem job;
        job.Source = L"D:\\v\\clip.mkv";
        job.SoundTracks = c.tracks;
        job.SoundTrack = c.track;
        EXPECT_EQ(JobSourceText(job), c.text) << c.name;
    }
}
