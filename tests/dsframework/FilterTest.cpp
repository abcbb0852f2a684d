// The filter base: its state table, its identity queries, the graph it
// joins and the order in which it destroys its pins.
#include "TestObjects.h"

#include <new>

using namespace tarnix;
using namespace tarnix::test;

namespace {

// A filter with input pins "A" (connected to an upstream filter) and "B"
// (unconnected).
class Filter : public FrameworkTest {
protected:
    // Both ends offer and accept the same single type, so the connection can agree on it. The log
    // is cleared last, so a test's expected calls start after the connection.
    Filter()
    {
        PinScript s;
        s.offered = {1};
        s.accepted = {1};
        upOut = up->AddPin("Out", PINDIR_OUTPUT, s);
        a = filter->AddInputPin("A", s);
        b = filter->AddInputPin("B", s);
        EXPECT_EQ(upOut->Connect(a, nullptr), S_OK);
        log.clear();
    }
    ~Filter() override
    {
        // The filter is stopped before its connection is taken apart. Both ends are disconnected
        // because each pin gives up its own side, and the upstream pin holds a reference on A
        // until then.
        filter->Stop();
        upOut->Disconnect();
        a->Disconnect();
    }
    // Brings the filter to `state` through the ordinary calls.
    void Reach(FILTER_STATE state)
    {
        // Works only from the stopped state: for State_Stopped it makes no call and just checks. A
        // failed ASSERT leaves this function but not the calling test.
        if (state == State_Paused)
            filter->Pause();
        if (state == State_Running)
            filter->Run(0);
        ASSERT_EQ(filter->CurrentState(), state);
        log.clear();
    }
    // Declared before the filters so that it is destroyed after them: they write to it even from
    // their destructors.
    CallLog log;
    ComPtr<TTestFilter> up{new TTestFilter(log)};
    ComPtr<TTestFilter> filter{new TTestFilter(log)};
    TTestPin* upOut = nullptr;
    TTestInputPin* a = nullptr;
    TTestInputPin* b = nullptr;
};

enum class Call { Stop, Pause, Run };

// Covers all nine pairs of state and call. Pin hooks run before the filter's own hook, and B
// appears in no row because unconnected pins are skipped.
TEST_F(Filter, StateTable)
{
    struct Case {
        FILTER_STATE from;
        Call call;
        CallLog calls;
        FILTER_STATE to;
    };
    // Run from stopped passes through pause first: A becomes active, DoPause runs, and only then
    // do A and the filter get the start time 777. Repeating a call, or pausing while running,
    // still reaches the filter's hook but leaves the pins alone.
    const Case cases[] = {
        {State_Stopped, Call::Stop, {"DoStop"}, State_Stopped},
        {State_Stopped, Call::Pause, {"Active:A", "DoPause"}, State_Paused},
        {State_Stopped, Call::Run, {"Active:A", "DoPause", "Run:A:777", "DoRun:777"}, State_Running},
        {State_Paused, Call::Stop, {"Inactive:A", "DoStop"}, State_Stopped},
        {State_Paused, Call::Pause, {"DoPause"}, State_Paused},
        {State_Paused, Call::Run, {"Run:A:777", "DoRun:777"}, State_Running},
        {State_Running, Call::Stop, {"Inactive:A", "DoStop"}, State_Stopped},
        {State_Running, Call::Pause, {"DoPause"}, State_Paused},
        {State_Running, Call::Run, {"DoRun:777"}, State_Running},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << "from " << c.from << " call " << static_cast<int>(c.call));
        // Reach needs a stopped filter, and it also clears the DoStop entry that this call logs.
        filter->Stop();
        Reach(c.from);
        HRESULT hr = c.call == Call::Stop    ? filter->Stop()
                     : c.call == Call::Pause ? filter->Pause()
                                             : filter->Run(777);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(filter->CurrentState(), c.to);
    }
}

TEST_F(Filter, RaisingHookEndsTheStateChangeWithTheOldState)
{
    struct Case {
        const char* name;
        bool pinRaises;
        bool filterRaises;
        CallLog calls;
    };
    const Case cases[] = {
        // The pins called before the failing one are not called back.
        {"second pin", true, false, {"Active:A", "Active:C"}},
        {"DoPause", false, true, {"Active:A", "Active:C", "DoPause"}},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << c.name);
        // Each case builds its own filters, with the log declared first so that it outlives them.
        CallLog caseLog;
        ComPtr<TTestFilter> u(new TTestFilter(caseLog)), f(new TTestFilter(caseLog));
        PinScript s;
        s.offered = {1};
        s.accepted = {1};
        TTestPin* o1 = u->AddPin("O1", PINDIR_OUTPUT, s);
        TTestPin* o2 = u->AddPin("O2", PINDIR_OUTPUT, s);
        TTestInputPin* pa = f->AddInputPin("A", s);
        // Pin C is the second one activated, so A has already had its Active call when C raises.
        PinScript raising = s;
        raising.throwInActive = c.pinRaises;
        TTestInputPin* pc = f->AddInputPin("C", raising);
        f->throwInDoPause = c.filterRaises;
        ASSERT_EQ(o1->Connect(pa, nullptr), S_OK);
        ASSERT_EQ(o2->Connect(pc, nullptr), S_OK);
        caseLog.clear();
        // The exception raised in the hook reaches the caller as E_FAIL, and the state is still
        // the one from before the call.
        EXPECT_EQ(f->Pause(), E_FAIL);
        EXPECT_EQ(caseLog, c.calls);
        EXPECT_EQ(f->CurrentState(), State_Stopped);
        o1->Disconnect();
        o2->Disconnect();
        pa->Disconnect();
        pc->Disconnect();
    }
}

TEST_F(Filter, GetStateAnswersAtOnceWhateverTheTimeOut)
{
    Reach(State_Paused);
    for (DWORD timeout : {DWORD{0}, DWORD{10}, DWORD{INFINITE}}) {
        // Starts with a value other than the expected one, so a call that writes nothing is
        // noticed.
        FILTER_STATE state = State_Stopped;
        EXPECT_EQ(filter->GetState(timeout, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
    }
    // A missing result pointer is answered with E_FAIL, not E_POINTER.
    EXPECT_EQ(filter->GetState(0, nullptr), E_FAIL);
}

TEST_F(Filter, ClassIdAndVendorInfo)
{
    CLSID id{};
    ASSERT_EQ(filter->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualGUID(id, CLSID_TestFilter));
    LPWSTR vendor = nullptr;
    EXPECT_EQ(filter->QueryVendorInfo(&vendor), E_NOTIMPL);
}

TEST_F(Filter, FindPinMatchesTheNameExactly)
{
    filter->AddInputPin("Input");
    struct Case {
        const wchar_t* id;
        const char* found;  // null: not found
        ULONG heldByOthers;  // the pin's own reference, and the upstream pin's on A
    };
    // Against the pin "Input", the other spellings try a difference in case, a mere prefix and an
    // empty name; none of them may match.
    const Case cases[] = {{L"Input", "Input", 1}, {L"input", nullptr, 0}, {L"A", "A", 2},
                          {L"B", "B", 1},         {L"Inpu", nullptr, 0},  {L"", nullptr, 0}};
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << testing::PrintToString(std::wstring(c.id)));
        // Starts as a non-null junk value, which proves that a failed search writes null.
        IPin* pin = reinterpret_cast<IPin*>(1);
        HRESULT hr = filter->FindPin(c.id, &pin);
        if (!c.found) {
            EXPECT_EQ(hr, VFW_E_NOT_FOUND);
            EXPECT_EQ(pin, nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        PIN_INFO info;
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        // QueryPinInfo hands out the filter with a reference, which would leak if it were not
        // given back here.
        info.pFilter->Release();
        EXPECT_EQ(std::wstring(info.achName), std::wstring(c.found, c.found + strlen(c.found)));
        // Release returns what is left: 1 for "Input", its own reference, and 2 for "A", which the
        // connected upstream pin holds as well.
        EXPECT_EQ(pin->Release(), c.heldByOthers);  // FindPin's reference goes
    }
    IPin* pin = nullptr;
    EXPECT_EQ(filter->FindPin(nullptr, &pin), E_FAIL);
}

TEST_F(Filter, SyncSourceIsKeptWithAReference)
{
    TCountedUnknown clock;  // only counted, never asked for time
    // The object has only the IUnknown methods, so nothing beyond AddRef, Release and
    // QueryInterface may be called through this pointer.
    auto* asClock = reinterpret_cast<IReferenceClock*>(static_cast<IUnknown*>(&clock));
    ASSERT_EQ(filter->SetSyncSource(asClock), S_OK);
    // The count starts at 1: storing the clock makes 2, handing it out makes 3, the caller's
    // release goes back to 2, and setting null drops the filter's reference to leave 1.
    EXPECT_EQ(clock.count, 2);
    IReferenceClock* got = nullptr;
    ASSERT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, asClock);
    EXPECT_EQ(clock.count, 3);
    got->Release();
    ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(clock.count, 1);
    // Having no clock is a success with a null result; the pointer still holds the old clock
    // before this call.
    ASSERT_EQ(filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, nullptr);
}

TEST_F(Filter, PinsAreDestroyedLastFirstAfterTheirDisconnection)
{
    // Lives outside the block so that it can be read after the filter's destructor has run.
    CallLog caseLog;
    {
        ComPtr<TTestFilter> f(new TTestFilter(caseLog));
        f->AddPin("P1", PINDIR_INPUT);
        f->AddPin("P2", PINDIR_OUTPUT);
        f->AddInputPin("P3");
    }
    // Each pin is disconnected and destroyed before the next one is touched, and the filter's own
    // entry comes last. BreakConnect is called even though these pins were never connected.
    EXPECT_EQ(caseLog, (CallLog{"BreakConnect:P3", "Destroy:P3", "BreakConnect:P2", "Destroy:P2",
                                "BreakConnect:P1", "Destroy:P1", "DestroyFilter"}));
}

TEST_F(Filter, OutsideAGraphThereIsNoNameNoGraphAndNoEventSink)
{
    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"");
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(filter->NotifyEvent(EC_USERABORT, 0, 0), E_NOTIMPL);
    EXPECT_EQ(filter->QueryFilterInfo(nullptr), E_FAIL);
}

// With Wine's own filter graph manager (joined directly, without AddFilter).
class FilterInGraph : public FrameworkTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                   reinterpret_cast<void**>(graph.put())),
                  S_OK);
    }
    void TearDown() override
    {
        // The members' destructors run only after TearDown, so the objects are released here,
        // while COM is still initialized.
        filter.reset();
        graph.reset();
        CoUninitialize();
    }
    ULONG GraphCount()
    {
        // Release returns the count after it, so the pair reads the current count without changing
        // it.
        graph->AddRef();
        return graph->Release();
    }
    CallLog log;
    ComPtr<TTestFilter> filter{new TTestFilter(log)};
    ComPtr<IFilterGraph> graph;
};

TEST_F(FilterInGraph, JoinedFilterKnowsItsGraphNameAndEventSinkWithoutHoldingThem)
{
    ULONG before = GraphCount();
    ASSERT_EQ(filter->JoinFilterGraph(graph.get(), L"GetSample"), S_OK);
    // A reference held by the filter would form a cycle, since a graph holds the filters added to
    // it.
    EXPECT_EQ(GraphCount(), before);  // neither the graph nor its event sink is held

    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"GetSample");
    EXPECT_EQ(info.pGraph, graph.get());
    EXPECT_EQ(GraphCount(), before + 1);  // the info's reference
    info.pGraph->Release();

    // Events reach the graph's queue.
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.As(IID_IMediaEvent, events), S_OK);
    // Codes from EC_USER on belong to applications, so the graph manager queues this one without
    // acting on it.
    const long code = EC_USER + 7;
    EXPECT_EQ(filter->NotifyEvent(code, 11, 22), S_OK);
    long got = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(events->GetEvent(&got, &p1, &p2, 5000), S_OK);
    EXPECT_EQ(got, code);
    EXPECT_EQ(p1, 11);
    EXPECT_EQ(p2, 22);
    // Each event taken with GetEvent has to be paired with this call, which frees what its
    // parameters may own.
    events->FreeEventParams(got, p1, p2);

    // Since the filter holds no reference on the graph, leaving is what makes it forget its
    // pointers; afterwards it answers as it did before joining.
    ASSERT_EQ(filter->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(filter->NotifyEvent(code, 0, 0), E_NOTIMPL);
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_STREQ(info.achName, L"");
}

TEST_F(FilterInGraph, LongNamesAreReportedEmpty)
{
    // The name field of FILTER_INFO holds 128 characters, so 200 do not fit. The name is then left
    // empty rather than cut short, and the query still succeeds.
    std::wstring longName(200, L'x');
    ASSERT_EQ(filter->JoinFilterGraph(graph.get(), longName.c_str()), S_OK);
    FILTER_INFO info;
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"");
    info.pGraph->Release();
    filter->JoinFilterGraph(nullptr, nullptr);
}

} // namespace
