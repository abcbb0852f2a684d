// Threads: upstream streaming threads deliver samples while the application
// thread stops, pauses and restarts the filter. Nothing may deadlock, and
// every object goes at the end.
#include "TRenderFilter.h"
#include "TestObjects.h"

#include "TestSupport.h"

#include "TMediaSample.h"
#include "TMemAllocator.h"

#include <dshow.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace tarnix;
using namespace tarnix::test;

namespace {

constexpr int StateCycles = 2000;
constexpr int StreamingThreads = 2;
constexpr unsigned Patience = 20000;  // ms for a running filter to see a few samples

// Counts the samples a pin received, for waiting on progress.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    long received = 0;
    bool WaitBeyond(long count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(Patience), [&] { return received > count; });
    }
    long Now()
    {
        std::lock_guard lock(mutex);
        return received;
    }
};

class Streaming : public FrameworkTest {
protected:
    CallLog log;  // written only by the application thread: the pins' hooks
};

// Two streaming threads share an allocator of two buffers, and the
// downstream pin keeps each sample until the next one arrives: while one
// thread fills a sample and the pin holds another, the second thread waits
// in GetBuffer, and samples are out whenever the filter stops (the
// allocator drains).
TEST_F(Streaming, DeliveryWhileTheFilterStopsAndRestarts)
{
    ComPtr<TTestFilter> up(new TTestFilter(log)), down(new TTestFilter(log));
    PinScript script;
    script.offered = {1};
    script.accepted = {1};
    TTestPin* out = up->AddPin("Out", PINDIR_OUTPUT, script);
    TTestInputPin* in = down->AddInputPin("In", script);
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);

    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(in->GetAllocator(allocator.put()), S_OK);
    ALLOCATOR_PROPERTIES request = Props(StreamingThreads, 4096, 16), actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(in->NotifyAllocator(allocator.get(), FALSE), S_OK);

    Progress progress;
    std::mutex heldMutex;
    ComPtr<IMediaSample> held;  // the sample the pin keeps
    std::atomic<long> badSamples{0};
    in->onSample = [&](IMediaSample* sample) -> HRESULT {
        REFERENCE_TIME start = 0, stop = 0;
        BYTE* data = nullptr;
        if (sample->GetTime(&start, &stop) != S_OK || stop != start + 1 || FAILED(sample->GetPointer(&data)) ||
            data[0] != static_cast<BYTE>(start))
            ++badSamples;
        {
            std::lock_guard lock(heldMutex);
            held = ComPtr<IMediaSample>(sample);
        }
        {
            std::lock_guard lock(progress.mutex);
            ++progress.received;
        }
        progress.changed.notify_all();
        return S_OK;
    };

    // The upstream filter's streaming threads.
    std::atomic<bool> finish{false};
    std::atomic<long> notCommitted{0};
    auto stream = [&]() -> long {
        long delivered = 0;
        for (REFERENCE_TIME t = 0; !finish; ++t) {
            ComPtr<IMediaSample> sample;
            HRESULT hr = allocator->GetBuffer(sample.put(), nullptr, nullptr, 0);
            if (hr == VFW_E_NOT_COMMITTED) {
                ++notCommitted;
                SwitchToThread();
                continue;
            }
            if (hr != S_OK)
                return -1;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            data[0] = static_cast<BYTE>(t);
            REFERENCE_TIME stop = t + 1;
            sample->SetTime(&t, &stop);
            sample->SetActualDataLength(1);
            if (in->Receive(sample.get()) == S_OK)
                ++delivered;
        }
        return delivered;
    };
    std::vector<std::unique_ptr<TBackgroundCall<long>>> streams;
    for (int i = 0; i < StreamingThreads; ++i)
        streams.push_back(std::make_unique<TBackgroundCall<long>>(stream));

    // The application thread's state changes, watched for a deadlock.
    TBackgroundCall<bool> application([&] {
        for (int cycle = 0; cycle < StateCycles; ++cycle) {
            bool pause = cycle % 3 == 0;
            if ((pause ? down->Pause() : down->Run(cycle)) != S_OK)
                return false;
            if (!progress.WaitBeyond(progress.Now() + 1))
                return false;  // a running filter must receive
            if (cycle % 2 == 0 && down->Pause() != S_OK)
                return false;
            if (down->Stop() != S_OK)
                return false;
            if (cycle % 5 == 0) {
                // The pin lets its sample go while stopped: the allocator
                // empties (or was empty already).
                std::lock_guard lock(heldMutex);
                held.reset();
            }
        }
        return true;
    });
    EXPECT_TRUE(application.Get()) << "a state change failed or a running filter received nothing";

    // Let the streaming threads finish: running again, so that no thread
    // waits for a sample that nobody will give back.
    ASSERT_EQ(down->Run(0), S_OK);
    finish = true;
    long total = 0;
    for (auto& s : streams) {
        long delivered = s->Get();
        EXPECT_GE(delivered, 0) << "GetBuffer failed";
        total += delivered;
    }
    ASSERT_EQ(down->Stop(), S_OK);
    {
        std::lock_guard lock(heldMutex);
        held.reset();
    }
    EXPECT_EQ(badSamples, 0);
    EXPECT_GE(total, StateCycles);
    EXPECT_GT(notCommitted, 0) << "the streaming threads never met a stopped filter";
    std::printf("%ld samples delivered, %ld refusals while stopped\n", total, notCommitted.load());

    // Stopped with no sample out: the allocator is empty again.
    EXPECT_EQ(ImplementingObjectAs<TMemAllocator>(allocator.get())->SampleCount(), 0u);
    in->onSample = nullptr;
    allocator.reset();
    out->Disconnect();
    in->Disconnect();
}

// The same with Wine's graph: its streaming thread delivers decoded frames
// while the application thread stops and restarts the graph.
TEST(StreamingInWineGraph, StopAndRestartWhileFramesArrive)
{
    const long liveAtStart = TInterfacedObject2::LiveObjects();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        TempDir dir;
        std::wstring path = dir.File(L"long.avi");
        CommandResult made = RunHostCommand(
            "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100 -t 20 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi -y " +
            ShellQuote(UnixPath(path)));
        ASSERT_EQ(made.exitCode, 0) << made.err;

        ComPtr<IGraphBuilder> graph;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.put())),
                  S_OK);
        ComPtr<TRenderFilter> filter(new TRenderFilter);
        ASSERT_EQ(graph->AddFilter(filter->BaseFilter(), L"Render"), S_OK);
        HRESULT rendered = graph->RenderFile(path.c_str(), nullptr);
        ASSERT_TRUE(rendered == S_OK || rendered == VFW_S_PARTIAL_RENDER) << std::hex << rendered;
        ComPtr<IMediaFilter> graphFilter;
        ASSERT_EQ(graph.As(IID_IMediaFilter, graphFilter), S_OK);
        ASSERT_EQ(graphFilter->SetSyncSource(nullptr), S_OK);
        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph.As(IID_IMediaControl, control), S_OK);
        ComPtr<IMediaPosition> position;
        ASSERT_EQ(graph.As(IID_IMediaPosition, position), S_OK);

        // The renderer takes its time with each frame, so that the
        // streaming thread is inside Receive when the graph stops.
        filter->onSample = [](IMediaSample*) {
            Sleep(1);
            return S_OK;
        };
        constexpr int Cycles = 15;
        TBackgroundCall<int> application([&] {
            for (int cycle = 0; cycle < Cycles; ++cycle) {
                size_t before;
                {
                    std::lock_guard lock(filter->mutex);
                    before = filter->samples.size();
                }
                if (FAILED(control->Run()))
                    return cycle;
                if (!filter->WaitFor([&] { return filter->samples.size() >= before + 3; }, Patience))
                    return cycle;
                if (cycle % 2 == 0 && FAILED(control->Pause()))
                    return cycle;
                if (FAILED(control->Stop()))
                    return cycle;
                if (FAILED(position->put_CurrentPosition(0)))
                    return cycle;
            }
            return Cycles;
        });
        EXPECT_EQ(application.Get(), Cycles) << "the cycle that failed";
        {
            std::lock_guard lock(filter->mutex);
            for (const ReceivedSample& s : filter->samples) {
                EXPECT_EQ(s.timeResult, S_OK);
                EXPECT_EQ(s.length, 160 * 120 * 3);
            }
        }
        filter->onSample = nullptr;
    }
    CoUninitialize();
    EXPECT_TRUE(TRenderFilter::destroyed);
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), liveAtStart);
}

} // namespace
