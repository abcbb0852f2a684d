// ExportJob through the real test-pattern plug-in, its outputs read back by
// ffprobe and ffmpeg and walked byte by byte.
#include "AviReader.h"
#include "export/ExportFormats.h"
#include "ExportJobFixture.h"
#include "avi/AviFailure.h"
#include "ExportMessages.h"
#include "ExportTestSupport.h"
#include "OpenDmlCheck.h"
#include "ProgressText.h"

#include <tarnix/Error.h>

#include <algorithm>

using namespace tarnix;
using namespace tarnix::test;

class ExportJobTest : public ExportJobFixture {};

struct PlainCase {
    int width, height;
    int64_t frames;
    uint32_t rate, scale;
    uint32_t sampleRate, channels, bits;
    int64_t samples;
    const char* frameRate;  // as ffprobe prints it
    const char* codec;
};

class ExportPlainTest : public ExportJobFixture, public ::testing::WithParamInterface<PlainCase> {};

// Plain mode: every picture and every sample of the plug-in arrives in the
// file exactly, the rows in the right order (a picture shown the right way
// up), and the headers describe them.
TEST_P(ExportPlainTest, FfmpegDecodesThePluginsPicturesAndSamples)
{
    const PlainCase c = GetParam();
    testpattern::Pattern pattern = Video(c.width, c.height, c.frames, c.rate, c.scale);
    AddAudio(pattern, c.sampleRate, c.channels, c.bits, c.samples);
    const TConvertJobItem job = Job(Source(pattern), true, true, false);
    ASSERT_EQ(Run(job), L"");
    ExpectReleased(job.Output);

    ProbeResult probe = Ffprobe(job.Output, "-count_frames");
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0]["codec_name"], "rawvideo");
    EXPECT_EQ(probe.streams[0]["width"], std::to_string(c.width));
    EXPECT_EQ(probe.streams[0]["height"], std::to_string(c.height));
    EXPECT_EQ(probe.streams[0]["r_frame_rate"], c.frameRate);
    EXPECT_EQ(probe.streams[0]["nb_read_frames"], std::to_string(c.frames));
    EXPECT_EQ(probe.streams[1]["codec_name"], c.codec);
    EXPECT_EQ(probe.streams[1]["sample_rate"], std::to_string(c.sampleRate));
    EXPECT_EQ(probe.streams[1]["channels"], std::to_string(c.channels));

    Decoded video = DecodeVideo(job.Output);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_EQ(IndexWarnings(video.warnings), "");
    EXPECT_TRUE(video.bytes == AllPictures(0, c.frames, c.width, c.height)) << "pictures differ";

    Decoded audio = DecodeAudio(job.Output);
    ASSERT_TRUE(audio.ok) << audio.warnings;
    EXPECT_EQ(IndexWarnings(audio.warnings), "");
    EXPECT_TRUE(audio.bytes == PatternSamples(0, c.samples, c.channels, c.bits)) << "samples differ";

    // The stream headers and formats that the export fixes.
    AviReader r(job.Output);
    const uint32_t stride = (uint32_t(c.width) * 3 + 3) & ~3u;
    const uint16_t align = uint16_t(c.channels * (c.bits / 8));
    ASSERT_EQ(r.streams.size(), 2u);
    const AviStreamHeader& v = r.streams[0];
    EXPECT_EQ(v.fccType, "vids");
    EXPECT_EQ(v.fccHandler, std::string(4, '\0'));
    EXPECT_EQ(v.dwScale, c.scale);
    EXPECT_EQ(v.dwRate, c.rate);
    EXPECT_EQ(v.dwSuggestedBufferSize, stride * c.height);
    EXPECT_EQ(v.dwLength, uint32_t(c.frames));
    EXPECT_EQ(v.right, c.width);
    EXPECT_EQ(v.bottom, c.height);
    ASSERT_EQ(v.format.size(), 40u);
    const std::string bih(v.format.begin(), v.format.end());
    EXPECT_EQ(LeU32(bih, 0), 40u);
    EXPECT_EQ(int32_t(LeU32(bih, 4)), c.width);
    EXPECT_EQ(int32_t(LeU32(bih, 8)), c.height);  // positive: bottom-up
    EXPECT_EQ(LeU16(bih, 12), 1u);
    EXPECT_EQ(LeU16(bih, 14), 24u);
    EXPECT_EQ(LeU32(bih, 16), 0u);
    EXPECT_EQ(LeU32(bih, 20), stride * c.height);
    for (size_t i = 24; i < 40; ++i)
        EXPECT_EQ(v.format[i], 0) << i;
    const AviStreamHeader& a = r.streams[1];
    EXPECT_EQ(a.fccType, "auds");
    EXPECT_EQ(a.dwScale, align);
    EXPECT_EQ(a.dwRate, align * c.sampleRate);
    EXPECT_EQ(a.dwSampleSize, align);
    EXPECT_EQ(a.dwLength, uint32_t(c.samples));
    const std::string wfx(a.format.begin(), a.format.end());
    ASSERT_EQ(wfx.size(), 18u);
    EXPECT_EQ(LeU16(wfx, 0), 1u);
    EXPECT_EQ(LeU16(wfx, 2), c.channels);
    EXPECT_EQ(LeU32(wfx, 4), c.sampleRate);
    EXPECT_EQ(LeU32(wfx, 8), align * c.sampleRate);
    EXPECT_EQ(LeU16(wfx, 12), align);
    EXPECT_EQ(LeU16(wfx, 14), c.bits);
    EXPECT_EQ(LeU16(wfx, 16), 0u);
    // Key frames: every video sample, no audio sample.
    for (const AviLegacyEntry& e : r.idx1)
        EXPECT_EQ(e.flags, e.id == "00db" ? avi::kAviifKeyframe : 0u) << e.id;
    // Audio in chunks of at most 65536 bytes of whole sample frames.
    for (const AviChunk& chunk : r.Samples("01wb")) {
        EXPECT_LE(chunk.size, 65536u);
        EXPECT_EQ(chunk.size % align, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ExportPlainTest,
    ::testing::Values(
        // Rows of 99 bytes padded to 100; two audio chunks.
        PlainCase{33, 17, 12, 25, 1, 44100, 2, 16, 30000, "25/1", "pcm_s16le"},
        PlainCase{64, 2, 3, 30000, 1001, 8000, 1, 8, 1000, "30000/1001", "pcm_u8"},
        // One pixel per row: 3 bytes padded to 4.
        PlainCase{1, 3, 2, 24, 1, 48000, 2, 24, 25000, "24/1", "pcm_s24le"},
        PlainCase{320, 240, 5, 15, 1, 22050, 6, 16, 7000, "15/1", "pcm_s16le"}),
    [](const auto& info) {
        const PlainCase& c = info.param;
        return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + std::to_string(c.channels) + "ch" +
               std::to_string(c.bits) + "bit";
    });

TEST_F(ExportJobTest, StatusTextsAndMessagePumps)
{
    testpattern::Pattern pattern = Video(16, 16, 4);
    AddAudio(pattern, 8000, 1, 16, 100);
    ASSERT_EQ(Run(Job(Source(pattern), true, true, false)), L"");
    const std::wstring sep = UserDecimalSeparator();
    // The first step of each loop always reports, whatever the clock says.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], L"Open File...");
    EXPECT_EQ(statuses[1], L"Export Video... 0" + sep + L"00%");
    EXPECT_EQ(statuses.back(), L"Export Audio... 100" + sep + L"00%");
    // Once before the loops, and once per report.
    EXPECT_EQ(messagePumps, int(statuses.size()));
}

// A clock of the test's: every look at it advances it by 7 ms. The
// progress is reported at the first step and then whenever more than 200 ms
// passed since the last report.
TEST_F(ExportJobTest, ProgressAtMostEvery200Milliseconds)
{
    uint32_t now = 1000;
    std::vector<uint32_t> reportTimes;
    hooks.TickCount = [&] { return now += 7; };
    hooks.SetStatus = [&](const std::wstring& s) {
        statuses.push_back(s);
        reportTimes.push_back(now);
    };
    const TConvertJobItem job = Job(Source(Video(8, 8, 2000)), true, false, true);
    ASSERT_EQ(Run(job), L"");
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], L"Export Video... 0" + UserDecimalSeparator() + L"00%");
    // 2000 frames, at least 7 ms each: about 14 s, so about 65 reports.
    EXPECT_GE(statuses.size(), 50u);
    EXPECT_LE(statuses.size(), 80u);
    for (size_t i = 2; i < reportTimes.size(); ++i)
        EXPECT_GT(reportTimes[i] - reportTimes[i - 1], 200u) << i;
}

// Reference mode: no pictures, each frame holds its number and the source
// path; a path of 30 bytes makes 40-byte frames.
TEST_F(ExportJobTest, ReferenceModeFrameLayout)
{
    // C:\ + a unique directory + a file name, 30 bytes in all.
    wchar_t unique[32];
    swprintf(unique, 32, L"C:\\r%05lu%04lu", GetCurrentProcessId() % 100000, GetTickCount() % 10000);
    const std::wstring directory = unique;
    ASSERT_TRUE(CreateDirectoryW(directory.c_str(), nullptr));
    std::wstring source = directory + L"\\";
    source += std::wstring(30 - source.size() - 5, L'p') + L".tpat";
    ASSERT_EQ(source.size(), 30u);
    WriteFileBytes(source, testpattern::Text(Video(320, 240, 5, 30000, 1001)));
    const TConvertJobItem job = Job(source, true, false, true);
    const std::wstring result = Run(job);
    DeleteFileW(source.c_str());
    RemoveDirectoryW(directory.c_str());
    ASSERT_EQ(result, L"");
    ExpectReleased(job.Output);

    AviReader r(job.Output);
    ASSERT_EQ(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].fccHandler, "TRNX");
    EXPECT_EQ(r.streams[0].dwSuggestedBufferSize, 1024u);
    EXPECT_EQ(r.streams[0].dwScale, 1001u);
    EXPECT_EQ(r.streams[0].dwRate, 30000u);
    const std::string bih(r.streams[0].format.begin(), r.streams[0].format.end());
    EXPECT_EQ(bih.substr(16, 4), "trnx");
    EXPECT_EQ(LeU32(bih, 20), 960u * 240);  // biSizeImage as for the RGB picture
    const std::vector<AviChunk> frames = r.Samples("00dc");
    ASSERT_EQ(frames.size(), 5u);
    const std::string ansi = Narrow(source);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].size, 40u);
        std::string expected(10, '\0');
        expected[0] = char(i);
        expected[8] = 30;
        EXPECT_EQ(r.Data(frames[i]), expected + ansi) << i;
    }
    const std::string frame1 = r.Data(frames[1]);
    const unsigned char begin[10] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0x1E, 0};
    EXPECT_EQ(frame1.substr(0, 10), std::string(reinterpret_cast<const char*>(begin), 10));
    for (const AviLegacyEntry& e : r.idx1)
        EXPECT_EQ(e.flags, avi::kAviifKeyframe);

    ProbeResult probe = Ffprobe(job.Output, "-count_packets");
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0]["codec_type"], "video");
    EXPECT_EQ(probe.streams[0]["codec_tag_string"], "trnx");
    EXPECT_EQ(probe.streams[0]["nb_read_packets"], "5");
    EXPECT_EQ(probe.streams[0]["width"], "320");
}

// Reference mode reads nothing from the plug-in: a source whose every
// picture read fails still gives every frame.
TEST_F(ExportJobTest, ReferenceModeReadsNoPicture)
{
    testpattern::Pattern pattern = Video(64, 64, 6);
    pattern.VideoFail = 0;
    const TConvertJobItem job = Job(Source(pattern), true, false, true);
    ASSERT_EQ(Run(job), L"");
    AviReader r(job.Output);
    EXPECT_EQ(r.Samples("00dc").size(), 6u);
    ExpectCleanProbe(job.Output);
}

TEST_F(ExportJobTest, AudioOnly)
{
    struct {
        const char* what;
        bool sourceHasVideo;
    } cases[] = {{"source without video", false}, {"video not exported", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testpattern::Pattern pattern = c.sourceHasVideo ? Video(32, 32, 10) : testpattern::Pattern{};
        AddAudio(pattern, 44100, 2, 16, 20000);
        const TConvertJobItem job = Job(Source(pattern), false, true, true);
        ASSERT_EQ(Run(job), L"");
        ExpectReleased(job.Output);
        ProbeResult probe = Ffprobe(job.Output);
        ASSERT_TRUE(probe.ok) << probe.warnings;
        EXPECT_EQ(IndexWarnings(probe.warnings), "");
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams[0]["codec_type"], "audio");
        Decoded audio = DecodeAudio(job.Output);
        ASSERT_TRUE(audio.ok) << audio.warnings;
        EXPECT_TRUE(audio.bytes == PatternSamples(0, 20000, 2, 16));
        AviReader r(job.Output);
        EXPECT_EQ(r.Samples("00wb").size(), 2u);  // the audio stream is stream 0
    }
}

TEST_F(ExportJobTest, ZeroFramesGiveAnEmptyVideoStream)
{
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference);
        testpattern::Pattern pattern = Video(40, 30, 0);
        AddAudio(pattern, 8000, 1, 16, 3000);
        const TConvertJobItem job = Job(Source(pattern), true, true, reference);
        ASSERT_EQ(Run(job), L"");
        AviReader r(job.Output);
        ASSERT_EQ(r.streams.size(), 2u);
        EXPECT_EQ(r.streams[0].fccType, "vids");
        EXPECT_EQ(r.streams[0].dwLength, 0u);
        EXPECT_EQ(r.streams[1].dwLength, 3000u);
        ProbeResult probe = Ffprobe(job.Output);
        ASSERT_TRUE(probe.ok) << probe.warnings;
        EXPECT_EQ(IndexWarnings(probe.warnings), "");
        ASSERT_EQ(probe.streams.size(), 2u);
        Decoded audio = DecodeAudio(job.Output);
        ASSERT_TRUE(audio.ok) << audio.warnings;
        EXPECT_TRUE(audio.bytes == PatternSamples(0, 3000, 1, 16));
    }
}

struct AudioChunkCase {
    const char* what;
    uint32_t channels, bits;
    int64_t samples;
    int64_t limit;                     // audiolimit, -1 none
    std::vector<uint32_t> chunkFrames;  // the sample frames of each chunk
};

class ExportAudioChunkTest : public ExportJobFixture, public ::testing::WithParamInterface<AudioChunkCase> {};

// The chunks that the audio loop writes: as many whole sample frames as fit
// 65536 bytes, asked again from the new position after a short delivery;
// a delivery of nothing ends the audio without an error.
TEST_P(ExportAudioChunkTest, Chunks)
{
    const AudioChunkCase& c = GetParam();
    testpattern::Pattern pattern = Video(8, 8, 2);
    AddAudio(pattern, 48000, c.channels, c.bits, c.samples);
    pattern.AudioLimit = c.limit;
    const TConvertJobItem job = Job(Source(pattern), true, true, false);
    ASSERT_EQ(Run(job), L"");
    ExpectReleased(job.Output);
    AviReader r(job.Output);
    const uint32_t align = c.channels * c.bits / 8;
    std::vector<uint32_t> frames;
    for (const AviChunk& chunk : r.Samples("01wb"))
        frames.push_back(chunk.size / align);
    EXPECT_EQ(frames, c.chunkFrames);
    uint32_t total = 0;
    for (uint32_t n : c.chunkFrames)
        total += n;
    EXPECT_EQ(r.streams.at(1).dwLength, total);
    EXPECT_EQ(r.Samples("00db").size(), 2u);  // the video is whole in every case
    ExpectCleanProbe(job.Output);
    if (total != 0) {
        Decoded audio = DecodeAudio(job.Output);
        ASSERT_TRUE(audio.ok) << audio.warnings;
        EXPECT_EQ(IndexWarnings(audio.warnings), "");
        EXPECT_TRUE(audio.bytes == PatternSamples(0, total, c.channels, c.bits));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportAudioChunkTest,
    ::testing::Values(AudioChunkCase{"block align 6", 3, 16, 25000, -1, {10922, 10922, 3156}},
                      AudioChunkCase{"block align 4", 2, 16, 40000, -1, {16384, 16384, 7232}},
                      AudioChunkCase{"short deliveries", 1, 16, 2500, 1000, {1000, 1000, 500}},
                      AudioChunkCase{"no delivery", 2, 16, 5000, 0, {}}),
    [](const auto& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A failed picture read writes the buffer as it was: the last good picture,
// or black when no read has succeeded yet.
TEST_F(ExportJobTest, FailedPictureReadsRepeatTheBuffer)
{
    struct {
        int64_t failFrom;
    } cases[] = {{3}, {0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failFrom);
        testpattern::Pattern pattern = Video(21, 9, 6);
        pattern.VideoFail = c.failFrom;
        const TConvertJobItem job = Job(Source(pattern), true, false, false);
        ASSERT_EQ(Run(job), L"");
        Decoded video = DecodeVideo(job.Output);
        ASSERT_TRUE(video.ok) << video.warnings;
        std::string expected = AllPictures(0, c.failFrom, 21, 9);
        const std::string last = c.failFrom > 0 ? PatternPicture(c.failFrom - 1, 21, 9) : std::string(21 * 9 * 3, '\0');
        for (int64_t f = c.failFrom; f < 6; ++f)
            expected += last;
        EXPECT_TRUE(video.bytes == expected);
        EXPECT_EQ(IndexWarnings(video.warnings), "");
    }
}

// Stop: seen at a progress update; what was written stays in a file that
// reads.
TEST_F(ExportJobTest, StopDuringAudioKeepsVideoAndAudioSoFar)
{
    testpattern::Pattern pattern = Video(24, 16, 30);
    AddAudio(pattern, 44100, 2, 16, 100000);
    hooks.AbortRequested = [&] { return !statuses.empty() && StartsWith(statuses.back(), L"Export Audio"); };
    const TConvertJobItem job = Job(Source(pattern), true, true, false);
    ASSERT_EQ(Run(job), L"(abort)");
    ExpectReleased(job.Output);

    ProbeResult probe = Ffprobe(job.Output, "-count_frames");
    ASSERT_TRUE(probe.ok) << probe.warnings;
    EXPECT_EQ(IndexWarnings(probe.warnings), "");
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0]["nb_read_frames"], "30");
    Decoded video = DecodeVideo(job.Output);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_TRUE(video.bytes == AllPictures(0, 30, 24, 16));
    // The first audio step reports, and the stop takes effect there: one
    // chunk of 16384 sample frames.
    Decoded audio = DecodeAudio(job.Output);
    ASSERT_TRUE(audio.ok) << audio.warnings;
    EXPECT_TRUE(audio.bytes == PatternSamples(0, 16384, 2, 16));
    AviReader r(job.Output);
    EXPECT_EQ(r.streams[1].dwLength, 16384u);
}

TEST_F(ExportJobTest, StopDuringVideoAfterTheFirstFrame)
{
    testpattern::Pattern pattern = Video(24, 16, 30);
    AddAudio(pattern, 44100, 2, 16, 1000);
    hooks.AbortRequested = [] { return true; };
    const TConvertJobItem job = Job(Source(pattern), true, true, false);
    ASSERT_EQ(Run(job), L"(abort)");
    ExpectReleased(job.Output);
    Decoded video = DecodeVideo(job.Output);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_TRUE(video.bytes == PatternPicture(0, 24, 16));
    ExpectCleanProbe(job.Output);
    AviReader r(job.Output);
    EXPECT_EQ(r.streams.at(1).dwLength, 0u);
}

TEST_F(ExportJobTest, OutputThatCannotBeCreated)
{
    const std::wstring source = Source(Video(8, 8, 3));
    // The writer's text and why, in the system's words for an error that
    // has no reason of the writer's own.
    auto because = [](DWORD code) {
        wchar_t text[256] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 256,
                       nullptr);
        return AviFailureText(kCannotCreateAviFile, code, text);
    };
    const struct {
        std::wstring output, result;
    } cases[] = {
        {L"", because(ERROR_PATH_NOT_FOUND)},
        {dir.File(L"missing\\out.avi"), because(ERROR_PATH_NOT_FOUND)},
        {dir.Path(), std::wstring(kCannotCreateAviFile) + L": " + kReasonAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.output));
        TConvertJobItem job = Job(source, true, false, false);
        job.Output = c.output;
        EXPECT_EQ(Run(job), c.result);
        EXPECT_NE(c.result, kCannotCreateAviFile);
        EXPECT_EQ(list->OpenFileCount(), 0);
    }
}

// An output that is the source itself, in any spelling, is refused before
// anything is deleted.
TEST_F(ExportJobTest, OutputNamingTheSourceIsRefused)
{
    const std::wstring source = Source(Video(8, 8, 3));
    const std::string before = ReadFileBytes(source);
    std::wstring upper = source;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    const std::wstring dotted = dir.Path() + L"\\.\\" + source.substr(source.rfind(L'\\') + 1);
    for (const std::wstring& output : {source, upper, dotted}) {
        SCOPED_TRACE(Narrow(output));
        EXPECT_EQ(Run(Job(source, true, false, false, output)), kCannotCreateAviFile);
        EXPECT_EQ(ReadFileBytes(source), before);
        EXPECT_EQ(list->OpenFileCount(), 0);
    }
}

// The source is opened before the output is touched: a source that cannot
// be opened leaves an old output as it was.
TEST_F(ExportJobTest, SourceThatCannotBeOpenedLeavesOutputAlone)
{
    const std::wstring output = dir.File(L"old.avi");
    WriteFileBytes(output, "old content");
    const std::wstring missing = dir.File(L"missing.tpat");
    const std::wstring result = Run(Job(missing, true, false, false, output));
    EXPECT_EQ(result, L"ファイル " + missing + L" は開けません");
    EXPECT_EQ(ReadFileBytes(output), "old content");
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses[0], L"Open File...");
}

// Audio formats the runtime would divide by zero with: a clear job failure.
TEST_F(ExportJobTest, DivisionByZeroIsAJobFailure)
{
    struct {
        const char* what;
        uint32_t scale, channels, bits;
        int64_t samples;
        const wchar_t* result;
        uint32_t videoFrames;  // in the file afterwards
    } cases[] = {
        {"scale 0", 0, 2, 16, 1000, kDivisionByZero, 0},
        // Met once the video is in the file: the status says so.
        {"no channels", 1, 0, 16, 1000, L"ゼロによる除算 (stopped at audio sample 0 of 1000)", 4},
        {"4 bits", 1, 2, 4, 1000, L"ゼロによる除算 (stopped at audio sample 0 of 1000)", 4},
        {"block align 0 without samples", 1, 0, 16, 0, L"", 4},
        // 65536 channels of 8 bits: the 16-bit block align wraps to 0.
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testpattern::Pattern pattern = Video(8, 8, 4);
        AddAudio(pattern, 8000, c.channels, c.bits, c.samples, c.scale);
        const TConvertJobItem job = Job(Source(pattern), true, true, false);
        EXPECT_EQ(Run(job), c.result);
        ExpectReleased(job.Output);
        AviReader r(job.Output);
        EXPECT_EQ(r.Samples("00db").size(), c.videoFrames);
        // The audio format is as broken as its source; the video reads.
        Decoded video = DecodeVideo(job.Output);
        EXPECT_TRUE(video.ok) << video.warnings;
        EXPECT_TRUE(video.bytes == AllPictures(0, c.videoFrames, 8, 8));
    }
}

// The settings are taken when the export starts: a handler that edits the
// job while the export lets messages through changes nothing of it.
TEST_F(ExportJobTest, JobEditedDuringTheExportChangesNothing)
{
    testpattern::Pattern pattern = Video(16, 8, 5);
    AddAudio(pattern, 8000, 1, 8, 500);
    auto job = std::make_unique<TConvertJobItem>(Job(Source(pattern), true, true, false));
    const std::wstring output = job->Output;
    hooks.ProcessMessages = [&] {
        if (job) {
            job->ExportAudio = false;
            job->Reference = true;
            job->Output = dir.File(L"other.avi");
            job.reset();  // the item was deleted, and its job with it
        }
    };
    // ExportJob gets a reference to a job that dies during the export.
    TConvertJobItem& ref = *job;
    ASSERT_EQ(Run(ref), L"");
    AviReader r(output);
    ASSERT_EQ(r.streams.size(), 2u);
    EXPECT_EQ(r.Samples("00db").size(), 5u);
    EXPECT_EQ(r.streams[1].dwLength, 500u);
    EXPECT_EQ(GetFileAttributesW(dir.File(L"other.avi").c_str()), INVALID_FILE_ATTRIBUTES);
    ExpectCleanProbe(output);
}

// Past 1 GiB the file goes on in OpenDML form (200 frames of 1920x1080,
// 1.24 GB): every frame and sample is found, in order.
TEST_F(ExportJobTest, PlainExportCrossesTheFirstGiB) { ExportAndCheckOpenDml(*this, 200); }

// A small file system mounted for the test (the suite runs as root in CI):
// the export fails with "Cannot Write AVI File" and the reason, and leaves a file that
// reads, holding the whole frames that fitted.
TEST_F(ExportJobTest, FullDiskFailsWithCannotWrite)
{
    if (RunHostCommand("id -u").out != "0\n")
        GTEST_SKIP() << "mounting a small file system for the full disk needs root";
    TempDir mountPoint;
    const std::string unixMount = UnixPath(mountPoint.Path());
    CommandResult mount = RunHostCommand("mount -t tmpfs -o size=2m tmpfs " + ShellQuote(unixMount));
    ASSERT_EQ(mount.exitCode, 0) << mount.err;
    struct Unmount {
        std::string path;
        ~Unmount() { RunHostCommand("umount " + ShellQuote(path)); }
    } unmount{unixMount};

    testpattern::Pattern pattern = Video(320, 240, 20);  // 4.6 MB of pictures
    AddAudio(pattern, 8000, 1, 16, 8000);
    const std::wstring output = mountPoint.File(L"out.avi");
    const TConvertJobItem job = Job(Source(pattern), true, true, false, output);
    // With the reason after the writer's text (Wine reports the full tmpfs
    // as ERROR_DISK_FULL).
    const std::wstring result = Run(job);
    ExpectReleased(output);

    AviReader r(output);
    EXPECT_LE(r.FileSize(), 2u << 20);
    ASSERT_EQ(r.riffs.size(), 1u);
    EXPECT_EQ(r.riffs[0].offset + 8 + r.riffs[0].size, r.FileSize());
    const uint32_t frames = r.streams.at(0).dwLength;
    // The reason, and what the file holds.
    EXPECT_EQ(result, std::wstring(kCannotWriteAviFile) + L": " + kReasonDiskFull + L" (stopped at frame " +
                          std::to_wstring(frames) + L" of 20)");
    EXPECT_GE(frames, 4u);
    EXPECT_LT(frames, 20u);
    EXPECT_EQ(r.Samples("00db").size(), frames);
    Decoded video = DecodeVideo(output);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_EQ(IndexWarnings(video.warnings), "");
    EXPECT_TRUE(video.bytes == AllPictures(0, frames, 320, 240));
}
