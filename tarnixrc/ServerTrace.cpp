#include "ServerTrace.h"

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace tarnix::codec {

namespace {

// Read at each call, not kept: the codec stays loaded in a player for good,
// and a benchmark turns tracing on and off between its opens.
std::wstring TracePath()
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD units = GetEnvironmentVariableW(kServerTraceVariable, buffer, MAX_PATH);
    return units > 0 && units < MAX_PATH ? std::wstring(buffer, units) : std::wstring();
}

} // namespace

bool ServerTraceOn() noexcept
{
    try {
        return !TracePath().empty();
    } catch (...) {
        return false;
    }
}

void TraceServerStep(const char* step) noexcept
{
    std::wstring path;
    try {
        path = TracePath();
    } catch (...) {
        return;
    }
    if (path.empty())
        return;
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%.3f %lu %s\n",
                                     double(now.QuadPart) * 1000.0 / double(frequency.QuadPart),
                                     static_cast<unsigned long>(GetCurrentProcessId()), step);
    if (length <= 0)
        return;
    // Opened for each line, appended: the two processes write one file.
    ScopedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file)
        WriteFile(file.get(), line, DWORD(std::min<int>(length, sizeof line - 1)), &written, nullptr);
}

} // namespace tarnix::codec
