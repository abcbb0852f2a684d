#include "TFrameWindow.h"

#include <tarnix/Error.h>
#include <tarnix/MessageLoop.h>

#include <algorithm>

namespace tarnix::player {

namespace {

constexpr const wchar_t* kWindowClass = L"TarnixPlayFrames";
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kMinIntervalMs = 10;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

} // namespace

TFrameWindow::TFrameWindow(const std::wstring& path) : path_(path)
{
    if (AVIFileOpenW(file_.put(), path.c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK)
        return;
    if (AVIFileGetStream(file_.get(), stream_.put(), streamtypeVIDEO, 0) != AVIERR_OK)
        return;
    AVISTREAMINFOW info{};
    if (AVIStreamInfoW(stream_.get(), &info, sizeof info) == AVIERR_OK && info.dwRate > 0)
        intervalMs_ = std::max(kMinIntervalMs, UINT(1000.0 * info.dwScale / info.dwRate));
    length_ = AVIStreamLength(stream_.get());
    frames_.reset(AVIStreamGetFrameOpen(stream_.get(), nullptr));
}

TFrameWindow::~TFrameWindow()
{
    DestroyWindowNow();
}

int TFrameWindow::Play()
{
    picture_ = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames_.get(), 0));
    const int width = picture_ ? picture_->biWidth : 320;
    const int height = picture_ ? std::abs(picture_->biHeight) : 240;
    RECT frame{0, 0, width, height};
    AdjustWindowRect(&frame, kStyle, FALSE);
    // A failing handler shows nothing and leaves the next frame to the next
    // tick. A window that cannot be made (its class not registered
    // included) shows no frame: every one counts as refused.
    HWND window = nullptr;
    try {
        window = Create(TWindowClass{kWindowClass, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))},
                        TExceptionPolicy::Silent(),
                        TWindowShape{.Caption = path_.c_str(), .Style = kStyle | WS_VISIBLE,
                                     .Width = frame.right - frame.left, .Height = frame.bottom - frame.top});
    } catch (const Error&) {
    }
    if (window == nullptr)
        return int(length_);
    current_ = 0;
    SetTimer(window, kFrameTimer, intervalMs_, nullptr);
    RunMessageLoop({});
    return refused_;
}

LRESULT TFrameWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = Handle();
    switch (message) {
    case WM_TIMER:
        TimerTick();
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_CLOSE:
        KillTimer(hwnd, kFrameTimer);
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void TFrameWindow::TimerTick()
{
    if (current_ + 1 >= length_) {
        PostMessageW(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    ++current_;
    picture_ = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames_.get(), current_));
    if (!picture_)
        ++refused_;
    const std::wstring title = path_ + L" - " + std::to_wstring(current_ + 1) + L"/" + std::to_wstring(length_);
    SetWindowTextW(Handle(), title.c_str());
    InvalidateRect(Handle(), nullptr, FALSE);
}

void TFrameWindow::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Handle(), &paint);
    if (picture_) {
        const auto* bits = reinterpret_cast<const BYTE*>(picture_) + picture_->biSize +
                           picture_->biClrUsed * sizeof(RGBQUAD);
        SetDIBitsToDevice(dc, 0, 0, picture_->biWidth, std::abs(picture_->biHeight), 0, 0, 0,
                          std::abs(picture_->biHeight), bits, reinterpret_cast<const BITMAPINFO*>(picture_),
                          DIB_RGB_COLORS);
    }
    EndPaint(Handle(), &paint);
}

} // namespace tarnix::player
