// The command line's FILEs made into jobs, each exactly as a dropped file
// is made into one: its full path opened through the plug-in list (kinds
// video and audio), the new job's defaults from what it holds, then the
// command line's switches. No job is made unless every FILE opens.
#pragma once

#include "CommandLine.h"
#include "export/TConvertJobItem.h"
#include "pluginhost/TSourceThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnix {

class TRXPluginList;

// The arguments of a command line after the program's name, split as the
// system splits them (quotes around paths with spaces).
std::vector<std::wstring> CommandLineArguments(const wchar_t* commandLine);

struct TCommandLineJobs {
    bool Ok = false;
    std::vector<std::unique_ptr<TConvertJobItem>> Jobs;  // in the order of the FILEs
    std::wstring Error;  // which FILE or folder failed, and why, when not Ok
};

// Each job's output is the first free name (FreeOutputName) after the
// switches: none that `taken` names (the window's jobs, the files on disk),
// none of the jobs made before it. Each FILE is opened on a thread of its
// own (TSourceThread) and waited for at most openLimitMs: one that takes
// longer counts as a FILE that no plug-in opens.
TCommandLineJobs MakeCommandLineJobs(const TCommandLine& options, TRXPluginList& plugins,
                                     const std::function<bool(const std::wstring&)>& taken = {},
                                     uint32_t openLimitMs = kSourceOpenLimitMs);

} // namespace tarnix
