// The converter's export through the built-in reader: a plug-in list whose
// only entry is the reader (priority -1, no plug-in libraries), real movies
// in, AVI files out, checked with ffmpeg against the sources.
#include "MovieFiles.h"

#include "dsreader/DirectShowPlugin.h"

#include "pluginhost/ERXFileError.h"
#include "export/ExportJob.h"
#include "dsframework/TInterfacedObject2.h"
#include "pluginhost/TRXPluginList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

// Each test makes a movie in `dir`, runs it through Export and compares the output file with the
// source or with known numbers. The plug-in list lives for one test, so its open files and live
// objects can be counted without traces of another test's list.
class ExportThroughReader : public ::testing::Test {
protected:
    ExportThroughReader()
    {
        TRXPluginListConfig config;
        config.RegistryRoot = registry.Key();
        // A directory of its own, apart from the one that receives the movies, so that nothing the
        // tests write can turn up where plug-ins are looked for.
        config.PluginDirectory = noPlugins.Path();
        config.Classes.push_back({DirectShowPluginClass(), -1});
        list = std::make_unique<TRXPluginList>(config);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the list has to be released
        // here; otherwise the objects it keeps alive would still be in the count below.
        list.reset();
        EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0);
    }

    // Exports `source` in plain mode (pictures, not references) with the
    // streams it has.
    std::wstring Export(const std::wstring& source, bool video, bool audio)
    {
        TConvertJobItem job;
        job.Source = source;
        // The suffix is added to the whole source path, so raw.avi becomes raw.avi.out.avi. The
        // source is never overwritten, and several sources in one directory get separate outputs.
        job.Output = source + L".out.avi";
        job.ExportVideo = video;
        job.ExportAudio = audio;
        job.Reference = false;
        ExportHooks hooks;
        // An exception from the job passes straight through to the test, which then gets no output
        // path and skips the open file check.
        ExportJob(job, *list, hooks);
        EXPECT_EQ(list->OpenFileCount(), 0);
        return job.Output;
    }

    // The numbers drawn in the output's frames, as ffmpeg decodes them.
    std::vector<int> FrameNumbers(const std::wstring& output, const MovieRecipe& recipe)
    {
        std::vector<int> numbers;
        // The recipe supplies only the picture size here. A row is Width * 3 bytes, packed without
        // padding, and a wrong size would cut the decoded data at the wrong places.
        for (const auto& picture : DecodeVideo(output, recipe.Width, recipe.Height))
            numbers.push_back(ReadFrameNumber(picture.data(), recipe.Width, recipe.Height, recipe.Width * 3));
        return numbers;
    }

    // Sequence(4) is 0, 1, 2, 3. Comparing whole lists catches a lost, a doubled and a misplaced
    // frame alike.
    static std::vector<int> Sequence(int count)
    {
        std::vector<int> numbers;
        for (int n = 0; n < count; ++n)
            numbers.push_back(n);
        return numbers;
    }

    TempDir dir;
    ScratchRegistry registry;
    TempDir noPlugins;
    std::unique_ptr<TRXPluginList> list;
};

TEST_F(ExportThroughReader, UncompressedSourceComesOutExactly)
{
    MovieRecipe recipe;
    const std::wstring source = MakeMovie(dir, L"raw.avi", recipe);
    const std::wstring output = Export(source, true, true);
    const std::vector<std::string> expected = VideoFrameMd5(source);
    // Checked before the comparison because two empty lists would count as equal.
    ASSERT_EQ(expected.size(), size_t(recipe.Frames));
    EXPECT_EQ(VideoFrameMd5(output), expected);
    EXPECT_EQ(DecodeAudio(output, "s16le"), DecodeAudio(source, "s16le"));
    ProbeResult probe = Ffprobe(output);
    ASSERT_TRUE(probe.ok) << probe.warnings;
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0]["codec_name"], "rawvideo");
    EXPECT_EQ(probe.streams[0]["r_frame_rate"], "25/1");
    EXPECT_EQ(probe.streams[1]["codec_name"], "pcm_s16le");
    EXPECT_EQ(probe.streams[1]["sample_rate"], "44100");
}

TEST_F(ExportThroughReader, MjpegSourceKeepsEveryFrameInPlace)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    const std::wstring source = MakeMovie(dir, L"mjpeg.avi", recipe);
    const std::wstring output = Export(source, true, true);
    // Two JPEG decoders need not agree to the last bit, so the frames are identified by the
    // numbers drawn in them instead of by hashes. The sound is still compared byte for byte.
    EXPECT_EQ(FrameNumbers(output, recipe), Sequence(recipe.Frames));
    EXPECT_EQ(DecodeAudio(output, "s16le"), DecodeAudio(source, "s16le"));
}

TEST_F(ExportThroughReader, MpegSourceKeepsEveryDeliveredFrameInPlace)
{
    for (bool withAudio : {false, true}) {
        MovieRecipe recipe;
        recipe.VideoCodec = "mpeg1video";
        recipe.AudioCodec = withAudio ? "mp2" : "";
        recipe.Container = "mpeg";
        const std::wstring source = MakeMovie(dir, withAudio ? L"av.mpg" : L"v.mpg", recipe);
        const std::wstring output = Export(source, true, withAudio);
        // Every frame, with audio too: the time stamps start at 0.54 s, and
        // the last 14 frames used to be cut off at the reported duration.
        EXPECT_EQ(FrameNumbers(output, recipe), Sequence(recipe.Frames)) << withAudio;
        if (withAudio) {
            ProbeResult probe = Ffprobe(output);
            ASSERT_EQ(probe.streams.size(), 2u);
            EXPECT_EQ(probe.streams[1]["codec_name"], "pcm_s16le");
            // Audio as long as the video (within a frame), from the common
            // origin.
            const int64_t samples = int64_t(DecodeAudio(output, "s16le").size() / 4);
            // 1764 samples are one frame's worth at 44100 Hz and 25 frames a second, and the
            // division by 4 above assumes 16-bit stereo. For 100 frames the target is 176400, and
            // 174637 to 178163 would pass.
            EXPECT_LT(std::abs(samples - recipe.Frames * 1764), 1764) << samples;
        }
    }
}

TEST_F(ExportThroughReader, SingleStreamSources)
{
    MovieRecipe videoOnly;
    // An empty codec name leaves that stream out of the movie, and the flags passed to Export have
    // to match what is left.
    videoOnly.AudioCodec = "";
    const std::wstring video = MakeMovie(dir, L"video.avi", videoOnly);
    const std::wstring videoOut = Export(video, true, false);
    EXPECT_EQ(VideoFrameMd5(videoOut), VideoFrameMd5(video));
    EXPECT_EQ(Ffprobe(videoOut).streams.size(), 1u);

    MovieRecipe audioOnly;
    audioOnly.VideoCodec = "";
    audioOnly.Container = "wav";
    audioOnly.SampleRate = 22050;
    audioOnly.Channels = 1;
    audioOnly.Bits = 8;
    // At 25 frames a second a frame would hold 882 of these samples, so 50000 is no whole number
    // of frames. The byte comparison below therefore also fails if the end is cut or padded to a
    // frame boundary.
    audioOnly.Samples = 50000;
    const std::wstring audio = MakeMovie(dir, L"audio.wav", audioOnly);
    const std::wstring audioOut = Export(audio, false, true);
    EXPECT_EQ(DecodeAudio(audioOut, "u8"), DecodeAudio(audio, "u8"));
    ProbeResult probe = Ffprobe(audioOut);
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0]["codec_name"], "pcm_u8");
}

TEST_F(ExportThroughReader, LateAudioIsPrecededBySilence)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    recipe.Container = "matroska";
    recipe.Samples = 154350;  // 3.5 s, starting 0.5 s after the video
    recipe.AudioDelay = 0.5;
    const std::wstring source = MakeMovie(dir, L"late.mkv", recipe);
    const std::wstring output = Export(source, true, true);
    EXPECT_EQ(FrameNumbers(output, recipe), Sequence(recipe.Frames));
    const std::string audio = DecodeAudio(output, "s16le");
    const std::string pcm = DecodeAudio(source, "s16le");  // ffmpeg leaves the delay out
    ASSERT_EQ(pcm.size(), size_t(recipe.Samples) * 4);
    // 22050 samples of silence and the source's 154350 make 176400, at 4 bytes for each stereo
    // sample. The exact size rules out anything added after the sound.
    ASSERT_EQ(audio.size(), size_t(176400) * 4);
    // The expected silence is built from a count because a string literal would end at its first
    // zero byte. Testing the result of compare keeps the raw sound out of the failure message.
    EXPECT_TRUE(audio.compare(0, 22050 * 4, std::string(22050 * 4, '\0')) == 0) << "half a second of silence first";
    EXPECT_TRUE(audio.compare(22050 * 4, std::string::npos, pcm) == 0) << "then the source's samples";
}

TEST_F(ExportThroughReader, NonMovieShowsTheCannotOpenMessage)
{
    const std::wstring text = dir.File(L"letter.avi");
    WriteFileBytes(text, std::string(10000, 'L'));
    // Caught by hand because the message is checked too, and it must hold the full path. TearDown
    // still runs afterwards, so a failed open must not leave live objects behind either.
    try {
        Export(text, true, true);
        ADD_FAILURE() << "exported a text file";
    } catch (const ERXFileError& error) {
        EXPECT_EQ(error.Message(), L"ファイル " + text + L" は開けません");
    }
}

} // namespace
} // namespace tarnix::test
