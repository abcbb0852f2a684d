// ExportJob with source limits (the converter's way): the source on a
// thread of its own gives the same file as a direct read, and a source that
// hangs its open or stops delivering fails the job with a clear status
// instead of holding the run, through real fixture plug-ins.
#include "ExportJobFixture.h"
#include "ExportTestSupport.h"

#include <tarnix/Error.h>

#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr uint32_t kGenerousMs = 20000;
constexpr uint32_t kShortMs = 500;

class ExportSourceLimitsTest : public ExportJobFixture {};

// The same job with and without limits: byte for byte the same file.
TEST_F(ExportSourceLimitsTest, ASourceOnItsOwnThreadGivesTheSameFile)
{
    testpattern::Pattern pattern = Video(33, 17, 40, 30000, 1001);
    AddAudio(pattern, 22050, 2, 16, 40000);
    const std::wstring source = Source(pattern);
    const TConvertJobItem direct = Job(source, true, true, false, dir.File(L"direct.avi"));
    ASSERT_EQ(Run(direct), L"");
    hooks.SourceLimits = TSourceLimits{kGenerousMs, kGenerousMs};
    const TConvertJobItem threaded = Job(source, true, true, false, dir.File(L"threaded.avi"));
    ASSERT_EQ(Run(threaded), L"");
    ExpectReleased(threaded.Output);
    const std::string bytes = ReadFileBytes(threaded.Output);
    EXPECT_GT(bytes.size(), size_t(40 * 36 * 17));
    EXPECT_TRUE(bytes == ReadFileBytes(direct.Output)) << "the files differ";
}

struct StuckCase {
    const char* Name;
    const wchar_t* Fixture;  // in bin\fixtures
    const wchar_t* Said;     // a part of the status
    const char* FramesWritten;  // what ffprobe counts in the output; nullptr: no output
};

void PrintTo(const StuckCase& c, std::ostream* os) { *os << c.Name; }

class ExportStuckSource : public ExportJobFixture, public testing::WithParamInterface<StuckCase> {};

TEST_P(ExportStuckSource, FailsTheJobWithAClearStatusInsteadOfWaiting)
{
    const StuckCase& c = GetParam();
    // A list of its own over a copy of the fixture; a thread left inside it
    // keeps the list, which is therefore left to the process's end.
    const std::wstring plugins = dir.File(L"plugins");
    ASSERT_TRUE(CreateDirectoryW(plugins.c_str(), nullptr));
    const std::wstring name = std::wstring(c.Fixture) + L".rxp";
    ASSERT_TRUE(CopyFileW((BinDir() + L"fixtures\\" + name).c_str(), (plugins + L"\\" + name).c_str(), FALSE));
    TRXPluginListConfig config;
    config.RegistryRoot = registry.Key();
    config.PluginDirectory = plugins;
    list.reset(new TRXPluginList(config));
    const std::wstring source = dir.File(L"stuck.fxa");
    WriteFileBytes(source, "source");

    hooks.SourceLimits = TSourceLimits{kShortMs, kShortMs};
    const TConvertJobItem job = Job(source, true, false, false);
    const std::wstring status = Run(job);
    static_cast<void>(list.release());
    EXPECT_NE(status.find(c.Said), std::wstring::npos) << Narrow(status);
    if (c.FramesWritten) {
        ProbeResult probe = Ffprobe(job.Output, "-count_frames");
        ASSERT_TRUE(probe.ok) << probe.warnings;
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams[0]["nb_read_frames"], c.FramesWritten);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportStuckSource,
    testing::Values(StuckCase{"an open that never returns", L"openhang", L"the open did not finish within 500 ms", nullptr},
                    // Frames 0 to 2 come, the read of frame 3 never returns.
                    StuckCase{"a read that never returns", L"hang",
                              L"The source stopped delivering: nothing came for 500 ms", "3"}));

} // namespace
