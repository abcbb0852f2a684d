// The video stream of a handle of the built-in reader: its grabber, which
// accepts the decoded layouts the picture converter knows, and its reads.
// The host's frame n is the video sample at Position Start + n. Reading in
// order walks the grabber's queue; a seek is made only for a read behind
// the current sample or more than 10 frames ahead of the next decoded one
// (the decisions are SeekDecision's).
#pragma once

#include "TPictureConverter.h"
#include "TPictureTurn.h"
#include "TStreamCursor.h"

#include <Tarnix.h>

#include "pluginhost/SourceProperties.h"

#include <windows.h>

#include <memory>
#include <string>

namespace tarnix {

class TVideoCursor : public TStreamCursor {
public:
    // Makes the grabber and the converter of the file's video; false when
    // the file has no video for the host (see OpenGrabber). `seekPoints`
    // are the grabber's.
    bool Open(const TGrabberFactory& makeGrabber, const std::wstring& fileName, int decoderChoice,
              const TSeekPoints& seekPoints = {});

    int64_t FrameCount() const noexcept { return Count(); }
    // RX_OK or E_FAIL.
    TRX_Result Describe(TRX_VideoFormat& format) const;
    // Delivers the picture of the request's frame as bottom-up BGR24; RX_OK
    // or E_FAIL. Holds the lock for the whole read.
    TRX_Result Read(TRX_FrameRequest& request);

    const BITMAPINFOHEADER* Format = nullptr;  // borrowed from the grabber
    std::unique_ptr<TPictureConverter> Converter;  // decoded picture to BGR24
    // The turn the container asks for and the platform did not make (see
    // ContainerGeometry); null when the pictures go out as decoded. The
    // host sees the turned size.
    std::unique_ptr<TPictureTurn> Turn;
    // Of the pictures as delivered (turned); unknown when nothing says.
    TPixelAspect PixelAspect;
};

} // namespace tarnix
