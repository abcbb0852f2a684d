#include "TVideoCursor.h"

#include "ContainerGeometry.h"
#include "FileProbe.h"
#include <tarnix/FloatingPoint.h>
#include "JpegVideoProbe.h"
#include "SampleLayout.h"
#include "SeekDecision.h"

#include <algorithm>
#include <utility>
#include <mutex>

namespace tarnix {

namespace {

constexpr TSampleKinds kVideoKinds = kReaderVideoKinds;
constexpr TSampleKinds kVideoKindsWithoutAyuv{skI420, skYV12, skNV12, skYUY2, skRGB24, skRGB32};

// Reading ahead is cheaper than a seek up to this many frames past the
// next decoded one.
constexpr int64_t kVideoSeekTolerance = 10;
// A video seek aims this many frames before the wanted one at first: the
// first picture after a seek then never has to stand for itself (this
// platform stamps it one frame early after an MPEG seek).
constexpr int64_t kVideoInitialLead = 1;
// The first picture after a seek must come at least this many frames
// before the wanted one.
constexpr int64_t kVideoSeekMargin = 1;

constexpr uint32_t kRateScale = 1000000;  // TRX_VideoFormat gets Rate / 1000000 frames per second
constexpr uint32_t kBitCount = 24;

bool FileHasJpegVideo(const std::wstring& fileName)
{
    return ProbeFile(fileName, IsJpegCodedVideo, false);
}

} // namespace

bool TVideoCursor::Open(const TGrabberFactory& makeGrabber, const std::wstring& fileName, int decoderChoice,
                        const TSeekPoints& seekPoints)
{
    const TContainerGeometry geometry = ProbeFile(fileName, ReadContainerGeometry, TContainerGeometry{});
    // A 4:2:0 coding of more than 8 bits has no 8-bit layout of its own on
    // this platform's decoding splitter, which then offers AYUV first and
    // I420 after it. Its AYUV comes from GStreamer's chroma upsampling,
    // whose sharp colour edges were up to 19 levels off ffmpeg's conversion
    // (22 % of the values more than 3 off on a 10-bit H.264 source), while
    // I420 keeps the decoder's own chroma (within 3). So such a stream is
    // first taken without AYUV, and only where that connects nothing with
    // every layout.
    const bool deepFourTwoZero = geometry.Sampling.ChromaFormat == 1 && geometry.Sampling.BitDepth > 8;
    if (!(deepFourTwoZero && OpenGrabber(makeGrabber, fileName, kVideoKindsWithoutAyuv, decoderChoice,
                                         TAfterOpen::AtStart, 0, seekPoints)) &&
        !OpenGrabber(makeGrabber, fileName, kVideoKinds, decoderChoice, TAfterOpen::AtStart, 0, seekPoints))
        return false;
    Format = reinterpret_cast<const BITMAPINFOHEADER*>(Grabber->FFormat);
    const int32_t rows = Format->biHeight < 0 ? -Format->biHeight : Format->biHeight;
    const TPixelLayout layout = PixelLayoutOf(Grabber->FKind);
    const bool yuv = layout != TPixelLayout::Bgr24 && layout != TPixelLayout::Bgr32;
    const TColour colour = yuv ? ChooseColour(Grabber->FColour, rows, FileHasJpegVideo(fileName)) : TColour{};
    Converter = std::make_unique<TPictureConverter>(layout, Format->biWidth, rows, Format->biHeight > 0, colour);
    // Turned as the container says, where the platform did not turn them.
    const TPictureOrientation turn =
        TurnStillNeeded(geometry.Orientation, geometry.CodedWidth, geometry.CodedHeight, Format->biWidth, rows,
                        Grabber->FDecodingSplitter);
    if (turn.Turns())
        Turn = std::make_unique<TPictureTurn>(Format->biWidth, rows, turn);
    // A quarter turn, the reader's or one the platform made already (the
    // coded size exchanged), turns the pixels with the picture.
    const bool platformTurned = geometry.Orientation.SwapsSides() && geometry.CodedWidth != geometry.CodedHeight &&
                                Format->biWidth == geometry.CodedHeight && rows == geometry.CodedWidth;
    PixelAspect = geometry.PixelAspect;
    if (turn.SwapsSides() || platformTurned)
        std::swap(PixelAspect.Width, PixelAspect.Height);
    Lead = kVideoInitialLead;
    return true;
}

TRX_Result TVideoCursor::Describe(TRX_VideoFormat& video) const
{
    if (video.Size != RX_SIZE_VIDEO_FORMAT)
        return E_FAIL;
    TExtendedPrecision precision;
    video.FrameCount = FrameCount();
    if (Grabber->FExactRate.Denominator != 0) {
        video.Rate = Grabber->FExactRate.Numerator;
        video.Scale = Grabber->FExactRate.Denominator;
    } else {
        video.Rate = static_cast<uint32_t>(static_cast<int64_t>(kRateScale * Grabber->FRate));
        video.Scale = kRateScale;
    }
    video.Width = Format->biWidth;
    // The picture the reader delivers: bottom-up BGR24 of the stream's
    // size (turned), whatever layout the platform decodes to.
    video.Height = Format->biHeight < 0 ? -Format->biHeight : Format->biHeight;
    if (Turn) {
        video.Width = Turn->TurnedWidth();
        video.Height = Turn->TurnedRows();
    }
    video.BitCount = kBitCount;
    return RX_OK;
}

TRX_Result TVideoCursor::Read(TRX_FrameRequest& request)
{
    if (request.Size > RX_SIZE_FRAME_REQUEST || request.Frame < 0 || request.Frame >= FrameCount() ||
        !request.Buffer || request.Pitch == 0)
        return E_FAIL;
    const int64_t frame = request.Frame + Start;

    std::lock_guard lock(Lock);
    TDSGetSample& grabber = *Grabber;
    if (!Current)
        Current = grabber.GetSampleData();
    const TSampleData* next = grabber.PeekSampleData();

    const int64_t tolerance = std::max(kVideoSeekTolerance, Lead);
    if (position::PictureNeedsSeek(Current.get(), next, frame, SeekTarget, tolerance)) {
        FreeSampleData(Current);
        SeekTarget = frame;
        TExtendedPrecision precision;
        SeekBefore(frame, kMaxLeadSeconds * static_cast<int64_t>(grabber.FRate), kVideoSeekMargin);
    }

    // The picture is the last sample whose Position is at most the frame:
    // the first sample after a seek stands for every frame before it, the
    // last decoded one for every frame after it.
    for (;;) {
        if (!Current) {
            Current = grabber.GetSampleData();
            if (!Current)
                return E_FAIL;
        }
        next = grabber.PeekSampleData();
        if (!next)
            break;
        if (position::PictureStepsPast(*Current, *next, frame)) {
            FreeSampleData(Current);
            continue;
        }
        break;
    }

    const TSampleData& picture = *Current;
    // A sample shorter than its format says is refused rather than read
    // past its end.
    if (picture.ReadOffset < 0 || picture.ReadOffset > picture.DataSize)
        return E_FAIL;
    const uint8_t* data = picture.Data.get() + picture.ReadOffset;
    const size_t size = size_t(picture.DataSize - picture.ReadOffset);
    auto* out = static_cast<uint8_t*>(request.Buffer);
    if (Turn)
        return Converter->Convert(data, size, Turn->Source(), Turn->SourcePitch()) && Turn->Apply(out, request.Pitch)
                   ? RX_OK
                   : E_FAIL;
    return Converter->Convert(data, size, out, request.Pitch) ? RX_OK : E_FAIL;
}

} // namespace tarnix
