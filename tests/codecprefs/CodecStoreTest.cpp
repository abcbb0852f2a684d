// The codec files on disk: the four setting bytes, the open mode, and
// files the store must leave alone.
#include "CodecFiles.h"
#include "CodecStore.h"
#include "DataRateCode.h"

#include "TestSupport.h"

#include <tarnix/UniqueHandle.h>

#include <gtest/gtest.h>

using namespace codecprefs;
using namespace codecprefs::test;
using tarnix::test::TempDir;

namespace {

bool operator==(const TCodecSettings& a, const TCodecSettings& b)
{
    return a.DataRateLow == b.DataRateLow && a.DataRateHigh == b.DataRateHigh && a.Compression == b.Compression &&
           a.KeyFrame == b.KeyFrame;
}

class CodecStoreTest : public testing::Test {
protected:
    CodecStoreTest() { store.BuildCodecFiles(tarnix::test::Narrow(dir.Path())); }

    std::wstring FileOf(int codec) const { return dir.File(tarnix::test::Widen(kCodecs[codec].FileName)); }
    void Put(int codec, const std::string& bytes) const { tarnix::test::WriteFileBytes(FileOf(codec), bytes); }
    std::string Get(int codec) const { return tarnix::test::ReadFileBytes(FileOf(codec)); }

    TempDir dir;
    TCodecStore store;
};

const TCodecSettings kStored{0x70, 0x8C, 55, 12};
const TCodecSettings kNew{0x00, 0xB0, 7, 200};

} // namespace

TEST_F(CodecStoreTest, BuildsThePathsFromTheDirectory)
{
    const std::string d = tarnix::test::Narrow(dir.Path());
    EXPECT_EQ(store.CodecFiles()[0].Path, d + "\\mpg4c32.dll");
    EXPECT_EQ(store.CodecFiles()[1].Path, d + "\\DivXc32.dll");
    EXPECT_EQ(store.CodecFiles()[2].Path, d + "\\DivXc32f.dll");
}

TEST_F(CodecStoreTest, ExistsOnlyForFiles)
{
    Put(1, CodecFileBytes(1, kStored));
    ASSERT_TRUE(CreateDirectoryW(FileOf(2).c_str(), nullptr));
    EXPECT_FALSE(store.CodecExists(0));
    EXPECT_TRUE(store.CodecExists(1));
    EXPECT_FALSE(store.CodecExists(2));  // a directory of that name
    EXPECT_FALSE(store.CodecExists(3));
}

TEST_F(CodecStoreTest, ReadsTheBytesAtTheOffsets)
{
    for (int codec = 0; codec < kCodecCount; ++codec) {
        TCodecSettings stored{static_cast<std::uint8_t>(0x11 * codec), 0xA7, static_cast<std::uint8_t>(codec * 40),
                              static_cast<std::uint8_t>(250 - codec)};
        const std::string bytes = CodecFileBytes(codec, stored, 5);
        Put(codec, bytes);
        TCodecSettings read;
        ASSERT_TRUE(store.Read(codec, read)) << codec;
        EXPECT_TRUE(read == stored) << codec;
        EXPECT_EQ(Difference(Get(codec), bytes), "") << "a read changes nothing";
    }
}

TEST_F(CodecStoreTest, WritePatchesOnlyTheFourBytes)
{
    for (int codec = 0; codec < kCodecCount; ++codec) {
        const std::string before = CodecFileBytes(codec, kStored, 9);
        Put(codec, before);
        ASSERT_TRUE(store.Write(codec, kNew));
        const std::string after = Get(codec);
        std::string where;
        EXPECT_TRUE(SameOutsideSettings(before, after, where)) << codec << ": " << where;
        EXPECT_TRUE(SettingsIn(after) == kNew) << codec;
        // Byte 2759, right after the data-rate code, in particular.
        EXPECT_EQ(after[kDataRateOffset + 2], before[kDataRateOffset + 2]);
    }
}

TEST_F(CodecStoreTest, EveryDataRateSurvivesWriteThenRead)
{
    Put(1, CodecFileBytes(1, kStored));
    for (int kbps = kMinDataRate; kbps <= kMaxDataRate; ++kbps) {
        typeDataRate rate;
        DataRateToBytes(kbps, rate);
        TCodecSettings written{HexToByte(rate.LowHex), HexToByte(rate.HighHex), 50, 8};
        ASSERT_TRUE(store.Write(1, written)) << kbps;
        TCodecSettings read;
        ASSERT_TRUE(store.Read(1, read)) << kbps;
        ASSERT_EQ(BytesToDataRate({ShortHex(read.DataRateLow), ShortHex(read.DataRateHigh)}), kbps);
    }
}

// A file that does not reach past the last setting is not one of the codec
// builds the offsets fit; writing would lengthen it.
TEST_F(CodecStoreTest, LeavesShortFilesAlone)
{
    for (std::size_t size : {std::size_t(0), std::size_t(2758), std::size_t(7849), std::size_t(kMinCodecFileSize - 1)}) {
        const std::string bytes = RandomBytes(size, 3);
        Put(0, bytes);
        TCodecSettings read = kStored;
        EXPECT_FALSE(store.Read(0, read)) << size;
        EXPECT_TRUE(read == kStored) << "nothing filled in for " << size;
        EXPECT_FALSE(store.Write(0, kNew)) << size;
        EXPECT_EQ(Difference(Get(0), bytes), "") << size;
    }
}

TEST_F(CodecStoreTest, TakesAFileJustLongEnough)
{
    std::string bytes = RandomBytes(kMinCodecFileSize, 4);
    Put(0, bytes);
    ASSERT_TRUE(store.Write(0, kNew));
    const std::string after = Get(0);
    std::string where;
    EXPECT_TRUE(SameOutsideSettings(bytes, after, where)) << where;
    TCodecSettings read;
    ASSERT_TRUE(store.Read(0, read));
    EXPECT_TRUE(read == kNew);
}

TEST_F(CodecStoreTest, MissingFileIsNeitherReadNorCreated)
{
    TCodecSettings read = kStored;
    EXPECT_FALSE(store.Read(2, read));
    EXPECT_TRUE(read == kStored);
    EXPECT_FALSE(store.Write(2, kNew));
    EXPECT_EQ(GetFileAttributesW(FileOf(2).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(CodecStoreTest, SharesTheFileWithReadersAndWriters)
{
    const std::string bytes = CodecFileBytes(1, kStored);
    Put(1, bytes);
    // Another program has the codec open for reading and writing and lets
    // others do the same.
    tarnix::ScopedHandle other(CreateFileW(FileOf(1).c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    TCodecSettings read;
    EXPECT_TRUE(store.Read(1, read));
    EXPECT_TRUE(read == kStored);
    EXPECT_TRUE(store.Write(1, kNew));
    other.reset();
    EXPECT_TRUE(SettingsIn(Get(1)) == kNew);
}

// Reading opens for writing too, so a codec that another program keeps
// others from writing to is not read either.
TEST_F(CodecStoreTest, FileLockedAgainstWritersIsNeitherReadNorWritten)
{
    const std::string bytes = CodecFileBytes(1, kStored);
    Put(1, bytes);
    tarnix::ScopedHandle other(
        CreateFileW(FileOf(1).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(other);
    TCodecSettings read = kNew;
    EXPECT_FALSE(store.Read(1, read));
    EXPECT_TRUE(read == kNew);
    EXPECT_FALSE(store.Write(1, kNew));
    other.reset();
    EXPECT_EQ(Difference(Get(1), bytes), "");
}

// What refuses a write, made for real on the file: the store tells the
// system's code of the refusal, and which of them a user is shown. (The
// read-only attribute is no such case here: Wine maps it to the file's Unix
// write permission, which root, as the tests run, is not held to; measured:
// the write succeeds. Nor is a byte range locked by another handle: Wine's
// WriteFile writes through the lock, measured.)
enum class Refusal { Directory, HeldOpenWithoutSharing, HeldOpenForReadingOnly, Missing };

struct TRefusalCase {
    const char* Name;
    Refusal How;
    std::uint32_t Error;
    bool Reported;
};

const TRefusalCase kRefusals[] = {
    {"a folder in the codec's place", Refusal::Directory, ERROR_ACCESS_DENIED, true},
    {"held open without sharing", Refusal::HeldOpenWithoutSharing, ERROR_SHARING_VIOLATION, true},
    {"held open, others may only read", Refusal::HeldOpenForReadingOnly, ERROR_SHARING_VIOLATION, true},
    {"missing", Refusal::Missing, ERROR_FILE_NOT_FOUND, false},
};

TEST_F(CodecStoreTest, ARefusedWriteTellsTheSystemsReason)
{
    for (const TRefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = CodecFileBytes(1, kStored);
        Put(1, bytes);
        tarnix::ScopedHandle other;
        switch (c.How) {
        case Refusal::Directory:
            ASSERT_TRUE(DeleteFileW(FileOf(1).c_str()));
            ASSERT_TRUE(CreateDirectoryW(FileOf(1).c_str(), nullptr));
            break;
        case Refusal::HeldOpenWithoutSharing:
        case Refusal::HeldOpenForReadingOnly:
            other.reset(CreateFileW(FileOf(1).c_str(), GENERIC_READ,
                                    c.How == Refusal::HeldOpenWithoutSharing ? 0 : FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(other);
            break;
        case Refusal::Missing:
            ASSERT_TRUE(DeleteFileW(FileOf(1).c_str()));
            break;
        }
        std::uint32_t error = 12345;
        EXPECT_FALSE(store.Write(1, kNew, &error));
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(IsReportedWriteError(error), c.Reported);
        other.reset();
        if (c.How == Refusal::Missing) {
            EXPECT_FALSE(store.CodecExists(1)) << "a missing codec is not created";
        } else if (c.How == Refusal::Directory) {
            EXPECT_TRUE(RemoveDirectoryW(FileOf(1).c_str()));
        } else {
            EXPECT_EQ(Difference(Get(1), bytes), "");
        }
    }
}

// A write that succeeds, and one the store leaves alone by its own rule (a
// file too short to be the codec), have no system error to show.
TEST_F(CodecStoreTest, ASuccessfulOrShortFileWriteHasNoSystemError)
{
    Put(0, CodecFileBytes(0, kStored));
    std::uint32_t error = 12345;
    EXPECT_TRUE(store.Write(0, kNew, &error));
    EXPECT_EQ(error, 0u);
    Put(2, std::string(kMinCodecFileSize - 1, 'x'));
    error = 12345;
    EXPECT_FALSE(store.Write(2, kNew, &error));
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(IsReportedWriteError(error));
}

TEST(SystemDirectory, IsAnExistingDirectory)
{
    const std::string dir = SystemDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '\0');
    DWORD attributes = GetFileAttributesA(dir.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesA((dir + "\\kernel32.dll").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}
