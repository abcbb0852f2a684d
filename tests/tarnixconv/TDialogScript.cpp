#include "TDialogScript.h"

#include "TItemEditForm.h"

#include <stdexcept>

namespace tarnix::test {

namespace {

constexpr wchar_t kClass[] = L"TarnixTestDialogScript";
constexpr UINT kRunStep = WM_APP + 10;
constexpr UINT kCheckClosed = WM_APP + 11;
constexpr UINT kCheckNone = WM_APP + 12;
// A dialog that is open while no step waits for it would wait for ever: the
// guard closes it (WM_TIMER comes only when the queue is empty, so never
// before a step that is already posted).
constexpr UINT_PTR kGuardTimer = 1;
constexpr UINT kGuardMs = 3000;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (std::wstring(name) == TItemEditForm::kWindowClass && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

} // namespace

TDialogScript::TDialogScript()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the dialog script's class");
    window_.reset(CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
    if (!window_)
        throw std::runtime_error("cannot create the dialog script's window");
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetTimer(window_.get(), kGuardTimer, kGuardMs, nullptr);
}

TDialogScript::~TDialogScript()
{
    KillTimer(window_.get(), kGuardTimer);
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

HWND TDialogScript::OpenDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

void TDialogScript::OnNextDialog(std::function<void(HWND)> step)
{
    steps_.push_back(std::move(step));
    PostMessageW(window_.get(), kRunStep, 0, 0);
}

void TDialogScript::ExpectNoDialog() { PostMessageW(window_.get(), kCheckNone, 0, 0); }

void TDialogScript::RunStep()
{
    if (steps_.empty())
        return;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    HWND dialog = OpenDialog();
    if (dialog == nullptr) {
        ++missed_;
        return;
    }
    step(dialog);
    ++stepsRun_;
    PostMessageW(window_.get(), kCheckClosed, reinterpret_cast<WPARAM>(dialog), 0);
}

void TDialogScript::CheckClosed(HWND dialog)
{
    if (IsWindow(dialog) && IsWindowVisible(dialog)) {
        ++leftOpen_;
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    }
}

void TDialogScript::CheckNone()
{
    if (HWND dialog = OpenDialog()) {
        ++unwanted_;
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    }
}

LRESULT CALLBACK TDialogScript::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TDialogScript*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
        case kRunStep:
            self->RunStep();
            return 0;
        case kCheckClosed:
            self->CheckClosed(reinterpret_cast<HWND>(wParam));
            return 0;
        case kCheckNone:
            self->CheckNone();
            return 0;
        case WM_TIMER:
            if (self->steps_.empty())
                self->CheckNone();
            return 0;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void DialogClick(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool DialogChecked(HWND dialog, int id)
{
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool DialogEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

std::wstring DialogText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

void DialogSetText(HWND dialog, int id, const std::wstring& text)
{
    SetWindowTextW(GetDlgItem(dialog, id), text.c_str());
}

} // namespace tarnix::test
