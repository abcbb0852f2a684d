// One stream of a TAviFile: its header and format, what has been written to
// it, and the index entries of its samples in the RIFF being written. Made
// only by TAviFile::CreateStream, which owns it; the calls mirror AVIFile's
// IAVIStream::SetFormat and IAVIStream::Write.
#pragma once

#include "AviFormat.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace tarnix {

class TAviFile;
class TLittleEndianBytes;

class TAviStream {
public:
    TAviStream(const TAviStream&) = delete;
    TAviStream& operator=(const TAviStream&) = delete;

    // Sets the stream's format (a BITMAPINFOHEADER for video, a WAVEFORMATEX
    // for audio) at position 0, before any sample of the file is written.
    // An audio format makes each sample one block: dwSampleSize becomes its
    // nBlockAlign, as in AVIFile. Fails with "Cannot Create AVI File".
    void SetFormat(int32_t position, const void* format, uint32_t size);

    // The shape of a pixel of a video stream, width : height, before any
    // sample of the file is written. A stream whose pixels are not square
    // gets an OpenDML video properties header ('vprp') after its other
    // headers, which says the picture's display aspect (its size times the
    // pixel aspect); square or unknown pixels (0 : 0, the default) add
    // nothing, so such a stream's headers stay as they always were. Fails
    // with "Cannot Create AVI File".
    void SetPixelAspect(uint32_t width, uint32_t height);

    // Appends `samples` samples of `bytes` bytes at `start`, which must be
    // the stream's current length (the writer appends; it does not
    // overwrite or leave gaps). A stream without a sample size takes one
    // sample per write; one with a sample size takes samples * size bytes.
    // `flags` is AVIIF_KEYFRAME or 0. Fails with "Cannot Write AVI File".
    void Write(int32_t start, int32_t samples, const void* data, uint32_t bytes, uint32_t flags);

    const TAviStreamInfo& Info() const { return info_; }
    // Samples written so far (frames, or blocks of an audio stream).
    uint32_t Length() const { return length_; }

private:
    friend class TAviFile;

    // An index entry of the RIFF being written: where the chunk starts,
    // counted from the start of that RIFF, and its data size with the
    // standard index's "not a key frame" bit. Eight bytes per sample is
    // all the memory that grows with a file's length, and only until the
    // RIFF is closed.
    struct Entry {
        uint32_t offset;
        uint32_t sizeAndDelta;
        uint32_t Size() const { return sizeAndDelta & ~avi::kStdIndexDeltaFrame; }
        bool Key() const { return (sizeAndDelta & avi::kStdIndexDeltaFrame) == 0; }
        // Where the chunk ends, its padding included.
        uint64_t End() const { return uint64_t(offset) + avi::kChunkHeaderBytes + Size() + (Size() & 1); }
    };
    struct SuperEntry {
        uint64_t offset;    // of the ix## chunk in the file
        uint32_t size;      // of the ix## chunk, its header included
        uint32_t duration;  // samples that it indexes
    };

    TAviStream(TAviFile& file, unsigned number, const TAviStreamInfo& info);

    // Chunk identifiers, fixed once the format is known: "00db" for
    // uncompressed video, "00dc" for other video, "01wb" for audio.
    uint32_t ChunkId() const;
    uint32_t StdIndexId() const;
    uint32_t SamplesOf(const Entry& e) const { return info_.dwSampleSize ? e.Size() / info_.dwSampleSize : 1; }

    void AddEntry(uint32_t offset, uint32_t bytes, bool key);
    // Forgets the entries of chunks that end after `end` (a RIFF offset),
    // with their samples: the file has been cut there.
    void DropEntriesAfter(uint64_t end);
    // Forgets every sample of the RIFF being written.
    void DropSegment();
    // The RIFF is complete: its entries go (they are in the file now).
    void EndSegment(bool firstRiff);

    // strh, strf and the super index (or the same number of bytes of JUNK
    // while the file is plain AVI 1.0). A checkpoint passes `interim`, the
    // entry of the RIFF being written (size 0 when the stream has no sample
    // there): it follows the completed ones, and strh's length is then the
    // samples it and they index.
    void AppendHeaderList(TLittleEndianBytes& out, bool odml, const SuperEntry* interim = nullptr) const;
    void AppendVideoProperties(TLittleEndianBytes& out) const;

    TAviFile& file_;
    unsigned number_;
    TAviStreamInfo info_;
    std::vector<uint8_t> format_;
    uint32_t aspectWidth_ = 0;  // SetPixelAspect's; 0 : 0 or equal for no 'vprp'
    uint32_t aspectHeight_ = 0;
    uint32_t chunkId_ = 0;  // ChunkId(), fixed when the layout is
    uint32_t length_ = 0;
    uint32_t firstRiffLength_ = 0;
    uint32_t largestChunk_ = 0;
    uint32_t segmentSamples_ = 0;
    std::deque<Entry> entries_;
    std::vector<SuperEntry> superIndex_;
};

} // namespace tarnix
