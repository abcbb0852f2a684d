// Pins: the connection protocol and its error order, media type
// negotiation, identity, the input pin's allocator and its receiving.
#include "TestObjects.h"
#include "TaskMemorySpy.h"

#include "TMemAllocator.h"

#include <cstring>
#include <new>
#include <stdexcept>

using namespace tarnix;
using namespace tarnix::test;

namespace {

// An upstream filter with output pin "Out" and a downstream filter with
// input pin "Input", as the test describes them.
class Pins : public FrameworkTest {
protected:
    // Tests call this first, since until then out and in are null. The pins are created on filters
    // the fixture already holds, and the pointers kept here are plain ones that nobody deletes.
    void Make(PinScript outScript, PinScript inScript)
    {
        out = up->AddPin("Out", PINDIR_OUTPUT, std::move(outScript));
        in = down->AddInputPin("Input", std::move(inScript));
    }
    // Order matters in offered, which is tried from front to back, but not in accepted, which is a
    // set. Offers({3, 4, 2}, {1, 2, 4}) proposes 3 first, although the pin itself would refuse it.
    static PinScript Offers(std::vector<int> offered, std::set<int> accepted)
    {
        PinScript s;
        s.offered = std::move(offered);
        s.accepted = std::move(accepted);
        return s;
    }
    // Needs Make first. The log is emptied after connecting, so a test that uses this compares
    // only the calls it causes itself. A failed ASSERT returns from this helper, not from the
    // calling test.
    void Connect()
    {
        // A null media type leaves the choice to the negotiation between the two pins.
        ASSERT_EQ(out->Connect(in, nullptr), S_OK);
        log.clear();
    }
    // Both filters stopped and their pins apart again, before they go.
    ~Pins() override
    {
        // Stopping has to come first, because Disconnect answers VFW_E_NOT_STOPPED while the
        // filter runs. Each pin is then disconnected by itself, since Disconnect clears only the
        // side it is called on.
        up->Stop();
        down->Stop();
        if (out)
            out->Disconnect();
        // Null when a test builds its own filters and never calls Make.
        if (in)
            in->Disconnect();
    }
    // Declared before the filters because members are destroyed in reverse order: pins and filters
    // still write their Destroy entries here while they go.
    CallLog log;
    ComPtr<TTestFilter> up{new TTestFilter(log)};
    ComPtr<TTestFilter> down{new TTestFilter(log)};
    // Borrowed pointers: the filters decide how long the pins live, so neither may be used once
    // its filter is gone.
    TTestPin* out = nullptr;
    TTestInputPin* in = nullptr;
};

// Covers refusal from both ends: first the receiving pin is a bare base class, then the connecting
// one is.
TEST_F(Pins, PinThatAcceptsNothingNeverConnects)
{
    Make(Offers({1}, {1}), {});
    auto* raw = new TDirectShowInputPin(down.get(), "Raw");  // the base: accepts nothing
    AM_MEDIA_TYPE type = TestType(1);
    // The direct call names the refused type, while Connect below, having run out of candidates,
    // reports VFW_E_NO_ACCEPTABLE_TYPES instead.
    EXPECT_EQ(raw->ReceiveConnection(out, &type), VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(raw->QueryAccept(&type), S_FALSE);
    EXPECT_EQ(out->Connect(raw, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(raw->IsConnected());
    EXPECT_FALSE(out->IsConnected());

    auto* rawOut = new TDirectShowPin(up.get(), "RawOut", PINDIR_OUTPUT);
    // Here the connecting pin has no types of its own and neither does the input pin, so there is
    // nothing to try.
    EXPECT_EQ(rawOut->Connect(in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(in->QueryAccept(nullptr), S_FALSE);
}

// Most rows are wrong in more than one way, and the expected result shows which check comes first:
// already connected, then not stopped, then direction, then type. "connected, same direction" also
// lacks a type, yet gives VFW_E_ALREADY_CONNECTED.
TEST_F(Pins, ReceiveConnectionErrorsInTheirOrder)
{
    // Chooses the pin passed as the connector: an output pin, a pin with the same direction as the
    // receiver, or null.
    enum class Peer { Output, Input, None };
    struct Case {
        const char* name;
        // Whether the pin is already connected to another output pin before the call under test.
        bool connected;
        FILTER_STATE state;
        Peer connector;
        int type;  // 0: none; the pin takes type 1 only
        HRESULT result;
    };
    const Case cases[] = {
        {"connected, running", true, State_Running, Peer::Output, 1, VFW_E_ALREADY_CONNECTED},
        {"connected, same direction", true, State_Stopped, Peer::Input, 0, VFW_E_ALREADY_CONNECTED},
        {"paused", false, State_Paused, Peer::Output, 1, VFW_E_NOT_STOPPED},
        {"running", false, State_Running, Peer::Output, 1, VFW_E_NOT_STOPPED},
        {"paused, same direction", false, State_Paused, Peer::Input, 0, VFW_E_NOT_STOPPED},
        {"same direction", false, State_Stopped, Peer::Input, 1, VFW_E_INVALID_DIRECTION},
        {"same direction, no type", false, State_Stopped, Peer::Input, 0, VFW_E_INVALID_DIRECTION},
        {"no type", false, State_Stopped, Peer::Output, 0, VFW_E_TYPE_NOT_ACCEPTED},
        {"refused type", false, State_Stopped, Peer::Output, 2, VFW_E_TYPE_NOT_ACCEPTED},
        {"no connecting pin", false, State_Stopped, Peer::None, 1, E_FAIL},
        {"accepted", false, State_Stopped, Peer::Output, 1, S_OK},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << c.name);
        // A log and filters for each case, so that no state or connection carries over to the next
        // row. The log comes first because it must outlive the filters.
        CallLog caseLog;
        ComPtr<TTestFilter> other(new TTestFilter(caseLog));
        ComPtr<TTestFilter> self(new TTestFilter(caseLog));
        // This pin makes the earlier connection and the second one makes the later attempt, so the
        // check at the end can tell which peer the input pin kept.
        TTestPin* first = other->AddPin("First", PINDIR_OUTPUT, Offers({1}, {1}));
        TTestPin* second = other->AddPin("Second", PINDIR_OUTPUT, Offers({1}, {1}));
        TTestPin* sameDirection = other->AddPin("SameDirection", PINDIR_INPUT, Offers({1}, {1}));
        TTestInputPin* pin = self->AddInputPin("Input", Offers({}, {1}));
        // The connection must be made before the state changes, since a paused or running filter
        // refuses it.
        if (c.connected) {
            ASSERT_EQ(first->Connect(pin, nullptr), S_OK);
        }
        if (c.state == State_Paused) {
            ASSERT_EQ(self->Pause(), S_OK);
        }
        if (c.state == State_Running) {
            ASSERT_EQ(self->Run(0), S_OK);
        }

        IPin* connector = c.connector == Peer::Output ? static_cast<IPin*>(second)
                          : c.connector == Peer::Input ? static_cast<IPin*>(sameDirection)
                                                        : nullptr;
        // For type 0 this value goes unused, because the call below then passes a null pointer.
        AM_MEDIA_TYPE type = TestType(c.type);
        EXPECT_EQ(pin->ReceiveConnection(connector, c.type ? &type : nullptr), c.result);
        // A refused call must leave the pin as it was: still connected if it was before, otherwise
        // apart.
        EXPECT_EQ(pin->IsConnected(), c.connected || c.result == S_OK);
        if (c.connected) {
            ComPtr<IPin> peer;
            ASSERT_EQ(pin->ConnectedTo(peer.put()), S_OK);
            EXPECT_EQ(peer.get(), static_cast<IPin*>(first));  // the first connection stands
        }

        // The stop lets the pin disconnect in the paused and running rows. Disconnecting a pin
        // that has no connection is harmless, so the same cleanup serves all rows.
        self->Stop();
        first->Disconnect();
        pin->Disconnect();
    }
}

// Calls ReceiveConnection directly, without Connect, so what is checked is the input pin's side:
// its type, its format block and its peer.
TEST_F(Pins, AcceptedTypeConnectsBothSidesWithACopyOfIt)
{
    Make(Offers({1}, {1}), Offers({}, {1}));
    AM_MEDIA_TYPE type = TestType(1);
    // The format block lives on the stack, so this type must never be passed to FreeMediaType.
    // Only the copy that the pin returns is released that way.
    BYTE format[6] = {9, 8, 7, 6, 5, 4};
    type.cbFormat = sizeof format;
    type.pbFormat = format;
    ASSERT_EQ(in->ReceiveConnection(out, &type), S_OK);
    // Changing the caller's bytes after the call tells a deep copy from a shared pointer: the pin
    // must still report 9 as the first byte.
    format[0] = 0;
    EXPECT_TRUE(in->IsConnected());
    AM_MEDIA_TYPE now;
    ASSERT_EQ(in->ConnectionMediaType(&now), S_OK);
    EXPECT_EQ(TestTypeNumber(now), 1);
    ASSERT_EQ(now.cbFormat, sizeof format);
    EXPECT_EQ(now.pbFormat[0], 9);
    // ConnectionMediaType hands out a type whose format block belongs to the caller.
    FreeMediaType(&now);
    ComPtr<IPin> peer;
    ASSERT_EQ(in->ConnectedTo(peer.put()), S_OK);
    EXPECT_EQ(peer.get(), static_cast<IPin*>(out));
}

// The connecting side checks in the order already connected, not stopped, direction. Each step
// adds a condition that must win over the ones below it, with the wrong-direction peer kept as the
// lowest fault.
TEST_F(Pins, ConnectErrorsInTheirOrder)
{
    Make(Offers({1}, {1}), Offers({}, {1}));
    // An output pin on the downstream filter, which gives out a peer of its own direction.
    TTestPin* sameDirection = down->AddPin("Out2", PINDIR_OUTPUT, Offers({1}, {1}));
    EXPECT_EQ(out->Connect(sameDirection, nullptr), VFW_E_INVALID_DIRECTION);
    ASSERT_EQ(up->Pause(), S_OK);
    EXPECT_EQ(out->Connect(sameDirection, nullptr), VFW_E_NOT_STOPPED);
    EXPECT_EQ(out->Connect(in, nullptr), VFW_E_NOT_STOPPED);
    ASSERT_EQ(up->Stop(), S_OK);
    ASSERT_EQ(out->Connect(in, nullptr), S_OK);
    ASSERT_EQ(up->Pause(), S_OK);
    // Three reasons to refuse hold at once here: connected, paused and same direction. The
    // connection is reported first, and even a null peer does not change that.
    EXPECT_EQ(out->Connect(sameDirection, nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(out->Connect(nullptr, nullptr), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(up->Stop(), S_OK);
    // A null peer can be reached as an error only on an unconnected pin of a stopped filter, and
    // out is connected by now.
    ComPtr<TTestFilter> third(new TTestFilter(log));
    TTestPin* lone = third->AddPin("Lone", PINDIR_OUTPUT);
    EXPECT_EQ(lone->Connect(nullptr, nullptr), E_FAIL);
}

// For each candidate the connecting pin checks first, and only a type it takes goes to the peer.
// The peer completes its side within that offer, which is why CompleteConnect:Input comes before
// CompleteConnect:Out.
TEST_F(Pins, ConnectTriesTheReceivingPinsTypesFirstThenItsOwn)
{
    struct Case {
        const char* name;
        PinScript out, in;
        HRESULT result;
        int type;
        // The exact sequence of hooks, so an extra or repeated check fails the case as well.
        CallLog calls;
    };
    // In the first row the peer offers 3, 4, 2. Type 3 passes Out but Input refuses it, and 4
    // passes both, so 2 is never tried. In the second row the peer's only type fails, and Out goes
    // on to its own 5 and then 1.
    const Case cases[] = {
        {"first of theirs that both take", Offers({1, 2}, {2, 3, 4}), Offers({3, 4, 2}, {1, 2, 4}), S_OK, 4,
         {"Check:Out:3", "Check:Input:3", "Check:Out:4", "Check:Input:4", "CompleteConnect:Input",
          "CompleteConnect:Out"}},
        {"ours when none of theirs is taken", Offers({5, 1}, {1, 3, 5}), Offers({3}, {1}), S_OK, 1,
         {"Check:Out:3", "Check:Input:3", "Check:Out:5", "Check:Input:5", "Check:Out:1", "Check:Input:1",
          "CompleteConnect:Input", "CompleteConnect:Out"}},
        {"theirs refused by us are not offered", Offers({}, {2}), Offers({1, 2}, {1, 2}), S_OK, 2,
         {"Check:Out:1", "Check:Out:2", "Check:Input:2", "CompleteConnect:Input", "CompleteConnect:Out"}},
        {"nothing in common", Offers({1}, {1}), Offers({2}, {2}), VFW_E_NO_ACCEPTABLE_TYPES, -1,
         {"Check:Out:2", "Check:Out:1", "Check:Input:1"}},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << c.name);
        CallLog caseLog;
        ComPtr<TTestFilter> u(new TTestFilter(caseLog)), d(new TTestFilter(caseLog));
        TTestPin* o = u->AddPin("Out", PINDIR_OUTPUT, c.out);
        TTestInputPin* i = d->AddInputPin("Input", c.in);
        EXPECT_EQ(o->Connect(i, nullptr), c.result);
        // Compared before the pins disconnect, because that would add BreakConnect entries.
        EXPECT_EQ(caseLog, c.calls);
        if (c.result == S_OK) {
            EXPECT_EQ(TestTypeNumber(o->ConnectionType()), c.type);
            AM_MEDIA_TYPE theirs;
            ASSERT_EQ(i->ConnectionMediaType(&theirs), S_OK);
            EXPECT_EQ(TestTypeNumber(theirs), c.type);
            FreeMediaType(&theirs);
        } else {
            EXPECT_FALSE(o->IsConnected());
            EXPECT_FALSE(i->IsConnected());
        }
        o->Disconnect();
        i->Disconnect();
    }
}

// CompleteConnect on the connecting pin runs after the peer has already accepted, so a failure
// there finds the two sides in different states.
TEST_F(Pins, FailedCompleteConnectUndoesOnlyThisSide)
{
    struct Case {
        const char* name;
        bool outOfMemory;
        HRESULT result;
    };
    for (const Case& c : {Case{"failure", false, E_FAIL}, Case{"out of memory", true, E_OUTOFMEMORY}}) {
        TCaseTrace trace(testing::Message() << c.name);
        CallLog caseLog;
        ComPtr<TTestFilter> u(new TTestFilter(caseLog)), d(new TTestFilter(caseLog));
        PinScript script = Offers({1}, {1});
        // Exactly one of the two flags is set in each case: an ordinary exception has to come back
        // as E_FAIL, a lack of memory as E_OUTOFMEMORY.
        script.throwInCompleteConnect = !c.outOfMemory;
        script.outOfMemoryInCompleteConnect = c.outOfMemory;
        TTestPin* o = u->AddPin("Out", PINDIR_OUTPUT, script);
        TTestInputPin* i = d->AddInputPin("Input", Offers({}, {1}));
        EXPECT_EQ(o->Connect(i, nullptr), c.result);
        EXPECT_FALSE(o->IsConnected());
        AM_MEDIA_TYPE none;
        EXPECT_EQ(o->ConnectionMediaType(&none), VFW_E_NOT_CONNECTED);
        // The receiving pin is not told.
        EXPECT_TRUE(i->IsConnected());
        EXPECT_EQ(caseLog.back(), "BreakConnect:Out");
        // The input pin still holds its peer and has to be disconnected by itself.
        i->Disconnect();
    }
}

// The input pin requires IQualityControl from its peer. The log shows when that is checked: after
// the type was accepted and before CompleteConnect, with BreakConnect undoing what had begun.
TEST_F(Pins, InputPinNeedsAnUpstreamQualityControl)
{
    PinScript outScript = Offers({1}, {1});
    // Makes the output pin act as if it lacked the interface, while the types still match, so the
    // type cannot be the cause of the refusal.
    outScript.hideQualityControl = true;
    Make(outScript, Offers({}, {1}));
    AM_MEDIA_TYPE type = TestType(1);
    EXPECT_EQ(in->ReceiveConnection(out, &type), E_FAIL);
    EXPECT_FALSE(in->IsConnected());
    EXPECT_EQ(log, (CallLog{"Check:Input:1", "BreakConnect:Input"}));
    // Through Connect the refusal leaves both sides apart.
    EXPECT_EQ(out->Connect(in, nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_FALSE(out->IsConnected());
    EXPECT_FALSE(in->IsConnected());
}

TEST_F(Pins, ConnectedInputPinTakesTheUpstreamPinAsQualitySink)
{
    Make(Offers({1}, {1}), Offers({}, {1}));
    Connect();
    // Converted to the interface first, because the sink is an IQualityControl pointer and is
    // compared as one.
    IQualityControl* upstream = out;
    EXPECT_EQ(in->CurrentQualitySink(), upstream);
    ASSERT_EQ(in->Disconnect(), S_OK);
    EXPECT_EQ(in->CurrentQualitySink(), nullptr);
}

TEST_F(Pins, DisconnectOnlyWhileStopped)
{
    Make(Offers({1}, {1}), Offers({}, {1}));
    EXPECT_EQ(in->Disconnect(), S_OK);  // not connected: nothing to do, still S_OK
    Connect();
    ASSERT_EQ(down->Run(0), S_OK);
    // Starting the filter is not under test, so the log is emptied to show that the refused
    // Disconnect calls no hook.
    log.clear();
    EXPECT_EQ(in->Disconnect(), VFW_E_NOT_STOPPED);
    EXPECT_TRUE(in->IsConnected());
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(down->Stop(), S_OK);
    log.clear();
    EXPECT_EQ(in->Disconnect(), S_OK);
    EXPECT_EQ(log, (CallLog{"BreakConnect:Input"}));
    ComPtr<IPin> peer;
    EXPECT_EQ(in->ConnectedTo(peer.put()), VFW_E_NOT_CONNECTED);
}

// An exception from the BreakConnect hook is swallowed: Disconnect still clears the connection and
// returns S_OK, so the fixture's later Disconnect finds nothing to do.
TEST_F(Pins, BreakConnectThatRaisesStillDisconnects)
{
    PinScript s = Offers({1}, {1});
    s.throwInBreakConnect = true;
    Make(s, Offers({}, {1}));
    Connect();
    EXPECT_EQ(out->Disconnect(), S_OK);
    EXPECT_FALSE(out->IsConnected());
}

TEST_F(Pins, UnconnectedPinReportsNoPeerAndNoType)
{
    Make({}, {});
    // A non-null start value shows that the failing call really writes null to the result. It is
    // never dereferenced.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(in->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    AM_MEDIA_TYPE type;
    std::memset(&type, 0xCC, sizeof type);  // garbage the pin must not release
    EXPECT_EQ(in->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    // The structure is cleared on failure, so a caller that frees it anyway meets null instead of
    // garbage.
    EXPECT_EQ(type.pUnk, nullptr);
    EXPECT_EQ(in->ConnectedTo(nullptr), E_FAIL);
    EXPECT_EQ(in->ConnectionMediaType(nullptr), E_FAIL);
}

TEST_F(Pins, IdentityQueries)
{
    Make({}, {});
    LPWSTR id = nullptr;
    ASSERT_EQ(in->QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Input");
    EXPECT_EQ(TaskBlockSize(id), 12u);  // 2 x 5 + 2 bytes
    // The id is task memory that the caller has to free.
    CoTaskMemFree(id);

    PIN_DIRECTION dir;
    ASSERT_EQ(in->QueryDirection(&dir), S_OK);
    EXPECT_EQ(dir, PINDIR_INPUT);
    ASSERT_EQ(out->QueryDirection(&dir), S_OK);
    EXPECT_EQ(dir, PINDIR_OUTPUT);

    PIN_INFO info;
    ASSERT_EQ(in->QueryPinInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Input");
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(down.get()));
    EXPECT_EQ(info.pFilter->Release(), 1u);  // the info's reference; ours remains

    // Made-up, distinct pointers show which entries are written: with room for two, only the first
    // is cleared. With a count of zero even that one stays.
    IPin* pins[2] = {reinterpret_cast<IPin*>(1), reinterpret_cast<IPin*>(2)};
    ULONG count = 2;
    EXPECT_EQ(in->QueryInternalConnections(pins, &count), E_NOTIMPL);
    EXPECT_EQ(pins[0], nullptr);
    EXPECT_EQ(pins[1], reinterpret_cast<IPin*>(2));
    count = 0;
    pins[0] = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(in->QueryInternalConnections(pins, &count), E_NOTIMPL);
    EXPECT_EQ(pins[0], reinterpret_cast<IPin*>(1));  // no room: untouched
    EXPECT_EQ(in->QueryInternalConnections(nullptr, &count), E_NOTIMPL);
}

// PIN_INFO holds 128 wide characters including the terminator. A name of 127 just fits, while one
// of 128 is reported as an empty string and not cut short.
TEST_F(Pins, NamesThatDoNotFitThePinInfoAreReportedEmpty)
{
    struct Case {
        size_t length;
        bool fits;
    };
    for (Case c : {Case{127, true}, Case{128, false}, Case{300, false}}) {
        TCaseTrace trace(testing::Message() << c.length);
        CallLog caseLog;
        ComPtr<TTestFilter> f(new TTestFilter(caseLog));
        TTestPin* pin = f->AddPin(std::string(c.length, 'n'), PINDIR_INPUT);
        PIN_INFO info;
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        // QueryPinInfo returns a counted reference to the filter, which would otherwise keep it
        // alive beyond this case.
        info.pFilter->Release();
        EXPECT_EQ(wcslen(info.achName), c.fits ? c.length : 0u);
        LPWSTR id = nullptr;
        ASSERT_EQ(pin->QueryId(&id), S_OK);  // the id has no such limit
        EXPECT_EQ(wcslen(id), c.length);
        CoTaskMemFree(id);
    }
}

// Compares the base pin, which answers flushing with E_UNEXPECTED and Notify with E_FAIL, with the
// input pin, which accepts both and keeps a flushing flag between BeginFlush and EndFlush.
TEST_F(Pins, StreamControlDefaults)
{
    Make({}, {});
    auto* plain = new TDirectShowPin(up.get(), "Plain", PINDIR_INPUT);
    EXPECT_EQ(plain->EndOfStream(), S_FALSE);
    EXPECT_EQ(plain->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(plain->EndFlush(), E_UNEXPECTED);
    EXPECT_EQ(plain->Notify(nullptr, Quality{}), E_FAIL);

    EXPECT_EQ(in->EndOfStream(), S_FALSE);
    EXPECT_EQ(in->Notify(nullptr, Quality{}), S_OK);
    EXPECT_FALSE(in->IsFlushing());
    EXPECT_EQ(in->BeginFlush(), S_OK);
    EXPECT_TRUE(in->IsFlushing());
    EXPECT_EQ(in->EndFlush(), S_OK);
    EXPECT_FALSE(in->IsFlushing());

    // Reference times count units of 100 ns, so this segment runs from second 2 to second 4. The
    // pin only has to remember the three values.
    EXPECT_EQ(in->NewSegment(20000000, 40000000, 1.5), S_OK);
    EXPECT_EQ(in->SegmentStartTime(), 20000000);
    EXPECT_EQ(in->SegmentStopTime(), 40000000);
    EXPECT_EQ(in->SegmentRateValue(), 1.5);
}

// GetAllocator keeps returning one object until NotifyAllocator puts another in its place. The
// read-only flag follows the second argument of NotifyAllocator.
TEST_F(Pins, GetAllocatorGivesTheSameAllocatorUntilReplaced)
{
    Make(Offers({1}, {1}), Offers({}, {1}));
    Connect();
    ComPtr<IMemAllocator> first, second;
    ASSERT_EQ(in->GetAllocator(first.put()), S_OK);
    ASSERT_EQ(in->GetAllocator(second.put()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    // The allocator the pin supplies by default is the framework's own class.
    EXPECT_NE(ImplementingObjectAs<TMemAllocator>(first.get()), nullptr);

    ComPtr<IMemAllocator> theirs(new TMemAllocator);
    ASSERT_EQ(in->NotifyAllocator(theirs.get(), TRUE), S_OK);
    EXPECT_TRUE(in->IsReadOnly());
    ComPtr<IMemAllocator> now;
    ASSERT_EQ(in->GetAllocator(now.put()), S_OK);
    EXPECT_EQ(now.get(), theirs.get());

    ASSERT_EQ(in->NotifyAllocator(nullptr, FALSE), S_OK);  // no check: null taken
    EXPECT_FALSE(in->IsReadOnly());
    EXPECT_EQ(in->CurrentAllocator(), nullptr);
    ALLOCATOR_PROPERTIES props;
    EXPECT_EQ(in->GetAllocatorRequirements(&props), E_NOTIMPL);
    EXPECT_EQ(in->GetAllocator(nullptr), E_FAIL);
}

TEST_F(Pins, AllocatorIsCommittedWhileTheFilterRunsAndDroppedOnDisconnect)
{
    Make(Offers({1}, {1}), Offers({}, {1}));
    Connect();
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(in->GetAllocator(allocator.put()), S_OK);
    // With a single buffer, each sample must be released before the next GetBuffer can succeed.
    ALLOCATOR_PROPERTIES request = Props(1, 64), actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);

    ComPtr<IMediaSample> sample;
    // AM_GBF_NOWAIT keeps a failing expectation from turning into a hang, because the call never
    // waits for a buffer.
    EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(down->Pause(), S_OK);
    EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    // Gives the only buffer back, so that the call after Run tests the state and not a shortage.
    sample.reset();
    ASSERT_EQ(down->Run(0), S_OK);
    EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    sample.reset();
    ASSERT_EQ(down->Stop(), S_OK);
    EXPECT_EQ(allocator->GetBuffer(sample.put(), nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_NOT_COMMITTED);

    ASSERT_EQ(in->Disconnect(), S_OK);
    EXPECT_EQ(in->CurrentAllocator(), nullptr);
    ComPtr<IMemAllocator> fresh;
    ASSERT_EQ(in->GetAllocator(fresh.put()), S_OK);
    // The old allocator is still held here, so its address cannot be reused, and a different
    // pointer proves a new object.
    EXPECT_NE(fresh.get(), allocator.get());
}

// Samples are handed over one at a time until one is not taken. The count covers only those taken
// before it, and an exception from the hook becomes a result code.
TEST_F(Pins, ReceiveMultipleStopsAtTheFirstSampleNotTaken)
{
    // Made-up addresses serve as identities only: the hook records them and nothing here reads
    // through them.
    IMediaSample* const samples[3] = {reinterpret_cast<IMediaSample*>(0x100),
                                      reinterpret_cast<IMediaSample*>(0x200),
                                      reinterpret_cast<IMediaSample*>(0x300)};
    enum Answer { Take, Refuse, Fail, Raise, OutOfMemory };
    struct Case {
        const char* name;
        std::vector<Answer> answers;  // for the samples in turn
        LONG processed;
        HRESULT result;
        // How many samples reached the hook, including the one that ended the run. "second
        // refused" delivers 2 but counts 1 as processed.
        size_t delivered;
    };
    const Case cases[] = {
        {"all taken", {Take, Take, Take}, 3, S_OK, 3},
        {"second refused", {Take, Refuse, Take}, 1, S_FALSE, 2},
        {"first fails", {Fail, Take, Take}, 0, E_ABORT, 1},
        {"third raises", {Take, Take, Raise}, 2, E_FAIL, 3},
        {"memory runs out", {OutOfMemory, Take, Take}, 0, E_OUTOFMEMORY, 1},
    };
    Make({}, {});
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << c.name);
        std::vector<IMediaSample*> delivered;
        in->onSample = [&](IMediaSample* s) -> HRESULT {
            // The number delivered so far is the index of the current sample, so the answer is
            // read before the sample is added.
            Answer a = c.answers[delivered.size()];
            delivered.push_back(s);
            switch (a) {
            case Take:
                return S_OK;
            case Refuse:
                return S_FALSE;
            case Fail:
                return E_ABORT;
            case Raise:
                throw std::runtime_error("refused");
            case OutOfMemory:
                throw std::bad_alloc();
            }
            return S_OK;
        };
        // Starting at -1 shows that the count is written even when it is 0.
        LONG processed = -1;
        EXPECT_EQ(in->ReceiveMultiple(const_cast<IMediaSample**>(samples), 3, &processed), c.result);
        EXPECT_EQ(processed, c.processed);
        // Fatal on purpose: the loop below indexes the three samples by this size.
        ASSERT_EQ(delivered.size(), c.delivered);
        for (size_t i = 0; i < delivered.size(); ++i)
            EXPECT_EQ(delivered[i], samples[i]);
    }
    // The hook refers to locals of the loop body that no longer exist, so it must be removed
    // before anything else can reach it.
    in->onSample = nullptr;
    LONG processed = -1;
    // With a count of zero the array may be null, whereas a null pointer for the processed count
    // is an error.
    EXPECT_EQ(in->ReceiveMultiple(nullptr, 0, &processed), S_OK);
    EXPECT_EQ(processed, 0);
    EXPECT_EQ(in->ReceiveMultiple(const_cast<IMediaSample**>(samples), 1, nullptr), E_FAIL);

    auto* plain = new TDirectShowInputPin(down.get(), "Plain");
    EXPECT_EQ(plain->Receive(samples[0]), E_NOTIMPL);
}

TEST_F(Pins, ReceiveCanBlockAsksWhatTheOutputPinsFeed)
{
    // No output pins: receiving can block.
    Make({}, {});
    EXPECT_EQ(in->ReceiveCanBlock(), S_OK);

    // A middle filter: its input pin answers what the pin downstream of its
    // connected output pin answers.
    for (HRESULT answer : {S_OK, S_FALSE}) {
        TCaseTrace trace(testing::Message() << answer);
        CallLog caseLog;
        ComPtr<TTestFilter> middle(new TTestFilter(caseLog)), last(new TTestFilter(caseLog));
        // Left unconnected: the answer depends on the output side of its filter, not on its own
        // peer.
        TTestInputPin* middleIn = middle->AddInputPin("In");
        middle->AddPin("Spare", PINDIR_OUTPUT);  // unconnected: not asked
        TTestPin* middleOut = middle->AddPin("Out", PINDIR_OUTPUT, Offers({1}, {1}));
        PinScript lastScript = Offers({}, {1});
        // Makes the last pin give a scripted answer. S_FALSE is the telling case, because S_OK is
        // also what a filter without output pins gives.
        lastScript.answersCanBlock = true;
        lastScript.canBlock = answer;
        TTestInputPin* lastIn = last->AddInputPin("In", lastScript);
        ASSERT_EQ(middleOut->Connect(lastIn, nullptr), S_OK);
        EXPECT_EQ(middleIn->ReceiveCanBlock(), answer);
        middleOut->Disconnect();
        lastIn->Disconnect();
    }
}

// Destroying the filter while its input pin is still connected must release what that pin holds on
// the upstream pin, whether or not a regular disconnect is possible at that moment.
TEST_F(Pins, DestroyedPinsDisconnectAndDropTheirReferences)
{
    struct Case {
        const char* name;
        bool running;
        CallLog calls;
    };
    const Case cases[] = {
        {"stopped", false, {"BreakConnect:Input", "Destroy:Input", "DestroyFilter"}},
        // A running filter cannot disconnect, but its references go anyway.
        {"running", true, {"Destroy:Input", "DestroyFilter"}},
    };
    for (const Case& c : cases) {
        TCaseTrace trace(testing::Message() << c.name);
        CallLog caseLog;
        ComPtr<TTestFilter> u(new TTestFilter(caseLog));
        TTestPin* o = u->AddPin("Out", PINDIR_OUTPUT, Offers({1}, {1}));
        {
            ComPtr<TTestFilter> d(new TTestFilter(caseLog));
            TTestInputPin* i = d->AddInputPin("Input", Offers({}, {1}));
            ASSERT_EQ(o->Connect(i, nullptr), S_OK);
            // Clears only the upstream side, so out no longer refers to the input pin, while the
            // input pin stays connected until its filter is destroyed.
            ASSERT_EQ(o->Disconnect(), S_OK);  // the upstream side lets go first
            if (c.running) {
                ASSERT_EQ(d->Run(0), S_OK);
            }
            // From here on the log receives only what the end of this scope causes, when the last
            // reference to the filter goes.
            caseLog.clear();
        }
        EXPECT_EQ(caseLog, c.calls);
        // The input pin held the output pin as peer and as quality sink.
        EXPECT_EQ(o->AddRef(), 2u);
        // Takes back the reference added just above. A count of 1 afterwards means that neither
        // reference of the destroyed pin is left.
        EXPECT_EQ(o->Release(), 1u);
    }
}

} // namespace
