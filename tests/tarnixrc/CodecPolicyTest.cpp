// The sources a reference AVI may make the codec open, through the real DLL
// in the player's process and through the frame server: records naming a
// share of this Wine prefix (\\127.0.0.1\share), URLs (with a loopback
// listener that counts connections), devices behind a folder and a colon,
// streams, relative paths and a reference AVI hidden behind padding each
// give the error picture that says why, drawn as the codec draws it, and
// reach nothing; with the setting that allows the server, the share's
// source plays. Frames alternating between two DirectShow sources keep
// both open (memory and handles stay flat); a source that falls out of the
// kept ones leaves no more behind than the reader's own open and close; a
// source named outside the ANSI code page plays; and the DirectShow reader
// on its own hands only files to the platform's source filters.
// Winsock before windows.h, which the fixture brings.
#include <winsock2.h>

#include "CodecFixture.h"
#include "MovieFiles.h"
#include "ProcessCounts.h"
#include "TestPattern.h"

#include "CodecMessages.h"
#include "CodecSettings.h"
#include "TCodecInstance.h"
#include "ErrorPicture.h"
#include "dsreader/DirectShowPlugin.h"
#include "export/ExportFormats.h"

#include <tarnix/Format.h>
#include <tarnix/TextConversion.h>

#include <gtest/gtest.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace tarnix::test {
namespace {

using namespace tarnix::codec;

constexpr int kWidth = 320, kHeight = 240;  // room for the longest line, wrapped

// A TCP listener on 127.0.0.1 that counts the connections it accepts.
class LoopbackListener {
public:
    LoopbackListener()
    {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        int size = sizeof address;
        if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, SOMAXCONN) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Accept(); });
    }
    ~LoopbackListener()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
        if (started_)
            WSACleanup();
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    void Accept()
    {
        while (!stop_) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(socket_, &set);
            timeval wait{0, 50000};
            if (::select(0, &set, nullptr, nullptr, &wait) == 1) {
                const SOCKET client = ::accept(socket_, nullptr, nullptr);
                if (client != INVALID_SOCKET) {
                    ++connections_;
                    closesocket(client);
                }
            }
        }
    }

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// \\server\share of this Wine prefix: Wine finds \\server\share\x at
// $WINEPREFIX/dosdevices/unc/server/share/x, so a folder there is the share.
class MappedShare {
public:
    MappedShare(const std::wstring& server, const std::wstring& share) : server_(server), share_(share)
    {
        wchar_t prefix[MAX_PATH] = {};
        const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return;
        std::wstring folder = L"Z:" + std::wstring(prefix) + L"\\dosdevices\\unc";
        for (wchar_t& c : folder)
            if (c == L'/')
                c = L'\\';
        for (const std::wstring& part : {std::wstring(), L"\\" + server, L"\\" + server + L"\\" + share}) {
            CreateDirectoryW((folder + part).c_str(), nullptr);
        }
        folder_ = folder + L"\\" + server + L"\\" + share;
        if (GetFileAttributesW(folder_.c_str()) == INVALID_FILE_ATTRIBUTES)
            folder_.clear();
    }
    ~MappedShare()
    {
        if (folder_.empty())
            return;
        for (const std::wstring& file : files_)
            DeleteFileW((folder_ + L"\\" + file).c_str());
        RemoveDirectoryW(folder_.c_str());
        RemoveDirectoryW(folder_.substr(0, folder_.rfind(L'\\')).c_str());  // when no other test uses it
    }
    bool Mapped() const { return !folder_.empty(); }
    // Puts `bytes` into the share as `name`; its UNC path.
    std::wstring Put(const std::wstring& name, const std::string& bytes)
    {
        WriteFileBytes(folder_ + L"\\" + name, bytes);
        files_.push_back(name);
        return Unc(name);
    }
    std::wstring Unc(const std::wstring& name) const { return L"\\\\" + server_ + L"\\" + share_ + L"\\" + name; }

private:
    std::wstring server_, share_, folder_;
    std::vector<std::wstring> files_;
};

// The error picture of `message`, as the codec draws it, in the 24-bit
// bottom-up form the tests decode into.
std::string ExpectedPicture(const std::wstring& message)
{
    TOutputLayout layout;
    layout.Width = kWidth;
    layout.Height = kHeight;
    layout.BitCount = 24;
    layout.Stride = uint32_t(Stride(kWidth, 24));
    layout.Bytes = layout.Stride * uint32_t(kHeight);
    std::string bits(layout.Bytes, '\0');
    WriteErrorPicture(message, layout, reinterpret_cast<uint8_t*>(bits.data()));
    return bits;
}

void SetStringSetting(const wchar_t* name, const std::wstring& value)
{
    ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnix", 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void ClearNetworkSettings()
{
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnix", 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key.get(), kAllowedServersValue);
    RegDeleteValueW(key.get(), kAllowNetworkValue);
}

// The private bytes of another process (the frame server).
size_t PrivateBytesOf(DWORD processId)
{
    ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!process || !GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                          sizeof counters))
        return 0;
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;  // as PrivateBytes does
}

// Restores the current folder when it goes.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder)
    {
        wchar_t before[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, before);
        before_ = before;
        SetCurrentDirectoryW(folder.c_str());
    }
    ~CurrentFolder() { SetCurrentDirectoryW(before_.c_str()); }

private:
    std::wstring before_;
};

class CodecPolicy : public CodecFixture, public ::testing::WithParamInterface<bool> {
protected:
    CodecPolicy() : share(L"127.0.0.1", L"tarnix" + std::to_wstring(GetCurrentProcessId()))
    {
        SetCodecSetting(L"InProcess", GetParam() ? 1 : 0);
    }

    // Decodes frame `frame` of the record naming `path` on `decoder`.
    LRESULT Decode(TDecoder& decoder, const std::string& path, int64_t frame, std::string& picture)
    {
        const std::string record = Record(frame, path);
        return decoder.Decode(ReferenceFormat(kWidth, kHeight, DWORD(record.size())), record.data(),
                              RgbFormat(kWidth, kHeight, 24), picture);
    }

    MappedShare share;
};

TEST_P(CodecPolicy, RefusedSourcesGiveTheirErrorPictureAndReachNothing)
{
    ASSERT_TRUE(share.Mapped()) << "no dosdevices\\unc in WINEPREFIX";
    const std::string pattern = testpattern::Text(testpattern::VideoPattern(kWidth, kHeight, 5, 25));
    const std::wstring unc = share.Put(L"real.tpat", pattern);
    const std::wstring uncName = L"tarnix" + std::to_wstring(GetCurrentProcessId()) + L"\\real.tpat";
    // The share works: the file is there under its UNC name.
    ASSERT_NE(GetFileAttributesW(unc.c_str()), INVALID_FILE_ATTRIBUTES);

    const std::wstring good = PatternSource(dir, L"good.tpat", kWidth, kHeight, 5);
    CreateDirectoryW(dir.File(L"media").c_str(), nullptr);
    PatternSource(dir, L"media\\p.tpat", kWidth, kHeight, 5);
    const CurrentFolder current(dir.Path());  // where a relative path would open

    // A reference AVI with 70 KB of padding before its header list.
    const std::wstring reference = dir.File(L"reference.avi");
    ASSERT_EQ(ExportVideo(*list, good, reference, true), L"");
    std::string bytes = ReadFileBytes(reference);
    constexpr uint32_t kPadding = 70 * 1024;
    std::string junk = "JUNK" + std::string(4, '\0') + std::string(kPadding, '\0');
    for (int i = 0; i < 4; ++i)
        junk[4 + i] = char((kPadding >> (8 * i)) & 0xFF);
    bytes.insert(12, junk);
    const uint32_t riffSize = uint32_t(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((riffSize >> (8 * i)) & 0xFF);
    const std::wstring padded = dir.File(L"padded.avi");
    WriteFileBytes(padded, bytes);

    LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    const std::wstring port = std::to_wstring(listener.Port());
    const std::wstring tmp = dir.Path();

    struct Case {
        std::wstring path;
        std::wstring message;  // the error picture's line
    };
    const std::wstring denied = L"127.0.0.1";
    const Case cases[] = {
        {unc, Format(kMsgNetwork, {denied, unc})},
        {L"\\\\localhost\\" + uncName, Format(kMsgNetwork, {L"localhost", L"\\\\localhost\\" + uncName})},
        {L"//127.0.0.1/" + uncName, Format(kMsgNetwork, {denied, L"//127.0.0.1/" + uncName})},
        {L"\\\\?\\UNC\\127.0.0.1\\" + uncName, Format(kMsgNetwork, {denied, L"\\\\?\\UNC\\127.0.0.1\\" + uncName})},
        {L"http://127.0.0.1:" + port + L"/real.avi", Format(kMsgUrl, {L"http://127.0.0.1:" + port + L"/real.avi"})},
        {L"HTTP:\\\\127.0.0.1:" + port + L"\\real.avi", Format(kMsgUrl, {L"HTTP:\\\\127.0.0.1:" + port + L"\\real.avi"})},
        {L"file://127.0.0.1:" + port + L"/real.avi", Format(kMsgUrl, {L"file://127.0.0.1:" + port + L"/real.avi"})},
        {L"mms://127.0.0.1:" + port + L"/real", Format(kMsgUrl, {L"mms://127.0.0.1:" + port + L"/real"})},
        {L"rtsp://127.0.0.1:" + port + L"/real", Format(kMsgUrl, {L"rtsp://127.0.0.1:" + port + L"/real"})},
        {tmp + L"\\COM1:x", Format(kMsgDeviceName, {tmp + L"\\COM1:x"})},
        {tmp + L"\\NUL:x", Format(kMsgDeviceName, {tmp + L"\\NUL:x"})},
        {tmp + L"\\com1.avi:x", Format(kMsgDeviceName, {tmp + L"\\com1.avi:x"})},
        {tmp + L"\\COM1\\good.tpat", Format(kMsgDeviceName, {tmp + L"\\COM1\\good.tpat"})},
        {good + L":stream", Format(kMsgStream, {good + L":stream"})},
        {L"media\\p.tpat", Format(kMsgRelativePath, {L"media\\p.tpat"})},
        {L"good.tpat", Format(kMsgRelativePath, {L"good.tpat"})},
        {padded, Format(kMsgReferenceSource, {padded})},
    };

    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    std::string picture;
    // A good frame first: the server (when the frames go there) is up.
    ASSERT_EQ(Decode(decoder, Narrow(good), 1, picture), ICERR_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        const ULONGLONG start = GetTickCount64();
        EXPECT_NE(Decode(decoder, Narrow(c.path), 1, picture), ICERR_OK);
        // A hang check, not a speed goal: a refused path opens nothing, so
        // it answers at once (a device behind a colon used to block the
        // player for a minute).
        EXPECT_LT(GetTickCount64() - start, 1000u);
        EXPECT_TRUE(picture == ExpectedPicture(c.message)) << "not the error picture of: " << Narrow(c.message);
    }
    EXPECT_EQ(listener.Connections(), 0);
    // The good source still plays on the same instance.
    ASSERT_EQ(Decode(decoder, Narrow(good), 2, picture), ICERR_OK);
    EXPECT_FALSE(IsErrorPicture(picture, kWidth, kHeight, 24));
}

TEST_P(CodecPolicy, AnAllowedServersSourcePlays)
{
    ASSERT_TRUE(share.Mapped()) << "no dosdevices\\unc in WINEPREFIX";
    const std::wstring local = PatternSource(dir, L"real.tpat", kWidth, kHeight, 5);
    const std::wstring unc = share.Put(L"real.tpat", ReadFileBytes(local));
    const std::wstring plainAvi = dir.File(L"plain.avi");
    ASSERT_EQ(ExportVideo(*list, local, plainAvi, false), L"");
    const std::vector<std::string> plain = VideoSamples(plainAvi);
    ASSERT_EQ(plain.size(), 5u);

    struct Case {
        const wchar_t* setting;
        std::wstring value;  // a DWORD setting when empty
        bool plays;
    };
    const Case cases[] = {
        {kAllowedServersValue, L"fileserver; 127.0.0.1", true},
        {kAllowedServersValue, L"127.0.0.10,localhost", false},
        {kAllowNetworkValue, L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.setting) + " " + Narrow(c.value));
        ClearNetworkSettings();  // each case with only its own setting
        if (c.value.empty())
            SetCodecSetting(c.setting, 1);
        else
            SetStringSetting(c.setting, c.value);
        TDecoder decoder;
        ASSERT_TRUE(decoder.Handle());
        std::string picture;
        for (int64_t frame : {3, 0, 4}) {
            const LRESULT result = Decode(decoder, Narrow(unc), frame, picture);
            if (c.plays) {
                EXPECT_EQ(result, ICERR_OK);
                EXPECT_TRUE(picture == plain[size_t(frame)]) << "frame " << frame;
            } else {
                EXPECT_NE(result, ICERR_OK);
                EXPECT_TRUE(picture == ExpectedPicture(Format(kMsgNetwork, {L"127.0.0.1", unc})));
            }
        }
    }
}

TEST_P(CodecPolicy, FramesAlternatingBetweenTwoSourcesKeepBothOpen)
{
    MovieRecipe recipe;  // 160x128
    recipe.Frames = 200;
    recipe.AudioCodec = "";
    const std::wstring a = MakeMovie(dir, L"a.avi", recipe);
    recipe.VideoCodec = "mjpeg";
    const std::wstring b = MakeMovie(dir, L"b.avi", recipe);
    const auto plainA = VideoSamples(Export(a).plain), plainB = VideoSamples(Export(b).plain);
    ASSERT_EQ(plainA.size(), 200u);
    ASSERT_EQ(plainB.size(), 200u);
    std::vector<std::string> records;
    for (int k = 0; k < 400; ++k)
        records.push_back(Record(k / 2, Narrow(k % 2 ? b : a)));
    const std::wstring avi = dir.File(L"alternating.avi");
    WriteReferenceAvi(avi, recipe.Width, recipe.Height, records);

    TAviFrames frames(avi);
    ASSERT_TRUE(frames.Opened());
    constexpr long kWarm = 40;  // both graphs built, the heap at its working size
    auto readTo = [&](long from, long to) {
        for (long k = from; k < to; ++k) {
            BITMAPINFOHEADER header;
            std::string bits;
            ASSERT_TRUE(frames.Get(k, header, bits)) << k;
            const auto& plain = k % 2 ? plainB : plainA;
            ASSERT_TRUE(bits == plain[size_t(k / 2)]) << "frame " << k;
        }
    };
    const ULONGLONG started = GetTickCount64();
    ASSERT_NO_FATAL_FAILURE(readTo(0, kWarm));
    const ULONGLONG warmed = GetTickCount64();
    const bool inProcess = GetParam();
    const std::vector<DWORD> servers = ServerProcesses();
    ASSERT_EQ(servers.size(), inProcess ? 0u : 1u);
    const auto bytes = [&] { return inProcess ? PrivateBytes() : PrivateBytesOf(servers[0]); };
    const size_t bytesWarm = bytes();
    const int handlesWarm = CountHandles();
    ASSERT_NO_FATAL_FAILURE(readTo(kWarm, long(records.size())));
    const ULONGLONG ended = GetTickCount64();
    const size_t bytesEnd = bytes();
    // For the record, not checked: the time per frame (with the compare).
    std::printf("ms a frame: %.2f over the first %ld, %.2f over the other %ld\n", double(warmed - started) / kWarm,
                kWarm, double(ended - warmed) / double(long(records.size()) - kWarm), long(records.size()) - kWarm);
    // Reopening a DirectShow source at each change grew the process by
    // about 0.25 MB a change (90 MB over these 360 frames).
    constexpr size_t kSlackBytes = 4 << 20;  // the heap's own growth and fragmentation
    EXPECT_LE(bytesEnd, bytesWarm + kSlackBytes) << bytesWarm << " -> " << bytesEnd;
    EXPECT_LE(CountHandles(), handlesWarm + 2);
}

TEST_P(CodecPolicy, ASourceNamedOutsideTheAnsiCodePagePlays)
{
    ASSERT_EQ(GetACP(), 1252u);  // English (Western): テ, ス and ト have no ANSI spelling
    const std::wstring source = PatternSource(dir, L"\u30C6\u30B9\u30C8.tpat", 48, 32, 6);
    // The AVIs themselves get ANSI names: Wine's AVIFileOpen fails on an
    // AVI whose own name is outside the code page.
    const Exports exports{dir.File(L"named.ref.avi"), dir.File(L"named.plain.avi")};
    ASSERT_EQ(ExportVideo(*list, source, exports.reference, true), L"");
    ASSERT_EQ(ExportVideo(*list, source, exports.plain, false), L"");
    const auto records = VideoSamples(exports.reference);
    ASSERT_EQ(records.size(), 6u);
    // The record holds the path itself, in its UTF-8 form, not a short name.
    const std::string expected = kReferenceUtf8PathMarker + text::ToUtf8(source);
    EXPECT_EQ(records[2].substr(TReferenceFrame::kHeaderBytes), expected);
    EXPECT_EQ(records[2].find('~'), std::string::npos);

    const auto plain = VideoSamples(exports.plain);
    TAviFrames frames(exports.reference);
    ASSERT_TRUE(frames.Opened());
    for (long frame : {0L, 5L, 2L}) {
        BITMAPINFOHEADER header;
        std::string bits;
        ASSERT_TRUE(frames.Get(frame, header, bits));
        EXPECT_TRUE(bits == plain[size_t(frame)]) << "frame " << frame;
    }
}

// A source that falls out of an instance's kept ones is closed, and an
// open and a close of a DirectShow source leave no more behind than the
// reader's own open and close of that movie, measured beside it in this
// process (as scripts/bench dsreader-cycles measures the reader beside the
// platform's graph). In the player's process: the counts are this
// process's.
using CodecDroppedSources = CodecFixture;

TEST_F(CodecDroppedSources, LeaveWhatTheReadersOwnOpenAndCloseLeave)
{
    SetCodecSetting(L"InProcess", 1);
    MovieRecipe recipe;  // 160x128
    recipe.Frames = 20;
    recipe.AudioCodec = "";
    // One more movie than an instance keeps: going round them, every frame
    // opens one source and closes another.
    std::vector<std::wstring> movies;
    for (size_t i = 0; i <= TCodecInstance::kKeptSources; ++i)
        movies.push_back(MakeMovie(dir, L"m" + std::to_wstring(i) + L".avi", recipe));
    constexpr int kFrame = 7;
    constexpr int kRounds = 4;
    const int cycles = kRounds * int(movies.size());

    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string picture(size_t(Stride(recipe.Width, 24) * recipe.Height), '\0');
    auto readerCycle = [&](const std::wstring& movie) {
        TRX_Handle handle = nullptr;
        ASSERT_EQ(DSOpenSource(Narrow(movie).c_str(), &handle), RX_OK);
        TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, kFrame, picture.data(), int32_t(Stride(recipe.Width, 24))};
        EXPECT_EQ(DSReadStream(handle, RX_KIND_VIDEO, &request), RX_OK);
        DSCloseSource(handle);
    };
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    auto codecCycle = [&](const std::wstring& movie) {
        const std::string record = Record(kFrame, Narrow(movie));
        std::string bits;
        EXPECT_EQ(decoder.Decode(ReferenceFormat(recipe.Width, recipe.Height, DWORD(record.size())), record.data(),
                                 RgbFormat(recipe.Width, recipe.Height, 24), bits),
                  ICERR_OK);
    };
    // Each side warms up with as many cycles as it is measured for: the
    // platform's libraries and lasting workers start, the instance's kept
    // sources fill, the heap reaches its working size (the codec's first
    // cycles grew it by about 2.4 MB at once, its later ones no faster than
    // the reader's).
    const auto run = [&](const auto& cycle) {
        for (int i = 0; i < cycles; ++i)
            cycle(movies[size_t(i) % movies.size()]);
    };
    run(readerCycle);
    const ProcessCounts start = SettledCounts(CountThreads());
    const size_t startBytes = PrivateBytes();
    run(readerCycle);
    const ProcessCounts afterReader = SettledCounts(start.threads);
    const size_t afterReaderBytes = PrivateBytes();
    run(codecCycle);
    // The instance's reader thread and its kept sources' streaming threads
    // stay from here on.
    const ProcessCounts codecStart = SettledCounts(CountThreads());
    const size_t codecStartBytes = PrivateBytes();
    run(codecCycle);
    const ProcessCounts afterCodec = SettledCounts(codecStart.threads);
    const size_t afterCodecBytes = PrivateBytes();
    if (SUCCEEDED(com))
        CoUninitialize();

    const int readerHandles = afterReader.handles - start.handles;
    const int codecHandles = afterCodec.handles - codecStart.handles;
    const auto grown = [](size_t after, size_t before) { return after > before ? after - before : 0; };
    const size_t readerBytes = grown(afterReaderBytes, startBytes), codecBytes = grown(afterCodecBytes, codecStartBytes);
    std::printf("%d cycles: the reader's own +%d handles +%zu bytes; the codec's +%d handles +%zu bytes\n", cycles,
                readerHandles, readerBytes, codecHandles, codecBytes);
    EXPECT_LE(codecHandles, std::max(readerHandles, 0) + 2);
    EXPECT_LE(afterCodec.threads, codecStart.threads);
    // The heap's own growth and fragmentation: the two sides' growth
    // differed by up to 1.2 MB either way from run to run on a quiet
    // machine, and the codec's was up to 2.5 MB more on a loaded one.
    constexpr size_t kSlackBytes = 3 << 20;
    EXPECT_LE(codecBytes, readerBytes + kSlackBytes);
}

INSTANTIATE_TEST_SUITE_P(InProcessAndThroughTheServer, CodecPolicy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InProcess" : "ThroughTheServer"; });

// The DirectShow reader on its own: only files reach the platform's source
// filters. Without the check, a pipe name went to the file source, which
// connected to it.
TEST(DirectShowReaderNames, OnlyFilesReachTheSourceFilters)
{
    TempDir dir;
    MovieRecipe recipe;
    recipe.Frames = 5;
    const std::wstring movie = MakeMovie(dir, L"movie.avi", recipe);
    LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0);
    const std::wstring pipeName = L"\\\\.\\pipe\\tarnix-reader-" + std::to_wstring(GetCurrentProcessId());
    ScopedHandle pipe(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(pipe);
    ScopedHandle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    const BOOL at = ConnectNamedPipe(pipe.get(), &overlapped);
    ASSERT_TRUE(!at && GetLastError() == ERROR_IO_PENDING);

    struct Case {
        std::wstring name;
        bool opens;
    };
    const std::wstring port = std::to_wstring(listener.Port());
    const Case cases[] = {
        {movie, true},
        {L"http://127.0.0.1:" + port + L"/movie.avi", false},
        {L"mms://127.0.0.1:" + port + L"/movie", false},
        {L"file:///" + movie, false},
        {pipeName, false},
        {L"//./pipe/tarnix-reader-" + std::to_wstring(GetCurrentProcessId()), false},
        {dir.Path(), false},
        {movie + L":stream", false},
    };
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::string name = Narrow(c.name);
        TRX_Handle handle = nullptr;
        // On a thread of its own, so that an open that blocks on the pipe
        // is seen (and freed by closing the pipe) instead of hanging.
        TRX_Result result = E_FAIL;
        ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread open([&] {
            result = DSOpenSource(name.c_str(), &handle);
            SetEvent(done.get());
        });
        HANDLE waits[] = {done.get(), connected.get()};
        constexpr DWORD kOpenLimitMs = 20000;  // a movie's open takes well under a second
        const bool connectedNow = WaitForMultipleObjects(2, waits, FALSE, kOpenLimitMs) == WAIT_OBJECT_0 + 1 ||
                                  WaitForSingleObject(connected.get(), 0) == WAIT_OBJECT_0;
        if (connectedNow)
            DisconnectNamedPipe(pipe.get());  // an open blocked on the pipe returns
        open.join();
        if (connectedNow) {
            // Ready for the next case's open.
            ResetEvent(connected.get());
            ConnectNamedPipe(pipe.get(), &overlapped);
        }
        EXPECT_FALSE(connectedNow) << "the reader opened the pipe";
        EXPECT_EQ(result == RX_OK, c.opens);
        if (handle)
            DSCloseSource(handle);
    }
    EXPECT_EQ(listener.Connections(), 0);
    CancelIo(pipe.get());
    if (SUCCEEDED(com))
        CoUninitialize();
}

} // namespace
} // namespace tarnix::test
