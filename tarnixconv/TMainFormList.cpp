// TMainForm, its list: one row per job of the job list, in its order,
// following every change the job list reports, and the list's own events
// that keep the buttons in step with it.
#include "TMainForm.h"

#include <tarnix/Error.h>

#include <commctrl.h>

namespace tarnix {

void TMainForm::JobAdded(int index)
{
    const TConvertJobItem* job = jobs_.At(index);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(job->Output.c_str());
    if (SendMessageW(Control(ListView), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0)
        throw Error(L"Cannot add the job to the list");
    RefreshJobItem(index);
}

void TMainForm::JobRemoved(int index) { SendMessageW(Control(ListView), LVM_DELETEITEM, index, 0); }

void TMainForm::JobChanged(int index) { RefreshJobItem(index); }

int TMainForm::SelectedIndex() const
{
    HWND list = Control(ListView);
    if (list == nullptr)
        return -1;
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void TMainForm::SetItemText(int index, int column, const std::wstring& text)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(Control(ListView), LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
}

void TMainForm::RefreshJobItem(int index)
{
    const TConvertJobItem* job = Job(index);
    if (job == nullptr)
        return;
    SetItemText(index, ColumnOutput, job->Output);
    SetItemText(index, ColumnSource, job->Source);
    SetItemText(index, ColumnStatus, job->Status);
    SendMessageW(Control(ListView), LVM_UPDATE, index, 0);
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
