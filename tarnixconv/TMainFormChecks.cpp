// TMainForm, the run's checks: a job never replaces an existing file that
// the user did not agree to replace (one question for the whole run, or
// the command line's choice), and a job whose output does not fit on its
// disk is not started.
#include "TMainForm.h"

#include "OutputFiles.h"
#include "jobmodel/OutputSizeEstimate.h"

namespace tarnix {

namespace {

constexpr wchar_t kExistingCaption[] = L"Run";
constexpr wchar_t kSkippedForOutput[] = L"Skipped: the output file exists";
// The question names at most this many files; the rest are counted.
constexpr size_t kMaxNamedFiles = 10;

std::wstring FileList(const std::vector<std::wstring>& paths)
{
    std::wstring text;
    for (size_t i = 0; i < paths.size() && i < kMaxNamedFiles; ++i)
        text += paths[i] + L"\n";
    if (paths.size() > kMaxNamedFiles)
        text += L"and " + std::to_wstring(paths.size() - kMaxNamedFiles) + L" more\n";
    return text;
}

} // namespace

bool TMainForm::AskAboutExistingOutputs(TRunChecks& checks)
{
    std::vector<TJobKey> keys;
    std::vector<std::wstring> paths;
    for (int i = 0; i < jobs_.Count(); ++i) {
        const TConvertJobItem& job = *jobs_.At(i);
        if (TJobList::Waits(job) && PathExists(job.Output)) {
            keys.push_back(jobs_.KeyAt(i));
            paths.push_back(job.Output);
        }
    }
    if (keys.empty())
        return true;
    bool replace = checks.Existing == TExistingOutputs::Replace;
    if (checks.Existing == TExistingOutputs::Ask) {
        const std::wstring text = L"These output files exist already:\n\n" + FileList(paths) +
                                  L"\nReplace them?\n\nYes: replace them. No: skip their jobs and run the others. "
                                  L"Cancel: do not run.";
        const int answer =
            prompt_.Message(Handle(), text, kExistingCaption, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
        if (answer == IDCANCEL)
            return false;
        replace = answer == IDYES;
    }
    if (replace)
        checks.MayReplace.insert(keys.begin(), keys.end());
    return true;
}

std::optional<std::wstring> TMainForm::CheckBeforeJob(TRunChecks& checks, TJobKey key, const TConvertJobItem& job)
{
    // Looked at again now: the file may have come since the question (an
    // earlier job of this run wrote it, the user put it there).
    const std::optional<uint64_t> existing = FileBytes(job.Output);
    const bool replacing = existing.has_value() && checks.MayReplace.count(key) != 0;
    if (PathExists(job.Output) && !replacing) {
        ++checks.SkippedForOutput;
        return std::wstring(kSkippedForOutput);
    }
    // The space that is left now: the jobs of the run before this one
    // have written their files already. A file being replaced gives its
    // room back.
    if (const std::optional<uint64_t> free = FreeBytesFor(job.Output)) {
        const uint64_t available = *free + (replacing ? *existing : 0);
        const uint64_t needs = EstimateOutputBytes(job);
        if (needs > available)
            return NotEnoughSpaceText(needs, available);
    }
    return std::nullopt;
}

namespace {

std::wstring SkippedText(int skipped)
{
    return std::to_wstring(skipped) + (skipped == 1 ? L" job was" : L" jobs were") + L" not run because " +
           (skipped == 1 ? L"its output file exists" : L"their output files exist") +
           L" already; the switch /replace replaces them.";
}

} // namespace

void TMainForm::ReportSkippedOutputs(const TRunChecks& checks)
{
    if (checks.Existing != TExistingOutputs::Skip || checks.SkippedForOutput == 0)
        return;
    prompt_.Message(Handle(), SkippedText(checks.SkippedForOutput), kCaption, MB_OK | MB_ICONWARNING);
}

} // namespace tarnix
