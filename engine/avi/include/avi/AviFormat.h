// The pieces of the AVI file format (RIFF AVI 1.0 with the OpenDML AVI 2.0
// extension) that the writer produces. No windows.h: the writer's layout
// logic needs none of the platform.
#pragma once

#include "FourCC.h"

#include <cstdint>

namespace tarnix::avi {

// Chunk and list identifiers.
inline constexpr uint32_t kRiff = MakeFourCC("RIFF");
inline constexpr uint32_t kList = MakeFourCC("LIST");
inline constexpr uint32_t kJunk = MakeFourCC("JUNK");
inline constexpr uint32_t kFormAvi = MakeFourCC("AVI ");   // the first RIFF
inline constexpr uint32_t kFormAvix = MakeFourCC("AVIX");  // every further RIFF (OpenDML)
inline constexpr uint32_t kListHeader = MakeFourCC("hdrl");
inline constexpr uint32_t kListStream = MakeFourCC("strl");
inline constexpr uint32_t kListMovie = MakeFourCC("movi");
inline constexpr uint32_t kListOdml = MakeFourCC("odml");
inline constexpr uint32_t kMainHeader = MakeFourCC("avih");
inline constexpr uint32_t kStreamHeader = MakeFourCC("strh");
inline constexpr uint32_t kStreamFormat = MakeFourCC("strf");
inline constexpr uint32_t kSuperIndex = MakeFourCC("indx");
inline constexpr uint32_t kOdmlHeader = MakeFourCC("dmlh");
inline constexpr uint32_t kLegacyIndex = MakeFourCC("idx1");
inline constexpr uint32_t kVideoProperties = MakeFourCC("vprp");  // OpenDML VideoPropHeader

// Stream types.
inline constexpr uint32_t kStreamVideo = MakeFourCC("vids");
inline constexpr uint32_t kStreamAudio = MakeFourCC("auds");

// avih flags.
inline constexpr uint32_t kAvifHasIndex = 0x10;     // AVIF_HASINDEX: an idx1 follows the movi list
inline constexpr uint32_t kAvifTrustCkType = 0x800; // AVIF_TRUSTCKTYPE: idx1 key flags are to be believed

// idx1 entry flag; the writer's callers pass it per sample.
inline constexpr uint32_t kAviifKeyframe = 0x10;  // AVIIF_KEYFRAME

// OpenDML index types (bIndexType) and the bit of a standard index entry's
// size that marks a sample that is not a key frame.
inline constexpr uint8_t kIndexOfIndexes = 0x00;  // AVI_INDEX_OF_INDEXES (indx)
inline constexpr uint8_t kIndexOfChunks = 0x01;   // AVI_INDEX_OF_CHUNKS (ix##)
inline constexpr uint32_t kStdIndexDeltaFrame = 0x80000000u;

// Sizes of the fixed records (data only, without the 8-byte chunk header).
inline constexpr uint32_t kMainHeaderBytes = 56;       // MainAVIHeader
inline constexpr uint32_t kStreamHeaderBytes = 56;     // AVIStreamHeader
inline constexpr uint32_t kOdmlHeaderBytes = 248;      // dmlh: dwTotalFrames and reserved space
inline constexpr uint32_t kSuperIndexHeaderBytes = 24; // indx fields before the entries
inline constexpr uint32_t kSuperIndexEntryBytes = 16;  // qwOffset, dwSize, dwDuration
inline constexpr uint32_t kStdIndexHeaderBytes = 24;   // ix## fields before the entries
inline constexpr uint32_t kStdIndexEntryBytes = 8;     // dwOffset, dwSize
inline constexpr uint32_t kLegacyIndexEntryBytes = 16; // ckid, dwFlags, dwChunkOffset, dwChunkLength
inline constexpr uint32_t kChunkHeaderBytes = 8;       // fourcc + size
inline constexpr uint32_t kListHeaderBytes = 12;       // LIST + size + list type

// Offsets inside the two format records the writer looks into.
inline constexpr uint32_t kBitmapWidthOffset = 4;         // BITMAPINFOHEADER.biWidth
inline constexpr uint32_t kBitmapHeightOffset = 8;        // BITMAPINFOHEADER.biHeight
inline constexpr uint32_t kBitmapCompressionOffset = 16;  // BITMAPINFOHEADER.biCompression
inline constexpr uint32_t kWaveBlockAlignOffset = 12;     // WAVEFORMATEX.nBlockAlign
inline constexpr uint32_t kBitmapCompressionRgb = 0;      // BI_RGB

// Every RIFF of the file is closed before it grows past 1 GiB: the first
// one so that AVI 1.0 readers (which take 32-bit signed offsets, and many
// of which give up near 1 GiB) read it, the further ones as OpenDML writers
// commonly do. Past this, more AVIX RIFFs follow.
inline constexpr uint64_t kRiffSoftLimit = uint64_t(1) << 30;
// A single sample larger than the soft limit still gets a RIFF of its own,
// as long as the RIFF's 32-bit size can describe it.
inline constexpr uint64_t kRiffHardLimit = 0xFFFFFFFFull;
// Room for the super index of each stream: one entry per RIFF, so a file
// can hold this many RIFFs (about 256 GiB).
inline constexpr uint32_t kSuperIndexCapacity = 256;

} // namespace tarnix::avi

namespace tarnix {

struct TAviRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A stream's header as the caller describes it, with the fields of the
// platform's AVISTREAMINFOW that go into the file's strh chunk. The writer
// completes dwSampleSize, dwLength and dwSuggestedBufferSize the way
// AVIFile does (see TAviStream).
struct TAviStreamInfo {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwFlags = 0;
    uint16_t wPriority = 0;
    uint16_t wLanguage = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwQuality = 0;
    uint32_t dwSampleSize = 0;
    TAviRect rcFrame;
};

} // namespace tarnix
