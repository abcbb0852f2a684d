#include "ExportFormats.h"

#include "ExportMessages.h"

#include <tarnix/Error.h>
#include <tarnix/TLittleEndianBytes.h>
#include <tarnix/TextConversion.h>

#include <optional>

namespace tarnix {

namespace {

constexpr int kRgbBytesPerPixel = 3;
constexpr int kRowAlignMask = 3;  // rows of a DIB start on 4-byte boundaries
constexpr int kBitsPerByte = 8;

} // namespace

uint16_t BlockAlign(const TRX_AudioFormat& audio)
{
    return uint16_t(audio.Channels * (audio.BitsPerSample / kBitsPerByte));
}

int64_t PictureStride(int32_t width)
{
    return (int64_t(width) * kRgbBytesPerPixel + kRowAlignMask) & ~int64_t(kRowAlignMask);
}

uint32_t PictureBytes32(const TRX_VideoFormat& video)
{
    return uint32_t(uint64_t(PictureStride(video.Width) * int64_t(video.Height)));
}

TAviStreamInfo VideoStreamInfo(const TRX_VideoFormat& video, bool reference)
{
    TAviStreamInfo info;
    info.fccType = avi::kStreamVideo;
    info.fccHandler = reference ? kReferenceHandler : 0;
    info.dwScale = video.Scale;
    info.dwRate = video.Rate;
    info.dwSuggestedBufferSize = reference ? kReferenceBufferSize : PictureBytes32(video);
    info.rcFrame = TAviRect{0, 0, video.Width, video.Height};
    return info;
}

TAviStreamInfo AudioStreamInfo(const TRX_AudioFormat& audio, uint16_t blockAlign)
{
    // The caller has made sure that Scale is not 0.
    const uint32_t samplesPerSecond = audio.Rate / audio.Scale;
    TAviStreamInfo info;
    info.fccType = avi::kStreamAudio;
    info.dwScale = blockAlign;
    info.dwRate = uint32_t(blockAlign) * samplesPerSecond;  // a 32-bit product, as the header field
    return info;
}

std::array<uint8_t, kBitmapInfoHeaderBytes> BitmapInfoHeader(const TRX_VideoFormat& video, uint32_t compression)
{
    TLittleEndianBytes r;
    r.U32(kBitmapInfoHeaderBytes);  // biSize
    r.U32(uint32_t(video.Width));   // biWidth
    r.U32(uint32_t(video.Height));  // biHeight: positive, the rows go bottom-up
    r.U16(kPlanes);                 // biPlanes
    r.U16(kBitsPerPixel);           // biBitCount
    r.U32(compression);             // biCompression
    r.U32(PictureBytes32(video));   // biSizeImage
    r.U32(0);                       // biXPelsPerMeter
    r.U32(0);                       // biYPelsPerMeter
    r.U32(0);                       // biClrUsed
    r.U32(0);                       // biClrImportant
    return r.Record<kBitmapInfoHeaderBytes>();
}

std::array<uint8_t, kWaveFormatBytes> WaveFormat(const TRX_AudioFormat& audio, uint16_t blockAlign)
{
    const uint32_t samplesPerSecond = audio.Rate / audio.Scale;
    TLittleEndianBytes r;
    r.U16(kWaveFormatPcm);                      // wFormatTag
    r.U16(uint16_t(audio.Channels));            // nChannels
    r.U32(samplesPerSecond);                    // nSamplesPerSec
    r.U32(uint32_t(blockAlign) * samplesPerSecond);  // nAvgBytesPerSec
    r.U16(blockAlign);                          // nBlockAlign
    r.U16(uint16_t(audio.BitsPerSample));       // wBitsPerSample
    r.U16(0);                                   // cbSize
    return r.Record<kWaveFormatBytes>();
}

std::string ReferencePathBytes(const std::wstring& path)
{
    if (std::optional<std::string> ansi = text::ExactAnsi(path))
        return *ansi;
    return kReferenceUtf8PathMarker + text::ToUtf8(path);
}

TReferenceFrame::TReferenceFrame(const std::string& pathBytes)
{
    if (pathBytes.size() > kMaxPathBytes)
        throw Error(kCannotCreateAviFile);  // the stream could not describe its source
    bytes_.U64(0);                          // the frame number
    bytes_.U16(uint16_t(pathBytes.size()));  // the path's length
    bytes_.Bytes(pathBytes.data(), pathBytes.size());
}

void TReferenceFrame::SetFrame(int64_t frame) { bytes_.PatchU64(0, uint64_t(frame)); }

} // namespace tarnix
