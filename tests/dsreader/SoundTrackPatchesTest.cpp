// Hiding sound tracks: for MP4, QuickTime and Matroska files that ffmpeg
// makes, one set of patches per sound track, and a copy of the file with
// every sound track but one hidden is read by ffprobe with that track alone
// (told apart by their lengths); other files get none.
#include "MovieFiles.h"
#include "SoundTrackPatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

std::vector<std::vector<TBytePatch>> PatchesOf(const std::string& bytes)
{
    return SoundTrackHidingPatches([&](uint64_t offset, void* buffer, size_t wanted) -> size_t {
        if (offset >= bytes.size())
            return 0;
        const size_t n = std::min(wanted, size_t(bytes.size() - offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    });
}

std::vector<std::map<std::string, std::string>> SoundStreams(const ProbeResult& probe)
{
    std::vector<std::map<std::string, std::string>> sound;
    for (const auto& stream : probe.streams)
        if (stream.count("codec_type") && stream.at("codec_type") == "audio")
            sound.push_back(stream);
    return sound;
}

TEST(SoundTrackPatches, EachTrackCanBeLeftAloneInTheFile)
{
    struct Case {
        const char* name;
        const wchar_t* file;
        const char* codec;
        const char* container;
        std::vector<ToneTrack> tones;  // lengths all different
    };
    const Case cases[] = {
        {"MP4, two AAC tracks", L"two.mp4", "aac", "mp4", {{440, 3.0}, {1000, 2.0}}},
        {"QuickTime, two PCM tracks", L"two.mov", "pcm_s16le", "mov", {{440, 1.0}, {1000, 2.0}}},
        {"Matroska, three AAC tracks", L"three.mkv", "aac", "matroska", {{660, 2.5}, {1500, 3.5}, {300, 1.5}}},
        {"Matroska, one MP2 track", L"one.mkv", "mp2", "matroska", {{440, 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = MakeToneMovie(dir, c.file, c.tones, c.codec, c.container);
        const std::string bytes = ReadFileBytes(path);
        const auto patches = PatchesOf(bytes);
        ASSERT_EQ(patches.size(), c.tones.size());
        for (size_t shown = 0; shown < patches.size(); ++shown) {
            SCOPED_TRACE("track " + std::to_string(shown + 1) + " left");
            std::string copy = bytes;
            for (size_t hidden = 0; hidden < patches.size(); ++hidden)
                if (hidden != shown)
                    ApplyPatches(patches[hidden], 0, reinterpret_cast<uint8_t*>(copy.data()), copy.size());
            EXPECT_EQ(copy.size(), bytes.size());
            const std::wstring patched = dir.File(L"patched-" + std::wstring(c.file));
            WriteFileBytes(patched, copy);
            const ProbeResult probe = Ffprobe(patched);
            ASSERT_TRUE(probe.ok) << probe.warnings;
            const auto sound = SoundStreams(probe);
            ASSERT_EQ(sound.size(), 1u);
            // ffmpeg's decoding of the one sound stream: 48 kHz stereo
            // (MakeToneMovie), as long as the track left.
            const std::string decoded = DecodeAudio(patched, "s16le", TAudioPlacement::FromFirstSample, 0);
            EXPECT_NEAR(double(decoded.size() / 4) / 48000, c.tones[shown].Seconds, 0.1);
        }
    }
}

TEST(SoundTrackPatches, OtherFilesGetNone)
{
    TempDir dir;
    MovieRecipe avi;  // BGR24 and PCM in AVI
    const std::string aviBytes = ReadFileBytes(MakeMovie(dir, L"a.avi", avi));
    EXPECT_TRUE(PatchesOf(aviBytes).empty());
    MovieRecipe mpeg;
    mpeg.VideoCodec = "mpeg1video";
    mpeg.AudioCodec = "mp2";
    mpeg.Container = "mpeg";
    EXPECT_TRUE(PatchesOf(ReadFileBytes(MakeMovie(dir, L"a.mpg", mpeg))).empty());
    EXPECT_TRUE(PatchesOf(std::string()).empty());
    // A cut Matroska header: no track, no patch, no read past the end.
    const std::string mkv = ReadFileBytes(MakeToneMovie(dir, L"cut.mkv", {{440, 1.0}, {880, 2.0}}, "mp2", "matroska"));
    EXPECT_TRUE(PatchesOf(mkv.substr(0, 40)).empty());
}

} // namespace
} // namespace tarnix::test
