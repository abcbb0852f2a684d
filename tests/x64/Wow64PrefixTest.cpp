// The 64-bit test executables run as what they are built for: 64-bit
// processes, not under WoW64, in a 64-bit prefix whose system directory
// holds the 64-bit Video for Windows DLLs and whose WoW64 directory the
// 32-bit ones (the 64-bit codec is loaded from the first; the 32-bit
// programs of the suite find theirs in the second).
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The Machine field of a PE file's COFF header: the "PE\0\0" signature lies
// at the offset that the DOS header holds at 0x3C, the field right after it.
constexpr std::size_t kNewHeaderOffsetField = 0x3C;
constexpr char kPeSignature[] = {'P', 'E', '\0', '\0'};

WORD MachineOf(const std::string& image)
{
    std::uint32_t peOffset = 0;
    if (image.size() < kNewHeaderOffsetField + sizeof peOffset || image.compare(0, 2, "MZ") != 0)
        return IMAGE_FILE_MACHINE_UNKNOWN;
    std::memcpy(&peOffset, image.data() + kNewHeaderOffsetField, sizeof peOffset);
    WORD machine = IMAGE_FILE_MACHINE_UNKNOWN;
    if (image.size() < std::size_t(peOffset) + sizeof kPeSignature + sizeof machine ||
        image.compare(peOffset, sizeof kPeSignature, kPeSignature, sizeof kPeSignature) != 0)
        return IMAGE_FILE_MACHINE_UNKNOWN;
    std::memcpy(&machine, image.data() + peOffset + sizeof kPeSignature, sizeof machine);
    return machine;
}

std::wstring SystemDirectory()
{
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

// Empty where the system has no WoW64 directory (a 32-bit Windows, a
// 32-bit Wine prefix).
std::wstring Wow64Directory()
{
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemWow64DirectoryW(path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

}  // namespace

TEST(Wow64Prefix, TheTestsRunAsNative64BitProcesses)
{
    EXPECT_EQ(sizeof(void*), 8u);
    BOOL underWow64 = TRUE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &underWow64));
    EXPECT_FALSE(underWow64);
}

TEST(Wow64Prefix, VideoForWindowsDllsAre64BitInTheSystemDirectoryAnd32BitInTheWow64One)
{
    const std::wstring system = SystemDirectory();
    const std::wstring wow64 = Wow64Directory();
    ASSERT_FALSE(system.empty());
    ASSERT_FALSE(wow64.empty()) << "no WoW64 directory: not a 64-bit prefix";
    ASSERT_NE(system, wow64);
    struct Case {
        std::wstring folder;
        const wchar_t* dll;
        WORD machine;
    } cases[] = {
        {system, L"msvfw32.dll", IMAGE_FILE_MACHINE_AMD64},
        {system, L"avifil32.dll", IMAGE_FILE_MACHINE_AMD64},
        {wow64, L"msvfw32.dll", IMAGE_FILE_MACHINE_I386},
        {wow64, L"avifil32.dll", IMAGE_FILE_MACHINE_I386},
    };
    for (const Case& c : cases) {
        const std::wstring path = c.folder + L"\\" + c.dll;
        EXPECT_EQ(MachineOf(tarnix::test::ReadFileBytes(path)), c.machine) << tarnix::test::Narrow(path);
    }
}

TEST(Wow64Prefix, Msvfw32LoadsFromTheSystemDirectoryAs64BitCode)
{
    const HMODULE module = LoadLibraryW(L"msvfw32.dll");
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::wstring loaded(path, n);
    EXPECT_EQ(CompareStringOrdinal(loaded.c_str(), -1, (SystemDirectory() + L"\\msvfw32.dll").c_str(), -1, TRUE),
              CSTR_EQUAL)
        << tarnix::test::Narrow(loaded);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(module) + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    FreeLibrary(module);
}
