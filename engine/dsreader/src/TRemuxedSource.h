// The file that the platform's splitter is given for a source: the source
// itself, or, for an MPEG transport stream on a platform whose splitter is
// Wine's decoding splitter, the same streams remuxed into a program stream
// (TTransportStreamRemux) in a temporary file of the user's temp folder.
// Wine 8.0's splitter opens no transport stream (its GStreamer demuxer never
// finds a program when fed without byte offsets) but reads program streams
// with their time stamps; Windows' own splitters read transport streams and
// are left to do so.
//
// The temporary file lives as long as this object and is deleted by it
// (DeleteFileW), not held open with FILE_FLAG_DELETE_ON_CLOSE: such a
// handle lets only openers that share deletes open the file, and the
// platform's source filter is not known to (not tried). A process that is
// killed leaves the file in the temp folder. Keep this object alive until
// every graph that reads the file is released.
#pragma once

#include "TTransportStreamRemux.h"

#include <string>
#include <vector>

namespace tarnix {

class TRemuxedSource {
public:
    TRemuxedSource() = default;
    // A remuxed transport stream carries its sound track `soundTrack`
    // (0 the first) alone, so that the platform's splitter, which lists
    // the sound pins of a file in no fixed order, shows that one. Raises
    // ESoundTrackError for a sound track the stream lacks, ETempError for
    // a transport stream that cannot be remuxed, or when the temporary file
    // cannot be written.
    explicit TRemuxedSource(const std::wstring& fileName, int soundTrack = 0);
    ~TRemuxedSource();
    TRemuxedSource(TRemuxedSource&& other) noexcept;
    TRemuxedSource& operator=(TRemuxedSource&& other) noexcept;
    TRemuxedSource(const TRemuxedSource&) = delete;
    TRemuxedSource& operator=(const TRemuxedSource&) = delete;

    // The file to hand to the platform.
    const std::wstring& Path() const { return FPath; }
    bool Remuxed() const { return !FTemporary.empty(); }
    // The remuxed video's pictures that decoding can start from, with the
    // pack clocks that find them (empty when not remuxed).
    const TSeekPoints& SeekPoints() const { return FSeekPoints; }
    // A remuxed transport stream of several sound tracks: their names, in
    // the program's order ("2: AC-3 (eng)"); empty otherwise.
    const std::vector<std::wstring>& SoundTracks() const { return FSoundTracks; }

    // Whether Wine's decoding splitter is registered (it is on Wine only).
    static bool PlatformHasDecodingSplitter();

private:
    void Release() noexcept;

    std::wstring FPath;
    std::wstring FTemporary;  // ours to delete
    TSeekPoints FSeekPoints;
    std::vector<std::wstring> FSoundTracks;
};

} // namespace tarnix
