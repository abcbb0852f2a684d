#include "ContainerGeometry.h"

#include "CodecAspect.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarnix {

namespace {

using namespace container;

constexpr int kMaxBoxDepth = 8;
constexpr size_t kHandlerTypeOffset = 8;          // hdlr: version/flags, pre_defined, handler_type
constexpr size_t kSampleDescriptionHeader = 8;    // stsd: version/flags, entry count
constexpr size_t kVisualSampleEntryBytes = 78;    // the fields of a VisualSampleEntry before its boxes
constexpr size_t kVisualWidthOffset = 24;         // from the entry's body: width, then height (16 bits each)
// tkhd: version/flags, then the times, track id and duration (32-bit in
// version 0, 64-bit in version 1), 8 reserved bytes, layer, group, volume
// and 2 reserved bytes; then the matrix of nine 32-bit values.
constexpr size_t kTkhdMatrixOffsetV0 = 4 + 20 + 16;
constexpr size_t kTkhdMatrixOffsetV1 = 4 + 32 + 16;
constexpr size_t kMatrixBytes = 36;  // followed by the track's width and height, 16.16 fixed point
constexpr double kFixed16 = 65536.0;  // the matrix's a, b, c, d are 16.16 fixed point

// Matroska element IDs (with their length markers) and limits.
constexpr uint32_t kMkvCodecPrivate = 0x63a2;
constexpr uint32_t kMkvCodecId = 0x86;
constexpr uint32_t kMkvVideo = 0xe0;
constexpr uint32_t kMkvPixelWidth = 0xb0;
constexpr uint32_t kMkvPixelHeight = 0xba;
constexpr uint32_t kMkvDisplayWidth = 0x54b0;
constexpr uint32_t kMkvDisplayHeight = 0x54ba;
constexpr uint32_t kMkvDisplayUnit = 0x54b2;
constexpr uint32_t kMkvProjection = 0x7670;
constexpr uint32_t kMkvProjectionPoseYaw = 0x7673;
constexpr uint32_t kMkvProjectionPosePitch = 0x7674;
constexpr uint32_t kMkvProjectionPoseRoll = 0x7675;
constexpr uint64_t kMkvTrackTypeVideo = 1;
constexpr uint64_t kMkvDisplayUnitPixels = 0;
// Units up to this one (pixels, centimetres, inches, a display aspect)
// give the display size's proportions; 4 is "unknown".
constexpr uint64_t kMkvDisplayUnitAspect = 3;
constexpr const char* kMkvH264 = "V_MPEG4/ISO/AVC";
constexpr const char* kMkvHevc = "V_MPEGH/ISO/HEVC";
// ffmpeg keeps a Matroska display aspect in terms of at most 255.
constexpr uint32_t kMkvAspectLimit = 255;
constexpr size_t kMatroskaScanBytes = 1 << 20;  // the Tracks element lies near the start

// MPEG program and elementary streams: the first sequence header lies at
// the start.
constexpr size_t kMpegScanBytes = 1 << 20;
constexpr uint8_t kPackStart[4] = {0x00, 0x00, 0x01, 0xba};
constexpr uint8_t kSequenceStart[4] = {0x00, 0x00, 0x01, 0xb3};

int32_t Be32Signed(const uint8_t* p)
{
    return static_cast<int32_t>(Be32(p));
}

uint32_t Be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// ------------------------------------------------------------- MP4/MOV --

struct TIsoTrack {
    bool video = false;
    TContainerGeometry geometry;
    bool hasPasp = false;
    uint32_t shownWidth = 0;  // tkhd: the size the track is shown at, whole pixels
    uint32_t shownHeight = 0;
};

void ReadSampleEntry(const std::vector<uint8_t>& data, size_t entry, size_t end, TIsoTrack& track)
{
    if (entry + kChunkHeaderBytes + kVisualSampleEntryBytes > end)
        return;
    const size_t body = entry + kChunkHeaderBytes;
    track.geometry.CodedWidth = int32_t(Be16(&data[body + kVisualWidthOffset]));
    track.geometry.CodedHeight = int32_t(Be16(&data[body + kVisualWidthOffset + 2]));
    const size_t entryEnd = std::min<size_t>(end, entry + Be32(&data[entry]));
    TPixelAspect codec;
    ForEachBox(data, body + kVisualSampleEntryBytes, entryEnd, [&](const uint8_t* type, size_t box, size_t boxEnd) {
        if (Is(type, "pasp") && box + 8 <= boxEnd) {
            track.hasPasp = true;
            track.geometry.PixelAspect = NearestAspect(Be32(&data[box]), Be32(&data[box + 4]), UINT32_MAX);
        } else if (Is(type, "avcC")) {
            codec = AvcConfigAspect(&data[box], boxEnd - box);
            track.geometry.Sampling = AvcConfigSampling(&data[box], boxEnd - box);
        } else if (Is(type, "hvcC")) {
            track.geometry.Sampling = HevcConfigSampling(&data[box], boxEnd - box);
        }
        return false;
    });
    if (track.hasPasp)
        return;
    // Without 'pasp', a track shown at another size than it is coded has
    // pixels of that proportion (ffmpeg's reading; its own writer puts the
    // shown size there); the coding's aspect only where the sizes agree.
    const uint64_t codedWidth = uint64_t(track.geometry.CodedWidth), codedHeight = uint64_t(track.geometry.CodedHeight);
    if (track.shownWidth != 0 && track.shownHeight != 0 && codedWidth != 0 && codedHeight != 0 &&
        (track.shownWidth != codedWidth || track.shownHeight != codedHeight))
        track.geometry.PixelAspect =
            NearestAspect(uint64_t(track.shownWidth) * codedHeight, codedWidth * track.shownHeight, UINT32_MAX);
    else
        track.geometry.PixelAspect = codec;
}

void ReadIsoTrack(const std::vector<uint8_t>& data, int depth, size_t begin, size_t end, TIsoTrack& track)
{
    if (depth > kMaxBoxDepth)
        return;
    ForEachBox(data, begin, end, [&](const uint8_t* type, size_t body, size_t bodyEnd) {
        if (Is(type, "mdia") || Is(type, "minf") || Is(type, "stbl")) {
            ReadIsoTrack(data, depth + 1, body, bodyEnd, track);
        } else if (Is(type, "tkhd") && body < bodyEnd) {
            const size_t at = body + (data[body] == 1 ? kTkhdMatrixOffsetV1 : kTkhdMatrixOffsetV0);
            if (at + kMatrixBytes <= bodyEnd) {
                const double a = Be32Signed(&data[at]) / kFixed16, b = Be32Signed(&data[at + 4]) / kFixed16;
                const double c = Be32Signed(&data[at + 12]) / kFixed16, d = Be32Signed(&data[at + 16]) / kFixed16;
                track.geometry.Orientation = OrientationOfMatrix(a, b, c, d);
                if (at + kMatrixBytes + 8 <= bodyEnd) {
                    track.shownWidth = Be32(&data[at + kMatrixBytes]) >> 16;
                    track.shownHeight = Be32(&data[at + kMatrixBytes + 4]) >> 16;
                }
            }
        } else if (Is(type, "hdlr") && body + kHandlerTypeOffset + 4 <= bodyEnd) {
            // QuickTime's data handler ('dhlr') sits in minf: only the
            // media handler's 'vide' marks the track.
            track.video = track.video || Is(&data[body + kHandlerTypeOffset], "vide");
        } else if (Is(type, "stsd") && track.video && body + kSampleDescriptionHeader + kChunkHeaderBytes <= bodyEnd) {
            ReadSampleEntry(data, body + kSampleDescriptionHeader, bodyEnd, track);
        }
        return false;
    });
}

TContainerGeometry ReadIsoGeometry(const TFileReader& read)
{
    std::vector<uint8_t> moov;
    size_t body = 0;
    if (!ReadMovieBox(read, moov, body))
        return {};
    TContainerGeometry result;
    ForEachBox(moov, body, moov.size(), [&](const uint8_t* type, size_t box, size_t boxEnd) {
        if (!Is(type, "trak"))
            return false;
        TIsoTrack track;
        ReadIsoTrack(moov, 1, box, boxEnd, track);
        if (!track.video)
            return false;
        result = track.geometry;
        return true;  // the first video track
    });
    return result;
}

// ------------------------------------------------------------ Matroska --

uint64_t Unsigned(const std::vector<uint8_t>& data, size_t body, size_t end)
{
    uint64_t value = 0;
    for (size_t i = body; i < end && i < body + 8; ++i)
        value = value << 8 | data[i];
    return value;
}

double Float(const std::vector<uint8_t>& data, size_t body, size_t end)
{
    if (end - body == 4) {
        const uint32_t bits = Be32(&data[body]);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    if (end - body == 8) {
        const uint64_t bits = Be64(&data[body]);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    return 0;
}

struct TMkvVideo {
    uint64_t pixelWidth = 0, pixelHeight = 0;
    uint64_t displayWidth = 0, displayHeight = 0, displayUnit = kMkvDisplayUnitPixels;
    double yaw = 0, pitch = 0, roll = 0;
};

void ReadMkvVideo(const std::vector<uint8_t>& data, size_t begin, size_t end, TMkvVideo& video)
{
    ForEachMkvElement(data, begin, end, [&](uint32_t id, size_t body, size_t bodyEnd) {
        switch (id) {
        case kMkvPixelWidth: video.pixelWidth = Unsigned(data, body, bodyEnd); break;
        case kMkvPixelHeight: video.pixelHeight = Unsigned(data, body, bodyEnd); break;
        case kMkvDisplayWidth: video.displayWidth = Unsigned(data, body, bodyEnd); break;
        case kMkvDisplayHeight: video.displayHeight = Unsigned(data, body, bodyEnd); break;
        case kMkvDisplayUnit: video.displayUnit = Unsigned(data, body, bodyEnd); break;
        case kMkvProjection:
            ForEachMkvElement(data, body, bodyEnd, [&](uint32_t inner, size_t b, size_t e) {
                if (inner == kMkvProjectionPoseYaw)
                    video.yaw = Float(data, b, e);
                else if (inner == kMkvProjectionPosePitch)
                    video.pitch = Float(data, b, e);
                else if (inner == kMkvProjectionPoseRoll)
                    video.roll = Float(data, b, e);
                return false;
            });
            break;
        default: break;
        }
        return false;
    });
}

// A video TrackEntry: its geometry; false for another kind of track.
bool ReadMkvTrack(const std::vector<uint8_t>& data, size_t begin, size_t end, TContainerGeometry& geometry)
{
    uint64_t type = 0;
    bool h264 = false, hevc = false;
    size_t privateBegin = 0, privateEnd = 0;
    TMkvVideo video;
    ForEachMkvElement(data, begin, end, [&](uint32_t id, size_t body, size_t bodyEnd) {
        if (id == kMkvTrackType)
            type = Unsigned(data, body, bodyEnd);
        else if (id == kMkvCodecId) {
            h264 = bodyEnd - body >= std::strlen(kMkvH264) &&
                   std::memcmp(&data[body], kMkvH264, std::strlen(kMkvH264)) == 0;
            hevc = bodyEnd - body >= std::strlen(kMkvHevc) &&
                   std::memcmp(&data[body], kMkvHevc, std::strlen(kMkvHevc)) == 0;
        } else if (id == kMkvCodecPrivate) {
            privateBegin = body;
            privateEnd = bodyEnd;
        } else if (id == kMkvVideo)
            ReadMkvVideo(data, body, bodyEnd, video);
        return false;
    });
    if (type != kMkvTrackTypeVideo)
        return false;
    geometry.CodedWidth = int32_t(video.pixelWidth);
    geometry.CodedHeight = int32_t(video.pixelHeight);
    geometry.Orientation = OrientationOfPose(video.yaw, video.pitch, video.roll);
    // The display size against the whole coded picture (ffmpeg 5.1 reads
    // no crop).
    const uint64_t width = video.pixelWidth;
    const uint64_t height = video.pixelHeight;
    if (video.displayWidth != 0 && video.displayHeight != 0 && video.displayUnit <= kMkvDisplayUnitAspect &&
        width != 0 && height != 0)
        geometry.PixelAspect =
            NearestAspect(height * video.displayWidth, width * video.displayHeight, kMkvAspectLimit);
    else if (h264 && privateEnd > privateBegin)
        geometry.PixelAspect = AvcConfigAspect(&data[privateBegin], privateEnd - privateBegin);
    if (h264 && privateEnd > privateBegin)
        geometry.Sampling = AvcConfigSampling(&data[privateBegin], privateEnd - privateBegin);
    else if (hevc && privateEnd > privateBegin)
        geometry.Sampling = HevcConfigSampling(&data[privateBegin], privateEnd - privateBegin);
    return true;
}

TContainerGeometry ReadMatroskaGeometry(const TFileReader& read)
{
    std::vector<uint8_t> head(kMatroskaScanBytes);
    head.resize(read(0, head.data(), head.size()));
    TContainerGeometry result;
    bool found = false;
    // EBML header, then the Segment; in it, Tracks before the first Cluster.
    ForEachMkvElement(head, 0, head.size(), [&](uint32_t id, size_t body, size_t bodyEnd) {
        if (id != kMkvSegment)
            return false;
        ForEachMkvElement(head, body, bodyEnd, [&](uint32_t child, size_t b, size_t e) {
            if (child == kMkvCluster)
                return true;
            if (child == kMkvTracks) {
                ForEachMkvElement(head, b, e, [&](uint32_t entry, size_t tb, size_t te) {
                    found = entry == kMkvTrackEntry && ReadMkvTrack(head, tb, te, result);
                    return found;  // the first video track
                });
                return true;
            }
            return false;
        });
        return true;
    });
    return found ? result : TContainerGeometry{};
}

// ---------------------------------------------------------- MPEG video --

TContainerGeometry ReadMpegGeometry(const TFileReader& read)
{
    std::vector<uint8_t> head(kMpegScanBytes);
    head.resize(read(0, head.data(), head.size()));
    TContainerGeometry result;
    result.PixelAspect = MpegVideoAspect(head.data(), head.size());
    return result;
}

} // namespace

TContainerGeometry ReadContainerGeometry(const TFileReader& read)
{
    uint8_t head[kChunkHeaderBytes];
    if (read(0, head, sizeof head) != sizeof head)
        return {};
    if (IsIsoFile(head))
        return ReadIsoGeometry(read);
    if (std::memcmp(head, kEbmlMagic, sizeof kEbmlMagic) == 0)
        return ReadMatroskaGeometry(read);
    if (std::memcmp(head, kPackStart, 4) == 0 || std::memcmp(head, kSequenceStart, 4) == 0)
        return ReadMpegGeometry(read);
    return {};
}

} // namespace tarnix
