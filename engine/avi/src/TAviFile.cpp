#include "TAviFile.h"

#include "AviMessages.h"
#include "RiffChunk.h"

#include <tarnix/Error.h>

#include <algorithm>
#include <cstring>

namespace tarnix {

namespace {

constexpr size_t kBufferBytes = size_t(1) << 20;
// Samples this large skip the buffer: one copy less, and the sink gets
// them in one call.
constexpr size_t kDirectBytes = size_t(256) << 10;
// Index entries go out in blocks of this many bytes.
constexpr size_t kIndexBlockBytes = size_t(64) << 10;

constexpr double kMicrosecondsPerSecond = 1e6;

// AVIF_MUSTUSEINDEX: readers go by the index, not by walking the file. A
// checkpoint's header sets it, so that what lies beyond the last checkpoint
// (samples written since, a sample cut short by a kill) is not read.
constexpr uint32_t kAvifMustUseIndex = 0x20;

uint32_t Saturate32(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v + 0.5);
}

} // namespace

TAviFile::TAviFile(std::unique_ptr<IAviSink> sink, const TAviFileOptions& options)
    : sink_(std::move(sink)), options_(options)
{
    buffer_.reserve(kBufferBytes);
}

TAviFile::~TAviFile()
{
    try {
        Close();
    } catch (...) {
        // The destructor runs on the export's failure paths; the failure
        // that got us here is the one that counts.
    }
}

TAviStream& TAviFile::CreateStream(const TAviStreamInfo& info)
{
    RequireLayoutOpen();
    // Chunk identifiers have two digits for the stream number.
    constexpr size_t kMaxStreams = 100;
    if (streams_.size() >= kMaxStreams)
        throw Error(kCannotCreateAviFile);
    streams_.push_back(std::unique_ptr<TAviStream>(new TAviStream(*this, unsigned(streams_.size()), info)));
    return *streams_.back();
}

void TAviFile::RequireLayoutOpen() const
{
    if (layoutFrozen_ || closed_)
        throw Error(kCannotCreateAviFile);
}

void TAviFile::Close()
{
    if (closed_)
        return;
    closed_ = true;
    bool ok = false;
    if (!failed_) {
        try {
            Complete();
            ok = true;
        } catch (...) {
            // The sink failed, or the index had no room left in its RIFF;
            // Salvage closes the file around what is on disk either way.
            failed_ = true;
        }
    }
    if (!ok)
        Salvage();
    // An interim index beyond the end of the finished file goes.
    bool cutOk = true;
    if (extent_ > end_) {
        cutOk = sink_->Truncate(end_);
        if (cutOk)
            extent_ = end_;
    }
    const bool closedOk = sink_->Close() && cutOk;
    if (!ok || !closedOk)
        throw Error(!failureText_.empty() ? failureText_ : sink_->FailureText(kCannotWriteAviFile));
}

void TAviFile::Complete()
{
    if (!layoutFrozen_)
        FreezeLayout();
    if (!finished_) {
        FinishSegment(true, true);
        finished_ = true;
    }
    RewriteHeader();
}

// ---------------------------------------------------------------- layout --

void TAviFile::FreezeLayout()
{
    layoutFrozen_ = true;
    TLittleEndianBytes start;
    start.U32(avi::kRiff);
    start.U32(0);  // patched when the RIFF is complete
    start.U32(avi::kFormAvi);
    for (auto& s : streams_)
        s->chunkId_ = s->ChunkId();
    headerListStart_ = end_ + start.Size();
    const TLittleEndianBytes header = BuildHeaderList();
    headerListBytes_ = header.Size();
    segment_.riffStart = end_;
    segment_.moviStart = headerListStart_ + headerListBytes_;
    start.Bytes(header.Data(), header.Size());
    start.U32(avi::kList);
    start.U32(0);
    start.U32(avi::kListMovie);
    Append(start);
}

TLittleEndianBytes TAviFile::BuildHeaderList(bool interim, const std::vector<TAviStream::SuperEntry>* interimEntries) const
{
    // The main stream gives the frame timing: the first video stream, or
    // the first stream when there is no video.
    const TAviStream* main = nullptr;
    for (const auto& s : streams_) {
        if (s->info_.fccType == avi::kStreamVideo) {
            main = s.get();
            break;
        }
    }
    if (!main && !streams_.empty())
        main = streams_.front().get();

    uint32_t suggested = 0;
    double bytesPerSecond = 0;
    for (const auto& s : streams_) {
        const TAviStreamInfo& i = s->info_;
        const uint32_t buffer = std::max(i.dwSuggestedBufferSize, s->largestChunk_);
        suggested = std::max(suggested, buffer);
        if (i.dwScale != 0) {
            const double perSecond = double(i.dwRate) / i.dwScale;
            bytesPerSecond += perSecond * (i.dwSampleSize ? i.dwSampleSize : buffer);
        }
    }

    TLittleEndianBytes out;
    const size_t list = BeginList(out, avi::kList, avi::kListHeader);
    const size_t avih = BeginChunk(out, avi::kMainHeader);
    const bool timed = main && main->info_.dwRate != 0;
    out.U32(timed ? Saturate32(kMicrosecondsPerSecond * main->info_.dwScale / main->info_.dwRate) : 0);
    out.U32(Saturate32(bytesPerSecond));  // dwMaxBytesPerSec
    out.U32(0);                           // dwPaddingGranularity
    out.U32((hasLegacyIndex_ ? avi::kAvifHasIndex : 0) | (interim ? kAvifMustUseIndex : 0));
    // AVI 1.0 readers see the first RIFF only; dmlh has the whole count.
    out.U32(main ? (odml_ ? main->firstRiffLength_ : main->length_) : 0);  // dwTotalFrames
    out.U32(0);                                                            // dwInitialFrames
    out.U32(uint32_t(streams_.size()));
    out.U32(suggested);
    const bool video = main && main->info_.fccType == avi::kStreamVideo;
    out.U32(video ? uint32_t(main->info_.rcFrame.right - main->info_.rcFrame.left) : 0);
    out.U32(video ? uint32_t(main->info_.rcFrame.bottom - main->info_.rcFrame.top) : 0);
    out.Zeros(16);  // dwReserved[4]
    EndChunk(out, avih);

    for (size_t i = 0; i < streams_.size(); ++i)
        streams_[i]->AppendHeaderList(out, odml_ || interim, interimEntries ? &(*interimEntries)[i] : nullptr);

    // LIST 'odml' with dmlh, or JUNK of the same size.
    constexpr uint32_t kOdmlListData = 4 + avi::kChunkHeaderBytes + avi::kOdmlHeaderBytes;
    if (odml_ || interim) {
        const size_t odml = BeginList(out, avi::kList, avi::kListOdml);
        const size_t dmlh = BeginChunk(out, avi::kOdmlHeader);
        out.U32(main ? main->length_ : 0);  // dwTotalFrames of the whole file
        out.Zeros(avi::kOdmlHeaderBytes - 4);
        EndChunk(out, dmlh);
        EndChunk(out, odml);
    } else {
        const size_t junk = BeginChunk(out, avi::kJunk);
        out.Zeros(kOdmlListData);
        EndChunk(out, junk);
    }
    EndChunk(out, list);
    return out;
}

void TAviFile::RewriteHeader()
{
    const TLittleEndianBytes header = BuildHeaderList();
    if (header.Size() != headerListBytes_)
        throw Error(kCannotWriteAviFile);  // cannot happen: every part has a fixed size
    PatchBytes(headerListStart_, header.Data(), header.Size());
}

uint64_t TAviFile::IndexBytesWith(const TAviStream* extra) const
{
    uint64_t bytes = 0, entries = 0;
    for (const auto& s : streams_) {
        const uint64_t n = s->entries_.size() + (s.get() == extra ? 1 : 0);
        if (n != 0)
            bytes += avi::kChunkHeaderBytes + avi::kStdIndexHeaderBytes + n * avi::kStdIndexEntryBytes;
        entries += n;
    }
    if (segmentNumber_ == 0)
        bytes += avi::kChunkHeaderBytes + entries * avi::kLegacyIndexEntryBytes;
    return bytes;
}

bool TAviFile::FitsInSegment(const TAviStream& stream, uint64_t chunkBytes, uint64_t limit) const
{
    return end_ - segment_.riffStart + chunkBytes + IndexBytesWith(&stream) <= limit;
}

void TAviFile::StartSegment()
{
    ++segmentNumber_;
    odml_ = true;
    segment_.riffStart = end_;
    segment_.moviStart = end_ + avi::kListHeaderBytes;
    TLittleEndianBytes start;
    start.U32(avi::kRiff);
    start.U32(0);
    start.U32(avi::kFormAvix);
    start.U32(avi::kList);
    start.U32(0);
    start.U32(avi::kListMovie);
    Append(start);
}

void TAviFile::WriteSample(TAviStream& stream, const void* data, uint32_t bytes, bool key)
{
    if (closed_ || failed_)
        throw Error(kCannotWriteAviFile);
    if (!layoutFrozen_)
        FreezeLayout();
    const uint64_t chunkBytes = avi::kChunkHeaderBytes + uint64_t(bytes) + (bytes & 1);
    if (CheckpointDue(stream, chunkBytes))
        Checkpoint();
    if (!FitsInSegment(stream, chunkBytes, options_.RiffLimit)) {
        bool segmentEmpty = true;
        for (const auto& s : streams_)
            segmentEmpty = segmentEmpty && s->entries_.empty();
        if (!segmentEmpty) {
            if (segmentNumber_ + 1 >= avi::kSuperIndexCapacity)
                throw Error(kCannotWriteAviFile);  // no room left in the super indexes
            FinishSegment(false, true);
            StartSegment();
        }
        if (!FitsInSegment(stream, chunkBytes, avi::kRiffHardLimit))
            throw Error(kCannotWriteAviFile);
    }

    const uint32_t offset = uint32_t(end_ - segment_.riffStart);
    uint8_t header[avi::kChunkHeaderBytes];
    const uint32_t id = stream.chunkId_;
    std::memcpy(header, &id, 4);  // little-endian target
    std::memcpy(header + 4, &bytes, 4);
    Append(header, sizeof header);
    Append(data, bytes);
    if (bytes & 1) {
        const uint8_t pad = 0;
        Append(&pad, 1);
    }
    stream.AddEntry(offset, bytes, key);
    // The first sample: from now on the file on disk reads. Until it is
    // there, the file is empty (or, for a moment, no longer than what was
    // written, so that a reader walking it finds whole samples only).
    if (checkpoints_ == 0 && !checkpointsOff_ && (options_.CheckpointMs != 0 || options_.CheckpointBytes != 0))
        Checkpoint();
}

void TAviFile::FinishSegment(bool last, bool withIndex)
{
    // A file that never left its first RIFF stays plain AVI 1.0.
    const bool standardIndexes = withIndex && (!last || segmentNumber_ > 0);
    std::vector<TAviStream::SuperEntry> added(streams_.size(), TAviStream::SuperEntry{0, 0, 0});
    if (standardIndexes) {
        for (size_t i = 0; i < streams_.size(); ++i)
            WriteStdIndex(*streams_[i], added);
    }
    const uint64_t moviEnd = end_;
    const bool first = segmentNumber_ == 0;
    if (first && withIndex)
        WriteLegacyIndex();
    // The samples and indexes reach the disk before the sizes take them in:
    // a reader of a file cut off here never meets a movi list that runs
    // past what is on disk (Wine's AVIFile refuses a file whose movi list
    // holds a chunk of zeros), nor half an idx1.
    Flush();
    PatchU32(segment_.moviStart + 4, uint32_t(moviEnd - segment_.moviStart - 8));
    PatchU32(segment_.riffStart + 4, uint32_t(end_ - segment_.riffStart - 8));

    // Everything of this RIFF is on disk; only now does the streams' state
    // move on, so that a failure above leaves it as it was and Salvage can
    // cut the file and try again.
    if (first)
        hasLegacyIndex_ = withIndex;
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (added[i].size != 0)
            streams_[i]->superIndex_.push_back(added[i]);
        streams_[i]->EndSegment(first);
    }
}

void TAviFile::WriteStdIndex(const TAviStream& stream, std::vector<TAviStream::SuperEntry>& added)
{
    const auto& entries = stream.entries_;
    if (entries.empty())
        return;
    const uint64_t at = end_;
    const uint32_t dataBytes = avi::kStdIndexHeaderBytes + uint32_t(entries.size()) * avi::kStdIndexEntryBytes;
    TLittleEndianBytes block;
    block.U32(stream.StdIndexId());
    block.U32(dataBytes);
    block.U16(2);  // wLongsPerEntry
    block.U8(0);   // bIndexSubType
    block.U8(avi::kIndexOfChunks);
    block.U32(uint32_t(entries.size()));
    block.U32(stream.ChunkId());
    block.U64(segment_.riffStart);  // qwBaseOffset: entry offsets count from the RIFF's start
    block.U32(0);                   // dwReserved
    for (const TAviStream::Entry& e : entries) {
        block.U32(e.offset + avi::kChunkHeaderBytes);  // standard index entries point at the data
        block.U32(e.sizeAndDelta);
        if (block.Size() >= kIndexBlockBytes) {
            Append(block);
            block.Vector().clear();
        }
    }
    Append(block);
    added[stream.number_] =
        TAviStream::SuperEntry{at, avi::kChunkHeaderBytes + dataBytes, stream.segmentSamples_};
}

void TAviFile::WriteLegacyIndex()
{
    // idx1 lists the chunks in file order; each stream's entries already are
    // in that order, so this merges them.
    size_t total = 0;
    for (const auto& s : streams_)
        total += s->entries_.size();
    TLittleEndianBytes block;
    block.U32(avi::kLegacyIndex);
    block.U32(uint32_t(total * avi::kLegacyIndexEntryBytes));
    std::vector<size_t> next(streams_.size(), 0);
    // idx1 offsets count from the 'movi' list type, as AVIFile writes them.
    const uint64_t base = segment_.moviStart + 8;
    for (size_t done = 0; done < total; ++done) {
        size_t pick = streams_.size();
        for (size_t i = 0; i < streams_.size(); ++i) {
            const auto& e = streams_[i]->entries_;
            if (next[i] < e.size() && (pick == streams_.size() || e[next[i]].offset < streams_[pick]->entries_[next[pick]].offset))
                pick = i;
        }
        const TAviStream& s = *streams_[pick];
        const TAviStream::Entry& e = s.entries_[next[pick]++];
        block.U32(s.ChunkId());
        block.U32(e.Key() ? avi::kAviifKeyframe : 0);
        block.U32(uint32_t(segment_.riffStart + e.offset - base));
        block.U32(e.Size());
        if (block.Size() >= kIndexBlockBytes) {
            Append(block);
            block.Vector().clear();
        }
    }
    Append(block);
}

// ----------------------------------------------------------- checkpoints --

bool TAviFile::CheckpointDue(const TAviStream& stream, uint64_t chunkBytes) const
{
    if (checkpointsOff_ || checkpoints_ == 0)
        return false;  // the first one follows the first sample (WriteSample)
    // The chunk, the indexes that close its RIFF and the start of the next
    // must end before the interim index: the header points at it.
    constexpr uint64_t kNextRiffStart = 2 * avi::kListHeaderBytes;
    if (interimEnd_ != 0 && end_ + chunkBytes + IndexBytesWith(&stream) + kNextRiffStart > interimStart_)
        return true;
    if (options_.CheckpointBytes != 0 && end_ - lastCheckpointEnd_ >= options_.CheckpointBytes)
        return true;
    if (options_.CheckpointMs != 0 &&
        std::chrono::steady_clock::now() - lastCheckpointTime_ >= std::chrono::milliseconds(options_.CheckpointMs))
        return true;
    return false;
}

void TAviFile::Checkpoint()
{
    // 1. Every sample so far onto the disk. The buffer is written through,
    // not emptied: the writes that fill the disk stay where they were, so a
    // full disk leaves the same file with checkpoints as without.
    if (!buffer_.empty()) {
        extent_ = std::max(extent_, end_);
        if (!sink_->WriteAt(bufferStart_, buffer_.data(), buffer_.size())) {
            checkpointsOff_ = true;
            RetireCheckpoint();
            return;
        }
    }

    // 2. The standard indexes of the RIFF being written, one after the
    // other, beyond the samples: far enough that the samples up to the next
    // checkpoint do not reach them (CheckpointDue makes the next one in
    // time when they would).
    TLittleEndianBytes block;
    std::vector<TAviStream::SuperEntry> interim(streams_.size(), TAviStream::SuperEntry{0, 0, 0});
    // Beyond the room that the RIFF's own indexes will take when it closes,
    // twice over (they grow with it), so that a long index (a reference
    // stream has one entry per few dozen bytes) does not bring the next
    // checkpoint on at once.
    const uint64_t headroom = std::max<uint64_t>(options_.CheckpointBytes, kBufferBytes) + 2 * IndexBytesWith(nullptr);
    const uint64_t at = (end_ + headroom + 1) & ~uint64_t(1);
    for (size_t i = 0; i < streams_.size(); ++i) {
        const TAviStream& stream = *streams_[i];
        if (stream.entries_.empty())
            continue;
        const uint64_t start = at + block.Size();
        const uint32_t dataBytes =
            avi::kStdIndexHeaderBytes + uint32_t(stream.entries_.size()) * avi::kStdIndexEntryBytes;
        block.U32(stream.StdIndexId());
        block.U32(dataBytes);
        block.U16(2);  // wLongsPerEntry
        block.U8(0);   // bIndexSubType
        block.U8(avi::kIndexOfChunks);
        block.U32(uint32_t(stream.entries_.size()));
        block.U32(stream.ChunkId());
        block.U64(segment_.riffStart);
        block.U32(0);
        for (const TAviStream::Entry& e : stream.entries_) {
            block.U32(e.offset + avi::kChunkHeaderBytes);
            block.U32(e.sizeAndDelta);
        }
        interim[i] = TAviStream::SuperEntry{start, avi::kChunkHeaderBytes + dataBytes, stream.segmentSamples_};
    }
    // A failed write may still have made the file longer: Close cuts it.
    if (block.Size() != 0)
        extent_ = std::max<uint64_t>(extent_, at + block.Size());
    if (block.Size() != 0 && !sink_->WriteAt(at, block.Data(), block.Size())) {
        // No room for it (a full disk): the file goes on as a plain one.
        checkpointsOff_ = true;
        RetireCheckpoint();
        return;
    }

    // 3. The RIFF and its movi list closed around the samples; then the
    // header that points at the new index. Until it is written, the header
    // on disk points at the index before, which is still intact.
    const TLittleEndianBytes header = BuildHeaderList(true, &interim);
    if (header.Size() != headerListBytes_)
        throw Error(kCannotWriteAviFile);  // cannot happen: every part has a fixed size
    TLittleEndianBytes sizes;
    sizes.U32(uint32_t(end_ - segment_.moviStart - 8));
    TLittleEndianBytes riffSize;
    riffSize.U32(uint32_t(end_ - segment_.riffStart - 8));
    if (!PatchThrough(segment_.moviStart + 4, sizes.Data(), 4) ||
        !PatchThrough(segment_.riffStart + 4, riffSize.Data(), 4) ||
        !PatchThrough(headerListStart_, header.Data(), header.Size())) {
        checkpointsOff_ = true;
        RetireCheckpoint();
        return;
    }

    interimStart_ = block.Size() != 0 ? at : 0;
    interimEnd_ = block.Size() != 0 ? at + block.Size() : 0;
    lastCheckpointEnd_ = end_;
    lastCheckpointTime_ = std::chrono::steady_clock::now();
    ++checkpoints_;
}

void TAviFile::RetireCheckpoint()
{
    // The plain header: it points only at indexes that are final.
    interimStart_ = interimEnd_ = 0;
    const TLittleEndianBytes header = BuildHeaderList();
    if (!PatchThrough(headerListStart_, header.Data(), header.Size()))
        FailWrite();
}

bool TAviFile::PatchThrough(uint64_t offset, const uint8_t* data, size_t size)
{
    // The buffer keeps the same bytes, so that its flush does not take the
    // disk back to what was there before.
    if (offset + size > bufferStart_ && offset < end_) {
        const uint64_t from = std::max(offset, bufferStart_);
        const uint64_t to = std::min<uint64_t>(offset + size, end_);
        std::memcpy(buffer_.data() + (from - bufferStart_), data + (from - offset), size_t(to - from));
    }
    return sink_->WriteAt(offset, data, size);
}

// --------------------------------------------------------------- failure --

void TAviFile::Salvage() noexcept
{
    try {
        if (!layoutFrozen_) {
            // Nothing of the file was written yet: lay it out and close it.
            failed_ = false;
            Complete();
            return;
        }
        if (finished_) {
            // The indexes are on disk; only the header's rewrite is missing.
            failed_ = false;
            RewriteHeader();
            return;
        }

        // What reached the disk ends at bufferStart_.
        const uint64_t durable = bufferStart_;
        buffer_.clear();
        end_ = durable;
        const bool segmentHeaderDurable = durable >= segment_.moviStart + avi::kListHeaderBytes;
        if (!segmentHeaderDurable && segmentNumber_ > 0) {
            // The last AVIX never got its start onto the disk: drop it; the
            // RIFFs before it are complete.
            for (auto& s : streams_)
                s->DropSegment();
            CutTo(segment_.riffStart);
            RewriteHeader();
            return;
        }
        if (!segmentHeaderDurable)
            return;  // not even the first header made it; nothing to save

        uint64_t keep = segment_.moviStart + avi::kListHeaderBytes;
        for (auto& s : streams_) {
            s->DropEntriesAfter(durable - segment_.riffStart);
            if (!s->entries_.empty())
                keep = std::max(keep, segment_.riffStart + s->entries_.back().End());
        }
        CutTo(keep);
        try {
            FinishSegment(true, true);
            finished_ = true;
            RewriteHeader();
            return;
        } catch (const Error&) {
        }

        // No room for the index: close the file without it, so that it
        // still reads (AVI readers can walk the movi list of the first
        // RIFF; a later RIFF without its index is dropped).
        buffer_.clear();
        end_ = bufferStart_;
        if (segmentNumber_ > 0) {
            for (auto& s : streams_)
                s->DropSegment();
            CutTo(segment_.riffStart);
        } else {
            CutTo(keep);
            FinishSegment(true, false);
            finished_ = true;
        }
        RewriteHeader();
    } catch (...) {
        // Best effort only; Close reports the failure.
    }
}

void TAviFile::CutTo(uint64_t size)
{
    buffer_.clear();
    failed_ = false;
    if (interimEnd_ != 0 || checkpoints_ != 0)
        RetireCheckpoint();  // the samples it indexes may go
    if (!sink_->Truncate(size))
        FailWrite();
    bufferStart_ = end_ = size;
    extent_ = size;
}

// ---------------------------------------------------------------- output --

void TAviFile::Append(const void* data, size_t size)
{
    if (size == 0)
        return;
    if (size >= kDirectBytes) {
        Flush();
        if (!WriteOut(bufferStart_, data, size))
            FailWrite();
        bufferStart_ += size;
        end_ = bufferStart_;
        return;
    }
    if (buffer_.size() + size > kBufferBytes)
        Flush();
    const auto* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    end_ += size;
}

void TAviFile::Append(const TLittleEndianBytes& bytes) { Append(bytes.Data(), bytes.Size()); }

void TAviFile::Flush()
{
    if (buffer_.empty())
        return;
    if (!WriteOut(bufferStart_, buffer_.data(), buffer_.size()))
        FailWrite();
    bufferStart_ += buffer_.size();
    buffer_.clear();
}

bool TAviFile::WriteOut(uint64_t offset, const void* data, size_t size)
{
    if (interimEnd_ != 0 && offset + size > interimStart_ && offset < interimEnd_) {
        // Only a failure path gets here (CheckpointDue keeps the samples
        // away): the header stops pointing at the index before it goes.
        interimStart_ = interimEnd_ = 0;
        const TLittleEndianBytes header = BuildHeaderList();
        if (!sink_->WriteAt(headerListStart_, header.Data(), header.Size()))
            return false;
    }
    extent_ = std::max<uint64_t>(extent_, offset + size);
    return sink_->WriteAt(offset, data, size);
}

void TAviFile::PatchU32(uint64_t offset, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    PatchBytes(offset, bytes, 4);
}

void TAviFile::PatchBytes(uint64_t offset, const uint8_t* data, size_t size)
{
    // The part that is still in the buffer is changed there; the part on
    // disk is written back in place.
    if (offset < bufferStart_) {
        const size_t onDisk = size_t(std::min<uint64_t>(size, bufferStart_ - offset));
        if (!sink_->WriteAt(offset, data, onDisk))
            FailWrite();
        offset += onDisk;
        data += onDisk;
        size -= onDisk;
    }
    if (size != 0)
        std::memcpy(buffer_.data() + (offset - bufferStart_), data, size);
}

void TAviFile::FailWrite()
{
    failed_ = true;
    // The first failure says why; what the salvage meets afterwards is a
    // consequence.
    if (failureText_.empty())
        failureText_ = sink_->FailureText(kCannotWriteAviFile);
    throw Error(failureText_);
}

} // namespace tarnix
