// What TCodecDriver decodes through: one per codec instance (ICOpen). Two
// kinds stand behind it: the frame server's channel (TServerChannel, the
// default) and the decoding in the player's own process (TCodecInstance,
// chosen by the per-user setting InProcess, CodecSettings.h).
#pragma once

#include "DecodeFormat.h"

#include <cstdint>
#include <memory>

namespace tarnix::codec {

class TFrameSource {
public:
    virtual ~TFrameSource() = default;
    // Decodes the reference frame data[0, in.SizeImage) into `out`, laid out
    // as `layout`: ICERR_OK with the frame, otherwise an error result with
    // the error picture in `out`. Calls may come on any thread, one at a
    // time per source or at once.
    virtual long Decompress(const TBitmapHeader& in, const uint8_t* data, const TOutputLayout& layout, uint8_t* out) = 0;
};

// The source of a new instance, as the settings choose at this moment.
std::shared_ptr<TFrameSource> MakeFrameSource();

} // namespace tarnix::codec
