// A finished file is the same, byte for byte, as the writer made it before
// it learned to keep unfinished files readable: the SHA-256 of each case's
// output was taken with that writer (a fixed table, so the comparison
// cannot drift along with the code). The cases go through the real export
// and the test-pattern plug-in: plain and reference video with audio, audio
// alone, and a plain export past the first GiB (OpenDML form), whose run
// is long enough for the writer's progress updates of the file to happen
// many times.
#include "ExportJobFixture.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct BytesCase {
    const char* name;
    int width, height;
    int64_t frames;
    uint32_t sampleRate, channels, bits;
    int64_t samples;
    bool video, reference;
    const char* sha256;
};

const BytesCase kCases[] = {
    {"PlainWithAudio", 320, 240, 60, 44100, 2, 16, 110250, true, false,
     "6e6aa914c35379e14d39be064bd25f7db8ed9060eda9887bbcbadf4a15eead60"},
    {"ReferenceWithAudio", 640, 480, 3000, 22050, 1, 16, 2646000, true, true,
     "8ed378ca0c49602ef0f3ac1220fe3af69a1ba591b58fb6af09d07aee592d5099"},
    {"AudioOnly", 0, 0, 0, 48000, 6, 24, 480000, false, false,
     "ccf4d31c465928aba257e4dc802507e95dfc02e6e5b8b26210efb8300d511fbd"},
    {"PlainPastTheFirstGiB", 1920, 1080, 180, 48000, 2, 16, 345600, true, false,
     "c15209fd8d42b15d8b02a3ad4645de361e03bf4368cb9135af7621ded4ea9b4a"},
};

class ExportBytesTest : public ExportJobFixture, public ::testing::WithParamInterface<BytesCase> {
};

} // namespace

namespace {
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

} // namespace

TEST_P(ExportBytesTest, FinishedFileIsTheWritersKnownBytes)
{
    const BytesCase& c = GetParam();
    testpattern::Pattern pattern = c.width != 0 ? Video(c.width, c.height, c.frames) : testpattern::Pattern{};
    AddAudio(pattern, c.sampleRate, c.channels, c.bits, c.samples);
    // Reference frames hold the source's path: it is the same on every run
    // (and differs between the cases, which may run at the same time).
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"tarnix-bytes-" + Widen(c.name);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring source = folder + L"\\source.tpat";
    WriteFileBytes(source, testpattern::Text(pattern));
    struct Remove {
        std::wstring folder, file;
        ~Remove()
        {
            DeleteFileW(file.c_str());
            RemoveDirectoryW(folder.c_str());
        }
    } remove{folder, source};

    const TConvertJobItem job = Job(source, c.video, true, c.reference);
    ASSERT_EQ(Run(job), L"");
    EXPECT_EQ(Sha256(job.Output), c.sha256);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportBytesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });
