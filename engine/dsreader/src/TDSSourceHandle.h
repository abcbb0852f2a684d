// The state behind one handle of the built-in DirectShow reader: the file's
// video and audio stream, each with a cursor of its own that owns its reads
// (TVideoCursor, TAudioCursor), and the time origin that the two share.
//
// The host's frame n is the video sample at Position Video.Start + n, its
// sample n the audio sample frame at Position Audio.Start + n.
#pragma once

#include "TAudioCursor.h"
#include "TRemuxedSource.h"
#include "TStreamCursor.h"
#include "TVideoCursor.h"

#include <Tarnix.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnix {

class TDSSourceHandle {
public:
    // Opens both streams of `fileName`; a stream that the file does not
    // have for the host is simply absent. Raises ETempError "ファイルにスト
    // リームが一つもありません" when neither could be opened; any other
    // failure of an open (out of memory...) propagates as it is.
    // `makeGrabber` makes the streams' grabbers. `soundTrack` is the file's
    // sound track to serve (0 the first); one that the file lacks raises
    // ESoundTrackError.
    TDSSourceHandle(const std::wstring& fileName, int videoDecoderChoice, int audioDecoderChoice,
                    const TGrabberFactory& makeGrabber = MakeGrabber, int soundTrack = 0);
    // Closes the video stream, then the audio stream.
    ~TDSSourceHandle();

    TDSSourceHandle(const TDSSourceHandle&) = delete;
    TDSSourceHandle& operator=(const TDSSourceHandle&) = delete;

    // Each returns RX_OK or E_FAIL; a raise inside them is the caller's to
    // turn into E_FAIL.
    TRX_Result GetStreamFormat(uint32_t kind, void* format);
    TRX_Result ReadPicture(TRX_FrameRequest& request) { return Video.Read(request); }
    TRX_Result ReadAudio(TRX_SampleRequest& request) { return Audio.Read(request); }

    int64_t FrameCount() const { return Video.FrameCount(); }
    int64_t SampleCount() const { return Audio.SampleCount(); }

    // The file the platform reads (a transport stream remuxed on Wine, see
    // TRemuxedSource); before the cursors, so that it outlives their graphs.
    TRemuxedSource Source;
    uint32_t Kinds = 0;  // RX_KIND_VIDEO and RX_KIND_AUDIO for the streams that opened
    // The descriptions of the file's sound tracks, in their order (empty
    // when the platform did not show them: the file's one sound, or none).
    std::vector<std::wstring> SoundTracks;
    TVideoCursor Video;
    TAudioCursor Audio;

private:
    // The time origin and the ends of both streams: where the container
    // says (ContainerTimeline, for sound track `soundTrack`), else from the
    // first samples.
    void SetTimeOrigin(const std::wstring& fileName, int soundTrack);
};

} // namespace tarnix
