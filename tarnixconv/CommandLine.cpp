#include "CommandLine.h"

#include <tarnix/Path.h>

#include <algorithm>
#include <cwctype>
#include <optional>

namespace tarnix {

namespace {

constexpr wchar_t kSwitchStart = L'/';

bool IsSwitch(const std::wstring& argument) { return !argument.empty() && argument.front() == kSwitchStart; }

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The number of a sound track as /track takes it: a whole number from 1 to
// kMaxTrackNumber, in decimal digits only.
constexpr int kMaxTrackNumber = 999;  // far beyond any movie's tracks; keeps the number small
std::optional<int> TrackNumber(const std::wstring& text)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        number = number * 10 + int(c - L'0');
    }
    if (number < 1 || number > kMaxTrackNumber)
        return std::nullopt;
    return number;
}

} // namespace

const wchar_t kCommandLineUsage[] =
    L"Usage: tarnixconv.exe [switches] [FILE ...]\n"
    L"\n"
    L"FILE\ta source movie; each one becomes a job\n"
    L"/plain\tthe jobs write pictures instead of the reference stream\n"
    L"/out DIR\tthe jobs' outputs go into the folder DIR\n"
    L"/track N\tthe jobs convert the sources' sound track N (1 is the first)\n"
    L"/run\tstart the run once the window is shown\n"
    L"/exit\twith /run: close the program when the run ends; the exit code\n"
    L"\tis the number of jobs that did not complete\n"
    L"/replace\twith /run: replace output files that exist (else their jobs are skipped)\n"
    L"/noqueue\tstart without the saved job list and do not save it";

TCommandLineParse ParseCommandLine(const std::vector<std::wstring>& arguments)
{
    TCommandLineParse result;
    // /exit is looked for before anything can fail. (A folder after /out
    // never starts with "/", so "/exit" there is the switch too.)
    result.Unattended = std::any_of(arguments.begin(), arguments.end(),
                                    [](const std::wstring& argument) { return Lower(argument) == L"/exit"; });
    TCommandLine& options = result.Options;
    bool outputGiven = false;
    bool trackGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (!IsSwitch(argument)) {
            options.Files.push_back(argument);
            continue;
        }
        const std::wstring name = Lower(argument);
        if (name == L"/plain") {
            options.Plain = true;
        } else if (name == L"/run") {
            options.Run = true;
        } else if (name == L"/exit") {
            options.Exit = true;
        } else if (name == L"/replace") {
            options.Replace = true;
        } else if (name == L"/noqueue") {
            options.NoQueue = true;
        } else if (name == L"/track") {
            if (i + 1 >= arguments.size() || !TrackNumber(arguments[i + 1])) {
                result.Error = L"The switch " + argument + L" needs the number of a sound track (1 is the first).";
                return result;
            }
            if (trackGiven) {
                result.Error = L"The switch " + argument + L" is given twice.";
                return result;
            }
            trackGiven = true;
            options.SoundTrack = *TrackNumber(arguments[++i]) - 1;
        } else if (name == L"/out") {
            // A folder never starts with "/": a switch after /out means the
            // folder was left out.
            if (i + 1 >= arguments.size() || IsSwitch(arguments[i + 1]) || arguments[i + 1].empty()) {
                result.Error = L"The switch " + argument + L" needs a folder.";
                return result;
            }
            if (outputGiven) {
                result.Error = L"The switch " + argument + L" is given twice.";
                return result;
            }
            outputGiven = true;
            options.OutputFolder = arguments[++i];
        } else {
            result.Error = L"Unknown switch: " + argument;
            return result;
        }
    }
    if (options.Exit && !options.Run) {
        result.Error = L"The switch /exit works only together with /run.";
        return result;
    }
    if (options.Replace && !options.Run) {
        result.Error = L"The switch /replace works only together with /run.";
        return result;
    }
    result.Ok = true;
    return result;
}

std::wstring CommandLineErrorMessage(const std::wstring& error) { return error + L"\n\n" + kCommandLineUsage; }

int CommandLineFailureCode(const TCommandLine& options)
{
    return std::max<int>(1, static_cast<int>(std::min<size_t>(options.Files.size(), 0x7FFFFFFF)));
}

std::wstring OutputInFolder(const std::wstring& output, const std::wstring& folder)
{
    const std::wstring name(FileName(output));
    if (!folder.empty() && IsSeparator(folder.back()))
        return folder + name;
    return folder + L"\\" + name;
}

std::wstring BatchLogFolder(const TCommandLine& options)
{
    if (!options.OutputFolder.empty())
        return options.OutputFolder;
    if (!options.Files.empty())
        return std::wstring(FolderOf(options.Files.front()));
    return {};
}

uint32_t LimitFromText(const wchar_t* value, uint32_t fallback)
{
    constexpr unsigned long long kMaxLimitMs = 86400000;  // a day
    if (value == nullptr || *value == L'\0')
        return fallback;
    unsigned long long limit = 0;
    for (const wchar_t* c = value; *c; ++c) {
        if (*c < L'0' || *c > L'9')
            return fallback;
        limit = limit * 10 + unsigned(*c - L'0');
        if (limit > kMaxLimitMs)
            return fallback;
    }
    return limit == 0 ? fallback : uint32_t(limit);
}

void ApplyCommandLine(const TCommandLine& options, TConvertJobItem& job)
{
    if (options.Plain)
        job.Reference = false;
    if (!options.OutputFolder.empty())
        job.Output = OutputInFolder(job.Output, options.OutputFolder);
    job.SoundTrack = options.SoundTrack;
}

} // namespace tarnix
