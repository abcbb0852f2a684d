// The choice between the two kinds of frame source (TFrameSource.h). A
// build without the in-process decoding (a client that links no engine
// library) would put its own MakeFrameSource here.
#include "TFrameSource.h"

#include "CodecSettings.h"
#include "TCodecInstance.h"
#include "TServerChannel.h"

namespace tarnix::codec {

std::shared_ptr<TFrameSource> MakeFrameSource()
{
    if (InProcessChosen())
        return std::make_shared<TCodecInstance>();
    return std::make_shared<TServerChannel>();
}

} // namespace tarnix::codec
