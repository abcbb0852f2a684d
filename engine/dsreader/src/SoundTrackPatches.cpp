/*
 * Works out the byte changes that stop a file's sound tracks from being recognised as sound, and
 * lays them over buffers read from that file. SoundTrackHidingPatches chooses between ISO and
 * Matroska by the first bytes and returns one list of patches for each sound track, in the order
 * met. ApplyPatches changes only the caller's buffer. Each patch is as long as the bytes it
 * replaces, so box sizes, element sizes and offsets elsewhere stay valid.
 */
#include "SoundTrackPatches.h"

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

using container::Be32;
using container::ForEachBox;
using container::Is;
using container::kEbmlMagic;
using container::kMkvCluster;
using container::kMkvSegment;
using container::kMkvTrackEntry;
using container::kMkvTracks;
using container::kMkvTrackType;

constexpr size_t kHandlerTypeAt = 8;    // in 'hdlr': version and flags, pre_defined, then the type
constexpr size_t kSampleEntriesAt = 8;  // in 'stsd': version and flags, the entry count, then the entries
constexpr char kHiddenCode[] = "nsnd";

// Matroska: what marks a track as sound, and what hides it.
constexpr uint64_t kMkvTrackTypeAudio = 2;
constexpr uint8_t kMkvTrackTypeHidden = 0x12;  // buttons
constexpr uint32_t kMkvAudio = 0xe1;
constexpr uint8_t kMkvVoid = 0xec;
// Only this first part of the file is searched, 1 MiB at most.
constexpr size_t kMatroskaScanBytes = 1 << 20;  // the Tracks element lies near the start

std::vector<std::vector<TBytePatch>> IsoPatches(const TFileReader& read)
{
    std::vector<uint8_t> moov;
    size_t body = 0;
    uint64_t moovAt = 0;
    std::vector<std::vector<TBytePatch>> patches;
    if (!container::ReadMovieBox(read, moov, body, &moovAt))
        return patches;
    ForEachBox(moov, body, moov.size(), [&](const uint8_t* type, size_t trak, size_t trakEnd) {
        if (!Is(type, "trak"))
            return false;
        bool sound = false;
        // Collected before it is known whether the track is sound, since hdlr and minf may come in
        // either order; the list is dropped at the end if no 'soun' handler turned up.
        std::vector<TBytePatch> hiding;
        const auto hide = [&](size_t at) {
            // Positions found in the moov buffer become file offsets by adding moovAt. The + 4
            // leaves out the terminating zero of kHiddenCode.
            hiding.push_back({moovAt + at, std::vector<uint8_t>(kHiddenCode, kHiddenCode + 4)});
        };
        ForEachBox(moov, trak, trakEnd, [&](const uint8_t* t, size_t mdia, size_t mdiaEnd) {
            if (!Is(t, "mdia"))
                return false;
            ForEachBox(moov, mdia, mdiaEnd, [&](const uint8_t* m, size_t box, size_t boxEnd) {
                if (Is(m, "hdlr") && box + kHandlerTypeAt + 4 <= boxEnd && Is(&moov[box + kHandlerTypeAt], "soun")) {
                    sound = true;
                    hide(box + kHandlerTypeAt);
                } else if (Is(m, "minf")) {
                    // minf > stbl > stsd: each sample entry's coding
                    ForEachBox(moov, box, boxEnd, [&](const uint8_t* n, size_t stbl, size_t stblEnd) {
                        if (!Is(n, "stbl"))
                            return false;
                        ForEachBox(moov, stbl, stblEnd, [&](const uint8_t* d, size_t stsd, size_t stsdEnd) {
                            if (!Is(d, "stsd") || stsd + kSampleEntriesAt > stsdEnd)
                                return false;
                            ForEachBox(moov, stsd + kSampleEntriesAt, stsdEnd,
                                       [&](const uint8_t*, size_t entry, size_t) {
                                           // The callback gets the start of the entry's body, and
                                           // the type is the last field of a plain 8-byte box
                                           // header: an entry at 100 has its type at 104 and its
                                           // body at 108.
                                           hide(entry - 4);  // the entry's type
                                           return false;
                                       });
                            return true;
                        });
                        return true;
                    });
                }
                return false;
            });
            return true;
        });
        if (sound)
            patches.push_back(std::move(hiding));
        return false;
    });
    return patches;
}

std::vector<std::vector<TBytePatch>> MatroskaPatches(const TFileReader& read)
{
    std::vector<uint8_t> head(kMatroskaScanBytes);
    // Cut to what was really read, so that a file shorter than the scan size is not parsed into
    // the zeros behind it. The read starts at 0, so positions in head are file offsets as they
    // stand.
    head.resize(read(0, head.data(), head.size()));
    std::vector<std::vector<TBytePatch>> patches;
    // EBML header, then the Segment; in it, Tracks before the first Cluster.
    container::ForEachMkvElement(head, 0, head.size(), [&](uint32_t id, size_t body, size_t bodyEnd) {
        if (id != kMkvSegment)
            return false;
        container::ForEachMkvElement(head, body, bodyEnd, [&](uint32_t child, size_t b, size_t e) {
            if (child == kMkvCluster)
                return true;
            if (child != kMkvTracks)
                return false;
            container::ForEachMkvElement(head, b, e, [&](uint32_t entry, size_t tb, size_t te) {
                if (entry != kMkvTrackEntry)
                    return false;
                bool audio = false;
                std::vector<TBytePatch> hiding;
                // The callback gets only the bounds of an element's body, so the start of its ID
                // is taken from the end of the element before it.
                size_t at = tb;  // where the element in hand begins
                container::ForEachMkvElement(head, tb, te, [&](uint32_t field, size_t vb, size_t ve) {
                    if (field == kMkvTrackType && ve > vb) {
                        uint64_t type = 0;
                        // Matroska integers are big-endian and at most 8 bytes long.
                        for (size_t i = vb; i < ve && i < vb + 8; ++i)
                            type = type << 8 | head[i];
                        audio = type == kMkvTrackTypeAudio;
                        // Only the lowest byte needs changing: for sound the value is 2, so any
                        // bytes above it are zero and 0x02 becomes 0x12.
                        hiding.push_back({uint64_t(ve - 1), {kMkvTrackTypeHidden}});
                    } else if (field == kMkvAudio) {
                        // The IDs of the audio element and of Void are both one byte long, so
                        // overwriting that byte makes a parser skip the whole element by its
                        // unchanged size.
                        hiding.push_back({uint64_t(at), {kMkvVoid}});
                    }
                    at = ve;
                    return false;
                });
                if (audio)
                    patches.push_back(std::move(hiding));
                return false;
            });
            return true;
        });
        return true;
    });
    return patches;
}

} // namespace

// Empty for a file too short to hold the header and for one of neither format.
std::vector<std::vector<TBytePatch>> SoundTrackHidingPatches(const TFileReader& read)
{
    uint8_t head[container::kChunkHeaderBytes];
    if (read(0, head, sizeof head) != sizeof head)
        return {};
    if (container::IsIsoFile(head))
        return IsoPatches(read);
    if (std::memcmp(head, kEbmlMagic, sizeof kEbmlMagic) == 0)
        return MatroskaPatches(read);
    return {};
}

// `buffer` holds `bytes` bytes of the file from `offset` on. Each patch is cut to its overlap with
// that range, so one that straddles two reads is applied in two parts: a 4-byte patch at 98 puts
// its last two bytes at the start of a buffer read from 100. A patch outside the range gives from
// >= to and writes nothing.
void ApplyPatches(const std::vector<TBytePatch>& patches, uint64_t offset, uint8_t* buffer, size_t bytes)
{
    const uint64_t end = offset + bytes;
    for (const TBytePatch& patch : patches) {
        const uint64_t from = std::max(offset, patch.Offset);
        const uint64_t to = std::min(end, patch.Offset + patch.Bytes.size());
        for (uint64_t at = from; at < to; ++at)
            buffer[at - offset] = patch.Bytes[size_t(at - patch.Offset)];
    }
}

} // namespace tarnix
