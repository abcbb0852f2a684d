// Jobs for source files without asking the user: each file opened, made
// into a new job (NewJob) and appended as it is.
#pragma once

#include "TJobList.h"

#include <functional>
#include <string>
#include <vector>

namespace tarnix {

class TRXPluginList;

// A file that gave no job, and why.
struct TAddFailure {
    std::wstring Path;
    std::wstring Message;  // the open's error, e.g. "ファイル %s は開けません"
};

// Appends a job for each path in turn, made by NewJob from the source opened
// through `list` (video and audio), and gives each source back before the
// next. Its output is the first free name (FreeOutputName): none that a job
// of the list writes, none that `exists` says is on disk. A file that
// cannot be opened adds no job; its error is returned with its path and
// the next file is tried. Other failures (out of memory, the list's
// observer) pass on, leaving the jobs added so far.
std::vector<TAddFailure> AddSourceFiles(TJobList& jobs, const std::vector<std::wstring>& paths, TRXPluginList& list,
                                        const std::function<bool(const std::wstring&)>& exists = {});

} // namespace tarnix
