// dsreader_cycle_bench FILE [CYCLES]: what one open of a file costs the
// process for good. Opens the file through the built-in reader, reads one
// frame and closes it, CYCLES times, and prints the growth of the process's
// handles and committed memory per cycle; then the same for the
// platform's filter graph alone (created, the file rendered into it,
// released), the share that is not the reader's. scripts/bench.d/dsreader-
// cycles runs it. Not a test: it measures, and asserts nothing. Growth is
// also listed by the platform's object type numbers (on Wine 8.0: 8 events,
// 9 mutexes, 10 semaphores, 17 files, 18 mappings, 19 registry keys).
#include "BenchSource.h"
#include "dsreader/DirectShowPlugin.h"

#include <tarnix/ComPtr.h>
#include <tarnix/ComScope.h>

#include <windows.h>

#include <control.h>
#include <strmif.h>
#include <uuids.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultCycles = 100;
constexpr int kWarmUpCycles = 5;  // first opens load libraries and fill caches
constexpr ULONG kSystemHandleInformation = 16;
constexpr NTSTATUS kInfoLengthMismatch = NTSTATUS(0xC0000004L);

struct THandleEntry {
    ULONG ProcessId;
    BYTE ObjectType;
    BYTE Flags;
    USHORT Handle;
    PVOID Object;
    ACCESS_MASK Access;
};
struct THandleTable {
    ULONG Count;
    THandleEntry Handles[1];
};

using TQuerySystemInformation = NTSTATUS(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// GetProcessHandleCount gives 0 on this platform: the handles are counted
// in the system's handle table.
long HandleCount(std::vector<long>* byType = nullptr)
{
    static auto query = reinterpret_cast<TQuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query)
        return -1;
    std::vector<BYTE> buffer(1 << 20);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = query(kSystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status < 0)
        return -1;
    const auto* table = reinterpret_cast<const THandleTable*>(buffer.data());
    const ULONG self = GetCurrentProcessId();
    long count = 0;
    for (ULONG i = 0; i < table->Count; ++i) {
        if (table->Handles[i].ProcessId != self)
            continue;
        ++count;
        if (byType) {
            if (byType->size() <= table->Handles[i].ObjectType)
                byType->resize(table->Handles[i].ObjectType + 1);
            ++(*byType)[table->Handles[i].ObjectType];
        }
    }
    return count;
}

// The process's size as the host system counts it: the platform's own
// libraries (GStreamer) allocate outside what VirtualQuery reports (it
// showed no growth where the process grew), so the host's status file of
// the process is read through the platform's drive Z: (VmSize in kB).
double ProcessMegabytes()
{
    FILE* status = _wfopen(L"Z:\\proc\\self\\status", L"r");
    if (!status)
        return -1;
    char line[256];
    double kilobytes = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmSize:", 7) == 0)
            kilobytes = std::atof(line + 7);
    }
    std::fclose(status);
    return kilobytes / 1024.0;
}

struct TGrowth {
    double handles;
    double megabytes;
};

template <typename Cycle>
TGrowth Measure(int cycles, Cycle cycle)
{
    for (int i = 0; i < kWarmUpCycles; ++i)
        cycle();
    std::vector<long> typesBefore, typesAfter;
    const long handlesBefore = HandleCount(&typesBefore);
    const double memoryBefore = ProcessMegabytes();
    for (int i = 0; i < cycles; ++i)
        cycle();
    HandleCount(&typesAfter);
    typesBefore.resize(std::max(typesBefore.size(), typesAfter.size()));
    typesAfter.resize(typesBefore.size());
    for (size_t t = 0; t < typesAfter.size(); ++t)
        if (typesAfter[t] != typesBefore[t])
            std::printf("  handles of object type %u: %+.1f a cycle\n", unsigned(t), double(typesAfter[t] - typesBefore[t]) / cycles);
    return {double(HandleCount() - handlesBefore) / cycles, (ProcessMegabytes() - memoryBefore) / cycles};
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // COM for the bare graphs measured beside the reader, which brings its
    // own for each open.
    const tarnix::TComScope com;
    const auto source = BenchSource(argc, argv, "dsreader_cycle_bench FILE [CYCLES]");
    if (!source)
        return 2;
    const std::wstring& path = source->Path;
    const char* ansi = source->Ansi.c_str();
    const int cycles = argc > 2 ? _wtoi(argv[2]) : kDefaultCycles;

    bool failed = false;
    const TGrowth reader = Measure(cycles, [&] {
        TRX_Handle handle = nullptr;
        if (tarnix::DSOpenSource(ansi, &handle) != RX_OK) {
            failed = true;
            return;
        }
        TRX_VideoFormat video{RX_SIZE_VIDEO_FORMAT};
        if (tarnix::DSGetStreamFormat(handle, RX_KIND_VIDEO, &video) == RX_OK) {
            const int32_t stride = (video.Width * 3 + 3) / 4 * 4;
            std::vector<uint8_t> picture(size_t(stride) * video.Height);
            TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, 0, picture.data(), stride};
            tarnix::DSReadStream(handle, RX_KIND_VIDEO, &request);
        }
        tarnix::DSCloseSource(handle);
    });
    if (failed) {
        std::fprintf(stderr, "the reader cannot open %s\n", ansi);
        return 1;
    }

    // COM stays initialised from the reader's opens.
    const TGrowth graph = Measure(cycles, [&] {
        tarnix::ComPtr<IGraphBuilder> builder;
        if (SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       builder.put_void())))
            builder->RenderFile(path.c_str(), nullptr);
    });
    const TGrowth empty = Measure(cycles, [&] {
        tarnix::ComPtr<IGraphBuilder> builder;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, builder.put_void());
    });

    std::printf("%d cycles each, after %d to warm up; growth per cycle:\n", cycles, kWarmUpCycles);
    std::printf("reader open, read one frame, close:    %7.1f handles %7.3f MB\n", reader.handles, reader.megabytes);
    std::printf("platform graph, file rendered, released: %5.1f handles %7.3f MB\n", graph.handles, graph.megabytes);
    std::printf("platform graph, empty, released:       %7.1f handles %7.3f MB\n", empty.handles, empty.megabytes);
    std::printf("RESULT reader_handles=%.2f reader_mb=%.4f graph_handles=%.2f graph_mb=%.4f empty_handles=%.2f "
                "empty_mb=%.4f\n",
                reader.handles, reader.megabytes, graph.handles, graph.megabytes, empty.handles, empty.megabytes);
    return 0;
}
