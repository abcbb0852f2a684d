#include "SourcePlausibility.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tarnix {

namespace {

// Matroska (EBML) element IDs, with their length markers.
constexpr uint32_t kEbmlHeaderId = 0x1A45DFA3;
constexpr uint32_t kSegmentId = 0x18538067;
constexpr uint32_t kInfoId = 0x1549A966;
constexpr uint32_t kTimecodeScaleId = 0x2AD7B1;
constexpr uint32_t kTracksId = 0x1654AE6B;
constexpr uint32_t kTrackEntryId = 0xAE;
constexpr uint32_t kTrackTypeId = 0x83;
constexpr uint32_t kDefaultDurationId = 0x23E383;
constexpr uint64_t kVideoTrackType = 1;
constexpr size_t kMatroskaHeadBytes = 1 << 16;  // the Info element comes first in the segment
constexpr uint64_t kUnknownSize = ~uint64_t(0);

// MPEG-1/2 video: start codes and the sequence header.
constexpr uint8_t kPackStartCode = 0xBA;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr size_t kMpegHeadBytes = 1 << 16;
constexpr int kFirstForbiddenRateCode = 9;

// The fewest bits an intra-coded MPEG-1/2 macroblock takes: its address
// increment (1 bit), its type (1), and for each of its six blocks the
// shortest DC size code (2) and the end of the block (2). Every movie starts
// with an intra-coded picture, so the file holds at least that many bits
// for each macroblock of one picture.
constexpr uint64_t kMinIntraMacroblockBits = 1 + 1 + 6 * (2 + 2);
constexpr int64_t kMacroblockSide = 16;

// An EBML variable-length number at `at`: its value (with the length
// marker when `keepMarker`, as IDs are written) and its length; false when
// it does not fit.
bool ReadVint(const std::vector<uint8_t>& data, size_t at, bool keepMarker, uint64_t& value, size_t& length)
{
    if (at >= data.size() || data[at] == 0)
        return false;
    length = 1;
    while (!(data[at] & (0x80 >> (length - 1))))
        ++length;
    if (at + length > data.size())
        return false;
    value = keepMarker ? data[at] : data[at] & (0xFF >> length);
    bool allOnes = value == uint64_t(0xFF >> length);
    for (size_t i = 1; i < length; ++i) {
        value = value << 8 | data[at + i];
        allOnes = allOnes && data[at + i] == 0xFF;
    }
    if (!keepMarker && allOnes)
        value = kUnknownSize;
    return true;
}

// The elements inside [begin, end): calls visit(id, body, bodyEnd) for each
// until it returns true.
template <typename Visit>
void ForEachElement(const std::vector<uint8_t>& data, size_t begin, size_t end, Visit visit)
{
    size_t at = begin;
    while (at < end) {
        uint64_t id = 0, size = 0;
        size_t idLength = 0, sizeLength = 0;
        if (!ReadVint(data, at, true, id, idLength) || !ReadVint(data, at + idLength, false, size, sizeLength))
            return;
        const size_t body = at + idLength + sizeLength;
        const size_t bodyEnd = size == kUnknownSize || size > end - std::min(end, body) ? end : body + size_t(size);
        if (visit(uint32_t(id), body, bodyEnd))
            return;
        at = bodyEnd;
    }
}

uint64_t UnsignedValue(const std::vector<uint8_t>& data, size_t value, size_t valueEnd)
{
    uint64_t number = 0;
    for (size_t i = value; i < valueEnd; ++i)
        number = number << 8 | data[i];
    return number;
}

void ReadMatroska(const std::vector<uint8_t>& data, TContainerVideo& video)
{
    ForEachElement(data, 0, data.size(), [&](uint32_t id, size_t body, size_t end) {
        if (id != kSegmentId)
            return false;
        bool info = false, tracks = false;
        ForEachElement(data, body, end, [&](uint32_t child, size_t childBody, size_t childEnd) {
            if (child == kInfoId) {
                info = true;
                ForEachElement(data, childBody, childEnd, [&](uint32_t field, size_t value, size_t valueEnd) {
                    if (field != kTimecodeScaleId)
                        return false;
                    video.TimecodeScaleZero = UnsignedValue(data, value, valueEnd) == 0;
                    return true;
                });
            } else if (child == kTracksId) {
                tracks = true;
                ForEachElement(data, childBody, childEnd, [&](uint32_t entry, size_t entryBody, size_t entryEnd) {
                    if (entry != kTrackEntryId)
                        return false;
                    uint64_t type = 0, duration = 0;
                    ForEachElement(data, entryBody, entryEnd, [&](uint32_t field, size_t value, size_t valueEnd) {
                        if (field == kTrackTypeId)
                            type = UnsignedValue(data, value, valueEnd);
                        else if (field == kDefaultDurationId)
                            duration = UnsignedValue(data, value, valueEnd);
                        return false;
                    });
                    if (type != kVideoTrackType)
                        return false;
                    video.MatroskaFrameDuration = duration;
                    return true;
                });
            }
            return info && tracks;
        });
        return true;
    });
}

void ReadMpeg(const std::vector<uint8_t>& data, TContainerVideo& video)
{
    for (size_t at = 0; at + 8 <= data.size(); ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1 || data[at + 3] != kSequenceHeaderCode)
            continue;
        const uint8_t* h = &data[at + 4];
        video.Mpeg = true;
        video.MpegWidth = h[0] << 4 | h[1] >> 4;
        video.MpegHeight = (h[1] & 0x0F) << 8 | h[2];
        video.MpegFrameRateCode = h[3] & 0x0F;
        return;
    }
}

} // namespace

TContainerVideo ReadContainerVideo(const TFileReader& read)
{
    TContainerVideo video;
    std::vector<uint8_t> head(std::max(kMatroskaHeadBytes, kMpegHeadBytes));
    head.resize(read(0, head.data(), head.size()));
    if (head.size() < 4)
        return video;
    const uint32_t first = container::Be32(head.data());
    if (first == kEbmlHeaderId) {
        ReadMatroska(head, video);
    } else if (head[0] == 0 && head[1] == 0 && head[2] == 1 &&
               (head[3] == kPackStartCode || head[3] == kSequenceHeaderCode)) {
        ReadMpeg(head, video);
    }
    return video;
}

std::wstring ImplausibleHeader(const TContainerVideo& header, uint64_t fileBytes)
{
    if (header.TimecodeScaleZero)
        return L"The file's time stamps have a scale of 0 (Matroska TimecodeScale): its length and rate are unknown.";
    if (!header.Mpeg)
        return {};
    if (header.MpegFrameRateCode == 0 || header.MpegFrameRateCode >= kFirstForbiddenRateCode)
        return L"The file's MPEG sequence header names no frame rate (frame_rate_code " +
               std::to_wstring(header.MpegFrameRateCode) + L").";
    if (header.MpegWidth == 0 || header.MpegHeight == 0)
        return L"The file's MPEG sequence header gives no picture size.";
    const uint64_t macroblocks = uint64_t((header.MpegWidth + kMacroblockSide - 1) / kMacroblockSide) *
                                 uint64_t((header.MpegHeight + kMacroblockSide - 1) / kMacroblockSide);
    const uint64_t leastBytes = (macroblocks * kMinIntraMacroblockBits + 7) / 8;
    if (fileBytes < leastBytes)
        return L"A picture of " + std::to_wstring(header.MpegWidth) + L"x" + std::to_wstring(header.MpegHeight) +
               L" cannot come from a file of " + std::to_wstring(fileBytes) +
               L" bytes: one picture of that size takes at least " + std::to_wstring(leastBytes) + L".";
    return {};
}

std::wstring ImplausiblePicture(int64_t width, int64_t height)
{
    height = std::llabs(height);
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return L"The picture size " + std::to_wstring(width) + L"x" + std::to_wstring(height) +
               L" is larger than the reader can deliver (" + std::to_wstring(kMaxPictureSide) + L" a side).";
    return {};
}

std::wstring ImplausibleLength(int64_t frames, int64_t samples, uint32_t samplesPerSecond, uint64_t fileBytes)
{
    if (frames > 0 && uint64_t(frames) > fileBytes)
        return L"The platform reports " + std::to_wstring(frames) + L" pictures, more than a file of " +
               std::to_wstring(fileBytes) + L" bytes can hold.";
    if (samples > 0 && samplesPerSecond > 0) {
        const long double seconds = static_cast<long double>(samples) / samplesPerSecond;
        if (seconds * kMinSoundBitsPerSecond > static_cast<long double>(fileBytes) * 8)
            return L"The platform reports " + std::to_wstring(static_cast<int64_t>(seconds)) +
                   L" s of sound, more than a file of " + std::to_wstring(fileBytes) + L" bytes can hold.";
    }
    return {};
}

} // namespace tarnix
