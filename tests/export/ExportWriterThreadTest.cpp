// What the export's writer thread adds: a Stop while it still has pictures
// to write (the test holds the thread still), a full disk found while the next picture is being read, a
// plug-in that faults in the middle of a run, and many exports in a row
// that leave no thread or handle behind. Outputs are read back by ffprobe
// and ffmpeg.
#include "AviReader.h"
#include "ExportJobFixture.h"
#include "avi/AviFailure.h"
#include "ExportTestSupport.h"
#include "ProcessCounts.h"
#include "avi/AviMessages.h"

#include <tarnix/Error.h>
#include <tarnix/UniqueHandle.h>

#include <tlhelp32.h>

#include <algorithm>
#include <thread>

using namespace tarnix;
using namespace tarnix::test;

namespace {

// Large pictures need a probe that reads several of them, or ffmpeg warns
// that it cannot estimate the frame rate.
constexpr const char* kProbeSize = "-probesize 64M";

// The threads of this process.
std::vector<DWORD> ThreadIds()
{
    std::vector<DWORD> ids;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{sizeof entry};
    if (snapshot && Thread32First(snapshot.get(), &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ids.push_back(entry.th32ThreadID);
        } while (Thread32Next(snapshot.get(), &entry));
    }
    return ids;
}

class ExportWriterThreadTest : public ExportJobFixture {
protected:
    // A clock that moves 300 ms at every look: every step of a loop reports
    // (and asks whether to stop).
    void ReportEveryStep()
    {
        hooks.TickCount = [this] { return clock_ += 300; };
    }
    int VideoStatuses() const
    {
        int n = 0;
        for (const std::wstring& s : statuses)
            n += StartsWith(s, L"Export Video") ? 1 : 0;
        return n;
    }

private:
    uint32_t clock_ = 0;
};

} // namespace

// Stop while the writer thread has pictures waiting: the test holds the
// writer still (SuspendThread) two steps before the stop, lets it go on a
// moment later, and every picture handed over before the stop is in the
// file, whole and in order, although most of them were not written yet
// when the stop was seen.
TEST_F(ExportWriterThreadTest, StopWhileTheWriterIsBusyKeepsEveryPictureHandedOver)
{
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr int kHoldAtStep = 4;  // frames 0 .. 3 handed over
    constexpr int kStopAtStep = kHoldAtStep + 2;
    constexpr DWORD kHoldMs = 500;
    testpattern::Pattern pattern = Video(kWidth, kHeight, 60);
    AddAudio(pattern, 48000, 2, 16, 96000);
    const TConvertJobItem job = Job(Source(pattern), true, true, false);
    ReportEveryStep();
    const std::vector<DWORD> before = ThreadIds();
    ScopedHandle writer;
    std::thread release;
    int steps = 0;
    std::string fileAtStop;
    hooks.AbortRequested = [&] {
        ++steps;
        if (steps == kHoldAtStep) {
            std::vector<DWORD> added;
            for (DWORD id : ThreadIds())
                if (std::find(before.begin(), before.end(), id) == before.end())
                    added.push_back(id);
            if (added.size() == 1)
                writer.reset(OpenThread(THREAD_SUSPEND_RESUME, FALSE, added[0]));
            if (writer && SuspendThread(writer.get()) != DWORD(-1)) {
                // Let go after a while in any case: the writer may have
                // been stopped holding its lock.
                release = std::thread([&] {
                    Sleep(kHoldMs);
                    ResumeThread(writer.get());
                });
            }
        }
        if (steps < kStopAtStep)
            return false;
        // What the disk holds at the stop (the writer's index of its
        // checkpoints lies further on, past a hole).
        fileAtStop = ReadFileBytes(job.Output);
        return true;
    };
    const std::wstring result = Run(job);
    if (release.joinable())
        release.join();
    ASSERT_TRUE(writer) << "the export's writer thread was not found";
    ASSERT_EQ(result, L"(abort)");
    ExpectReleased(job.Output);

    AviReader r(job.Output);
    const std::vector<AviChunk> frames = r.Samples("00db");
    ASSERT_EQ(frames.size(), size_t(kStopAtStep));
    EXPECT_EQ(r.streams.at(0).dwLength, uint32_t(kStopAtStep));
    EXPECT_EQ(r.streams.at(1).dwLength, 0u);
    // At the stop, the pictures handed over while the writer was held had
    // not begun to reach the disk: where the first of them lies, the file
    // held nothing yet (or ended before it).
    const size_t from = size_t(frames[kHoldAtStep].offset + 8);
    const std::string held = fileAtStop.size() > from ? fileAtStop.substr(from, frames[kHoldAtStep].size) : "";
    EXPECT_EQ(held.find_first_not_of('\0'), std::string::npos) << "the held picture was on disk at the stop";

    ExpectCleanProbe(job.Output, kProbeSize);
    Decoded video = FfmpegOutput(job.Output, "-map 0:v -f rawvideo -pix_fmt bgr24", kProbeSize);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_EQ(IndexWarnings(video.warnings), "");
    EXPECT_TRUE(video.bytes == AllPictures(0, kStopAtStep, kWidth, kHeight)) << "pictures differ";
}

// A small file system (the suite runs as root in CI) and slow reads: the
// write that finds the disk full fails while the plug-in is still reading
// the next picture. The export reports "Cannot Write AVI File" when it hands
// that picture over, writes nothing more, and the file keeps the whole
// pictures that fitted.
TEST_F(ExportWriterThreadTest, FullDiskWhileTheNextPictureIsReadFailsAtTheNextStep)
{
    if (RunHostCommand("id -u").out != "0\n")
        GTEST_SKIP() << "mounting a small file system for the full disk needs root";
    TempDir mountPoint;
    const std::string unixMount = UnixPath(mountPoint.Path());
    CommandResult mount = RunHostCommand("mount -t tmpfs -o size=8m tmpfs " + ShellQuote(unixMount));
    ASSERT_EQ(mount.exitCode, 0) << mount.err;
    struct Unmount {
        std::string path;
        ~Unmount() { RunHostCommand("umount " + ShellQuote(path)); }
    } unmount{unixMount};

    constexpr int kWidth = 720, kHeight = 480;  // 1 MB a picture: about 8 fit
    testpattern::Pattern pattern = Video(kWidth, kHeight, 30);
    pattern.VideoDelayMs = 100;  // far longer than a write of a picture
    AddAudio(pattern, 8000, 1, 16, 8000);
    const std::wstring output = mountPoint.File(L"out.avi");
    const TConvertJobItem job = Job(Source(pattern), true, true, false, output);
    ReportEveryStep();
    // With the reason after the writer's text (Wine reports the full tmpfs
    // as ERROR_DISK_FULL).
    const std::wstring result = Run(job);
    ExpectReleased(output);

    AviReader r(output);
    EXPECT_LE(r.FileSize(), 8u << 20);
    ASSERT_EQ(r.riffs.size(), 1u);
    EXPECT_EQ(r.riffs[0].offset + 8 + r.riffs[0].size, r.FileSize());
    const uint32_t frames = r.streams.at(0).dwLength;
    EXPECT_EQ(result, std::wstring(kCannotWriteAviFile) + L": " + kReasonDiskFull + L" (stopped at frame " +
                          std::to_wstring(frames) + L" of 30)");
    EXPECT_GE(frames, 6u);
    EXPECT_LE(frames, 8u);
    EXPECT_EQ(r.Samples("00db").size(), frames);
    EXPECT_EQ(r.streams.at(1).dwLength, 0u);
    // Frames 0 .. frames - 1 went in; the write of the next failed, and the
    // failure came back at the step after it: one more step than frames.
    EXPECT_EQ(VideoStatuses(), int(frames) + 1);

    Decoded video = DecodeVideo(output);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_EQ(IndexWarnings(video.warnings), "");
    EXPECT_TRUE(video.bytes == AllPictures(0, frames, kWidth, kHeight)) << "pictures differ";
}

// A plug-in whose read faults in the middle of the run: the export fails
// with the fault's message, and the pictures read before it, some of them
// still waiting for the writer then, are all in a file that reads.
TEST_F(ExportWriterThreadTest, PluginFaultingMidRunKeepsThePicturesBeforeIt)
{
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr int64_t kFaultAt = 9;
    testpattern::Pattern pattern = Video(kWidth, kHeight, 20);
    pattern.VideoFault = kFaultAt;
    AddAudio(pattern, 44100, 2, 16, 44100);
    const TConvertJobItem job = Job(Source(pattern), true, true, false);
    const std::wstring result = Run(job);
    EXPECT_TRUE(StartsWith(result, L"Access violation")) << Narrow(result);
    ExpectReleased(job.Output);

    AviReader r(job.Output);
    EXPECT_EQ(r.Samples("00db").size(), size_t(kFaultAt));
    EXPECT_EQ(r.streams.at(1).dwLength, 0u);
    ExpectCleanProbe(job.Output, kProbeSize);
    Decoded video = FfmpegOutput(job.Output, "-map 0:v -f rawvideo -pix_fmt bgr24", kProbeSize);
    ASSERT_TRUE(video.ok) << video.warnings;
    EXPECT_TRUE(video.bytes == AllPictures(0, kFaultAt, kWidth, kHeight)) << "pictures differ";
}

// Exports that end every way, many times over: each one's writer thread and
// file are gone when it returns, so the process holds as many threads and
// handles afterwards as before.
TEST_F(ExportWriterThreadTest, ManyShortExportsLeaveNoThreadOrHandle)
{
    testpattern::Pattern plain = Video(64, 48, 8);
    AddAudio(plain, 8000, 1, 16, 4000);
    testpattern::Pattern faulting = plain;
    faulting.VideoFault = 3;
    testpattern::Pattern failing = plain;
    failing.VideoFail = 2;
    testpattern::Pattern audioOnly;
    AddAudio(audioOnly, 22050, 2, 16, 30000);
    struct Case {
        const char* what;
        std::wstring source;
        bool video, audio, reference, stop;
        bool (*resultOk)(const std::wstring&);
    };
    const Case cases[] = {
        {"plain", Source(plain, L"plain.tpat"), true, true, false, false,
         [](const std::wstring& r) { return r.empty(); }},
        {"reference", Source(plain, L"plain.tpat"), true, true, true, false,
         [](const std::wstring& r) { return r.empty(); }},
        {"audio only", Source(audioOnly, L"audio.tpat"), false, true, false, false,
         [](const std::wstring& r) { return r.empty(); }},
        {"failed reads", Source(failing, L"failing.tpat"), true, true, false, false,
         [](const std::wstring& r) { return r.empty(); }},
        {"stopped", Source(plain, L"plain.tpat"), true, true, false, true,
         [](const std::wstring& r) { return r == L"(abort)"; }},
        {"plug-in fault", Source(faulting, L"faulting.tpat"), true, true, false, false,
         [](const std::wstring& r) { return StartsWith(r, L"Access violation"); }},
    };
    bool stop = false;
    hooks.AbortRequested = [&] { return stop; };
    auto round = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            stop = c.stop;
            const TConvertJobItem job = Job(c.source, c.video, c.audio, c.reference);
            const std::wstring result = Run(job);
            EXPECT_TRUE(c.resultOk(result)) << Narrow(result);
            EXPECT_EQ(list->OpenFileCount(), 1);
        }
    };
    // An open source of its own keeps the plug-in loaded for the whole
    // test. Each load and unload of a plug-in built with this toolchain
    // leaves a thread handle and an event of the plug-in's runtime
    // (winpthreads) behind, measured with nothing but Open and its release;
    // that is the plug-in's, not the export's.
    TRXFilePtr keep = list->Open(Source(plain, L"keep.tpat"), RX_KIND_VIDEO | RX_KIND_AUDIO);
    round();  // the runtime's first allocations made
    const int threads = CountThreads();
    const int handles = CountHandles();
    constexpr int kRounds = 25;
    for (int i = 0; i < kRounds; ++i)
        round();
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_EQ(CountHandles(), handles);
    keep.reset();
    ExpectReleased(dir.File(L"out.avi"));
    ExpectCleanProbe(dir.File(L"out.avi"), kProbeSize);
}
