// The converter on a small disk (a tmpfs of 8 MiB that the ctest fixture
// SmallDisk mounts, seen through Wine's Z: drive): before each job the
// run weighs the job's estimated size against the space its output's
// volume has left then, with the outputs of the jobs before it already
// there; a job that does not fit is not started and says what it needs and
// what is free. A write that fails because something else filled the disk
// fails its job, and the next job is judged on what is left.
#include "JobsUiFixture.h"
#include "jobmodel/OutputSizeEstimate.h"

#include <tarnix/Path.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace tarnix;
using namespace tarnix::test;

namespace {

using F = TMainForm;

constexpr wchar_t kCompleted[] = L"Completed";

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder of the test's own on the small disk, emptied when it goes.
class TDiskFolder {
public:
    TDiskFolder() : path_(FullPath(BinDir() + L"..\\small-disk\\") + std::to_wstring(GetCurrentProcessId()))
    {
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TDiskFolder()
    {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
            while (FindNextFileW(search, &found) == TRUE);
            FindClose(search);
        }
        RemoveDirectoryW(path_.c_str());
    }
    TDiskFolder(const TDiskFolder&) = delete;
    TDiskFolder& operator=(const TDiskFolder&) = delete;
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

class SmallDiskTest : public JobsUiTest {
protected:
    // A job of a plain export of `pattern` whose output goes to the disk.
    void AddPlainJob(const std::wstring& name, const testpattern::Pattern& pattern)
    {
        AddJob(Source(name + L".tpat", pattern));
        TConvertJobItem job = *Form().Job(Count() - 1);
        job.Reference = false;
        job.Output = disk.File(name + L".avi");
        Form().Jobs().Edit(Form().Jobs().KeyAt(Count() - 1), job);
    }
    uint64_t Estimate(int index) const { return EstimateOutputBytes(*form->Job(index)); }
    uint64_t FreeBytes() const
    {
        ULARGE_INTEGER available{};
        EXPECT_TRUE(GetDiskFreeSpaceExW(disk.Path().c_str(), &available, nullptr, nullptr));
        return available.QuadPart;
    }
    void Run()
    {
        ASSERT_TRUE(Click(F::RunButton));
        Pump();
    }
    // "Not enough space: needs <the job's estimate>, <some size> free".
    void ExpectNotEnoughSpace(int index)
    {
        const std::wstring start = L"Not enough space: needs " + FormatSize(Estimate(index)) + L", ";
        const std::wstring status = Status(index);
        EXPECT_EQ(status.substr(0, start.size()), start) << Narrow(status);
        EXPECT_TRUE(std::regex_match(status.substr(std::min(start.size(), status.size())),
                                     std::wregex(L"[0-9]+(\\.[0-9])? (bytes|KB|MB) free")))
            << Narrow(status);
        EXPECT_FALSE(Exists(Form().Job(index)->Output)) << index;  // not started: no file
    }

    TDiskFolder disk;
};

TEST_F(SmallDiskTest, AJobThatDoesNotFitIsNotStartedAndTheOthersRun)
{
    Create();
    ASSERT_TRUE(Exists(disk.Path())) << "the small disk is not there (the SmallDisk fixture mounts it)";
    const uint64_t free = FreeBytes();
    ASSERT_LT(free, 9'000'000u) << "not the small disk";
    AddPlainJob(L"first", testpattern::VideoPattern(320, 240, 22, 25));   // 5.1 MB: fits
    AddPlainJob(L"second", testpattern::VideoPattern(320, 240, 22, 25));  // fits alone, not after the first
    AddPlainJob(L"huge", testpattern::VideoPattern(640, 480, 10, 25));    // 9.2 MB: never fits
    AddPlainJob(L"tiny", testpattern::VideoPattern(64, 48, 10, 25));      // 93 KB: fits in what is left
    ASSERT_LT(Estimate(0), free);
    ASSERT_LT(Estimate(1), free);
    ASSERT_GT(Estimate(0) + Estimate(1), free);
    ASSERT_GT(Estimate(2), free);

    Run();
    EXPECT_EQ(exportedOutputs, (std::vector<std::wstring>{Form().Job(0)->Output, Form().Job(3)->Output}));
    EXPECT_EQ(Status(0), kCompleted);
    ExpectNotEnoughSpace(1);
    ExpectNotEnoughSpace(2);
    EXPECT_EQ(Status(3), kCompleted);
    EXPECT_TRUE(Ffprobe(Form().Job(0)->Output).ok);
    EXPECT_TRUE(Ffprobe(Form().Job(3)->Output).ok);
    // The huge job's status names the disk's whole free space (nothing of
    // it was used but by the first job).
    const std::wstring huge = Status(2);
    EXPECT_NE(huge.find(L"needs 9.2 MB"), std::wstring::npos) << Narrow(huge);
    // Not started is not completed: the next run weighs them again.
    EXPECT_EQ(Form().Jobs().LastRun().Skipped, 2);
    EXPECT_EQ(Form().Jobs().LastRun().NotCompleted(), 2);
    ExpectScriptsDone();
}

TEST_F(SmallDiskTest, AWriteThatFailsBecauseTheDiskFilledFailsItsJobAndTheNextIsJudgedOnWhatIsLeft)
{
    Create();
    ASSERT_TRUE(Exists(disk.Path())) << "the small disk is not there (the SmallDisk fixture mounts it)";
    AddPlainJob(L"first", testpattern::VideoPattern(320, 240, 30, 25));  // 6.9 MB: fits when it starts
    AddPlainJob(L"second", testpattern::VideoPattern(320, 240, 5, 25));  // 1.2 MB
    ASSERT_LT(Estimate(0), FreeBytes());
    // Another program fills the disk while the first job runs.
    duringExport = [&](int number) {
        if (number == 1)
            WriteFileBytes(disk.File(L"someone else's.bin"), std::string(4u << 20, 'x'));
    };
    Run();
    EXPECT_EQ(exports, 1);
    const std::wstring failed = Status(0);
    EXPECT_EQ(failed.rfind(L"Cannot Write AVI File", 0), 0u) << Narrow(failed);
    EXPECT_EQ(exportResults[0], failed);  // the writer's whole text
    ExpectNotEnoughSpace(1);
    ExpectScriptsDone();
}

} // namespace
