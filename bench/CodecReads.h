// What the codec benchmarks (codec_bench, 32-bit, and codec64_bench, the
// 64-bit codec) share: the clock, medians, and reads of a reference AVI
// through AVIFile as a player makes them — frames in order, and the time of
// GetFrameOpen to the first picture with no frame server running.
#pragma once

#include <tarnix/AviFileHandles.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <tlhelp32.h>
#include <vfw.h>

#include <algorithm>
#include <string>
#include <vector>

namespace codecbench {

inline constexpr DWORD kServerEndWaitMs = 5000;
inline constexpr wchar_t kServerExe[] = L"tarnixsrv.exe";

// Seconds on the performance counter.
inline double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

inline double Median(std::vector<double> v)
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
    tarnix::ScopedAviFile file_;
    tarnix::ScopedAviStream stream_;
    tarnix::ScopedAviGetFrame frames_;
};

// Frames per second of one pass in order; the file is opened anew (the
// open and the first frame are not timed).
inline double InOrderRate(const std::wstring& avi)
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
inline void EndServers()
{
    tarnix::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, kServerExe) != 0)
            continue;
        tarnix::ScopedHandle server(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (server) {
            TerminateProcess(server.get(), 0);
            WaitForSingleObject(server.get(), kServerEndWaitMs);
        }
    }
}

// Milliseconds from AVIStreamGetFrameOpen to the first picture; `opened`
// gets the time of the call (seconds of Now()).
inline double FirstPictureMs(const std::wstring& avi, double* opened = nullptr)
{
    tarnix::ScopedAviFile file;
    tarnix::ScopedAviStream stream;
    if (AVIFileOpenW(file.put(), avi.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK ||
        AVIFileGetStream(file.get(), stream.put(), streamtypeVIDEO, 0) != AVIERR_OK)
        return -1;
    const double start = Now();
    if (opened)
        *opened = start;
    tarnix::ScopedAviGetFrame frames(AVIStreamGetFrameOpen(stream.get(), nullptr));
    if (!frames || !AVIStreamGetFrame(frames.get(), 0))
        return -1;
    return (Now() - start) * 1000;
}

} // namespace codecbench
