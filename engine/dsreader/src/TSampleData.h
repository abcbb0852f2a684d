// One grabbed sample: a copy of its bytes and where it lies in the stream.
// The grabber's queue and then its caller own it in turn.
#pragma once

#include "TSampleBlockPool.h"

#include <cstdint>
#include <memory>

namespace tarnix {

struct TSampleData {
    TSampleBytes Data;                // copy of the sample's bytes (a grabber's block, or its own)
    int32_t ReadOffset = 0;           // the payload's offset in Data; readers add it
    int32_t DataSize = 0;             // bytes in Data
    int32_t Count = 0;                // units: sample frames for audio, 1 for a video frame
    int64_t StartTime = 0;            // 100 ns, from the start of the stream
    int64_t StopTime = 0;
    int64_t Position = 0;             // number of the first unit in the stream
    bool FirstAfterStart = false;     // the first sample queued after the start or a seek
    bool AtFirstPosition = false;     // Position was the stream's first position
    bool AfterSkip = false;           // the grabber's: frames the decoder should not have skipped lie before it
};

using TSampleDataPtr = std::unique_ptr<TSampleData>;

// Frees a record and its data; a null record is left alone.
inline void FreeSampleData(TSampleDataPtr& sample) noexcept
{
    sample.reset();
}

} // namespace tarnix
