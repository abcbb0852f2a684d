// Interlaced sources through the reader against ffmpeg's decoding without a
// deinterlacer: one picture per coded frame, both fields in it, at the
// container's frame rate. This platform's decoding splitter delivers such
// sources one picture per field at twice the rate (see TFieldWeaver); the
// reader weaves them back.
//
// The sources: the pattern's pictures (each frame's number in its top
// rows) at 25 frames a second, shown twice at 50 with a thin white bar that
// moves 6 rows from one showing to the next, interlaced into 25 frames
// whose two fields hold the bar at different heights. A picture made of one
// field shows one bar and the other field's lines interpolated, tens of
// levels away from ffmpeg's frame where the bars are; the number blocks
// read the same in both fields.
#include "MovieFiles.h"
#include "ReaderFile.h"
#include "TestSupport.h"

#include "TDSGetSample.h"

#include "TRemuxedSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarnix::test {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 50;
// The colour tests' tolerance: every channel of every pixel within two
// levels of ffmpeg's exact conversion of its own decoding...
constexpr int kMaxLevelDifference = 2;
// ...but for the few pixels where the platform's decoder gives a chroma
// sample a level off ffmpeg's (DV: about one in 200000; see the YUV check),
// which comes out up to three levels off.
constexpr int kMaxDecoderDifference = 3;
constexpr int64_t kChannelsPerDecoderDifference = 100000;
// Sound: 16-bit stereo, its first 10000 sample frames compared.
constexpr uint32_t kSoundBlock = 4;
constexpr uint32_t kSoundCompared = 10000;
// Decoded pictures compared in the platform's own YUV.
constexpr int kYuvFrames = 4;

// The bar shows the fields apart; interlace merges each two pictures of
// the 50-a-second sequence into one frame of 25 (scan: which field is the
// first in time).
std::string InterlacingFilter(const char* scan)
{
    return std::string("fps=50[a];color=c=white:s=400x3:r=50[b];[a][b]overlay=x=200:y=mod(n*6\\,500)+40:shortest=1,"
                       "interlace=scan=") +
           scan;
}

struct InterlaceCase {
    const char* name;
    const char* codec;
    const char* options;    // the encoder's interlacing options
    const char* scan;       // "tff", "bff", or null: a progressive source
    const char* container;  // ffmpeg's format name
    const wchar_t* fileName;
    bool fields;            // the platform delivers it a picture per field
    const char* audio = "";  // the sound's codec (MovieRecipe's), or none
};

const InterlaceCase kInterlaceCases[] = {
    {"DV in AVI, PAL 720x576, bottom field first", "dvvideo", "", "bff", "avi", L"pal.avi", true},
    // With sound: the woven frames keep the time origin both streams share.
    {"DV in AVI with PCM sound", "dvvideo", "", "bff", "avi", L"palpcm.avi", true, "pcm"},
    {"MPEG-2 program stream, top field first", "mpeg2video", "-flags +ildct+ilme -top 1", "tff", "dvd", L"tff.mpg",
     true},
    {"H.264 in MP4, interlaced (MBAFF), top field first", "libx264", "-flags +ildct+ilme -x264opts tff=1", "tff",
     "mp4", L"tff.mp4", true},
    {"H.264 in Matroska, interlaced (MBAFF), bottom field first", "libx264", "-flags +ildct+ilme -x264opts bff=1",
     "bff", "matroska", L"bff.mkv", true},
    // Transport streams, which the reader remuxes into a program stream on
    // this platform.
    {"MPEG-2 in a transport stream, top field first", "mpeg2video", "-flags +ildct+ilme -top 1", "tff", "mpegts",
     L"tff.ts", true},
    {"H.264 in a transport stream, interlaced (MBAFF), top field first", "libx264",
     "-flags +ildct+ilme -x264opts tff=1", "tff", "mpegts", L"tffh264.ts", true},
    // Progressive at 50 frames a second: twice a rate of 25, and still
    // frames, not fields.
    {"MPEG-2 program stream, progressive at 50 fps", "mpeg2video", "", nullptr, "dvd", L"p50.mpg", false},
};

// The first pictures as the reader's grabber hands them on, in the
// platform's YUV (I420), against ffmpeg's yuv420p: every luma sample equal,
// every chroma sample within a level (the platform's decoders round a very
// few a level apart: GStreamer's DV decoder and libmpeg2 for MPEG-2).
void ExpectPlatformYuvIsFfmpegs(const std::wstring& path)
{
    const CommandResult decoded = RunHostCommand("ffmpeg -v error -i " + ShellQuote(UnixPath(path)) + " -frames:v " +
                                                 std::to_string(kYuvFrames) + " -f rawvideo -pix_fmt yuv420p -");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const size_t lumaBytes = size_t(kWidth) * kHeight;
    const size_t frameBytes = lumaBytes * 3 / 2;
    ASSERT_EQ(decoded.out.size(), frameBytes * kYuvFrames);
    const TRemuxedSource source(path);  // a transport stream as the reader hands it to the platform
    TDSGetSample grabber(source.Path(), kReaderVideoKinds, dcRenderFile, 2);
    ASSERT_EQ(grabber.FKind, skI420);
    for (int frame = 0; frame < kYuvFrames; ++frame) {
        SCOPED_TRACE("decoded picture " + std::to_string(frame));
        const TSampleDataPtr sample = grabber.GetSampleData();
        ASSERT_TRUE(sample);
        ASSERT_GE(size_t(sample->DataSize - sample->ReadOffset), frameBytes);  // 720 needs no row padding
        const uint8_t* ours = sample->Data.get() + sample->ReadOffset;
        const auto* theirs = reinterpret_cast<const uint8_t*>(decoded.out.data()) + frameBytes * frame;
        int64_t lumaDifferent = 0;
        int chromaWorst = 0;
        for (size_t i = 0; i < lumaBytes; ++i)
            lumaDifferent += ours[i] != theirs[i] ? 1 : 0;
        for (size_t i = lumaBytes; i < frameBytes; ++i)
            chromaWorst = std::max(chromaWorst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_EQ(lumaDifferent, 0) << "luma samples unlike ffmpeg's";
        EXPECT_LE(chromaWorst, 1);
    }
}

// ffmpeg's decoding of frame `frame` (no deinterlacer) as BGR24, converted
// as the colour tests convert: BT.601 limited range, exact rounding, each
// pixel's own chroma sample.
std::string FfmpegFrame(const std::wstring& path, int frame)
{
    const CommandResult decoded = RunHostCommand(
        "ffmpeg -v error -i " + ShellQuote(UnixPath(path)) + " -vf " +
        ShellQuote("select=eq(n\\," + std::to_string(frame) +
                   "),scale=in_color_matrix=bt601:in_range=tv:flags=neighbor+accurate_rnd+full_chroma_int,format=bgr24") +
        " -frames:v 1 -f rawvideo -");
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    return decoded.out;
}

TEST(ReaderInterlace, OnePicturePerCodedFrameAtTheContainersRateAsFfmpegDecodesIt)
{
    for (const InterlaceCase& c : kInterlaceCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.codec;
        recipe.Width = kWidth;
        recipe.Height = kHeight;
        recipe.Frames = kFrames;
        recipe.PixelFormat = "yuv420p";
        recipe.VideoOptions = c.options;
        recipe.AudioCodec = c.audio;
        recipe.SampleRate = 48000;
        recipe.Samples = int64_t(recipe.SampleRate) * kFrames / 25;
        recipe.Container = c.container;
        const int framesPerSecond = c.scan ? 25 : 50;
        if (c.scan)
            recipe.VideoFilter = InterlacingFilter(c.scan);
        else
            recipe.FrameRate = framesPerSecond;
        const std::wstring path = MakeMovie(dir, c.fileName, recipe);

        const ProbeResult probe = Ffprobe(path, "-count_frames -select_streams v:0");
        ASSERT_TRUE(probe.ok);
        ASSERT_EQ(probe.streams.size(), 1u);
        const std::string rate = probe.streams[0].at("r_frame_rate");
        const int64_t frames = std::stoll(probe.streams[0].at("nb_read_frames"));
        ASSERT_EQ(rate, std::to_string(framesPerSecond) + "/1");
        ASSERT_EQ(frames, kFrames);

        ReaderFile file(path);
        ASSERT_TRUE(file.Opened());
        EXPECT_EQ(file.Source().Video.Grabber->WeavesFields(), c.fields);
        EXPECT_EQ(file.Video().FrameCount, frames);
        EXPECT_EQ(std::to_string(file.Video().Rate) + "/" + std::to_string(file.Video().Scale), rate);
        ASSERT_EQ(file.Video().Width, uint32_t(kWidth));
        ASSERT_EQ(file.Video().Height, uint32_t(kHeight));

        // Every frame at its index, in order, then out of order (seeks).
        std::string wrong;
        for (int64_t i = 0; i < frames; ++i) {
            if (const int got = file.FrameNumberAt(i); got != int(i))
                wrong += std::to_string(i) + ": " + std::to_string(got) + "  ";
        }
        for (const int64_t i : {int64_t(40), int64_t(3), int64_t(25), int64_t(frames - 1), int64_t(0), int64_t(14)}) {
            if (const int got = file.FrameNumberAt(i); got != int(i))
                wrong += "again " + std::to_string(i) + ": " + std::to_string(got) + "  ";
        }
        EXPECT_EQ(wrong, "") << "frames that show another frame's number";

        if (*c.audio) {
            // The sound from its first sample, as ffmpeg decodes it.
            const std::string theirs = DecodeAudio(path, "s16le");
            ASSERT_EQ(file.Audio().BlockAlign, kSoundBlock);
            EXPECT_EQ(file.Audio().SampleCount, int64_t(theirs.size() / kSoundBlock));
            std::string ours;
            uint32_t delivered = 0;
            ASSERT_EQ(file.ReadAudio(0, kSoundCompared, kSoundCompared * kSoundBlock, ours, delivered), RX_OK);
            ASSERT_EQ(delivered, kSoundCompared);
            EXPECT_TRUE(ours == theirs.substr(0, ours.size())) << "the sound's first samples differ from ffmpeg's";
        }

        ExpectPlatformYuvIsFfmpegs(path);

        // The whole picture against ffmpeg's, both fields.
        for (const int frame : {0, 17, kFrames - 1}) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const std::string theirs = FfmpegFrame(path, frame);
            ASSERT_EQ(theirs.size(), size_t(kWidth) * kHeight * 3);
            std::vector<uint8_t> ours;
            ASSERT_EQ(file.ReadPicture(frame, ours), RX_OK);
            int worst = 0;
            int64_t outside = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth * 3; ++x) {
                    const int difference = std::abs(int(ours[size_t(y * file.Stride() + x)]) -
                                                    int(uint8_t(theirs[size_t(y) * kWidth * 3 + x])));
                    worst = std::max(worst, difference);
                    outside += difference > kMaxLevelDifference ? 1 : 0;
                }
            }
            EXPECT_LE(worst, kMaxDecoderDifference);
            EXPECT_LE(outside, int64_t(kWidth) * kHeight * 3 / kChannelsPerDecoderDifference)
                << "channel values further apart than " << kMaxLevelDifference << " levels";
        }
    }
}

} // namespace
} // namespace tarnix::test
