// Hiding sound tracks of a file from a demuxer without copying the file:
// the few bytes that make each sound track of an MP4/QuickTime or Matroska
// file a sound track, and what they become so that it is none. A reading of
// the file with every sound track but one hidden shows the platform's
// splitter exactly one, so that a track can be chosen by its place in the
// file where the splitter lists its sound pins in no fixed order (Wine's
// decoding splitter). Free of windows.h.
//
// MP4/QuickTime: a track's media handler type ('hdlr' in 'mdia') "soun"
// and the coding of its sample entries ("mp4a"...) become "nsnd", which
// demuxers skip as unknown (GStreamer's goes by the handler, ffmpeg's by
// the coding). Matroska: a
// TrackEntry's TrackType 2 (audio) becomes 0x12 (buttons), which demuxers
// skip as unsupported, and its Audio element becomes a Void one (ID 0xEC,
// the same size): GStreamer's demuxer takes a track with an Audio element
// for sound whatever its type says (it reads the two in either order). The
// file's size and every other byte stay.
#pragma once

#include "ContainerBytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnix {

struct TBytePatch {
    uint64_t Offset = 0;
    std::vector<uint8_t> Bytes;  // what lies there in the patched reading
};

// For each sound track, in the file's order, the patches that hide it;
// empty for a file of another kind, or whose header cannot be read.
std::vector<std::vector<TBytePatch>> SoundTrackHidingPatches(const TFileReader& read);

// Lays `patches` over `bytes` bytes read at `offset` into `buffer`.
void ApplyPatches(const std::vector<TBytePatch>& patches, uint64_t offset, uint8_t* buffer, size_t bytes);

} // namespace tarnix
