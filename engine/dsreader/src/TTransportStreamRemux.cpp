#include "TTransportStreamRemux.h"

#include "ETempError.h"

#include <algorithm>

namespace tarnix {

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kSyncPacketsToCheck = 4;  // a sync byte at this many packet starts in a row (fewer in a short file)
constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kNullPid = 0x1FFF;
constexpr size_t kMaxSectionBytes = 1024 + 3;  // section_length is at most 1021 for PAT and PMT

// Stream types of the PMT that go into the program stream.
constexpr uint8_t kTypeMpeg1Video = 0x01;
constexpr uint8_t kTypeMpeg2Video = 0x02;
constexpr uint8_t kTypeMpeg1Audio = 0x03;
constexpr uint8_t kTypeMpeg2Audio = 0x04;
constexpr uint8_t kTypePrivateData = 0x06;  // AC-3 when it has an AC-3 descriptor
constexpr uint8_t kTypeAacAdts = 0x0F;
constexpr uint8_t kTypeH264 = 0x1B;
constexpr uint8_t kTypeHevc = 0x24;
constexpr uint8_t kTypeAc3 = 0x81;
constexpr uint8_t kDescriptorRegistration = 0x05;  // format_identifier "AC-3"
constexpr uint8_t kDescriptorAc3 = 0x6A;           // DVB's AC-3 descriptor

// Program stream start codes and stream ids.
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeaderStart = 0xBB;
constexpr uint8_t kProgramStreamMap = 0xBC;
constexpr uint8_t kEndCode = 0xB9;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kFirstVideoId = 0xE0;
constexpr uint8_t kFirstAudioId = 0xC0;
constexpr uint8_t kFirstAc3Substream = 0x80;
constexpr int kMaxAudioStreams = 8;  // 0xC0-0xC7 and 0x80-0x87: what DVD players and demuxers expect

// Payload bytes in one program stream PES packet. Seeks find packs by
// their clocks (SeekPoints), so no sector size applies; each packet is a
// buffer on its way to the decoder, and at 2016 bytes a 1080p picture
// came in 25 of them (measured on the 1080p H.264 file of scripts/bench
// dsreader in a transport stream: 526 frames/s in order and a random read
// in 171 ms at 2016 bytes, 620-670 frames/s and 120-150 ms at 8000). The
// platform's demuxer scans for packs in blocks of 32 KiB: with packets of
// 60000 bytes it lost pictures and lengths.
constexpr size_t kMaxPesPayload = 8000;
constexpr uint32_t kMuxRate = 500000;            // in 50 bytes/s: 25 MB/s, above any stream carried here
constexpr uint64_t kScrLeadBeforePcr = 45000;    // 0.5 s at 90 kHz, before any PCR is known
constexpr uint64_t kTimeMask = (uint64_t(1) << 33) - 1;
// How much higher than a seek point's first pack every later pack's clock is.
constexpr uint64_t kSeekPointGap = 2;

uint32_t Crc32Mpeg(const uint8_t* data, size_t bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

void PutTime(std::vector<uint8_t>& out, uint8_t prefix, uint64_t t)
{
    out.push_back(uint8_t(prefix << 4 | ((t >> 29) & 0x0E) | 1));
    out.push_back(uint8_t(t >> 22));
    out.push_back(uint8_t(((t >> 14) & 0xFE) | 1));
    out.push_back(uint8_t(t >> 7));
    out.push_back(uint8_t(((t << 1) & 0xFE) | 1));
}

uint64_t GetTime(const uint8_t* p)
{
    return (uint64_t(p[0] >> 1) & 0x07) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 |
           uint64_t(p[3]) << 7 | uint64_t(p[4] >> 1);
}

[[noreturn]] void Damaged()
{
    throw ETempError(L"トランスポートストリームが壊れています (パケットの同期が取れません)");
}

bool IsVideoType(uint8_t type)
{
    return type == kTypeMpeg1Video || type == kTypeMpeg2Video || type == kTypeH264 || type == kTypeHevc;
}

// Whether the descriptors of a PMT entry say AC-3.
bool HasAc3Descriptor(const uint8_t* p, size_t bytes)
{
    size_t at = 0;
    while (at + 2 <= bytes) {
        const uint8_t tag = p[at];
        const size_t length = p[at + 1];
        if (at + 2 + length > bytes)
            break;
        if (tag == kDescriptorAc3)
            return true;
        if (tag == kDescriptorRegistration && length >= 4 && p[at + 2] == 'A' && p[at + 3] == 'C' &&
            p[at + 4] == '-' && p[at + 5] == '3')
            return true;
        at += 2 + length;
    }
    return false;
}

// Where the next start code (00 00 01) at or after `from` lies; `bytes`
// for none.
size_t NextStartCode(const uint8_t* data, size_t bytes, size_t from)
{
    for (size_t i = from; i + 3 <= bytes; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)
            return i;
    return bytes;
}

// The bytes of the NAL unit at `unit` (its header first), up to the next
// start code: the zero byte of a four-byte start code and trailing zeros
// are not the unit's.
size_t NalUnitBytes(const uint8_t* unit, size_t left)
{
    size_t end = NextStartCode(unit, left, 0);
    while (end > 0 && unit[end - 1] == 0)
        --end;
    return end;
}

// Walks the NAL units of an Annex B byte stream: `visit` gets each unit
// from its header on with the bytes left in the stream, and returns true to
// end the walk. A unit the walk ends on is not read to its end.
template <typename TVisit>
void WalkNalUnits(const uint8_t* data, size_t bytes, TVisit visit)
{
    for (size_t at = NextStartCode(data, bytes, 0); at < bytes;) {
        const size_t begin = at + 3;
        if (begin < bytes && visit(data + begin, bytes - begin))
            return;
        at = NextStartCode(data, bytes, begin);
    }
}

// Whether an H.264 SEI unit (its header byte first) has a recovery point
// message (payload type 6). The walk reads the escaped bytes as they come:
// an emulation prevention byte inside a message's payload only moves where
// the next message is looked for, which matters only behind it.
bool HasRecoveryPoint(const uint8_t* unit, size_t bytes)
{
    constexpr unsigned kRecoveryPoint = 6;
    size_t at = 1;
    while (at < bytes && unit[at] != 0x80) {  // 0x80: the trailing bits
        unsigned type = 0, size = 0;
        while (at < bytes && unit[at] == 0xFF)
            type += 255, ++at;
        if (at == bytes)
            return false;
        type += unit[at++];
        while (at < bytes && unit[at] == 0xFF)
            size += 255, ++at;
        if (at == bytes)
            return false;
        size += unit[at++];
        if (type == kRecoveryPoint)
            return true;
        at += size;
    }
    return false;
}

// The language of an ISO 639 language descriptor among a PMT entry's
// descriptors: its three letters, empty for none.
std::string LanguageOf(const uint8_t* p, size_t bytes)
{
    constexpr uint8_t kDescriptorLanguage = 0x0A;
    for (size_t at = 0; at + 2 <= bytes;) {
        const uint8_t tag = p[at];
        const size_t length = p[at + 1];
        if (at + 2 + length > bytes)
            break;
        if (tag == kDescriptorLanguage && length >= 3) {
            std::string code(reinterpret_cast<const char*>(p + at + 2), 3);
            const bool letters = std::all_of(code.begin(), code.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            });
            return letters ? code : std::string();
        }
        at += 2 + length;
    }
    return {};
}

} // namespace

bool TTransportStreamRemux::IsRandomAccess(uint8_t streamType, const uint8_t* data, size_t bytes)
{
    switch (streamType) {
    case kTypeMpeg1Video:
    case kTypeMpeg2Video:
        for (size_t i = 0; i + 5 < bytes; ++i) {
            if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
                continue;
            const uint8_t code = data[i + 3];
            if (code == 0xB3 || code == 0xB8)  // sequence header, group of pictures
                return true;
            if (code == 0x00)  // a picture: coding type 1 is intra
                return ((data[i + 5] >> 3) & 0x07) == 1;
        }
        return false;
    case kTypeH264: {
        // The units before the picture's first slice (SEI among them) and
        // that slice decide; the rest of the picture is not read.
        bool random = false;
        WalkNalUnits(data, bytes, [&](const uint8_t* unit, size_t left) {
            const uint8_t type = unit[0] & 0x1F;
            if (type == 6 && HasRecoveryPoint(unit, NalUnitBytes(unit, left)))
                random = true;
            if (type >= 1 && type <= 5) {  // a slice
                random = random || type == 5;
                return true;
            }
            return random;
        });
        return random;
    }
    case kTypeHevc: {
        bool random = false;
        WalkNalUnits(data, bytes, [&](const uint8_t* unit, size_t) {
            const uint8_t type = (unit[0] >> 1) & 0x3F;
            if (type >= 32)
                return false;  // parameter sets, SEI, delimiters
            random = type >= 16 && type <= 21;  // the first slice: BLA, IDR, CRA
            return true;
        });
        return random;
    }
    default:
        return false;
    }
}

size_t TTransportStreamRemux::PacketSize(const uint8_t* data, size_t bytes)
{
    for (const size_t size : {kPacketBytes, kM2tsPacketBytes}) {
        const size_t syncAt = size - kPacketBytes;
        const size_t whole = bytes / size;
        if (whole == 0)
            continue;
        const size_t check = std::min(whole, kSyncPacketsToCheck);
        bool all = true;
        for (size_t i = 0; i < check && all; ++i)
            all = data[i * size + syncAt] == kSyncByte;
        if (all && check >= std::min<size_t>(2, whole))
            return size;
    }
    return 0;
}

TTransportStreamRemux::TTransportStreamRemux(size_t packetSize, TSink sink, int soundTrack)
    : FPacketSize(packetSize), FSink(std::move(sink)), FSoundTrack(soundTrack)
{
}

void TTransportStreamRemux::Feed(const uint8_t* data, size_t bytes)
{
    if (!FCarry.empty()) {
        const size_t take = std::min(bytes, FPacketSize - FCarry.size());
        FCarry.insert(FCarry.end(), data, data + take);
        data += take;
        bytes -= take;
        if (FCarry.size() < FPacketSize)
            return;
        Packet(FCarry.data() + (FPacketSize - kPacketBytes));
        FCarry.clear();
    }
    while (bytes >= FPacketSize) {
        Packet(data + (FPacketSize - kPacketBytes));
        data += FPacketSize;
        bytes -= FPacketSize;
    }
    FCarry.assign(data, data + bytes);
}

void TTransportStreamRemux::Finish()
{
    // A last packet cut off is dropped: the file ends at its last whole one.
    FCarry.clear();
    if (!FHaveProgram)
        throw ETempError(L"トランスポートストリームに番組の表 (PAT/PMT) がありません");
    for (auto& [pid, pes] : FPending)
        if (!pes.Bytes.empty())
            EmitPes(pid, pes.Bytes);
    FPending.clear();
    WriteHeaders();
    Write({0x00, 0x00, 0x01, kEndCode});
}

void TTransportStreamRemux::Packet(const uint8_t* p)
{
    if (p[0] != kSyncByte)
        Damaged();
    ++FPackets;
    const bool errorIndicator = (p[1] & 0x80) != 0;
    const bool unitStart = (p[1] & 0x40) != 0;
    const uint16_t pid = uint16_t((p[1] & 0x1F) << 8 | p[2]);
    const uint8_t control = (p[3] >> 4) & 0x03;
    if (errorIndicator || pid == kNullPid)
        return;
    size_t at = 4;
    if (control & 0x02) {  // adaptation field
        const size_t length = p[4];
        if (5 + length > kPacketBytes)
            return;  // a damaged adaptation field: the packet carries nothing usable
        if (length >= 7 && (p[5] & 0x10) && pid == FPcrPid) {
            FPcr = uint64_t(p[6]) << 25 | uint64_t(p[7]) << 17 | uint64_t(p[8]) << 9 | uint64_t(p[9]) << 1 |
                   uint64_t(p[10] >> 7);
            FHavePcr = true;
        }
        at = 5 + length;
    }
    if (!(control & 0x01) || at >= kPacketBytes)
        return;
    const uint8_t* payload = p + at;
    const size_t bytes = kPacketBytes - at;

    if (pid == kPatPid || (FPmtPid >= 0 && pid == FPmtPid)) {
        SectionPayload(pid, unitStart, payload, bytes);
        return;
    }
    if (!FStreams.count(pid))
        return;
    TPes& pes = FPending[pid];
    if (unitStart) {
        if (!pes.Bytes.empty())
            EmitPes(pid, pes.Bytes);
        pes.Bytes.assign(payload, payload + bytes);
    } else if (!pes.Bytes.empty()) {
        pes.Bytes.insert(pes.Bytes.end(), payload, payload + bytes);
    }
}

void TTransportStreamRemux::SectionPayload(uint16_t pid, bool unitStart, const uint8_t* payload, size_t bytes)
{
    TSection& section = FSections[pid];
    if (unitStart) {
        const size_t pointer = payload[0];
        if (1 + pointer >= bytes)
            return;
        section.Bytes.assign(payload + 1 + pointer, payload + bytes);
        section.Started = true;
    } else if (section.Started) {
        section.Bytes.insert(section.Bytes.end(), payload, payload + bytes);
    } else {
        return;
    }
    if (section.Bytes.size() < 3)
        return;
    const size_t length = 3 + ((section.Bytes[1] & 0x0F) << 8 | section.Bytes[2]);
    if (length > kMaxSectionBytes) {
        section = {};
        return;
    }
    if (section.Bytes.size() >= length) {
        const std::vector<uint8_t> whole(section.Bytes.begin(), section.Bytes.begin() + ptrdiff_t(length));
        section = {};
        Section(pid, whole.data(), whole.size());
    }
}

void TTransportStreamRemux::Section(uint16_t pid, const uint8_t* section, size_t bytes)
{
    // table id, length, 5 bytes of header, the CRC
    if (bytes < 12 || Crc32Mpeg(section, bytes) != 0)
        return;  // damaged: a later copy of the table will do
    if (pid == kPatPid && section[0] == 0x00)
        ProgramAssociation(section, bytes);
    else if (section[0] == 0x02)
        ProgramMap(section, bytes);
}

void TTransportStreamRemux::ProgramAssociation(const uint8_t* section, size_t bytes)
{
    if (FPmtPid >= 0)
        return;
    for (size_t at = 8; at + 4 <= bytes - 4; at += 4) {
        const uint16_t program = uint16_t(section[at] << 8 | section[at + 1]);
        if (program == 0)
            continue;  // the network information table
        FPmtPid = (section[at + 2] & 0x1F) << 8 | section[at + 3];
        return;
    }
}

void TTransportStreamRemux::ProgramMap(const uint8_t* section, size_t bytes)
{
    if (FHaveProgram)
        return;
    FPcrPid = (section[8] & 0x1F) << 8 | section[9];
    const size_t infoLength = (section[10] & 0x0F) << 8 | section[11];
    size_t at = 12 + infoLength;
    const size_t end = bytes - 4;
    bool haveVideo = false;
    int audio = 0, ac3 = 0;
    std::vector<uint8_t> refused;
    while (at + 5 <= end) {
        uint8_t type = section[at];
        const uint16_t pid = uint16_t((section[at + 1] & 0x1F) << 8 | section[at + 2]);
        const size_t esInfo = (section[at + 3] & 0x0F) << 8 | section[at + 4];
        if (at + 5 + esInfo > end)
            break;
        if (type == kTypePrivateData && HasAc3Descriptor(section + at + 5, esInfo))
            type = kTypeAc3;
        const std::string language = LanguageOf(section + at + 5, esInfo);
        at += 5 + esInfo;
        TStreamInfo info{type, 0, 0};
        if (IsVideoType(type)) {
            if (haveVideo)
                continue;  // the first video stream only
            haveVideo = true;
            info.StreamId = kFirstVideoId;
        } else if (type == kTypeMpeg1Audio || type == kTypeMpeg2Audio || type == kTypeAacAdts || type == kTypeAc3) {
            const bool ac3Stream = type == kTypeAc3;
            if ((ac3Stream ? ac3 : audio) == kMaxAudioStreams)
                continue;
            FSoundStreams.push_back({type, language});
            if (FSoundTrack >= 0 && int(FSoundStreams.size()) - 1 != FSoundTrack)
                continue;  // not the one asked for
            if (ac3Stream) {
                info.StreamId = kPrivateStream1;
                info.SubstreamId = uint8_t(kFirstAc3Substream + ac3++);
            } else {
                info.StreamId = uint8_t(kFirstAudioId + audio++);
            }
        } else {
            refused.push_back(type);
            continue;  // subtitles, data, codecs a program stream cannot name here
        }
        FStreams[pid] = info;
    }
    // A sound track asked for that the program lacks is the caller's to
    // report (SoundStreams); nothing at all to carry is refused here.
    if (FStreams.empty() && FSoundStreams.empty()) {
        std::wstring types;
        for (const uint8_t type : refused) {
            wchar_t text[8];
            static const wchar_t kHex[] = L"0123456789ABCDEF";
            text[0] = L' ', text[1] = L'0', text[2] = L'x', text[3] = kHex[type >> 4], text[4] = kHex[type & 15],
            text[5] = 0;
            types += text;
        }
        throw ETempError(L"トランスポートストリームに読める映像も音声もありません (ストリーム型" + types + L")");
    }
    FHaveProgram = true;
}

void TTransportStreamRemux::WriteHeaders()
{
    if (FHeadersWritten)
        return;
    FHeadersWritten = true;
    // The first pack's clock is 0, as ffmpeg's program streams begin: with
    // the first packet's clock there the platform ended H.264 + AAC one
    // picture early (49 of 50), and with the decoding times as the packs'
    // clocks it ended the pictures after 24 to 48 of 50 (measured).
    WritePack(0);
    // System header: the bounds the demuxer may size its buffers by.
    std::vector<uint8_t> system = {0x00, 0x00, 0x01, kSystemHeaderStart, 0, 0};
    int audioBound = 0, videoBound = 0;
    for (const auto& [pid, info] : FStreams)
        (IsVideoType(info.StreamType) ? videoBound : audioBound)++;
    system.push_back(uint8_t(0x80 | ((kMuxRate >> 15) & 0x7F)));
    system.push_back(uint8_t(kMuxRate >> 7));
    system.push_back(uint8_t(((kMuxRate << 1) & 0xFE) | 1));
    system.push_back(uint8_t(audioBound << 2));
    system.push_back(uint8_t(0x20 | videoBound));
    system.push_back(0x7F);
    bool privateListed = false;
    for (const auto& [pid, info] : FStreams) {
        if (info.StreamId == kPrivateStream1) {
            if (privateListed)
                continue;
            privateListed = true;
        }
        const bool video = IsVideoType(info.StreamType);
        // P-STD buffer bound: video 1024-byte units, audio 128-byte units
        const unsigned bound = video ? 0x1FFF : 64;
        system.push_back(info.StreamId);
        system.push_back(uint8_t(0xC0 | (video ? 0x20 : 0) | (bound >> 8)));
        system.push_back(uint8_t(bound));
    }
    system[4] = uint8_t((system.size() - 6) >> 8);
    system[5] = uint8_t(system.size() - 6);
    Write(system);

    // Program stream map: each stream's type, as the PMT named it.
    std::vector<uint8_t> map = {0x00, 0x00, 0x01, kProgramStreamMap, 0, 0, 0x80, 0x01, 0x00, 0x00, 0, 0};
    for (const auto& [pid, info] : FStreams) {
        map.push_back(info.StreamType);
        map.push_back(info.StreamId);
        map.push_back(0x00);
        map.push_back(0x00);
    }
    const size_t entries = map.size() - 12;
    map[10] = uint8_t(entries >> 8);
    map[11] = uint8_t(entries);
    const size_t length = map.size() - 6 + 4;
    map[4] = uint8_t(length >> 8);
    map[5] = uint8_t(length);
    const uint32_t crc = Crc32Mpeg(map.data(), map.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        map.push_back(uint8_t(crc >> shift));
    Write(map);
}

void TTransportStreamRemux::EmitPes(uint16_t pid, const std::vector<uint8_t>& pes)
{
    TStreamInfo& info = FStreams[pid];
    // 00 00 01 id, length, the MPEG-2 header's flags and length
    if (pes.size() < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[6] & 0xC0) != 0x80)
        return;  // not the start of a PES packet (joined in the middle): nothing to carry
    const size_t headerEnd = 9 + size_t(pes[8]);
    if (headerEnd > pes.size())
        return;
    const uint8_t timeFlags = pes[7] >> 6;
    bool havePts = false, haveDts = false;
    uint64_t pts = 0, dts = 0;
    if ((timeFlags & 0x02) && headerEnd >= 14) {
        havePts = true;
        pts = GetTime(&pes[9]);
        if (timeFlags == 0x03 && headerEnd >= 19) {
            haveDts = true;
            dts = GetTime(&pes[14]);
        }
    }
    size_t end = pes.size();
    const size_t declared = size_t(pes[4]) << 8 | pes[5];
    if (declared != 0)
        end = std::min(end, 6 + declared);  // the rest of the last packet is stuffing
    if (end <= headerEnd)
        return;
    ++info.PesPackets;

    // The pack's clock: the PCR where there is one, else ahead of the
    // packet's decoding time; never backwards.
    uint64_t scr = FScr;
    if (FHavePcr)
        scr = FPcr;
    else if (havePts) {
        const uint64_t decode = haveDts ? dts : pts;
        scr = decode > kScrLeadBeforePcr ? decode - kScrLeadBeforePcr : 0;
    }
    if (FHaveScr && scr < FScr)
        scr = FScr;
    // A picture to start from gets a clock of its own, above every clock
    // before it, and every pack after its first at least kSeekPointGap
    // higher: a demuxer that lands on the last pack whose clock is at most
    // the one asked for, asked for that clock or one more, lands on the
    // picture's first pack.
    const bool seekPoint = IsVideoType(info.StreamType) && havePts &&
                           IsRandomAccess(info.StreamType, pes.data() + headerEnd, end - headerEnd);
    uint64_t laterScr = scr;
    if (seekPoint) {
        if (FHaveScr && scr == FScr)
            ++scr;
        laterScr = scr + kSeekPointGap;
        FSeekPoints.push_back({pts & kTimeMask, scr & kTimeMask});
    }
    FScr = laterScr;
    FHaveScr = true;
    WriteHeaders();

    const uint8_t* data = pes.data() + headerEnd;
    size_t left = end - headerEnd;
    bool first = true;
    while (left > 0) {
        const size_t chunk = std::min(left, kMaxPesPayload);
        std::vector<uint8_t> out = {0x00, 0x00, 0x01, info.StreamId, 0, 0};
        out.push_back(uint8_t(0x80 | (first ? 0x04 : 0)));  // '10', data alignment on the first piece
        if (first && havePts) {
            out.push_back(haveDts ? 0xC0 : 0x80);
            out.push_back(haveDts ? 10 : 5);
            PutTime(out, haveDts ? 0x3 : 0x2, pts & kTimeMask);
            if (haveDts)
                PutTime(out, 0x1, dts & kTimeMask);
        } else {
            out.push_back(0x00);
            out.push_back(0x00);
        }
        if (info.StreamId == kPrivateStream1) {
            // DVD's audio substream header: id, frame count, first access unit (1-based offset)
            size_t sync = 0;
            while (sync + 1 < chunk && !(data[sync] == 0x0B && data[sync + 1] == 0x77))
                ++sync;
            const bool found = sync + 1 < chunk;
            out.push_back(info.SubstreamId);
            out.push_back(found ? 1 : 0);
            out.push_back(found ? uint8_t((sync + 1) >> 8) : 0);
            out.push_back(found ? uint8_t(sync + 1) : 0);
        }
        out.insert(out.end(), data, data + chunk);
        const size_t length = out.size() - 6;
        out[4] = uint8_t(length >> 8);
        out[5] = uint8_t(length);
        WritePack(first ? scr : laterScr);
        Write(out);
        data += chunk;
        left -= chunk;
        first = false;
    }
}

void TTransportStreamRemux::WritePack(uint64_t scr)
{
    scr &= kTimeMask;
    const std::vector<uint8_t> pack = {
        0x00, 0x00, 0x01, kPackStart,
        uint8_t(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
        uint8_t(scr >> 20),
        uint8_t(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)),
        uint8_t(scr >> 5),
        uint8_t(((scr << 3) & 0xF8) | 0x04),  // SCR extension 0
        0x01,
        uint8_t(kMuxRate >> 14), uint8_t(kMuxRate >> 6), uint8_t(((kMuxRate << 2) & 0xFC) | 0x03),
        0xF8,  // no stuffing
    };
    Write(pack);
}

void TTransportStreamRemux::Write(const std::vector<uint8_t>& bytes)
{
    FSink(bytes.data(), bytes.size());
}

} // namespace tarnix
