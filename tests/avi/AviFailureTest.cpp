// Why a write or a creation of the AVI writer failed: the reasons by the
// system's codes (no Windows call), and real files where the system makes
// the case: a read-only file, a folder that is not there, a small file
// system that fills up (a tmpfs that the ctest fixture mounts, seen through
// Wine's Z: drive).
#include "ExportTestSupport.h"
#include "avi/AviFailure.h"
#include "avi/AviMessages.h"
#include "avi/TAviFile.h"
#include "avi/TFileSink.h"

#include <tarnix/Error.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnix;
using namespace tarnix::test;

namespace {

struct TextCase {
    const char* what;
    uint32_t code;
    const wchar_t* systemText;
    const wchar_t* expected;
};

const TextCase kTextCases[] = {
    {"disk full", 112, L"ignored", L"Cannot Write AVI File: the disk is full"},
    {"handle disk full", 39, L"ignored", L"Cannot Write AVI File: the disk is full"},
    {"access denied", 5, L"ignored", L"Cannot Write AVI File: access denied"},
    {"drive not ready", 21, L"", L"Cannot Write AVI File: the drive is no longer there"},
    {"device removed", 1617, L"", L"Cannot Write AVI File: the drive is no longer there"},
    {"share gone", 64, L"", L"Cannot Write AVI File: the drive is no longer there"},
    {"device not connected", 1167, L"", L"Cannot Write AVI File: the drive is no longer there"},
    {"other, the system's text", 19, L"The media is write protected.\r\n",
     L"Cannot Write AVI File: The media is write protected"},
    {"other without text", 12345, L"", L"Cannot Write AVI File"},
    {"no error code", 0, L"whatever", L"Cannot Write AVI File"},
};

std::wstring ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.Message();
    }
    return L"(no error)";
}

TAviStreamInfo VideoInfo(int width, int height)
{
    TAviStreamInfo i;
    i.fccType = avi::kStreamVideo;
    i.dwScale = 1;
    i.dwRate = 25;
    i.rcFrame = {0, 0, width, height};
    return i;
}

std::vector<uint8_t> BitmapHeader(int width, int height)
{
    std::vector<uint8_t> b(40, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    b[12] = 1;
    b[14] = 24;
    put32(20, uint32_t(width * 3 * height));
    return b;
}

// The fixture's small file system (tests/avi/CMakeLists.txt), or "" when
// it is not mounted (mounting needs root).
std::wstring SmallDisk()
{
    const std::wstring dir = BinDir() + L"..\\small-disk-avi";
    ULARGE_INTEGER total{};
    if (GetDiskFreeSpaceExW(dir.c_str(), nullptr, &total, nullptr) != TRUE || total.QuadPart > (8u << 20))
        return L"";
    return dir;
}

} // namespace

TEST(AviFailure, ReasonFollowsTheWritersText)
{
    for (const TextCase& c : kTextCases)
        EXPECT_EQ(AviFailureText(kCannotWriteAviFile, c.code, c.systemText), c.expected) << c.what;
    EXPECT_EQ(AviFailureText(kCannotCreateAviFile, 5, L""), L"Cannot Create AVI File: access denied");
}

// The system's text for a code, as FormatMessage gives it.
std::wstring SystemText(DWORD code)
{
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 256, nullptr);
    return text;
}

// Under Wine as root a read-only file opens for writing (the Unix mode
// does not stop root), so the case of access denied is a folder where
// the output should be.
TEST(AviFailure, CreatingTheFileSaysWhyItFailed)
{
    TempDir dir;
    const std::wstring folder = dir.File(L"a folder.avi");
    ASSERT_EQ(CreateDirectoryW(folder.c_str(), nullptr), TRUE);
    const std::wstring held = dir.File(L"held.avi");
    WriteFileBytes(held, "old");
    const ScopedHandle holder(
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    ASSERT_NE(SystemText(ERROR_SHARING_VIOLATION), L"");
    ASSERT_NE(SystemText(ERROR_PATH_NOT_FOUND), L"");
    const struct Case {
        const char* what;
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {"a folder in the file's place", folder, L"Cannot Create AVI File: access denied"},
        // Any other error shows the system's own text.
        {"a folder that is not there", dir.File(L"missing\\out.avi"),
         AviFailureText(kCannotCreateAviFile, ERROR_PATH_NOT_FOUND, SystemText(ERROR_PATH_NOT_FOUND))},
        {"a file that another program holds", held,
         AviFailureText(kCannotCreateAviFile, ERROR_SHARING_VIOLATION, SystemText(ERROR_SHARING_VIOLATION))},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.expected, kCannotCreateAviFile) << c.what;
        EXPECT_EQ(ErrorOf([&] { TFileSink sink(c.path); }), c.expected) << c.what;
    }
}

// The small disk fills up: the write that finds it full fails with the
// reason, and so does the close after it. Wine reports a full tmpfs
// (ENOSPC) as ERROR_DISK_FULL.
TEST(AviFailure, FullDiskSaysTheDiskIsFull)
{
    const std::wstring disk = SmallDisk();
    if (disk.empty())
        GTEST_SKIP() << "the small disk is not mounted (mounting needs root)";
    const std::wstring path = disk + L"\\full.avi";
    DeleteFileW(path.c_str());
    constexpr int kW = 320, kH = 240;
    auto sink = std::make_unique<TFileSink>(path);
    TFileSink& file = *sink;
    std::wstring writeError, closeError;
    {
        TAviFile avi(std::move(sink));
        TAviStream& v = avi.CreateStream(VideoInfo(kW, kH));
        const auto bih = BitmapHeader(kW, kH);
        v.SetFormat(0, bih.data(), 40);
        const std::string picture(size_t(kW) * 3 * kH, 'p');
        writeError = ErrorOf([&] {
            for (int f = 0; f < 100; ++f)  // 23 MB: far more than the disk holds
                v.Write(f, 1, picture.data(), uint32_t(picture.size()), avi::kAviifKeyframe);
        });
        closeError = ErrorOf([&] { avi.Close(); });
        EXPECT_EQ(file.LastError(), uint32_t(ERROR_DISK_FULL));
    }
    EXPECT_EQ(writeError, L"Cannot Write AVI File: the disk is full");
    EXPECT_EQ(closeError, L"Cannot Write AVI File: the disk is full");
    // What fitted still reads.
    ProbeResult probe = Ffprobe(path);
    EXPECT_TRUE(probe.ok) << probe.warnings;
    DeleteFileW(path.c_str());
}
