// TMainForm, the user's commands: adding a job (the open dialog, a dropped
// file), editing and deleting the selected job, the list's keys and its
// pop-up menu.
#include "TMainForm.h"

#include "OutputFiles.h"
#include "TItemEditForm.h"
#include "jobmodel/FreeOutputName.h"
#include "jobmodel/NewJob.h"
#include "pluginhost/TRXPluginList.h"
#include "pluginhost/TSourceThread.h"

#include <tarnix/Error.h>

#include <windowsx.h>

namespace tarnix {

namespace {

constexpr wchar_t kAddJobDialogCaption[] = L"Add Job";
constexpr wchar_t kEditJobDialogCaption[] = L"Edit Job";

} // namespace

void TMainForm::AddJob(const std::wstring& path)
{
    TRX_SourceSummary summary{};
    TRX_VideoFormat video{};
    TRX_AudioFormat audio{};
    std::vector<std::wstring> soundTracks;
    {
        TWaitCursor wait(*this);
        if (sourceLimits_) {
            // On a thread of its own: a damaged file that hangs its open
            // cannot hold the window for longer than the limit.
            const TSourceThread source(pluginList_(), path, RX_KIND_VIDEO | RX_KIND_AUDIO, sourceLimits_->OpenMs);
            summary = source.File().Summary;
            video = source.File().Video;
            audio = source.File().Audio;
            soundTracks = source.File().SoundTracks;
        } else {
            const TRXFilePtr source = pluginList_().Open(path, RX_KIND_VIDEO | RX_KIND_AUDIO);
            summary = source->Summary;
            video = source->Video;
            audio = source->Audio;
            soundTracks = source->SoundTracks;
        }
    }
    TConvertJobItem job = NewJob(path, summary, video, audio, soundTracks);
    // The proposed output never names a file that is there already or
    // that another job writes.
    job.Output = FreeOutputName(job.Output, [this](const std::wstring& name) { return OutputTaken(name); });

    TItemEditForm dialog(prompt_, Handle());
    dialog.Caption = kAddJobDialogCaption;
    dialog.Job = &job;
    if (!dialog.ShowModal() || !Handle())
        return;
    jobs_.Add(std::move(job));  // shows in the list through JobAdded
}

void TMainForm::AppendJob(std::unique_ptr<TConvertJobItem> job) { jobs_.Add(std::move(*job)); }

bool TMainForm::OutputTaken(const std::wstring& path) const { return jobs_.OutputInUse(path) || PathExists(path); }

void TMainForm::AddJobButtonClick()
{
    const TFileDialogRequest request{openFilter_, openFileName_, kOpenOptions};
    std::wstring path;
    if (!prompt_.OpenFile(Handle(), request, path))
        return;
    openFileName_ = path;
    AddJob(path);  // its error is shown by the window's error handling
}

void TMainForm::WMDropFiles(HDROP drop)
{
    const ScopedDrop release(drop);  // back to the shell on every path
    TWaitCursor wait(*this);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (count < 1)
        return;
    SetForegroundWindow(Handle());
    // Every file in the order given, each with its own "Add Job" dialog;
    // the ones that cannot be added are named together at the end, so that
    // one bad file neither stops the others nor hides.
    std::wstring failed;
    for (UINT i = 0; i < count && Handle(); ++i) {
        // The whole path, however long: a path cut at a fixed length would
        // name another file or none.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(static_cast<size_t>(length) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        if (path.empty())
            continue;  // no name, no file (a drop of nothing has one such entry)
        try {
            AddJob(path);
        } catch (...) {
            failed += L"\n" + path + L": " + ErrorMessage(std::current_exception());
        }
    }
    if (!failed.empty() && Handle())
        prompt_.Message(Handle(), kDropFailedText + failed, kCaption, MB_OK | MB_ICONWARNING);
}

void TMainForm::ListViewDblClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const TJobKey key = jobs_.KeyAt(index);
    const TConvertJobItem* job = jobs_.Find(key);
    if (job == nullptr)
        return;
    // The dialog edits a copy, so that the job itself changes only on OK,
    // and only the fields the dialog shows: a status that a run sets
    // meanwhile stays.
    TConvertJobItem edited = *job;
    TItemEditForm dialog(prompt_, Handle());
    dialog.Caption = kEditJobDialogCaption;
    dialog.Job = &edited;
    if (!dialog.ShowModal())
        return;
    jobs_.Edit(key, edited);  // nothing when the job was deleted meanwhile
}

void TMainForm::DeleteButtonClick()
{
    const int index = SelectedIndex();
    if (index >= 0)
        jobs_.Remove(jobs_.KeyAt(index));  // its item goes through JobRemoved
}

bool TMainForm::ListViewKeyDown(WPARAM key)
{
    switch (key) {
    case kKeyEnter:
        ListViewDblClick();
        return true;
    case kKeyDelete:
        DeleteButtonClick();
        return true;
    }
    return false;
}

void TMainForm::PopupMenuPopup()
{
    const int index = SelectedIndex();
    const UINT state = index >= 0 ? MF_ENABLED : MF_GRAYED;
    EnableMenuItem(popupMenu_.get(), N3, MF_BYCOMMAND | state);
    EnableMenuItem(popupMenu_.get(), N1, MF_BYCOMMAND | state);
    // The running job cannot be made to wait again.
    const bool again = index >= 0 && jobs_.KeyAt(index) != jobs_.RunningKey();
    EnableMenuItem(popupMenu_.get(), N4, MF_BYCOMMAND | (again ? MF_ENABLED : MF_GRAYED));
}

void TMainForm::RunAgainClick()
{
    const int index = SelectedIndex();
    if (index >= 0)
        jobs_.Rerun(jobs_.KeyAt(index));  // nothing for the running job
}

void TMainForm::ShowPopupMenu(LPARAM screenPoint)
{
    POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    if (screenPoint == -1) {
        // From the keyboard: at the selected item, or the list's corner.
        const TListView list = List();
        RECT rc{};
        if (!list.ItemBounds(SelectedIndex(), rc))
            rc = RECT{};
        at = POINT{rc.left, rc.bottom};
        ClientToScreen(list.Handle(), &at);
    }
    TrackPopupMenu(popupMenu_.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(),
                   nullptr);
}

} // namespace tarnix
