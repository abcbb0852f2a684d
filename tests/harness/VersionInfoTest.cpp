// The version information of every file the suite ships, read back from the
// built files through the platform's version API: ProductName "Tarnix",
// the project's version as ProductVersion and FileVersion (texts and the
// fixed numbers), each file's own title as FileDescription, and the
// project's CompanyName and LegalCopyright.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tarnix::test;

namespace {

struct TVersionInfo {
    bool Found = false;
    VS_FIXEDFILEINFO Fixed{};
    std::wstring ProductName, ProductVersion, FileVersion, FileDescription, OriginalFilename, CompanyName,
        LegalCopyright;
};

std::wstring StringValue(const std::vector<BYTE>& data, const wchar_t* name)
{
    // The translation the file declares first names its string table.
    struct TTranslation {
        WORD Language, CodePage;
    };
    TTranslation* translation = nullptr;
    UINT size = 0;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size) !=
            TRUE ||
        size < sizeof(TTranslation))
        return L"<no translation>";
    wchar_t path[64];
    swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation->Language, translation->CodePage, name);
    wchar_t* text = nullptr;
    if (VerQueryValueW(data.data(), path, reinterpret_cast<void**>(&text), &size) != TRUE)
        return L"<missing>";
    return std::wstring(text, size > 0 ? size - 1 : 0);
}

TVersionInfo ReadVersionInfo(const std::wstring& path)
{
    TVersionInfo info;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return info;
    std::vector<BYTE> data(size);
    if (GetFileVersionInfoW(path.c_str(), 0, size, data.data()) != TRUE)
        return info;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) != TRUE ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return info;
    info.Found = true;
    info.Fixed = *fixed;
    info.ProductName = StringValue(data, L"ProductName");
    info.ProductVersion = StringValue(data, L"ProductVersion");
    info.FileVersion = StringValue(data, L"FileVersion");
    info.FileDescription = StringValue(data, L"FileDescription");
    info.OriginalFilename = StringValue(data, L"OriginalFilename");
    info.CompanyName = StringValue(data, L"CompanyName");
    info.LegalCopyright = StringValue(data, L"LegalCopyright");
    return info;
}

// The project's version as the build passes it.
const std::wstring kVersion = TARNIX_VERSION_TEXT;
// The publisher every shipped file names.
const std::wstring kCompany = L"Tarnix";
const std::wstring kCopyright = L"Copyright (C) 2026 Tarnix";
constexpr DWORD kFileVersionMS = (TARNIX_VERSION_MAJOR << 16) | TARNIX_VERSION_MINOR;
constexpr DWORD kFileVersionLS = TARNIX_VERSION_PATCH << 16;

void ExpectSuiteVersion(const std::wstring& path, const std::wstring& name, const std::wstring& description)
{
    const TVersionInfo info = ReadVersionInfo(path);
    ASSERT_TRUE(info.Found) << Narrow(path) << " has no version information";
    EXPECT_EQ(info.ProductName, L"Tarnix");
    EXPECT_EQ(info.ProductVersion, kVersion);
    EXPECT_EQ(info.FileVersion, kVersion);
    EXPECT_EQ(info.FileDescription, description);
    EXPECT_EQ(info.OriginalFilename, name);
    EXPECT_EQ(info.CompanyName, kCompany);
    EXPECT_EQ(info.LegalCopyright, kCopyright);
    EXPECT_EQ(info.Fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.Fixed.dwFileVersionMS, kFileVersionMS);
    EXPECT_EQ(info.Fixed.dwFileVersionLS, kFileVersionLS);
    EXPECT_EQ(info.Fixed.dwProductVersionMS, kFileVersionMS);
    EXPECT_EQ(info.Fixed.dwProductVersionLS, kFileVersionLS);
    EXPECT_EQ(info.Fixed.dwFileType, name.ends_with(L".exe") ? DWORD(VFT_APP) : DWORD(VFT_DLL));
}

struct TShippedFile {
    const wchar_t* Name;
    const wchar_t* Description;
};

const TShippedFile kShipped[] = {
    {L"tarnixconv.exe", L"Tarnix Reader Codec 変換"},
    {L"codecprefs.exe", L"Zentrope"},
    {L"speakerset.exe", L"AC3/DTS Decoder Configuration"},
    {L"testpattern.rxp", L"Tarnix Test Pattern"},
    {L"tarnixrc.dll", L"Tarnix Reader Codec"},
    {L"tarnixsrv.exe", L"Tarnix Reader Codec Frame Server"},
};

TEST(VersionInfo, EveryShippedFileCarriesTheSuiteVersion)
{
    for (const TShippedFile& file : kShipped) {
        SCOPED_TRACE(Narrow(file.Name));
        ExpectSuiteVersion(BinDir() + file.Name, file.Name, file.Description);
    }
}

TEST(VersionInfo, TheSetUpCarriesTheSuiteVersion)
{
    const std::wstring path = BinDir() + L"..\\dist\\tarnix-setup-" + kVersion + L".exe";
    const TVersionInfo info = ReadVersionInfo(path);
    ASSERT_TRUE(info.Found) << Narrow(path) << " has no version information";
    EXPECT_EQ(info.ProductName, L"Tarnix");
    EXPECT_EQ(info.ProductVersion, kVersion);
    EXPECT_EQ(info.FileVersion, kVersion);
    EXPECT_EQ(info.FileDescription, L"Tarnix " + kVersion + L" Setup");
    EXPECT_EQ(info.CompanyName, kCompany);
    EXPECT_EQ(info.LegalCopyright, kCopyright);
    EXPECT_EQ(info.Fixed.dwFileVersionMS, kFileVersionMS);
    EXPECT_EQ(info.Fixed.dwFileVersionLS, kFileVersionLS);
}

TEST(VersionInfo, EveryFixturePlugInCarriesTheSuiteVersion)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((BinDir() + L"fixtures\\*.rxp").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no fixture plug-ins built";
    int count = 0;
    do {
        const std::wstring name = found.cFileName;
        SCOPED_TRACE(Narrow(name));
        const std::wstring stem = name.substr(0, name.size() - 4);
        ExpectSuiteVersion(BinDir() + L"fixtures\\" + name, name, L"Tarnix test plug-in " + stem);
        ++count;
    } while (FindNextFileW(search, &found) == TRUE);
    FindClose(search);
    EXPECT_GT(count, 0);
}

} // namespace
