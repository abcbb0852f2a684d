// The converter's jobs, in the order the user added them, each known by a
// key of its own. A key is given once and never again, so that whoever holds
// one (the run, an export's status updates, an edit dialog) finds its job
// wherever the job has moved and finds nothing once it is deleted.
//
// The list owns its jobs. Every change is reported to the observer (the job
// list window), which shows the jobs and never keeps them itself.
// Everything happens on one thread; nothing here touches a window.
#pragma once

#include "IJobListObserver.h"
#include "jobs/export/TConvertJobItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnix {

using TJobKey = std::uint64_t;
inline constexpr TJobKey kNoJob = 0;  // no key names it
inline constexpr int kNoIndex = -1;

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
    // Takes the settings the job edit dialog shows (Source, Output,
    // ExportVideo, ExportAudio, Reference) from `edited`; the job's Summary
    // and Status stay. False when the job is gone.
    bool Edit(TJobKey key, const TConvertJobItem& edited);
    // Sets the job's Status; false (and nothing done) when the job is gone.
    bool SetStatus(TJobKey key, std::wstring status);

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

private:
    struct TEntry {
        TJobKey Key;
        std::unique_ptr<TConvertJobItem> Job;
    };
    TConvertJobItem* FindMutable(TJobKey key) const;
    void Changed(TJobKey key);

    IJobListObserver* observer_;
    std::vector<TEntry> jobs_;
    TJobKey nextKey_ = 1;
};

} // namespace tarnix
