// The converter's command line, without any Windows call:
//     tarnixconv.exe [switches] [FILE ...]
// Switches start with "/" and are matched without case. Every FILE becomes
// a job as a dropped file does (see CommandLineJobs.h); /plain makes those
// jobs write pictures instead of the reference stream, /out DIR puts their
// outputs into DIR; /run starts the run once the window is shown, and /exit
// (only with /run) closes the program when the run ends, with the number of
// jobs that did not complete as its exit code. /replace (only with /run)
// lets that run replace output files that exist (without it they are
// skipped); /noqueue leaves the saved job list alone. /track N makes the
// jobs convert the sources' Nth sound track (counted from 1) instead of
// the first.
#pragma once

#include "export/TConvertJobItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnix {

struct TCommandLine {
    std::vector<std::wstring> Files;  // in the order given
    bool Plain = false;
    std::wstring OutputFolder;  // empty: each output beside its source
    bool Run = false;
    bool Exit = false;
    bool Replace = false;  // /replace: the run replaces outputs that exist
    bool NoQueue = false;  // /noqueue: the saved job list is neither read nor written
    int SoundTrack = 0;    // /track N: the sound track the jobs convert, 0 the first
};

struct TCommandLineParse {
    bool Ok = false;
    // When not Ok: what was read before the error (the FILEs and /out
    // before it), so that an error can still be logged where the outputs
    // would have gone.
    TCommandLine Options;
    std::wstring Error;  // what is wrong, when not Ok
    // /exit appears anywhere on the command line, even one that is wrong:
    // nothing may then wait for a person (see TUnattendedPrompt).
    bool Unattended = false;
};

// Parses the arguments after the program's name, as the system splits them.
TCommandLineParse ParseCommandLine(const std::vector<std::wstring>& arguments);

// The usage text shown with every command-line error.
extern const wchar_t kCommandLineUsage[];

// The message for a command-line error: what is wrong, then the usage.
std::wstring CommandLineErrorMessage(const std::wstring& error);

// The exit code of a program whose command line could not be carried out:
// none of its jobs completed, and it is never 0.
int CommandLineFailureCode(const TCommandLine& options);

// The output path in `folder` for a job whose proposed output is `output`:
// the proposed file name inside that folder.
std::wstring OutputInFolder(const std::wstring& output, const std::wstring& folder);

// Applies the switches to the job a FILE got as a new job.
void ApplyCommandLine(const TCommandLine& options, TConvertJobItem& job);

// The folder of the unattended run's log file (kBatchLogName): /out's
// folder, else the folder of the first FILE (its output goes beside it);
// empty when there is neither. Paths as given; the caller makes them full.
std::wstring BatchLogFolder(const TCommandLine& options);

// The log file's name in that folder.
inline constexpr wchar_t kBatchLogName[] = L"tarnixconv.log";

// A time limit in milliseconds from an environment variable's value:
// `value` when it is a whole number from 1 to 86400000 (a day), else
// `fallback` (not set, empty, not a number, out of range).
uint32_t LimitFromText(const wchar_t* value, uint32_t fallback);

// The environment variables that shorten the source limits (for tests):
// milliseconds for an open, and for a source that delivers nothing.
inline constexpr wchar_t kOpenLimitVariable[] = L"TARNIXCONV_OPEN_LIMIT_MS";
inline constexpr wchar_t kStallLimitVariable[] = L"TARNIXCONV_STALL_LIMIT_MS";

} // namespace tarnix
