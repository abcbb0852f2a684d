// The fixture of the codec's tests under Wine: the codec registered, AVIFile
// initialised, the user's plug-in registry key replaced by a scratch key
// (the codec reads HKEY_CURRENT_USER\Software\RXPlugin as the converter
// does), and a converter plug-in list for writing the AVIs.
#pragma once

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tarnix::test {

class CodecFixture : public ::testing::Test {
protected:
    CodecFixture();
    ~CodecFixture() override;

    // The reference and the plain export of one source.
    struct Exports {
        std::wstring reference;
        std::wstring plain;
    };
    Exports Export(const std::wstring& source);

    TempDir dir;
    ScratchRegistry registry;
    std::unique_ptr<TRXPluginList> list;
};

} // namespace tarnix::test
