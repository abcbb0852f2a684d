// The framework inside Wine's own filter graph manager: a renderer built on
// it is connected by RenderFile to the decoded video of a real AVI file
// made by ffmpeg, receives every frame with its time stamps, follows a seek,
// and goes with the graph without leaving an object behind.
#include "TRenderFilter.h"
#include "TestObjects.h"

#include "TestSupport.h"

#include <dshow.h>

#include <set>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int FramesPerSecond = 25;
constexpr int Seconds = 4;
constexpr int Frames = FramesPerSecond * Seconds;
constexpr REFERENCE_TIME FrameTime = 10000000 / FramesPerSecond;  // 100-ns units
constexpr LONG FrameBytes = Width * Height * 3;
constexpr unsigned Patience = 30000;  // ms: decoding 100 small frames takes well under a second

// An uncompressed AVI: BGR24 test pattern video and 16-bit PCM audio.
std::wstring MakeAvi(const TempDir& dir)
{
    std::wstring path = dir.File(L"source.avi");
    CommandResult r = RunHostCommand(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=" + std::to_string(Width) + "x" + std::to_string(Height) +
        ":rate=" + std::to_string(FramesPerSecond) + " -f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
        std::to_string(Seconds) + " -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi -y " +
        ShellQuote(UnixPath(path)));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

class InWineGraph : public FrameworkTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        source = MakeAvi(dir);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.put())),
                  S_OK);
        filter = ComPtr<TRenderFilter>(new TRenderFilter);
        ASSERT_EQ(graph->AddFilter(filter->BaseFilter(), L"Render"), S_OK);
        // No sound device here: the audio renderer cannot be made, which
        // RenderFile reports as a partial render.
        HRESULT hr = graph->RenderFile(source.c_str(), nullptr);
        ASSERT_TRUE(hr == S_OK || hr == VFW_S_PARTIAL_RENDER) << std::hex << hr;
        ASSERT_TRUE(filter->pin->IsConnected());
        ComPtr<IMediaFilter> graphFilter;
        ASSERT_EQ(graph.As(IID_IMediaFilter, graphFilter), S_OK);
        ASSERT_EQ(graphFilter->SetSyncSource(nullptr), S_OK);  // as fast as decoding goes
        ASSERT_EQ(graph.As(IID_IMediaControl, control), S_OK);
    }
    void TearDown() override
    {
        if (control)
            control->Stop();
        control.reset();
        graph.reset();
        filter.reset();
        EXPECT_TRUE(TRenderFilter::destroyed) << "the graph did not let the renderer go";
        CoUninitialize();
    }
    bool WaitForEnd()
    {
        return filter->WaitFor([&] { return filter->endOfStreams > 0; }, Patience);
    }
    // The samples of one pass from `first` on: every frame in order, with
    // its own time stamps counted from the segment start, full length.
    void ExpectFrames(int first, int count)
    {
        std::lock_guard lock(filter->mutex);
        ASSERT_EQ(filter->samples.size(), static_cast<size_t>(count));
        std::set<uint64_t> distinct;
        for (int i = 0; i < count; ++i) {
            const ReceivedSample& s = filter->samples[static_cast<size_t>(i)];
            ASSERT_EQ(s.timeResult, S_OK) << "frame " << i;
            EXPECT_EQ(s.start, i * FrameTime) << "frame " << i;
            EXPECT_EQ(s.stop, (i + 1) * FrameTime) << "frame " << i;
            EXPECT_EQ(s.length, FrameBytes) << "frame " << i;
            distinct.insert(s.hash);
        }
        EXPECT_TRUE(filter->samples.front().discontinuity);
        // The test pattern changes every frame: no frame was dropped or
        // delivered twice in place of another.
        EXPECT_EQ(distinct.size(), static_cast<size_t>(count)) << "pass from frame " << first;
    }

    TempDir dir;
    std::wstring source;
    ComPtr<IGraphBuilder> graph;
    ComPtr<TRenderFilter> filter;
    ComPtr<IMediaControl> control;
};

TEST_F(InWineGraph, ConnectsToTheDecodedVideo)
{
    const AM_MEDIA_TYPE& type = filter->pin->ConnectionType();
    ASSERT_GE(type.cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, Width);
    EXPECT_EQ(info->bmiHeader.biHeight, Height);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    EXPECT_EQ(info->AvgTimePerFrame, FrameTime);

    // The graph found our pin through our enumerator and reports it
    // connected both ways.
    ComPtr<IPin> upstream;
    ASSERT_EQ(filter->pin->ConnectedTo(upstream.put()), S_OK);
    ComPtr<IPin> back;
    ASSERT_EQ(upstream->ConnectedTo(back.put()), S_OK);
    EXPECT_EQ(back.get(), static_cast<IPin*>(filter->pin));
    FILTER_INFO info2;
    ASSERT_EQ(filter->QueryFilterInfo(&info2), S_OK);
    EXPECT_STREQ(info2.achName, L"Render");
    EXPECT_NE(info2.pGraph, nullptr);
    info2.pGraph->Release();
}

TEST_F(InWineGraph, RunDeliversEveryFrameThenSeeksAndStops)
{
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(graph.As(IID_IMediaPosition, position), S_OK);
    REFTIME duration = 0;
    ASSERT_EQ(position->get_Duration(&duration), S_OK);
    EXPECT_DOUBLE_EQ(duration, Seconds);

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(WaitForEnd()) << "no end of stream";
    ExpectFrames(0, Frames);
    IMemAllocator* allocator = filter->pin->CurrentAllocator();
    {
        std::lock_guard lock(filter->mutex);
        // Whichever allocator the upstream pin chose, the samples were its.
        TMemAllocator* ours = ImplementingObjectAs<TMemAllocator>(allocator);
        for (const ReceivedSample& s : filter->samples)
            EXPECT_EQ(s.allocator, ours);
        std::printf("samples came through %s allocator\n", ours ? "our" : "the upstream");
    }

    // Seek to the middle while running: a flush, a new segment, and the
    // second half again with times from the seek point.
    filter->Forget();
    ASSERT_EQ(position->put_CurrentPosition(Seconds / 2.0), S_OK);
    ASSERT_TRUE(WaitForEnd()) << "no end of stream after the seek";
    {
        std::lock_guard lock(filter->mutex);
        EXPECT_GE(filter->beginFlushes, 1);
        EXPECT_EQ(filter->beginFlushes, filter->endFlushes);
        ASSERT_FALSE(filter->segments.empty());
        EXPECT_EQ(filter->segments.back().start, Seconds / 2 * 10000000LL);
        EXPECT_EQ(filter->segments.back().stop, Seconds * 10000000LL);
        EXPECT_EQ(filter->segments.back().rate, 1.0);
    }
    ExpectFrames(Frames / 2, Frames / 2);
    EXPECT_FALSE(filter->pin->IsFlushingNow());

    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    FILTER_STATE state;
    ASSERT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    if (TMemAllocator* ours = ImplementingObjectAs<TMemAllocator>(allocator)) {
        IMediaSample* sample = nullptr;
        EXPECT_EQ(ours->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
    }
}

TEST_F(InWineGraph, ReleasingTheGraphReleasesEveryFrameworkObject)
{
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(WaitForEnd());
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    EXPECT_GT(TInterfacedObject2::LiveObjects(), 0);
    control.reset();
    graph.reset();
    filter.reset();
    EXPECT_TRUE(TRenderFilter::destroyed);
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), 0);
}

} // namespace
