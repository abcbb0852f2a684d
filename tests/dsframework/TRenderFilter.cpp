/*
 * Records what reaches a video input pin, so that a test can check it afterwards. The pin's
 * streaming calls write into the filter's lists and counters under its mutex, release it and
 * notify `changed`, which wakes a test thread in WaitFor. Flushes and segments then go on to the
 * base class, samples to the test's onSample if one is set.
 */
#include "TRenderFilter.h"

#include "ComGuard.h"

#include <dshow.h>
#include <uuids.h>

#include <chrono>

namespace tarnix::test {

namespace {

// {B7E1C0DA-2F4E-4B8C-9C51-6A0D3E7F1A22}
const GUID CLSID_TestRenderer = {0xb7e1c0da, 0x2f4e, 0x4b8c, {0x9c, 0x51, 0x6a, 0x0d, 0x3e, 0x7f, 0x1a, 0x22}};

// The xor comes before the multiplication for each byte, so the order of the bytes counts too; a
// length of 0 gives the start value.
uint64_t Fnv1a(const BYTE* data, LONG length)
{
    uint64_t h = 1469598103934665603ull;
    for (LONG i = 0; i < length; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

bool TRenderFilter::destroyed = false;

TRenderPin::TRenderPin(TRenderFilter* filter) : TDirectShowInputPin(filter, "Input"), owner(filter) {}

bool TRenderPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    // The size is checked along with the pointer, so that an accepted format block can be read as
    // a VIDEOINFOHEADER.
    return IsEqualGUID(type.majortype, MEDIATYPE_Video) && IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24) &&
           IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.pbFormat &&
           type.cbFormat >= sizeof(VIDEOINFOHEADER);
}

bool TRenderPin::GetMediaType(int, AM_MEDIA_TYPE&)
{
    return false;  // takes what upstream offers
}

HRESULT TRenderPin::ReceiveSample(IMediaSample* sample)
{
    ReceivedSample r;
    // The result is kept, not checked: it tells a sample without times from one that starts at 0.
    r.timeResult = sample->GetTime(&r.start, &r.stop);
    r.length = sample->GetActualDataLength();
    // S_FALSE means no but is a success code too, so only S_OK counts as yes.
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    r.syncPoint = sample->IsSyncPoint() == S_OK;
    if (TMediaSample* ours = ImplementingObjectAs<TMediaSample>(sample))
        r.allocator = ours->OwnerAllocator();
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && data)
        r.hash = Fnv1a(data, r.length);
    {
        // The lock ends before onSample runs, so the callback can take the mutex itself, for
        // instance through WaitFor.
        std::lock_guard lock(owner->mutex);
        owner->samples.push_back(r);
    }
    owner->changed.notify_all();
    return owner->onSample ? owner->onSample(sample) : S_OK;
}

HRESULT STDMETHODCALLTYPE TRenderPin::EndOfStream()
{
    {
        std::lock_guard lock(owner->mutex);
        ++owner->endOfStreams;
    }
    owner->changed.notify_all();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TRenderPin::BeginFlush()
{
    {
        // Counted before the base class is called, so a test woken by this may run before the base
        // class has handled the flush.
        std::lock_guard lock(owner->mutex);
        ++owner->beginFlushes;
    }
    owner->changed.notify_all();
    return TDirectShowInputPin::BeginFlush();
}

HRESULT STDMETHODCALLTYPE TRenderPin::EndFlush()
{
    {
        std::lock_guard lock(owner->mutex);
        ++owner->endFlushes;
    }
    owner->changed.notify_all();
    return TDirectShowInputPin::EndFlush();
}

HRESULT STDMETHODCALLTYPE TRenderPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    {
        std::lock_guard lock(owner->mutex);
        owner->segments.push_back({tStart, tStop, dRate});
    }
    owner->changed.notify_all();
    return TDirectShowInputPin::NewSegment(tStart, tStop, dRate);
}

TRenderFilter::TRenderFilter() : pin(new TRenderPin(this))
{
    // The flag is shared by all instances, so a new filter clears what an earlier one left.
    destroyed = false;
}

TRenderFilter::~TRenderFilter()
{
    destroyed = true;
}

GUID TRenderFilter::FilterClassID()
{
    return CLSID_TestRenderer;
}

HRESULT STDMETHODCALLTYPE TRenderFilter::QueryInterface(REFIID iid, void** object)
{
    HRESULT hr = TDirectShowFilter::QueryInterface(iid, object);
    if (hr != E_NOINTERFACE || !(IsEqualIID(iid, IID_IMediaPosition) || IsEqualIID(iid, IID_IMediaSeeking)))
        return hr;
    // Seeking goes to the source through the upstream pin.
    return ComGuard([&] {
        ComPtr<IPin> upstream;
        // Without a connection there is no one to ask, and the answer stays E_NOINTERFACE.
        if (pin->ConnectedTo(upstream.put()) != S_OK)
            return E_NOINTERFACE;
        return upstream->QueryInterface(iid, object);
    });
}

bool TRenderFilter::WaitFor(const std::function<bool()>& done, unsigned timeoutMs)
{
    std::unique_lock lock(mutex);
    // `done` is tested before the first wait and runs with the mutex held, so it must not lock it
    // again, as Forget does.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

void TRenderFilter::Forget()
{
    std::lock_guard lock(mutex);
    samples.clear();
    segments.clear();
    endOfStreams = beginFlushes = endFlushes = 0;
}

} // namespace tarnix::test
