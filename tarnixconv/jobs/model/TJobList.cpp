#include "TJobList.h"

#include <algorithm>
#include <utility>

namespace tarnix {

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

} // namespace tarnix
