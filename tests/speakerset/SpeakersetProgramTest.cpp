// The built speakerset.exe itself: the resources it carries and the
// libraries it needs on a bare Windows machine.
#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace tarnix;
using namespace tarnix::test;

namespace {

const std::wstring kProgram = L"speakerset.exe";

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
    const std::vector<std::string> dlls = ImportedDlls(BinDir() + kProgram);
    const std::set<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                          "comctl32.dll", "msvcrt.dll"};
    for (const std::string& dll : dlls)
        EXPECT_TRUE(system.count(dll)) << dll;
    EXPECT_FALSE(dlls.empty());
}

} // namespace
