// The codec reading through its frame server (tarnixsrv.exe): started at
// the first frame only, one per client process for all its instances, gone
// with its client and after its last channel; a server that is killed,
// crashes in a plug-in or hangs costs one error picture and the next frame
// is right; a missing server gives error pictures and no hang.
#include "CodecFixture.h"
#include "ProcessCounts.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include <tlhelp32.h>

namespace tarnix::test {
namespace {

constexpr int kWidth = 16, kHeight = 8;  // the fixture plug-ins' picture
// Far more than any step of these tests takes; a wait that reaches it has
// failed.
constexpr DWORD kGenerousMs = 30000;

ScopedHandle OpenServer(DWORD id)
{
    return ScopedHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
}

// Waits (bounded) until no server of this process runs.
bool ServersEnd(DWORD limitMs)
{
    for (DWORD waited = 0; waited < limitMs; waited += 50) {
        if (ServerProcesses().empty())
            return true;
        Sleep(50);
    }
    return ServerProcesses().empty();
}

class CodecServer : public CodecFixture {
protected:
    // A folder with copies of the codec and the server and the fixture
    // plug-in `fixture` beside them (where the codec looks for *.rxp and
    // hands the folder to its server), and a source file for it.
    void UseFixtureFolder(const std::wstring& fixture)
    {
        ASSERT_TRUE(CopyFileW((BinDir() + L"tarnixrc.dll").c_str(), folder.File(L"tarnixrc-copy.dll").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW((BinDir() + L"tarnixsrv.exe").c_str(), folder.File(L"tarnixsrv.exe").c_str(), FALSE));
        ASSERT_TRUE(
            CopyFileW((BinDir() + L"fixtures\\" + fixture).c_str(), folder.File(fixture).c_str(), FALSE));
        source = dir.File(L"source.fxa");
        WriteFileBytes(source, "fixture");
    }

    LRESULT Decode(TDirectDriver& driver, DWORD_PTR id, int64_t frame, std::string& picture)
    {
        const std::string record = Record(frame, Narrow(source));
        return driver.Decode(id, ReferenceFormat(kWidth, kHeight, DWORD(record.size())), record, kWidth, kHeight,
                             picture);
    }

    static std::string FixtureFrame(int frame) { return std::string(size_t(kWidth * 3 * kHeight), char(frame)); }

    TempDir folder;
    std::wstring source;
};

TEST_F(CodecServer, StartsAtTheFirstFrameOnlyAndServesEveryInstanceOfTheProcess)
{
    const auto exports = Export(PatternSource(dir, L"first.tpat", 64, 48, 8));
    const auto plain = VideoSamples(exports.plain);
    const auto records = VideoSamples(exports.reference);
    TDecoder a, b;
    ASSERT_TRUE(a.Handle() && b.Handle());
    BITMAPINFOHEADER in = ReferenceFormat(64, 48, DWORD(records[2].size()));
    BITMAPINFOHEADER out = RgbFormat(64, 48, 24);
    EXPECT_EQ(ICDecompressQuery(a.Handle(), &in, &out), ICERR_OK);
    BITMAPINFOHEADER format{};
    EXPECT_EQ(ICDecompressGetFormat(a.Handle(), &in, &format), ICERR_OK);
    EXPECT_EQ(ICDecompressBegin(a.Handle(), &in, &out), ICERR_OK);
    EXPECT_TRUE(ServerProcesses().empty());

    std::string picture;
    ASSERT_EQ(a.Decode(in, records[2].data(), out, picture), ICERR_OK);
    EXPECT_EQ(picture, plain[2]);
    ASSERT_EQ(ServerProcesses().size(), 1u);
    ASSERT_EQ(b.Decode(in, records[2].data(), out, picture), ICERR_OK);
    EXPECT_EQ(picture, plain[2]);
    EXPECT_EQ(ServerProcesses().size(), 1u);
}

// The server keeps the last picture it answered and, while frames come in
// order, reads the next one ahead: whatever the client asks for next (the
// frame read ahead in another output form, the same frame again, a jump
// back, past the end) it gets exactly that frame in exactly that form.
TEST_F(CodecServer, FramesReadAheadOrKeptAreOnlyGivenForTheSameFrameAndForm)
{
    constexpr int kW = 40, kH = 30, kFrames = 8;
    const std::wstring source = PatternSource(dir, L"ahead.tpat", kW, kH, kFrames);
    const auto plain = VideoSamples(Export(source).plain);
    ASSERT_EQ(plain.size(), size_t(kFrames));
    struct Step {
        int frame, bitCount;
        bool topDown;
    };
    const Step steps[] = {
        {0, 24, false}, {1, 24, false}, {2, 24, false},  // in order: frame 3 is read ahead
        {3, 24, true},                                   // that frame the other way up
        {4, 24, true},  {5, 24, true},                   // in order, that way up
        {5, 24, false},                                  // the kept frame the other way up
        {6, 32, false},                                  // the frame read ahead in another size of pixel
        {7, 32, false}, {7, 32, false},                  // the last frame, nothing past it, and again
        {2, 32, false}, {3, 32, false},                  // a jump back, then in order
        {4, 32, true},  {0, 24, false},
    };
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    for (const Step& step : steps) {
        SCOPED_TRACE("frame " + std::to_string(step.frame) + ", " + std::to_string(step.bitCount) + " bits" +
                     (step.topDown ? " top-down" : ""));
        const std::string record = Record(step.frame, Narrow(source));
        const BITMAPINFOHEADER out = RgbFormat(kW, step.topDown ? -kH : kH, step.bitCount);
        std::string bits;
        ASSERT_EQ(decoder.Decode(ReferenceFormat(kW, kH, DWORD(record.size())), record.data(), out, bits), ICERR_OK);
        EXPECT_TRUE(bits == ConvertPlain(plain[size_t(step.frame)], kW, kH, step.bitCount, step.topDown));
    }
    EXPECT_EQ(ServerProcesses().size(), 1u);
}

TEST_F(CodecServer, AServerKilledBetweenFramesIsReplacedAtTheNextFrame)
{
    const auto exports = Export(PatternSource(dir, L"killed.tpat", 64, 48, 8));
    const auto plain = VideoSamples(exports.plain);
    TAviFrames frames(exports.reference);
    ASSERT_TRUE(frames.Opened());
    BITMAPINFOHEADER header;
    std::string bits;
    ASSERT_TRUE(frames.Get(1, header, bits));
    EXPECT_EQ(bits, plain[1]);
    const auto servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    ScopedHandle first = OpenServer(servers[0]);
    ASSERT_TRUE(TerminateProcess(first.get(), 9));
    ASSERT_EQ(WaitForSingleObject(first.get(), kGenerousMs), WAIT_OBJECT_0);

    for (long frame : {5L, 2L, 7L}) {
        ASSERT_TRUE(frames.Get(frame, header, bits));
        EXPECT_EQ(bits, plain[size_t(frame)]) << "frame " << frame;
    }
    const auto now = ServerProcesses();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], servers[0]);
}

TEST_F(CodecServer, APluginCrashOnAThreadOfItsOwnCostsOneErrorPicture)
{
    ASSERT_NO_FATAL_FAILURE(UseFixtureFolder(L"threadfault.rxp"));
    // No limit to fall back on: only the crashed server's end, seen at
    // once, gives the frame back.
    SetCodecSetting(L"ServerTimeoutMs", 3600000);
    TDirectDriver driver(folder.File(L"tarnixrc-copy.dll"));
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    std::string picture;
    ASSERT_EQ(Decode(driver, id, 1, picture), ICERR_OK);
    EXPECT_EQ(picture, FixtureFrame(1));
    // Frame 3 faults on the plug-in's own thread: the server ends, this
    // process goes on.
    EXPECT_EQ(Decode(driver, id, 3, picture), ICERR_ERROR);
    EXPECT_TRUE(IsErrorPicture(picture, kWidth, kHeight, 24));
    for (int frame : {2, 4, 0}) {
        ASSERT_EQ(Decode(driver, id, frame, picture), ICERR_OK) << "frame " << frame;
        EXPECT_EQ(picture, FixtureFrame(frame));
    }
    driver.Send(id, DRV_CLOSE, 0, 0);
}

TEST_F(CodecServer, AHangingPluginIsEndedAtTheLimitAndTheNextFrameIsRight)
{
    ASSERT_NO_FATAL_FAILURE(UseFixtureFolder(L"hang.rxp"));
    SetCodecSetting(L"ServerTimeoutMs", 1500);
    TDirectDriver driver(folder.File(L"tarnixrc-copy.dll"));
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    std::string picture;
    ASSERT_EQ(Decode(driver, id, 1, picture), ICERR_OK);
    const auto hung = ServerProcesses();
    ASSERT_EQ(hung.size(), 1u);
    EXPECT_EQ(Decode(driver, id, 3, picture), ICERR_ERROR);
    EXPECT_TRUE(IsErrorPicture(picture, kWidth, kHeight, 24));
    EXPECT_EQ(ServerProcesses().size(), 0u) << "the hanging server was left running";
    ASSERT_EQ(Decode(driver, id, 2, picture), ICERR_OK);
    EXPECT_EQ(picture, FixtureFrame(2));
    driver.Send(id, DRV_CLOSE, 0, 0);
}

TEST_F(CodecServer, AServerThatDiesDuringAFrameIsSeenBeforeTheLimit)
{
    ASSERT_NO_FATAL_FAILURE(UseFixtureFolder(L"hang.rxp"));
    // A limit that the test's own time limit would meet first.
    SetCodecSetting(L"ServerTimeoutMs", 3600000);
    TDirectDriver driver(folder.File(L"tarnixrc-copy.dll"));
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    std::string picture;
    ASSERT_EQ(Decode(driver, id, 1, picture), ICERR_OK);
    const auto servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    ScopedHandle server = OpenServer(servers[0]);
    ASSERT_TRUE(server);
    std::thread killer([&] {
        Sleep(300);  // the frame below is in the plug-in by then, or the kill comes first: either way one picture
        TerminateProcess(server.get(), 9);
    });
    const LRESULT hung = Decode(driver, id, 3, picture);
    killer.join();
    EXPECT_EQ(hung, ICERR_ERROR);
    EXPECT_TRUE(IsErrorPicture(picture, kWidth, kHeight, 24));
    ASSERT_EQ(Decode(driver, id, 4, picture), ICERR_OK);
    EXPECT_EQ(picture, FixtureFrame(4));
    driver.Send(id, DRV_CLOSE, 0, 0);
}

TEST_F(CodecServer, AMissingServerGivesErrorPicturesAndNoHang)
{
    // The codec alone in a folder, no installed converter to look in.
    ASSERT_TRUE(CopyFileW((BinDir() + L"tarnixrc.dll").c_str(), folder.File(L"tarnixrc-alone.dll").c_str(), FALSE));
    ScratchRegistry machine;
    machine.Redirect(HKEY_LOCAL_MACHINE);
    const auto exports = Export(PatternSource(dir, L"missing.tpat", 24, 16, 4));
    const auto records = VideoSamples(exports.reference);
    TDirectDriver driver(folder.File(L"tarnixrc-alone.dll"));
    ASSERT_TRUE(driver.Loaded());
    const DWORD_PTR id = driver.Open();
    ASSERT_NE(id, 0u);
    std::string picture;
    for (int frame : {0, 1}) {
        const std::string& record = records[size_t(frame)];
        EXPECT_EQ(driver.Decode(id, ReferenceFormat(24, 16, DWORD(record.size())), record, 24, 16, picture), ICERR_ERROR);
        EXPECT_TRUE(IsErrorPicture(picture, 24, 16, 24));
    }
    EXPECT_TRUE(ServerProcesses().empty());
    driver.Send(id, DRV_CLOSE, 0, 0);
}

TEST_F(CodecServer, TheServerEndsAfterItsLastChannelCloses)
{
    const auto exports = Export(PatternSource(dir, L"idle.tpat", 32, 16, 4));
    {
        TAviFrames frames(exports.reference);
        BITMAPINFOHEADER header;
        std::string bits;
        ASSERT_TRUE(frames.Get(1, header, bits));
        ASSERT_EQ(ServerProcesses().size(), 1u);
    }
    EXPECT_TRUE(ServersEnd(kGenerousMs));
}

TEST_F(CodecServer, TheServerEndsWithItsClient)
{
    const auto exports = Export(PatternSource(dir, L"client.tpat", 32, 16, 4));
    std::wstring command = L"\"" + BinDir() + L"tarnixrc_client.exe\" \"" + exports.reference + L"\"";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started));
    ScopedHandle client(started.hProcess), thread(started.hThread);
    // The client's server, once the client has read its first frame.
    DWORD serverId = 0;
    for (DWORD waited = 0; waited < kGenerousMs && !serverId; waited += 50) {
        ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
            if (entry.th32ParentProcessID == started.dwProcessId && _wcsicmp(entry.szExeFile, L"tarnixsrv.exe") == 0)
                serverId = entry.th32ProcessID;
        if (!serverId)
            Sleep(50);
    }
    ASSERT_NE(serverId, 0u) << "the client started no server";
    ScopedHandle server = OpenServer(serverId);
    ASSERT_TRUE(server);
    ASSERT_EQ(WaitForSingleObject(client.get(), 0), WAIT_TIMEOUT) << "the client must still run";
    ASSERT_TRUE(TerminateProcess(client.get(), 9));
    constexpr DWORD kGoneMs = 2000;
    EXPECT_EQ(WaitForSingleObject(server.get(), kGoneMs), WAIT_OBJECT_0);
    if (WaitForSingleObject(server.get(), 0) != WAIT_OBJECT_0)
        TerminateProcess(server.get(), 1);
}

TEST_F(CodecServer, OpenCloseCyclesLeaveNoServersHandlesOrThreads)
{
    const auto exports = Export(PatternSource(dir, L"cycles.tpat", 64, 48, 10));
    const auto plain = VideoSamples(exports.plain);
    auto cycle = [&] {
        TAviFrames frames(exports.reference);
        ASSERT_TRUE(frames.Opened());
        BITMAPINFOHEADER header;
        std::string bits;
        ASSERT_TRUE(frames.Get(3, header, bits));
        EXPECT_EQ(bits, plain[3]);
    };
    cycle();
    const ProcessCounts start = SettledCounts(CountThreads());
    const size_t startBytes = PrivateBytes();
    constexpr int kCycles = 300;
    for (int i = 0; i < kCycles; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    EXPECT_LE(ServerProcesses().size(), 1u);
    const ProcessCounts after = SettledCounts(start.threads);
    const size_t afterBytes = PrivateBytes();
    std::printf("%d cycles through the server: handles %d -> %d, threads %d -> %d, private bytes %zu -> %zu\n",
                kCycles, start.handles, after.handles, start.threads, after.threads, startBytes, afterBytes);
    EXPECT_LE(after.threads, start.threads);
    EXPECT_LE(after.handles, start.handles + 2);
    constexpr size_t kSlackBytes = 2 << 20;
    EXPECT_LE(afterBytes, startBytes + kSlackBytes);
    EXPECT_TRUE(ServersEnd(kGenerousMs));
}

} // namespace
} // namespace tarnix::test
