#include "ProcessCounts.h"

#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <string>

namespace tarnix::test {

namespace {

using NtQueryObjectFunction = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int kObjectTypeInformation = 2;

bool IsRegistryKey(HANDLE handle)
{
    static const auto query = reinterpret_cast<NtQueryObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    alignas(8) BYTE buffer[512];
    ULONG length = 0;
    if (!query || query(handle, kObjectTypeInformation, buffer, sizeof buffer, &length) != 0)
        return false;
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    return std::wstring(name->Buffer, name->Length / sizeof(wchar_t)) == L"Key";
}

} // namespace

int CountHandles()
{
    constexpr UINT_PTR kHandleStep = 4, kHandleLimit = 1 << 14;
    int count = 0;
    for (UINT_PTR value = kHandleStep; value < kHandleLimit; value += kHandleStep) {
        DWORD flags;
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (GetHandleInformation(handle, &flags) && !IsRegistryKey(handle))
            ++count;
    }
    return count;
}

int CountThreads()
{
    int count = 0;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{sizeof entry};
    if (snapshot && Thread32First(snapshot.get(), &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++count;
        } while (Thread32Next(snapshot.get(), &entry));
    }
    return count;
}

ProcessCounts SettledCounts(int threadTarget)
{
    ProcessCounts counts{CountHandles(), CountThreads()};
    for (int i = 0; i < 40 && counts.threads > threadTarget; ++i) {
        Sleep(50);
        counts.threads = CountThreads();
    }
    counts.handles = CountHandles();
    return counts;
}

size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    // Wine leaves PrivateUsage at 0; PagefileUsage holds the same committed
    // bytes there and on Windows.
    return counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
}

} // namespace tarnix::test
