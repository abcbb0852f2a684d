// Plug-ins named under Software\RXPlugin load by their full paths only: a
// relative value is noted in the list and never looked up in the current
// folder, where anyone may have left a library of that name. A plug-in's
// own libraries beside it still load.
#include "pluginhost/ERXFileError.h"
#include "PluginFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tarnix;
using namespace tarnix::test;

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void SetPluginValue(HKEY root, const std::wstring& path)
{
    ScopedRegKey key;
    ASSERT_EQ(RegCreateKeyExA(root, "Software\\RXPlugin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    const std::string ansi = Narrow(path);
    ASSERT_EQ(RegSetValueExA(key.get(), "plugin", 0, REG_SZ, reinterpret_cast<const BYTE*>(ansi.c_str()),
                             DWORD(ansi.size() + 1)),
              ERROR_SUCCESS);
}

// The current folder for the life of the object.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::wstring& folder)
    {
        wchar_t old[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, old);
        old_ = old;
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    }
    ~TCurrentFolder() { SetCurrentDirectoryW(old_.c_str()); }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    std::wstring old_;
};

// A downloads folder made the current folder, holding planted.rxp (the
// planted library, which marks its load) and a second copy elsewhere.
struct TPlantedPlugin {
    TPlantedPlugin() : folder(dir.File(L"Downloads"))
    {
        EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        EXPECT_TRUE(CreateDirectoryW(dir.File(L"plugins").c_str(), nullptr));
        for (const std::wstring& copy : {Planted(), Elsewhere()})
            EXPECT_TRUE(CopyFileW((BinDir() + L"fixtures\\planted.dll").c_str(), copy.c_str(), FALSE));
    }
    std::wstring Planted() const { return folder + L"\\planted.rxp"; }
    std::wstring Elsewhere() const { return dir.File(L"plugins\\planted.rxp"); }

    TempDir dir;
    std::wstring folder;
};

struct ValueCase {
    const wchar_t* Value;  // under Software\RXPlugin; the folder's planted.rxp is meant
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c) { return out << Narrow(c.Value); }

class RelativePluginValue : public testing::TestWithParam<ValueCase> {};

TEST_P(RelativePluginValue, IsNotedAndNothingIsLoadedFromTheCurrentFolder)
{
    TPlantedPlugin planted;
    const TCurrentFolder current(planted.folder);
    ScratchRegistry registry;
    SetPluginValue(registry.Key(), GetParam().Value);
    TRXPluginListConfig config;
    config.RegistryRoot = registry.Key();
    config.PluginDirectory = planted.dir.File(L"empty");
    TRXPluginList list(config);

    ASSERT_EQ(list.Count(), 1);
    TRXPluginListItem& entry = list.Items(0);
    EXPECT_EQ(entry.FileName(), GetParam().Value);
    EXPECT_FALSE(entry.IsUsable());
    EXPECT_EQ(entry.LastError(), L"Cannot Load File: Not a Full Path");
    EXPECT_THROW(list.Open(planted.folder + L"\\clip.fxa", RX_KIND_VIDEO), ERXFileError);
    EXPECT_FALSE(Exists(planted.Planted() + L".loaded"));
    EXPECT_EQ(GetModuleHandleW(L"planted.rxp"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Values, RelativePluginValue,
                         testing::Values(ValueCase{L"planted.rxp"}, ValueCase{L".\\planted.rxp"},
                                         ValueCase{L"..\\Downloads\\planted.rxp"}, ValueCase{L"Downloads\\..\\planted.rxp"}));

TEST(PluginPath, AnAbsoluteValueStillLoads)
{
    // The planted library at a full path is loaded (it is no plug-in: the
    // probe fails after the load), and a real plug-in at a full path works.
    TPlantedPlugin planted;
    const TCurrentFolder current(planted.folder);
    PluginFixtures f{L"alpha"};
    SetPluginValue(f.Registry(), planted.Elsewhere());
    TRXPluginList& list = f.List();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.Items(0).IsUsable());
    EXPECT_EQ(list.Items(0).LastError(), L"Tarnix Plug-In is Unavailable");
    EXPECT_TRUE(Exists(planted.Elsewhere() + L".loaded"));
    EXPECT_FALSE(Exists(planted.Planted() + L".loaded"));
    EXPECT_TRUE(list.Items(1).IsUsable());
    EXPECT_EQ(list.Items(1).GetSummary().Description, std::string("Fixture Alpha"));
}

TEST(PluginPath, TheConvertersListNotesARelativeValue)
{
    // The program's own list, over HKEY_CURRENT_USER as the converter reads it.
    TPlantedPlugin planted;
    const TCurrentFolder current(planted.folder);
    ScratchRegistry user;
    user.Redirect(HKEY_CURRENT_USER);
    SetPluginValue(HKEY_CURRENT_USER, L"planted.rxp");
    TRXPluginList& list = PluginList();
    bool noted = false;
    for (int i = 0; i < list.Count(); ++i) {
        TRXPluginListItem& entry = list.Items(i);
        if (entry.FileName() == L"planted.rxp") {
            noted = true;
            EXPECT_FALSE(entry.IsUsable());
            EXPECT_EQ(entry.LastError(), L"Cannot Load File: Not a Full Path");
        }
    }
    EXPECT_TRUE(noted);
    // The programs' folder holds the test-pattern plug-in, which still works.
    EXPECT_NE(list.BuildFilter(RX_KIND_VIDEO, L"%s", L"").find(L"*.tpat"), std::wstring::npos);
    EXPECT_FALSE(Exists(planted.Planted() + L".loaded"));
    DestroyPluginList();
}

struct DependencyCase {
    const char* Name;
    bool DependencyBesideIt;       // fxdep.dll beside withdep.rxp
    bool DependencyInCurrentFolder;  // fxdep.dll in the current folder
    bool Usable;
};

std::ostream& operator<<(std::ostream& out, const DependencyCase& c) { return out << c.Name; }

class PluginDependency : public testing::TestWithParam<DependencyCase> {};

TEST_P(PluginDependency, LoadsFromBesideThePluginOnly)
{
    const DependencyCase& c = GetParam();
    TempDir dir;
    const std::wstring plugins = dir.File(L"plugins"), current = dir.File(L"current");
    ASSERT_TRUE(CreateDirectoryW(plugins.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
    const std::wstring fixtures = BinDir() + L"fixtures\\";
    ASSERT_TRUE(CopyFileW((fixtures + L"withdep.rxp").c_str(), (plugins + L"\\withdep.rxp").c_str(), FALSE));
    if (c.DependencyBesideIt)
        ASSERT_TRUE(CopyFileW((fixtures + L"fxdep.dll").c_str(), (plugins + L"\\fxdep.dll").c_str(), FALSE));
    if (c.DependencyInCurrentFolder)
        ASSERT_TRUE(CopyFileW((fixtures + L"fxdep.dll").c_str(), (current + L"\\fxdep.dll").c_str(), FALSE));
    const TCurrentFolder folder(current);

    TRXPluginListConfig config;
    config.PluginDirectory = plugins;
    ScratchRegistry registry;
    config.RegistryRoot = registry.Key();
    TRXPluginList list(config);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).IsUsable(), c.Usable);
    if (c.Usable)
        EXPECT_EQ(list.Items(0).GetSummary().Description, std::string("Fixture With Dependency"));
    else
        EXPECT_EQ(list.Items(0).LastError(), L"Cannot Load File");
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginDependency,
                         testing::Values(DependencyCase{"beside", true, false, true},
                                         DependencyCase{"missing", false, false, false},
                                         DependencyCase{"only_in_the_current_folder", false, true, false}),
                         [](const testing::TestParamInfo<DependencyCase>& info) { return std::string(info.param.Name); });

} // namespace
