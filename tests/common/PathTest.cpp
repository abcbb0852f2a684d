// Paths taken apart, and made absolute by the system.
#include <tarnix/Path.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using namespace tarnix;

TEST(Path, FileExtensionComesFromTheLastPathElement)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\movies\\clip.AVI", L".AVI"},
        {L"C:\\movies\\clip", L""},
        {L"C:\\movies.v2\\clip", L""},  // a dot in a directory is no extension
        {L"C:\\movies\\clip.part1.mpg", L".mpg"},
        {L"clip.", L"."},
        {L"D:clip.tpat", L".tpat"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExtension(c.name), c.extension) << testing::PrintToString(std::wstring(c.name));
}

TEST(Path, FileNameAndFolderSplitAtTheLastSeparator)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\movies\\clip.avi", L"C:\\movies\\", L"clip.avi"},
        {L"C:/movies/clip.avi", L"C:/movies/", L"clip.avi"},
        {L"D:clip.avi", L"D:", L"clip.avi"},
        {L"clip.avi", L"", L"clip.avi"},
        {L"C:\\movies\\", L"C:\\movies\\", L""},
        {L"\\\\server\\share\\a.b\\c", L"\\\\server\\share\\a.b\\", L"c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << testing::PrintToString(std::wstring(c.path));
        EXPECT_EQ(FileName(c.path), c.name) << testing::PrintToString(std::wstring(c.path));
    }
}

TEST(Path, FullPathResolvesAgainstTheCurrentFolderAtTheTimeOfTheCall)
{
    tarnix::test::TempDir dir;
    wchar_t saved[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    const std::wstring full = FullPath(L"sub\\..\\clip.avi");
    ASSERT_TRUE(SetCurrentDirectoryW(saved));

    std::wstring expected = dir.Path();
    if (expected.back() != L'\\')
        expected += L'\\';
    EXPECT_EQ(full, expected + L"clip.avi");
    // Already absolute: only normalised.
    EXPECT_EQ(FullPath(L"C:\\a\\.\\b\\..\\c.avi"), L"C:\\a\\c.avi");
}

TEST(Path, OnlyFullPathsOnADriveOrAShareAreAbsolute)
{
    struct Case {
        const wchar_t* path;
        bool absolute;
    } cases[] = {
        {L"C:\\Program Files\\Tarnix\\testpattern.rxp", true},
        {L"c:/plugins/a.rxp", true},
        {L"\\\\server\\share\\plugins\\a.rxp", true},
        {L"//server/share/a.rxp", true},
        {L"planted.rxp", false},
        {L".\\planted.rxp", false},
        {L"..\\plugins\\a.rxp", false},
        {L"plugins\\a.rxp", false},
        {L"C:planted.rxp", false},          // relative to the drive's current folder
        {L"\\plugins\\a.rxp", false},       // rooted on the current drive
        {L"C:\\", false},
        {L"C:\\\\a.rxp", false},
        {L"\\\\server\\share", false},
        {L"\\\\server\\share\\", false},
        {L"\\\\server\\\\a.rxp", false},
        {L"\\\\.\\C:\\a.rxp", false},       // device path
        {L"\\\\?\\C:\\a.rxp", false},       // long-path form
        {L"\\\\?\\UNC\\server\\share\\a.rxp", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAbsoluteOnDriveOrShare(c.path), c.absolute) << testing::PrintToString(std::wstring(c.path));
}
