// The window tests' fixture: a temp dir with the test-pattern plug-in and
// the test's sources, a plug-in list of the test's own (that plug-in only,
// registry plug-ins from a scratch key), the scripted prompt, the dialog
// script, and the main window made from them. The window's export is the
// real one, wrapped so that a test can act (as a user would) at the first
// message pump of a chosen job's export.
#pragma once

#include "TDialogScript.h"
#include "TMainForm.h"
#include "pluginhost/TRXPluginList.h"
#include "TScriptedPrompt.h"
#include "TestPattern.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnix::test {

// Handles every pending message of this thread.
void Pump();

class JobsUiTest : public ::testing::Test {
protected:
    JobsUiTest();
    ~JobsUiTest() override;

    // A .tpat source in the temp dir.
    std::wstring Source(const std::wstring& name, const testpattern::Pattern& pattern);
    static testpattern::Pattern VideoAudio();  // 32 x 24, 10 frames, and 0.1 s of stereo audio
    static testpattern::Pattern VideoOnly();
    static testpattern::Pattern AudioOnly();

    // The main window as the program makes it, shown.
    void Create();
    TMainForm& Form() { return *form; }
    HWND C(TMainForm::ControlId id) const { return form->Control(id); }
    bool Enabled(TMainForm::ControlId id) const { return IsWindowEnabled(C(id)) != FALSE; }
    std::wstring Text(TMainForm::ControlId id) const { return WindowText(C(id)); }
    // Clicks a button as a user can: only when it is enabled (false then).
    bool Click(TMainForm::ControlId id);

    // "Add Job" with the file `path` chosen in the open dialog; `step` runs
    // in the job edit dialog (by default: OK).
    void AddJob(const std::wstring& path, std::function<void(HWND)> step = nullptr);
    // Adds a job for each pattern with OK in the dialog; returns their sources.
    std::vector<std::wstring> AddJobs(int count, const testpattern::Pattern& pattern = VideoAudio());

    // The list.
    int Count() const { return form->ItemCount(); }
    std::wstring ItemText(int index, int column) const;
    std::wstring Status(int index) const { return ItemText(index, TMainForm::ColumnStatus); }
    void Select(int index);
    void KeyDown(WPARAM key);      // sent to the list
    void PostKeyDown(WPARAM key);  // posted to the list (a user's key press)
    void DoubleClick();            // the list's double-click notification
    void Drop(const std::vector<std::wstring>& paths);
    void Menu(int command);        // a pop-up menu command

    // Called at the first message pump of the export of job `number`
    // (1 = the first export of a run, counted over the test).
    std::function<void(int number)> duringExport;
    // Called at every message pump of every export, after duringExport.
    std::function<void(int number)> atEveryPump;
    // The export reports every step (its clock passes the interval at every
    // look) instead of about five a second.
    bool everyStep = false;
    int exports = 0;
    std::vector<std::wstring> exportedOutputs;  // each export's output path
    std::vector<std::wstring> exportResults;    // "", "(abort)" or the error

    // After the test's actions: the script was used as written.
    void ExpectScriptsDone();

    TempDir dir;
    ScratchRegistry registry;
    std::unique_ptr<TRXPluginList> list;
    TScriptedPrompt prompt;
    TDialogScript dialogs;
    TMainFormConfig config;
    std::unique_ptr<TMainForm> form;
};

} // namespace tarnix::test
