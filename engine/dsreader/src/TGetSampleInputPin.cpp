/*
 * Passes what arrives at the pin on to the filter: connection types for it to keep, samples and
 * the end of the stream for the callbacks set on it. The flush calls keep only a flag and a count,
 * which decide whether an end of stream gets through.
 */
#include "TGetSampleInputPin.h"

#include "TGetSampleFilter.h"

#include <evcode.h>

namespace tarnix {

namespace {

constexpr const char* kInputPinName = "Input";

} // namespace

TGetSampleInputPin::TGetSampleInputPin(TGetSampleFilter* filter)
    : TDirectShowInputPin(filter, kInputPinName), FFilter(filter)
{
}

void TGetSampleInputPin::CompleteConnect()
{
    TDirectShowInputPin::CompleteConnect();
    FFilter->ApplyMediaType(MediaType);
}

void TGetSampleInputPin::BreakConnect()
{
    FFilter->ClearMediaType();
    TDirectShowInputPin::BreakConnect();
}

bool TGetSampleInputPin::CheckMediaType(const AM_MEDIA_TYPE& mediaType)
{
    return FFilter->CheckMediaType(mediaType);
}

HRESULT STDMETHODCALLTYPE TGetSampleInputPin::EndOfStream()
{
    if (FInFlush)
        return S_OK;
    try {
        return FFilter->FOnEndOfStream ? FFilter->FOnEndOfStream() : S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE TGetSampleInputPin::BeginFlush()
{
    FInFlush = true;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TGetSampleInputPin::EndFlush()
{
    FInFlush = false;
    // Counted after the flag is cleared, so a thread that sees the new count no longer has ends
    // dropped for this flush.
    ++FFlushCount;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TGetSampleInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double)
{
    return S_OK;
}

HRESULT TGetSampleInputPin::ReceiveSample(IMediaSample* sample)
{
    HRESULT result;
    try {
        // Without an owner the sample is taken and dropped.
        result = FFilter->FOnSample ? FFilter->FOnSample(sample) : S_OK;
    } catch (...) {
        result = E_FAIL;
    }
    if (SUCCEEDED(result))
        return result;
    // Goes through the flush check like any other end; its result is ignored, so the event is sent
    // even when the callback fails.
    EndOfStream();
    return FFilter->NotifyEvent(EC_ERRORABORT, static_cast<LONG_PTR>(result), 0);
}

} // namespace tarnix
