// A small video renderer built on the framework for the tests with Wine's
// own filter graph: one input pin "Input" that takes uncompressed 24-bit RGB
// video and records every sample it receives, the flushes, the segments and
// the end of the stream. Like a real renderer it hands the graph's seeking
// interfaces on to the upstream pin.
#pragma once

#include "dsframework/TDirectShowFilter.h"
#include "dsframework/TDirectShowInputPin.h"
#include "TMediaSample.h"
#include "TMemAllocator.h"

#include <tarnix/UniqueHandle.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tarnix::test {

struct ReceivedSample {
    HRESULT timeResult = E_FAIL;
    REFERENCE_TIME start = 0, stop = 0;
    LONG length = 0;
    bool discontinuity = false;
    bool syncPoint = false;
    TMemAllocator* allocator = nullptr;  // for one of our samples: its allocator
    uint64_t hash = 0;                 // of the data
};

struct SegmentCall {
    REFERENCE_TIME start, stop;
    double rate;
};

class TRenderFilter;

class TRenderPin : public TDirectShowInputPin {
public:
    explicit TRenderPin(TRenderFilter* filter);

    bool CheckMediaType(const AM_MEDIA_TYPE& type) override;
    bool GetMediaType(int index, AM_MEDIA_TYPE& type) override;
    HRESULT ReceiveSample(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    IPin* Upstream() { return Connected.get(); }
    const AM_MEDIA_TYPE& ConnectionType() const { return MediaType; }
    IMemAllocator* CurrentAllocator() const { return Allocator.get(); }
    bool IsFlushingNow() const { return Flushing; }

private:
    TRenderFilter* owner;
};

class TRenderFilter : public TDirectShowFilter {
public:
    TRenderFilter();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    GUID FilterClassID() override;
    std::string FilterName() override { return "Render"; }

    TRenderPin* pin;

    // What arrived, guarded by `mutex`; `changed` is notified on every entry.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ReceivedSample> samples;
    std::vector<SegmentCall> segments;
    int endOfStreams = 0;
    int beginFlushes = 0;
    int endFlushes = 0;
    // Decides each sample after it is recorded (S_OK when not set); runs
    // on the streaming thread.
    std::function<HRESULT(IMediaSample*)> onSample;

    // Waits until `done` holds (under the mutex); false after `timeoutMs`.
    bool WaitFor(const std::function<bool()>& done, unsigned timeoutMs);
    void Forget();

    static bool destroyed;  // set by the destructor

protected:
    ~TRenderFilter() override;
};

} // namespace tarnix::test
