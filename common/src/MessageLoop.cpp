#include <tarnix/MessageLoop.h>

namespace tarnix {

namespace {

void Dispatch(const TPreTranslate& preTranslate, MSG& msg)
{
    if (preTranslate && preTranslate(msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

} // namespace

TLoopEnd RunMessageLoop(const TPreTranslate& preTranslate, const std::function<bool()>& done)
{
    MSG msg;
    while (!done || !done()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return TLoopEnd{TLoopEnd::Quit, static_cast<int>(msg.wParam)};
        if (got == -1)
            return TLoopEnd{TLoopEnd::Failed, 0};
        Dispatch(preTranslate, msg);
    }
    return TLoopEnd{TLoopEnd::Done, 0};
}

std::optional<int> PumpMessages(const TPreTranslate& preTranslate)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return static_cast<int>(msg.wParam);
        Dispatch(preTranslate, msg);
    }
    return std::nullopt;
}

} // namespace tarnix
