// The 64-bit Tarnix Reader Codec in a 64-bit process: registered as a user
// registers it (Drivers32 in the 64-bit registry view, the DLL's full
// path), loaded by the 64-bit driver loader for AVIFile, every frame read
// through the 32-bit frame server beside it. Its pictures equal the plain
// export of the real 32-bit converter byte for byte; a missing server gives
// error pictures, a server killed during a frame one, and two instances
// decode at once.
#include "MovieFiles.h"
#include "TestPattern.h"
#include "CodecMessages.h"
#include "DriverCalls.h"
#include "ErrorPicture.h"
#include "TestSupport.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/Format.h>
#include <tarnix/ComScope.h>
#include <tarnix/Thread.h>
#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <vfw.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

constexpr const wchar_t* kDrivers32 = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
constexpr const wchar_t* kTarnixKey = L"Software\\Tarnix";
// Far more than any step here takes; a wait that reaches it has failed.
constexpr DWORD kGenerousMs = 120000;
// The error picture's background (ErrorPicture.cpp) as B, G, R.
constexpr uint8_t kBackground[3] = {32, 24, 24};
// The fixture plug-in's pictures (plugins/fixtures), and its hanging frame.
constexpr int kFixtureWidth = 16, kFixtureHeight = 8, kHangingFrame = 3;

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full, n) : path;
}

// The folders that tests/tarnixrc64/CodecFolders.cmake fills, beside bin.
std::wstring CodecFolder(const std::wstring& name)
{
    return FullPath(BinDir() + L"..\\" + name) + L"\\";
}

std::wstring Converter()
{
    return FullPath(BinDir() + L"..\\..\\bin\\tarnixconv.exe");
}

// A string value under HKEY_LOCAL_MACHINE in one registry view
// (KEY_WOW64_64KEY or KEY_WOW64_32KEY); an empty value deletes it.
void SetMachineValue(const wchar_t* key, const wchar_t* name, const std::wstring& value, REGSAM view)
{
    ScopedRegKey opened;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, opened.put(),
                              nullptr),
              ERROR_SUCCESS);
    if (value.empty()) {
        RegDeleteValueW(opened.get(), name);
        return;
    }
    ASSERT_EQ(RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// HKLM\Software\Tarnix "InstallDir" in both views, as the test sets them,
// gone when the object goes.
class TInstallDirs {
public:
    void Set(const std::wstring& view64, const std::wstring& view32)
    {
        SetMachineValue(kTarnixKey, L"InstallDir", view64, KEY_WOW64_64KEY);
        SetMachineValue(kTarnixKey, L"InstallDir", view32, KEY_WOW64_32KEY);
    }
    ~TInstallDirs()
    {
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            ScopedRegKey key;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTarnixKey, 0, KEY_SET_VALUE | view, key.put()) == ERROR_SUCCESS)
                RegDeleteValueW(key.get(), L"InstallDir");
        }
    }
};

// Runs the 32-bit converter (under WoW64 in this prefix) on `sources`, its
// outputs into `out`; its exit code (the jobs that did not complete).
DWORD Convert(const std::vector<std::wstring>& sources, const std::wstring& out, bool plain)
{
    std::wstring command = L"\"" + Converter() + L"\"";
    if (plain)
        command += L" /plain";
    // /noqueue: the run is the test's alone, whatever the prefix's saved job list holds.
    command += L" /noqueue /out \"" + out + L"\" /run /exit";
    for (const std::wstring& source : sources)
        command += L" \"" + source + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return DWORD(-1);
    ScopedHandle process(started.hProcess);
    CloseHandle(started.hThread);
    if (WaitForSingleObject(process.get(), kGenerousMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return DWORD(-2);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

// The converter's output name for a source: "clip.mpg" gives
// "clip_mpg_tarnix.avi".
std::wstring OutputName(const std::wstring& source)
{
    std::wstring name = source.substr(source.find_last_of(L'\\') + 1);
    std::replace(name.begin(), name.end(), L'.', L'_');
    return name + L"_tarnix.avi";
}

struct TVideo {
    int Width = 0, Height = 0;
    std::vector<std::string> Samples;  // each sample's bytes, as the file holds them
};

// The video samples of an AVI, read through AVIFile without a decompressor.
TVideo ReadSamples(const std::wstring& avi)
{
    TVideo video;
    ScopedAviFile file;
    ScopedAviStream stream;
    if (AVIFileOpenW(file.put(), avi.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0) != AVIERR_OK)
        return video;
    BITMAPINFOHEADER format{};
    LONG size = sizeof format;
    if (AVIStreamReadFormat(stream.get(), 0, &format, &size) != AVIERR_OK)
        return video;
    video.Width = format.biWidth;
    video.Height = format.biHeight;
    const LONG length = AVIStreamLength(stream.get());
    for (LONG n = 0; n < length; ++n) {
        LONG bytes = 0;
        AVIStreamRead(stream.get(), n, 1, nullptr, 0, &bytes, nullptr);
        std::string sample(size_t(bytes), '\0');
        AVIStreamRead(stream.get(), n, 1, sample.data(), bytes, nullptr, nullptr);
        video.Samples.push_back(std::move(sample));
    }
    return video;
}

// The reference stream's input format for a picture of width × height, as
// the converter writes it, with biSizeImage the record's size.
BITMAPINFOHEADER ReferenceInput(int width, int height, const std::string& record)
{
    BITMAPINFOHEADER in = RgbFormat(width, height, 24);
    in.biCompression = kTrnx;
    in.biSizeImage = DWORD(record.size());
    return in;
}

// The frames of an AVI's video through AVIFile in one output form.
class TAviFrames {
public:
    TAviFrames(const std::wstring& avi, const BITMAPINFOHEADER& wanted) : wanted_(wanted)
    {
        if (AVIFileOpenW(file_.put(), avi.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK ||
            AVIFileGetStream(file_.get(), stream_.put(), streamtypeVIDEO, 0) != AVIERR_OK)
            return;
        frames_.reset(AVIStreamGetFrameOpen(stream_.get(), &wanted_));
    }
    bool Opened() const { return bool(frames_); }
    // The picture bytes of `frame`; false when AVIFile gives nothing.
    bool Get(long frame, std::string& bits)
    {
        const auto* header = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames_.get(), frame));
        if (!header)
            return false;
        const auto* data = reinterpret_cast<const char*>(header) + header->biSize;
        bits.assign(data, header->biSizeImage);
        return true;
    }

private:
    BITMAPINFOHEADER wanted_;
    ScopedAviFile file_;
    ScopedAviStream stream_;
    ScopedAviGetFrame frames_;
};

std::vector<long> InOrder(long count)
{
    std::vector<long> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

std::vector<long> Backwards(long count)
{
    auto order = InOrder(count);
    std::reverse(order.begin(), order.end());
    return order;
}

std::vector<long> AtRandom(long count)
{
    auto order = InOrder(count);
    std::mt19937 random(20240611);  // fixed: a failure repeats
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

// Whether `bits` (24-bit, bottom-up or top-down) is the codec's error
// picture: mostly its dark background, no stale pixel left.
bool IsErrorPicture(const std::string& bits, int width, int height)
{
    const LONG stride = Stride(width, 24);
    if (bits.size() != size_t(stride) * height)
        return false;
    long background = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const char* p = bits.data() + size_t(y) * stride + size_t(x) * 3;
            if (std::memcmp(p, kStale, 3) == 0)
                return false;
            background += std::memcmp(p, kBackground, 3) == 0;
        }
    return background * 2 > long(width) * height;
}

// A reference record: the frame number (64 bits), the path's length (16
// bits) and the path, little-endian.
std::string Record(int64_t frame, const std::string& path)
{
    std::string record;
    for (int i = 0; i < 8; ++i)
        record += char(uint64_t(frame) >> (8 * i));
    record += char(path.size() & 0xFF);
    record += char(path.size() >> 8);
    return record + path;
}

// One record decoded directly into a picture of the fixture plug-in's size.
LRESULT DecodeRecord(TDirectDriver& driver, DWORD_PTR id, const std::string& record, std::string& picture)
{
    return driver.Decode(id, ReferenceInput(kFixtureWidth, kFixtureHeight, record), record, kFixtureWidth,
                         kFixtureHeight, picture);
}

// The frame servers this process started that still run.
std::vector<DWORD> ServerProcesses()
{
    std::vector<DWORD> found;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return found;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, L"tarnixsrv.exe") == 0)
            found.push_back(entry.th32ProcessID);
    return found;
}

class Codec64 : public ::testing::Test {
protected:
    Codec64()
    {
        AVIFileInit();
        // As a user installs it: the DLL's full path (without spaces: the
        // driver loader cuts the value at the first one) in the 64-bit view.
        SetMachineValue(kDrivers32, L"vidc.trnx", CodecFolder(L"codec64") + L"tarnixrc.dll", KEY_WOW64_64KEY);
    }
    ~Codec64() override { AVIFileExit(); }

    struct TExports {
        std::wstring Reference, Plain;
    };
    // The reference and plain AVIs of `sources`, written by the converter.
    std::vector<TExports> Export(const std::vector<std::wstring>& sources)
    {
        const std::wstring reference = dir.File(L"reference"), plain = dir.File(L"plain");
        CreateDirectoryW(reference.c_str(), nullptr);
        CreateDirectoryW(plain.c_str(), nullptr);
        EXPECT_EQ(Convert(sources, reference, false), 0u) << "the converter's reference run";
        EXPECT_EQ(Convert(sources, plain, true), 0u) << "the converter's plain run";
        std::vector<TExports> exports;
        for (const std::wstring& source : sources)
            exports.push_back({reference + L"\\" + OutputName(source), plain + L"\\" + OutputName(source)});
        return exports;
    }

    std::wstring PatternSource(const std::wstring& name, int width, int height, int frames)
    {
        const std::wstring path = dir.File(name);
        WriteFileBytes(path, testpattern::Text(testpattern::VideoPattern(width, height, frames, 25)));
        return path;
    }

    std::wstring Movie(const std::wstring& name, const std::string& codec, const std::string& container)
    {
        MovieRecipe recipe;
        recipe.VideoCodec = codec;
        recipe.Width = 160;
        recipe.Height = 128;
        recipe.Frames = 20;
        recipe.AudioCodec = "";
        recipe.Container = container;
        return MakeMovie(dir, name, recipe);
    }

    TempDir dir;
};

TEST_F(Codec64, TheProcessIs64BitAndTheCodecIsTheRegistered64BitDll)
{
    ASSERT_EQ(sizeof(void*), 8u);
    HIC hic = ICOpen(ICTYPE_VIDEO, kTrnx, ICMODE_DECOMPRESS);
    ASSERT_NE(hic, nullptr) << "the 64-bit driver loader did not open the registered codec";
    ICINFO info{};
    EXPECT_EQ(ICGetInfo(hic, &info, sizeof info), sizeof info);
    EXPECT_STREQ(info.szDescription, L"Tarnix Reader Codec");
    const HMODULE loaded = GetModuleHandleW(L"tarnixrc.dll");
    ASSERT_NE(loaded, nullptr);
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(loaded, path, MAX_PATH), 0u);
    EXPECT_EQ(_wcsicmp(path, (CodecFolder(L"codec64") + L"tarnixrc.dll").c_str()), 0) << Narrow(path);
    ICClose(hic);
}

TEST_F(Codec64, SourcesThroughTheServerEqualThePlainExportInEveryOrderAndForm)
{
    const std::vector<std::wstring> sources = {PatternSource(L"pattern.tpat", 37, 21, 12),
                                               Movie(L"mjpeg.avi", "mjpeg", "avi"),
                                               Movie(L"mpeg1.mpg", "mpeg1video", "mpeg")};
    for (const auto& source : sources)
        ASSERT_FALSE(source.empty());
    const auto exports = Export(sources);
    struct TForm {
        int BitCount;
        bool TopDown;
    };
    for (const TExports& e : exports) {
        SCOPED_TRACE(Narrow(e.Reference));
        const TVideo plain = ReadSamples(e.Plain);
        ASSERT_GT(plain.Samples.size(), 0u);
        const long count = long(plain.Samples.size());
        for (const TForm form : {TForm{24, false}, TForm{24, true}, TForm{32, false}}) {
            SCOPED_TRACE(std::to_string(form.BitCount) + (form.TopDown ? " top-down" : " bottom-up"));
            const BITMAPINFOHEADER wanted =
                RgbFormat(plain.Width, form.TopDown ? -plain.Height : plain.Height, form.BitCount);
            for (const auto& order : {InOrder(count), AtRandom(count), Backwards(count)}) {
                TAviFrames frames(e.Reference, wanted);
                ASSERT_TRUE(frames.Opened());
                for (long frame : order) {
                    std::string bits;
                    ASSERT_TRUE(frames.Get(frame, bits)) << "frame " << frame;
                    ASSERT_EQ(bits, ConvertPlain(plain.Samples[size_t(frame)], plain.Width, plain.Height,
                                                 form.BitCount, form.TopDown))
                        << "frame " << frame;
                }
            }
        }
    }
}

// Two threads, each with its own instance on its own AVI, decoding at once.
struct TThreadWork {
    std::wstring Reference;
    TVideo Plain;
    HANDLE Start = nullptr;
    long Right = 0, Wrong = 0;
};

unsigned __stdcall DecodeAll(void* argument)
{
    auto* work = static_cast<TThreadWork*>(argument);
    try {
        const TComScope com;  // AVIFile's streams are COM objects
        const BITMAPINFOHEADER wanted = RgbFormat(work->Plain.Width, work->Plain.Height, 24);
        TAviFrames frames(work->Reference, wanted);
        WaitForSingleObject(work->Start, INFINITE);
        for (long frame : Backwards(long(work->Plain.Samples.size()))) {
            std::string bits;
            const bool right = frames.Opened() && frames.Get(frame, bits) && bits == work->Plain.Samples[size_t(frame)];
            (right ? work->Right : work->Wrong)++;
        }
    } catch (...) {
        work->Wrong++;
    }
    return 0;
}

TEST_F(Codec64, TwoInstancesOnTwoThreadsAtOnce)
{
    const auto exports =
        Export({PatternSource(L"one.tpat", 48, 32, 15), Movie(L"two.avi", "mjpeg", "avi")});
    ScopedHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(start);
    TThreadWork work[2];
    for (int i = 0; i < 2; ++i) {
        work[i].Reference = exports[size_t(i)].Reference;
        work[i].Plain = ReadSamples(exports[size_t(i)].Plain);
        work[i].Start = start.get();
        ASSERT_GT(work[i].Plain.Samples.size(), 0u);
    }
    ScopedHandle threads[2] = {StartThread(&DecodeAll, &work[0]), StartThread(&DecodeAll, &work[1])};
    SetEvent(start.get());
    for (const ScopedHandle& thread : threads)
        ASSERT_EQ(WaitForSingleObject(thread.get(), kGenerousMs), WAIT_OBJECT_0);
    for (const TThreadWork& w : work) {
        EXPECT_EQ(w.Wrong, 0) << Narrow(w.Reference);
        EXPECT_EQ(w.Right, long(w.Plain.Samples.size())) << Narrow(w.Reference);
    }
}

TEST_F(Codec64, TheServerIsFoundBesideTheCodecElseInTheInstallDirOfThe64BitView)
{
    const std::wstring source = dir.File(L"source.fxa");
    WriteFileBytes(source, "fixture");
    TInstallDirs installDirs;
    TDirectDriver driver(CodecFolder(L"codec64-alone") + L"tarnixrc.dll");
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    std::string picture;
    // No server beside the codec, none in the 64-bit view's folder: the one
    // in the 32-bit view's folder is not the 64-bit codec's.
    ASSERT_NO_FATAL_FAILURE(installDirs.Set(L"", CodecFolder(L"codec64-hang")));
    for (int frame : {0, 1}) {
        EXPECT_EQ(DecodeRecord(driver, id, Record(frame, Narrow(source)), picture),
                  ICERR_ERROR);
        EXPECT_TRUE(IsErrorPicture(picture, kFixtureWidth, kFixtureHeight)) << "frame " << frame;
    }
    EXPECT_TRUE(ServerProcesses().empty());
    driver.Send(id, DRV_CLOSE, 0, 0);
    // The 64-bit view names the folder with the server and the plug-in; an
    // instance reads the folders at its open.
    ASSERT_NO_FATAL_FAILURE(installDirs.Set(CodecFolder(L"codec64-hang"), L""));
    const DWORD_PTR next = driver.Open();
    ASSERT_NE(next, 0u);
    EXPECT_EQ(DecodeRecord(driver, next, Record(2, Narrow(source)), picture), ICERR_OK);
    EXPECT_EQ(picture, std::string(size_t(kFixtureWidth * 3 * kFixtureHeight), char(2)));
    EXPECT_EQ(ServerProcesses().size(), 1u);
    driver.Send(next, DRV_CLOSE, 0, 0);
}

TEST_F(Codec64, AServerKilledDuringAFrameCostsThatFrameAndTheNextIsRight)
{
    const std::wstring source = dir.File(L"source.fxa");
    WriteFileBytes(source, "fixture");
    // A limit that the test's own time limit would meet first: the death
    // is seen at once, not at the limit.
    ScratchRegistry user;
    user.Redirect(HKEY_CURRENT_USER);
    ScopedRegKey settings;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTarnixKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, settings.put(),
                              nullptr),
              ERROR_SUCCESS);
    const DWORD limitMs = 3600000;
    ASSERT_EQ(RegSetValueExW(settings.get(), L"ServerTimeoutMs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&limitMs),
                             sizeof limitMs),
              ERROR_SUCCESS);
    TDirectDriver driver(CodecFolder(L"codec64-hang") + L"tarnixrc.dll");
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    std::string picture;
    ASSERT_EQ(DecodeRecord(driver, id, Record(1, Narrow(source)), picture), ICERR_OK);
    const auto servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    ScopedHandle server(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, servers[0]));
    ASSERT_TRUE(server);
    // The kill comes while frame 3 hangs in the plug-in (or before it
    // reaches it): either way that one frame is lost.
    struct TKill {
        HANDLE Server;
    } kill{server.get()};
    ScopedHandle killer = StartThread(
        [](void* argument) -> unsigned {
            Sleep(300);
            TerminateProcess(static_cast<TKill*>(argument)->Server, 9);
            return 0;
        },
        &kill);
    const LRESULT hung = DecodeRecord(driver, id, Record(kHangingFrame, Narrow(source)), picture);
    WaitForSingleObject(killer.get(), INFINITE);
    EXPECT_EQ(hung, ICERR_ERROR);
    EXPECT_TRUE(IsErrorPicture(picture, kFixtureWidth, kFixtureHeight));
    ASSERT_EQ(DecodeRecord(driver, id, Record(4, Narrow(source)), picture), ICERR_OK);
    EXPECT_EQ(picture, std::string(size_t(kFixtureWidth * 3 * kFixtureHeight), char(4)));
    driver.Send(id, DRV_CLOSE, 0, 0);
}

TEST_F(Codec64, NetworkUrlAndRelativeSourcesGiveTheServersErrorPicture)
{
    // The 64-bit codec leaves the path to the 32-bit server, whose policy
    // refuses these before anything opens them; the picture says why.
    const std::wstring source = PatternSource(L"real.tpat", 320, 240, 3);
    TDirectDriver driver(CodecFolder(L"codec64") + L"tarnixrc.dll");
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    using namespace tarnix::codec;
    struct Case {
        std::wstring path;
        std::wstring message;
    };
    const Case cases[] = {
        {L"\\\\127.0.0.1\\share\\real.tpat", Format(kMsgNetwork, {L"127.0.0.1", L"\\\\127.0.0.1\\share\\real.tpat"})},
        {L"http://127.0.0.1:1/real.avi", Format(kMsgUrl, {L"http://127.0.0.1:1/real.avi"})},
        {L"real.tpat", Format(kMsgRelativePath, {L"real.tpat"})},
        {source + L":x", Format(kMsgStream, {source + L":x"})},
    };
    TOutputLayout layout;
    layout.Width = 320;
    layout.Height = 240;
    layout.Stride = uint32_t(Stride(320, 24));
    layout.Bytes = layout.Stride * 240;
    std::string picture;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        const std::string record = Record(1, Narrow(c.path));
        EXPECT_EQ(driver.Decode(id, ReferenceInput(320, 240, record), record, 320, 240, picture), ICERR_ERROR);
        std::string expected(layout.Bytes, '\0');
        WriteErrorPicture(c.message, layout, reinterpret_cast<uint8_t*>(expected.data()));
        EXPECT_TRUE(picture == expected) << "not the error picture of: " << Narrow(c.message);
    }
    // The source itself plays.
    const std::string record = Record(1, Narrow(source));
    EXPECT_EQ(driver.Decode(id, ReferenceInput(320, 240, record), record, 320, 240, picture), ICERR_OK);
    driver.Send(id, DRV_CLOSE, 0, 0);
}

} // namespace
} // namespace tarnix::test
