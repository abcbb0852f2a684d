/*
 * Provides filters and pins whose behaviour a test scripts, and the support around them. A pin
 * answers from its PinScript and appends each hook to the call log it shares with its filter; the
 * log belongs to the test and must outlive both. Media types travel as small numbers, made by
 * TestType and read back by TestTypeNumber, which keeps log entries short. The rest checks for
 * leaked framework objects, names the current table case in failures and ends a hung process.
 */
#include "TestObjects.h"

#include "ComGuard.h"

#include <uuids.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace tarnix::test {

namespace {

// The test subtypes: {n-0000-4E54-8000-54455354A0A0}.
GUID TestSubtype(int n)
{
    return {static_cast<unsigned long>(n), 0x0000, 0x4e54, {0x80, 0x00, 0x54, 0x45, 0x53, 0x54, 0xa0, 0xa0}};
}

} // namespace

const GUID CLSID_TestFilter = {0x3d8f0a52, 0x6a4b, 0x4c1e, {0x8e, 0x37, 0x5f, 0x2a, 0x9b, 0x1c, 0x0d, 0x64}};

AM_MEDIA_TYPE TestType(int n)
{
    // Zeroed, so there is no format block and no pUnk: the result owns nothing that has to be
    // freed.
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = TestSubtype(n);
    type.formattype = FORMAT_None;
    type.bFixedSizeSamples = TRUE;
    return type;
}

int TestTypeNumber(const AM_MEDIA_TYPE& type)
{
    GUID probe = type.subtype;
    int n = static_cast<int>(probe.Data1);
    // The whole GUID is rebuilt from its first field and compared. A foreign subtype that starts
    // with 7 gives n = 7 but differs from TestSubtype(7) in the rest, so the answer is -1.
    return IsEqualGUID(probe, TestSubtype(n)) ? n : -1;
}

HRESULT STDMETHODCALLTYPE TCountedUnknown::QueryInterface(REFIID iid, void** object)
{
    if (IsEqualIID(iid, IID_IUnknown)) {
        *object = this;
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// --- pins ---

namespace {

bool FillOffered(const PinScript& script, int index, AM_MEDIA_TYPE& type)
{
    // Running past the list is how a caller finds its end: with {3, 5} offered, index 1 gives type
    // 5 and index 2 gives false with `type` untouched.
    if (index < 0 || index >= static_cast<int>(script.offered.size()))
        return false;
    AM_MEDIA_TYPE offered = TestType(script.offered[static_cast<size_t>(index)]);
    offered.pUnk = script.offeredUnk;
    CopyMediaType(&offered, &type);
    return true;
}

std::string Tag(const char* what, const std::string& pin)
{
    return std::string(what) + ":" + pin;
}

} // namespace

// In the initialiser `script` in the parentheses is the parameter, which hides the member. `log`
// binds to the test's list itself, not to the filter's member, so the pin's destructor can still
// write to it once the filter's own part is gone.
TTestPin::TTestPin(TTestFilter* filter, const std::string& name, PIN_DIRECTION direction, PinScript script)
    : TDirectShowPin(filter, name, direction), script(std::move(script)), log(filter->log)
{
}

TTestPin::~TTestPin()
{
    log.push_back(Tag("Destroy", Name));
}

HRESULT STDMETHODCALLTYPE TTestPin::QueryInterface(REFIID iid, void** object)
{
    // Lets a test play a pin without quality control; the out pointer is cleared, as COM asks of a
    // failed query.
    if (script.hideQualityControl && IsEqualIID(iid, IID_IQualityControl)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return TDirectShowPin::QueryInterface(iid, object);
}

void TTestPin::CompleteConnect()
{
    TDirectShowPin::CompleteConnect();
    // Logged after the base class has succeeded but before the scripted failures, so a refused
    // connection still shows this entry. With both failures set, bad_alloc wins.
    log.push_back(Tag("CompleteConnect", Name));
    if (script.outOfMemoryInCompleteConnect)
        throw std::bad_alloc();
    if (script.throwInCompleteConnect)
        throw std::runtime_error("refused");
}

void TTestPin::BreakConnect()
{
    log.push_back(Tag("BreakConnect", Name));
    // Thrown before the base class is called, so its part of the disconnection does not happen
    // then.
    if (script.throwInBreakConnect)
        throw std::runtime_error("refused");
    TDirectShowPin::BreakConnect();
}

void TTestPin::Active()
{
    log.push_back(Tag("Active", Name));
    if (script.throwInActive)
        throw std::runtime_error("refused");
}

void TTestPin::Inactive()
{
    log.push_back(Tag("Inactive", Name));
}

void TTestPin::Run(REFERENCE_TIME start)
{
    // A pin "Out" started at 100 logs "Run:Out:100".
    log.push_back(Tag("Run", Name) + ":" + std::to_string(start));
}

bool TTestPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    int n = TestTypeNumber(type);
    // Types that are not test types are logged as -1, and are accepted only if the script lists
    // -1.
    log.push_back(Tag("Check", Name) + ":" + std::to_string(n));
    return script.accepted.count(n) != 0;
}

bool TTestPin::GetMediaType(int index, AM_MEDIA_TYPE& type)
{
    // Noted before the range check, so the question that runs past the end is on record too.
    askedIndexes.push_back(index);
    return FillOffered(script, index, type);
}

TTestInputPin::TTestInputPin(TTestFilter* filter, const std::string& name, PinScript script)
    : TDirectShowInputPin(filter, name), script(std::move(script)), log(filter->log)
{
}

TTestInputPin::~TTestInputPin()
{
    log.push_back(Tag("Destroy", Name));
}

HRESULT STDMETHODCALLTYPE TTestInputPin::QueryInterface(REFIID iid, void** object)
{
    if (script.hideQualityControl && IsEqualIID(iid, IID_IQualityControl)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return TDirectShowInputPin::QueryInterface(iid, object);
}

void TTestInputPin::CompleteConnect()
{
    TDirectShowInputPin::CompleteConnect();
    log.push_back(Tag("CompleteConnect", Name));
    if (script.throwInCompleteConnect)
        throw std::runtime_error("refused");
}

void TTestInputPin::BreakConnect()
{
    log.push_back(Tag("BreakConnect", Name));
    TDirectShowInputPin::BreakConnect();
}

void TTestInputPin::Active()
{
    log.push_back(Tag("Active", Name));
    // The scripted failure comes before the base class, which is then not activated.
    if (script.throwInActive)
        throw std::runtime_error("refused");
    TDirectShowInputPin::Active();
}

void TTestInputPin::Inactive()
{
    log.push_back(Tag("Inactive", Name));
    TDirectShowInputPin::Inactive();
}

void TTestInputPin::Run(REFERENCE_TIME start)
{
    log.push_back(Tag("Run", Name) + ":" + std::to_string(start));
}

bool TTestInputPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    int n = TestTypeNumber(type);
    log.push_back(Tag("Check", Name) + ":" + std::to_string(n));
    return script.accepted.count(n) != 0;
}

bool TTestInputPin::GetMediaType(int index, AM_MEDIA_TYPE& type)
{
    return FillOffered(script, index, type);
}

HRESULT TTestInputPin::ReceiveSample(IMediaSample* sample)
{
    // The callback's result becomes the pin's answer to the sample.
    return onSample ? onSample(sample) : S_OK;
}

HRESULT STDMETHODCALLTYPE TTestInputPin::ReceiveCanBlock()
{
    // A separate flag is needed because each value of canBlock, S_OK included, is a possible
    // answer.
    return script.answersCanBlock ? script.canBlock : TDirectShowInputPin::ReceiveCanBlock();
}

// --- filter ---

TTestFilter::~TTestFilter()
{
    log.push_back("DestroyFilter");
}

void TTestFilter::DoStop()
{
    log.push_back("DoStop");
}

void TTestFilter::DoPause()
{
    log.push_back("DoPause");
    // The hook is already logged when it throws, so a failed pause can be seen in the log.
    if (throwInDoPause)
        throw std::runtime_error("refused");
}

void TTestFilter::DoRun(REFERENCE_TIME start)
{
    log.push_back("DoRun:" + std::to_string(start));
}

TTestPin* TTestFilter::AddPin(const std::string& name, PIN_DIRECTION direction, PinScript script)
{
    // The pin's destructor is protected, so a test cannot delete the pointer it gets; RemovePin
    // takes a pin away early.
    return new TTestPin(this, name, direction, std::move(script));
}

TTestInputPin* TTestFilter::AddInputPin(const std::string& name, PinScript script)
{
    return new TTestInputPin(this, name, std::move(script));
}

FILTER_STATE TTestFilter::CurrentState()
{
    FILTER_STATE state = State_Stopped;
    // A timeout of 0 does not wait for a state change to finish; one still under way answers with
    // another success code and fails the test.
    EXPECT_EQ(GetState(0, &state), S_OK);
    return state;
}

// --- fixture ---

FrameworkTest::FrameworkTest() : liveAtStart(TInterfacedObject2::LiveObjects()) {}

FrameworkTest::~FrameworkTest()
{
    // Compared with the count at the start rather than with 0, so a leak in one test does not fail
    // the ones after it.
    EXPECT_EQ(TInterfacedObject2::LiveObjects(), liveAtStart) << "framework objects leaked";
}

namespace {

std::vector<std::string> g_caseTrace;

// Adds the cases being checked to every failure report.
class CaseTraceListener : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        // Successful results are reported here too and are passed over. Nested cases "a" and "b"
        // print as "a / b", outermost first.
        if (!result.failed() || g_caseTrace.empty())
            return;
        std::string text;
        for (const std::string& c : g_caseTrace)
            text += (text.empty() ? "" : " / ") + c;
        std::printf("  (while checking: %s)\n", text.c_str());
        std::fflush(stdout);
    }
};

// The value is unused; its initialiser registers the listener before main runs. The listener list
// takes ownership of the object.
const bool g_caseTraceListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CaseTraceListener);
    return true;
}();

} // namespace

TCaseTrace::TCaseTrace(const std::string& text)
{
    g_caseTrace.push_back(text);
}

TCaseTrace::TCaseTrace(const testing::Message& text) : TCaseTrace(text.GetString()) {}

TCaseTrace::~TCaseTrace()
{
    // Removes the newest entry, which is this object's own as long as traces are scoped objects
    // that end in reverse order.
    g_caseTrace.pop_back();
}

void DieOfHang(const char* what)
{
    ADD_FAILURE() << what;
    std::fprintf(stderr, "%s: ending the test process\n", what);
    // TerminateProcess does not flush the C streams, so the messages have to go out first. It also
    // runs no destructors, which could wait for the hung thread.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    // Keeps the promise of [[noreturn]], since TerminateProcess is not declared that way.
    std::abort();
}

ALLOCATOR_PROPERTIES Props(LONG buffers, LONG size, LONG align, LONG prefix)
{
    // Left uninitialised because all four fields are set below.
    ALLOCATOR_PROPERTIES p;
    p.cBuffers = buffers;
    p.cbBuffer = size;
    p.cbAlign = align;
    p.cbPrefix = prefix;
    return p;
}

} // namespace tarnix::test

