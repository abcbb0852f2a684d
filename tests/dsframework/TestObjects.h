// Small filters and pins built on the framework for the tests: pins offer
// and accept numbered test media types and write every hook they receive
// into a call log that outlives them.
#pragma once

#include "MediaType.h"
#include "TDirectShowFilter.h"
#include "TDirectShowInputPin.h"
#include "TDirectShowPin.h"
#include "TInterfacedObject2.h"

#include <tarnix/ComPtr.h>

#include <dshow.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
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

    PinScript script;
    // Decides each received sample; S_OK when not set.
    std::function<HRESULT(IMediaSample*)> onSample;
    bool IsFlushing() const { return Flushing; }
    bool IsReadOnly() const { return ReadOnly; }
    IMemAllocator* CurrentAllocator() const { return Allocator.get(); }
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

// Allocator properties in the order of the record.
ALLOCATOR_PROPERTIES Props(LONG buffers, LONG size, LONG align = 1, LONG prefix = 0);

} // namespace tarnix::test
