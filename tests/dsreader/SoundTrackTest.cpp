// Files of several sound tracks through the built-in reader: each track
// chosen gives that track's sound (against ffmpeg's decoding of the same
// a:N) and the reader names the tracks in the file's order, also where the
// platform's splitter lists its sound pins in no fixed order (Wine's: there
// the reader shows it the file with the other tracks hidden); a track the
// file lacks refuses the file with a reason.
#include "MovieFiles.h"
#include "ReaderFile.h"
#include "SoundTrackText.h"

#include "pluginhost/OpenFailureReason.h"
#include "pluginhost/SoundTrackChoice.h"

#include <tarnix/ComScope.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

// Opens through the reader's entry point asking for `track`, as the plug-in
// list's open does.
struct TrackOpen {
    explicit TrackOpen(const std::wstring& path, int track)
    {
        TakeOpenedSoundTracks();
        TakeOpenFailureReason();
        SetOpenSoundTrack(track);
        file = std::make_unique<ReaderFile>(path);
        SetOpenSoundTrack(0);
        tracks = TakeOpenedSoundTracks();
        reason = TakeOpenFailureReason();
    }
    std::unique_ptr<ReaderFile> file;
    std::vector<std::wstring> tracks;
    std::wstring reason;
};

// The whole sound of an opened file, read in pieces of a second.
std::string ReadAll(ReaderFile& file)
{
    const TRX_AudioFormat& a = file.Audio();
    std::string all;
    for (int64_t start = 0; start < a.SampleCount;) {
        std::string bytes;
        uint32_t delivered = 0;
        if (file.ReadAudio(start, a.Rate, a.Rate * a.BlockAlign, bytes, delivered) != RX_OK || delivered == 0)
            break;
        all.append(bytes, 0, size_t(delivered) * a.BlockAlign);
        start += delivered;
    }
    return all;
}

struct TracksCase {
    const char* name;
    const wchar_t* file;
    std::string codec, container;
    std::vector<ToneTrack> tones;
    // Matroska: the platform ends every stream at the segment's duration
    // (the 4 s of pictures), and the reader serves silence after a shorter
    // track's end. MP4 and transport streams: each track ends with its own
    // sound.
    bool endsWithTheMovie;
    std::string video = "mpeg4";  // a transport stream's must be one the reader carries
};

constexpr double kMovieSeconds = 4.0;  // MakeToneMovie's pictures

const TracksCase kTracksCases[] = {
    {"two tracks in Matroska (MP2)", L"two.mkv", "mp2", "matroska", {{440, 3.0}, {1000, 2.0}}, true},
    {"two tracks in MP4 (AAC)", L"two.mp4", "aac", "mp4", {{440, 3.0}, {1000, 2.0}}, false},
    {"three tracks in Matroska (AAC)", L"three.mkv", "aac", "matroska", {{660, 2.5}, {1500, 3.5}, {300, 1.5}},
     true},
    // On Wine remuxed with the chosen track alone (TRemuxedSource).
    {"two tracks in a transport stream (MP2)", L"two.ts", "mp2", "mpegts", {{440, 3.0}, {1000, 2.0}}, false,
     "mpeg2video"},
    {"three tracks in M2TS (AC-3)", L"three.m2ts", "ac3", "mpegts -mpegts_m2ts_mode 1",
     {{660, 2.5}, {1500, 3.5}, {300, 1.5}}, false, "mpeg2video"},
};

TEST(SoundTrackTest, EachChosenTrackGivesThatTracksSound)
{
    TempDir dir;
    for (const TracksCase& c : kTracksCases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = MakeToneMovie(dir, c.file, c.tones, c.codec, c.container, c.video);
        for (int track = 0; track < int(c.tones.size()); ++track) {
            SCOPED_TRACE("track " + std::to_string(track + 1));
            TrackOpen open(path, track);
            ASSERT_TRUE(open.file->Opened()) << Narrow(open.reason);
            ASSERT_TRUE(open.file->Kinds() & RX_KIND_AUDIO);
            // The reader names every track, in the file's order.
            ASSERT_EQ(open.tracks.size(), c.tones.size());
            for (size_t i = 0; i < open.tracks.size(); ++i)
                EXPECT_EQ(open.tracks[i].rfind(std::to_wstring(i + 1) + L": ", 0), 0u) << Narrow(open.tracks[i]);
            const TRX_AudioFormat& a = open.file->Audio();
            ASSERT_EQ(a.BitsPerSample, 16u);
            const std::string ours = ReadAll(*open.file);
            const std::string theirs = DecodeAudio(path, "s16le", TAudioPlacement::FromFirstSample, track);
            const double ourTone = ToneFrequency(ours, a.Channels, a.Rate);
            EXPECT_NEAR(ourTone, ToneFrequency(theirs, 2, 48000), c.tones[size_t(track)].Frequency * 0.01);
            const double theirSeconds = double(theirs.size() / 4) / 48000;
            const double ourSeconds = double(ours.size() / a.BlockAlign) / a.Rate;
            EXPECT_NEAR(ourSeconds, c.endsWithTheMovie ? kMovieSeconds : theirSeconds, 0.1);
            // After the track's end (and a decoder's last block), nothing is heard.
            const size_t silentFrom = size_t((theirSeconds + 0.1) * a.Rate) * a.BlockAlign;
            if (silentFrom < ours.size())
                EXPECT_EQ(ours.find_first_not_of('\0', silentFrom), std::string::npos);
        }
    }
}

TEST(SoundTrackTest, TrackTheFileLacksRefusesTheFileWithTheReason)
{
    TempDir dir;
    const std::wstring two = MakeToneMovie(dir, L"two.mkv", {{440, 2.0}, {1000, 2.0}}, "mp2", "matroska");
    const std::wstring twoTs =
        MakeToneMovie(dir, L"two.ts", {{440, 2.0}, {1000, 2.0}}, "mp2", "mpegts", "mpeg2video");
    MovieRecipe silent;
    silent.AudioCodec = "";
    silent.Frames = 25;
    const std::wstring videoOnly = MakeMovie(dir, L"video.avi", silent);
    struct {
        const wchar_t* path;
        int track;
        const wchar_t* reason;
    } const cases[] = {
        {two.c_str(), 2, L"the file has no sound track 3 (it has 2)"},
        {two.c_str(), 7, L"the file has no sound track 8 (it has 2)"},
        {twoTs.c_str(), 2, L"the file has no sound track 3 (it has 2)"},
        {videoOnly.c_str(), 1, L"the file has no sound track 2 (it has none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.reason));
        TrackOpen open(c.path, c.track);
        EXPECT_FALSE(open.file->Opened());
        EXPECT_EQ(open.reason, c.reason);
    }
    // The first track of a video-only file is none, as before: the file opens.
    TrackOpen first(videoOnly, 0);
    EXPECT_TRUE(first.file->Opened());
    EXPECT_EQ(first.file->Kinds(), uint32_t(RX_KIND_VIDEO));
}

TEST(SoundTrackTest, TextNamesNumberCodingRateChannelsAndLanguage)
{
    const struct {
        int number;
        TSoundTrackFacts facts;
        const wchar_t* text;
    } cases[] = {
        {1, {0x00FF, 48000, 2, L""}, L"1: AAC 48000 Hz stereo"},
        {2, {0x2000, 48000, 6, L"English"}, L"2: AC-3 48000 Hz 5.1 (English)"},
        {3, {0x0001, 44100, 1, L""}, L"3: 44100 Hz mono"},  // a decoding splitter's PCM says nothing of the coding
        {4, {0x0055, 22050, 3, L"Japanese"}, L"4: MP3 22050 Hz 3 channels (Japanese)"},
        {5, {0, 0, 0, L""}, L"5:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundTrackText(c.number, c.facts), c.text);
}

} // namespace
} // namespace tarnix::test
