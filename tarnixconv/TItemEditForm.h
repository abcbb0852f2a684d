// The job edit dialog: the user reviews a job before it is added ("Add
// Job") and changes it later ("Edit Job"): the output path, which of the
// source's streams to export, and whether the video goes out as the
// reference stream. Only the streams the source has can be chosen. For a
// source of several sound tracks a drop-down list chooses the track to
// convert (its row shows only then, and the dialog is that much taller).
//
// The caller makes a fresh dialog for each use, hands it the job, shows it
// modally and reads the result flag afterwards. The dialog writes into the
// job only when OK is pressed.
#pragma once

#include "IPrompt.h"
#include "export/TConvertJobItem.h"

#include <tarnix/TDpiScale.h>
#include <tarnix/TFocusMemory.h>
#include <tarnix/TWindow.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>

#include <string>

namespace tarnix {

class TItemEditForm : public TWindow {
public:
    // Control identifiers. OK and Cancel carry the identifiers that the
    // keyboard interface sends for Enter and Esc.
    enum ControlId : int {
        Label1 = 100,
        InputEdit,
        Label2,
        OutputEdit,
        OutputButton,
        GroupBox1,
        EnableVideo,
        EnableAudio,
        RefAVICheckBox,
        SizeLabel,  // the estimated size of the output with the boxes as they are
        SoundTrackLabel,
        SoundTrackBox,  // the source's sound tracks, when it has more than one
        OKButton = IDOK,
        CancelButton = IDCANCEL,
    };

    // At 96 DPI; the dialog has them in proportion to its DPI.
    static constexpr int kClientWidth = 404;
    static constexpr int kClientHeight = 191;
    // What the sound track row adds to the height, when it shows.
    static constexpr int kSoundTrackRowHeight = 30;
    static constexpr wchar_t kWindowClass[] = L"TItemEditForm";
    static constexpr wchar_t kSaveFilter[] = L"AVI Files (*.avi)|*.avi|All Files (*.*)|*.*";
    static constexpr DWORD kSaveOptions =
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING | OFN_EXPLORER;

    // The dialog will be owned by `owner`, which is disabled while it shows.
    TItemEditForm(IPrompt& prompt, HWND owner);
    ~TItemEditForm() override;

    // Set by the caller before ShowModal. The dialog does not own the job.
    std::wstring Caption = L"Edit Job";
    TConvertJobItem* Job = nullptr;

    // Shows the dialog until OK, Cancel, Esc or the close box ends it;
    // returns the result flag (true: accepted, the job holds what was
    // shown). Throws tarnix::Error when the window cannot be made.
    bool ShowModal();
    bool Accepted() const { return accepted_; }

    // While shown (Handle() is the dialog's window then).
    HWND Control(ControlId id) const;

private:
    void WindowCreated() override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void WindowDestroyed() noexcept override;
    void CreateWindowAndControls();
    void Command(int id, int code);
    // The font and the controls' places for `dpi` (the window's size is the
    // caller's).
    void ApplyDpi(UINT dpi);
    void PlaceControls();
    // The client height at 96 DPI: with the sound track row or without.
    int ClientHeight() const;
    // Whether the job's source has several sound tracks to choose from.
    bool ShowsSoundTracks() const;

    // Event handlers.
    void FormShow();
    void EnableVideoClick();
    void EnableAudioClick();
    void OutputButtonClick();
    void OKButtonClick();
    void CancelButtonClick();

    // OK is enabled exactly when at least one stream is to be exported.
    void OkRule();
    // SizeLabel shows the output's estimated size for the checked boxes.
    void ShowSize();
    bool Checked(ControlId id) const;
    void SetChecked(ControlId id, bool checked);
    std::wstring Text(ControlId id) const;

    IPrompt& prompt_;
    HWND owner_;
    bool accepted_ = false;
    bool done_ = false;
    TFocusMemory focus_;
    // The dialog's DPI and the form font made for it.
    TDpiScale scale_;
    ScopedGdiObject font_;
};

} // namespace tarnix
