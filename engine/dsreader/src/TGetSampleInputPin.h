// The grabbing filter's one input pin. Connection changes go to the filter
// (which keeps the media type), samples and the end of the stream to the
// filter's owner. Flushes do not stop samples: a sample that arrives during
// a flush is delivered like any other, and the owner sorts out what belongs
// to a seek. An end of the stream that arrives during a flush belongs to
// the stream before it and is dropped, as DirectShow's flushing rules have
// it: on this platform a seek delivers the old stream's end between
// BeginFlush and EndFlush, where it would end the new stream for the owner.
#pragma once

#include "dsframework/TDirectShowInputPin.h"

#include <atomic>

namespace tarnix {

class TGetSampleFilter;

class TGetSampleInputPin : public TDirectShowInputPin {
public:
    explicit TGetSampleInputPin(TGetSampleFilter* filter);

    // The inherited connection, then the filter takes the connection type.
    void CompleteConnect() override;
    // The filter drops its copy of the type first.
    void BreakConnect() override;
    bool CheckMediaType(const AM_MEDIA_TYPE& mediaType) override;

    // The owner's end-of-stream callback; a raise becomes E_FAIL.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Flushes ended since the pin was made; the owner compares counts to
    // tell whether the flush of a seek is over.
    unsigned FlushCount() const noexcept { return FFlushCount.load(); }

    // The owner's sample callback. A failure ends the stream for the owner
    // and reports EC_ERRORABORT with the failure code to the graph; the
    // result is then the graph's answer to that event.
    HRESULT ReceiveSample(IMediaSample* sample) override;

private:
    TGetSampleFilter* const FFilter;
    std::atomic<bool> FInFlush{false};
    std::atomic<unsigned> FFlushCount{0};
};

} // namespace tarnix
