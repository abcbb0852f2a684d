#include "JobsUiFixture.h"

#include "export/ExportJob.h"
#include "TItemEditForm.h"

#include <tarnix/Error.h>
#include <tarnix/TListView.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <stdexcept>

namespace tarnix::test {

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

JobsUiTest::JobsUiTest()
{
    const std::wstring plugins = dir.File(L"plugins");
    if (!CreateDirectoryW(plugins.c_str(), nullptr) ||
        !CopyFileW((BinDir() + L"testpattern.rxp").c_str(), (plugins + L"\\testpattern.rxp").c_str(), FALSE))
        throw std::runtime_error("cannot set out the test-pattern plug-in");
    TRXPluginListConfig listConfig;
    listConfig.RegistryRoot = registry.Key();
    listConfig.PluginDirectory = plugins;
    list = std::make_unique<TRXPluginList>(listConfig);

    config.Prompt = &prompt;
    config.PluginList = [this]() -> TRXPluginList& { return *list; };
    config.Export = [this](const TConvertJobItem& job, TRXPluginList& l, const ExportHooks& hooks) {
        const int number = ++exports;
        exportedOutputs.push_back(job.Output);
        ExportHooks wrapped = hooks;
        bool first = true;
        wrapped.ProcessMessages = [&] {
            if (first) {
                first = false;
                if (duringExport)
                    duringExport(number);
            }
            if (atEveryPump)
                atEveryPump(number);
            hooks.ProcessMessages();
        };
        uint32_t clock = 0;
        if (everyStep)
            wrapped.TickCount = [&clock] { return clock += 1000; };
        try {
            ExportJob(job, l, wrapped);
            exportResults.push_back(L"");
        } catch (const EAbort&) {
            exportResults.push_back(L"(abort)");
            throw;
        } catch (const Error& e) {
            exportResults.push_back(e.Message());
            throw;
        }
    };
}

JobsUiTest::~JobsUiTest()
{
    form.reset();
    Pump();
}

std::wstring JobsUiTest::Source(const std::wstring& name, const testpattern::Pattern& pattern)
{
    const std::wstring path = dir.File(name);
    WriteFileBytes(path, testpattern::Text(pattern));
    return path;
}

testpattern::Pattern JobsUiTest::VideoAudio()
{
    testpattern::Pattern s = VideoOnly();
    testpattern::AddAudio(s, 8000, 2, 16, 800);
    return s;
}

testpattern::Pattern JobsUiTest::VideoOnly()
{
    return testpattern::VideoPattern(32, 24, 10, 25);
}

testpattern::Pattern JobsUiTest::AudioOnly()
{
    testpattern::Pattern s;
    testpattern::AddAudio(s, 8000, 2, 16, 800);
    return s;
}

void JobsUiTest::Create()
{
    form = std::make_unique<TMainForm>(config);
    ShowWindow(form->Handle(), SW_SHOW);
    Pump();
}

bool JobsUiTest::Click(TMainForm::ControlId id)
{
    if (!Enabled(id))
        return false;
    SendMessageW(C(id), BM_CLICK, 0, 0);
    return true;
}

void JobsUiTest::AddJob(const std::wstring& path, std::function<void(HWND)> step)
{
    prompt.AnswerOpen(path);
    dialogs.OnNextDialog(step ? std::move(step) : [](HWND d) { DialogClick(d, TItemEditForm::OKButton); });
    EXPECT_TRUE(Click(TMainForm::AddJobButton));
    Pump();
}

std::vector<std::wstring> JobsUiTest::AddJobs(int count, const testpattern::Pattern& pattern)
{
    std::vector<std::wstring> sources;
    for (int i = 0; i < count; ++i) {
        sources.push_back(Source(L"job" + std::to_wstring(i + 1) + L".tpat", pattern));
        AddJob(sources.back());
    }
    return sources;
}

std::wstring JobsUiTest::ItemText(int index, int column) const
{
    return TListView(C(TMainForm::ListView)).ItemText(index, column);
}

void JobsUiTest::Select(int index)
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(C(TMainForm::ListView), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&item));
}

void JobsUiTest::KeyDown(WPARAM key) { SendMessageW(C(TMainForm::ListView), WM_KEYDOWN, key, 1); }

void JobsUiTest::PostKeyDown(WPARAM key) { PostMessageW(C(TMainForm::ListView), WM_KEYDOWN, key, 1); }

void JobsUiTest::DoubleClick()
{
    NMITEMACTIVATE n{};
    n.hdr.hwndFrom = C(TMainForm::ListView);
    n.hdr.idFrom = TMainForm::ListView;
    n.hdr.code = NM_DBLCLK;
    n.iItem = -1;
    SendMessageW(form->Handle(), WM_NOTIFY, TMainForm::ListView, reinterpret_cast<LPARAM>(&n));
}

void JobsUiTest::Drop(const std::vector<std::wstring>& paths)
{
    // The shell's drop handle: a DROPFILES header, then the wide paths,
    // each with its NUL, and a final NUL. One NUL more (the memory comes
    // zero-filled): Wine's DragQueryFileW reads an empty list up to a
    // second NUL, and found names in the memory after one.
    size_t chars = 2;
    for (const auto& p : paths)
        chars += p.size() + 1;
    HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    ASSERT_NE(drop, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(drop));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(header) + sizeof(DROPFILES));
    for (const auto& p : paths) {
        std::memcpy(text, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        text += p.size() + 1;
    }
    GlobalUnlock(drop);
    // The window releases the handle (DragFinish).
    SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

void JobsUiTest::Menu(int command) { SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(command, 0), 0); }

void JobsUiTest::ExpectScriptsDone()
{
    Pump();
    EXPECT_EQ(prompt.Pending(), 0u) << "answers left unasked";
    EXPECT_EQ(prompt.Unexpected(), 0) << "questions without an answer";
    EXPECT_EQ(dialogs.Missed(), 0) << "a step found no dialog";
    EXPECT_EQ(dialogs.LeftOpen(), 0) << "a step left the dialog open";
    EXPECT_EQ(dialogs.Unwanted(), 0) << "a dialog opened where none should";
}

} // namespace tarnix::test
