// The codec's threads and lifetime: instances decoding on several threads
// at once, the DLL loaded and unloaded by the platform hundreds of times
// without leaving handles, threads or memory behind, the caller's COM
// apartment left as it was, what the DLL exports and imports, and plug-ins
// found beside the installed converter.
#include "BareGraphPeer.h"
#include "CodecFixture.h"
#include "MovieFiles.h"
#include "ProcessCounts.h"

#include <tarnix/ComPtr.h>

#include <gtest/gtest.h>

#include <strmif.h>
#include <control.h>
#include <objbase.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <latch>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarnix::test {
namespace {

constexpr const wchar_t* kCodecDll = L"tarnixrc.dll";

class CodecLifetime : public CodecFixture {
protected:
    // What one player saw: how many of its reads differ from the plain
    // export, and for the first few of them what came instead.
    struct TPlayed {
        int bad = 0;
        std::string faults;
    };

    // Opens and closes the players' frame objects one at a time, and lets
    // them decode only once every one of them is open. Under Wine, ICOpen
    // and ICClose (msvfw32) take no lock. Measured with Wine 8.0: two
    // threads in AVIStreamGetFrameOpen at once both got HIC 1 from ICOpen
    // and one of the two entries was lost; both players' frames went to one
    // codec instance, the other instance was never closed, and once the
    // first player closed "its" handle, every ICDecompress of the second
    // answered ICERR_BADHANDLE without reaching the codec, so that
    // AVIStreamGetFrame handed out its previous picture for the rest of the
    // play (58 of 150 frames). The decoding itself runs on all threads at once.
    class TPlayers {
    public:
        explicit TPlayers(std::ptrdiff_t count) : open_(count) {}
        std::mutex& OpenClose() { return openClose_; }
        void WaitForAll() { open_.arrive_and_wait(); }

    private:
        std::mutex openClose_;
        std::latch open_;
    };

    // Reads every frame of `exports` `rounds` times in random order through
    // AVIFile and compares each with the plain export.
    static TPlayed Play(const Exports& exports, int rounds, unsigned seed, TPlayers& players)
    {
        // AVIFile works on threads that have COM, like every player's.
        const HRESULT com = CoInitialize(nullptr);
        TPlayed played = Compare(exports, rounds, seed, players);
        if (SUCCEEDED(com))
            CoUninitialize();
        else
            played = {-1, "no COM"};
        return played;
    }

    static TPlayed Compare(const Exports& exports, int rounds, unsigned seed, TPlayers& players)
    {
        const auto plain = VideoSamples(exports.plain);
        std::unique_ptr<TAviFrames> frames;
        {
            std::lock_guard lock(players.OpenClose());
            frames = std::make_unique<TAviFrames>(exports.reference);
        }
        players.WaitForAll();
        TPlayed played;
        if (frames->Opened())
            played = CompareFrames(*frames, plain, rounds, seed);
        else
            played = {-1, "the reference AVI does not open"};
        std::lock_guard lock(players.OpenClose());
        frames.reset();
        return played;
    }

    static TPlayed CompareFrames(TAviFrames& frames, const std::vector<std::string>& plain, int rounds, unsigned seed)
    {
        std::vector<long> order(plain.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = long(i);
        std::mt19937 random(seed);
        constexpr int kFaultsShown = 5;
        TPlayed played;
        int read = 0;
        long previous = -1;
        for (int round = 0; round < rounds; ++round) {
            std::shuffle(order.begin(), order.end(), random);
            for (long frame : order) {
                BITMAPINFOHEADER header;
                std::string bits;
                const bool got = frames.Get(frame, header, bits);
                if (!got || bits != plain[size_t(frame)]) {
                    if (++played.bad <= kFaultsShown)
                        played.faults += "\n  read " + std::to_string(read) + ": frame " + std::to_string(frame) +
                                         " (after " + std::to_string(previous) + ") " +
                                         Instead(got, bits, plain, header);
                }
                previous = frame;
                ++read;
            }
        }
        return played;
    }

    // What a wrong picture is: nothing, an error picture, another frame of
    // the source, or none of them.
    static std::string Instead(bool got, const std::string& bits, const std::vector<std::string>& plain,
                               const BITMAPINFOHEADER& header)
    {
        if (!got)
            return "gave no picture";
        if (IsErrorPicture(bits, header.biWidth, header.biHeight, header.biBitCount))
            return "is an error picture";
        for (size_t i = 0; i < plain.size(); ++i)
            if (bits == plain[i])
                return "is frame " + std::to_string(i);
        return "is no frame of the source";
    }
};

TEST_F(CodecLifetime, InstancesDecodeOnSeveralThreadsAtOnce)
{
    const auto pattern = Export(PatternSource(dir, L"threads.tpat", 64, 48, 50));
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    recipe.Frames = 40;
    recipe.AudioCodec = "";
    const auto movie = Export(MakeMovie(dir, L"threads.avi", recipe));

    // Two players of the same AVI and one of another, each on its own
    // thread with its own instance, all at once.
    struct TPlayer {
        const char* name;
        const Exports& exports;
        int rounds;
        unsigned seed;
        TPlayed played;
    };
    std::vector<TPlayer> players = {
        {"pattern player 1", pattern, 3, 1, {}},
        {"pattern player 2", pattern, 3, 2, {}},
        {"movie player 1", movie, 2, 3, {}},
        {"movie player 2", movie, 2, 4, {}},
    };
    TPlayers together(std::ptrdiff_t(players.size()));
    std::vector<std::thread> threads;
    for (TPlayer& player : players)
        threads.emplace_back(
            [&player, &together] { player.played = Play(player.exports, player.rounds, player.seed, together); });
    for (std::thread& thread : threads)
        thread.join();
    for (const TPlayer& player : players)
        EXPECT_EQ(player.played.bad, 0) << player.name << ":" << player.played.faults;

    // One instance used from two threads in turn: its calls are serialised.
    const auto plain = VideoSamples(pattern.plain);
    TAviFrames shared(pattern.reference);
    ASSERT_TRUE(shared.Opened());
    std::atomic<int> sharedBad{0};
    std::mutex serial;  // AVIFile's own frame object is not for two threads at once
    auto reader = [&](unsigned seed) {
        std::mt19937 random(seed);
        for (int i = 0; i < 100; ++i) {
            const long frame = long(random() % plain.size());
            std::lock_guard lock(serial);
            BITMAPINFOHEADER header;
            std::string bits;
            if (!shared.Get(frame, header, bits) || bits != plain[size_t(frame)])
                ++sharedBad;
        }
    };
    std::thread a(reader, 5), b(reader, 6);
    a.join();
    b.join();
    EXPECT_EQ(sharedBad.load(), 0);
}

TEST_F(CodecLifetime, LoadAndUnloadCyclesLeaveNothing)
{
    const auto exports = Export(PatternSource(dir, L"cycles.tpat", 64, 48, 10));
    auto cycle = [&](const std::wstring& avi) {
        TAviFrames frames(avi);
        ASSERT_TRUE(frames.Opened());
        BITMAPINFOHEADER header;
        std::string bits;
        EXPECT_TRUE(frames.Get(3, header, bits));
        EXPECT_TRUE(frames.Get(7, header, bits));
    };
    // The first cycles load what the platform keeps for good, the codec
    // among it (it stays loaded once loaded: each unload of its static
    // runtime leaked handles).
    cycle(exports.reference);
    cycle(exports.plain);
    const HMODULE codec = GetModuleHandleW(kCodecDll);
    ASSERT_NE(codec, nullptr);

    constexpr int kCycles = 300;
    const ProcessCounts start = SettledCounts(CountThreads());
    const size_t startBytes = PrivateBytes();
    ASSERT_GT(startBytes, 0u);
    // The peer: the same reads of the plain AVI, with no decompressor.
    for (int i = 0; i < kCycles; ++i)
        cycle(exports.plain);
    const ProcessCounts afterPeer = SettledCounts(start.threads);
    const size_t afterPeerBytes = PrivateBytes();
    for (int i = 0; i < kCycles; ++i)
        cycle(exports.reference);
    const ProcessCounts afterCodec = SettledCounts(start.threads);
    const size_t afterCodecBytes = PrivateBytes();

    EXPECT_EQ(GetModuleHandleW(kCodecDll), codec);
    std::printf("%d cycles: handles %d -> %d (peer) -> %d, threads %d -> %d, private bytes %zu -> %zu (peer) -> %zu\n",
                kCycles, start.handles, afterPeer.handles, afterCodec.handles, start.threads, afterCodec.threads,
                startBytes, afterPeerBytes, afterCodecBytes);
    EXPECT_LE(afterCodec.threads, start.threads);
    const int peerHandles = afterPeer.handles - start.handles;
    EXPECT_LE(afterCodec.handles - afterPeer.handles, std::max(peerHandles, 0) + 2)
        << "the peer's cycles kept " << peerHandles;
    const auto grown = [](size_t after, size_t before) { return after > before ? after - before : 0; };
    constexpr size_t kSlackBytes = 2 << 20;  // the heap's own growth and fragmentation
    EXPECT_LE(grown(afterCodecBytes, afterPeerBytes), grown(afterPeerBytes, startBytes) + kSlackBytes)
        << "private bytes: " << startBytes << " -> " << afterPeerBytes << " (peer) -> " << afterCodecBytes;
}

TEST_F(CodecLifetime, DirectShowSourcesLeaveWhatTheBareGraphLeaves)
{
    MovieRecipe recipe;
    recipe.VideoCodec = "mjpeg";
    recipe.Frames = 20;
    const std::wstring movie = MakeMovie(dir, L"cycle.avi", recipe);
    const auto exports = Export(movie);
    auto cycle = [&] {
        TAviFrames frames(exports.reference);
        ASSERT_TRUE(frames.Opened());
        BITMAPINFOHEADER header;
        std::string bits;
        EXPECT_TRUE(frames.Get(12, header, bits));
        EXPECT_TRUE(frames.Get(2, header, bits));
    };
    // The peer: what the platform itself keeps of one filter graph that
    // rendered the file.
    constexpr int kCycles = 4;
    BareGraphPeer counts;
    ASSERT_NO_FATAL_FAILURE(MeasureBesideBareGraphs(movie, kCycles, cycle, counts));

    // Each open builds two graphs (video and audio).
    const int platformPerGraph = std::max(0, (counts.afterPeer.handles - counts.start.handles) / kCycles);
    EXPECT_LE(counts.afterCycles.handles - counts.afterPeer.handles, kCycles * 2 * platformPerGraph + 2)
        << "the platform keeps " << platformPerGraph << " per graph";
    EXPECT_LE(counts.afterCycles.threads, counts.start.threads);
}

TEST_F(CodecLifetime, TheCallersApartmentIsLeftAsItWas)
{
    MovieRecipe recipe;
    recipe.Frames = 10;
    recipe.AudioCodec = "";
    const auto exports = Export(MakeMovie(dir, L"apartment.avi", recipe));
    const auto records = VideoSamples(exports.reference);
    const auto plain = VideoSamples(exports.plain);
    ASSERT_EQ(records.size(), 10u);

    // Decodes frame 4 through a direct open on the calling thread.
    auto decode = [&] {
        TDecoder decoder;
        std::string picture;
        return decoder.Handle() &&
               decoder.Decode(ReferenceFormat(recipe.Width, recipe.Height, DWORD(records[4].size())), records[4].data(),
                              RgbFormat(recipe.Width, recipe.Height, 24), picture) == ICERR_OK &&
               picture == plain[4];
    };
    // A thread without COM still has none afterwards: it can choose the
    // single-threaded apartment (S_OK, not S_FALSE or RPC_E_CHANGED_MODE).
    bool decoded = false;
    HRESULT afterwards = E_FAIL;
    std::thread bare([&] {
        decoded = decode();
        afterwards = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (SUCCEEDED(afterwards))
            CoUninitialize();
    });
    bare.join();
    EXPECT_TRUE(decoded);
    EXPECT_EQ(afterwards, S_OK);
    // A single-threaded apartment's thread holds no initialisation of ours
    // once it has ended its own.
    std::thread sta([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            return;
        decoded = decode();
        CoUninitialize();
        afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterwards))
            CoUninitialize();
    });
    sta.join();
    EXPECT_TRUE(decoded);
    EXPECT_EQ(afterwards, S_OK);
}

TEST(CodecBinary, ImportsSystemDllsAndExportsDriverProcOnly)
{
    const std::wstring path = BinDir() + kCodecDll;
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_TRUE(module);
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const IMAGE_DATA_DIRECTORY& dirEntry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dirEntry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dirEntry.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> exported;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        exported.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    EXPECT_EQ(exported, std::vector<std::string>{"DriverProc"});
    EXPECT_EQ(exports->NumberOfFunctions, 1u);
    FreeLibrary(module);

    const std::vector<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                              "ole32.dll",    "oleaut32.dll", "msvcrt.dll"};
    const auto imported = ImportedDlls(path);
    EXPECT_FALSE(imported.empty());
    for (const std::string& dll : imported)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), dll), allowed.end()) << dll;
}

TEST_F(CodecLifetime, PluginsBesideTheInstalledConverter)
{
    TempDir codecFolder;
    const std::wstring copy = codecFolder.File(L"tarnixrc-copy.dll");
    ASSERT_TRUE(CopyFileW((BinDir() + kCodecDll).c_str(), copy.c_str(), FALSE));
    const std::wstring source = PatternSource(dir, L"installed.tpat", 24, 16, 4);
    const std::string record = Record(2, Narrow(source));
    const auto plain = VideoSamples(Export(source).plain);
    ScratchRegistry machine;
    machine.Redirect(HKEY_LOCAL_MACHINE);
    {
        TDirectDriver driver(copy);
        ASSERT_TRUE(driver.Loaded());
        std::string picture;
        // No test-pattern plug-in beside the copy, and no installed converter.
        const DWORD_PTR alone = driver.Open();
        ASSERT_NE(alone, 0u);
        EXPECT_EQ(driver.Decode(alone, ReferenceFormat(24, 16, DWORD(record.size())), record, 24, 16, picture), ICERR_ERROR);
        EXPECT_TRUE(IsErrorPicture(picture, 24, 16, 24));
        driver.Send(alone, DRV_CLOSE, 0, 0);

        // The converter's set-up names its folder (here, where the
        // test-pattern plug-in lies).
        ScopedRegKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tarnix", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        const std::wstring folder = BinDir();
        ASSERT_EQ(RegSetValueExW(key.get(), L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                 DWORD((folder.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        const DWORD_PTR installed = driver.Open();
        ASSERT_NE(installed, 0u);
        EXPECT_EQ(driver.Decode(installed, ReferenceFormat(24, 16, DWORD(record.size())), record, 24, 16, picture), ICERR_OK);
        EXPECT_EQ(picture, plain[2]);
        driver.Send(installed, DRV_CLOSE, 0, 0);
    }
}

} // namespace
} // namespace tarnix::test
