// The converter's jobs, in the order they were added, each known by a
// key of its own. A key is given once and never again, so that whoever holds
// one (the run, an export's status updates, a caller that edits a copy of a
// job) finds its job wherever the job has moved and finds nothing once it is
// deleted.
//
// The list owns its jobs. Every change is reported to the observer, if one
// is given, right after it is made and with the job's current index; the
// observer may look at the jobs but never keeps them.
//
// Run converts the jobs one after the other. Everything happens on one
// thread; the export hands that thread to the caller's ProcessMessages hook
// at every progress update, and what that hook does meanwhile (delete, edit
// and add jobs, ask to stop) is safe in the middle of a run (see Run for
// what each does).
#pragma once

#include "IJobListObserver.h"
#include "export/ExportJob.h"
#include "export/TConvertJobItem.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

using TJobKey = std::uint64_t;
inline constexpr TJobKey kNoJob = 0;  // no key names it
inline constexpr int kNoIndex = -1;

// The Status of a job after its turn in a run (a failed job shows its
// error's text instead).
inline constexpr const wchar_t* kStatusCompleted = L"Completed";
inline constexpr const wchar_t* kStatusInterrupted = L"Interrupted by User";
// A job that waits for its run has no status.
inline constexpr const wchar_t* kStatusWaiting = L"";
// A job whose export was under way when the program ended without a word
// (killed, crashed, the machine went down); it runs again at the next run.
inline constexpr const wchar_t* kStatusInterruptedByEnd = L"Interrupted";

// Where a run stands: the turn of the run's jobs under way (0 to Turns - 1;
// Turns when the run is over) and how far that job is, from 0 to 1.
struct TRunStep {
    int Turn = 0;
    int Turns = 0;
    TJobKey Key = 0;
    double Job = 0.0;
    // The whole run from 0 to 1, every job of it weighing the same.
    double Run() const { return Turns > 0 ? (double(Turn) + Job) / double(Turns) : 1.0; }
};

// What a run needs of its caller.
struct TRunHooks {
    // Converts one job: tarnix::ExportJob with the program's plug-in list.
    // Required.
    std::function<void(const TConvertJobItem& job, const ExportHooks& hooks)> Export;
    // The Status text of a job whose export failed with `error` (the
    // program's ErrorMessage). Required.
    std::function<std::wstring(std::exception_ptr error)> FailureText;
    // Called at every progress update of the running export, on the run's
    // thread; it may change the list and request the abort. May be empty.
    std::function<void()> ProcessMessages;
    // Asked when a job's turn comes, before its export starts: nothing to
    // start it, or the Status of a job that is not started (its output
    // exists and is not to be replaced, it does not fit on its disk). May
    // be empty.
    std::function<std::optional<std::wstring>(TJobKey key, const TConvertJobItem& job)> BeforeJob;
    // Where the run stands: at every turn's start (Job 0), at every
    // progress update of its export, and once the run is over (Turn =
    // Turns). Within a turn Job never goes down. May be empty.
    std::function<void(const TRunStep& step)> Progress;
};

// How the jobs of one run ended; each job present at the run's start counts
// once, as its turn ended (a job deleted after its turn keeps its count).
struct TRunResult {
    int Completed = 0;    // "Completed"
    int Failed = 0;       // the Status holds the error's text
    int Interrupted = 0;  // "Interrupted by User"
    int NotReached = 0;   // left by RequestAbort before their turn; Status unchanged
    int Deleted = 0;      // deleted before their turn or while they ran
    int Skipped = 0;      // not started: BeforeJob gave their Status
    bool Stopped = false; // RequestAbort ended the run
    // The jobs of the run that did not complete: failed, interrupted, not
    // reached, deleted or not started.
    int NotCompleted() const { return Failed + Interrupted + NotReached + Deleted + Skipped; }
};

class TJobList {
public:
    explicit TJobList(IJobListObserver* observer = nullptr) : observer_(observer) {}
    TJobList(const TJobList&) = delete;
    TJobList& operator=(const TJobList&) = delete;

    // Appends `job` and returns its new key. When the observer fails to show
    // it, the job is not kept and the observer's exception passes on; its
    // key is used up all the same.
    TJobKey Add(TConvertJobItem job);
    // Deletes the job; false when there is no such job.
    bool Remove(TJobKey key);
    // Deletes every job, the last first.
    void Clear();
    // Takes the job's editable settings (Source, Output, ExportVideo,
    // ExportAudio, Reference) from `edited`; the job's Summary and Status
    // stay. False when the job is gone.
    bool Edit(TJobKey key, const TConvertJobItem& edited);
    // Sets the job's Status; false (and nothing done) when the job is gone.
    bool SetStatus(TJobKey key, std::wstring status);
    // Makes the job wait for the next run again, whatever its Status
    // ("Completed" included); false when it is gone or is the one running.
    bool Rerun(TJobKey key);

    // Whether a job of the list (other than `except`) writes to `path`
    // (compared as the system compares file names).
    bool OutputInUse(std::wstring_view path, TJobKey except = kNoJob) const;
    // The job whose export is under way; kNoJob outside an export.
    TJobKey RunningKey() const { return runningKey_; }
    // Whether the next run converts the job: every job but a "Completed"
    // one.
    static bool Waits(const TConvertJobItem& job);

    int Count() const { return static_cast<int>(jobs_.size()); }
    // The key of the job at `index`; kNoJob when the index is out of range.
    TJobKey KeyAt(int index) const;
    // Where the job is now; kNoIndex when it is gone.
    int IndexOf(TJobKey key) const;
    // The job, or null when it is gone. The pointer is good until the job
    // is removed.
    const TConvertJobItem* Find(TJobKey key) const;
    // The job at `index`; null when the index is out of range.
    const TConvertJobItem* At(int index) const;

    // Converts the jobs present now that wait (Waits: a "Completed" job is
    // not run again unless Rerun makes it wait), in their order, one after
    // the other; returns how they ended (also kept as LastRun). A job for
    // which BeforeJob gives a status gets it and is not started. During
    // the run:
    // - each job is looked up again when its turn comes: one deleted
    //   meanwhile is skipped, one added meanwhile waits for the next run,
    //   and one edited before its turn runs with its new settings;
    // - the running export works on a copy of its job's settings: an edit
    //   changes the next run only, and the job keeps the status of this one;
    //   deleting the running job stops its export (its conversion is not
    //   wanted any more) and the run goes on with the next job;
    // - a job that fails gets its error's text as Status and the run goes
    //   on;
    // - RequestAbort stops the running export at its next progress update;
    //   its job's Status becomes "Interrupted by User" and the jobs not
    //   reached keep their status.
    // A call while a run is in progress does nothing and returns an empty
    // result. Throws std::invalid_argument when a required hook is missing;
    // otherwise only what the observer or FailureText throws passes on.
    TRunResult Run(const TRunHooks& hooks);
    bool Running() const { return running_; }
    // RequestAbort was called during the current (or the last) run.
    bool AbortRequested() const { return abortRequested_; }
    // Stops the run at the running export's next progress update; nothing
    // outside a run.
    void RequestAbort();
    const TRunResult& LastRun() const { return lastRun_; }

private:
    struct TEntry {
        TJobKey Key;
        std::unique_ptr<TConvertJobItem> Job;
    };
    TConvertJobItem* FindMutable(TJobKey key) const;
    void Changed(TJobKey key);
    void ExportJob(TJobKey key, const TRunHooks& hooks, TRunStep step);

    IJobListObserver* observer_;
    std::vector<TEntry> jobs_;
    TJobKey nextKey_ = 1;
    TJobKey runningKey_ = kNoJob;
    bool running_ = false;
    bool abortRequested_ = false;
    TRunResult lastRun_;
};

} // namespace tarnix
