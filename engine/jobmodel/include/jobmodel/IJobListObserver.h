// What the job list tells its observer: each change, right after it is made,
// one call per job. The index is the job's position in TJobList at the time
// of the call, so an observer that keeps one entry per job in the list's
// order stays in step by doing at that index what the call says.
#pragma once

namespace tarnix {

class IJobListObserver {
public:
    // A job was appended at `index`. An exception here takes the job out of
    // the list again (without JobRemoved) and passes on to the caller of Add.
    virtual void JobAdded(int index) = 0;
    // The job at `index` is gone; the jobs behind it have moved up by one.
    // The list has forgotten the job already.
    virtual void JobRemoved(int index) = 0;
    // The job at `index` has new settings or a new status.
    virtual void JobChanged(int index) = 0;

protected:
    ~IJobListObserver() = default;
};

} // namespace tarnix
