// The converter's own AVI writer. It offers the AVIFile operations that the
// export uses (create streams, set their formats, write samples with flags,
// close) and writes exactly the streams, headers, formats, sample data and
// flags it is given, in this form:
//
//   RIFF 'AVI '  LIST 'hdrl' (avih, one LIST 'strl' per stream, LIST 'odml')
//                LIST 'movi' (the sample chunks)   idx1
//   RIFF 'AVIX'  LIST 'movi' (...)                 (only past 1 GiB)
//
// A file that stays below 1 GiB is plain AVI 1.0 with an idx1 index (the
// OpenDML header parts are JUNK). A larger one goes on in OpenDML form:
// each RIFF ends with one standard index (ix00, ix01, ...) per stream, the
// streams' super indexes (indx) point at them, and dmlh holds the total
// frame count; the first RIFF keeps its idx1 and stays readable by AVI 1.0
// readers.
//
// Bytes are written sequentially through a buffer (samples of 256 KiB and
// more go straight to the sink); only the few size fields and the header
// are written back in place. Memory: the buffer plus 8 bytes per sample of
// the RIFF being written.
//
// While the file is written it is kept readable: at every checkpoint (the
// first sample, then every CheckpointMs or CheckpointBytes of samples,
// whichever comes first) the samples written so far go to the disk, a
// standard index of the RIFF being written is put beyond them (where the
// next samples will not reach before the next checkpoint), the sizes of the
// RIFF and its movi list are closed around the samples, and the header is
// patched in place: the lengths, the super indexes (pointing at the indexes
// of the RIFFs before and at that standard index) and the flag that tells
// readers to go by the index. The first RIFF gets its super indexes and
// dmlh only for that time, in the room that its JUNK keeps; it has no idx1
// until the end, so AVI 1.0 readers walk its movi list, which holds whole
// samples only. A process that is killed leaves a file that reads up to the
// last checkpoint; Close writes exactly the file that a writer without
// checkpoints writes (and cuts the index beyond the end away).
//
// Failures throw tarnix::Error: "Cannot Create AVI File" for stream and
// format set-up, "Cannot Write AVI File" for writing; a failure of the
// disk adds why (AviFailureText: "Cannot Write AVI File: the disk is
// full"). After a failed write the file is still closed as a readable AVI
// file that holds every sample that reached the disk completely.
#pragma once

#include "IAviSink.h"
#include "TAviStream.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tarnix {

class TLittleEndianBytes;

// When the writer brings the file on disk up to date, and where RIFFs end.
struct TAviFileOptions {
    // 0: never by time, never by bytes.
    uint32_t CheckpointMs = 1000;
    uint64_t CheckpointBytes = uint64_t(64) << 20;
    // Every RIFF is closed before it grows past this (tests lower it to
    // reach the OpenDML form with small files).
    uint64_t RiffLimit = avi::kRiffSoftLimit;
};

class TAviFile {
public:
    explicit TAviFile(std::unique_ptr<IAviSink> sink, const TAviFileOptions& options = {});
    // Completes and closes the file when Close has not run; errors are
    // swallowed (the export closes explicitly on its success path).
    ~TAviFile();
    TAviFile(const TAviFile&) = delete;
    TAviFile& operator=(const TAviFile&) = delete;

    // Adds a stream; streams keep the order of creation. Only before the
    // first sample of the file is written.
    TAviStream& CreateStream(const TAviStreamInfo& info);

    // Writes the indexes and the final headers and closes the file. Throws
    // "Cannot Write AVI File" when that fails or when a write had failed
    // before; the file is closed in any case.
    void Close();

    size_t StreamCount() const { return streams_.size(); }
    // Bytes the file holds so far (written or buffered).
    uint64_t Size() const { return end_; }
    // Number of RIFF chunks begun so far.
    unsigned RiffCount() const { return segmentNumber_ + 1; }
    // Checkpoints made so far.
    unsigned CheckpointCount() const { return checkpoints_; }

private:
    friend class TAviStream;

    struct Segment {
        uint64_t riffStart = 0;   // offset of its 'RIFF'
        uint64_t moviStart = 0;   // offset of its 'LIST' 'movi'
    };

    void RequireLayoutOpen() const;
    void WriteSample(TAviStream& stream, const void* data, uint32_t bytes, bool key);

    // Layout: the first RIFF's header and movi list go out with the first
    // sample (or at Close); the header's size never changes afterwards.
    void FreezeLayout();
    // The header list; `interim` is the form of a checkpoint: super
    // indexes with `interimEntries` (one per stream, size 0 for none)
    // after the completed ones, dmlh, and AVIF_MUSTUSEINDEX.
    TLittleEndianBytes BuildHeaderList(bool interim = false,
                                       const std::vector<TAviStream::SuperEntry>* interimEntries = nullptr) const;
    void RewriteHeader();
    uint64_t IndexBytesWith(const TAviStream* extra) const;
    bool FitsInSegment(const TAviStream& stream, uint64_t chunkBytes, uint64_t limit) const;
    void StartSegment();
    // Closes the RIFF being written: standard indexes (in an OpenDML file),
    // the movi list's size, idx1 (first RIFF), the RIFF's size.
    void FinishSegment(bool last, bool withIndex);
    void WriteStdIndex(const TAviStream& stream, std::vector<TAviStream::SuperEntry>& added);
    void WriteLegacyIndex();
    void Complete();
    // Checkpoints: whether one is due before a chunk of `chunkBytes` of
    // `stream` goes out, making one, and taking the header back to its
    // plain form when the interim index is about to be overwritten or
    // could not be written.
    bool CheckpointDue(const TAviStream& stream, uint64_t chunkBytes) const;
    void Checkpoint();
    void RetireCheckpoint();
    // Writes bytes that lie before end_ onto the disk and into the buffer
    // where it holds them; false when the disk write fails.
    bool PatchThrough(uint64_t offset, const uint8_t* data, size_t size);
    // Best effort after a failure: cut the file after the last sample that
    // reached the disk completely and close it around what is there.
    void Salvage() noexcept;
    void CutTo(uint64_t size);

    // Buffered output.
    void Append(const void* data, size_t size);
    void Append(const TLittleEndianBytes& bytes);
    void Flush();
    // Every write of new bytes goes through here: it keeps the interim
    // index intact as long as the header points at it.
    bool WriteOut(uint64_t offset, const void* data, size_t size);
    void PatchU32(uint64_t offset, uint32_t value);
    void PatchBytes(uint64_t offset, const uint8_t* data, size_t size);
    [[noreturn]] void FailWrite();

    std::unique_ptr<IAviSink> sink_;
    TAviFileOptions options_;
    std::vector<std::unique_ptr<TAviStream>> streams_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;  // file offset of buffer_[0]; every byte before it is on disk
    uint64_t end_ = 0;          // bufferStart_ + buffer_.size()
    uint64_t headerListStart_ = 0;
    size_t headerListBytes_ = 0;
    Segment segment_;
    unsigned segmentNumber_ = 0;
    bool layoutFrozen_ = false;
    bool odml_ = false;            // a second RIFF has been started
    bool hasLegacyIndex_ = false;  // idx1 was written
    bool finished_ = false;        // the last RIFF is complete
    bool failed_ = false;          // a write to the sink failed
    bool closed_ = false;
    std::wstring failureText_;  // the first write failure's message, with its reason

    // The interim index on disk that the header points at ([start, end),
    // empty when none), how far the file reaches on disk, and when and
    // where the last checkpoint was.
    uint64_t interimStart_ = 0;
    uint64_t interimEnd_ = 0;
    uint64_t extent_ = 0;
    uint64_t lastCheckpointEnd_ = 0;
    std::chrono::steady_clock::time_point lastCheckpointTime_;
    unsigned checkpoints_ = 0;
    bool checkpointsOff_ = false;  // a checkpoint could not be written
};

} // namespace tarnix
