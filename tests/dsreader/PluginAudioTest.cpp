// Audio read through the built-in reader's entry points: sample-exact
// against the PCM that went into the file, silence for gaps, the ends of
// the stream.
#include "MovieFiles.h"
#include "ReaderFile.h"

#include "dsframework/TInterfacedObject2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

namespace tarnix::test {
namespace {

// The source's own bytes of sample frames [start, start + count).
std::string PatternBytes(const MovieRecipe& recipe, int64_t start, int64_t count)
{
    std::string bytes;
    for (int64_t n = start; n < start + count; ++n) {
        for (int c = 0; c < recipe.Channels; ++c) {
            if (recipe.Bits == 8) {
                bytes += char(PatternSample8(n, c));
            } else {
                const int16_t v = PatternSample16(n, c);
                bytes += char(v & 0xFF);
                bytes += char((v >> 8) & 0xFF);
            }
        }
    }
    return bytes;
}

// Reads [start, start + count) in one request with room for exactly that.
std::string Read(ReaderFile& file, int64_t start, uint32_t count)
{
    const uint32_t block = file.Audio().Channels * file.Audio().BitsPerSample / 8;
    std::string bytes;
    uint32_t delivered = 0;
    EXPECT_EQ(file.ReadAudio(start, count, count * block, bytes, delivered), RX_OK) << start;
    bytes.resize(size_t(std::min(delivered, count)) * block);
    return bytes;
}

struct PcmCase {
    const char* name;
    std::string videoCodec;
    std::string container;
    int rate, channels, bits;
};

const PcmCase kPcmCases[] = {
    {"16-bit stereo in an uncompressed AVI", "rawvideo", "avi", 44100, 2, 16},
    {"16-bit stereo in an MJPEG AVI", "mjpeg", "avi", 48000, 2, 16},
    {"8-bit mono in an AVI", "rawvideo", "avi", 22050, 1, 8},
    {"16-bit mono WAV without video", "", "wav", 32000, 1, 16},
};

class PluginAudio : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0); }
    TempDir dir;
};

TEST_F(PluginAudio, PcmIsSampleExactInOrderAtRandomAndBackwards)
{
    for (const PcmCase& c : kPcmCases) {
        MovieRecipe recipe;
        recipe.VideoCodec = c.videoCodec;
        recipe.Container = c.container;
        recipe.SampleRate = c.rate;
        recipe.Channels = c.channels;
        recipe.Bits = c.bits;
        recipe.Frames = 50;
        recipe.Samples = 2 * c.rate;
        const std::wstring path = MakeMovie(dir, L"pcm" + std::to_wstring(&c - kPcmCases) + L"." + Widen(c.container), recipe);
        ReaderFile file(path);
        ASSERT_TRUE(file.Opened()) << c.name;
        ASSERT_TRUE(file.Kinds() & RX_KIND_AUDIO) << c.name;
        EXPECT_EQ(file.Kinds() & RX_KIND_VIDEO, c.videoCodec.empty() ? 0u : RX_KIND_VIDEO) << c.name;
        const TRX_AudioFormat& format = file.Audio();
        EXPECT_EQ(format.SampleCount, recipe.Samples) << c.name;
        EXPECT_EQ(format.Rate, uint32_t(c.rate)) << c.name;
        EXPECT_EQ(format.Scale, 1u) << c.name;
        EXPECT_EQ(format.Channels, uint32_t(c.channels)) << c.name;
        EXPECT_EQ(format.BitsPerSample, uint32_t(c.bits)) << c.name;
        EXPECT_EQ(format.BlockAlign, uint32_t(c.channels * c.bits / 8)) << c.name;

        // In order, in pieces that do not match the stream's packets.
        int64_t at = 0;
        for (uint32_t piece : {1u, 7u, 1000u, 4410u, 3u}) {
            EXPECT_EQ(Read(file, at, piece), PatternBytes(recipe, at, piece)) << c.name << " at " << at;
            at += piece;
        }
        while (at < recipe.Samples) {
            const uint32_t piece = uint32_t(std::min<int64_t>(8191, recipe.Samples - at));
            ASSERT_EQ(Read(file, at, piece), PatternBytes(recipe, at, piece)) << c.name << " at " << at;
            at += piece;
        }
        EXPECT_EQ(file.AudioSeeks(), 0) << c.name << ": reading in order never seeks";

        std::mt19937 random(99);
        for (int i = 0; i < 60; ++i) {
            const int64_t start = int64_t(random() % uint32_t(recipe.Samples - 600));
            ASSERT_EQ(Read(file, start, 500), PatternBytes(recipe, start, 500)) << c.name << " at random " << start;
        }
        for (int64_t start = recipe.Samples - 2000; start >= 0; start -= 5000)
            ASSERT_EQ(Read(file, start, 2000), PatternBytes(recipe, start, 2000)) << c.name << " backwards " << start;
    }
}

TEST_F(PluginAudio, ReadsEndAtTheEndOfTheStream)
{
    MovieRecipe recipe;
    recipe.Frames = 25;
    recipe.Samples = 44100;
    const std::wstring path = MakeMovie(dir, L"ends.avi", recipe);
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    const int64_t count = file.Audio().SampleCount;
    ASSERT_EQ(count, 44100);
    std::string bytes;
    uint32_t delivered = 0;

    struct Case {
        int64_t start;
        uint32_t wanted, bufferBytes;
        uint32_t delivered;
    } cases[] = {
        {count, 100, 400, 0},          // at the end
        {count + 5, 100, 400, 0},      // past it
        {-1, 100, 400, 0},             // before the start
        {count - 10, 100, 400, 10},    // the last ten
        {0, 0, 400, 0},                // nothing wanted
        {0, 0x80000000u, 400, 0},      // a negative count
        {0, 100, 3, 0},                // no room for one whole sample frame
        {0, 100, 10, 2},               // room for two
        {100, 5, 400, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.ReadAudio(c.start, c.wanted, c.bufferBytes, bytes, delivered), RX_OK) << c.start;
        EXPECT_EQ(delivered, c.delivered) << c.start << " " << c.wanted << " " << c.bufferBytes;
        const std::string expected = c.delivered ? PatternBytes(recipe, c.start, c.delivered) : "";
        EXPECT_EQ(bytes.substr(0, expected.size()), expected) << c.start;
        // Nothing beyond the delivered sample frames is written.
        EXPECT_EQ(bytes.substr(expected.size()), std::string(c.bufferBytes - expected.size(), char(0x5A))) << c.start;
    }

    // Malformed requests fail.
    char buffer[64];
    TRX_SampleRequest request{RX_SIZE_SAMPLE_REQUEST, 0, 4, 0, sizeof buffer, buffer};
    TRX_SampleRequest tooLarge = request;
    tooLarge.Size = RX_SIZE_SAMPLE_REQUEST + 1;
    TRX_SampleRequest noBuffer = request;
    noBuffer.Buffer = nullptr;
    TRX_SampleRequest noRoom = request;
    noRoom.BufferBytes = 0;
    for (TRX_SampleRequest* bad : {&tooLarge, &noBuffer, &noRoom})
        EXPECT_EQ(DSReadStream(file.Handle(), RX_KIND_AUDIO, bad), E_FAIL);
    request.Size = 24;  // smaller records are accepted
    EXPECT_EQ(DSReadStream(file.Handle(), RX_KIND_AUDIO, &request), RX_OK);
    EXPECT_EQ(request.Delivered, 4u);
}

TEST_F(PluginAudio, LateAudioStartsWithSilence)
{
    struct Case {
        int bits;
        char silence;
    } cases[] = {{16, 0}, {8, char(0x80)}};
    for (const Case& c : cases) {
        MovieRecipe recipe;
        recipe.VideoCodec = "mjpeg";
        recipe.Container = "matroska";
        recipe.Bits = c.bits;
        recipe.Channels = 1;
        recipe.SampleRate = 22050;
        recipe.Samples = 77175;  // 3.5 s
        recipe.AudioDelay = 0.5;
        const std::wstring path = MakeMovie(dir, L"late" + std::to_wstring(c.bits) + L".mkv", recipe);
        ReaderFile file(path);
        ASSERT_TRUE(file.Opened()) << c.bits;
        ASSERT_EQ(file.Kinds(), RX_KIND_VIDEO | RX_KIND_AUDIO) << c.bits;
        // Both streams start at the video's start.
        EXPECT_EQ(file.Source().Video.Start, 0);
        EXPECT_EQ(file.Source().Audio.Start, 0);
        EXPECT_EQ(file.Audio().SampleCount, 88200) << "4 s: the gap and the audio";
        EXPECT_EQ(file.Video().FrameCount, 100);
        const uint32_t gap = 11025;
        EXPECT_EQ(Read(file, 0, gap), std::string(size_t(gap) * c.bits / 8, c.silence)) << c.bits;
        EXPECT_EQ(Read(file, gap, 5000), PatternBytes(recipe, 0, 5000)) << c.bits;
        // Across the edge, after a seek.
        EXPECT_EQ(Read(file, gap - 100, 200), std::string(size_t(100) * c.bits / 8, c.silence) + PatternBytes(recipe, 0, 100))
            << c.bits;
        EXPECT_EQ(Read(file, 88200 - 1000, 1000), PatternBytes(recipe, 77175 - 1000, 1000)) << c.bits;
        EXPECT_EQ(file.FrameNumberAt(12), 12);
    }
}

TEST_F(PluginAudio, MpegAudioAfterASeekIsWhatReadingInOrderGives)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mpeg1video";
    recipe.AudioCodec = "mp2";
    recipe.Container = "mpeg";
    const std::wstring path = MakeMovie(dir, L"audio.mpg", recipe);
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    const int64_t count = file.Audio().SampleCount;
    ASSERT_GT(count, 0);
    // The whole stream in order: everything delivered, up to the end.
    std::string all;
    for (int64_t at = 0; at < count;) {
        const uint32_t piece = uint32_t(std::min<int64_t>(16384, count - at));
        const std::string bytes = Read(file, at, piece);
        ASSERT_EQ(bytes.size(), size_t(piece) * 4) << at;
        all += bytes;
        at += piece;
    }
    EXPECT_EQ(file.AudioSeeks(), 0);
    std::string bytes;
    uint32_t delivered = 7;
    EXPECT_EQ(file.ReadAudio(count, 10, 40, bytes, delivered), RX_OK);
    EXPECT_EQ(delivered, 0u);

    // This platform stops delivering MPEG-1 audio early (where it stops
    // depends on where the stream was started); the rest reads as silence.
    const size_t lastSound = all.find_last_not_of('\0') / 4;
    ASSERT_GT(lastSound, size_t(file.Audio().Rate)) << "no audio came at all";
    EXPECT_EQ(all.substr((lastSound + 1) * 4), std::string(all.size() - (lastSound + 1) * 4, '\0'));

    // A seek lands where reading in order comes to the same samples. The
    // platform dithers its float decoding down to 16 bits, so samples differ
    // by a unit or two from one decoding to the next, and the first few
    // hundred samples of a read may differ more where the decoder started
    // afresh at the seek; the signal is white noise, so a read that landed
    // even one sample off differs by thousands.
    const int64_t settle = 200, length = 1000;
    const int kDither = 4;
    const int64_t last = int64_t(lastSound) - int64_t(file.Audio().Rate) / 2 - length;
    std::mt19937 random(5);
    std::string wrong;
    for (int i = 0; i < 40; ++i) {
        const int64_t start = int64_t(random() % uint32_t(last));
        const std::string bytes = Read(file, start, uint32_t(length));
        ASSERT_EQ(bytes.size(), size_t(length) * 4);
        int largest = 0;
        for (int64_t k = settle * 2; k < length * 2; ++k) {
            const int got = reinterpret_cast<const int16_t*>(bytes.data())[k];
            const int expected = reinterpret_cast<const int16_t*>(all.data())[start * 2 + k];
            largest = std::max(largest, std::abs(got - expected));
        }
        if (largest > kDither)
            wrong += std::to_string(start) + " (" + std::to_string(largest) + ") ";
    }
    EXPECT_EQ(wrong, "");
    EXPECT_GT(file.AudioSeeks(), 0);
}

// The whole sound of a file, read in order.
std::string WholeSound(ReaderFile& file)
{
    std::string all;
    const int64_t count = file.Audio().SampleCount;
    for (int64_t at = 0; at < count;) {
        const uint32_t piece = uint32_t(std::min<int64_t>(16384, count - at));
        all += Read(file, at, piece);
        at += piece;
    }
    return all;
}

struct RepeatCase {
    const char* name;
    std::string videoCodec, audioCodec, container;
    const wchar_t* fileName;
    int rate;
    // More options for the encoder: ffmpeg's AAC encoder codes noise-like
    // bands as noise (perceptual noise substitution, even in tones), which
    // the decoder makes up from a random sequence that a flush does not
    // restart, so that on this platform it depends on how far GStreamer
    // decoded before the seek it makes when the graph starts (two reads of
    // such a file differed by up to 450 levels, measured, whatever the
    // reader does). The sound is tones.
    const char* encoderOptions = "";
};

// Decoders that give float, and one that gives 16 bits itself (MP2).
const RepeatCase kRepeatCases[] = {
    {"AAC in MP4", "libx264", "aac", "mp4", L"repeat.mp4", 44100, "-aac_pns 0"},
    {"AAC in ADTS", "", "aac", "adts", L"repeat.aac", 44100, "-aac_pns 0"},
    {"WMA in ASF", "", "wmav2", "asf", L"repeat.wma", 44100},
    {"MP2 in a program stream", "mpeg1video", "mp2", "mpeg", L"repeat.mpg", 44100},
};

TEST_F(PluginAudio, TwoReadsOfAFileGiveTheSameSound)
{
    for (const RepeatCase& c : kRepeatCases) {
        SCOPED_TRACE(c.name);
        MovieRecipe recipe;
        recipe.Tones = true;
        recipe.AudioOptions = c.encoderOptions;
        recipe.VideoCodec = c.videoCodec;
        if (!c.videoCodec.empty())
            recipe.PixelFormat = "yuv420p";
        recipe.AudioCodec = c.audioCodec;
        recipe.Container = c.container;
        recipe.SampleRate = c.rate;
        recipe.Samples = 2 * c.rate;
        recipe.Frames = 50;
        const std::wstring path = MakeMovie(dir, c.fileName, recipe);
        std::string first, second;
        {
            ReaderFile file(path);
            ASSERT_TRUE(file.Opened());
            first = WholeSound(file);
        }
        {
            ReaderFile file(path);
            ASSERT_TRUE(file.Opened());
            second = WholeSound(file);
        }
        ASSERT_GT(first.size(), size_t(c.rate) * 4);
        ASSERT_EQ(first.size(), second.size());
        size_t differing = 0, firstDiffering = 0, lastDiffering = 0;
        int largest = 0;
        for (size_t i = 0; i + 1 < first.size(); i += 2) {
            const int a = int16_t(uint8_t(first[i]) | uint8_t(first[i + 1]) << 8);
            const int b = int16_t(uint8_t(second[i]) | uint8_t(second[i + 1]) << 8);
            if (a == b)
                continue;
            if (differing++ == 0)
                firstDiffering = i / 2;
            lastDiffering = i / 2;
            largest = std::max(largest, std::abs(a - b));
        }
        EXPECT_EQ(differing, 0u) << "of " << first.size() / 2 << " samples differ, by up to " << largest << ", from "
                                 << firstDiffering << " to " << lastDiffering;
    }
}

TEST_F(PluginAudio, StreamsTheFileLacksFailTheirFormat)
{
    MovieRecipe videoOnly;
    videoOnly.AudioCodec = "";
    videoOnly.Frames = 10;
    ReaderFile video(MakeMovie(dir, L"video.avi", videoOnly));
    ASSERT_TRUE(video.Opened());
    EXPECT_EQ(video.Kinds(), RX_KIND_VIDEO);
    EXPECT_EQ(video.Source().Video.Start, 0);
    TRX_AudioFormat audio{RX_SIZE_AUDIO_FORMAT};
    EXPECT_EQ(DSGetStreamFormat(video.Handle(), RX_KIND_AUDIO, &audio), E_FAIL);
    std::string bytes;
    uint32_t delivered;
    EXPECT_EQ(video.ReadAudio(0, 10, 40, bytes, delivered), E_FAIL);

    MovieRecipe audioOnly;
    audioOnly.VideoCodec = "";
    audioOnly.Container = "wav";
    audioOnly.Samples = 4410;
    ReaderFile wave(MakeMovie(dir, L"audio.wav", audioOnly));
    ASSERT_TRUE(wave.Opened());
    EXPECT_EQ(wave.Kinds(), RX_KIND_AUDIO);
    TRX_VideoFormat format{RX_SIZE_VIDEO_FORMAT};
    EXPECT_EQ(DSGetStreamFormat(wave.Handle(), RX_KIND_VIDEO, &format), E_FAIL);
    std::vector<uint8_t> picture;
    EXPECT_EQ(wave.ReadPicture(0, picture), E_FAIL);
    EXPECT_EQ(wave.Audio().SampleCount, 4410);
}

} // namespace
} // namespace tarnix::test
