// The plug-in list over real plug-in libraries: scanning, probing, sorting,
// the open dialog's filter, and opening sources.
#include "pluginhost/ERXFileError.h"
#include "PluginFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace tarnix;
using namespace tarnix::test;

namespace {

void SetString(HKEY root, const char* name, const std::wstring& path, DWORD type = REG_SZ)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, "Software\\RXPlugin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string ansi = Narrow(path);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(ansi.c_str()),
                             static_cast<DWORD>(ansi.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetDword(HKEY root, const char* name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, "Software\\RXPlugin", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::wstring Upper(std::wstring s)
{
    CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// A plug-in built into the test: a class entry. It claims *.cls files and
// opens any file that exists.
int g_classOpens = 0;
TRX_Result WINAPI ClassOpen(const char* name, TRX_Handle* handle)
{
    ++g_classOpens;
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
        return 1;
    static int token;
    *handle = &token;
    return 0;
}
TRX_Result WINAPI ClassClose(TRX_Handle) { return 0; }
TRX_Result WINAPI ClassSummary(TRX_Handle, TRX_SourceSummary* s)
{
    s->StreamKinds = RX_KIND_VIDEO;
    return 0;
}
TRX_Result WINAPI ClassFormat(TRX_Handle, uint32_t kind, void* format)
{
    auto* v = static_cast<TRX_VideoFormat*>(format);
    v->FrameCount = 1;
    v->Rate = v->Scale = 1;
    v->Width = v->Height = 2;
    v->BitCount = 24;
    return kind == RX_KIND_VIDEO ? 0 : 1;
}
TRX_Result WINAPI ClassRead(TRX_Handle, uint32_t, void*) { return 0; }
TRX_Result WINAPI ClassInfo(TRX_PluginSummary* s)
{
    s->StreamKinds = RX_KIND_VIDEO;
    strcpy(s->Description, "Zz Built-in");
    strcpy(s->FileFilter, "Built-in (*.cls)|*.cls");
    return 0;
}
TRX_Result WINAPI ClassEntries(TRX_PluginEntries* e)
{
    e->OpenSource = ClassOpen;
    e->CloseSource = ClassClose;
    e->GetSourceSummary = ClassSummary;
    e->GetStreamFormat = ClassFormat;
    e->ReadStream = ClassRead;
    return 0;
}
const TRX_PluginClass kClass = {ClassInfo, ClassEntries, nullptr, {0, 0xFF, 0xFF, 0xFF, 0xFF}, "TEST", "test"};

} // namespace

TEST(PluginListScan, RegistryFirstThenDirectoryAndOneEntryPerPath)
{
    PluginFixtures f{L"alpha", L"beta"};
    // The registry names beta in another case: the directory's beta is the
    // same file and gives no second entry.
    SetString(f.Registry(), "b", Upper(f.PathOf(L"beta")));
    SetString(f.Registry(), "x", f.PathOf(L"alpha"), REG_EXPAND_SZ);
    TRXPluginList& list = f.List();
    ASSERT_EQ(list.Count(), 2);
    std::vector<std::wstring> names{list.Items(0).FileName(), list.Items(1).FileName()};
    // Registry order is the key's enumeration order; both come before the
    // directory's own files, which add nothing new here.
    EXPECT_TRUE((names == std::vector<std::wstring>{Upper(f.PathOf(L"beta")), f.PathOf(L"alpha")}) ||
                (names == std::vector<std::wstring>{f.PathOf(L"alpha"), Upper(f.PathOf(L"beta"))}));
    EXPECT_TRUE(list.Items(0).IsLibrary());
    // Nothing is loaded by the scan.
    EXPECT_EQ(list.Items(0).LoadCount(), 0);
    EXPECT_FALSE(list.Items(0).IsLoaded());
}

TEST(PluginListScan, TwoSpellingsOfOneFileGiveTwoEntries)
{
    PluginFixtures f{L"alpha"};
    std::wstring other = f.Dir().Path() + L"\\.\\alpha.rxp";
    SetString(f.Registry(), "a", other);
    TRXPluginList& list = f.List();
    EXPECT_EQ(list.Count(), 2);
}

TEST(PluginListScan, RegistryValueWithoutDataAndMissingFilesAreEntriesThatFailQuietly)
{
    PluginFixtures f;
    SetString(f.Registry(), "empty", L"");
    SetString(f.Registry(), "missing", f.Dir().File(L"nothere.rxp"));
    TRXPluginList& list = f.List();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.Items(1).IsUsable());
    EXPECT_EQ(list.Items(1).LastError(), L"Cannot Load File");
    EXPECT_EQ(list.BuildFilter(RX_KIND_VIDEO, L"Movie Files (%s)|%s", L""), L"");
}

TEST(PluginListScan, NonStringValueFailsTheListAndTheAccessorTriesAgain)
{
    PluginFixtures f;
    SetDword(f.Registry(), "bad", 7);
    TRXPluginListConfig config;
    config.RegistryRoot = f.Registry();
    config.PluginDirectory = f.Dir().Path();
    try {
        TRXPluginList list(config);
        FAIL() << "the list was created";
    } catch (const tarnix::Error& e) {
        EXPECT_EQ(e.Message(), L"'bad' のデータ型が不正です");
    }

    // The program's accessor reads HKEY_CURRENT_USER: point it at the
    // scratch key for this process.
    ScratchRegistry user;
    user.Redirect(HKEY_CURRENT_USER);
    SetDword(HKEY_CURRENT_USER, "bad", 7);
    EXPECT_THROW(PluginList(), tarnix::Error);
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\RXPlugin", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "bad");
    RegCloseKey(key);
    TRXPluginList& list = PluginList();
    EXPECT_EQ(&list, &PluginList());
    // The programs' own directory holds the test-pattern plug-in.
    EXPECT_NE(list.BuildFilter(RX_KIND_VIDEO, L"%s", L"").find(L"*.tpat"), std::wstring::npos);
    DestroyPluginList();
}

TEST(PluginListProbe, FailuresBecomeLastErrorAndTheEntryIsLeftOut)
{
    PluginFixtures f{L"noinfo", L"infofail", L"nofunc", L"alpha"};
    tarnix::test::WriteFileBytes(f.Dir().File(L"notadll.rxp"), "MZ but not really");
    TRXPluginList& list = f.List();
    ASSERT_EQ(list.Count(), 5);
    std::map<std::wstring, std::wstring> errors;
    for (int i = 0; i < list.Count(); ++i) {
        TRXPluginListItem& item = list.Items(i);
        std::wstring name = item.FileName().substr(item.FileName().rfind(L'\\') + 1);
        errors[name] = item.IsUsable() ? L"usable" : item.LastError();
        EXPECT_FALSE(item.IsLoaded()) << Narrow(name);  // probing loads and releases
    }
    EXPECT_EQ(errors[L"noinfo.rxp"], L"Tarnix Plug-In is Unavailable");
    EXPECT_EQ(errors[L"infofail.rxp"], L"Tarnix Plug-In is Unavailable");
    EXPECT_EQ(errors[L"nofunc.rxp"], L"Tarnix Plug-In is Unavailable");
    EXPECT_EQ(errors[L"notadll.rxp"], L"Cannot Load File");
    EXPECT_EQ(errors[L"alpha.rxp"], L"usable");

    // Unusable entries sort behind, are absent from the filter and never
    // tried by Open.
    std::vector<std::string> order = ProbingOrder(list);
    EXPECT_EQ(order[0], "Fixture Alpha");
    EXPECT_EQ(list.BuildFilter(RX_KIND_VIDEO, L"Movie Files (%s)|%s", L""),
              L"Movie Files (*.fxa)|*.fxa|Alpha (*.fxa)|*.fxa");
    for (int i = 0; i < list.Count(); ++i) {
        if (!list.Items(i).IsUsable()) {
            EXPECT_THROW(list.Items(i).GetSummary(), ERXFileError);
            EXPECT_THROW(list.Items(i).GetPatterns(), ERXFileError);
        }
    }
}

TEST(PluginListProbe, ProbesOnceAndRemembers)
{
    PluginFixtures f{L"alpha"};
    TRXPluginList& list = f.List();
    EXPECT_TRUE(list.Items(0).Probe());
    // With the library gone from disk a new probe would fail: the outcome
    // is remembered instead.
    ASSERT_TRUE(DeleteFileW(f.PathOf(L"alpha").c_str()));
    EXPECT_TRUE(list.Items(0).Probe());
    EXPECT_STREQ(list.Items(0).GetSummary().Description, "Fixture Alpha");
}

TEST(PluginListSort, OrderFollowsPriorityCatchAllKindAndDescription)
{
    // bfone "BF 1", bftwo "BF 2", catchall sorts behind them, "fixture beta"
    // and "Fixture Alpha" by description ignoring case; the class entry
    // "Zz Built-in" at priority 0 comes before the libraries without a
    // catch-all; an unusable library comes last.
    PluginFixtures f{L"catchall", L"beta", L"bftwo", L"alpha", L"bfone", L"infofail"};
    TRXPluginList& list = f.List({{kClass, 0}});
    EXPECT_EQ(ProbingOrder(list), (std::vector<std::string>{"Zz Built-in", "BF 1", "BF 2", "Fixture Alpha",
                                                            "fixture beta", "Fixture Catch-All", "(unusable)"}));
}

TEST(PluginListSort, HigherPriorityFirstAndClassEntriesLoadThroughTheirRecord)
{
    PluginFixtures f{L"alpha"};
    TRXPluginList& list = f.List({{kClass, -1}});
    EXPECT_EQ(ProbingOrder(list), (std::vector<std::string>{"Fixture Alpha", "Zz Built-in"}));
    TRXPluginListItem& builtIn = list.Sorted(1);
    EXPECT_FALSE(builtIn.IsLibrary());
    EXPECT_EQ(builtIn.GetPatterns(), std::vector<std::wstring>{L"*.cls"});

    PluginFixtures g{L"alpha"};
    EXPECT_EQ(ProbingOrder(g.List({{kClass, 1}})), (std::vector<std::string>{"Zz Built-in", "Fixture Alpha"}));
}

TEST(PluginListFilter, BuildsTheOpenDialogFilter)
{
    struct Case {
        std::initializer_list<const wchar_t*> fixtures;
        uint32_t kinds;
        const wchar_t* extra;
        const wchar_t* expected;
    } cases[] = {
        // The second plug-in's *.AVI differs only in case from the first's.
        {{L"bfone", L"bftwo"}, RX_KIND_VIDEO, L"",
         L"Movie Files (*.avi;*.mpg)|*.avi;*.mpg|One (*.avi)|*.avi|Two (*.mpg;*.AVI)|*.mpg;*.AVI"},
        // An empty filter text adds an empty part.
        {{L"alpha", L"emptyfilter"}, RX_KIND_VIDEO, L"", L"Movie Files (*.fxa)|*.fxa|Alpha (*.fxa)|*.fxa|"},
        // Kinds: beta offers audio only.
        {{L"alpha", L"beta"}, RX_KIND_VIDEO, L"", L"Movie Files (*.fxa)|*.fxa|Alpha (*.fxa)|*.fxa"},
        {{L"alpha", L"beta"}, RX_KIND_AUDIO, L"All (*.*)|*.*",
         L"Movie Files (*.fxa;*.fxb)|*.fxa;*.fxb|Alpha (*.fxa)|*.fxa|Beta (*.fxb; *.FXA ;)| *.fxb ; *.FXA "
         L";|Trailing|All (*.*)|*.*"},
        // Nothing usable: the extra part alone, or nothing.
        {{L"noinfo"}, RX_KIND_VIDEO, L"", L""},
        {{}, RX_KIND_VIDEO, L"All (*.*)|*.*", L"All (*.*)|*.*"},
    };
    for (const Case& c : cases) {
        PluginFixtures f(c.fixtures);
        EXPECT_EQ(f.List().BuildFilter(c.kinds, L"Movie Files (%s)|%s", c.extra), c.expected);
    }
}

TEST(PluginListOpen, ByExtensionFirstThenAnyPluginOfTheGroup)
{
    PluginFixtures f{L"alpha", L"beta", L"catchall"};
    TRXPluginList& list = f.List();
    struct Case {
        const wchar_t* file;
        uint32_t kinds;
        const char* openedBy;
    } cases[] = {
        {L"a.fxa", RX_KIND_VIDEO, "Fixture Alpha"},
        {L"b.fxb", RX_KIND_AUDIO, "fixture beta"},
        // beta claims .fxb but has no video: the second pass takes the first
        // plug-in of the group that offers video.
        {L"c.fxb", RX_KIND_VIDEO, "Fixture Alpha"},
        // No extension: straight to the second pass.
        {L"noextension", RX_KIND_AUDIO, "Fixture Alpha"},
        {L"d.unknown", RX_KIND_VIDEO, "Fixture Alpha"},
    };
    for (const Case& c : cases) {
        TRXFilePtr file = list.Open(f.Source(c.file), c.kinds);
        ASSERT_TRUE(file);
        EXPECT_STREQ(file->Entry().GetSummary().Description, c.openedBy) << Narrow(c.file);
    }
    EXPECT_EQ(list.OpenFileCount(), 0);
}

TEST(PluginListOpen, HigherPriorityGroupWinsEvenWithoutPatternMatch)
{
    PluginFixtures f{L"alpha"};
    TRXPluginList& list = f.List({{kClass, -1}});
    // alpha's group (priority 0) takes the .cls file in its second pass.
    TRXFilePtr file = list.Open(f.Source(L"x.cls"), RX_KIND_VIDEO);
    EXPECT_TRUE(file->Entry().IsLibrary());
    file.reset();
    // A file that alpha refuses (missing) falls to the class entry's group,
    // which refuses it too.
    g_classOpens = 0;
    EXPECT_THROW(list.Open(f.Dir().File(L"missing.cls"), RX_KIND_VIDEO), ERXFileError);
    EXPECT_EQ(g_classOpens, 1);
}

TEST(PluginListOpen, RefusalsAndFaultsMoveTheSearchOn)
{
    struct Case {
        const wchar_t* failing;
        int closes;  // CloseSource calls the failing plug-in gets
    } cases[] = {
        {L"nullhandle", 0},
        {L"openfault", 0},
        {L"formatfail", 1},  // its handle is closed again
    };
    for (const Case& c : cases) {
        PluginFixtures f{c.failing, L"catchall"};
        FixtureStats& stats = f.Stats(c.failing);
        TRXPluginList& list = f.List();
        // The failing plug-in claims *.fxa and is tried first; the catch-all
        // takes the file in the second pass.
        TRXFilePtr file = list.Open(f.Source(L"movie.fxa"), RX_KIND_VIDEO | RX_KIND_AUDIO);
        EXPECT_STREQ(file->Entry().GetSummary().Description, "Fixture Catch-All") << Narrow(c.failing);
        EXPECT_EQ(stats.Opens, 1) << Narrow(c.failing);
        EXPECT_EQ(stats.Closes, c.closes) << Narrow(c.failing);
        // The refusing plug-in's load was given back.
        for (int i = 0; i < list.Count(); ++i) {
            if (list.Items(i).FileName() == f.PathOf(c.failing)) {
                EXPECT_EQ(list.Items(i).LoadCount(), 0);
            }
        }
    }
}

TEST(PluginListOpen, NoPluginTakesTheFile)
{
    PluginFixtures f{L"nullhandle", L"openfault"};
    TRXPluginList& list = f.List();
    std::wstring path = f.Source(L"movie.fxa");
    try {
        list.Open(L"  " + path + L" \t", RX_KIND_VIDEO);
        FAIL();
    } catch (const ERXFileError& e) {
        EXPECT_EQ(e.Message(), L"ファイル " + path + L" は開けません");
    }
    PluginFixtures none;
    EXPECT_THROW(none.List().Open(none.Source(L"a.fxa"), RX_KIND_VIDEO), ERXFileError);
}

TEST(PluginListOpen, ClosingFaultIsIgnored)
{
    PluginFixtures f{L"closefault"};
    FixtureStats& stats = f.Stats(L"closefault");
    TRXPluginList& list = f.List();
    TRXFilePtr file = list.Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    EXPECT_EQ(list.Items(0).LoadCount(), 1);
    file.reset();
    EXPECT_EQ(stats.Closes, 1);
    EXPECT_EQ(list.Items(0).LoadCount(), 0);
    EXPECT_EQ(list.OpenFileCount(), 0);
    // And the plug-in can be used again.
    TRXFilePtr again = list.Open(f.Source(L"b.fxa"), RX_KIND_VIDEO);
    EXPECT_TRUE(again);
}

TEST(PluginListOpen, SamePathSharesOneObjectUntilTheLastHolderIsDone)
{
    PluginFixtures f{L"alpha"};
    FixtureStats& stats = f.Stats(L"alpha");
    TRXPluginList& list = f.List();
    std::wstring path = f.Source(L"shared.fxa");
    TRXFilePtr first = list.Open(path, RX_KIND_VIDEO);
    TRXFilePtr second = list.Open(L" " + Upper(path) + L" ", RX_KIND_AUDIO);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->OpenCount(), 2);
    EXPECT_EQ(stats.Opens, 1);
    first.reset();
    ASSERT_EQ(list.OpenFileCount(), 1);
    TRX_FrameRequest request{RX_SIZE_FRAME_REQUEST, 0, nullptr, 0};
    std::vector<uint8_t> picture(16 * 3 * 8);
    request.Buffer = picture.data();
    request.Pitch = 16 * 3;
    EXPECT_EQ(second->Read(RX_KIND_VIDEO, &request, 0), 0);  // still alive
    second.reset();
    EXPECT_EQ(list.OpenFileCount(), 0);
    EXPECT_EQ(stats.Closes, 1);
    EXPECT_EQ(list.Items(0).LoadCount(), 0);
}

TEST(PluginListOpen, OpenFileLackingTheKindsIsRefused)
{
    PluginFixtures f{L"beta"};  // audio only
    TRXPluginList& list = f.List();
    std::wstring path = f.Source(L"a.fxb");
    TRXFilePtr audio = list.Open(path, RX_KIND_AUDIO);
    EXPECT_THROW(list.Open(path, RX_KIND_VIDEO), ERXFileError);
    EXPECT_EQ(audio->OpenCount(), 1);
}

TEST(PluginListOpen, ListFreesWhatIsStillOpen)
{
    PluginFixtures f{L"alpha"};
    FixtureStats& stats = f.Stats(L"alpha");
    TRXPluginList& list = f.List();
    TRXFilePtr a = list.Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    TRXFilePtr b = list.Open(f.Source(L"b.fxa"), RX_KIND_VIDEO);
    TRXFile* const file = a.get();
    EXPECT_EQ(a.release(), file);
    EXPECT_FALSE(a);
    b.release();

    // A released open still shares the file with later holders, whose
    // give-back does not close it.
    TRXFilePtr later = list.Open(f.Source(L"a.fxa"), RX_KIND_VIDEO);
    EXPECT_EQ(later.get(), file);
    EXPECT_EQ(later->OpenCount(), 2);
    EXPECT_EQ(stats.Opens, 2);
    later.reset();
    EXPECT_EQ(list.OpenFileCount(), 2);
    EXPECT_EQ(stats.Closes, 0);

    f.DropList();
    EXPECT_EQ(stats.Closes, 2);
}

TEST(PluginListOpen, MovedHolderGivesTheOpenBackOnce)
{
    PluginFixtures f{L"alpha"};
    FixtureStats& stats = f.Stats(L"alpha");
    std::vector<TRXFilePtr> holders;  // its growth moves the first holder
    for (const wchar_t* name : {L"a.fxa", L"b.fxa", L"c.fxa"})
        holders.push_back(f.List().Open(f.Source(name), RX_KIND_VIDEO));
    EXPECT_EQ(stats.Closes, 0);
    TRXFilePtr moved = std::move(holders[0]);
    EXPECT_FALSE(holders[0]);
    EXPECT_EQ(moved->OpenCount(), 1);
    moved = std::move(holders[1]);  // gives a.fxa back
    EXPECT_EQ(stats.Closes, 1);
    EXPECT_EQ(f.List().OpenFileCount(), 2);
    holders.clear();
    moved.reset();
    EXPECT_EQ(stats.Closes, 3);
    EXPECT_EQ(f.List().OpenFileCount(), 0);
}

TEST(PluginListOpen, PathOutsideTheCodePageGoesInItsShortForm)
{
    PluginFixtures f{L"alpha"};
    FixtureStats& stats = f.Stats(L"alpha");
    TRXPluginList& list = f.List();
    std::wstring path = f.Source(L"\x6620\x753b.fxa");  // 映画.fxa
    TRXFilePtr file = list.Open(path, RX_KIND_VIDEO);
    EXPECT_EQ(file->FileName, path);
    // Whatever the plug-in got names the same, existing file.
    EXPECT_EQ(std::string(stats.LastOpened), file->AnsiFileName);
    EXPECT_EQ(std::string(stats.LastOpened).find('?'), std::string::npos);
    EXPECT_NE(GetFileAttributesA(stats.LastOpened), INVALID_FILE_ATTRIBUTES);
}
