// TMainForm, its list: one row per job of the job list, in its order,
// following every change the job list reports, and the list's own events
// that keep the buttons in step with it.
#include "TMainForm.h"

#include "jobmodel/JobSourceText.h"
#include "jobmodel/OutputSizeEstimate.h"

#include <tarnix/Error.h>

namespace tarnix {

void TMainForm::JobAdded(int index)
{
    const TConvertJobItem* job = jobs_.At(index);
    if (List().InsertItem(index, job->Output) < 0)
        throw Error(L"Cannot add the job to the list");
    RefreshJobItem(index);
    SaveQueue();
}

void TMainForm::JobRemoved(int index)
{
    List().DeleteItem(index);
    SaveQueue();
}

void TMainForm::JobChanged(int index)
{
    RefreshJobItem(index);
    SaveQueue();
}

void TMainForm::RefreshJobItem(int index)
{
    const TConvertJobItem* job = Job(index);
    if (job == nullptr)
        return;
    TListView list = List();
    list.SetItemText(index, ColumnOutput, job->Output);
    list.SetItemText(index, ColumnSource, JobSourceText(*job));
    list.SetItemText(index, ColumnStatus, job->Status);
    list.SetItemText(index, ColumnSize, FormatSize(EstimateOutputBytes(*job)));
    list.Update(index);
}

void TMainForm::ListViewDeletion()
{
    // The job of the item being deleted is gone already: Run stays enabled
    // exactly when other jobs remain.
    if (!jobs_.Running())
        Enable(RunButton, ItemCount() > 0);
}

void TMainForm::ListViewChange()
{
    if (!jobs_.Running())
        Enable(RunButton, ItemCount() > 0);
    Enable(DeleteButton, SelectedIndex() >= 0);
}

} // namespace tarnix
