#include "ExportFormats.h"

#include "ExportMessages.h"

#include <tarnix/Error.h>

namespace tarnix {

namespace {

constexpr int kRgbBytesPerPixel = 3;
constexpr int kRowAlignMask = 3;  // rows of a DIB start on 4-byte boundaries
constexpr int kBitsPerByte = 8;

template <size_t N>
class TRecord {
public:
    void U16(uint16_t v)
    {
        bytes_[at_++] = uint8_t(v);
        bytes_[at_++] = uint8_t(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    std::array<uint8_t, N> Done() const { return bytes_; }

private:
    std::array<uint8_t, N> bytes_{};
    size_t at_ = 0;
};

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
    TRecord<kBitmapInfoHeaderBytes> r;
    r.U32(kBitmapInfoHeaderBytes);  // biSize
    r.U32(uint32_t(video.Width));   // biWidth
    r.U32(uint32_t(video.Height));  // biHeight: positive, the rows go bottom-up
    r.U16(kPlanes);                 // biPlanes
    r.U16(kBitsPerPixel);           // biBitCount
    r.U32(compression);             // biCompression
    r.U32(PictureBytes32(video));   // biSizeImage
    // biXPelsPerMeter, biYPelsPerMeter, biClrUsed, biClrImportant stay 0.
    return r.Done();
}

std::array<uint8_t, kWaveFormatBytes> WaveFormat(const TRX_AudioFormat& audio, uint16_t blockAlign)
{
    const uint32_t samplesPerSecond = audio.Rate / audio.Scale;
    TRecord<kWaveFormatBytes> r;
    r.U16(kWaveFormatPcm);                      // wFormatTag
    r.U16(uint16_t(audio.Channels));            // nChannels
    r.U32(samplesPerSecond);                    // nSamplesPerSec
    r.U32(uint32_t(blockAlign) * samplesPerSecond);  // nAvgBytesPerSec
    r.U16(blockAlign);                          // nBlockAlign
    r.U16(uint16_t(audio.BitsPerSample));       // wBitsPerSample
    r.U16(0);                                   // cbSize
    return r.Done();
}

TReferenceFrame::TReferenceFrame(const std::string& ansiPath)
{
    if (ansiPath.size() > kMaxPathBytes)
        throw Error(kCannotCreateAviFile);  // the stream could not describe its source
    bytes_.resize(kHeaderBytes + ansiPath.size());
    const auto n = uint16_t(ansiPath.size());
    bytes_[8] = uint8_t(n);
    bytes_[9] = uint8_t(n >> 8);
    std::copy(ansiPath.begin(), ansiPath.end(), bytes_.begin() + kHeaderBytes);
    SetFrame(0);
}

void TReferenceFrame::SetFrame(int64_t frame)
{
    const auto v = uint64_t(frame);
    for (int i = 0; i < 8; ++i)
        bytes_[i] = uint8_t(v >> (8 * i));
}

} // namespace tarnix
