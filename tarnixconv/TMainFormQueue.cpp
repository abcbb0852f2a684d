// TMainForm, its saved list: the jobs come back at start with their
// statuses and are written to the queue file after every change, so that
// neither closing the program nor its being killed loses them.
#include "TMainForm.h"

#include "TJobQueueFile.h"
#include "jobmodel/JobQueueText.h"

#include <tarnix/Error.h>

namespace tarnix {

void TMainForm::RestoreSavedJobs()
{
    if (!queue_ || saving_)
        return;
    TJobQueueFile::TLoad load = queue_->Load();
    for (TQueuedJob& saved : load.Jobs) {
        // Its export was under way when the program ended: what it wrote
        // is not a complete output, and it runs again at the next run.
        if (saved.Running)
            saved.Job.Status = kStatusInterruptedByEnd;
        jobs_.Add(std::move(saved.Job));
    }
    saving_ = true;
    if (!load.Problem.empty())
        prompt_.Message(Handle(), load.Problem, kCaption, MB_OK | MB_ICONWARNING);
    SaveQueue();
}

void TMainForm::SaveQueue()
{
    if (!saving_ || !queue_)
        return;
    try {
        std::vector<TQueuedJob> saved;
        saved.reserve(size_t(jobs_.Count()));
        for (int i = 0; i < jobs_.Count(); ++i)
            saved.push_back(TQueuedJob{*jobs_.At(i), jobs_.KeyAt(i) == jobs_.RunningKey()});
        std::string text = FormatJobQueue(saved);
        // Progress texts of the running job are not kept: most status
        // changes of a run leave the file as it is.
        if (text == savedText_)
            return;
        queue_->Save(text);
        savedText_ = std::move(text);
        saveFailureShown_ = false;
    } catch (...) {
        // A list that cannot be kept (a full disk, a folder taken away)
        // stops nothing: the user hears of it once, until a save works
        // again.
        if (saveFailureShown_)
            return;
        saveFailureShown_ = true;
        try {
            prompt_.Message(Handle(), ErrorMessage(std::current_exception()), kCaption, MB_OK | MB_ICONWARNING);
        } catch (...) {
        }
    }
}

} // namespace tarnix
