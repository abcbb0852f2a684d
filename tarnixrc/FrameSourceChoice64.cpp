// The choice of frame source in the 64-bit codec, which has no decoding of
// its own (it links no engine library): every instance reads through the
// 32-bit frame server, tarnixsrv.exe. The InProcess setting
// (CodecSettings.h) means nothing here.
#include "TFrameSource.h"

#include "TServerChannel.h"

namespace tarnix::codec {

std::shared_ptr<TFrameSource> MakeFrameSource()
{
    return std::make_shared<TServerChannel>();
}

} // namespace tarnix::codec
