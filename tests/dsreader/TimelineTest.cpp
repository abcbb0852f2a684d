// Modern files through the reader against ffmpeg's own decoding of the same
// file: the same number of frames, every frame showing the picture ffmpeg
// shows at its index, the same number of sound samples with the sound at
// the same offset, and exact frame rates. The files are made by ffmpeg at
// test time from the pattern movies, whose every frame carries its number.
#include "MovieFiles.h"
#include "ReaderFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

constexpr int kChannels = 2;
constexpr int kSampleBytes = 2 * kChannels;  // s16le stereo
// The sound is compared over this window, at lags up to kMaxLag either way;
// the best lag must be 0.
constexpr int64_t kWindowStart = 8192;
constexpr int64_t kWindowLength = 2048;
constexpr int64_t kMaxLag = 2048;

struct TimelineCase {
    const char* name;
    const char* videoCodec;  // "" for none
    const char* pixelFormat;
    const char* audioCodec;  // "" for none
    const char* container;
    const wchar_t* fileName;
    // Vorbis in WebM: ffmpeg decodes a few dozen samples more at the end
    // than the platform delivers and the container says (88320 against
    // 88376 - 132 for 2 s at 44.1 kHz); the reader cannot know them without
    // decoding the packets' block sizes itself.
    bool countDiffers = false;
    // Seconds the sound starts after the pictures (ffmpeg's -itsoffset on
    // the sound: MP4 and QuickTime get a leading empty edit).
    double audioDelay = 0;
    // The picture's size and more of the encoder's options, where a case
    // needs them.
    int width = 160, height = 128;
    const char* videoOptions = "";
    const char* frameRate = "";  // ffmpeg's rate of the pictures, when not 25
    // Whether the sound's length and start are compared with ffmpeg's; where
    // not, the sound must still open and deliver what is asked.
    bool comparesSound = true;
    // Whether frames read out of order are compared too.
    bool readsAtRandom = true;
    int frames = 50;
};

const TimelineCase kTimelineCases[] = {
    {"H.264 with B-frames and AAC in MP4", "libx264", "yuv420p", "aac", "mp4", L"h264aac.mp4"},
    {"H.264 without audio in MP4", "libx264", "yuv420p", "", "mp4", L"h264.mp4"},
    {"MJPEG and AAC in MP4", "mjpeg", "", "aac", "mp4", L"mjpegaac.mp4"},
    {"H.264 4:4:4 and AAC in QuickTime", "libx264", "yuv444p", "aac", "mov", L"h264aac.mov"},
    {"MP3", "", "", "libmp3lame", "mp3", L"sound.mp3"},
    {"Vorbis in WebM", "", "", "libvorbis", "webm", L"sound.webm", true},
    {"VP8 and Vorbis in WebM", "libvpx", "yuv420p", "libvorbis", "webm", L"vp8.webm", true},
    {"H.264 and AAC in MP4, the sound half a second late", "libx264", "yuv420p", "aac", "mp4", L"late.mp4", false,
     0.5},
    {"H.264 and AAC in QuickTime, the sound half a second late", "libx264", "yuv420p", "aac", "mov", L"late.mov",
     false, 0.5},
    // NTSC-sized 16:9 pictures (pixel aspect 32:27) at 29.97 fps, the sound
    // starting a fraction of a frame before the first picture (the first
    // picture showed twice). The start of AC-3 and MP2 sound in program
    // streams lies a few milliseconds from ffmpeg's on this platform and is
    // not compared here.
    {"Anamorphic MPEG-2 and AC-3 in a DVD program stream", "mpeg2video", "", "ac3", "vob", L"anamorphic.vob", false,
     0, 720, 480, "-aspect 16:9", "30000/1001", false},
    {"Anamorphic MPEG-2 and MP2 in an MPEG program stream", "mpeg2video", "", "mp2", "mpeg", L"anamorphic.mpg",
     false, 0, 720, 480, "-aspect 16:9", "30000/1001", false},
};

int16_t SampleAt(const std::string& pcm, int64_t frame, int channel)
{
    const size_t at = size_t(frame) * kSampleBytes + size_t(channel) * 2;
    return int16_t(uint8_t(pcm[at]) | uint8_t(pcm[at + 1]) << 8);
}

// The lag of `ours` against `theirs` (both s16le stereo) at which they
// differ least over the window from `windowStart` on.
int64_t BestLag(const std::string& ours, const std::string& theirs, int64_t windowStart)
{
    int64_t best = 0;
    double bestDifference = std::numeric_limits<double>::max();
    for (int64_t lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        double difference = 0;
        for (int64_t n = windowStart; n < windowStart + kWindowLength; ++n)
            for (int c = 0; c < kChannels; ++c)
                difference += std::abs(SampleAt(ours, n + lag, c) - SampleAt(theirs, n, c));
        if (difference < bestDifference) {
            bestDifference = difference;
            best = lag;
        }
    }
    return best;
}

// Frame count, every frame in order and at random, the sound's length and
// offset, against ffmpeg's decoding of the case's file.
void ExpectLinesUpWithFfmpeg(const TimelineCase& c)
{
    {
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.videoCodec;
        recipe.PixelFormat = c.pixelFormat;
        recipe.AudioCodec = c.audioCodec;
        recipe.Container = c.container;
        recipe.Frames = c.frames;
        recipe.Samples = int64_t(c.frames) * 88200 / 50;
        recipe.AudioDelay = c.audioDelay;
        recipe.Width = c.width;
        recipe.Height = c.height;
        recipe.VideoOptions = c.videoOptions;
        recipe.FrameRateText = c.frameRate;
        const std::wstring path = MakeMovie(dir, c.fileName, recipe);
        if (c.audioDelay != 0) {
            ASSERT_TRUE(StartsWithEmptyEdit(path)) << "the sound track's edit list should begin with an empty edit";
        }
        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());

        if (*c.videoCodec) {
            ASSERT_TRUE(file.Kinds() & RX_KIND_VIDEO);
            const auto theirs = DecodeVideo(path, recipe.Width, recipe.Height);
            ASSERT_FALSE(theirs.empty());
            EXPECT_EQ(file.Video().FrameCount, int64_t(theirs.size()));
            std::string wrong;
            for (size_t i = 0; i < theirs.size(); ++i) {
                const int want = ReadFrameNumber(theirs[i].data(), recipe.Width, recipe.Height, recipe.Width * 3);
                const int got = file.FrameNumberAt(int64_t(i));
                if (got != want)
                    wrong += std::to_string(i) + ": " + std::to_string(got) + " for " + std::to_string(want) + "  ";
            }
            EXPECT_EQ(wrong, "") << "frames that show another picture than ffmpeg's";
            // The same frames asked for out of order: each seek lands on
            // its frame.
            if (c.readsAtRandom) {
                std::mt19937 random(7);
                std::uniform_int_distribution<size_t> pick(0, theirs.size() - 1);
                std::string wrongAtRandom;
                for (int n = 0; n < 40; ++n) {
                    const size_t i = pick(random);
                    const int want = ReadFrameNumber(theirs[i].data(), recipe.Width, recipe.Height, recipe.Width * 3);
                    const int got = file.FrameNumberAt(int64_t(i));
                    if (got != want)
                        wrongAtRandom +=
                            std::to_string(i) + ": " + std::to_string(got) + " for " + std::to_string(want) + "  ";
                }
                EXPECT_EQ(wrongAtRandom, "") << "frames read at random that show another picture than ffmpeg's";
            }
        }
        if (*c.audioCodec) {
            ASSERT_TRUE(file.Kinds() & RX_KIND_AUDIO);
            // A late sound where ffmpeg puts it on the movie's timeline:
            // preceded by silence, as the reader serves it.
            const std::string theirs = DecodeAudio(
                path, "s16le", c.audioDelay != 0 ? TAudioPlacement::OnTheTimeline : TAudioPlacement::FromFirstSample);
            ASSERT_EQ(file.Audio().BlockAlign, uint32_t(kSampleBytes));
            if (!c.countDiffers && c.comparesSound) {
                EXPECT_EQ(file.Audio().SampleCount, int64_t(theirs.size() / kSampleBytes));
            }
            // Compared where both have sound.
            const int64_t windowStart = kWindowStart + int64_t(c.audioDelay * recipe.SampleRate);
            const uint32_t wanted = uint32_t(windowStart + kWindowLength + kMaxLag);
            std::string ours;
            uint32_t delivered = 0;
            ASSERT_EQ(file.ReadAudio(0, wanted, wanted * kSampleBytes, ours, delivered), RX_OK);
            ASSERT_EQ(delivered, wanted);
            if (c.comparesSound) {
                EXPECT_EQ(BestLag(ours, theirs, windowStart), 0) << "our sound lies that many samples after ffmpeg's";
            }
        }
    }
}

TEST(ReaderTimeline, FramesAndSoundLineUpWithFfmpegsDecoding)
{
    for (const TimelineCase& c : kTimelineCases) {
        SCOPED_TRACE(c.name);
        ExpectLinesUpWithFfmpeg(c);
    }
}

// MPEG transport streams (on Wine remuxed into a program stream before the
// platform reads them), 188-byte packets and M2TS's 192-byte ones.
// Their sound starts a few dozen milliseconds before the first picture, where
// the reader's sample 0 lies: it is compared on ffmpeg's timeline by the
// sound cases below. Reads at random over several GOPs, closed and open:
// the platform's program stream demuxer seeks by pack clocks, and each seek
// must start at a picture the decoder can start from.
const TimelineCase kTransportStreamCases[] = {
    {"MPEG-2 and MP2 in a transport stream", "mpeg2video", "", "mp2", "mpegts", L"mpeg2.ts", false, 0, 160, 128, "",
     "", false},
    {"H.264 with B-frames and AAC in a transport stream", "libx264", "yuv420p", "aac", "mpegts", L"h264aac.ts", false,
     0, 160, 128, "", "", false},
    {"HEVC in a transport stream", "libx265", "yuv420p", "", "mpegts", L"hevc.ts", false, 0, 160, 128,
     "-x265-params log-level=error", "", true},
    {"H.264 and AC-3 in M2TS", "libx264", "yuv420p", "ac3", "mpegts", L"h264ac3.m2ts", false, 0, 160, 128,
     "-mpegts_m2ts_mode 1", "", false},
    {"MPEG-2, GOPs of 12, 150 frames", "mpeg2video", "", "mp2", "mpegts", L"mpeg2long.ts", false, 0, 160, 128,
     "-g 12", "", false, true, 150},
    {"H.264, an IDR picture every 25, 150 frames", "libx264", "yuv420p", "aac", "mpegts", L"h264idr.ts", false, 0,
     160, 128, "-g 25", "", false, true, 150},
    {"H.264, open GOPs of 25, 150 frames", "libx264", "yuv420p", "aac", "mpegts", L"h264open.ts", false, 0, 160, 128,
     "-x264-params keyint=25:open-gop=1:log-level=error", "", false, true, 150},
    {"HEVC, open GOPs of 25, 150 frames in M2TS", "libx265", "yuv420p", "ac3", "mpegts", L"hevcopen.m2ts", false, 0,
     160, 128, "-x265-params keyint=25:log-level=error -mpegts_m2ts_mode 1", "", false, true, 150},
};

TEST(ReaderTimeline, TransportStreamsLineUpWithFfmpegsDecoding)
{
    for (const TimelineCase& c : kTransportStreamCases) {
        SCOPED_TRACE(c.name);
        ExpectLinesUpWithFfmpeg(c);
    }
}

// Sound of lossy codecs against ffmpeg's decoding of the same file (tones,
// see MovieRecipe::Tones): where it starts, how long it is and what it
// holds. Sound alone is compared from ffmpeg's first decoded sample; sound
// with pictures on ffmpeg's timeline, from the first picture on, which is
// where the reader's sample 0 lies when the pictures start first.
struct SoundCase {
    const char* name;
    const char* videoCodec;  // "" for none
    const char* audioCodec;
    const char* container;
    const wchar_t* fileName;
    int rate;
    // Samples at the start where two decoders that start afresh differ
    // (AC-3: the first block).
    int64_t settle = 0;
    // Samples at the end that the platform never decodes and the reader
    // serves as silence: the last packet of AAC in MP4 (the platform stops
    // at the edit's end, ffmpeg decodes the packet whole), the last frame
    // of WMA (the platform stops at the duration that ASF records).
    int64_t silentAtEnd = 0;
    // At most this many samples fewer than ffmpeg's: WMA, which the
    // platform ends at the duration that ASF records.
    int64_t shortAtMost = 0;
    const char* frameRate = "";  // the pictures' rate when not 25 ("30000/1001")
};

const SoundCase kSoundCases[] = {
    {"AAC in ADTS", "", "aac", "adts", L"sound.aac", 44100},
    {"AAC in MP4", "", "aac", "mp4", L"sound.m4a", 44100, 0, 1024},
    {"WMA in ASF at 44.1 kHz", "", "wmav2", "asf", L"sound.wma", 44100, 0, 2048, 2200},
    {"WMA in ASF at 22.05 kHz", "", "wmav2", "asf", L"sound22.wma", 22050, 0, 1024, 1100},
    {"MP2 in an MPEG program stream", "", "mp2", "mpeg", L"sound.mpa", 44100},
    {"AC-3", "", "ac3", "ac3", L"sound.ac3", 48000, 256},
    {"AC-3 in Matroska", "", "ac3", "matroska", L"ac3.mka", 48000, 256},
    {"MPEG-1 and MP2 in a program stream", "mpeg1video", "mp2", "mpeg", L"mp2.mpg", 44100},
    {"MPEG-2 and AC-3 in a DVD program stream", "mpeg2video", "ac3", "vob", L"ac3.vob", 48000, 256},
    // At 29.97 frames/s the sound starts a fraction of a frame before the
    // first picture.
    {"MPEG-2 and AC-3 in a DVD program stream at 29.97 fps", "mpeg2video", "ac3", "vob", L"ac3ntsc.vob", 48000, 256, 0, 0,
     "30000/1001"},
    {"MPEG-2 and MP2 in a program stream at 29.97 fps", "mpeg2video", "mp2", "mpeg", L"mp2ntsc.mpg", 44100, 0, 0, 0,
     "30000/1001"},
    {"WMV and WMA in ASF", "wmv2", "wmav2", "asf", L"wma.asf", 44100, 0, 2048, 2200},
    {"MPEG-2 and MP2 in a transport stream", "mpeg2video", "mp2", "mpegts", L"mp2.ts", 44100},
    {"H.264 and AAC in a transport stream", "libx264", "aac", "mpegts", L"aac.ts", 44100},
    {"MPEG-2 and AC-3 in a transport stream", "mpeg2video", "ac3", "mpegts", L"ac3.ts", 48000, 256},
};

double Seconds(const std::map<std::string, std::string>& fields, const char* key)
{
    const auto found = fields.find(key);
    return found == fields.end() ? 0 : std::atof(found->second.c_str());
}

// The mean difference per sample value of `ours` from sample frame `from`
// to `to` against `theirs` from `theirsFrom` on.
double MeanDifference(const std::string& ours, int64_t from, int64_t to, const std::string& theirs, int64_t theirsFrom)
{
    double sum = 0;
    int64_t values = 0;
    for (int64_t n = from; n < to; ++n)
        for (int c = 0; c < kChannels; ++c, ++values)
            sum += std::abs(SampleAt(ours, n, c) - SampleAt(theirs, theirsFrom + n - from, c));
    return values ? sum / double(values) : 0;
}

TEST(ReaderTimeline, SoundStartsEndsAndHoldsWhatFfmpegDecodes)
{
    constexpr double kMeanLevels = 1.0;      // decoders built for two processors differ by a level here and there
    // The encoder's last frame, which the two decoders end each their own
    // way; served as silence, the last 100 ms differ by thousands.
    constexpr double kLastMeanLevels = 8.0;
    for (const SoundCase& c : kSoundCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.videoCodec;
        recipe.AudioCodec = c.audioCodec;
        recipe.Container = c.container;
        recipe.SampleRate = c.rate;
        recipe.Samples = 2 * c.rate;
        recipe.Frames = 50;
        recipe.FrameRateText = c.frameRate;
        recipe.Tones = true;
        const std::wstring path = MakeMovie(dir, c.fileName, recipe);
        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());
        ASSERT_TRUE(file.Kinds() & RX_KIND_AUDIO);
        ASSERT_EQ(file.Audio().BlockAlign, uint32_t(kSampleBytes));
        ASSERT_EQ(file.Audio().Rate, uint32_t(c.rate));

        // Sound alone: from ffmpeg's first sample. With pictures: ffmpeg's
        // timeline (its start time at 0), from its first picture on.
        const bool pictures = *c.videoCodec != 0;
        std::string theirs = DecodeAudio(
            path, "s16le", pictures ? TAudioPlacement::OnTheTimeline : TAudioPlacement::FromFirstSample);
        int64_t theirsFrom = 0;
        if (pictures) {
            ASSERT_TRUE(file.Kinds() & RX_KIND_VIDEO);
            const ProbeResult probe = Ffprobe(path);
            ASSERT_TRUE(probe.ok);
            double pictureStart = 0;
            for (const auto& stream : probe.streams)
                if (stream.count("codec_type") && stream.at("codec_type") == "video")
                    pictureStart = Seconds(stream, "start_time");
            theirsFrom = std::llround((pictureStart - Seconds(probe.format, "start_time")) * c.rate);
        }
        const int64_t theirCount = int64_t(theirs.size() / kSampleBytes) - theirsFrom;
        ASSERT_GT(theirCount, c.rate);
        const int64_t count = file.Audio().SampleCount;
        if (c.shortAtMost == 0) {
            EXPECT_EQ(count, theirCount) << "samples";
        } else {
            EXPECT_LE(count, theirCount) << "samples";
            EXPECT_GE(count, theirCount - c.shortAtMost) << "samples";
        }

        std::string ours;
        uint32_t delivered = 0;
        ASSERT_EQ(file.ReadAudio(0, uint32_t(count), uint32_t(count) * kSampleBytes, ours, delivered), RX_OK);
        ASSERT_EQ(delivered, uint32_t(count));

        // Where ffmpeg's sound lies in ours: at once, or (with pictures)
        // within a millisecond, ASF's own time stamps counting whole ones.
        const int64_t windowStart = std::max<int64_t>(kWindowStart, c.settle);
        std::string shifted = theirs.substr(size_t(theirsFrom) * kSampleBytes);
        const int64_t lag = BestLag(ours, shifted, windowStart);
        if (pictures) {
            EXPECT_LE(std::abs(lag), c.rate / 1000) << "our sound lies that many samples after ffmpeg's";
        } else {
            EXPECT_EQ(lag, 0) << "our sound lies that many samples after ffmpeg's";
        }

        // The samples, where both decoded them, and the last 100 ms.
        const int64_t end = std::min(count, theirCount) - c.silentAtEnd;
        const int64_t from = std::max<int64_t>(c.settle, std::max<int64_t>(0, -lag));
        EXPECT_LT(MeanDifference(ours, from + lag, end, shifted, from), kMeanLevels)
            << "mean difference in 16-bit levels";
        const int64_t last = end - c.rate / 10;
        EXPECT_LT(MeanDifference(ours, last, end, shifted, last - lag), kLastMeanLevels)
            << "mean difference over the last 100 ms";
    }
}

// ADTS files from some tools end with a tag (ID3v1: "TAG" and 125 bytes);
// the sound still ends with its last frame.
TEST(ReaderTimeline, AdtsSoundWithATagAtItsEndEndsWithItsLastFrame)
{
    TempDir dir;
    MovieRecipe recipe;
    recipe.VideoCodec = "";
    recipe.AudioCodec = "aac";
    recipe.Container = "adts";
    recipe.Samples = 88200;
    recipe.Tones = true;
    const std::wstring plain = MakeMovie(dir, L"plain.aac", recipe);
    const std::wstring tagged = dir.File(L"tagged.aac");
    WriteFileBytes(tagged, ReadFileBytes(plain) + "TAG" + std::string(125, ' '));
    const int64_t frames = int64_t(DecodeAudio(plain, "s16le").size() / kSampleBytes);
    ASSERT_GT(frames, 88200);
    ReaderFile file(tagged);
    ASSERT_TRUE(file.Opened());
    EXPECT_EQ(file.Audio().SampleCount, frames);
}

struct RateCase {
    const char* name;
    const char* rate;
    const char* codec;
    const char* container;
    const wchar_t* fileName;
    uint32_t numerator, denominator;
};

const RateCase kRateCases[] = {
    {"30 fps MJPEG AVI", "30", "mjpeg", "avi", L"r30.avi", 30, 1},
    {"30000/1001 H.264 MP4", "30000/1001", "libx264", "mp4", L"r2997.mp4", 30000, 1001},
    {"24000/1001 MJPEG AVI", "24000/1001", "mjpeg", "avi", L"r23976.avi", 24000, 1001},
    {"25 fps H.264 MP4", "25", "libx264", "mp4", L"r25.mp4", 25, 1},
};

TEST(ReaderTimeline, FrameRatesAreExact)
{
    for (const RateCase& c : kRateCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.codec;
        recipe.PixelFormat = "yuv420p";
        if (recipe.VideoCodec == "mjpeg")
            recipe.PixelFormat = "yuvj420p";
        recipe.FrameRateText = c.rate;
        recipe.AudioCodec = "";
        recipe.Container = c.container;
        recipe.Frames = 30;
        ReaderFile file(MakeMovie(dir, c.fileName, recipe));
        ASSERT_TRUE(file.Opened());
        EXPECT_EQ(file.Video().Rate, c.numerator);
        EXPECT_EQ(file.Video().Scale, c.denominator);
    }
}

// A variable frame rate: the first 30 frames 40 ms apart, the rest 80 ms.
// Each of the reader's frames must show the picture that is on screen at
// its time, as ffmpeg's conversion to the reader's rate shows it.
TEST(ReaderTimeline, VariableFrameRateShowsThePictureOnScreenAtEachFrame)
{
    TempDir dir;
    MovieRecipe recipe;
    recipe.AudioCodec = "";
    recipe.Frames = 100;
    const std::wstring constant = MakeMovie(dir, L"cfr.avi", recipe);
    const std::wstring path = dir.File(L"vfr.mp4");
    const CommandResult made = RunHostCommand(
        "ffmpeg -v error -y -i " + ShellQuote(UnixPath(constant)) +
        " -vf \"setpts='if(lt(N,30),N*0.04,1.2+(N-30)*0.08)/TB'\" -fps_mode passthrough -c:v libx264 -pix_fmt yuv420p " +
        ShellQuote(UnixPath(path)));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ReaderFile file(path);
    ASSERT_TRUE(file.Opened());
    const CommandResult converted =
        RunHostCommand("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) + " -vf fps=" +
                       std::to_string(file.Video().Rate) + "/" + std::to_string(file.Video().Scale) +
                       ":round=down -f rawvideo -pix_fmt bgr24 -");
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const size_t frameBytes = size_t(recipe.Width) * recipe.Height * 3;
    const size_t frames = converted.out.size() / frameBytes;
    ASSERT_GT(frames, size_t(recipe.Frames));
    EXPECT_EQ(file.Video().FrameCount, int64_t(frames));
    std::vector<int> wanted;
    for (size_t i = 0; i < frames && int64_t(i) < file.Video().FrameCount; ++i)
        wanted.push_back(ReadFrameNumber(reinterpret_cast<const uint8_t*>(converted.out.data() + i * frameBytes),
                                         recipe.Width, recipe.Height, recipe.Width * 3));
    auto wrongAt = [&](const std::vector<size_t>& order) {
        std::string wrong;
        for (size_t i : order) {
            const int got = file.FrameNumberAt(int64_t(i));
            if (got != wanted[i])
                wrong += std::to_string(i) + ": " + std::to_string(got) + " for " + std::to_string(wanted[i]) + "  ";
        }
        return wrong;
    };
    std::vector<size_t> order;
    for (size_t i = 0; i < wanted.size(); ++i)
        order.push_back(i);
    EXPECT_EQ(wrongAt(order), "") << "in order";
    // At random and backwards too: the frames that follow a seek into the
    // part with 80 ms between pictures leave every other frame number out,
    // as a decoder that skipped frames would.
    std::mt19937 random(20241225);
    order.clear();
    for (int n = 0; n < 60; ++n)
        order.push_back(size_t(random() % uint32_t(wanted.size())));
    EXPECT_EQ(wrongAt(order), "") << "at random";
    order.clear();
    for (size_t i = wanted.size(); i-- > wanted.size() / 2;)
        order.push_back(i);
    EXPECT_EQ(wrongAt(order), "") << "backwards";
}

} // namespace
} // namespace tarnix::test
