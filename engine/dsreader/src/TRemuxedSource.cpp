/*
 * Decides which file the platform's splitter reads. A transport stream on a platform with the
 * decoding splitter is remuxed into a temporary file, and the path, seek points and sound track
 * names come from that run; any other source keeps its own path. The object owns the temporary
 * file through FTemporary: a name there means a file to delete, an empty one means nothing to do,
 * and moves hand that duty on.
 */
#include "TRemuxedSource.h"

#include "ESoundTrackError.h"
#include "ETempError.h"
#include "SoundTrackText.h"
#include "TTransportStreamRemux.h"

#include "pluginhost/SoundTrackChoice.h"

#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <mmreg.h>

#include <vector>

namespace tarnix {

namespace {

// Wine's "GStreamer splitter filter" (winegstreamer's decodebin parser).
constexpr const wchar_t* kDecodingSplitterKey = L"CLSID\\{F9D8D64E-A144-47DC-8EE0-F53498372C29}\\InprocServer32";
constexpr DWORD kReadBytes = 1 << 20;  // remuxed piece by piece, a megabyte at a time
constexpr DWORD kProbeBytes = 4 * TTransportStreamRemux::kM2tsPacketBytes;
// The format tags SoundTrackText names AAC and AC-3 by.
constexpr uint16_t kWaveFormatAac = 0x00FF;
constexpr uint16_t kWaveFormatAc3 = 0x2000;

ScopedHandle OpenForReading(const std::wstring& fileName)
{
    return ScopedHandle(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Judges the packet size from the first bytes of the file. Zero stands both for a file that cannot
// be read and for one that is no transport stream; the constructor then leaves the source as it
// is.
size_t TransportPacketSize(const std::wstring& fileName)
{
    const ScopedHandle file = OpenForReading(fileName);
    if (!file)
        return 0;  // the platform's open says what is wrong
    uint8_t head[kProbeBytes];
    DWORD got = 0;
    if (ReadFile(file.get(), head, kProbeBytes, &got, nullptr) != TRUE)
        return 0;
    return TTransportStreamRemux::PacketSize(head, got);
}

[[noreturn]] void WriteFailed()
{
    throw ETempError(L"一時ファイルに書き込めません");
}

struct TRemuxed {
    TSeekPoints SeekPoints;
    std::vector<TTransportStreamRemux::TSoundStream> SoundStreams;
};

// Writes the program stream of the transport stream `fileName`, with its
// sound track `soundTrack` alone, into `target`.
TRemuxed RemuxInto(const std::wstring& fileName, size_t packetSize, int soundTrack, const std::wstring& target)
{
    const ScopedHandle in = OpenForReading(fileName);
    // GetTempFileNameW has already created the file, hence CREATE_ALWAYS. It is opened without
    // sharing, so nobody else can open it until this function returns and closes the handle.
    const ScopedHandle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in || !out)
        WriteFailed();
    std::vector<uint8_t> written;
    // Less than kReadBytes is waiting before each insert, so a piece of up to a megabyte fits
    // without the vector growing.
    written.reserve(2 * kReadBytes);
    const auto flush = [&] {
        DWORD done = 0;
        // A short write counts as a failure too, as on a full disk. With nothing waiting, no write
        // is made.
        if (!written.empty() &&
            (WriteFile(out.get(), written.data(), DWORD(written.size()), &done, nullptr) != TRUE ||
             done != written.size()))
            WriteFailed();
        written.clear();
    };
    TTransportStreamRemux remux(
        packetSize,
        [&](const uint8_t* data, size_t bytes) {
            written.insert(written.end(), data, data + bytes);
            if (written.size() >= kReadBytes)
                flush();
        },
        soundTrack);
    std::vector<uint8_t> buffer(kReadBytes);
    for (;;) {
        DWORD got = 0;
        if (ReadFile(in.get(), buffer.data(), kReadBytes, &got, nullptr) != TRUE)
            throw ETempError(L"ファイルを読めません");
        if (got == 0)
            break;
        remux.Feed(buffer.data(), got);
    }
    // Finish comes before the last flush, since what it still hands to the sink may stay below the
    // megabyte that triggers a write and would otherwise be lost.
    remux.Finish();
    flush();
    return {remux.SeekPoints(), remux.SoundStreams()};
}

// How a transport stream's sound track is named where the user chooses one.
std::wstring SoundStreamText(int number, const TTransportStreamRemux::TSoundStream& stream)
{
    TSoundTrackFacts facts;
    switch (stream.StreamType) {
    case 0x03:
    case 0x04: facts.FormatTag = WAVE_FORMAT_MPEG; break;
    case 0x0F: facts.FormatTag = kWaveFormatAac; break;
    case 0x81: facts.FormatTag = kWaveFormatAc3; break;
    default: break;
    }
    facts.Language.assign(stream.Language.begin(), stream.Language.end());
    return SoundTrackText(number, facts);
}

} // namespace

// The splitter counts as present when its registry key can be opened; the key is closed again on
// return.
bool TRemuxedSource::PlatformHasDecodingSplitter()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kDecodingSplitterKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    const ScopedRegKey owned(key);
    return true;
}

TRemuxedSource::TRemuxedSource(const std::wstring& fileName, int soundTrack) : FPath(fileName)
{
    const size_t packetSize = TransportPacketSize(fileName);
    if (packetSize == 0 || !PlatformHasDecodingSplitter())
        return;

    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD folderLength = GetTempPathW(MAX_PATH + 1, folder);
    if (folderLength == 0 || folderLength > MAX_PATH || GetTempFileNameW(folder, L"trx", 0, name) == 0)
        WriteFailed();
    // The name must be stored before the try block: when a constructor throws, the destructor does
    // not run, and only the Release in the handler deletes the file.
    FTemporary = name;  // GetTempFileNameW made it: ours to delete from here on

    try {
        TRemuxed remuxed = RemuxInto(fileName, packetSize, soundTrack, FTemporary);
        const int count = int(remuxed.SoundStreams.size());
        // Tracks count from 0, so with two streams track 2 is refused. Track 0 passes even when
        // there are no sound streams, which lets a silent video through.
        if (soundTrack > 0 && soundTrack >= count)
            throw ESoundTrackError(NoSuchSoundTrackText(soundTrack, count));
        FSeekPoints = std::move(remuxed.SeekPoints);
        // The names count from 1 where soundTrack counts from 0: track 1 is shown as number 2.
        if (count > 1)
            for (int track = 0; track < count; ++track)
                FSoundTracks.push_back(SoundStreamText(track + 1, remuxed.SoundStreams[size_t(track)]));
    } catch (...) {
        Release();  // the files are closed by now
        throw;
    }
    FPath = FTemporary;
}

TRemuxedSource::~TRemuxedSource()
{
    Release();
}

TRemuxedSource::TRemuxedSource(TRemuxedSource&& other) noexcept
    : FPath(std::move(other.FPath)), FTemporary(std::move(other.FTemporary)),
      FSeekPoints(std::move(other.FSeekPoints)), FSoundTracks(std::move(other.FSoundTracks))
{
    // A moved-from string may still hold its text, so it is cleared; otherwise both objects would
    // delete the same file.
    other.FTemporary.clear();
}

TRemuxedSource& TRemuxedSource::operator=(TRemuxedSource&& other) noexcept
{
    if (this != &other) {
        // The file held so far must go before its name is overwritten.
        Release();
        FPath = std::move(other.FPath);
        FTemporary = std::move(other.FTemporary);
        FSeekPoints = std::move(other.FSeekPoints);
        FSoundTracks = std::move(other.FSoundTracks);
        other.FTemporary.clear();
    }
    return *this;
}

void TRemuxedSource::Release() noexcept
{
    if (!FTemporary.empty())
        DeleteFileW(FTemporary.c_str());
    FTemporary.clear();
}

} // namespace tarnix
