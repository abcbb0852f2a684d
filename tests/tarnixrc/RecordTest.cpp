// The reference frame as the codec parses it, against the export's own
// writer of the record, and every malformed form.
#include "ReferenceRecord.h"

#include "export/ExportFormats.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnix::codec {
namespace {

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

TReferenceRecord Parse(const std::string& bytes)
{
    return ParseReferenceRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ReferenceRecord, ReadsWhatTheExportWrites)
{
    const std::string path = "C:\\movies\\a source with blanks.avi";
    TReferenceFrame written(path);
    for (int64_t frame : {int64_t(0), int64_t(1), int64_t(0x7FFFFFFF), int64_t(0x123456789AB), INT64_MAX}) {
        written.SetFrame(frame);
        const TReferenceRecord record = ParseReferenceRecord(written.Data(), written.Size());
        EXPECT_EQ(record.Status, TRecordStatus::Ok);
        EXPECT_EQ(record.Frame, frame);
        EXPECT_EQ(record.Path, path);
        EXPECT_EQ(record.PathLength, path.size());
    }
}

TEST(ReferenceRecord, PathsOfEveryLengthTheLengthFieldHolds)
{
    // Both bytes of the 16-bit length count: 255 and 256 differ in each.
    for (size_t length : {1u, 255u, 256u, 259u, 300u, 511u, 4096u, 65535u}) {
        std::string path;
        for (size_t i = 0; i < length; ++i)
            path += char('a' + i % 26);
        TReferenceFrame written(path);
        written.SetFrame(7);
        const TReferenceRecord record = ParseReferenceRecord(written.Data(), written.Size());
        EXPECT_EQ(record.Status, TRecordStatus::Ok) << length;
        EXPECT_EQ(record.PathLength, length);
        EXPECT_EQ(record.Path, path) << length;
        EXPECT_EQ(record.Frame, 7);
    }
}

TEST(ReferenceRecord, MalformedRecords)
{
    struct Case {
        const char* name;
        std::string bytes;
        TRecordStatus status;
    };
    const std::string header5 = Bytes({5, 0, 0, 0, 0, 0, 0, 0, 3, 0});
    const Case cases[] = {
        {"empty", "", TRecordStatus::TooShort},
        {"nine bytes", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0}), TRecordStatus::TooShort},
        {"path past the end by one", header5 + "ab", TRecordStatus::PathPastEnd},
        {"length 65535, no path", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}), TRecordStatus::PathPastEnd},
        {"length 256", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 1}) + std::string(256, 'p'), TRecordStatus::Ok},
        {"length 259, one byte short", Bytes({1, 0, 0, 0, 0, 0, 0, 0, 3, 1}) + std::string(258, 'p'),
         TRecordStatus::PathPastEnd},
        {"negative frame", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}) + "x", TRecordStatus::NegativeFrame},
        {"smallest frame", Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 1, 0}) + "x", TRecordStatus::NegativeFrame},
        {"empty path", Bytes({7, 0, 0, 0, 0, 0, 0, 0, 0, 0}), TRecordStatus::EmptyPath},
        {"exact", header5 + "abc", TRecordStatus::Ok},
        {"padded chunk", header5 + "abc" + std::string(1, '\0'), TRecordStatus::Ok},
    };
    for (const Case& c : cases) {
        const TReferenceRecord record = Parse(c.bytes);
        EXPECT_EQ(record.Status, c.status) << c.name;
        if (record.Status != TRecordStatus::Ok)
            EXPECT_TRUE(record.Path.empty()) << c.name;
    }
    EXPECT_EQ(Parse(header5 + "abc\0").Path, "abc");
    EXPECT_EQ(ParseReferenceRecord(nullptr, 20).Status, TRecordStatus::TooShort);
}

} // namespace
} // namespace tarnix::codec
