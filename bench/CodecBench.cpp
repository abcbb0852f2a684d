// The codec's benchmark program (not a test; scripts/bench codec runs it):
//   codec_bench WORKDIR [MOVIE.avi]
// Writes a 720x480 test-pattern source into WORKDIR, exports it with the real
// export as a reference AVI and as a plain AVI, and reads every frame of both
// the same way (AVIStreamGetFrame, in order) several times; then reads
// random frames of the reference AVI. With MOVIE.avi (an MJPEG file), also
// the random frames of its reference AVI, which the codec reads through the
// DirectShow reader. Prints key=value lines of medians.
//   codec_bench --server WORKDIR MOVIE480.avi MOVIE1080.avi
// Reads reference AVIs of the test pattern (720x480, 1920x1080) and of the
// two MJPEG movies in order through the frame server (the default) and in
// the player's process (the InProcess setting), alternating, and times
// GetFrameOpen to the first picture with no server running, and the same
// first picture in a new process with the codec in process.
//   codec_bench --first-picture AVI
// That new process: prints first_ms=, GetFrameOpen to the first picture.
//   codec_bench --inprocess-rates NAME=REFERENCE.avi...
// One pass in order over each with the codec in process: NAME_inprocess_fps
// (the script alternates it with the 64-bit codec's passes).
#include "dsreader/DirectShowPlugin.h"
#include "export/ExportJob.h"
#include "pluginhost/TRXPluginList.h"

#include "CodecReads.h"
#include "TestPattern.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/ComScope.h>
#include <tarnix/Error.h>
#include <tarnix/TextConversion.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <tlhelp32.h>
#include <objbase.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tarnix {}
using namespace tarnix;
using namespace codecbench;

namespace {

constexpr int kWidth = 720, kHeight = 480, kFrames = 300;
constexpr int kRuns = 9;           // in-order passes over each file
constexpr int kRandomReads = 200;  // random frames of each reference AVI

bool RegisterCodec()
{
    ScopedRegKey key;
    const wchar_t name[] = L"tarnixrc.dll";
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", 0,
                           nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), L"vidc.trnx", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name) ==
               ERROR_SUCCESS;
}

bool Export(TRXPluginList& list, const std::wstring& source, const std::wstring& output, bool reference)
{
    TConvertJobItem job;
    job.Source = source;
    job.Output = output;
    job.ExportVideo = true;
    job.Reference = reference;
    try {
        ExportJob(job, list, ExportHooks{});
        return true;
    } catch (const Error& error) {
        std::fprintf(stderr, "export of %ls failed: %s\n", source.c_str(), error.what());
        return false;
    }
}

// Median milliseconds of one random frame (after a first frame that opens
// the source).
double RandomMedianMs(const std::wstring& avi)
{
    TFrames frames(avi);
    if (!frames.Ok())
        return -1;
    const long count = frames.Length();
    frames.Get(0);
    std::mt19937 random(7);
    std::vector<double> times;
    long last = 0;
    for (int i = 0; i < kRandomReads; ++i) {
        long frame = long(random() % uint32_t(count));
        if (frame == last)
            frame = (frame + 1) % count;  // a repeated frame would be a copy
        last = frame;
        const double start = Now();
        if (!frames.Get(frame))
            return -1;
        times.push_back((Now() - start) * 1000);
    }
    return Median(times);
}

// The codec's InProcess setting of this user.
void ChooseInProcess(bool inProcess)
{
    ScopedRegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnix", 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        return;
    if (inProcess) {
        const DWORD one = 1;
        RegSetValueExW(key.get(), L"InProcess", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    } else {
        RegDeleteValueW(key.get(), L"InProcess");
    }
}

// Where the time of a first picture through a new server goes: the codec
// and the server write time stamps of their steps into a file while
// TARNIX_SERVER_TRACE names it (tarnixrc/ServerTrace.h); printed as lines
// "# ..." of the median milliseconds after AVIStreamGetFrameOpen of each
// step, over `runs` first pictures.
void TraceFirstPicture(const char* name, const std::wstring& work, const std::wstring& avi, int runs)
{
    const std::wstring trace = work + L"server-trace.txt";
    std::vector<std::string> order;
    std::vector<std::vector<double>> times;
    std::vector<double> totals;
    for (int run = 0; run < runs; ++run) {
        EndServers();
        DeleteFileW(trace.c_str());
        SetEnvironmentVariableW(L"TARNIX_SERVER_TRACE", trace.c_str());
        double opened = 0;
        const double total = FirstPictureMs(avi, &opened);
        SetEnvironmentVariableW(L"TARNIX_SERVER_TRACE", nullptr);
        if (total < 0)
            return;
        totals.push_back(total);
        std::ifstream lines(trace.c_str());
        double ms = 0;
        unsigned long process = 0;
        std::string step;
        while (lines >> ms >> process && std::getline(lines, step)) {
            step.erase(0, step.find_first_not_of(' '));
            const auto found = std::find(order.begin(), order.end(), step);
            const size_t index = size_t(found - order.begin());
            if (found == order.end()) {
                order.push_back(step);
                times.emplace_back();
            }
            times[index].push_back(ms - opened * 1000);
        }
    }
    std::printf("# first picture of %s through a new server, ms after AVIStreamGetFrameOpen (median of %d):\n", name,
                runs);
    for (size_t i = 0; i < order.size(); ++i)
        std::printf("#   %7.1f  %s\n", Median(times[i]), order[i].c_str());
    std::printf("#   %7.1f  the picture back from AVIStreamGetFrame\n", Median(totals));
    std::fflush(stdout);
}

// GetFrameOpen to the first picture of `avi` in a new process of this
// program (codec_bench --first-picture AVI) with the codec in process: what
// a player that has just started sees without the server, the cold start of
// the platform's decoding included. -1 when the child fails.
double FreshProcessFirstPictureMs(const std::wstring& avi)
{
    wchar_t self[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, self, MAX_PATH))
        return -1;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ScopedHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0) ||
        !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0))
        return -1;
    std::wstring command = L"\"" + std::wstring(self) + L"\" --first-picture \"" + avi + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    ScopedHandle child(process.hProcess), thread(process.hThread);
    writeEnd.reset();
    std::string output;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) && got)
        output.append(buffer, got);
    WaitForSingleObject(child.get(), INFINITE);
    const size_t at = output.find("first_ms=");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + 9);
}

// Through the server against in-process, over reference AVIs.
int ServerBench(const std::wstring& work, const std::wstring& movie480, const std::wstring& movie1080)
{
    TRXPluginListConfig config;
    config.Classes.push_back({DirectShowPluginClass(), kDirectShowReaderPriority});
    TRXPluginList list(config);
    struct TCase {
        const char* name;
        std::wstring source;
        int width, height;
    };
    std::vector<TCase> cases = {{"pattern480", work + L"p480.tpat", 720, 480},
                                {"pattern1080", work + L"p1080.tpat", 1920, 1080},
                                {"mjpeg480", movie480, 0, 0},
                                {"mjpeg1080", movie1080, 0, 0}};
    constexpr int kServerRuns = 5, kPatternFrames = 120, kFirstPictures = 7, kTracedPictures = 5;
    int status = 0;
    for (TCase& c : cases) {
        if (c.width) {
            const testpattern::Pattern pattern = testpattern::VideoPattern(c.width, c.height, kPatternFrames, 30);
            std::ofstream(c.source.c_str(), std::ios::binary) << testpattern::Text(pattern);
        }
        const std::wstring reference = work + tarnix::text::FromAnsi(c.name) + L".ref.avi";
        if (!Export(list, c.source, reference, true))
            return 1;
        std::vector<double> server, inProcess, ratios;
        for (int run = 0; run < kServerRuns; ++run) {
            ChooseInProcess(false);
            server.push_back(InOrderRate(reference));
            ChooseInProcess(true);
            inProcess.push_back(InOrderRate(reference));
            ratios.push_back(inProcess.back() > 0 ? server.back() / inProcess.back() : 0);
        }
        ChooseInProcess(false);
        const double s = Median(server), i = Median(inProcess);
        if (s == 0 || i == 0)
            status = 1;
        std::printf("%s_server_fps=%.1f %s_inprocess_fps=%.1f %s_ratio=%.2f %s_extra_ms=%.3f\n", c.name, s, c.name, i,
                    c.name, Median(ratios), c.name, s > 0 && i > 0 ? 1000 / s - 1000 / i : 0);
        std::vector<double> firstServer, firstInProcess;
        for (int run = 0; run < kFirstPictures; ++run) {
            EndServers();
            firstServer.push_back(FirstPictureMs(reference));
            ChooseInProcess(true);
            firstInProcess.push_back(FirstPictureMs(reference));
            ChooseInProcess(false);
        }
        std::vector<double> firstFresh;
        ChooseInProcess(true);
        for (int run = 0; run < kFirstPictures; ++run)
            firstFresh.push_back(FreshProcessFirstPictureMs(reference));
        ChooseInProcess(false);
        std::printf("%s_first_server_ms=%.1f %s_first_inprocess_ms=%.1f %s_first_fresh_inprocess_ms=%.1f\n", c.name,
                    Median(firstServer), c.name, Median(firstInProcess), c.name, Median(firstFresh));
        std::fflush(stdout);
        TraceFirstPicture(c.name, work, reference, kTracedPictures);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--inprocess-rates") == 0) {
        const tarnix::TComScope com;
        if (!RegisterCodec() || !com.Usable())
            return 1;
        tarnix::TAviFileLibrary aviFile;
        ChooseInProcess(true);
        int status = 0;
        for (int arg = 2; arg < argc; ++arg) {
            const std::string given = argv[arg];
            const size_t equals = given.find('=');
            if (equals == std::string::npos || equals == 0) {
                status = 2;
                break;
            }
            const double rate = InOrderRate(tarnix::text::FromAnsi(given.substr(equals + 1)));
            if (rate == 0)
                status = 1;
            std::printf("%s_inprocess_fps=%.1f\n", given.substr(0, equals).c_str(), rate);
        }
        ChooseInProcess(false);
        return status;
    }
    if (argc == 3 && std::strcmp(argv[1], "--first-picture") == 0) {
        tarnix::TAviFileLibrary aviFile;
        std::printf("first_ms=%.1f\n", FirstPictureMs(tarnix::text::FromAnsi(argv[2])));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--server") == 0) {
        const tarnix::TComScope com;
        if (!RegisterCodec() || !com.Usable())
            return 1;
        tarnix::TAviFileLibrary aviFile;
        return ServerBench(tarnix::text::FromAnsi(argv[2]) + L"\\", tarnix::text::FromAnsi(argv[3]),
                           tarnix::text::FromAnsi(argv[4]));
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: codec_bench WORKDIR [MOVIE.avi]\n");
        return 2;
    }
    const std::wstring work = tarnix::text::FromAnsi(argv[1]) + L"\\";
    const tarnix::TComScope com;
    if (!RegisterCodec() || !com.Usable())
        return 1;
    int status = 0;
    {
        tarnix::TAviFileLibrary aviFile;
        TRXPluginListConfig config;
        config.Classes.push_back({DirectShowPluginClass(), kDirectShowReaderPriority});
        TRXPluginList list(config);

        const testpattern::Pattern pattern = testpattern::VideoPattern(kWidth, kHeight, kFrames, 30);
        const std::wstring source = work + L"bench.tpat";
        std::ofstream(source.c_str(), std::ios::binary) << testpattern::Text(pattern);
        const std::wstring reference = work + L"pattern.ref.avi", plain = work + L"pattern.plain.avi";
        if (!Export(list, source, reference, true) || !Export(list, source, plain, false))
            return 1;
        // CODEC_BENCH_PROFILE=reference|plain: that file alone, for a profiler.
        if (const char* only = std::getenv("CODEC_BENCH_PROFILE")) {
            const std::wstring& avi = std::strcmp(only, "plain") == 0 ? plain : reference;
            for (int run = 0; run < 3 * kRuns; ++run)
                std::printf("profile_fps=%.1f\n", InOrderRate(avi));
            std::printf("tarnixrc=%p testpattern=%p\n", static_cast<void*>(GetModuleHandleW(L"tarnixrc.dll")),
                        static_cast<void*>(GetModuleHandleW(L"testpattern.rxp")));
            return 0;
        }
        // Both files once through the page cache before the timed passes;
        // then the two alternate, so that both see the same load of the
        // machine, and each pair gives one ratio.
        InOrderRate(plain);
        InOrderRate(reference);
        std::vector<double> referenceRates, plainRates, ratios;
        for (int run = 0; run < kRuns; ++run) {
            referenceRates.push_back(InOrderRate(reference));
            plainRates.push_back(InOrderRate(plain));
            ratios.push_back(plainRates.back() > 0 ? referenceRates.back() / plainRates.back() : 0);
        }
        const double referenceRate = Median(referenceRates), plainRate = Median(plainRates);
        std::printf("pattern_reference_fps=%.1f pattern_plain_fps=%.1f ratio=%.2f\n", referenceRate, plainRate,
                    Median(ratios));
        std::printf("pattern_random_median_ms=%.2f\n", RandomMedianMs(reference));
        if (referenceRate == 0 || plainRate == 0)
            status = 1;

        if (argc >= 3) {
            const std::wstring movie = tarnix::text::FromAnsi(argv[2]);
            const std::wstring movieReference = work + L"movie.ref.avi";
            if (!Export(list, movie, movieReference, true))
                return 1;
            std::printf("mjpeg_random_median_ms=%.2f\n", RandomMedianMs(movieReference));
        }
    }
    return status;
}
