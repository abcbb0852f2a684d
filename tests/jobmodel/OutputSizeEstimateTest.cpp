// The estimated output size of a job against the size of the file the real
// export writes for it (the test-pattern plug-in, the converter's own AVI
// writer), plain and reference, with and without sound, across the 1 GiB
// step into OpenDML; and the texts that show sizes.
#include "jobmodel/AddSourceFiles.h"
#include "jobmodel/OutputSizeEstimate.h"
#include "pluginhost/TRXPluginList.h"
#include "TestPattern.h"
#include "TestSupport.h"

#include <tarnix/Error.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct ExportSizeCase {
    const char* Name;
    testpattern::Pattern Pattern;
    bool Reference;
    bool Video;
    bool Audio;
};

void PrintTo(const ExportSizeCase& c, std::ostream* os) { *os << c.Name; }

testpattern::Pattern WithAudio(testpattern::Pattern p, uint32_t rate, uint32_t channels, uint32_t bits,
                               int64_t samples)
{
    testpattern::AddAudio(p, rate, channels, bits, samples);
    return p;
}

class EstimateAgainstExport : public testing::TestWithParam<ExportSizeCase> {
protected:
    EstimateAgainstExport()
    {
        TRXPluginListConfig config;
        config.RegistryRoot = registry.Key();
        config.PluginDirectory = BinDir();
        list = std::make_unique<TRXPluginList>(config);
    }

    TempDir dir;
    ScratchRegistry registry;
    std::unique_ptr<TRXPluginList> list;
};

uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != TRUE)
        return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_P(EstimateAgainstExport, IsAtLeastTheFileAndWithinAPercentOfIt)
{
    const ExportSizeCase& c = GetParam();
    const std::wstring source = dir.File(L"source.tpat");
    WriteFileBytes(source, testpattern::Text(c.Pattern));
    TJobList jobs;
    ASSERT_TRUE(AddSourceFiles(jobs, {source}, *list).empty());
    TConvertJobItem job = *jobs.At(0);
    job.ExportVideo = c.Video;
    job.ExportAudio = c.Audio;
    job.Reference = c.Reference;

    const uint64_t estimate = EstimateOutputBytes(job);
    ExportJob(job, *list, ExportHooks{});
    const uint64_t written = FileSize(job.Output);
    ASSERT_GT(written, 0u);
    // Never below what is written, so that a job that is let through has
    // the room it needs; and close to it, so that one that would fit is not
    // turned away. (Measured: the same byte count below 1 GiB, 1960 bytes
    // over for the OpenDML file of 1.2 GB.)
    EXPECT_GE(estimate, written);
    EXPECT_LE(double(estimate), double(written) * 1.001 + 4096) << "estimate " << estimate << ", file " << written;
    DeleteFileW(job.Output.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateAgainstExport,
    testing::Values(
        ExportSizeCase{"PlainWithSound", WithAudio(testpattern::VideoPattern(32, 24, 10, 25), 8000, 1, 16, 800),
                       false, true, true},
        // Rows padded to four bytes; frames of an odd size padded in their chunks.
        ExportSizeCase{"PlainOddWidthAndHeight", testpattern::VideoPattern(33, 25, 40, 30000, 1001), false, true,
                       false},
        ExportSizeCase{"ReferenceWithSound",
                       WithAudio(testpattern::VideoPattern(640, 480, 3000, 25), 48000, 2, 16, 5760000), true, true,
                       true},
        ExportSizeCase{"ReferenceOnly", testpattern::VideoPattern(1920, 1080, 54000, 25), true, true, false},
        // Many full chunks and a last one of an odd size.
        ExportSizeCase{"SoundOnlyEightBitMono", WithAudio(testpattern::Pattern{}, 44100, 1, 8, 1000001), false, false,
                       true},
        ExportSizeCase{"SoundOfAVideoSourceOnly",
                       WithAudio(testpattern::VideoPattern(320, 240, 250, 25), 44100, 2, 16, 441000), false, false,
                       true},
        // 1300 pictures of 921600 bytes: past 1 GiB, an OpenDML file of two RIFFs.
        ExportSizeCase{"PlainPastOneGibibyte",
                       WithAudio(testpattern::VideoPattern(640, 480, 1300, 25), 44100, 2, 16, 2293200), false, true,
                       true}),
    [](const testing::TestParamInfo<ExportSizeCase>& info) { return std::string(info.param.Name); });

TEST(OutputSizeEstimate, APlainFullHdExportOfFiftyFourThousandFramesNeedsAbout336GB)
{
    TConvertJobItem job;
    job.Source = L"D:\\v\\movie.mp4";
    job.Summary = {RX_SIZE_SOURCE_SUMMARY, RX_KIND_VIDEO | RX_KIND_AUDIO};
    job.Video = {RX_SIZE_VIDEO_FORMAT, 54000, 30, 1, 1920, 1080, 24};
    job.Audio = {RX_SIZE_AUDIO_FORMAT, 48000LL * 1800, 48000, 1, 2, 16, 4};
    job.ExportVideo = true;
    job.ExportAudio = true;
    job.Reference = false;
    const uint64_t pictures = 54000ull * 1920 * 3 * 1080;
    const uint64_t sound = 48000ull * 1800 * 4;
    const uint64_t estimate = EstimateOutputBytes(job);
    EXPECT_GT(estimate, pictures + sound);
    EXPECT_LT(estimate, (pictures + sound) + (pictures + sound) / 1000);
    EXPECT_EQ(FormatSize(estimate), L"336.3 GB");
    // The reference stream of the same job is small.
    job.Reference = true;
    EXPECT_LT(EstimateOutputBytes(job), sound + 10'000'000);
    // Nothing exported, nothing written.
    job.ExportVideo = false;
    job.ExportAudio = false;
    EXPECT_EQ(EstimateOutputBytes(job), 0u);
}

struct SizeTextCase {
    uint64_t Bytes;
    const wchar_t* Text;
};

TEST(OutputSizeEstimate, SizesShowInDecimalUnitsWithOneDecimal)
{
    const SizeTextCase cases[] = {
        {0, L"0 bytes"},           {999, L"999 bytes"},          {1000, L"1.0 KB"},
        {1536, L"1.5 KB"},         {999949, L"999.9 KB"},        {999950, L"1.0 MB"},
        {200'000'000, L"200.0 MB"}, {336'000'000'000, L"336.0 GB"}, {2'500'000'000'000, L"2.5 TB"},
    };
    for (const SizeTextCase& c : cases)
        EXPECT_EQ(FormatSize(c.Bytes), c.Text) << c.Bytes;
}

TEST(OutputSizeEstimate, TheStatusOfAJobThatDoesNotFitSaysWhatItNeedsAndWhatIsFree)
{
    EXPECT_EQ(NotEnoughSpaceText(336'000'000'000, 200'000'000), L"Not enough space: needs 336.0 GB, 200.0 MB free");
}

} // namespace
