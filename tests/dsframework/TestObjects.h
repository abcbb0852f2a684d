// Small filters and pins built on the framework for the tests: pins offer
// and accept numbered test media types and write every hook they receive
// into a call log that outlives them.
#pragma once

#include "dsframework/MediaType.h"
#include "dsframework/TDirectShowFilter.h"
#include "dsframework/TDirectShowInputPin.h"
#include "dsframework/TDirectShowPin.h"
#include "dsframework/TInterfacedObject2.h"

#include <tarnix/ComPtr.h>

#include <dshow.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace tarnix::test {

using CallLog = std::vector<std::string>;

// Test media type n: MEDIATYPE_Video with a subtype whose first field is n.
AM_MEDIA_TYPE TestType(int n);
// n of a test media type, -1 for any other type.
int TestTypeNumber(const AM_MEDIA_TYPE& type);

// A counting IUnknown that is not a framework object: for pUnk fields and
// for "foreign object" cases.
class TCountedUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
    ULONG STDMETHODCALLTYPE Release() override { return --count; }
    LONG count = 1;  // the test's own reference; never freed
};

struct PinScript {
    std::vector<int> offered;  // GetMediaType answers these, in order
    std::set<int> accepted;    // CheckMediaType takes these
    bool hideQualityControl = false;
    bool throwInCompleteConnect = false;
    bool outOfMemoryInCompleteConnect = false;
    bool throwInActive = false;
    bool throwInBreakConnect = false;
    IUnknown* offeredUnk = nullptr;  // put into pUnk of every offered type
    bool answersCanBlock = false;    // input pins: ReceiveCanBlock gives canBlock
    HRESULT canBlock = S_OK;
};

class TTestFilter;

class TTestPin : public TDirectShowPin {
public:
    TTestPin(TTestFilter* filter, const std::string& name, PIN_DIRECTION direction, PinScript script = {});

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    void CompleteConnect() override;
    void BreakConnect() override;
    void Active() override;
    void Inactive() override;
    void Run(REFERENCE_TIME start) override;
    bool CheckMediaType(const AM_MEDIA_TYPE& type) override;
    bool GetMediaType(int index, AM_MEDIA_TYPE& type) override;

    PinScript script;
    std::vector<int> askedIndexes;  // every index GetMediaType was asked for
    const AM_MEDIA_TYPE& ConnectionType() const { return MediaType; }

protected:
    ~TTestPin() override;
    CallLog& log;
};

class TTestInputPin : public TDirectShowInputPin {
public:
    TTestInputPin(TTestFilter* filter, const std::string& name, PinScript script = {});

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    void CompleteConnect() override;
    void BreakConnect() override;
    void Active() override;
    void Inactive() override;
    void Run(REFERENCE_TIME start) override;
    bool CheckMediaType(const AM_MEDIA_TYPE& type) override;
    bool GetMediaType(int index, AM_MEDIA_TYPE& type) override;
    HRESULT ReceiveSample(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    PinScript script;
    // Decides each received sample; S_OK when not set.
    std::function<HRESULT(IMediaSample*)> onSample;
    bool IsFlushing() const { return Flushing; }
    bool IsReadOnly() const { return ReadOnly; }
    IMemAllocator* CurrentAllocator() const { return Allocator.get(); }
    IQualityControl* CurrentQualitySink() const { return QualitySink.get(); }
    REFERENCE_TIME SegmentStartTime() const { return SegmentStart; }
    REFERENCE_TIME SegmentStopTime() const { return SegmentStop; }
    double SegmentRateValue() const { return SegmentRate; }

protected:
    ~TTestInputPin() override;
    CallLog& log;
};

// {3D8F0A52-6A4B-4C1E-8E37-5F2A9B1C0D64}
extern const GUID CLSID_TestFilter;

class TTestFilter : public TDirectShowFilter {
public:
    explicit TTestFilter(CallLog& log) : log(log) {}

    GUID FilterClassID() override { return CLSID_TestFilter; }
    std::string FilterName() override { return "TestFilter"; }
    void DoStop() override;
    void DoPause() override;
    void DoRun(REFERENCE_TIME start) override;

    TTestPin* AddPin(const std::string& name, PIN_DIRECTION direction, PinScript script = {});
    TTestInputPin* AddInputPin(const std::string& name, PinScript script = {});
    void RemovePin(TDirectShowPin* pin) { DestroyPin(pin); }
    FILTER_STATE CurrentState();

    CallLog& log;
    bool throwInDoPause = false;

protected:
    ~TTestFilter() override;
};

// Every test of the framework ends with no framework object left alive:
// checked after the test's own members are gone.
class FrameworkTest : public testing::Test {
protected:
    FrameworkTest();
    ~FrameworkTest() override;
    const long liveAtStart;
};

// A call that runs on a thread of its own, for calls that block. A call that
// must return but does not within a generous limit ends the whole test
// process with a failure: nothing can be cleaned up under a hung thread.
template <class R>
class TBackgroundCall {
public:
    explicit TBackgroundCall(std::function<R()> call)
    {
        std::packaged_task<R()> task(std::move(call));
        result_ = task.get_future();
        thread_ = std::thread(std::move(task));
    }
    ~TBackgroundCall()
    {
        if (thread_.joinable()) {
            WaitOrDie();
            thread_.join();
        }
    }
    TBackgroundCall(const TBackgroundCall&) = delete;
    TBackgroundCall& operator=(const TBackgroundCall&) = delete;

    // Whether the call is still running after `wait` (it should be blocked).
    bool StillRunningAfter(std::chrono::milliseconds wait)
    {
        return result_.wait_for(wait) == std::future_status::timeout;
    }
    // The call's result; it must come.
    R Get()
    {
        WaitOrDie();
        thread_.join();
        return result_.get();
    }

private:
    void WaitOrDie();
    std::future<R> result_;
    std::thread thread_;
};

// Ends the test process: a thread that should have returned hangs.
[[noreturn]] void DieOfHang(const char* what);

// How long a call that must return may take at most (a deadlock otherwise),
// and how long a call that must block is watched.
constexpr std::chrono::milliseconds MustReturnWithin{20000};
constexpr std::chrono::milliseconds StillBlockedAfter{200};

template <class R>
void TBackgroundCall<R>::WaitOrDie()
{
    if (result_.wait_for(MustReturnWithin) != std::future_status::ready)
        DieOfHang("a call that should have returned hangs");
}

// Names the table case being checked in the reports of its failures, like
// SCOPED_TRACE. SCOPED_TRACE itself is not used: its per-thread storage
// starts a watcher thread that is still waiting when the process ends, and
// under Wine such an exit now and then dies of SIGSEGV. Main thread only.
class TCaseTrace {
public:
    explicit TCaseTrace(const std::string& text);
    explicit TCaseTrace(const testing::Message& text);
    ~TCaseTrace();
    TCaseTrace(const TCaseTrace&) = delete;
    TCaseTrace& operator=(const TCaseTrace&) = delete;
};

// Allocator properties in the order of the record.
ALLOCATOR_PROPERTIES Props(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0);

} // namespace tarnix::test
