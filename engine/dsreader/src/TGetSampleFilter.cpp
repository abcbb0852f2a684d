#include "TGetSampleFilter.h"

#include "EDSGetSampleError.h"
#include "TGetSampleInputPin.h"

#include "dsframework/MediaType.h"
#include <tarnix/ComPtr.h>

#include <amvideo.h>
#include <control.h>
#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

// {10AA1647-CECE-40D4-8C35-D25DDA775BEF}
constexpr GUID kGetSampleFilterClassId = {0x10aa1647, 0xcece, 0x40d4, {0x8c, 0x35, 0xd2, 0x5d, 0xda, 0x77, 0x5b, 0xef}};
constexpr const char* kFilterName = "GetSample";

// The frame rate of a video type without a frame duration.
constexpr long double kDefaultFrameRate = 30;
constexpr long double kTimeUnitsPerSecond = 10000000;  // DirectShow times count 100 ns

// The WAVEFORMATEX without extra format bytes.
constexpr size_t kWaveFormatExBytes = 18;
static_assert(sizeof(WAVEFORMATEX) == kWaveFormatExBytes);
// The shortest audio format block: a WAVEFORMAT (PCMWAVEFORMAT) has no cbSize.
constexpr size_t kWaveFormatBytes = 16;
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

// The colour fields of VIDEOINFOHEADER2's dwControlFlags: with
// AMCONTROL_COLORINFO_PRESENT the bits above the low byte hold a
// DXVA_ExtendedFormat without its SampleFormat: chroma siting in bits 8-11,
// the nominal range in bits 12-14 and the transfer matrix in bits 15-17.
constexpr DWORD kRangeShift = 12;
constexpr DWORD kRangeMask = 0x7;
constexpr DWORD kMatrixShift = 15;
constexpr DWORD kMatrixMask = 0x7;
constexpr DWORD kRangeFull = 1;     // DXVA_NominalRange_0_255
constexpr DWORD kRangeLimited = 2;  // DXVA_NominalRange_16_235
constexpr DWORD kMatrixBt709 = 1;   // DXVA_VideoTransferMatrix_BT709
constexpr DWORD kMatrixBt601 = 2;   // DXVA_VideoTransferMatrix_BT601
constexpr DWORD kMatrixBt2020 = 4;  // MFVideoTransferMatrix_BT2020_10 (the same numbering)

TColour ReportedColour(DWORD controlFlags)
{
    TColour colour;
    if (!(controlFlags & AMCONTROL_COLORINFO_PRESENT))
        return colour;
    switch ((controlFlags >> kRangeShift) & kRangeMask) {
    case kRangeFull: colour.Range = TColourRange::Full; break;
    case kRangeLimited: colour.Range = TColourRange::Limited; break;
    default: break;
    }
    switch ((controlFlags >> kMatrixShift) & kMatrixMask) {
    case kMatrixBt709: colour.Matrix = TColourMatrix::Bt709; break;
    case kMatrixBt601: colour.Matrix = TColourMatrix::Bt601; break;
    case kMatrixBt2020: colour.Matrix = TColourMatrix::Bt2020; break;
    default: break;
    }
    return colour;
}

// A format block holds at least `bytes` bytes.
bool FormatHolds(const AM_MEDIA_TYPE& mediaType, size_t bytes)
{
    return mediaType.pbFormat && mediaType.cbFormat >= bytes;
}

} // namespace

TGetSampleFilter::TGetSampleFilter(TSampleKinds acceptKinds)
    : FAcceptKinds(acceptKinds), FInputPin(new TGetSampleInputPin(this))
{
}

TGetSampleFilter::~TGetSampleFilter()
{
    // The pins went first, in BeforeDestruction.
    FreeMediaType(&FMediaType);
}

HRESULT STDMETHODCALLTYPE TGetSampleFilter::QueryInterface(REFIID iid, void** object)
{
    HRESULT result = TDirectShowFilter::QueryInterface(iid, object);
    if (result != E_NOINTERFACE || !(IsEqualIID(iid, IID_IMediaPosition) || IsEqualIID(iid, IID_IMediaSeeking)))
        return result;
    // The graph seeks a renderer; this one lets the upstream pin answer.
    ComPtr<IPin> upstream;
    if (FInputPin->ConnectedTo(upstream.put()) != S_OK || !upstream)
        return result;
    return upstream->QueryInterface(iid, object);
}

GUID TGetSampleFilter::FilterClassID()
{
    return kGetSampleFilterClassId;
}

std::string TGetSampleFilter::FilterName()
{
    return kFilterName;
}

bool TGetSampleFilter::CheckMediaType(const AM_MEDIA_TYPE& mediaType)
{
    TSampleKind kind;
    if (ClassifyMediaType(mediaType, kind))
        return kind <= kMaxSampleKind && FAcceptKinds.Contains(kind);
    uint32_t bytesPerSample = 0, channels = 0;
    return FTakeFloatAudio && FAcceptKinds.Contains(skAudio) && IsFloatAudio(mediaType, bytesPerSample, channels);
}

void TGetSampleFilter::ApplyMediaType(const AM_MEDIA_TYPE& mediaType)
{
    AssignMediaType(&mediaType, &FMediaType);
    TSampleKind kind;
    uint32_t floatBytes = 0, floatChannels = 0;
    if (!ClassifyMediaType(FMediaType, kind)) {
        if (!FTakeFloatAudio || !IsFloatAudio(FMediaType, floatBytes, floatChannels))
            throw EDSGetSampleError(kMsgInvalidMediaType);
        kind = skAudio;
    }
    FKind = kind;

    if (IsEqualGUID(FMediaType.majortype, MEDIATYPE_Video)) {
        // Both video format blocks are read as the structures they name; a
        // shorter block would be read past its end.
        VIDEOINFOHEADER header{};
        FColour = TColour{};
        if (IsEqualGUID(FMediaType.formattype, FORMAT_VideoInfo)) {
            if (!FormatHolds(FMediaType, sizeof(VIDEOINFOHEADER)))
                throw EDSGetSampleError(kMsgInvalidMediaType);
            std::memcpy(&header, FMediaType.pbFormat, sizeof header);
        } else {
            if (!FormatHolds(FMediaType, sizeof(VIDEOINFOHEADER2)))
                throw EDSGetSampleError(kMsgInvalidMediaType);
            VIDEOINFOHEADER2 header2;
            std::memcpy(&header2, FMediaType.pbFormat, sizeof header2);
            // Interlace, copy protection, aspect ratio and control flags
            // have no place in a VIDEOINFOHEADER and are dropped.
            header.rcSource = header2.rcSource;
            header.rcTarget = header2.rcTarget;
            header.dwBitRate = header2.dwBitRate;
            header.dwBitErrorRate = header2.dwBitErrorRate;
            header.AvgTimePerFrame = header2.AvgTimePerFrame;
            header.bmiHeader = header2.bmiHeader;
            FColour = ReportedColour(header2.dwControlFlags);
        }
        FFrameDuration = header.AvgTimePerFrame;
        if (header.AvgTimePerFrame == 0) {
            FRate = kDefaultFrameRate;
            FRateUnknown = true;
        } else {
            FRate = kTimeUnitsPerSecond / static_cast<long double>(header.AvgTimePerFrame);
            FRateUnknown = false;
        }
        FBlockAlign = 0;
        FFormat.assign(sizeof(BITMAPINFOHEADER), 0);
        std::memcpy(FFormat.data(), &header.bmiHeader, sizeof(BITMAPINFOHEADER));
    } else {
        if (!FormatHolds(FMediaType, kWaveFormatBytes))
            throw EDSGetSampleError(kMsgInvalidMediaType);
        // A 16-byte WAVEFORMAT has no cbSize: it reads as 0.
        WAVEFORMATEX wave{};
        std::memcpy(&wave, FMediaType.pbFormat, std::min<size_t>(FMediaType.cbFormat, kWaveFormatExBytes));
        FFloatToPcm = TFloatToPcm(floatBytes, floatChannels);
        if (FFloatToPcm.Valid()) {
            // Served as the 16-bit PCM it is converted to.
            wave.wFormatTag = WAVE_FORMAT_PCM;
            wave.wBitsPerSample = TFloatToPcm::kTargetBytesPerSample * 8;
            wave.nBlockAlign = static_cast<WORD>(FFloatToPcm.TargetBlockAlign());
            wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
            wave.cbSize = 0;
        }
        FRate = wave.nSamplesPerSec;
        FBlockAlign = wave.nBlockAlign;
        FFormat.assign(kWaveFormatExBytes, 0);
        std::memcpy(FFormat.data(), &wave, kWaveFormatExBytes);
    }
}

void TGetSampleFilter::ClearMediaType()
{
    FreeMediaType(&FMediaType);
}

} // namespace tarnix
