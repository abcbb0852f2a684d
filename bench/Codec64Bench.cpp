// The 64-bit codec's benchmark program (not a test; scripts/bench codec runs
// it in the 64-bit prefix, with the 64-bit codec registered there):
//   codec64_bench NAME=REFERENCE.avi...
// Reads each reference AVI in order through the 64-bit codec, which reads
// its source through the 32-bit frame server, and times GetFrameOpen to the
// first picture with no server running. Prints key=value lines of medians,
// NAME_server64_fps and NAME_first_server64_ms, as codec_bench prints the
// 32-bit codec's.
#include <tarnix/AviFileHandles.h>
#include <tarnix/ComScope.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <tlhelp32.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace tarnix;

namespace {

constexpr int kRuns = 5;           // in-order passes over each file
constexpr int kFirstPictures = 7;  // first pictures through a new server
constexpr DWORD kServerEndWaitMs = 5000;
constexpr wchar_t kServerExe[] = L"tarnixsrv.exe";

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// An open reference AVI's video stream and its frame decompressor.
class TFrames {
public:
    explicit TFrames(const std::wstring& avi)
    {
        if (AVIFileOpenW(file_.put(), avi.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) == AVIERR_OK &&
            AVIFileGetStream(file_.get(), stream_.put(), streamtypeVIDEO, 0) == AVIERR_OK)
            frames_.reset(AVIStreamGetFrameOpen(stream_.get(), nullptr));
    }
    bool Ok() const { return bool(frames_); }
    long Length() const { return AVIStreamLength(stream_.get()); }
    bool Get(long frame) { return AVIStreamGetFrame(frames_.get(), frame) != nullptr; }

private:
    // Given back in the reverse order: frames, stream, file.
    ScopedAviFile file_;
    ScopedAviStream stream_;
    ScopedAviGetFrame frames_;
};

// Frames per second of one pass in order; the file is opened anew (the
// open and the first frame are not timed).
double InOrderRate(const std::wstring& avi)
{
    TFrames frames(avi);
    if (!frames.Ok())
        return 0;
    const long count = frames.Length();
    frames.Get(0);
    const double start = Now();
    for (long i = 1; i < count; ++i)
        if (!frames.Get(i))
            return 0;
    return double(count - 1) / (Now() - start);
}

// Ends the frame servers this process started (so that the next open
// starts one).
void EndServers()
{
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, kServerExe) != 0)
            continue;
        ScopedHandle server(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (server) {
            TerminateProcess(server.get(), 0);
            WaitForSingleObject(server.get(), kServerEndWaitMs);
        }
    }
}

// Milliseconds from AVIStreamGetFrameOpen to the first picture.
double FirstPictureMs(const std::wstring& avi)
{
    ScopedAviFile file;
    ScopedAviStream stream;
    if (AVIFileOpenW(file.put(), avi.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0) != AVIERR_OK)
        return -1;
    const double start = Now();
    ScopedAviGetFrame frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
    if (!frames || !AVIStreamGetFrame(frames.get(), 0))
        return -1;
    return (Now() - start) * 1000;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: codec64_bench NAME=REFERENCE.avi...\n");
        return 2;
    }
    const TComScope com;
    if (!com.Usable())
        return 1;
    TAviFileLibrary aviFile;
    int status = 0;
    for (int arg = 1; arg < argc; ++arg) {
        const std::wstring given = argv[arg];
        const size_t equals = given.find(L'=');
        if (equals == std::wstring::npos || equals == 0) {
            std::fprintf(stderr, "not NAME=REFERENCE.avi: %ls\n", given.c_str());
            return 2;
        }
        const std::wstring name = given.substr(0, equals), reference = given.substr(equals + 1);
        std::vector<double> rates;
        for (int run = 0; run < kRuns; ++run)
            rates.push_back(InOrderRate(reference));
        std::vector<double> firsts;
        for (int run = 0; run < kFirstPictures; ++run) {
            EndServers();
            firsts.push_back(FirstPictureMs(reference));
        }
        const double rate = Median(rates), first = Median(firsts);
        if (rate == 0 || first < 0)
            status = 1;
        std::printf("%ls_server64_fps=%.1f %ls_first_server64_ms=%.1f\n", name.c_str(), rate, name.c_str(), first);
        std::fflush(stdout);
    }
    EndServers();
    return status;
}
