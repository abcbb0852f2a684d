// The codec opened directly (ICOpen, ICDecompress): which opens and formats
// it takes, frames decoded in every output form, one instance going from
// one source to another, the error picture the right way up, and malformed
// or hostile records, one by one and by the thousand: always an error
// picture in the buffer, never a crash, never a read outside the record.
#include "CodecFixture.h"
#include "MovieFiles.h"

#include "export/ExportFormats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

namespace tarnix::test {
namespace {

using CodecDirect = CodecFixture;

// Tries the codec through ICOpen in seven combinations of handler and mode, then asks an opened
// instance what it reports about itself and checks that it turns down messages outside
// decompression.
TEST_F(CodecDirect, OpensForDecompressionOnly)
{
    struct Case {
        DWORD type, handler;
        UINT mode;
        bool opens;
    };
    // Both spellings of the handler code must open, because a program may pass either.
    // ICMODE_QUERY has to succeed as well, since callers use it to ask about formats before they
    // decode.
    const Case cases[] = {
        {ICTYPE_VIDEO, kTrnx, ICMODE_DECOMPRESS, true},
        {ICTYPE_VIDEO, mmioFOURCC('T', 'R', 'N', 'X'), ICMODE_DECOMPRESS, true},
        {ICTYPE_VIDEO, kTrnx, ICMODE_FASTDECOMPRESS, true},
        {ICTYPE_VIDEO, kTrnx, ICMODE_QUERY, true},
        {ICTYPE_VIDEO, kTrnx, ICMODE_COMPRESS, false},
        {ICTYPE_VIDEO, kTrnx, ICMODE_FASTCOMPRESS, false},
        {ICTYPE_VIDEO, kTrnx, ICMODE_DRAW, false},
    };
    for (const Case& c : cases) {
        const HIC hic = ICOpen(c.type, c.handler, c.mode);
        EXPECT_EQ(hic != nullptr, c.opens) << "mode " << c.mode;
        // ICOpen returns null for a refused mode, so only the handles that did open are closed.
        if (hic)
            ICClose(hic);
    }

    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    ICINFO info{};
    info.dwSize = sizeof info;
    // On success ICGetInfo returns the number of bytes it filled in, not ICERR_OK, so the result
    // is compared with the structure's size.
    ASSERT_EQ(ICGetInfo(decoder.Handle(), &info, sizeof info), LRESULT(sizeof info));
    EXPECT_STREQ(info.szName, L"Tarnix");
    EXPECT_STREQ(info.szDescription, L"Tarnix Reader Codec");
    EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
    EXPECT_TRUE(info.fccHandler == kTrnx || info.fccHandler == mmioFOURCC('T', 'R', 'N', 'X'));
    // Compression and everything else are not offered.
    BITMAPINFOHEADER rgb = RgbFormat(16, 8, 24);
    // No record stands behind this header. The 40 is only a sample size to fill in, as the queries
    // look at formats and not at data.
    BITMAPINFOHEADER ref = ReferenceFormat(16, 8, 40);
    EXPECT_EQ(ICCompressQuery(decoder.Handle(), &rgb, &ref), ICERR_UNSUPPORTED);
    EXPECT_EQ(ICSendMessage(decoder.Handle(), ICM_GETSTATE, 0, 0), ICERR_UNSUPPORTED);
    EXPECT_EQ(ICSendMessage(decoder.Handle(), ICM_DRAW_QUERY, 0, 0), ICERR_UNSUPPORTED);
    // This is a driver message rather than a compressor one: zero says that there is no
    // configuration dialog, so the expected value is not an ICERR code.
    EXPECT_EQ(ICSendMessage(decoder.Handle(), DRV_QUERYCONFIGURE, 0, 0), 0);
}

// Format negotiation without any record: what is accepted as input, which outputs go with it, and
// what the codec proposes when the caller leaves the choice to it.
TEST_F(CodecDirect, QueriesAndTheDefaultFormat)
{
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    BITMAPINFOHEADER in = ReferenceFormat(321, 241, 40);
    // A null output asks only whether the input format can be read.
    EXPECT_EQ(ICDecompressQuery(decoder.Handle(), &in, nullptr), ICERR_OK);
    BITMAPINFOHEADER mjpg = in;
    mjpg.biCompression = mmioFOURCC('M', 'J', 'P', 'G');
    EXPECT_EQ(ICDecompressQuery(decoder.Handle(), &mjpg, nullptr), ICERR_BADFORMAT);

    struct Case {
        BITMAPINFOHEADER out;
        LRESULT result;
    };
    // Size and depth are those of an accepted form, so only biCompression can be the reason for
    // the refusal.
    BITMAPINFOHEADER bitfields = RgbFormat(321, 241, 32);
    bitfields.biCompression = BI_BITFIELDS;
    // Four forms pass: 24 and 32 bits, each with positive or negative height. The sizes 320 x 241
    // and 321 x 242 are one pixel off the input's 321 x 241 and must fail, as the codec does not
    // scale.
    const Case cases[] = {
        {RgbFormat(321, 241, 24), ICERR_OK},  {RgbFormat(321, -241, 24), ICERR_OK}, {RgbFormat(321, 241, 32), ICERR_OK},
        {RgbFormat(321, -241, 32), ICERR_OK}, {RgbFormat(321, 241, 16), ICERR_BADFORMAT},
        {RgbFormat(321, 241, 8), ICERR_BADFORMAT}, {RgbFormat(320, 241, 24), ICERR_BADFORMAT},
        {RgbFormat(321, 242, 24), ICERR_BADFORMAT}, {bitfields, ICERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER out = c.out;
        EXPECT_EQ(ICDecompressQuery(decoder.Handle(), &in, &out), c.result) << out.biBitCount << " " << out.biWidth
                                                                              << "x" << out.biHeight;
        // Begin must give the same answer as the query, for a caller may skip the query. The four
        // accepted calls follow one another with no End between them, and a single End closes the
        // test.
        EXPECT_EQ(ICDecompressBegin(decoder.Handle(), &in, &out), c.result);
    }
    // A format shorter than a BITMAPINFOHEADER (as an AVI's stream format
    // may be) is refused without reading past its end.
    BITMAPCOREHEADER core{sizeof(BITMAPCOREHEADER), 321, 241, 1, 24};
    const TGuardedBytes shortFormat(std::string(reinterpret_cast<const char*>(&core), sizeof core));
    auto* shortHeader = reinterpret_cast<BITMAPINFOHEADER*>(const_cast<uint8_t*>(shortFormat.Data()));
    EXPECT_EQ(ICDecompressQuery(decoder.Handle(), shortHeader, nullptr), ICERR_BADFORMAT);
    // A full-sized output format, so that the refusal by ICDecompressGetFormat below can only come
    // from the short input.
    BITMAPINFOHEADER rgbOut = RgbFormat(321, 241, 24);
    EXPECT_EQ(ICDecompressQuery(decoder.Handle(), &in, shortHeader), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressGetFormat(decoder.Handle(), shortHeader, &rgbOut), ICERR_BADFORMAT);

    // The size is that of the bare header, as 24-bit output needs no colour table.
    EXPECT_EQ(ICDecompressGetFormatSize(decoder.Handle(), &in), LRESULT(sizeof(BITMAPINFOHEADER)));
    BITMAPINFOHEADER def{};
    ASSERT_EQ(ICDecompressGetFormat(decoder.Handle(), &in, &def), ICERR_OK);
    EXPECT_EQ(def.biWidth, 321);
    EXPECT_EQ(def.biHeight, 241);
    EXPECT_EQ(def.biBitCount, 24);
    EXPECT_EQ(def.biCompression, DWORD(BI_RGB));
    // A row of 321 pixels takes 963 bytes at 24 bits and is padded to a multiple of four, 964; 241
    // such rows make 232324 bytes.
    EXPECT_EQ(def.biSizeImage, 964u * 241u);
    EXPECT_EQ(ICDecompressGetFormat(decoder.Handle(), &mjpg, &def), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressEnd(decoder.Handle()), ICERR_OK);
}

// Decodes twenty exported records out of order in all four output forms with one decoder,
// comparing each picture with the plain export, and then repeats one frame through the extended
// calls.
TEST_F(CodecDirect, DecodesTheExportsRecords)
{
    const int width = 45, height = 17;
    const auto exports = Export(PatternSource(dir, L"direct.tpat", width, height, 20));
    const auto records = VideoSamples(exports.reference);
    const auto plain = VideoSamples(exports.plain);
    // Record i and plain sample i are compared as a pair below, so both exports must hold the same
    // number of frames.
    ASSERT_EQ(records.size(), plain.size());
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The fixed seed gives the same order on each run, so a failure can be repeated. Jumping about
    // shows that a frame does not depend on the one decoded before it.
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    for (const bool topDown : {false, true}) {
        for (const int bits : {24, 32}) {
            const BITMAPINFOHEADER out = RgbFormat(width, topDown ? -height : height, bits);
            for (size_t i : order) {
                std::string picture;
                const TGuardedBytes record(records[i]);
                // Decode takes no separate length for the data: the record's size reaches the
                // codec only through the input format, so it has to be set anew for each record.
                ASSERT_EQ(decoder.Decode(ReferenceFormat(width, height, DWORD(records[i].size())), record.Data(), out,
                                         picture),
                          ICERR_OK);
                // The plain export is 24-bit bottom-up, so it is converted to the form asked for
                // before the comparison.
                ASSERT_EQ(picture, ConvertPlain(plain[i], width, height, bits, topDown)) << "frame " << i;
            }
        }
    }
    // The extended form, whole pictures only.
    BITMAPINFOHEADER in = ReferenceFormat(width, height, DWORD(records[4].size()));
    BITMAPINFOHEADER out = RgbFormat(width, height, 24);
    // A row of 45 pixels is 135 bytes, padded to 136, so 17 rows need a buffer of 2312 bytes.
    std::string picture(out.biSizeImage, '\0');
    EXPECT_EQ(ICDecompressExQuery(decoder.Handle(), 0, &in, nullptr, 0, 0, width, height, &out, nullptr, 0, 0, width,
                                  height),
              ICERR_OK);
    // The destination is 22 pixels wide against a source of 45. This would need scaling or
    // cropping, so the query must refuse it.
    EXPECT_EQ(ICDecompressExQuery(decoder.Handle(), 0, &in, nullptr, 0, 0, width, height, &out, nullptr, 0, 0,
                                  width / 2, height),
              ICERR_BADFORMAT);
    // ICDecompressEx takes a pointer to non-const data for its input, hence the cast on the
    // record.
    ASSERT_EQ(ICDecompressEx(decoder.Handle(), 0, &in, const_cast<char*>(records[4].data()), 0, 0, width, height, &out,
                             picture.data(), 0, 0, width, height),
              ICERR_OK);
    EXPECT_EQ(picture, plain[4]);
    EXPECT_EQ(ICDecompressExEnd(decoder.Handle()), ICERR_OK);
}

// The floating-point control word belongs to the calling thread, so a codec that changes it for
// its own work must put it back before it returns.
TEST_F(CodecDirect, TheCallersFloatingPointSettingsStay)
{
    const auto exports = Export(PatternSource(dir, L"fpu.tpat", 16, 8, 3));
    const auto records = VideoSamples(exports.reference);
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    // A caller that computes in single precision and rounds toward zero
    // (as Direct3D programs have their threads do).
    const unsigned original = _controlfp(0, 0);
    _controlfp(_PC_24 | _RC_CHOP, _MCW_PC | _MCW_RC);
    // The word is read back instead of being built from the constants, because the mask above
    // leaves its other bits as they were and the later comparison covers the whole word.
    const unsigned callers = _controlfp(0, 0);
    std::string picture;
    // The result is kept and checked later: a failing ASSERT here would leave the test with the
    // thread still in the altered mode.
    const LRESULT result = decoder.Decode(ReferenceFormat(16, 8, DWORD(records[1].size())), records[1].data(),
                                          RgbFormat(16, 8, 24), picture);
    // Read straight after the decode and before the restore below, which would hide a change made
    // by the codec.
    const unsigned after = _controlfp(0, 0);
    _controlfp(original, _MCW_PC | _MCW_RC);
    EXPECT_EQ(result, ICERR_OK);
    EXPECT_EQ(after, callers);
}

// One decoder is led back and forth between two sources of equal size, so the picture format gives
// no hint of the change and only the path in the record tells them apart.
TEST_F(CodecDirect, OneInstanceSwitchingSourceGivesTheNewSourcesFrame)
{
    // Two sources of one size whose frames differ: a test pattern through
    // its plug-in and a movie through the DirectShow reader.
    const int width = 160, height = 128, count = 8;
    const auto a = Export(PatternSource(dir, L"switch.tpat", width, height, count));
    MovieRecipe recipe;
    recipe.Width = width;
    recipe.Height = height;
    recipe.Frames = count;
    recipe.AudioCodec = "";
    const auto b = Export(MakeMovie(dir, L"switch.avi", recipe));
    const auto recordsA = VideoSamples(a.reference), recordsB = VideoSamples(b.reference);
    const auto plainA = VideoSamples(a.plain), plainB = VideoSamples(b.plain);
    // The steps below index frames up to 7, so both exports must really have eight.
    ASSERT_EQ(plainA.size(), size_t(count));
    ASSERT_EQ(plainB.size(), size_t(count));
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    const BITMAPINFOHEADER out = RgbFormat(width, height, 24);
    // The same frame number from one source, then from the other, and back;
    // a frame again after a switch; the last frame and the first.
    struct Step {
        char source;
        size_t frame;
    };
    // A3 then B3 catches a decoder that remembers the frame number but not the source. The second
    // A3 in a row asks for a picture just delivered, and B7 to A7 and B0 to A0 switch at the ends
    // of the sources.
    const Step steps[] = {{'A', 3}, {'B', 3}, {'A', 3}, {'A', 3}, {'B', 3}, {'B', 5},
                          {'A', 5}, {'B', 7}, {'A', 7}, {'B', 0}, {'A', 0}};
    for (const Step& step : steps) {
        const size_t frame = step.frame;
        SCOPED_TRACE(std::string("frame ") + std::to_string(frame) + " of source " + step.source);
        // If the two frames were equal, a picture from the wrong source would pass unnoticed.
        ASSERT_NE(plainA[frame], plainB[frame]);
        const std::string& record = step.source == 'A' ? recordsA[frame] : recordsB[frame];
        std::string picture;
        ASSERT_EQ(decoder.Decode(ReferenceFormat(width, height, DWORD(record.size())), record.data(), out, picture),
                  ICERR_OK);
        // EXPECT_TRUE on the comparison keeps some 61000 bytes of picture out of a failure
        // message, which says instead whether the other source's frame came back.
        EXPECT_TRUE(picture == (step.source == 'A' ? plainA : plainB)[frame])
            << (picture == (step.source == 'A' ? plainB : plainA)[frame] ? "the other source's frame" : "another picture");
    }
}

// Draws the same error in each output form and checks where its text lies, since a mix-up of row
// order would show it upside down or at the bottom.
TEST_F(CodecDirect, TheErrorPictureIsUprightInEveryOutputForm)
{
    // Wide enough for the line of a broken record, tall enough that the top
    // and the bottom of the picture lie far apart.
    const int width = 480, height = 120;
    // The header takes ten bytes, eight for the frame number and two for the path's length, so
    // this record stops one byte short of it.
    const std::string record = Record(0, "x").substr(0, 9);  // too short: "(9 bytes)"
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    std::string bottomUp;
    struct Form {
        int bitCount;
        bool topDown;
    };
    // The 24-bit bottom-up form has to come first: its picture is stored in bottomUp, and the
    // three forms after it are compared with that.
    for (const Form form : {Form{24, false}, Form{24, true}, Form{32, false}, Form{32, true}}) {
        SCOPED_TRACE(std::to_string(form.bitCount) + (form.topDown ? " top-down" : " bottom-up"));
        const int biHeight = form.topDown ? -height : height;
        std::string picture;
        ASSERT_NE(decoder.Decode(ReferenceFormat(width, height, DWORD(record.size())), record.data(),
                                 RgbFormat(width, biHeight, form.bitCount), picture),
                  ICERR_OK);
        ASSERT_TRUE(IsErrorPicture(picture, width, height, form.bitCount));
        // The line begins near the top as shown and stays in the upper half.
        const std::vector<int> rows = ErrorTextRows(picture, width, biHeight, form.bitCount);
        ASSERT_FALSE(rows.empty()) << "no text";
        // For a height of 120 the text must start above row 15 and end above row 60. Rows are
        // counted from the top as shown, which is why ErrorTextRows is given the signed height.
        EXPECT_LT(rows.front(), height / 8) << "the text begins at row " << rows.front() << " from the top";
        EXPECT_LT(rows.back(), height / 2) << "the text reaches row " << rows.back() << " from the top";
        // Every form is the same picture.
        if (form.bitCount == 24 && !form.topDown)
            bottomUp = picture;
        else
            EXPECT_TRUE(picture == ConvertPlain(bottomUp, width, height, form.bitCount, form.topDown))
                << "not the 24-bit bottom-up picture in this form";
    }
}

// The malformed records and the sources that must not be opened.
class CodecMalformed : public CodecFixture {
protected:
    struct Case {
        std::string name;
        std::string record;
    };

    // Creates the source files in the test's folder and returns the records that refer to them.
    // The tests later use good.tpat by name, so this has to run before they do.
    std::vector<Case> Cases()
    {
        // Five frames, so 0 to 4 are valid. The other source differs only in its width, 42 instead
        // of 40, which singles out the size check.
        const std::string good = Narrow(PatternSource(dir, L"good.tpat", kWidth, kHeight, 5));
        const std::string other = Narrow(PatternSource(dir, L"other.tpat", kWidth + 2, kHeight, 5));
        testpattern_audio_ = dir.File(L"audio.tpat");
        WriteFileBytes(testpattern_audio_, "audio 8000 1 1 8 8000\n");
        const std::string text = Narrow(dir.File(L"text.avi"));
        WriteFileBytes(Widen(text), std::string(5000, 't'));
        const std::string reference = Narrow(dir.File(L"reference.avi"));
        // EXPECT and not ASSERT, because the ASSERT macros work only in functions that return
        // void.
        EXPECT_EQ(ExportVideo(*list, Widen(good), Widen(reference), true), L"");
        const std::string self = Narrow(dir.File(L"self.avi"));
        // The single record in this AVI names the AVI itself, so a codec that opened it as a
        // source would be led back to the same record.
        WriteReferenceAvi(Widen(self), kWidth, kHeight, {Record(0, self)});

        // The last path byte is dropped but the length field still counts it, so the path claims
        // to end one byte beyond the record.
        std::string pathPastEnd = Record(1, good);
        pathPastEnd.pop_back();
        std::string negative = Record(1, good);
        // Byte 7 is the highest of the eight-byte frame number, and setting its top bit makes the
        // number negative.
        negative[7] = char(0x80);
        // The rows go from broken bytes through unsuitable paths and unusable files to frame
        // numbers out of range, where 5 is the first past the end. In the embedded NUL row, a
        // reader that stopped at the NUL would open good.tpat and wrongly succeed.
        return {
            {"nothing", ""},
            {"nine bytes", Record(0, good).substr(0, 9)},
            {"path past the end", pathPastEnd},
            {"length 65535", Record(0, "x").substr(0, 8) + std::string("\xFF\xFF", 2) + "C:\\a"},
            {"negative frame", negative},
            {"empty path", Record(0, "")},
            {"missing file", Record(0, Narrow(dir.File(L"missing.tpat")))},
            {"a folder", Record(0, Narrow(dir.Path()))},
            {"device path", Record(0, "\\\\.\\NUL")},
            {"namespace path", Record(0, "\\\\?\\GLOBALROOT\\Device\\Null")},
            {"pipe", Record(0, "\\\\.\\pipe\\tarnix")},
            {"device name", Record(0, Narrow(dir.File(L"nul.tpat")))},
            {"console", Record(0, "CON")},
            {"embedded NUL", Record(0, good + std::string(1, '\0') + ".tpat")},
            {"a reference AVI as source", Record(0, reference)},
            {"the AVI itself as its source", Record(0, self)},
            {"no plug-in takes it", Record(0, text)},
            {"a source without video", Record(0, Narrow(testpattern_audio_))},
            {"a source of another size", Record(0, other)},
            {"a frame past the end", Record(5, good)},
            {"the largest frame", Record(INT64_MAX, good)},
        };
    }

    static constexpr int kWidth = 40, kHeight = 30;
    std::wstring testpattern_audio_;
};

TEST_F(CodecMalformed, EachGivesAnErrorPicture)
{
    // Called first because it writes good.tpat, which the next line names.
    const auto cases = Cases();
    const std::string good = Record(3, Narrow(dir.File(L"good.tpat")));
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    for (const int bits : {24, 32}) {
        const BITMAPINFOHEADER out = RgbFormat(kWidth, kHeight, bits);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + std::to_string(bits) + " bits");
            // Twice: a source that failed is remembered, and the picture
            // is drawn again.
            for (int round = 0; round < 2; ++round) {
                std::string picture;
                const TGuardedBytes record(c.record);
                EXPECT_NE(decoder.Decode(ReferenceFormat(kWidth, kHeight, DWORD(c.record.size())), record.Data(), out,
                                         picture),
                          ICERR_OK);
                EXPECT_TRUE(IsErrorPicture(picture, kWidth, kHeight, bits));
            }
            // A good record afterwards decodes.
            std::string picture;
            // Uses the same instance that has just failed twice, so an error must not stick to the
            // decoder or spoil a source that works.
            EXPECT_EQ(decoder.Decode(ReferenceFormat(kWidth, kHeight, DWORD(good.size())), good.data(), out, picture),
                      ICERR_OK);
            EXPECT_FALSE(IsErrorPicture(picture, kWidth, kHeight, bits));
        }
    }
}

TEST_F(CodecMalformed, AviFileHandsOutErrorPicturesNotStaleFrames)
{
    const auto cases = Cases();
    const std::string good = Narrow(dir.File(L"good.tpat"));
    // Each bad record follows a good frame: AVIFile ignores the error result
    // and hands out its buffer, which must not hold that frame any more.
    // An empty sample is the exception: AVIFile does not call the
    // decompressor for it at all (measured), so nothing can draw there.
    std::vector<std::string> records;
    std::vector<std::string> names;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].record.empty())
            continue;
        // The remainder keeps the frame number within the good source's five frames, whatever the
        // number of cases.
        records.push_back(Record(int64_t(i % 5), good));
        records.push_back(cases[i].record);
        // One name for each pair of samples: sample 2k is good and sample 2k + 1 is the bad record
        // called names[k]. Sample 5, for instance, belongs to names[2]. Skipping the empty record
        // before all three pushes keeps this in step.
        names.push_back(cases[i].name);
    }
    const std::wstring avi = dir.File(L"malformed.avi");
    WriteReferenceAvi(avi, kWidth, kHeight, records);
    TAviFrames frames(avi);
    ASSERT_TRUE(frames.Opened());
    for (size_t i = 0; i < records.size(); ++i) {
        BITMAPINFOHEADER header;
        std::string bits;
        ASSERT_TRUE(frames.Get(long(i), header, bits)) << i;
        const bool bad = i % 2 == 1;
        // No output format was asked for, so AVIFile picks the depth and the check takes it from
        // the header that came with the frame.
        EXPECT_EQ(IsErrorPicture(bits, kWidth, kHeight, header.biBitCount), bad)
            << (bad ? names[i / 2] : "good frame " + std::to_string(i));
    }
}

// Feeds 3000 generated records to one decoder. Some may still be valid, so the rule tested is that
// result and picture agree: a frame with ICERR_OK, an error picture with any other result.
TEST_F(CodecMalformed, RandomRecords)
{
    const std::string good = Narrow(PatternSource(dir, L"good.tpat", kWidth, kHeight, 5));
    std::mt19937 random(2026);
    TDecoder decoder;
    ASSERT_TRUE(decoder.Handle());
    const BITMAPINFOHEADER out = RgbFormat(kWidth, kHeight, 24);
    constexpr int kRecords = 3000;
    int errors = 0, frames = 0;
    for (int i = 0; i < kRecords; ++i) {
        std::string record;
        switch (random() % 4) {
        case 0: {  // any bytes
            record.resize(random() % 40);
            for (char& c : record)
                c = char(random());
            break;
        }
        case 1: {  // a header whose length says anything
            record = Record(int64_t(random()) - 100, "");
            // The length's low and high bytes are set apart from the real path: with a high byte
            // of 0 to 2 it claims 0 to 767 bytes, while 0 to 299 follow. A claim of 517 therefore
            // always runs past the end.
            record[8] = char(random());
            record[9] = char(random() % 3);
            record.resize(10 + random() % 300, 'a');
            break;
        }
        case 2: {  // the good record with some bytes changed
            record = Record(random() % 5, good);
            // Both writes may hit the same byte or leave its value unchanged, and a new frame
            // number may be valid too, so such a record can still decode.
            for (int k = 0; k < 2; ++k)
                record[random() % record.size()] = char(random());
            break;
        }
        default: {  // the good record cut short
            record = Record(random() % 5, good);
            // The new size is at most one less than the old, so at least one byte is always lost,
            // and it can be zero.
            record.resize(random() % record.size());
            break;
        }
        }
        std::string picture;
        const TGuardedBytes guarded(record);
        const LRESULT result = decoder.Decode(ReferenceFormat(kWidth, kHeight, DWORD(record.size())), guarded.Data(),
                                              out, picture);
        if (result == ICERR_OK) {
            ++frames;
            ASSERT_FALSE(IsErrorPicture(picture, kWidth, kHeight, 24)) << i;
        } else {
            ++errors;
            ASSERT_TRUE(IsErrorPicture(picture, kWidth, kHeight, 24)) << i;
        }
    }
    EXPECT_EQ(errors + frames, kRecords);
    // Three of the four kinds, about 2250 records, have next to no chance of naming a real frame,
    // so more than 1500 errors is a loose bound that fails if broken records were being accepted.
    EXPECT_GT(errors, kRecords / 2);
}

} // namespace
} // namespace tarnix::test
