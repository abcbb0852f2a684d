// A test's own plug-in list (the built test-pattern plug-in, no registry
// plug-ins), its source files in a temp dir, and hooks that record what the
// export reports.
#pragma once

#include "export/ExportJob.h"
#include "pluginhost/TRXPluginList.h"
#include "TestPattern.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarnix::test {

class ExportJobFixture : public ::testing::Test {
public:
    ExportJobFixture();


    // Writes a .tpat source and returns its path.
    std::wstring Source(const testpattern::Pattern& pattern, const std::wstring& name = L"source.tpat");
    std::wstring Source(const std::string& text, const std::wstring& name = L"source.tpat");
    TConvertJobItem Job(const std::wstring& source, bool video, bool audio, bool reference,
                        const std::wstring& output = L"");

    // Runs the export; returns the message of the error it raised, L"" for
    // success, L"(abort)" for the silent abort.
    std::wstring Run(const TConvertJobItem& job);

    // After any export: no source is open any more, and the output file is
    // closed (it opens for exclusive writing).
    void ExpectReleased(const std::wstring& output);

    static testpattern::Pattern Video(int width, int height, int64_t frames, uint32_t rate = 25, uint32_t scale = 1);
    static void AddAudio(testpattern::Pattern& pattern, uint32_t rate, uint32_t channels, uint32_t bits, int64_t samples,
                         uint32_t scale = 1);

    TempDir dir;
    ScratchRegistry registry;
    std::unique_ptr<TRXPluginList> list;
    ExportHooks hooks;
    std::vector<std::wstring> statuses;
    int messagePumps = 0;
};

} // namespace tarnix::test
