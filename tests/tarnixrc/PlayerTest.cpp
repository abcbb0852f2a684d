// tarnixplay.exe (scripts/play) on a reference AVI: through the system's AVI
// player (MCI), and through AVIFile's frames in its own window.
#include "CodecFixture.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <string>

namespace tarnix::test {
namespace {

// Runs tarnixplay.exe with `arguments`; its exit status, or -1 when it did
// not end within a minute.
int RunPlayer(const std::wstring& arguments)
{
    std::wstring command = L"\"" + BinDir() + L"tarnixplay.exe\" " + arguments;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, BinDir().c_str(), &startup,
                        &process))
        return -2;
    ScopedHandle processHandle(process.hProcess), threadHandle(process.hThread);
    constexpr DWORD kPlayerTimeoutMs = 60000;
    if (WaitForSingleObject(processHandle.get(), kPlayerTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(processHandle.get(), 1);
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(processHandle.get(), &code);
    return int(code);
}

using Player = CodecFixture;

TEST_F(Player, PlaysAReferenceAviThroughMciAndThroughAviFile)
{
    const auto exports = Export(PatternSource(dir, L"play.tpat", 64, 48, 10));
    EXPECT_EQ(RunPlayer(L"--mci \"" + exports.reference + L"\""), 0);
    EXPECT_EQ(RunPlayer(L"--avifile \"" + exports.reference + L"\""), 0);
    // Something that is no AVI plays through neither.
    const std::wstring text = dir.File(L"text.avi");
    WriteFileBytes(text, "not a movie");
    EXPECT_EQ(RunPlayer(L"--avifile \"" + text + L"\""), 1);
    EXPECT_EQ(RunPlayer(L"--mci \"" + text + L"\""), 1);
}

} // namespace
} // namespace tarnix::test
