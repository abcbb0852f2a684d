// The transport stream remux: made-up streams packet by packet (packet
// sizes, PES packets over many packets, adaptation fields, tables that name
// streams it cannot carry, damaged and cut-off files), and real files that
// ffmpeg makes, whose remux ffprobe reads with the same streams and times.
#include "MovieFiles.h"
#include "TTransportStreamRemux.h"

#include <tarnix/Error.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

using Bytes = std::vector<uint8_t>;

// PIDs are 13 bits wide. Packet puts the bits above the low byte next to the 0x40 start flag, so a
// larger value would spill into the flags.
constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x101;

// Works from the high bit down, starts from all ones and applies no final inversion. Running it
// over data that already ends in its own big-endian CRC therefore gives 0, which is how
// ParseProgramStream checks a map.
uint32_t Crc(const Bytes& data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t byte : data) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// A transport stream built packet by packet.
class TsBuilder {
public:
    // A size of 192 puts four zero bytes ahead of each packet; the packet itself stays 188 bytes
    // long.
    explicit TsBuilder(size_t packetSize = 188) : FPacketSize(packetSize) {}

    // One packet; `adaptation` bytes of adaptation field (stuffing, or a PCR
    // when `pcr` >= 0) before the payload.
    void Packet(uint16_t pid, bool start, const Bytes& payload, size_t adaptation = 0, int64_t pcr = -1)
    {
        Bytes p(188, 0xFF);
        p[0] = 0x47;
        p[1] = uint8_t((start ? 0x40 : 0) | pid >> 8);
        p[2] = uint8_t(pid);
        size_t at = 4;
        // A 60-byte payload leaves room for 124, so the adaptation field takes bytes 4 to 127 and
        // the payload ends exactly at the packet's last byte. The damaged PMT case relies on this.
        const size_t room = 184 - payload.size();
        if (payload.size() < 184 && adaptation == 0)
            adaptation = room;  // stuffing fills the packet
        if (adaptation > 0) {
            // The length byte does not count itself: a field of 124 bytes says 123, and a field of
            // one byte says 0 and has no flags byte.
            p[4] = uint8_t(adaptation - 1);
            if (adaptation > 1)
                p[5] = 0x00;
            // A PCR needs at least 8 bytes of adaptation: length, flags and six for the clock. The
            // 33-bit base in 90 kHz ticks is spread over p[6] to p[9] and the top bit of p[10];
            // 0x7E sets the reserved bits, and the extension is 0.
            if (pcr >= 0) {
                p[5] = 0x10;
                p[6] = uint8_t(pcr >> 25), p[7] = uint8_t(pcr >> 17), p[8] = uint8_t(pcr >> 9);
                p[9] = uint8_t(pcr >> 1), p[10] = uint8_t((pcr & 1) << 7 | 0x7E), p[11] = 0;
            }
            at += adaptation;
        }
        // Written after the adaptation size is final, because stuffing may have changed it from 0
        // above. The low four bits count the packets of this PID and wrap after 15.
        p[3] = uint8_t((adaptation ? 0x20 : 0) | (payload.empty() ? 0 : 0x10) | (FCounter[pid]++ & 15));
        std::copy(payload.begin(), payload.begin() + ptrdiff_t(std::min(payload.size(), 188 - at)), p.begin() + ptrdiff_t(at));
        if (FPacketSize == 192)
            FBytes.insert(FBytes.end(), {0x00, 0x00, 0x00, 0x00});
        FBytes.insert(FBytes.end(), p.begin(), p.end());
    }

    // The CRC covers the section but not the pointer field, so that byte goes in after the sum is
    // taken. The section must fit one packet: with its 4 CRC bytes and the pointer field, at most
    // 184 bytes.
    void Section(uint16_t pid, Bytes section)
    {
        const uint32_t crc = Crc(section);
        for (int shift = 24; shift >= 0; shift -= 8)
            section.push_back(uint8_t(crc >> shift));
        section.insert(section.begin(), 0x00);  // pointer field
        Packet(pid, true, section);
    }

    // The length 13 counts what follows it: 5 bytes of table header, 4 for the one program and 4
    // of CRC, which Section appends.
    void Pat() { Section(0, {0x00, 0xB0, 13, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0 | kPmtPid >> 8, kPmtPid & 0xFF}); }

    // A PMT of (stream type, PID, descriptors) entries.
    struct Entry {
        uint8_t type;
        uint16_t pid;
        Bytes descriptors;
    };
    // The PCR PID is fixed to the video PID, whatever the entries say. Lengths are written into
    // single bytes, so descriptors and the whole table must stay small.
    void Pmt(const std::vector<Entry>& entries)
    {
        Bytes s = {0x02, 0xB0, 0, 0x00, 0x01, 0xC1, 0x00, 0x00, uint8_t(0xE0 | kVideoPid >> 8), kVideoPid & 0xFF, 0xF0, 0x00};
        for (const Entry& e : entries) {
            s.insert(s.end(), {e.type, uint8_t(0xE0 | e.pid >> 8), uint8_t(e.pid), 0xF0, uint8_t(e.descriptors.size())});
            s.insert(s.end(), e.descriptors.begin(), e.descriptors.end());
        }
        // The first 3 bytes are not counted but the 4 CRC bytes still to come are. One entry
        // without descriptors makes 17 bytes, so the length is 17 - 3 + 4 = 18.
        s[2] = uint8_t(s.size() - 3 + 4);
        Section(kPmtPid, s);
    }

    // A PES packet of `payload` with a PTS (and a DTS when >= 0), spread
    // over as many packets as it takes.
    void Pes(uint16_t pid, uint8_t streamId, const Bytes& payload, int64_t pts, int64_t dts = -1, bool bounded = true)
    {
        Bytes pes = {0x00, 0x00, 0x01, streamId, 0, 0, 0x80, uint8_t(dts >= 0 ? 0xC0 : 0x80), uint8_t(dts >= 0 ? 10 : 5)};
        // Splits 33 bits into groups of 3, 15 and 15, each closed by a marker bit of 1. With
        // prefix 2, 90000 becomes 21 00 05 BF 21 in hex, and ReadTime turns that back into 90000.
        const auto time = [&](uint8_t prefix, int64_t t) {
            pes.insert(pes.end(), {uint8_t(prefix << 4 | (t >> 29 & 0x0E) | 1), uint8_t(t >> 22),
                                   uint8_t((t >> 14 & 0xFE) | 1), uint8_t(t >> 7), uint8_t((t << 1 & 0xFE) | 1)});
        };
        // The prefix tells a reader what to expect: 2 for a PTS alone, 3 for a PTS that a DTS
        // follows, 1 for that DTS.
        time(dts >= 0 ? 3 : 2, pts);
        if (dts >= 0)
            time(1, dts);
        pes.insert(pes.end(), payload.begin(), payload.end());
        // The length leaves out the first six bytes. A 60-byte payload with PTS and DTS makes 79
        // bytes, so the field says 73.
        if (bounded && pes.size() - 6 < 65536) {
            pes[4] = uint8_t((pes.size() - 6) >> 8);
            pes[5] = uint8_t(pes.size() - 6);
        }
        bool first = true;
        // The start flag goes on the first packet alone. Full packets carry 184 bytes, and a
        // shorter last one is stuffed by Packet.
        for (size_t at = 0; at < pes.size(); at += 184, first = false)
            Packet(pid, first, Bytes(pes.begin() + ptrdiff_t(at), pes.begin() + ptrdiff_t(std::min(pes.size(), at + 184))));
    }

    Bytes FBytes;

private:
    size_t FPacketSize;
    // The next continuity counter for each PID, starting from 0; it grows freely and is masked
    // where it is written.
    std::map<uint16_t, int> FCounter;
};

// What a program stream holds: the PSM's (type, id) pairs, and per stream
// id the payload bytes and the PTS/DTS of each PES packet that has them.
struct ProgramStream {
    std::vector<std::pair<uint8_t, uint8_t>> map;
    // Private stream 1 is filed under its substream id (0x80, 0x81 and so on), not under 0xBD, so
    // that several AC-3 tracks stay apart.
    std::map<uint8_t, Bytes> payload;
    // PTS first, then DTS, with -1 for a missing DTS. Times of private stream 1 are kept twice,
    // under 0xBD and under the substream id.
    std::map<uint8_t, std::vector<std::pair<int64_t, int64_t>>> times;
    std::vector<int64_t> scrs;
    // For each pack (as scrs), the stream id of the first PES packet after
    // its header and that packet's PTS (-1: none); 0 for a pack followed by
    // a system header or map, or by nothing.
    std::vector<std::pair<uint8_t, int64_t>> firstAfterPack;
    // True when the end code is exactly the last four bytes of the output, so trailing bytes leave
    // it false.
    bool ended = false;
    std::string error;
};

// Undoes the time coding of TsBuilder::Pes. The prefix and the marker bits are dropped unchecked.
int64_t ReadTime(const uint8_t* p)
{
    return int64_t(p[0] >> 1 & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 | int64_t(p[3]) << 7 |
           int64_t(p[4] >> 1);
}

// Walks from start code to start code by the lengths in the stream, so one wrong length shows up
// as a missing start code or a packet past the end. An empty `error` means that the end code was
// reached and the map's CRC, if there was a map, was right.
ProgramStream ParseProgramStream(const Bytes& b)
{
    ProgramStream ps;
    size_t at = 0;
    while (at + 4 <= b.size()) {
        if (b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1) {
            ps.error = "no start code at " + std::to_string(at);
            return ps;
        }
        const uint8_t code = b[at + 3];
        if (code == 0xB9) {
            ps.ended = at + 4 == b.size();
            return ps;
        }
        // The SCR base is broken up by marker bits after its bits 30, 15 and 0, hence the uneven
        // shifts. The extension is ignored, so the values are 90 kHz ticks and compare directly
        // with PTS and PCR.
        if (code == 0xBA) {
            const uint8_t* s = &b[at + 4];
            ps.scrs.push_back(int64_t(s[0] >> 3 & 7) << 30 | int64_t(s[0] & 3) << 28 | int64_t(s[1]) << 20 |
                              int64_t(s[2] >> 3) << 15 | int64_t(s[2] & 3) << 13 | int64_t(s[3]) << 5 | s[4] >> 3);
            // A placeholder for each pack keeps this list in step with `scrs`; the seek test uses
            // one index for both.
            ps.firstAfterPack.emplace_back(0, -1);
            // A pack header is 14 bytes, plus the stuffing counted in the low three bits of its
            // last byte.
            at += 14 + (b[at + 13] & 7);
            continue;
        }
        // True only if an unstuffed pack header ends right where this packet begins. With a system
        // header or a map in between, the bytes 14 back are not a pack start code, and the
        // placeholder stays.
        const bool packHeadsThis = at >= 14 && b[at - 14] == 0 && b[at - 13] == 0 && b[at - 12] == 1 &&
                                   b[at - 11] == 0xBA && (b[at - 1] & 7) == 0;
        const size_t length = size_t(b[at + 4]) << 8 | b[at + 5];
        const size_t end = at + 6 + length;
        if (end > b.size()) {
            ps.error = "packet past the end";
            return ps;
        }
        // In the program stream map, `info` bytes of descriptors come before the two-byte length
        // of the entry list. Each entry is type, id and a two-byte descriptor length, so a step is
        // 4 plus that length.
        if (code == 0xBC) {
            const size_t info = size_t(b[at + 8]) << 8 | b[at + 9];
            size_t e = at + 10 + info + 2;
            const size_t mapEnd = e + (size_t(b[at + 10 + info]) << 8 | b[at + 11 + info]);
            for (; e + 4 <= mapEnd; e += 4 + (size_t(b[e + 2]) << 8 | b[e + 3]))
                ps.map.emplace_back(b[e], b[e + 1]);
            // The range takes in the map's own CRC, so an intact map sums to 0. Parsing goes on
            // after a mismatch.
            if (Crc(Bytes(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(end))) != 0)
                ps.error = "PSM CRC";
        } else if (code >= 0xBD && code != 0xBE && code != 0xBF) {
            const uint8_t flags = b[at + 7];
            // Byte 8 of the packet holds the length of the optional header fields, so the payload
            // starts at 9 plus that, stuffing included.
            size_t data = at + 9 + b[at + 8];
            if (flags & 0x80)
                ps.times[code].emplace_back(ReadTime(&b[at + 9]), (flags & 0x40) ? ReadTime(&b[at + 14]) : -1);
            if (packHeadsThis && !ps.firstAfterPack.empty())
                ps.firstAfterPack.back() = {code, (flags & 0x80) ? ReadTime(&b[at + 9]) : -1};
            uint8_t id = code;
            // Private stream 1 starts its payload with a 4-byte header whose first byte is the
            // substream id. Those bytes are skipped so that the payload compares equal to what
            // went in.
            if (code == 0xBD) {
                id = b[data];
                data += 4;
                if (flags & 0x80)
                    ps.times[id].push_back(ps.times[code].back());
            }
            // Appends, because one incoming PES packet may be split over several outgoing ones.
            ps.payload[id].insert(ps.payload[id].end(), b.begin() + ptrdiff_t(data), b.begin() + ptrdiff_t(end));
        }
        at = end;
    }
    // The loop ran out of bytes without meeting the end code; this replaces an earlier CRC error.
    ps.error = "no end code";
    return ps;
}

// The remux of `ts` fed in pieces of `piece` bytes; the error's text when it raised.
Bytes Remux(const Bytes& ts, size_t piece, std::string* error = nullptr)
{
    Bytes out;
    try {
        const size_t size = TTransportStreamRemux::PacketSize(ts.data(), ts.size());
        if (size == 0)
            throw std::runtime_error("not a transport stream");
        TTransportStreamRemux remux(size, [&](const uint8_t* d, size_t n) { out.insert(out.end(), d, d + n); });
        for (size_t at = 0; at < ts.size(); at += piece)
            remux.Feed(ts.data() + at, std::min(piece, ts.size() - at));
        remux.Finish();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return {};
    }
    return out;
}

// Neighbouring bytes differ by 7, so the data never holds 00 00 01 and cannot be taken for a start
// code. Different seeds below 256 give different data, so swapped payloads show up.
Bytes Counting(size_t n, int seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + seed);
    return b;
}

TEST(TransportStreamRemux, RecognisesPacketSizes)
{
    TsBuilder ts188, ts192(192);
    for (TsBuilder* b : {&ts188, &ts192}) {
        b->Pat();
        b->Pmt({{0x02, kVideoPid, {}}});
        b->Pes(kVideoPid, 0xE0, Counting(100, 1), 90000);
    }
    EXPECT_EQ(TTransportStreamRemux::PacketSize(ts188.FBytes.data(), ts188.FBytes.size()), 188u);
    EXPECT_EQ(TTransportStreamRemux::PacketSize(ts192.FBytes.data(), ts192.FBytes.size()), 192u);
    // A bare MPEG-2 pack header, the start of a program stream: it must give 0 rather than a
    // packet size.
    const Bytes program = {0x00, 0x00, 0x01, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8};
    EXPECT_EQ(TTransportStreamRemux::PacketSize(program.data(), program.size()), 0u);
    Bytes oneSync(1000, 0);
    oneSync[0] = 0x47;  // one sync byte is not a stream
    EXPECT_EQ(TTransportStreamRemux::PacketSize(oneSync.data(), oneSync.size()), 0u);
}

struct LayoutCase {
    const char* name;
    size_t packetSize;
    size_t payloadBytes;  // of each PES packet
    bool bounded;         // PES_packet_length set (else 0, as video's are)
    size_t piece;         // bytes per Feed
    bool pcr;             // an adaptation field with a PCR (and no payload) before each video PES
};

// 70000 bytes do not fit a 16-bit packet length, which forces a split on output. 777 is no
// multiple of 192, so the pieces end at changing places inside the packets.
const LayoutCase kLayoutCases[] = {
    {"short PES, one packet each", 188, 60, true, 65536, false},
    {"PES over many packets, unbounded, fed byte by byte", 188, 5000, false, 1, true},
    {"PES longer than a program stream packet holds", 188, 70000, false, 4096, true},
    {"M2TS packets fed in odd pieces", 192, 3000, true, 777, true},
};

TEST(TransportStreamRemux, CarriesEveryPayloadByteWithItsTimes)
{
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE(c.name);
        TsBuilder ts(c.packetSize);
        ts.Pat();
        ts.Pmt({{0x1B, kVideoPid, {}}, {0x0F, kAudioPid, {}}});
        Bytes video, audio;
        for (int n = 0; n < 4; ++n) {
            // The clock runs 9000 ticks, a tenth of a second, behind the DTS of the picture that
            // follows. The 184 bytes of adaptation fill the packet and leave no payload.
            if (c.pcr)
                ts.Packet(kVideoPid, false, {}, 184, 90000 + n * 3600 - 9000);
            const Bytes v = Counting(c.payloadBytes, n);
            ts.Pes(kVideoPid, 0xE0, v, 93600 + n * 3600, 90000 + n * 3600, c.bounded);
            video.insert(video.end(), v.begin(), v.end());
            const Bytes a = Counting(c.payloadBytes / 3 + 1, 100 + n);
            ts.Pes(kAudioPid, 0xC0, a, 90000 + n * 1920);
            audio.insert(audio.end(), a.begin(), a.end());
        }
        const Bytes out = Remux(ts.FBytes, c.piece);
        ProgramStream ps = ParseProgramStream(out);
        EXPECT_EQ(ps.error, "");
        EXPECT_TRUE(ps.ended);
        const std::vector<std::pair<uint8_t, uint8_t>> map = {{0x1B, 0xE0}, {0x0F, 0xC0}};
        EXPECT_EQ(ps.map, map);
        EXPECT_EQ(ps.payload[0xE0], video);
        EXPECT_EQ(ps.payload[0xC0], audio);
        // Still one time for each incoming PES packet, even where the payload is split: the
        // follow-on packets must not repeat or invent a PTS.
        ASSERT_EQ(ps.times[0xE0].size(), 4u);
        ASSERT_EQ(ps.times[0xC0].size(), 4u);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(ps.times[0xE0][n].first, 93600 + n * 3600);
            EXPECT_EQ(ps.times[0xE0][n].second, 90000 + n * 3600);
            EXPECT_EQ(ps.times[0xC0][n].first, 90000 + n * 1920);
        }
        ASSERT_FALSE(ps.scrs.empty());
        for (size_t i = 1; i < ps.scrs.size(); ++i)
            EXPECT_LE(ps.scrs[i - 1], ps.scrs[i]) << "the pack clock never goes back";
        // The last PCR is 90000 + 10800 - 9000 = 91800, and the last pack must carry just that.
        if (c.pcr) {
            EXPECT_EQ(ps.scrs.back(), 90000 + 3 * 3600 - 9000) << "packs follow the PCR";
        }
    }
}

TEST(TransportStreamRemux, CarriesAc3AsPrivateStreamAndLeavesOutWhatItCannotCarry)
{
    TsBuilder ts;
    ts.Pat();
    const Bytes ac3Descriptor = {0x6A, 0x01, 0x00};
    // Two ways to announce AC-3: private data (0x06) with the DVB AC-3 descriptor 0x6A, and type
    // 0x81. Descriptor 0x59 marks subtitles under the same type 0x06, so the type alone cannot
    // decide.
    ts.Pmt({{0x02, kVideoPid, {}}, {0x06, kAudioPid, ac3Descriptor}, {0x06, 0x102, {0x59, 0x00}}, {0x81, 0x103, {}}});
    Bytes frame = Counting(500, 3);
    frame[0] = 0x0B, frame[1] = 0x77;  // an AC-3 sync word
    ts.Pes(kVideoPid, 0xE0, Counting(300, 1), 90000);
    ts.Pes(kAudioPid, 0xBD, frame, 90000);
    ts.Pes(0x102, 0xBD, Counting(50, 9), 90000);  // DVB subtitles: left out
    ts.Pes(0x103, 0xBD, frame, 91000);
    ProgramStream ps = ParseProgramStream(Remux(ts.FBytes, 65536));
    EXPECT_EQ(ps.error, "");
    // Both AC-3 tracks are listed as 0x81 on 0xBD; only the substream id inside the packets tells
    // them apart.
    const std::vector<std::pair<uint8_t, uint8_t>> map = {{0x02, 0xE0}, {0x81, 0xBD}, {0x81, 0xBD}};
    EXPECT_EQ(ps.map, map);
    EXPECT_EQ(ps.payload[0x80], frame);
    EXPECT_EQ(ps.payload[0x81], frame);
    EXPECT_EQ(ps.payload.count(0x82), 0u);
    // Both tracks carry the same frame, so the time 91000 is what proves that 0x81 holds the
    // second one.
    ASSERT_EQ(ps.times[0x81].size(), 1u);
    EXPECT_EQ(ps.times[0x81][0].first, 91000);
}

// A sound track asked for: that stream alone goes out, as the first of its
// kind; every sound stream the program has is listed with its language.
TEST(TransportStreamRemux, CarriesTheSoundTrackAskedForAlone)
{
    TsBuilder ts;
    ts.Pat();
    // A language descriptor (tag 0x0A) of length 4: three letters and an audio type byte.
    const Bytes english = {0x0A, 0x04, 'e', 'n', 'g', 0x00};
    const Bytes german = {0x0A, 0x04, 'd', 'e', 'u', 0x00};
    ts.Pmt({{0x02, kVideoPid, {}}, {0x03, kAudioPid, english}, {0x81, 0x102, german}, {0x0F, 0x103, {}}});
    Bytes ac3 = Counting(500, 3);
    ac3[0] = 0x0B, ac3[1] = 0x77;
    const Bytes mp2 = Counting(400, 5), aac = Counting(300, 7);
    ts.Pes(kVideoPid, 0xE0, Counting(300, 1), 90000);
    ts.Pes(kAudioPid, 0xC0, mp2, 90000);
    ts.Pes(0x102, 0xBD, ac3, 90000);
    ts.Pes(0x103, 0xC1, aac, 90000);
    // `track` counts the sound streams from 0 in PMT order, and `id` is where its payload must
    // appear, or 0 for no sound. AAC arrives as 0xC1 but is expected at 0xC0, since ids are given
    // out anew among what is carried.
    struct {
        int track;
        std::vector<std::pair<uint8_t, uint8_t>> map;
        uint8_t id;
        Bytes payload;
    } const cases[] = {
        {0, {{0x02, 0xE0}, {0x03, 0xC0}}, 0xC0, mp2},
        {1, {{0x02, 0xE0}, {0x81, 0xBD}}, 0x80, ac3},
        {2, {{0x02, 0xE0}, {0x0F, 0xC0}}, 0xC0, aac},
        {3, {{0x02, 0xE0}}, 0, {}},  // none such: the pictures alone, the caller says why
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("track " + std::to_string(c.track + 1));
        Bytes out;
        TTransportStreamRemux remux(188, [&](const uint8_t* d, size_t n) { out.insert(out.end(), d, d + n); }, c.track);
        remux.Feed(ts.FBytes.data(), ts.FBytes.size());
        remux.Finish();
        ProgramStream ps = ParseProgramStream(out);
        EXPECT_EQ(ps.error, "");
        EXPECT_EQ(ps.map, c.map);
        size_t sound = 0;
        // Counts every stream but the video, so a second sound track that slipped through fails
        // the test even if the right one is there.
        for (const auto& [id, bytes] : ps.payload)
            sound += id != 0xE0 ? 1 : 0;
        EXPECT_EQ(sound, c.id ? 1u : 0u);
        if (c.id) {
            EXPECT_EQ(ps.payload[c.id], c.payload);
        }
        // The list must not depend on the choice: it holds three streams even when track 3, which
        // does not exist, is asked for.
        ASSERT_EQ(remux.SoundStreams().size(), 3u);
        EXPECT_EQ(remux.SoundStreams()[0].StreamType, 0x03);
        EXPECT_EQ(remux.SoundStreams()[0].Language, "eng");
        EXPECT_EQ(remux.SoundStreams()[1].StreamType, 0x81);
        EXPECT_EQ(remux.SoundStreams()[1].Language, "deu");
        EXPECT_EQ(remux.SoundStreams()[2].Language, "");
    }
}

struct RefusalCase {
    const char* name;
    std::function<Bytes()> make;
    const char* says;  // part of the message
};

TEST(TransportStreamRemux, RefusesWhatItCannotReadWithAClearError)
{
    // Eight packets of 188 bytes: the PAT at 0, the PMT at 188, and from 376 on six video packets
    // for 1014 bytes of PES. The damage done below counts on these offsets.
    const auto withTables = [](std::vector<TsBuilder::Entry> entries) {
        TsBuilder ts;
        ts.Pat();
        ts.Pmt(entries);
        ts.Pes(kVideoPid, 0xE0, Counting(1000, 1), 90000);
        return ts.FBytes;
    };
    // The first case expects both stream types in the message, in PMT order.
    const RefusalCase cases[] = {
        {"MPEG-4 part 2 and VC-1 only", [&] { return withTables({{0x10, kVideoPid, {}}, {0xEA, kAudioPid, {}}}); },
         "0x10 0xEA"},
        {"no tables at all",
         [] {
             TsBuilder ts;
             ts.Pes(kVideoPid, 0xE0, Counting(5000, 1), 90000);
             return ts.FBytes;
         },
         "PAT/PMT"},
        {"cut before its program map",
         [&] {
             Bytes b = withTables({{0x1B, kVideoPid, {}}});
             // Keeps the PAT whole and just the first 100 bytes of the PMT's packet.
             b.resize(188 + 100);
             return b;
         },
         "PAT/PMT"},
        {"lost sync in the middle",
         [&] {
             Bytes b = withTables({{0x1B, kVideoPid, {}}});
             // 376 + 564 + 50 = 990 lies in the fourth video packet, which starts at 940. The two
             // packets after it start one byte late, so their sync bytes are missed.
             b.insert(b.begin() + 376 + 3 * 188 + 50, 0x00);  // one stray byte inside the video
             return b;
         },
         "壊れて"},
        {"a damaged PMT (bad CRC)",
         [&] {
             Bytes b = withTables({{0x1B, kVideoPid, {}}});
             b[2 * 188 - 1] ^= 0xFF;  // the last byte of the PMT's CRC
             return b;
         },
         "PAT/PMT"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Pieces of 1000 bytes do not line up with the packets, so an error may come up in a later
        // Feed or in Finish; Remux catches both.
        const Bytes out = Remux(c.make(), 1000, &error);
        EXPECT_TRUE(out.empty());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(TransportStreamRemux, AFileCutInsideAPacketEndsAtItsLastWholeOne)
{
    TsBuilder ts;
    ts.Pat();
    ts.Pmt({{0x1B, kVideoPid, {}}});
    ts.Pes(kVideoPid, 0xE0, Counting(1000, 1), 90000, -1, false);
    ts.Pes(kVideoPid, 0xE0, Counting(1000, 2), 93600, -1, false);
    const Bytes whole = ts.FBytes;
    // Cuts 100 of the last packet's 188 bytes. The five whole packets before it hold 920 bytes of
    // the second PES, which is 906 bytes of payload after its 14-byte header.
    const Bytes cut(whole.begin(), whole.end() - 100);
    ProgramStream ps = ParseProgramStream(Remux(cut, 4096));
    EXPECT_EQ(ps.error, "");
    EXPECT_TRUE(ps.ended);
    ASSERT_EQ(ps.times[0xE0].size(), 2u);
    const Bytes first = Counting(1000, 1);
    // Asks for some of the second PES beyond the complete first one, without fixing how much of it
    // survives.
    ASSERT_GT(ps.payload[0xE0].size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), ps.payload[0xE0].begin()));
}

// Real files: ffprobe reads the remux with the streams and the packet
// times of the transport stream.
struct RealCase {
    const char* name;
    const char* videoCodec;
    const char* audioCodec;
    const char* options;
    const wchar_t* fileName;
    const char* videoName;  // ffprobe's codec_name
    const char* audioName;
};

// The times stay text, so a packet without one compares as whatever ffprobe prints for it. Both
// containers count in 90 kHz ticks, so no conversion is needed.
std::vector<std::string> PacketTimes(const std::wstring& path, const char* stream)
{
    const CommandResult r = RunHostCommand("ffprobe -v error -select_streams " + std::string(stream) +
                                           " -show_entries packet=pts,dts -of csv=p=0 " + ShellQuote(UnixPath(path)));
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    // "pts,dts" and, on some packets, side data after them
    for (std::string line; std::getline(in, line);) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos)
            lines.push_back(line.substr(0, line.find(',', comma + 1)));
    }
    return lines;
}

TEST(TransportStreamRemux, FfprobeReadsTheRemuxWithTheSameStreamsAndTimes)
{
    const RealCase cases[] = {
        {"MPEG-2 and MP2", "mpeg2video", "mp2", "", L"a.ts", "mpeg2video", "mp2"},
        {"H.264 and AAC", "libx264", "aac", "", L"b.ts", "h264", "aac"},
        {"HEVC and AC-3 in M2TS", "libx265", "ac3", "-x265-params log-level=error -mpegts_m2ts_mode 1", L"c.m2ts",
         "hevc", "ac3"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.videoCodec;
        recipe.PixelFormat = "yuv420p";
        recipe.AudioCodec = c.audioCodec;
        recipe.Container = "mpegts";
        recipe.VideoOptions = c.options;
        recipe.Frames = 50;
        recipe.Samples = 88200;
        const std::wstring source = MakeMovie(dir, c.fileName, recipe);
        const std::string bytes = ReadFileBytes(source);
        const Bytes out = Remux(Bytes(bytes.begin(), bytes.end()), 1 << 20);
        ASSERT_FALSE(out.empty());
        const std::wstring remuxed = dir.File(L"remuxed.mpg");
        WriteFileBytes(remuxed, std::string(out.begin(), out.end()));
        const ProbeResult probe = Ffprobe(remuxed);
        ASSERT_TRUE(probe.ok);
        std::string names;
        // Codec names are joined in stream order, so the comparison also fails on an extra stream
        // or on sound ahead of video.
        for (const auto& stream : probe.streams)
            names += stream.at("codec_name") + " ";
        EXPECT_EQ(names, std::string(c.videoName) + " " + c.audioName + " ");
        EXPECT_EQ(PacketTimes(remuxed, "v:0"), PacketTimes(source, "v:0"));
        EXPECT_EQ(PacketTimes(remuxed, "a:0"), PacketTimes(source, "a:0"));
    }
}

// The pictures to start from are the key frames that ffprobe flags, and a
// seek by pack clocks to a point's SCR or one tick more (the last pack
// whose clock is at most the one asked for, as the platform's demuxer
// lands) finds the pack that begins that picture. Open GOPs included: H.264's I pictures with a
// recovery point, HEVC's CRA pictures.
TEST(TransportStreamRemux, SeekPointsAreTheKeyFramesAndTheirClocksFindThem)
{
    struct KeyCase {
        const char* name;
        const char* videoCodec;
        const char* options;
        const wchar_t* fileName;
    };
    const KeyCase cases[] = {
        {"MPEG-2, a GOP of 12", "mpeg2video", "-g 12", L"m.ts"},
        {"H.264, an IDR picture every 25", "libx264", "-g 25", L"h.ts"},
        {"H.264, open GOPs of 25", "libx264", "-x264-params keyint=25:open-gop=1:log-level=error", L"o.ts"},
        {"HEVC, open GOPs of 25 in M2TS", "libx265", "-x265-params keyint=25:log-level=error -mpegts_m2ts_mode 1",
         L"c.m2ts"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MovieRecipe recipe;
        recipe.VideoCodec = c.videoCodec;
        recipe.PixelFormat = "yuv420p";
        recipe.AudioCodec = "mp2";
        recipe.Container = "mpegts";
        recipe.VideoOptions = c.options;
        recipe.Frames = 100;
        recipe.Samples = 176400;
        const std::wstring source = MakeMovie(dir, c.fileName, recipe);
        const CommandResult probe =
            RunHostCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 " +
                           ShellQuote(UnixPath(source)));
        std::vector<int64_t> keys;
        std::istringstream in(probe.out);
        for (std::string line; std::getline(in, line);) {
            const size_t comma = line.find(',');
            // The flags column begins with K for a key frame, as in "93600,K__".
            if (comma != std::string::npos && comma + 1 < line.size() && line[comma + 1] == 'K')
                keys.push_back(std::stoll(line.substr(0, comma)));
        }
        // One key frame in every 25 of the 100 frames gives 4; fewer would mean that the encoder
        // did not follow the options.
        ASSERT_GE(keys.size(), 4u);

        const std::string bytes = ReadFileBytes(source);
        const Bytes ts(bytes.begin(), bytes.end());
        Bytes out;
        // Built here rather than through Remux, because the seek points are read from the object
        // after Finish.
        TTransportStreamRemux remux(TTransportStreamRemux::PacketSize(ts.data(), ts.size()),
                                    [&](const uint8_t* d, size_t n) { out.insert(out.end(), d, d + n); });
        remux.Feed(ts.data(), ts.size());
        remux.Finish();
        std::vector<int64_t> points;
        for (const auto& point : remux.SeekPoints())
            points.push_back(int64_t(point.Pts));
        // Compares order and count too, so a missed key frame and a falsely reported one both
        // fail.
        EXPECT_EQ(points, keys);

        const ProgramStream ps = ParseProgramStream(out);
        ASSERT_EQ(ps.error, "");
        ASSERT_EQ(ps.firstAfterPack.size(), ps.scrs.size());
        for (const auto& point : remux.SeekPoints()) {
            for (const int64_t asked : {int64_t(point.Scr), int64_t(point.Scr) + 1}) {
                // The last pack whose clock is at most the one asked for.
                const auto after = std::upper_bound(ps.scrs.begin(), ps.scrs.end(), asked);
                // upper_bound gives the first clock above the one asked for, and the entry before
                // it is the pack wanted. With clocks 100, 100, 200 and 101 asked for, that is the
                // second 100. Were `after` the first entry, the index below would wrap.
                ASSERT_NE(after, ps.scrs.begin());
                const auto& first = ps.firstAfterPack[size_t(after - ps.scrs.begin()) - 1];
                // The pack found must start straight away with the video packet of that picture; a
                // pack with sound or a system header first would give another id here.
                EXPECT_EQ(first.first, 0xE0) << "asked for " << asked << ", the point at PTS " << point.Pts;
                EXPECT_EQ(first.second, int64_t(point.Pts)) << "asked for " << asked << ", the point at PTS " << point.Pts;
            }
        }
    }
}

} // namespace
} // namespace tarnix::test
