// The registry store below a scratch root key: what it reads from every
// shape of stored data, and the exact values it writes.
#include "RegistryValues.h"
#include "SpeakerStore.h"
#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

#include <functional>

using namespace speakerset;
using namespace speakerset::test;
using tarnix::test::ScratchRegistry;

namespace {

TRawValue Raw(DWORD type, std::string bytes) { return {type, std::move(bytes)}; }

struct ReadCase {
    const char* name;
    std::function<void(HKEY root)> setUp;
    TSpeakerPair expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class SpeakerStoreRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SpeakerStoreRead, ReadsThePair)
{
    ScratchRegistry reg;
    GetParam().setUp(reg.Key());
    EXPECT_EQ(TSpeakerStore(reg.Key()).Read(), GetParam().expected);
}

const std::string kFourBytes3("\x03\x00\x00\x00", 4);

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerStoreRead,
    testing::Values(
        ReadCase{"NoKey", [](HKEY) {}, {1, 1}},
        ReadCase{"OnlyTheParentKey",
                 [](HKEY root) {
                     tarnix::ScopedRegKey k;
                     RegCreateKeyExA(root, "SOFTWARE\\InterVideo\\Common", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     k.put(), nullptr);
                 },
                 {1, 1}},
        ReadCase{"EmptyKey",
                 [](HKEY root) { SetAudioDecValue(root, "Other", DwordValue(5)); },
                 {0, 0}},
        ReadCase{"BothDwords", [](HKEY root) { SetAudioDecPair(root, 4, 3); }, {4, 3}},
        ReadCase{"AllThirtyTwoBits", [](HKEY root) { SetAudioDecPair(root, 0xFFFFFFFF, 0x80000001); },
                 {0xFFFFFFFF, 0x80000001}},
        ReadCase{"AudioChanMissing",
                 [](HKEY root) { SetAudioDecValue(root, "AUDIO", DwordValue(6)); },
                 {6, 0}},
        ReadCase{"AudioAsString",
                 [](HKEY root) {
                     SetAudioDecValue(root, "AUDIO", Raw(REG_SZ, std::string("4\0", 2)));
                     SetAudioDecValue(root, "AUDIOCHAN", DwordValue(3));
                 },
                 {0, 3}},
        ReadCase{"AudioChanAsBinaryOfFourBytes",
                 [](HKEY root) {
                     SetAudioDecValue(root, "AUDIO", DwordValue(4));
                     SetAudioDecValue(root, "AUDIOCHAN", Raw(REG_BINARY, kFourBytes3));
                 },
                 {4, 0}},
        ReadCase{"AudioBigEndian",
                 [](HKEY root) {
                     SetAudioDecValue(root, "AUDIO", Raw(REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\x04", 4)));
                     SetAudioDecValue(root, "AUDIOCHAN", DwordValue(3));
                 },
                 {0, 3}},
        ReadCase{"AudioAsQword",
                 [](HKEY root) {
                     SetAudioDecValue(root, "AUDIO", Raw(REG_QWORD, std::string("\x04\0\0\0\0\0\0\0", 8)));
                     SetAudioDecValue(root, "AUDIOCHAN", DwordValue(3));
                 },
                 {0, 3}},
        // REG_DWORD is only a label: the registry keeps whatever length was
        // set. A short or long one is not a number of this key.
        ReadCase{"DwordOfTwoBytes",
                 [](HKEY root) {
                     SetAudioDecValue(root, "AUDIO", Raw(REG_DWORD, std::string("\x04\x00", 2)));
                     SetAudioDecValue(root, "AUDIOCHAN", DwordValue(3));
                 },
                 {0, 3}},
        ReadCase{"DwordOfEightBytes",
                 [](HKEY root) {
                     SetAudioDecValue(root, "AUDIO", DwordValue(4));
                     SetAudioDecValue(root, "AUDIOCHAN", Raw(REG_DWORD, std::string("\x03\0\0\0\0\0\0\0", 8)));
                 },
                 {4, 0}},
        ReadCase{"NamesAreCaseInsensitive",
                 [](HKEY root) {
                     SetAudioDecValue(root, "audio", DwordValue(5));
                     SetAudioDecValue(root, "AudioChan", DwordValue(4));
                 },
                 {5, 4}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(SpeakerStoreWrite, CreatesTheKeyWithTwoFourByteDwords)
{
    ScratchRegistry reg;
    ASSERT_FALSE(AudioDecKeyExists(reg.Key()));
    EXPECT_TRUE(TSpeakerStore(reg.Key()).Write({0x01020304, 0xA0B0C0D0}));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "AUDIO"), Raw(REG_DWORD, "\x04\x03\x02\x01"));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "AUDIOCHAN"), Raw(REG_DWORD, "\xD0\xC0\xB0\xA0"));
    EXPECT_EQ(AudioDecValueNames(reg.Key()), (std::vector<std::string>{"AUDIO", "AUDIOCHAN"}));
}

TEST(SpeakerStoreWrite, ReplacesValuesOfOtherTypesAndKeepsOtherValues)
{
    ScratchRegistry reg;
    SetAudioDecValue(reg.Key(), "AUDIO", Raw(REG_SZ, std::string("stereo\0", 7)));
    SetAudioDecValue(reg.Key(), "AUDIOCHAN", Raw(REG_DWORD, std::string("\x01\x00", 2)));
    SetAudioDecValue(reg.Key(), "Volume", DwordValue(77));
    EXPECT_TRUE(TSpeakerStore(reg.Key()).Write({6, 7}));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "AUDIO"), DwordValue(6));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "AUDIOCHAN"), DwordValue(7));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "Volume"), DwordValue(77));
}

// The key as it stands right after each value is set: "AUDIO" must be
// there with its new value while "AUDIOCHAN" is still the old one.
struct Snapshot {
    std::string justWritten;
    std::optional<TRawValue> audio;
    std::optional<TRawValue> audioChan;
};

std::vector<Snapshot> WriteAndWatch(HKEY root, TSpeakerPair pair)
{
    std::vector<Snapshot> seen;
    TSpeakerStore store(root);
    store.SetValueWrittenHook([&](const char* name) {
        seen.push_back({name, GetAudioDecValue(root, "AUDIO"), GetAudioDecValue(root, "AUDIOCHAN")});
    });
    EXPECT_TRUE(store.Write(pair));
    return seen;
}

TEST(SpeakerStoreWrite, SetsAudioBeforeAudioChanOnANewKey)
{
    ScratchRegistry reg;
    std::vector<Snapshot> seen = WriteAndWatch(reg.Key(), {4, 3});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].justWritten, "AUDIO");
    EXPECT_EQ(seen[0].audio, DwordValue(4));
    EXPECT_EQ(seen[0].audioChan, std::nullopt);
    EXPECT_EQ(seen[1].justWritten, "AUDIOCHAN");
    EXPECT_EQ(seen[1].audioChan, DwordValue(3));
}

TEST(SpeakerStoreWrite, SetsAudioBeforeAudioChanOnAnExistingKey)
{
    ScratchRegistry reg;
    SetAudioDecPair(reg.Key(), 0, 0);
    std::vector<Snapshot> seen = WriteAndWatch(reg.Key(), {5, 4});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].justWritten, "AUDIO");
    EXPECT_EQ(seen[0].audio, DwordValue(5));
    EXPECT_EQ(seen[0].audioChan, DwordValue(0));
    EXPECT_EQ(seen[1].audio, DwordValue(5));
    EXPECT_EQ(seen[1].audioChan, DwordValue(4));
}

TEST(SpeakerStoreWrite, ReportsAKeyItMayNotWriteAndChangesNothing)
{
    ScratchRegistry reg;
    SetAudioDecPair(reg.Key(), 4, 3);
    TDeniedKeyAccess denied(reg.Key(), kAudioDecKeyPath, KEY_SET_VALUE);
    EXPECT_FALSE(TSpeakerStore(reg.Key()).Write({6, 7}));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "AUDIO"), DwordValue(4));
    EXPECT_EQ(GetAudioDecValue(reg.Key(), "AUDIOCHAN"), DwordValue(3));
}

TEST(SpeakerStoreWrite, ReportsAKeyItCannotCreate)
{
    ScratchRegistry reg;
    // Below a volatile key only volatile keys can be made; the store makes
    // its key non-volatile, so the creation fails.
    tarnix::ScopedRegKey volatileRoot;
    ASSERT_EQ(RegCreateKeyExA(reg.Key(), "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              volatileRoot.put(), nullptr),
              ERROR_SUCCESS);
    EXPECT_FALSE(TSpeakerStore(volatileRoot.get()).Write({6, 7}));
    EXPECT_FALSE(AudioDecKeyExists(volatileRoot.get()));
}

// Each refusal the registry gives, made for real: the store tells which
// result it got and where (the key, or the value that failed).
TEST(SpeakerStoreWrite, TellsWhatRefusedTheWrite)
{
    {
        SCOPED_TRACE("a key it may not write");
        ScratchRegistry reg;
        SetAudioDecPair(reg.Key(), 4, 3);
        TDeniedKeyAccess denied(reg.Key(), kAudioDecKeyPath, KEY_SET_VALUE);
        TSpeakerStore::TWriteFailure failure;
        EXPECT_FALSE(TSpeakerStore(reg.Key()).Write({6, 7}, &failure));
        EXPECT_EQ(failure.Error, ERROR_ACCESS_DENIED);
        EXPECT_EQ(failure.ValueName, nullptr);
    }
    {
        SCOPED_TRACE("a key it cannot create");
        ScratchRegistry reg;
        tarnix::ScopedRegKey volatileRoot;
        ASSERT_EQ(RegCreateKeyExA(reg.Key(), "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  volatileRoot.put(), nullptr),
                  ERROR_SUCCESS);
        TSpeakerStore::TWriteFailure failure;
        EXPECT_FALSE(TSpeakerStore(volatileRoot.get()).Write({6, 7}, &failure));
        EXPECT_EQ(failure.Error, ERROR_CHILD_MUST_BE_VOLATILE);
        EXPECT_EQ(failure.ValueName, nullptr);
    }
    {
        // Another program deletes the key between the two values: the second
        // one is refused, and named.
        SCOPED_TRACE("a key deleted while it writes");
        ScratchRegistry reg;
        TSpeakerStore store(reg.Key());
        store.SetValueWrittenHook([&](const char* name) {
            if (std::string(name) == kAudioValueName)
                ASSERT_EQ(RegDeleteKeyA(reg.Key(), kAudioDecKeyPath), ERROR_SUCCESS);
        });
        TSpeakerStore::TWriteFailure failure;
        EXPECT_FALSE(store.Write({6, 7}, &failure));
        EXPECT_EQ(failure.Error, ERROR_KEY_DELETED);
        EXPECT_STREQ(failure.ValueName, kAudioChanValueName);
    }
    {
        SCOPED_TRACE("a write that succeeds");
        ScratchRegistry reg;
        TSpeakerStore::TWriteFailure failure{ERROR_ACCESS_DENIED, kAudioValueName};
        EXPECT_TRUE(TSpeakerStore(reg.Key()).Write({6, 7}, &failure));
        EXPECT_EQ(failure.Error, ERROR_SUCCESS);
        EXPECT_EQ(failure.ValueName, nullptr);
    }
}

TEST(SpeakerStore, NamesTheMachinesKeyAsTheRegistryEditorShowsIt)
{
    EXPECT_EQ(TSpeakerStore().KeyName(), L"HKEY_LOCAL_MACHINE\\SOFTWARE\\InterVideo\\Common\\AudioDec");
    ScratchRegistry reg;
    EXPECT_EQ(TSpeakerStore(reg.Key()).KeyName(), L"SOFTWARE\\InterVideo\\Common\\AudioDec");
}

TEST(SpeakerStoreRead, AKeyItMayNotReadCountsAsMissing)
{
    ScratchRegistry reg;
    SetAudioDecPair(reg.Key(), 4, 3);
    TDeniedKeyAccess denied(reg.Key(), kAudioDecKeyPath, KEY_QUERY_VALUE);
    EXPECT_EQ(TSpeakerStore(reg.Key()).Read(), (TSpeakerPair{1, 1}));
}

TEST(SpeakerStoreWrite, RoundTripsEveryChoice)
{
    ScratchRegistry reg;
    TSpeakerStore store(reg.Key());
    for (const TSpeakerChoice& choice : kSpeakerChoices) {
        SCOPED_TRACE(testing::Message() << choice.pair.audio);
        ASSERT_TRUE(store.Write(choice.pair));
        EXPECT_EQ(store.Read(), choice.pair);
    }
}

} // namespace
