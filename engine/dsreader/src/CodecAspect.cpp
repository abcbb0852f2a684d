#include "CodecAspect.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tarnix {

namespace {

// MPEG video start codes (after 00 00 01).
constexpr uint8_t kSequenceHeaderCode = 0xb3;
constexpr uint8_t kExtensionCode = 0xb5;
constexpr uint8_t kSequenceExtensionId = 1;
constexpr uint8_t kSequenceDisplayExtensionId = 2;
constexpr size_t kSequenceHeaderBytes = 8;  // after the start code: size, aspect, rate, ...
// The extensions of a sequence header follow it within this many bytes
// (its quantiser matrices take 128 bytes at most).
constexpr size_t kExtensionScanBytes = 256;

// MPEG-1: the pixel aspect codes stand for a pixel's height over its width
// (ISO/IEC 11172-2); ffmpeg shows 1 / ratio as the nearest fraction with
// terms up to 255. Index 0 and 15 are forbidden or reserved.
const TPixelAspect kMpeg1Aspects[16] = {
    {0, 0},     {1, 1},     {49, 33},   {64, 45},   {239, 182}, {36, 29},   {32, 27},   {169, 151},
    {178, 163}, {54, 53},   {196, 201}, {187, 200}, {200, 219}, {127, 147}, {134, 161}, {0, 0},
};
// MPEG-2: code 1 is square pixels, 2 to 4 the picture's display aspect.
struct TRatio {
    uint32_t num, den;
};
const TRatio kMpeg2DisplayAspects[5] = {{0, 0}, {1, 1}, {4, 3}, {16, 9}, {221, 100}};
constexpr uint32_t kMpeg2SquarePixels = 1;

// H.264 (ITU-T H.264 Table E-1): aspect_ratio_idc 1 to 16; 255 is
// Extended_SAR, with the pixel aspect given.
const TPixelAspect kH264Aspects[17] = {
    {0, 0},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11}, {20, 11}, {32, 11},
    {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1},
};
constexpr uint32_t kH264ExtendedSar = 255;
constexpr uint8_t kH264NalSps = 7;
// Profiles whose SPS carries the chroma format, bit depths and scaling
// matrices.
constexpr int kH264HighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
constexpr int kH264ChromaFormat444 = 3;

uint64_t Gcd(uint64_t a, uint64_t b)
{
    return std::gcd(a, b);
}

// Bits of a NAL unit's payload, emulation prevention bytes (00 00 03) taken
// out. Reading past the end raises the reader's `failed` and gives 0.
class TBitReader {
public:
    TBitReader(const uint8_t* data, size_t size)
    {
        bytes_.reserve(size);
        int zeros = 0;
        for (size_t i = 0; i < size; ++i) {
            if (zeros >= 2 && data[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[i]);
        }
    }
    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= bytes_.size() * 8) {
                failed = true;
                return 0;
            }
            value = value << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return value;
    }
    bool Flag() { return Bits(1) != 0; }
    // ue(v): exponential Golomb.
    uint32_t Ue()
    {
        int zeros = 0;
        while (!failed && Bits(1) == 0)
            if (++zeros > 31) {
                failed = true;
                return 0;
            }
        return zeros == 0 ? 0 : (uint32_t(1) << zeros) - 1 + Bits(zeros);
    }
    int32_t Se()
    {
        const uint32_t v = Ue();
        return (v & 1) ? int32_t((v + 1) / 2) : -int32_t(v / 2);
    }
    bool failed = false;

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

void SkipScalingList(TBitReader& bits, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && !bits.failed; ++j) {
        if (next != 0)
            next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// Offset of the next 00 00 01 xx start code with code `code` at or after
// `from`; `size` when none.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from, uint8_t code)
{
    for (size_t i = from; i + 4 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == code)
            return i;
    }
    return size;
}

} // namespace

TPixelAspect NearestAspect(uint64_t num, uint64_t den, uint32_t limit)
{
    if (num == 0 || den == 0 || limit == 0)
        return {};
    const uint64_t g = Gcd(num, den);
    num /= g;
    den /= g;
    if (num <= limit && den <= limit)
        return {uint32_t(num), uint32_t(den)};
    // The convergents p/q of the continued fraction, while their terms fit;
    // then the best semiconvergent between the last two, when it is closer.
    uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    while (den != 0) {
        const uint64_t x = num / den;
        const uint64_t rest = num - den * x;
        const uint64_t p2 = x * p1 + p0, q2 = x * q1 + q0;
        if (p2 > limit || q2 > limit) {
            uint64_t step = x;
            if (p1 != 0)
                step = (limit - p0) / p1;
            if (q1 != 0)
                step = std::min(step, (limit - q0) / q1);
            if (den * (2 * step * q1 + q0) > num * q1) {
                p1 = step * p1 + p0;
                q1 = step * q1 + q0;
            }
            break;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        num = den;
        den = rest;
    }
    if (p1 == 0 || q1 == 0)
        return {};
    return {uint32_t(p1), uint32_t(q1)};
}

TPixelAspect MpegVideoAspect(const uint8_t* data, size_t size)
{
    const size_t header = FindStartCode(data, size, 0, kSequenceHeaderCode);
    if (header + 4 + kSequenceHeaderBytes > size)
        return {};
    const uint8_t* h = data + header + 4;
    const uint32_t width = uint32_t(h[0]) << 4 | h[1] >> 4;
    const uint32_t height = uint32_t(h[1] & 0x0f) << 8 | h[2];
    const uint32_t code = h[3] >> 4;

    // MPEG-2 has a sequence extension right after the header; its display
    // extension may follow.
    bool mpeg2 = false;
    uint32_t displayWidth = 0, displayHeight = 0;
    const size_t end = std::min(size, header + kExtensionScanBytes);
    for (size_t at = FindStartCode(data, end, header + 4, kExtensionCode); at + 5 <= end;
         at = FindStartCode(data, end, at + 4, kExtensionCode)) {
        const uint8_t id = data[at + 4] >> 4;
        if (id == kSequenceExtensionId) {
            mpeg2 = true;
        } else if (id == kSequenceDisplayExtensionId && at + 9 <= end) {
            // video_format (3 bits) and a flag; with the flag, 3 bytes of
            // colour description; then 14 bits of width, a marker bit and
            // 14 bits of height.
            const uint8_t* e = data + at + 4;
            const size_t skip = (e[0] & 0x01) ? 3 : 0;
            if (at + 4 + 1 + skip + 4 > end)
                break;
            const uint8_t* d = e + 1 + skip;
            displayWidth = uint32_t(d[0]) << 6 | d[1] >> 2;
            displayHeight = uint32_t(d[1] & 0x01) << 13 | uint32_t(d[2]) << 5 | d[3] >> 3;
        }
    }
    if (width == 0 || height == 0)
        return {};
    if (!mpeg2)
        return kMpeg1Aspects[code];
    if (code == 0 || code >= std::size(kMpeg2DisplayAspects))
        return {};
    if (code == kMpeg2SquarePixels)
        return {1, 1};
    const TRatio dar = kMpeg2DisplayAspects[code];
    // The display aspect belongs to the display size where a display
    // extension gives one that makes the picture 4:3 or 16:9 (ffmpeg's
    // reading; streams differ from the standard there); otherwise to the
    // coded size.
    uint32_t w = width, h2 = height;
    if (displayWidth != 0 && displayHeight != 0) {
        // The picture's display aspect were the display size the one meant.
        const uint64_t n = uint64_t(dar.num) * displayHeight * width;
        const uint64_t d = uint64_t(dar.den) * displayWidth * height;
        const bool fourThree = n * 3 == d * 4, sixteenNine = n * 9 == d * 16;
        if (fourThree || sixteenNine) {
            w = displayWidth;
            h2 = displayHeight;
        }
    }
    return NearestAspect(uint64_t(dar.num) * h2, uint64_t(dar.den) * w, UINT32_MAX);
}

namespace {

// What the reader takes from an H.264 sequence parameter set: how it
// samples the pictures, and its VUI's aspect and timing.
struct TH264Sps {
    TCodecSampling Sampling;
    TPixelAspect Aspect;
    uint32_t UnitsInTick = 0;  // timing info: 0 for none
    uint32_t TimeScale = 0;
};

TH264Sps ReadH264Sps(const uint8_t* nal, size_t size)
{
    // Profiles without the chroma fields code 8-bit 4:2:0.
    constexpr TCodecSampling kBaseSampling{1, 8};
    constexpr uint32_t kMaxChromaFormat = 3;
    constexpr uint32_t kMaxBitDepthMinus8 = 6;
    TH264Sps sps;
    if (size < 4 || (nal[0] & 0x1f) != kH264NalSps)
        return sps;
    TBitReader bits(nal + 1, size - 1);
    const int profile = int(bits.Bits(8));
    bits.Bits(16);  // constraint flags, level
    bits.Ue();      // seq_parameter_set_id
    if (std::find(std::begin(kH264HighProfiles), std::end(kH264HighProfiles), profile) != std::end(kH264HighProfiles)) {
        const uint32_t chroma = bits.Ue();
        if (chroma == kH264ChromaFormat444)
            bits.Flag();  // separate_colour_plane_flag
        const uint32_t depthMinus8 = bits.Ue();  // bit_depth_luma_minus8
        if (!bits.failed && chroma <= kMaxChromaFormat && depthMinus8 <= kMaxBitDepthMinus8)
            sps.Sampling = {int(chroma), int(depthMinus8) + 8};
        bits.Ue();        // bit_depth_chroma_minus8
        bits.Flag();      // qpprime_y_zero_transform_bypass_flag
        if (bits.Flag()) {  // seq_scaling_matrix_present_flag
            const int lists = chroma == kH264ChromaFormat444 ? 12 : 8;
            for (int i = 0; i < lists && !bits.failed; ++i) {
                if (bits.Flag())
                    SkipScalingList(bits, i < 6 ? 16 : 64);
            }
        }
    } else if (!bits.failed) {
        sps.Sampling = kBaseSampling;
    }
    bits.Ue();  // log2_max_frame_num_minus4
    const uint32_t pocType = bits.Ue();
    if (pocType == 0) {
        bits.Ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        bits.Flag();  // delta_pic_order_always_zero_flag
        bits.Se();    // offset_for_non_ref_pic
        bits.Se();    // offset_for_top_to_bottom_field
        const uint32_t cycle = bits.Ue();
        for (uint32_t i = 0; i < cycle && !bits.failed; ++i)
            bits.Se();
    }
    bits.Ue();    // max_num_ref_frames
    bits.Flag();  // gaps_in_frame_num_value_allowed_flag
    bits.Ue();    // pic_width_in_mbs_minus1
    bits.Ue();    // pic_height_in_map_units_minus1
    if (!bits.Flag())  // frame_mbs_only_flag
        bits.Flag();   // mb_adaptive_frame_field_flag
    bits.Flag();       // direct_8x8_inference_flag
    if (bits.Flag()) {  // frame_cropping_flag
        for (int i = 0; i < 4; ++i)
            bits.Ue();
    }
    if (!bits.Flag())  // vui_parameters_present_flag
        return sps;
    TPixelAspect aspect;
    if (bits.Flag()) {  // aspect_ratio_info_present_flag
        const uint32_t idc = bits.Bits(8);
        if (idc == kH264ExtendedSar) {
            const uint32_t w = bits.Bits(16);
            const uint32_t h = bits.Bits(16);
            aspect = NearestAspect(w, h, UINT32_MAX);
        } else if (idc < std::size(kH264Aspects)) {
            aspect = kH264Aspects[idc];
        }
    }
    if (bits.failed)
        return sps;
    sps.Aspect = aspect;
    if (bits.Flag())  // overscan_info_present_flag
        bits.Flag();  // overscan_appropriate_flag
    if (bits.Flag()) {    // video_signal_type_present_flag
        bits.Bits(4);     // video_format, video_full_range_flag
        if (bits.Flag())  // colour_description_present_flag
            bits.Bits(24);
    }
    if (bits.Flag()) {  // chroma_loc_info_present_flag
        bits.Ue();
        bits.Ue();
    }
    if (bits.Flag()) {  // timing_info_present_flag
        const uint32_t units = bits.Bits(32);
        const uint32_t scale = bits.Bits(32);
        if (!bits.failed) {
            sps.UnitsInTick = units;
            sps.TimeScale = scale;
        }
    }
    return sps;
}

} // namespace

TPixelAspect H264SpsAspect(const uint8_t* nal, size_t size)
{
    return ReadH264Sps(nal, size).Aspect;
}

TCodecSampling H264SpsSampling(const uint8_t* nal, size_t size)
{
    return ReadH264Sps(nal, size).Sampling;
}

position::TFrameRate H264SpsFrameRate(const uint8_t* nal, size_t size)
{
    // A frame is two ticks: ffprobe's rate is the time scale over twice
    // the units in a tick.
    const TH264Sps sps = ReadH264Sps(nal, size);
    if (sps.UnitsInTick == 0 || sps.TimeScale == 0)
        return {};
    return position::Reduced(sps.TimeScale, uint64_t(sps.UnitsInTick) * 2);
}

position::TFrameRate H264StreamFrameRate(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 4 < size; ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1 || (data[at + 3] & 0x9f) != kH264NalSps)
            continue;
        // The unit runs to the next start code.
        size_t end = at + 3;
        while (end + 3 <= size && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] == 1))
            ++end;
        if (end + 3 > size)
            end = size;
        if (const position::TFrameRate rate = H264SpsFrameRate(data + at + 3, end - at - 3); rate.Denominator != 0)
            return rate;
    }
    return {};
}

namespace {

// The first sequence parameter set of an 'avcC' record: version, profile,
// compatibility, level, length size, SPS count, then each SPS with a 16-bit
// length. False when there is none whole.
bool FirstAvcSps(const uint8_t* record, size_t size, const uint8_t*& sps, size_t& length)
{
    constexpr size_t kSpsCountOffset = 5;
    if (size < kSpsCountOffset + 3 || (record[kSpsCountOffset] & 0x1f) == 0)
        return false;
    length = size_t(record[kSpsCountOffset + 1]) << 8 | record[kSpsCountOffset + 2];
    if (kSpsCountOffset + 3 + length > size)
        return false;
    sps = record + kSpsCountOffset + 3;
    return true;
}

} // namespace

TPixelAspect AvcConfigAspect(const uint8_t* record, size_t size)
{
    const uint8_t* sps = nullptr;
    size_t length = 0;
    return FirstAvcSps(record, size, sps, length) ? H264SpsAspect(sps, length) : TPixelAspect{};
}


TCodecSampling AvcConfigSampling(const uint8_t* record, size_t size)
{
    const uint8_t* sps = nullptr;
    size_t length = 0;
    return FirstAvcSps(record, size, sps, length) ? H264SpsSampling(sps, length) : TCodecSampling{};
}

TCodecSampling HevcConfigSampling(const uint8_t* record, size_t size)
{
    // configurationVersion, the profile, tier and level fields (12 bytes),
    // min_spatial_segmentation (2), parallelismType (1), then chromaFormat
    // and bitDepthLumaMinus8 in the low bits of one byte each.
    constexpr size_t kChromaFormatOffset = 16;
    constexpr size_t kBitDepthOffset = 17;
    constexpr uint8_t kVersion = 1;
    if (size <= kBitDepthOffset || record[0] != kVersion)
        return {};
    return {record[kChromaFormatOffset] & 0x03, (record[kBitDepthOffset] & 0x07) + 8};
}

} // namespace tarnix
