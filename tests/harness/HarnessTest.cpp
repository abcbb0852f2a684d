// The test helpers themselves: host commands, scratch registry keys.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace tarnix;
using namespace tarnix::test;

TEST(HostCommand, ReportsOutputAndExitCode)
{
    CommandResult r = RunHostCommand("echo hello; echo oops >&2; exit 3");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "oops\n");
}

TEST(HostCommand, SeesFilesOfTempDir)
{
    TempDir dir;
    WriteFileBytes(dir.File(L"a.txt"), "abc");
    CommandResult r = RunHostCommand("cat " + ShellQuote(UnixPath(dir.File(L"a.txt"))));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "abc");
}

TEST(ScratchRegistry, RedirectsPredefinedKey)
{
    ScratchRegistry reg;
    reg.Redirect(HKEY_LOCAL_MACHINE);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(RegOpenKeyExW(reg.Key(), L"SOFTWARE\\Probe", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
}
