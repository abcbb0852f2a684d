// The export engine: converts one job into an AVI file. The job list window
// calls it for each job of a run; tests call it directly with their own
// hooks.
#pragma once

#include "TConvertJobItem.h"
#include "pluginhost/TSourceThread.h"

#include <tarnix/Error.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarnix {

class TRXPluginList;

// What the export needs of its caller. Every hook may be empty.
struct ExportHooks {
    // A new status text for the job: the window stores it as the job's
    // Status and redraws the job's item (RefreshJobItem).
    std::function<void(const std::wstring& status)> SetStatus;
    // The job's progress from 0 to 1, video and sound together (weighed by
    // TJobProgress), given with every progress status, just before it: it
    // never goes down within one export.
    std::function<void(double fraction)> Progress;
    // Handles pending window messages (repaint, the Stop button).
    std::function<void()> ProcessMessages;
    // True once the user has confirmed Stop.
    std::function<bool()> AbortRequested;
    // Milliseconds for the progress interval; empty: GetTickCount.
    std::function<uint32_t()> TickCount;
    // Time limits for the source. Set: the source is opened, read and
    // closed on a thread of its own (TSourceThread); an open that takes
    // longer than OpenMs fails as a file that cannot be opened, and a source
    // that delivers no picture and no sound for StallMs (time spent in its
    // reads) fails the job with kStatusSourceStalled. Empty: the plug-in is
    // called on the caller's thread without limits.
    std::optional<TSourceLimits> SourceLimits;
};

// A Stop that ended an export after it had begun to write: the silent
// abort, with what the partial file holds (StoppedAt), for the status after
// "Interrupted by User".
class EExportStopped : public EAbort {
public:
    explicit EExportStopped(std::wstring where) : where_(std::move(where)) {}
    // "stopped at frame N of M", "stopped at audio sample N of M".
    const std::wstring& Where() const { return where_; }

private:
    std::wstring where_;
};

// What a partial file holds, as its job's status says it after the
// failure's text: "stopped at frame 120 of 500" while the video was being
// written (frames in the file, frames of the source), "stopped at audio
// sample 44100 of 88200" during the audio.
std::wstring StoppedAt(bool inVideo, uint64_t done, uint64_t total);

// Status texts of an export.
inline constexpr const wchar_t* kStatusOpenFile = L"Open File...";
inline constexpr const wchar_t* kStatusExportVideo = L"Export Video... %f%%";
inline constexpr const wchar_t* kStatusExportAudio = L"Export Audio... %f%%";
// A job whose source stopped delivering; %s is the limit ("30 s").
inline constexpr const wchar_t* kStatusSourceStalled = L"The source stopped delivering: nothing came for %s";

// Converts `job`: opens its source through `list`, writes the output AVI
// (video frame by frame, then the audio in chunks) and reports progress
// through `hooks` at most every 200 ms. Returns on success; throws
// tarnix::Error with the failure's message (ERXFileError for the source,
// "Cannot Create AVI File", "Cannot Write AVI File", "ゼロによる除算") and
// tarnix::EAbort when AbortRequested says so at a progress update. The
// output file is left complete and readable on every path. Once samples
// are being written, a failure's message ends with what the file holds,
// "... (stopped at frame N of M)", and a Stop is an EExportStopped that
// says it.
//
// The job's settings (Source, Output, ExportVideo, ExportAudio, Reference)
// are taken when the export starts, before any hook runs, and `job` is not
// touched again: every later change to it goes through hooks.SetStatus, so
// the window can drop the status of a job that was deleted meanwhile.
//
// Every hook is called on the caller's thread only, and so is the plug-in
// unless SourceLimits puts it on a source thread. The
// pictures and audio chunks are written by a thread of the export's own
// while the plug-in reads the next one (TSampleWriter); that thread has
// ended, and everything handed to it is in the file, when ExportJob returns
// or throws. A write that fails there is raised here, at the next step.
void ExportJob(const TConvertJobItem& job, TRXPluginList& list, const ExportHooks& hooks);

} // namespace tarnix
