// The reference frame as the codec parses it, against the export's own
// writer of the record, and every malformed form.
#include "ReferenceRecord.h"

#include "export/ExportFormats.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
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
        if (record.Status != TRecordStatus::Ok) {
            EXPECT_TRUE(record.Path.empty()) << c.name;
        }
    }
    EXPECT_EQ(Parse(header5 + "abc\0").Path, "abc");
    EXPECT_EQ(ParseReferenceRecord(nullptr, 20).Status, TRecordStatus::TooShort);
}

TEST(ReferenceRecordPath, AnsiPathsGiveTheBytesTheyAlwaysGave)
{
    // The tests' Wine prefix runs with the English (Western) code page.
    ASSERT_EQ(GetACP(), 1252u);
    struct Case {
        std::wstring path;
        std::string bytes;  // the record's path bytes: the path in code page 1252
    };
    const Case cases[] = {
        {L"C:\\movies\\clip.avi", "C:\\movies\\clip.avi"},
        {L"Z:\\tmp\\a source with blanks.tpat", "Z:\\tmp\\a source with blanks.tpat"},
        {L"C:\\Vid\u00E9os\\\u00FCber \u00F1o.avi", "C:\\Vid\xE9os\\\xFC" "ber \xF1o.avi"},
        {L"C:\\\u20AC\u00B9\u00BD\\\u0152uvre.avi", "C:\\\x80\xB9\xBD\\\x8C" "uvre.avi"},
        {L"\\\\server\\share\\clip.avi", "\\\\server\\share\\clip.avi"},
        {L"relative\\clip.avi", "relative\\clip.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(ReferencePathBytes(c.path), c.bytes);
        // The whole record, byte by byte, as the export always wrote it.
        TReferenceFrame frame(ReferencePathBytes(c.path));
        frame.SetFrame(1);
        std::string expected = Bytes({1, 0, 0, 0, 0, 0, 0, 0, int(c.bytes.size() & 0xFF), int(c.bytes.size() >> 8)});
        expected += c.bytes;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.Data()), frame.Size()), expected);
        EXPECT_EQ(RecordPathText(c.bytes), c.path);
    }
}

TEST(ReferenceRecordPath, OtherPathsAreWrittenInUtf8BehindTheMarker)
{
    struct Case {
        std::wstring path;
        std::string bytes;
    };
    const Case cases[] = {
        {L"C:\\tmp\\\u30C6\u30B9\u30C8.tpat", "\x01" "C:\\tmp\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.tpat"},
        {L"C:\\\u0100.avi", "\x01" "C:\\\xC4\x80.avi"},
        {L"C:\\caf\u00E9\\\u0416.avi", "\x01" "C:\\caf\xC3\xA9\\\xD0\x96.avi"},
        {L"C:\\\U0001F3AC.avi", "\x01" "C:\\\xF0\x9F\x8E\xAC.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        EXPECT_EQ(ReferencePathBytes(c.path), c.bytes);
        EXPECT_EQ(RecordPathText(c.bytes), c.path);
        // Through the record and back.
        TReferenceFrame frame(ReferencePathBytes(c.path));
        const TReferenceRecord record = ParseReferenceRecord(frame.Data(), frame.Size());
        ASSERT_EQ(record.Status, TRecordStatus::Ok);
        EXPECT_EQ(RecordPathText(record.Path), c.path);
    }
    // Malformed UTF-8 behind the marker names nothing.
    const std::string malformed[] = {
        "\x01" "C:\\\xC0\xAF.avi",          // an overlong '/'
        "\x01" "C:\\\xE0\x80\xAF.avi",      // an overlong '/' in three bytes
        "\x01" "C:\\\xED\xA0\x80.avi",      // a surrogate
        "\x01" "C:\\\xF4\x90\x80\x80.avi",  // past U+10FFFF
        "\x01" "C:\\\xE3\x83",              // cut short
        "\x01" "C:\\\x80.avi",              // a lone continuation byte
        "\x01" "C:\\\xFF.avi",
    };
    for (const std::string& bytes : malformed)
        EXPECT_EQ(RecordPathText(bytes), std::nullopt) << testing::PrintToString(bytes);
}

} // namespace
} // namespace tarnix::codec
