// The saved job list as text: what the converter writes after every change
// of its list and reads back at start, so that the list survives the
// program (and its being killed). UTF-8, one "key=value" per line:
//
//   tarnixconv-queue 1
//   job
//   source=D:\v\clip.mpg
//   output=D:\v\clip_mpg_tarnix.avi
//   streams=3
//   export=video audio reference
//   video=54000 25 1 1920 1080 24
//   audio=2646000 44100 1 2 16 4
//   status=Completed
//   running=0
//   end
//   end-of-queue
//
// The first line names the format and its version; the last line tells a
// complete file from a cut one. In values, '%', CR and LF are written as
// %25, %0D and %0A (a failure's text may have several lines). "streams" is
// the source's kinds (1 video, 2 audio), "video" and "audio" its formats
// (count, rate, scale, then width height bits or channels bits block
// align; absent for a stream the source lacks), "running=1" marks the job
// whose export was under way when the file was written (its status, a
// progress text, is left empty). A source of several sound tracks adds
// "sound-track=2" (the converted one, counted from 1; absent for the
// first) and one "sound-track-name=..." per track, in order; a list
// without them (saved before tracks could be chosen) converts the first.
//
// Reading is strict: anything but a complete file of this version is
// refused as a whole with a reason, and the caller sets the file aside.
#pragma once

#include "export/TConvertJobItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

inline constexpr int kJobQueueVersion = 1;

struct TQueuedJob {
    TConvertJobItem Job;
    bool Running = false;  // its export was under way
};

std::string FormatJobQueue(const std::vector<TQueuedJob>& jobs);

struct TJobQueueParse {
    bool Ok = false;
    std::vector<TQueuedJob> Jobs;
    std::wstring Error;  // what is wrong, with the line, when not Ok
};

TJobQueueParse ParseJobQueue(std::string_view text);

} // namespace tarnix
