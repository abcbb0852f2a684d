#include "OutputSizeEstimate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace tarnix {

namespace {

// The writer's layout (engine/avi), in bytes.
constexpr uint64_t kChunkHeader = 8;       // fourcc + size
constexpr uint64_t kListHeader = 12;       // LIST + size + type (and RIFF + size + form)
constexpr uint64_t kMainHeader = 56;       // avih's data
constexpr uint64_t kStreamHeader = 56;     // strh's data
// indx: 24 bytes of fields and room for 256 entries of 16, kept in every
// stream list whether the file turns OpenDML or not.
constexpr uint64_t kSuperIndexChunk = kChunkHeader + 24 + 256 * 16;
constexpr uint64_t kOdmlChunk = kChunkHeader + 4 + kChunkHeader + 248;  // LIST odml / JUNK of its size
constexpr uint64_t kLegacyEntry = 16;      // idx1 entry
constexpr uint64_t kStdIndexHeader = kChunkHeader + 24;
constexpr uint64_t kStdEntry = 8;          // ix## entry
// A RIFF is closed once it would pass 1 GiB; the next one is an AVIX.
constexpr uint64_t kRiffLimit = uint64_t(1) << 30;
constexpr uint32_t kTransferBytes = 65536;  // the export's audio chunk at most

// The reference record: frame number (8), path length (2), the path.
constexpr uint64_t kReferenceRecordFixed = 10;
constexpr uint32_t kBitmapInfoHeaderBytes = 40;
constexpr uint32_t kWaveFormatBytes = 18;

uint64_t Utf8Length(const std::wstring& text)
{
    uint64_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned c = static_cast<unsigned>(text[i]) & 0xFFFFu;
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            bytes += 4;  // a surrogate pair
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

uint64_t Chunk(uint64_t dataBytes) { return kChunkHeader + dataBytes + (dataBytes & 1); }

} // namespace

TOutputPlan PlanOutput(const TConvertJobItem& job)
{
    TOutputPlan plan;
    const bool hasVideo = (job.Summary.StreamKinds & RX_KIND_VIDEO) != 0;
    const bool hasAudio = (job.Summary.StreamKinds & RX_KIND_AUDIO) != 0;
    if (job.ExportVideo && hasVideo) {
        ++plan.Streams;
        plan.VideoFormatBytes = kBitmapInfoHeaderBytes;
        // The export takes the count as a signed 32-bit number.
        const auto count = int32_t(uint32_t(uint64_t(job.Video.FrameCount)));
        plan.VideoSamples = count > 0 ? uint64_t(count) : 0;
        if (job.Reference) {
            plan.VideoSampleBytes = kReferenceRecordFixed + Utf8Length(job.Source);
        } else {
            const uint64_t width = job.Video.Width > 0 ? uint64_t(job.Video.Width) : 0;
            const uint64_t height = job.Video.Height > 0 ? uint64_t(job.Video.Height) : 0;
            const uint64_t stride = (width * 3 + 3) & ~uint64_t(3);
            plan.VideoSampleBytes = stride * height;
        }
    }
    if (job.ExportAudio && hasAudio) {
        ++plan.Streams;
        plan.AudioFormatBytes = kWaveFormatBytes;
        // Block align in 16-bit arithmetic, as the export computes it.
        const auto blockAlign = uint16_t(job.Audio.Channels * (job.Audio.BitsPerSample / 8));
        if (blockAlign != 0 && job.Audio.SampleCount > 0) {
            plan.AudioBlockAlign = blockAlign;
            plan.AudioChunkSamples = kTransferBytes / blockAlign;
            plan.AudioSamples = uint64_t(job.Audio.SampleCount);
        }
    }
    return plan;
}

uint64_t EstimateOutputBytes(const TOutputPlan& plan)
{
    if (plan.Streams == 0)
        return 0;
    // The first RIFF's header part, all of fixed size.
    uint64_t header = kListHeader + kListHeader + kChunkHeader + kMainHeader + kOdmlChunk + kListHeader;
    for (uint32_t format : {plan.VideoFormatBytes, plan.AudioFormatBytes}) {
        if (format != 0)
            header += kListHeader + kChunkHeader + kStreamHeader + Chunk(format) + kSuperIndexChunk;
    }

    // The samples in their chunks.
    uint64_t data = plan.VideoSamples * Chunk(plan.VideoSampleBytes);
    uint64_t samples = plan.VideoSamples;
    if (plan.AudioChunkSamples != 0) {
        const uint64_t full = plan.AudioSamples / plan.AudioChunkSamples;
        const uint64_t rest = plan.AudioSamples % plan.AudioChunkSamples;
        data += full * Chunk(uint64_t(plan.AudioChunkSamples) * plan.AudioBlockAlign);
        samples += full;
        if (rest != 0) {
            data += Chunk(rest * plan.AudioBlockAlign);
            ++samples;
        }
    }

    const uint64_t plain = header + data + kChunkHeader + samples * kLegacyEntry;
    if (plain <= kRiffLimit)
        return plain;

    // OpenDML: the first RIFF holds about 1 GiB of samples with their idx1
    // entries; every RIFF (the first too) gets a standard index per stream,
    // and each further one its own RIFF and movi headers.
    const uint64_t perSample = samples != 0 ? data / samples : 0;
    const uint64_t firstRoom = kRiffLimit - header - kChunkHeader;
    const uint64_t firstSamples =
        perSample + kLegacyEntry + kStdEntry != 0 ? std::min(samples, firstRoom / (perSample + kLegacyEntry + kStdEntry)) : 0;
    const uint64_t laterRoom = kRiffLimit - 2 * kListHeader;
    const uint64_t riffs = 1 + (data + laterRoom - 1) / laterRoom;
    return header + data + kChunkHeader + firstSamples * kLegacyEntry + samples * kStdEntry +
           riffs * uint64_t(plan.Streams) * kStdIndexHeader + (riffs - 1) * 2 * kListHeader;
}

std::wstring FormatSize(uint64_t bytes)
{
    static const wchar_t* const kUnits[] = {L"KB", L"MB", L"GB", L"TB", L"PB"};
    constexpr double kStep = 1000.0;  // decimal units, as disks are sold
    if (bytes < 1000)
        return std::to_wstring(bytes) + L" bytes";
    double value = double(bytes) / kStep;
    size_t unit = 0;
    // Round first, so that 999.96 KB shows as 1.0 MB and not 1000.0 KB.
    while (value + 0.05 >= kStep && unit + 1 < std::size(kUnits)) {
        value /= kStep;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::wstring(text, text + std::strlen(text)) + L" " + kUnits[unit];
}

std::wstring NotEnoughSpaceText(uint64_t needs, uint64_t free)
{
    return L"Not enough space: needs " + FormatSize(needs) + L", " + FormatSize(free) + L" free";
}

} // namespace tarnix
