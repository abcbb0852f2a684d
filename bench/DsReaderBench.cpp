// dsreader_bench FILE: reads a movie through the built-in DirectShow reader
// in order and at random and prints the rates; scripts/bench.d/dsreader
// runs it beside ffmpeg. Not a test: it measures, and asserts nothing.
#include "BenchSource.h"
#include "dsreader/DirectShowPlugin.h"
#include "TDSGetSample.h"
#include "TDSSourceHandle.h"
#include "TGetSampleFilter.h"
#include "TGetSampleInputPin.h"

#include <tarnix/ComPtr.h>
#include <tarnix/ComScope.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <control.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using tarnix::DSCloseSource;
using tarnix::DSGetSourceSummary;
using tarnix::DSGetStreamFormat;
using tarnix::DSOpenSource;
using tarnix::DSReadStream;

constexpr int kRandomReads = 200;
constexpr int kLandingSeeks = 60;
constexpr int kSeekCostSteps = 20;
constexpr unsigned kSeed = 1234;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Where the platform's own seeks land, without the reader's corrections:
// the first frame after Seek(F), minus F.
void PrintLanding(const std::wstring& path)
{
    tarnix::TDSGetSample grabber(path, tarnix::kReaderVideoKinds, tarnix::dcRenderFile, 2);
    std::mt19937 random(kSeed);
    std::vector<double> distances;
    int ended = 0;
    const int64_t span = grabber.FLength - grabber.FFirstPos;
    for (int i = 0; i < kLandingSeeks; ++i) {
        const int64_t frame = grabber.FFirstPos + int64_t(random() % uint32_t(span));
        grabber.Seek(frame);
        const tarnix::TSampleData* first = grabber.PeekSampleData();
        if (!first)
            ++ended;
        else
            distances.push_back(double(first->Position - frame));
    }
    std::sort(distances.begin(), distances.end());
    std::printf("platform seeks: %d landed, %d at the end; first frame minus asked frame: min %.0f, median %.0f, "
                "max %.0f\n",
                int(distances.size()), ended, distances.empty() ? 0 : distances.front(), Median(distances),
                distances.empty() ? 0 : distances.back());
}

// What one seek of the platform costs, by where it aims: the grabber's
// Seek (the flush, the decoding from the key frame before the aim and the
// first sample after it), at frames spread over the stream; on a long-GOP
// stream the time grows with the distance from the key frame before.
void PrintSeekCosts(const std::wstring& path)
{
    tarnix::TDSGetSample grabber(path, tarnix::kReaderVideoKinds, tarnix::dcRenderFile, 2);
    const int64_t span = grabber.FLength - grabber.FFirstPos;
    std::printf("platform seek, ms by frame:");
    for (int step = 0; step <= kSeekCostSteps; ++step) {
        const int64_t frame = grabber.FFirstPos + span * step / (kSeekCostSteps + 1);
        const LARGE_INTEGER before = Now();
        grabber.Seek(frame);
        const tarnix::TSampleData* first = grabber.PeekSampleData();
        std::printf(" %lld:%.0f%s", static_cast<long long>(frame), Seconds(before, Now()) * 1000, first ? "" : "(end)");
    }
    std::printf("\n");
}

// The platform alone: the same graph as the reader's video grabber, with a
// grabbing filter that takes every sample and keeps nothing; the rate at
// which Wine's graph decodes and delivers, without the reader's copies and
// queue.
void PrintPlatformRate(const std::wstring& path)
{
    using tarnix::ComPtr;
    const tarnix::TComScope com;
    {
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.put_void());
        auto* filter = new tarnix::TGetSampleFilter(tarnix::kReaderVideoKinds);
        ComPtr<IBaseFilter> held(filter->BaseFilter());
        tarnix::ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::atomic<int> samples{0};
        filter->FOnSample = [&](IMediaSample*) {
            ++samples;
            return S_OK;
        };
        filter->FOnEndOfStream = [&] {
            SetEvent(done.get());
            return S_OK;
        };
        graph->AddFilter(held.get(), L"GetSample");
        if (SUCCEEDED(graph->RenderFile(path.c_str(), nullptr)) && filter->InputPin()->IsConnected()) {
            // Only the video branch, without clocks, as the reader has it.
            ComPtr<IEnumFilters> filters;
            graph->EnumFilters(filters.put());
            ComPtr<IBaseFilter> other;
            std::vector<ComPtr<IBaseFilter>> all;
            while (filters->Next(1, other.put(), nullptr) == S_OK)
                all.push_back(other);
            for (auto& f : all) {
                f->SetSyncSource(nullptr);
                CLSID id;
                if (f.get() != filter->BaseFilter() && SUCCEEDED(f->GetClassID(&id)) &&
                    (IsEqualCLSID(id, CLSID_VideoRenderer) || IsEqualCLSID(id, CLSID_VideoRendererDefault) ||
                     IsEqualCLSID(id, CLSID_VideoMixingRenderer) || IsEqualCLSID(id, CLSID_VideoMixingRenderer9) ||
                     IsEqualCLSID(id, CLSID_DSoundRender) || IsEqualCLSID(id, CLSID_AudioRender)))
                    graph->RemoveFilter(f.get());
            }
            ComPtr<IMediaFilter> media;
            graph.As(IID_IMediaFilter, media);
            media->SetSyncSource(nullptr);
            ComPtr<IMediaControl> control;
            graph.As(IID_IMediaControl, control);
            const LARGE_INTEGER start = Now();
            control->Run();
            WaitForSingleObject(done.get(), 120000);
            const double seconds = Seconds(start, Now());
            control->Stop();
            std::printf("platform alone: %d frames in %.2f s: %.1f frames/s\n", samples.load(), seconds,
                        samples.load() / seconds);
            std::printf("RESULT platform_fps=%.2f\n", samples.load() / seconds);
        }
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const auto named = BenchSource(argc, argv, "dsreader_bench FILE [--in-order | --random N] [--landing] [--platform] [--seek-costs] | FILE --open");
    if (!named)
        return 2;
    const std::wstring& path = named->Path;
    const char* ansi = named->Ansi.c_str();

    LARGE_INTEGER start = Now();
    TRX_Handle handle = nullptr;
    if (DSOpenSource(ansi, &handle) != RX_OK) {
        std::fprintf(stderr, "the reader cannot open %s\n", ansi);
        return 1;
    }
    const double openSeconds = Seconds(start, Now());
    TRX_SourceSummary summary{RX_SIZE_SOURCE_SUMMARY};
    DSGetSourceSummary(handle, &summary);
    TRX_VideoFormat video{RX_SIZE_VIDEO_FORMAT};
    if (!(summary.StreamKinds & RX_KIND_VIDEO) || DSGetStreamFormat(handle, RX_KIND_VIDEO, &video) != RX_OK) {
        std::fprintf(stderr, "no video in %s\n", ansi);
        DSCloseSource(handle);
        return 1;
    }
    const int64_t stride = (int64_t(video.Width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> picture(size_t(stride * video.Height));
    auto read = [&](int64_t frame) {
        TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, frame, picture.data() + (video.Height - 1) * stride,
                                 -int32_t(stride)};
        return DSReadStream(handle, RX_KIND_VIDEO, &request) == RX_OK;
    };
    if (argc >= 3 && std::wstring(argv[2]) == L"--open") {
        // Only the open: its time, then the close.
        std::printf("RESULT open_ms=%.1f\n", openSeconds * 1000);
        DSCloseSource(handle);
        return 0;
    }
    std::printf("file: %dx%d, %lld frames at %.3f/s; open %.0f ms\n", video.Width, video.Height,
                static_cast<long long>(video.FrameCount), double(video.Rate) / video.Scale, openSeconds * 1000);

    start = Now();
    int failed = 0;
    for (int64_t n = 0; n < video.FrameCount; ++n)
        failed += read(n) ? 0 : 1;
    const double inOrder = Seconds(start, Now());
    std::printf("reader in order: %lld frames in %.2f s: %.1f frames/s (%d failed)\n",
                static_cast<long long>(video.FrameCount), inOrder, double(video.FrameCount) / inOrder, failed);

    // --in-order: no random reads; --random N: N of them (a 1080p long-GOP
    // read takes a quarter of a second).
    int randomReads = kRandomReads;
    for (int i = 2; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--in-order")
            randomReads = 0;
        if (std::wstring(argv[i]) == L"--random" && i + 1 < argc)
            randomReads = std::max(0, _wtoi(argv[i + 1]));
    }
    std::mt19937 random(kSeed);
    std::vector<double> times;
    failed = 0;
    for (int i = 0; i < randomReads; ++i) {
        const int64_t frame = int64_t(random() % uint32_t(video.FrameCount));
        const LARGE_INTEGER before = Now();
        failed += read(frame) ? 0 : 1;
        times.push_back(Seconds(before, Now()) * 1000);
    }
    const auto& source = *static_cast<tarnix::TDSSourceHandle*>(handle);
    std::printf("reader at random: %d reads, median %.1f ms, 90th percentile %.1f ms (%d failed, %d seeks, lead "
                "%lld frames)\n",
                randomReads, Median(times), Percentile(times, 0.9), failed, source.Video.Grabber->SeekCount(),
                static_cast<long long>(source.Video.Lead));
    std::printf("RESULT in_order_fps=%.2f random_median_ms=%.2f open_ms=%.1f\n", double(video.FrameCount) / inOrder,
                Median(times), openSeconds * 1000);
    DSCloseSource(handle);

    for (int i = 2; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"--landing")
            PrintLanding(path);
        if (std::wstring(argv[i]) == L"--platform")
            PrintPlatformRate(path);
        if (std::wstring(argv[i]) == L"--seek-costs")
            PrintSeekCosts(path);
    }
    return 0;
}
