#include "SpeakerDialog.h"

#include <tarnix/SystemErrorText.h>

#include <commctrl.h>

#include <memory>

namespace speakerset {

namespace {

// Where the window first appears, before it is centred.
constexpr int kInitialLeft = 312;
constexpr int kInitialTop = 116;
constexpr int kClientWidth = 329;
constexpr int kClientHeight = 169;

struct TControlPlace {
    int left, top, width, height;
};
constexpr TControlPlace kOkPlace{64, 136, 72, 25};
constexpr TControlPlace kCancelPlace{192, 136, 73, 25};
constexpr TControlPlace kGroupBoxPlace{16, 8, 297, 121};

constexpr wchar_t kOkCaption[] = L"&OK";
constexpr wchar_t kCancelCaption[] = L"&Cancel";

constexpr int kSmallIconSize = 16;

} // namespace

TSpeakerDialog* TSpeakerDialog::NewSpeakerDialog(HINSTANCE instance, TSpeakerStore store)
{
    std::unique_ptr<TSpeakerDialog> owned(new TSpeakerDialog(instance, std::move(store)));
    TSpeakerDialog* dialog = owned.get();
    dialog->form_ = TFormWindow::Create(instance, kDialogCaption, kInitialLeft, kInitialTop, kClientWidth,
                                        kClientHeight);
    dialog->form_->EnableTabulation();
    dialog->form_->TieLifetime(std::move(owned));
    try {
        dialog->form_->RemoveStyle(WS_MAXIMIZEBOX);
        // The buttons are to be the common controls' version 6 ones that the
        // program's manifest asks for.
        InitCommonControls();
        dialog->BuildControls();
        // Fixing the frame changes the window's outer size, so it comes
        // before centring.
        dialog->form_->ForbidResizing();
        dialog->form_->CenterOnScreen();
        dialog->ReadSpeakerSetting();
    } catch (...) {
        DestroyWindow(dialog->form_->Handle());
        throw;
    }
    return dialog;
}

void TSpeakerDialog::BuildControls()
{
    okButton_ = form_->AddButton(kOkCaption, kOkPlace.left, kOkPlace.top, kOkPlace.width, kOkPlace.height);
    cancelButton_ = form_->AddButton(kCancelCaption, kCancelPlace.left, kCancelPlace.top, kCancelPlace.width,
                                     kCancelPlace.height);
    groupBox_ = form_->AddGroupBox(L"", kGroupBoxPlace.left, kGroupBoxPlace.top, kGroupBoxPlace.width,
                                   kGroupBoxPlace.height);
    for (std::size_t index : kCreationOrder) {
        const TSpeakerChoice& choice = kSpeakerChoices[index];
        HWND box = form_->AddRadioBox(groupBox_, choice.caption, choice.left, choice.top);
        form_->SizeToCaption(box);
        choiceBoxes_[index] = box;
    }

    form_->OnClick(okButton_, [this] { OkClick(); });
    form_->SetDefaultButton(okButton_);
    form_->OnClick(cancelButton_, [this] { CancelClick(); });
    form_->SetCancelButton(cancelButton_);
}

void TSpeakerDialog::ReadSpeakerSetting()
{
    // Shared icons from the resources: the system keeps them, nothing to
    // free.
    HICON big = LoadIconW(instance_, kFormIconName);
    HICON small = static_cast<HICON>(
        LoadImageW(instance_, kFormIconName, IMAGE_ICON, kSmallIconSize, kSmallIconSize, LR_SHARED));
    form_->SetIcons(big, small);

    const TSpeakerPair stored = store_.Read();
    // "Stereo" is the group's first box; nothing else is checked yet.
    TFormWindow::SetChecked(choiceBoxes_[kCreationOrder.front()], false);
    if (auto choice = ChoiceForPair(stored))
        TFormWindow::SetChecked(choiceBoxes_[*choice], true);
}

void TSpeakerDialog::OkClick()
{
    std::array<bool, kChoiceCount> checked{};
    for (std::size_t i = 0; i < kChoiceCount; ++i)
        checked[i] = TFormWindow::IsChecked(choiceBoxes_[i]);
    // A key that refuses the write (no right to the machine's key: run
    // without an administrator's rights) says so before the window closes,
    // so that a setting the decoder never sees does not seem saved.
    TSpeakerStore::TWriteFailure failure;
    if (!store_.Write(PairForChecked(checked), &failure)) {
        std::wstring where = store_.KeyName();
        if (failure.ValueName != nullptr) {
            const std::string value = failure.ValueName;  // ASCII
            where += L", value " + std::wstring(value.begin(), value.end());
        }
        const std::wstring text = L"The speaker setting could not be saved in " + where + L":\r\n" +
                                  tarnix::SystemErrorText(static_cast<unsigned long>(failure.Error)) + L".";
        MessageBoxW(form_->Handle(), text.c_str(), kDialogCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    form_->Close();
}

void TSpeakerDialog::CancelClick() { form_->Close(); }

} // namespace speakerset
