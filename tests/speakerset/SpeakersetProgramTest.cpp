// The built speakerset.exe itself: the resources it carries and the
// libraries it needs on a bare Windows machine.
#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

using namespace tarnix::test;

namespace {

const std::wstring kProgram = L"speakerset.exe";

std::string ResourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

TEST(SpeakersetProgram, CarriesTheIconAndTheCommonControlsManifest)
{
    tarnix::ScopedModule exe(LoadLibraryExW((BinDir() + kProgram).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(exe);
    EXPECT_NE(FindResourceW(exe.get(), L"FORM_ICON1", RT_GROUP_ICON), nullptr);
    const std::string manifest =
        ResourceText(exe.get(), MAKEINTRESOURCEW(1) /* the process manifest */, MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
}

TEST(SpeakersetProgram, ImportsOnlySystemLibraries)
{
    CommandResult r = RunHostCommand("i686-w64-mingw32-objdump -p " + ShellQuote(UnixPath(BinDir() + kProgram)) +
                                     " | sed -n 's/^\\s*DLL Name: //p'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                          "comctl32.dll", "msvcrt.dll"};
    std::istringstream lines(r.out);
    std::string dll;
    int count = 0;
    while (std::getline(lines, dll)) {
        std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(system.count(dll)) << dll;
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
