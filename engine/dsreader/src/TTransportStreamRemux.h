// Rewrites an MPEG transport stream (188-byte packets, or M2TS's 192-byte
// packets behind a 4-byte time code) as an MPEG-2 program stream of the
// same elementary streams, for a platform whose splitter reads program
// streams but not transport streams (Wine 8.0's decoding splitter feeds
// GStreamer's transport stream demuxer without byte offsets, and it never
// finds a program; its program stream demuxer reads the same streams).
//
// What it promises:
// - The first program of the PAT is carried: its first video stream
//   (MPEG-1/2, H.264, HEVC) and its audio streams (MPEG audio, AAC in ADTS,
//   AC-3 as stream type 0x81 or as private data with an AC-3 descriptor),
//   or of these only the one asked for. Other streams of the program
//   (subtitles, data) are left out. A program with none of these is
//   refused.
// - Each PES packet keeps its PTS and DTS unchanged, so the streams' times
//   and their offsets stay as they were; a long PES packet (video's
//   unbounded ones) is cut into several, the first with the times.
// - The output begins with a pack header, a system header and a program
//   stream map (stream id 0xBC) naming each stream's type, so that H.264,
//   HEVC and AAC are recognised; that first pack's clock is 0. Every PES
//   packet has a pack header of its own whose SCR follows the transport
//   stream's PCR (before the first PCR: half a second before the packet's
//   decoding time), never falling.
// - Video goes out as stream 0xE0, MPEG audio and AAC as 0xC0 on, AC-3 as
//   private stream 1 with substream 0x80 on and the two header bytes a DVD
//   has (frame count, first access unit).
// - Each video picture a decoder can start from (IsRandomAccess) begins a
//   pack whose SCR is higher than every pack's before it, every pack after
//   that one has an SCR at least 2 higher, and the picture is listed in
//   SeekPoints with its SCR s: a demuxer that seeks by a binary search on
//   pack clocks to the last pack whose clock is at most the one asked for,
//   asked for s or s + 1, starts reading at that picture's first byte.
// - Bad input raises ETempError with a message, never reads past its input:
//   lost packet sync (a damaged file), no PAT/PMT before the end, a program
//   with nothing to carry. A file cut off inside a packet ends at the last
//   whole one.
//
// Free of windows.h: input comes through Feed in pieces of any size,
// output goes to the sink given at construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarnix {

class TTransportStreamRemux {
public:
    using TSink = std::function<void(const uint8_t* data, size_t bytes)>;

    static constexpr size_t kPacketBytes = 188;
    static constexpr size_t kM2tsPacketBytes = 192;  // a 4-byte arrival time code before each packet

    // 188 or 192 when `data` begins with transport stream packets (sync
    // bytes 0x47 at each packet's start, several packets in a row), else 0.
    static size_t PacketSize(const uint8_t* data, size_t bytes);

    // `soundTrack`: the program's audio stream to carry (0 the first, in
    // the PMT's order), or -1 for all of them.
    TTransportStreamRemux(size_t packetSize, TSink sink, int soundTrack = -1);

    // Takes the next bytes of the transport stream.
    void Feed(const uint8_t* data, size_t bytes);
    // Ends the stream: writes what is pending and the end code. Raises when
    // nothing could be carried.
    void Finish();

    // Whether a video PES payload of PMT stream type `streamType` holds a
    // picture that decoding can start from: MPEG-1/2 with a sequence or GOP
    // header or an I picture; H.264 with an IDR slice or a recovery point
    // SEI; HEVC with an IRAP picture (IDR, CRA, BLA).
    static bool IsRandomAccess(uint8_t streamType, const uint8_t* data, size_t bytes);

    // A picture that decoding can start from: its PTS and the SCR of the
    // pack that begins it (90 kHz, as written), in file order.
    struct TSeekPoint {
        uint64_t Pts;
        uint64_t Scr;
    };
    const std::vector<TSeekPoint>& SeekPoints() const { return FSeekPoints; }

    // The program's audio streams that could be carried, in the PMT's
    // order, whether carried or not: the stream type (AC-3 as 0x81) and
    // the language its ISO 639 descriptor names (empty for none).
    struct TSoundStream {
        uint8_t StreamType;
        std::string Language;
    };
    const std::vector<TSoundStream>& SoundStreams() const { return FSoundStreams; }

    // What went out, for tests and diagnostics.
    struct TStreamInfo {
        uint8_t StreamType;  // as the PMT names it
        uint8_t StreamId;    // in the program stream: 0xE0, 0xC0.., 0xBD
        uint8_t SubstreamId; // private stream 1 only: 0x80..
        uint64_t PesPackets = 0;  // PES packets of the transport stream carried
    };
    const std::map<uint16_t, TStreamInfo>& Streams() const { return FStreams; }

private:
    struct TSection {
        std::vector<uint8_t> Bytes;
        bool Started = false;
    };
    struct TPes {
        std::vector<uint8_t> Bytes;
    };

    void Packet(const uint8_t* p);
    void SectionPayload(uint16_t pid, bool unitStart, const uint8_t* payload, size_t bytes);
    void Section(uint16_t pid, const uint8_t* section, size_t bytes);
    void ProgramAssociation(const uint8_t* section, size_t bytes);
    void ProgramMap(const uint8_t* section, size_t bytes);
    void WriteHeaders();
    void EmitPes(uint16_t pid, const std::vector<uint8_t>& pes);
    void WritePack(uint64_t scr);
    void Write(const std::vector<uint8_t>& bytes);

    size_t FPacketSize;
    TSink FSink;
    std::vector<uint8_t> FCarry;  // the start of a packet that the last Feed cut
    std::map<uint16_t, TSection> FSections;
    int FPmtPid = -1;
    bool FHaveProgram = false;
    bool FHeadersWritten = false;
    int FPcrPid = -1;
    bool FHavePcr = false;
    uint64_t FPcr = 0;  // the latest PCR, in 90 kHz units
    bool FHaveScr = false;
    uint64_t FScr = 0;
    std::map<uint16_t, TStreamInfo> FStreams;
    std::map<uint16_t, TPes> FPending;
    std::vector<TSeekPoint> FSeekPoints;
    int FSoundTrack;
    std::vector<TSoundStream> FSoundStreams;
    uint64_t FPackets = 0;
};

// The points a grabber seeks a remuxed stream by (TDSGetSample).
using TSeekPoints = std::vector<TTransportStreamRemux::TSeekPoint>;

} // namespace tarnix
