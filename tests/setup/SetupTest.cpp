// The set-up made by scripts/package, installed and removed silently in a
// Wine prefix of its own (in-scratch-prefix starts this program in a fresh
// one): what it puts where, the installed converter's command line, the
// codec found and played by another process, a foreign codec name put back,
// one Uninstall entry after installing twice, a file in use, and nothing of
// ours left after the uninstall.
#include "TestSupport.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>
#include <vfw.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace tarnix::test;
using tarnix::ScopedAviFile;
using tarnix::ScopedAviGetFrame;
using tarnix::ScopedAviStream;
using tarnix::TAviFileLibrary;

namespace {

constexpr DWORD kSetupTimeoutMs = 120000;
constexpr DWORD kRunTimeoutMs = 120000;
constexpr DWORD kInUse = 3;  // the set-up's exit code when a file it replaces is in use

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnix";
const wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kInstallKey[] = L"Software\\Tarnix";
const wchar_t kDrivers32[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
const wchar_t kCodecValue[] = L"vidc.trnx";
const wchar_t kCodecFile[] = L"tarnixrc.dll";
const wchar_t kFolderA[] = L"C:\\Program Files\\Tarnix Test";
const wchar_t kFolderB[] = L"C:\\Other Programs\\Tarnix B";
const wchar_t* const kInstalledFiles[] = {L"tarnixconv.exe", L"codecprefs.exe", L"speakerset.exe", L"testpattern.rxp",
                                          L"README.txt", L"uninstall.exe"};
const wchar_t* const kShortcuts[] = {L"Tarnix Reader Codec 変換.lnk", L"Zentrope.lnk",
                                     L"AC3 DTS Decoder Configuration.lnk"};
const char kSource[] = "video 80 60 15 25 1\naudio 22050 1 1 16 13230\n";

const std::wstring kVersion = TARNIX_VERSION_TEXT;

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(value, n) : std::wstring();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring SystemFile(const std::wstring& name)
{
    wchar_t dir[MAX_PATH] = {};
    GetSystemDirectoryW(dir, MAX_PATH);
    return std::wstring(dir) + L"\\" + name;
}

std::wstring ShortcutFolder()
{
    wchar_t dir[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, dir);
    return std::wstring(dir) + L"\\Tarnix";
}

// The registry views: this program's own (the 32-bit one on a 64-bit
// system), or the 64-bit one named explicitly.
constexpr REGSAM kOwnView = 0;
constexpr REGSAM k64BitView = KEY_WOW64_64KEY;

bool KeyExists(const wchar_t* path, REGSAM view = kOwnView)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A string value under HKLM; `found` false when it is missing.
std::wstring ReadString(const wchar_t* keyPath, const wchar_t* name, bool* found = nullptr, REGSAM view = kOwnView)
{
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    bool ok = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | view, &key) == ERROR_SUCCESS) {
        ok = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
             type == REG_SZ;
        RegCloseKey(key);
    }
    if (found)
        *found = ok;
    return ok ? std::wstring(data) : std::wstring();
}

DWORD ReadDword(const wchar_t* keyPath, const wchar_t* name)
{
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    RegGetValueW(HKEY_LOCAL_MACHINE, keyPath, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

void WriteString(const wchar_t* keyPath, const wchar_t* name, const std::wstring& value, REGSAM view = kOwnView)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void DeleteValue(const wchar_t* keyPath, const wchar_t* name, REGSAM view = kOwnView)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_SET_VALUE | view, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, name);
        RegCloseKey(key);
    }
}

// True in a 32-bit process on 64-bit Windows, where the set-up installs the
// 64-bit codec too.
bool OnA64BitSystem()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The machine field of a PE file's header (0x14C i386, 0x8664 x86-64), 0
// when it cannot be read. `native`: the path in the 64-bit system's own
// file system, with this 32-bit process's redirection off (System32 is
// SysWOW64 otherwise).
uint16_t PeMachine(const std::wstring& path, bool native)
{
    void* redirection = nullptr;
    if (native && !Wow64DisableWow64FsRedirection(&redirection))
        return 0;
    tarnix::ScopedHandle file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (native)
        Wow64RevertWow64FsRedirection(redirection);
    if (!file)
        return 0;
    uint8_t head[4096] = {};
    DWORD got = 0;
    if (!ReadFile(file.get(), head, sizeof head, &got, nullptr) || got < 0x40)
        return 0;
    const uint32_t pe = head[0x3C] | head[0x3D] << 8 | head[0x3E] << 16 | uint32_t(head[0x3F]) << 24;
    if (pe + 6 > got || std::memcmp(head + pe, "PE\0\0", 4) != 0)
        return 0;
    return uint16_t(head[pe + 4] | head[pe + 5] << 8);
}

constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;

// The entries under the Uninstall key that are Tarnix's.
int TarnixUninstallEntries()
{
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallRoot, 0, KEY_READ, &root) != ERROR_SUCCESS)
        return 0;
    int count = 0;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const std::wstring display = ReadString((std::wstring(kUninstallRoot) + L"\\" + name).c_str(), L"DisplayName");
        if (display.rfind(L"Tarnix", 0) == 0)
            ++count;
    }
    RegCloseKey(root);
    return count;
}

// Runs a command line and waits until it and every process it started
// have ended (the NSIS uninstaller runs on from a copy of itself); its exit
// code, or -1 when that took too long.
long RunAndWait(std::wstring commandLine, const std::wstring& folder, DWORD timeoutMs)
{
    tarnix::ScopedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job)
        return -2;
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si, &pi) != TRUE)
        return -3;
    tarnix::ScopedHandle process(pi.hProcess);
    tarnix::ScopedHandle thread(pi.hThread);
    AssignProcessToJobObject(job.get(), process.get());
    ResumeThread(thread.get());
    if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        TerminateJobObject(job.get(), 99);
        return -1;
    }
    for (DWORD waited = 0;; waited += 100) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) !=
                TRUE ||
            info.ActiveProcesses == 0)
            break;
        if (waited >= timeoutMs) {
            TerminateJobObject(job.get(), 99);
            return -1;
        }
        Sleep(100);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<long>(code);
}

// The set-up, silently; NSIS wants /D= last and unquoted.
long Install(const std::wstring& folder)
{
    return RunAndWait(L"\"" + Environment(L"TARNIX_SETUP") + L"\" /S /D=" + folder, L"", kSetupTimeoutMs);
}

// The uninstall as the system starts it: the registered quiet command.
long Uninstall()
{
    const std::wstring quiet = ReadString(kUninstallKey, L"QuietUninstallString");
    if (quiet.empty())
        return -4;
    return RunAndWait(quiet, L"", kSetupTimeoutMs);
}

class SetupTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Exists(Environment(L"TARNIX_SETUP"))) << "TARNIX_SETUP names no set-up"; }
    void TearDown() override
    {
        if (KeyExists(kUninstallKey))
            Uninstall();
    }

    // The installed converter with a command line, started in a folder of
    // its own outside the install folder; its exit code.
    long Convert(const std::wstring& folder, const std::wstring& arguments)
    {
        // /noqueue: the run is the test's alone, whatever the prefix's saved job list holds.
        return RunAndWait(L"\"" + std::wstring(kFolderA) + L"\\tarnixconv.exe\" /noqueue " + arguments, folder,
                          kRunTimeoutMs);
    }
};

TEST_F(SetupTest, InstallsTheFilesValuesShortcutsAndUninstallEntry)
{
    ASSERT_EQ(Install(kFolderA), 0);
    for (const wchar_t* file : kInstalledFiles)
        EXPECT_TRUE(Exists(std::wstring(kFolderA) + L"\\" + file)) << Narrow(file);
    EXPECT_EQ(ReadString(kInstallKey, L"InstallDir"), kFolderA);
    for (const wchar_t* shortcut : kShortcuts)
        EXPECT_TRUE(Exists(ShortcutFolder() + L"\\" + shortcut)) << Narrow(shortcut);

    EXPECT_EQ(ReadString(kUninstallKey, L"DisplayName"), L"Tarnix " + kVersion);
    EXPECT_EQ(ReadString(kUninstallKey, L"DisplayVersion"), kVersion);
    EXPECT_EQ(ReadString(kUninstallKey, L"InstallLocation"), kFolderA);
    const std::wstring uninstaller = L"\"" + std::wstring(kFolderA) + L"\\uninstall.exe\"";
    EXPECT_EQ(ReadString(kUninstallKey, L"UninstallString"), uninstaller);
    EXPECT_EQ(ReadString(kUninstallKey, L"QuietUninstallString"), uninstaller + L" /S");
    EXPECT_EQ(ReadDword(kUninstallKey, L"NoModify"), 1u);
    EXPECT_EQ(ReadDword(kUninstallKey, L"NoRepair"), 1u);
    const DWORD size = ReadDword(kUninstallKey, L"EstimatedSize");
    EXPECT_GT(size, 500u);  // KiB: the programs are more than a megabyte
    EXPECT_LT(size, 100000u);
    EXPECT_EQ(ReadString(kUninstallKey, L"Publisher"), L"Tarnix");
}

TEST_F(SetupTest, InstallsAndRegistersTheCodec)
{
    ASSERT_EQ(Install(kFolderA), 0);
    EXPECT_TRUE(Exists(SystemFile(kCodecFile)));
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue), kCodecFile);
}

TEST_F(SetupTest, TheInstalledConverterRunsItsCommandLine)
{
    ASSERT_EQ(Install(kFolderA), 0);
    TempDir dir;
    WriteFileBytes(dir.File(L"source clip.tpat"), kSource);
    EXPECT_EQ(Convert(dir.Path(), L"/run /exit \"" + dir.File(L"source clip.tpat") + L"\""), 0);
    ProbeResult probe = Ffprobe(dir.File(L"source clip_tpat_tarnix.avi"));
    ASSERT_TRUE(probe.ok) << probe.warnings;
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0]["codec_tag_string"], "trnx");
    EXPECT_EQ(probe.streams[0]["nb_frames"], "15");
}

// The frames of a video stream through AVIFile, as 24-bit pictures without
// their header: through the codec for a reference stream, as stored for
// an uncompressed one.
std::vector<std::string> FramesThroughAviFile(const std::wstring& path, bool decompress, std::string& error)
{
    std::vector<std::string> frames;
    ScopedAviFile file;
    if (AVIFileOpenW(file.put(), path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
        error = "AVIFileOpen failed";
        return frames;
    }
    ScopedAviStream stream;
    if (AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0) != 0) {
        error = "no video stream";
        return frames;
    }
    AVISTREAMINFOW info{};
    AVIStreamInfoW(stream.get(), &info, sizeof info);
    const LONG width = info.rcFrame.right - info.rcFrame.left;
    const LONG height = info.rcFrame.bottom - info.rcFrame.top;
    const LONG stride = (width * 3 + 3) & ~3;
    const LONG count = AVIStreamLength(stream.get());
    if (decompress) {
        BITMAPINFOHEADER want{sizeof want, width, height, 1, 24, BI_RGB};
        ScopedAviGetFrame getFrame(AVIStreamGetFrameOpen(stream.get(), &want));
        if (!getFrame) {
            error = "AVIStreamGetFrameOpen found no decompressor";
        } else {
            for (LONG i = 0; i < count; ++i) {
                const auto* header = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(getFrame.get(), i));
                if (header == nullptr) {
                    error = "AVIStreamGetFrame failed";
                    break;
                }
                const char* bits = reinterpret_cast<const char*>(header) + header->biSize;
                frames.emplace_back(bits, static_cast<size_t>(stride * height));
            }
        }
    } else {
        std::string buffer(static_cast<size_t>(stride * height), '\0');
        for (LONG i = 0; i < count; ++i) {
            LONG bytes = 0, samples = 0;
            if (AVIStreamRead(stream.get(), i, 1, buffer.data(), static_cast<LONG>(buffer.size()), &bytes,
                              &samples) != 0) {
                error = "AVIStreamRead failed";
                break;
            }
            frames.push_back(buffer.substr(0, static_cast<size_t>(bytes)));
        }
    }
    return frames;
}

// The player: another process, started outside the install folder, that
// finds the codec by its registration alone (ICOpen, ICLocate) and plays
// the reference AVI in TARNIX_PLAY_DIR through AVIFile; its frames must be
// the plain export's. It runs only as the child process that the test below
// starts (hence DISABLED_): the codec stays loaded in a process that used
// it, and would hold tarnixrc.dll in use for the cases that follow.
TEST(SetupPlayer, DISABLED_FindsTheCodecAndPlaysTheReferenceAsThePlainExport)
{
    const std::wstring dir = Environment(L"TARNIX_PLAY_DIR");
    ASSERT_FALSE(dir.empty());
    const std::wstring reference = dir + L"\\clip_tpat_tarnix.avi";
    const std::wstring plainExport = dir + L"\\plain\\clip_tpat_tarnix.avi";

    HIC direct = ICOpen(ICTYPE_VIDEO, mmioFOURCC('t', 'r', 'n', 'x'), ICMODE_DECOMPRESS);
    EXPECT_NE(direct, nullptr);
    if (direct != nullptr)
        ICClose(direct);

    TAviFileLibrary aviFile;
    {
        ScopedAviFile file;
        ASSERT_EQ(AVIFileOpenW(file.put(), reference.c_str(), OF_READ, nullptr), 0);
        ScopedAviStream stream;
        ASSERT_EQ(AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0), 0);
        std::string format(4096, '\0');
        LONG size = static_cast<LONG>(format.size());
        ASSERT_EQ(AVIStreamReadFormat(stream.get(), 0, format.data(), &size), 0);
        HIC located = ICLocate(ICTYPE_VIDEO, 0, reinterpret_cast<BITMAPINFOHEADER*>(format.data()), nullptr,
                               ICMODE_DECOMPRESS);
        EXPECT_NE(located, nullptr) << "ICLocate found no decompressor for the reference stream";
        if (located != nullptr)
            ICClose(located);
    }

    std::string error;
    const std::vector<std::string> played = FramesThroughAviFile(reference, true, error);
    ASSERT_EQ(error, "");
    const std::vector<std::string> plain = FramesThroughAviFile(plainExport, false, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(played.size(), 15u);
    ASSERT_EQ(plain.size(), 15u);
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_TRUE(played[i] == plain[i]) << "frame " << i;
    // What the starting test looks for: every check above held.
    if (!HasFailure())
        WriteFileBytes(dir + L"\\played", "ok");
}

class SetupPlayTest : public SetupTest {
protected:
    // Installs, writes a reference AVI and the plain export of the same
    // source with the installed converter, and plays the reference in
    // `player` (this test program, or its 64-bit build) as another process:
    // 0 and the player's mark when every frame was the plain export's.
    void InstallConvertAndPlay(const std::wstring& player)
    {
        ASSERT_EQ(Install(kFolderA), 0);
        TempDir dir;
        WriteFileBytes(dir.File(L"clip.tpat"), kSource);
        CreateDirectoryW(dir.File(L"plain").c_str(), nullptr);
        ASSERT_EQ(Convert(dir.Path(), L"/run /exit clip.tpat"), 0);
        ASSERT_EQ(Convert(dir.Path(), L"/plain /out plain /run /exit clip.tpat"), 0);

        SetEnvironmentVariableW(L"TARNIX_PLAY_DIR", dir.Path().c_str());
        const long played = RunAndWait(L"\"" + player +
                                           L"\" --gtest_also_run_disabled_tests "
                                           L"--gtest_filter=SetupPlayer.DISABLED_FindsTheCodecAndPlaysTheReferenceAsThePlainExport",
                                       dir.Path(), kRunTimeoutMs);
        SetEnvironmentVariableW(L"TARNIX_PLAY_DIR", nullptr);
        EXPECT_EQ(played, 0);
        EXPECT_TRUE(Exists(dir.File(L"played"))) << "the player did not finish its checks";
    }
};

TEST_F(SetupPlayTest, AnotherProcessFindsTheCodecAndPlaysTheReferenceAsThePlainExport)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    InstallConvertAndPlay(self);
}

// On 64-bit Windows a 64-bit player finds the 64-bit codec by its
// registration in the 64-bit view and plays through the frame server that
// the set-up put beside the programs.
TEST_F(SetupPlayTest, OnA64BitSystemA64BitPlayerPlaysTheReferenceThroughThe64BitCodec)
{
    if (!OnA64BitSystem())
        GTEST_SKIP() << "a 32-bit system: no 64-bit players";
    const std::wstring player = Environment(L"TARNIX_PLAYER64");
    ASSERT_FALSE(player.empty()) << "TARNIX_PLAYER64 names no 64-bit player";
    ASSERT_EQ(PeMachine(player, false), kMachineAmd64);
    InstallConvertAndPlay(player);
}

TEST_F(SetupTest, AForeignCodecNameIsPutBackByTheUninstall)
{
    WriteString(kDrivers32, kCodecValue, L"foreign.dll");
    ASSERT_EQ(Install(kFolderA), 0);
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue), kCodecFile);
    // Installing again over it keeps the foreign name, not its own.
    ASSERT_EQ(Install(kFolderA), 0);
    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue), L"foreign.dll");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kCodecValue);
        RegCloseKey(key);
    }
}

TEST_F(SetupTest, InstallingAgainLeavesOneEntryAndMovesToTheNewFolder)
{
    ASSERT_EQ(Install(kFolderA), 0);
    ASSERT_EQ(Install(kFolderA), 0);
    EXPECT_EQ(TarnixUninstallEntries(), 1);
    EXPECT_EQ(ReadString(kUninstallKey, L"InstallLocation"), kFolderA);

    ASSERT_EQ(Install(kFolderB), 0);
    EXPECT_EQ(TarnixUninstallEntries(), 1);
    EXPECT_EQ(ReadString(kUninstallKey, L"InstallLocation"), kFolderB);
    EXPECT_EQ(ReadString(kInstallKey, L"InstallDir"), kFolderB);
    EXPECT_FALSE(Exists(kFolderA));
    for (const wchar_t* file : kInstalledFiles)
        EXPECT_TRUE(Exists(std::wstring(kFolderB) + L"\\" + file)) << Narrow(file);
}

TEST_F(SetupTest, AConverterThatRunsKeepsTheInstallAsItWas)
{
    ASSERT_EQ(Install(kFolderA), 0);
    const std::wstring exe = std::wstring(kFolderA) + L"\\tarnixconv.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                               &pi));
    tarnix::ScopedHandle process(pi.hProcess);
    tarnix::ScopedHandle thread(pi.hThread);
    WaitForInputIdle(process.get(), kRunTimeoutMs);

    // Neither a new install over it nor the uninstall changes anything.
    EXPECT_EQ(Install(kFolderB), static_cast<long>(kInUse));
    EXPECT_EQ(ReadString(kUninstallKey, L"InstallLocation"), kFolderA);
    EXPECT_FALSE(Exists(kFolderB + std::wstring(L"\\tarnixconv.exe")));
    Uninstall();
    for (const wchar_t* file : kInstalledFiles)
        EXPECT_TRUE(Exists(std::wstring(kFolderA) + L"\\" + file)) << Narrow(file);
    EXPECT_TRUE(KeyExists(kUninstallKey));

    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), kRunTimeoutMs);
    EXPECT_EQ(Uninstall(), 0);
    EXPECT_FALSE(Exists(kFolderA));
}

TEST_F(SetupTest, TheUninstallLeavesNothingOfOursAndEverythingOfTheUsers)
{
    ASSERT_EQ(Install(kFolderA), 0);
    const std::wstring notes = std::wstring(kFolderA) + L"\\my notes.txt";
    WriteFileBytes(notes, "mine");
    ASSERT_EQ(Uninstall(), 0);

    for (const wchar_t* file : kInstalledFiles)
        EXPECT_FALSE(Exists(std::wstring(kFolderA) + L"\\" + file)) << Narrow(file);
    EXPECT_EQ(ReadFileBytes(notes), "mine");
    EXPECT_FALSE(Exists(ShortcutFolder()));
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(KeyExists(kInstallKey));
    EXPECT_FALSE(Exists(SystemFile(kCodecFile)));
    bool codecValue = true;
    ReadString(kDrivers32, kCodecValue, &codecValue);
    EXPECT_FALSE(codecValue);
    DeleteFileW(notes.c_str());
    RemoveDirectoryW(kFolderA);
}

// On 64-bit Windows: the 32-bit codec in SysWOW64 and the 32-bit view, the
// 64-bit codec in System32 and the 64-bit view, each with the install
// folder for finding the frame server; the uninstall takes both away.
TEST_F(SetupTest, OnA64BitSystemEachCodecGoesIntoItsOwnDirectoryAndView)
{
    if (!OnA64BitSystem())
        GTEST_SKIP() << "a 32-bit system: one codec";
    ASSERT_EQ(Install(kFolderA), 0);
    EXPECT_EQ(PeMachine(SystemFile(kCodecFile), false), kMachineI386);
    EXPECT_EQ(PeMachine(SystemFile(kCodecFile), true), kMachineAmd64);
    for (REGSAM view : {kOwnView, k64BitView}) {
        SCOPED_TRACE(view == kOwnView ? "32-bit view" : "64-bit view");
        EXPECT_EQ(ReadString(kDrivers32, kCodecValue, nullptr, view), kCodecFile);
        EXPECT_EQ(ReadString(kInstallKey, L"InstallDir", nullptr, view), kFolderA);
    }

    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(PeMachine(SystemFile(kCodecFile), false), 0);
    EXPECT_EQ(PeMachine(SystemFile(kCodecFile), true), 0);
    for (REGSAM view : {kOwnView, k64BitView}) {
        SCOPED_TRACE(view == kOwnView ? "32-bit view" : "64-bit view");
        bool codecValue = true;
        ReadString(kDrivers32, kCodecValue, &codecValue, view);
        EXPECT_FALSE(codecValue);
        EXPECT_FALSE(KeyExists(kInstallKey, view));
    }
}

// A codec of someone else's under vidc.trnx in either view comes back in
// that view, and only there.
TEST_F(SetupTest, OnA64BitSystemEachViewGetsItsOwnForeignCodecBack)
{
    if (!OnA64BitSystem())
        GTEST_SKIP() << "a 32-bit system: one view";
    WriteString(kDrivers32, kCodecValue, L"foreign32.dll", kOwnView);
    WriteString(kDrivers32, kCodecValue, L"foreign64.dll", k64BitView);
    ASSERT_EQ(Install(kFolderA), 0);
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue, nullptr, kOwnView), kCodecFile);
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue, nullptr, k64BitView), kCodecFile);
    // Installing again over it keeps each view's foreign name.
    ASSERT_EQ(Install(kFolderA), 0);
    ASSERT_EQ(Uninstall(), 0);
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue, nullptr, kOwnView), L"foreign32.dll");
    EXPECT_EQ(ReadString(kDrivers32, kCodecValue, nullptr, k64BitView), L"foreign64.dll");
    DeleteValue(kDrivers32, kCodecValue, kOwnView);
    DeleteValue(kDrivers32, kCodecValue, k64BitView);
}

} // namespace
