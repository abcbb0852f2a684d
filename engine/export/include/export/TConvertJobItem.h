// One conversion job: a source movie, the AVI file to write and the streams
// to export. Each item of the job list owns one.
#pragma once

#include "Tarnix.h"

#include <string>
#include <vector>

namespace tarnix {

class TConvertJobItem {
public:
    std::wstring Source;  // path of the source movie
    std::wstring Output;  // path of the AVI file to write
    // The source's summary when the job was added; the edit dialog offers
    // only the streams it names.
    TRX_SourceSummary Summary{};
    // The source's stream formats when the job was added (Size 0 for a
    // stream it lacks): what the job's output size is estimated from. The
    // export reads the source's formats anew when it runs.
    TRX_VideoFormat Video{};
    TRX_AudioFormat Audio{};
    bool ExportVideo = false;
    bool ExportAudio = false;
    // Video as the reference stream (frame numbers and the source path for
    // the Tarnix Reader Codec) instead of pictures.
    bool Reference = false;
    // Which of the source's sound tracks is converted: 0 the first, in the
    // file's order. Only the built-in DirectShow reader knows later ones.
    int SoundTrack = 0;
    // The descriptions of the source's sound tracks when the job was added
    // ("2: AAC 48000 Hz stereo"), in their order; empty when the source
    // showed no tracks (one sound stream or none).
    std::vector<std::wstring> SoundTracks;
    std::wstring Status;  // the Status column; empty until the job first runs
};

} // namespace tarnix
