// The codec with plug-in libraries from the registry (as the converter
// finds them): the last few sources stay open while the frames name them,
// a repeated frame is a copy, and a plug-in that leaves the
// floating-point unit changed does not change the caller's. These are
// about the decoding in the player's own process (the InProcess setting):
// the tests read the plug-in's statistics and the floating-point unit of
// this process.
#include "CodecFixture.h"
#include "FixtureStats.h"
#include "TCodecInstance.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

class CodecPlugins : public CodecFixture {
protected:
    CodecPlugins() { SetCodecSetting(L"InProcess", 1); }

    // Names the fixture plug-in under HKEY_CURRENT_USER\Software\RXPlugin
    // (the test's scratch key) and loads it here too, for its statistics.
    FixtureStats* UsePlugin(const std::string& name)
    {
        const std::string path = BinDirA() + "fixtures\\" + name;
        ScopedRegKey key;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\RXPlugin", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  key.put(), nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key.get(), "fixture", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                 DWORD(path.size() + 1)),
                  ERROR_SUCCESS);
        library_.reset(LoadLibraryA(path.c_str()));
        if (!library_)
            return nullptr;
        const auto stats = reinterpret_cast<FixtureStatsFn>(reinterpret_cast<void*>(GetProcAddress(library_.get(), "fxStats")));
        return stats ? stats() : nullptr;
    }

    // Decodes frame `frame` of `source` (a 16x8 fixture picture, every byte
    // the frame number).
    LRESULT Decode(TDecoder& decoder, int64_t frame, const std::wstring& source, std::string& picture)
    {
        const std::string record = Record(frame, Narrow(source));
        return decoder.Decode(ReferenceFormat(kWidth, kHeight, DWORD(record.size())), record.data(),
                              RgbFormat(kWidth, kHeight, 24), picture);
    }

    static constexpr int kWidth = 16, kHeight = 8;
    ScopedModule library_;
};

TEST_F(CodecPlugins, TheSourceStaysOpenAndARepeatedFrameIsACopy)
{
    FixtureStats* stats = UsePlugin("probe.rxp");
    ASSERT_NE(stats, nullptr);
    const std::wstring a = dir.File(L"a.fxa"), b = dir.File(L"b.fxa");
    WriteFileBytes(a, "a");
    WriteFileBytes(b, "b");
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    std::string picture;

    ASSERT_EQ(Decode(decoder, 1, a, picture), ICERR_OK);
    EXPECT_EQ(picture, std::string(size_t(kWidth * 3 * kHeight), '\x01'));
    EXPECT_EQ(std::string(stats->LastOpened), Narrow(a));
    const int opens = stats->Opens, reads = stats->Reads;

    // The same frame again: a copy of the last picture, no read.
    ASSERT_EQ(Decode(decoder, 1, a, picture), ICERR_OK);
    EXPECT_EQ(picture, std::string(size_t(kWidth * 3 * kHeight), '\x01'));
    EXPECT_EQ(stats->Reads, reads);
    // Another frame of the same source: a read, no open.
    ASSERT_EQ(Decode(decoder, 3, a, picture), ICERR_OK);
    EXPECT_EQ(picture, std::string(size_t(kWidth * 3 * kHeight), '\x03'));
    EXPECT_EQ(stats->Reads, reads + 1);
    EXPECT_EQ(stats->Opens, opens);
    // Another path opens its source; back again, the first is still open
    // and its last picture still there: neither an open nor a read.
    ASSERT_EQ(Decode(decoder, 0, b, picture), ICERR_OK);
    EXPECT_EQ(stats->Opens, opens + 1);
    EXPECT_EQ(std::string(stats->LastOpened), Narrow(b));
    ASSERT_EQ(Decode(decoder, 3, a, picture), ICERR_OK);
    EXPECT_EQ(stats->Opens, opens + 1);
    EXPECT_EQ(stats->Reads, reads + 2);
    EXPECT_EQ(picture, std::string(size_t(kWidth * 3 * kHeight), '\x03'));
    ASSERT_EQ(Decode(decoder, 1, b, picture), ICERR_OK);
    EXPECT_EQ(picture, std::string(size_t(kWidth * 3 * kHeight), '\x01'));
    EXPECT_EQ(stats->Opens, opens + 1);

    // The instance keeps the last few sources: one more than it keeps
    // closes the one used longest ago (a), which opens again when named.
    const int closes = stats->Closes;
    std::vector<std::wstring> more;
    for (size_t i = 2; i < 1 + codec::TCodecInstance::kKeptSources; ++i) {
        more.push_back(dir.File(L"s" + std::to_wstring(i) + L".fxa"));
        WriteFileBytes(more.back(), "s");
    }
    // b stays the most recent but one; a falls out with the last of them.
    for (size_t i = 0; i + 1 < more.size(); ++i)
        ASSERT_EQ(Decode(decoder, 0, more[i], picture), ICERR_OK);
    EXPECT_EQ(stats->Closes, closes);
    ASSERT_EQ(Decode(decoder, 2, b, picture), ICERR_OK);
    ASSERT_EQ(Decode(decoder, 0, more.back(), picture), ICERR_OK);
    EXPECT_EQ(stats->Closes, closes + 1);
    const int opensBefore = stats->Opens;
    ASSERT_EQ(Decode(decoder, 2, b, picture), ICERR_OK);
    EXPECT_EQ(stats->Opens, opensBefore);
    ASSERT_EQ(Decode(decoder, 3, a, picture), ICERR_OK);
    EXPECT_EQ(stats->Opens, opensBefore + 1);
    EXPECT_EQ(std::string(stats->LastOpened), Narrow(a));
    EXPECT_EQ(picture, std::string(size_t(kWidth * 3 * kHeight), '\x03'));
}

TEST_F(CodecPlugins, APluginThatChangesTheFloatingPointUnitDoesNotChangeTheCallers)
{
    ASSERT_NE(UsePlugin("probe.rxp"), nullptr);  // leaves its own x87 control word after every read
    const std::wstring a = dir.File(L"fpu.fxa");
    WriteFileBytes(a, "a");
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    const unsigned original = _controlfp(0, 0);
    _controlfp(_PC_53 | _RC_UP, _MCW_PC | _MCW_RC);
    const unsigned callers = _controlfp(0, 0);
    std::string picture;
    const LRESULT first = Decode(decoder, 2, a, picture);
    const LRESULT second = Decode(decoder, 4, a, picture);
    const unsigned after = _controlfp(0, 0);
    _controlfp(original, _MCW_PC | _MCW_RC);
    EXPECT_EQ(first, ICERR_OK);
    EXPECT_EQ(second, ICERR_OK);
    EXPECT_EQ(after, callers);
}

// The codec, a guest in the player's process, loads plug-ins named under
// Software\RXPlugin by their full paths only: a relative value is never
// looked up in the player's current folder.
struct PlantedValueCase {
    const char* Name;
    bool Relative;  // the value is "planted.rxp", else the planted copy's full path
    bool Loaded;
};

void PrintTo(const PlantedValueCase& c, std::ostream* out) { *out << c.Name; }

class CodecPlantedPlugin : public CodecPlugins, public testing::WithParamInterface<PlantedValueCase> {};

TEST_P(CodecPlantedPlugin, OnlyAFullPathIsLoaded)
{
    const PlantedValueCase& c = GetParam();
    const std::wstring folder = dir.File(L"Downloads");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring planted = folder + L"\\planted.rxp";
    ASSERT_TRUE(CopyFileW((BinDir() + L"fixtures\\planted.dll").c_str(), planted.c_str(), FALSE));
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

    const std::string value = c.Relative ? "planted.rxp" : Narrow(planted);
    ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\RXPlugin", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key.get(), "planted", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD(value.size() + 1)),
              ERROR_SUCCESS);
    const std::wstring source = dir.File(L"clip.fxa");
    WriteFileBytes(source, "a");
    {
        TDecoder decoder;
        ASSERT_TRUE(decoder.Handle());
        std::string picture;
        Decode(decoder, 0, source, picture);  // no plug-in takes it: an error picture
    }
    SetCurrentDirectoryW(old);
    EXPECT_EQ(GetFileAttributesW((planted + L".loaded").c_str()) != INVALID_FILE_ATTRIBUTES, c.Loaded);
}

INSTANTIATE_TEST_SUITE_P(Values, CodecPlantedPlugin,
                         testing::Values(PlantedValueCase{"relative", true, false},
                                         PlantedValueCase{"full_path", false, true}),
                         [](const testing::TestParamInfo<PlantedValueCase>& info) { return std::string(info.param.Name); });

// A guest changes nothing process-wide: after the codec has built its
// plug-in list and decoded in the player's process, the player's own
// library search is as it was (the current folder still searched for a
// name without a path, as a process that never restricted it does).
TEST_F(CodecPlugins, TheLibrarySearchOfThePlayerStaysAsItWas)
{
    ASSERT_NE(UsePlugin("probe.rxp"), nullptr);
    const std::wstring folder = dir.File(L"player");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((BinDir() + L"fixtures\\planted.dll").c_str(), (folder + L"\\playerown.dll").c_str(), FALSE));
    const std::wstring source = dir.File(L"a.fxa");
    WriteFileBytes(source, "a");
    {
        TDecoder decoder;
        ASSERT_TRUE(decoder.Handle());
        std::string picture;
        ASSERT_EQ(Decode(decoder, 1, source, picture), ICERR_OK);
    }
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const ScopedModule own(LoadLibraryW(L"playerown.dll"));
    SetCurrentDirectoryW(old);
    EXPECT_TRUE(own);
}

} // namespace
} // namespace tarnix::test
