#include "TJobList.h"

#include "FreeOutputName.h"

#include <tarnix/Error.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tarnix {

namespace {

enum class TOutcome { Completed, Failed, Interrupted, NotReached, Deleted, Skipped };

void Tally(TRunResult& result, TOutcome outcome)
{
    switch (outcome) {
    case TOutcome::Completed:
        ++result.Completed;
        break;
    case TOutcome::Failed:
        ++result.Failed;
        break;
    case TOutcome::Interrupted:
        ++result.Interrupted;
        break;
    case TOutcome::NotReached:
        ++result.NotReached;
        break;
    case TOutcome::Deleted:
        ++result.Deleted;
        break;
    case TOutcome::Skipped:
        ++result.Skipped;
        break;
    }
}

} // namespace

TJobKey TJobList::Add(TConvertJobItem job)
{
    const TJobKey key = nextKey_++;
    jobs_.push_back(TEntry{key, std::make_unique<TConvertJobItem>(std::move(job))});
    if (observer_ != nullptr) {
        try {
            observer_->JobAdded(Count() - 1);
        } catch (...) {
            jobs_.pop_back();
            throw;
        }
    }
    return key;
}

bool TJobList::Remove(TJobKey key)
{
    const int index = IndexOf(key);
    if (index == kNoIndex)
        return false;
    jobs_.erase(jobs_.begin() + index);
    if (observer_ != nullptr)
        observer_->JobRemoved(index);
    return true;
}

void TJobList::Clear()
{
    while (!jobs_.empty()) {
        jobs_.pop_back();
        if (observer_ != nullptr)
            observer_->JobRemoved(Count());
    }
}

bool TJobList::Edit(TJobKey key, const TConvertJobItem& edited)
{
    TConvertJobItem* job = FindMutable(key);
    if (job == nullptr)
        return false;
    job->Source = edited.Source;
    job->Output = edited.Output;
    job->ExportVideo = edited.ExportVideo;
    job->ExportAudio = edited.ExportAudio;
    job->Reference = edited.Reference;
    Changed(key);
    return true;
}

bool TJobList::SetStatus(TJobKey key, std::wstring status)
{
    TConvertJobItem* job = FindMutable(key);
    if (job == nullptr)
        return false;
    job->Status = std::move(status);
    Changed(key);
    return true;
}

bool TJobList::Rerun(TJobKey key)
{
    if (key == runningKey_ || FindMutable(key) == nullptr)
        return false;
    return SetStatus(key, kStatusWaiting);
}

bool TJobList::OutputInUse(std::wstring_view path, TJobKey except) const
{
    return std::any_of(jobs_.begin(), jobs_.end(), [&](const TEntry& e) {
        return e.Key != except && SameOutputPath(e.Job->Output, path);
    });
}

bool TJobList::Waits(const TConvertJobItem& job) { return job.Status != kStatusCompleted; }

TJobKey TJobList::KeyAt(int index) const
{
    if (index < 0 || index >= Count())
        return kNoJob;
    return jobs_[static_cast<size_t>(index)].Key;
}

int TJobList::IndexOf(TJobKey key) const
{
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [key](const TEntry& e) { return e.Key == key; });
    return found == jobs_.end() ? kNoIndex : static_cast<int>(found - jobs_.begin());
}

const TConvertJobItem* TJobList::Find(TJobKey key) const { return FindMutable(key); }

const TConvertJobItem* TJobList::At(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return jobs_[static_cast<size_t>(index)].Job.get();
}

TConvertJobItem* TJobList::FindMutable(TJobKey key) const
{
    const int index = IndexOf(key);
    return index == kNoIndex ? nullptr : jobs_[static_cast<size_t>(index)].Job.get();
}

void TJobList::Changed(TJobKey key)
{
    if (observer_ != nullptr)
        observer_->JobChanged(IndexOf(key));
}

void TJobList::RequestAbort()
{
    if (running_)
        abortRequested_ = true;
}

void TJobList::ExportJob(TJobKey key, const TRunHooks& hooks, TRunStep step)
{
    // The export works on a copy of the job and changes it only through
    // the status hook, which finds the job by its key: deleting or editing
    // the job meanwhile can never leave the export with a freed job.
    const TConvertJobItem settings = *Find(key);
    ExportHooks exportHooks;
    exportHooks.SetStatus = [this, key](const std::wstring& status) { SetStatus(key, status); };
    exportHooks.ProcessMessages = hooks.ProcessMessages;
    if (hooks.Progress) {
        exportHooks.Progress = [&hooks, step](double fraction) mutable {
            // An export that reported more is not taken back.
            step.Job = std::max(step.Job, std::clamp(fraction, 0.0, 1.0));
            hooks.Progress(step);
        };
    }
    // A job deleted while it runs is stopped: its conversion is no longer
    // wanted.
    exportHooks.AbortRequested = [this, key] { return abortRequested_ || Find(key) == nullptr; };
    // The job counts as running from its first status on ("Open File...")
    // until its export is over, before its final status is set.
    struct TRunningKey {
        TJobKey& key;
        ~TRunningKey() { key = kNoJob; }
    } running{runningKey_};
    runningKey_ = key;
    hooks.Export(settings, exportHooks);
}

TRunResult TJobList::Run(const TRunHooks& hooks)
{
    if (running_)
        return {};
    if (!hooks.Export || !hooks.FailureText)
        throw std::invalid_argument("a run needs an export and a failure text");
    running_ = true;
    abortRequested_ = false;
    struct TRunningFlag {
        bool& running;
        ~TRunningFlag() { running = false; }
    } runningFlag{running_};

    // The jobs present when the run starts that wait for it, in their order.
    std::vector<TJobKey> keys;
    keys.reserve(jobs_.size());
    for (const TEntry& entry : jobs_) {
        if (Waits(*entry.Job))
            keys.push_back(entry.Key);
    }

    TRunResult result;
    size_t turn = 0;
    const int turns = int(keys.size());
    auto report = [&](int at, TJobKey key) {
        if (hooks.Progress)
            hooks.Progress(TRunStep{at, turns, key, 0.0});
    };
    while (turn < keys.size()) {
        const TJobKey key = keys[turn++];
        report(int(turn) - 1, key);
        if (Find(key) == nullptr) {
            Tally(result, TOutcome::Deleted);
            continue;
        }
        if (hooks.BeforeJob) {
            if (std::optional<std::wstring> status = hooks.BeforeJob(key, *Find(key))) {
                SetStatus(key, std::move(*status));
                Tally(result, Find(key) == nullptr ? TOutcome::Deleted : TOutcome::Skipped);
                if (abortRequested_) {
                    result.Stopped = true;
                    break;
                }
                continue;
            }
            if (Find(key) == nullptr) {  // deleted by the hook's own pump
                Tally(result, TOutcome::Deleted);
                continue;
            }
        }
        TOutcome outcome = TOutcome::Completed;
        try {
            ExportJob(key, hooks, TRunStep{int(turn) - 1, turns, key, 0.0});
            try {
                SetStatus(key, kStatusCompleted);
            } catch (...) {
            }
        } catch (const EAbort& stop) {
            outcome = TOutcome::Interrupted;
            // What the partial file holds, when the export had begun it.
            const auto* stopped = dynamic_cast<const EExportStopped*>(&stop);
            SetStatus(key, stopped ? std::wstring(kStatusInterrupted) + L" (" + stopped->Where() + L")"
                                   : std::wstring(kStatusInterrupted));
        } catch (...) {
            outcome = TOutcome::Failed;
            SetStatus(key, hooks.FailureText(std::current_exception()));
        }
        Tally(result, Find(key) == nullptr ? TOutcome::Deleted : outcome);
        if (abortRequested_) {
            result.Stopped = true;
            break;  // the jobs not reached keep their status
        }
    }
    for (; turn < keys.size(); ++turn)
        Tally(result, Find(keys[turn]) == nullptr ? TOutcome::Deleted : TOutcome::NotReached);
    report(turns, kNoJob);
    lastRun_ = result;
    return result;
}

} // namespace tarnix
