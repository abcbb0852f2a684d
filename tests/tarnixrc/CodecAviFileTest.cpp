// Reference AVIs written by the real export, played through AVIFile (the way
// every program on it reads frames) and through ICDecompress directly: every
// frame equals the plain-mode export of the same source, byte for byte, in
// any order, in each output form and for source paths of any length. They
// read through the frame server, the codec's default.
#include "CodecFixture.h"
#include "MovieFiles.h"
#include "TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace tarnix::test {
namespace {

class CodecAviFile : public CodecFixture {
protected:
    // Reads `order` through AVIFile from the reference AVI and compares each
    // frame with the plain export's sample.
    void ExpectFrames(const Exports& exports, const std::vector<long>& order, const BITMAPINFOHEADER* wanted = nullptr,
                      int bitCount = 24, bool topDown = false)
    {
        const std::vector<std::string> plain = VideoSamples(exports.plain);
        ASSERT_FALSE(plain.empty());
        TAviFrames frames(exports.reference, wanted);
        ASSERT_TRUE(frames.Opened()) << "AVIStreamGetFrameOpen failed";
        EXPECT_EQ(frames.Length(), long(plain.size()));
        for (long frame : order) {
            BITMAPINFOHEADER header;
            std::string bits;
            ASSERT_TRUE(frames.Get(frame, header, bits)) << "frame " << frame;
            EXPECT_EQ(header.biBitCount, bitCount);
            EXPECT_EQ(header.biHeight < 0, topDown);
            const int width = header.biWidth, height = std::abs(header.biHeight);
            const std::string expected = (bitCount == 24 && !topDown)
                                             ? plain[size_t(frame)]
                                             : ConvertPlain(plain[size_t(frame)], width, height, bitCount, topDown);
            ASSERT_EQ(bits.size(), expected.size()) << "frame " << frame;
            if (bits != expected) {
                size_t at = 0;
                while (bits[at] == expected[at])
                    ++at;
                const size_t stride = expected.size() / size_t(height);
                FAIL() << "frame " << frame << " differs from the plain export at byte " << at << " (row "
                       << at / stride << ", column byte " << at % stride << " of " << stride << "): "
                       << int(uint8_t(bits[at])) << " instead of " << int(uint8_t(expected[at]));
            }
        }
        // The frames came through the frame server (the default).
        EXPECT_EQ(ServerProcesses().size(), 1u);
    }

    static std::vector<long> Orders(long count)
    {
        std::vector<long> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0L);  // in order
        std::vector<long> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12));
        order.insert(order.end(), shuffled.begin(), shuffled.end());  // at random
        for (long i = count - 1; i >= 0; --i)  // backwards
            order.push_back(i);
        order.push_back(count - 1);  // the last again
        order.push_back(0);
        return order;
    }
};

TEST_F(CodecAviFile, TestPatternFramesEqualThePlainExport)
{
    struct Case {
        int width, height, frames;
    };
    for (const Case c : {Case{64, 48, 40}, Case{321, 241, 12}, Case{2, 1, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto exports = Export(PatternSource(dir, L"p" + std::to_wstring(c.width) + L".tpat", c.width, c.height, c.frames));
        ExpectFrames(exports, Orders(c.frames));
    }
}

// A path of exactly `length` characters for a file under `root` whose name
// ends in `extension`: folders are made, each of at most 100 characters
// (a folder's own path stays below the 248 characters CreateDirectory
// takes), until the rest is a file name of about 24 characters.
std::wstring PathOfLength(const std::wstring& root, size_t length, const std::wstring& extension)
{
    constexpr size_t kNameChars = 24;
    constexpr size_t kFolderChars = 100;
    std::wstring folder = root;
    for (wchar_t letter = L'a'; folder.size() + 1 + kNameChars < length; ++letter) {
        const size_t chars = std::min(length - kNameChars - 1 - folder.size(), kFolderChars);
        folder += L"\\" + std::wstring(chars, letter);
        EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            << Narrow(folder);
    }
    const size_t nameChars = length - folder.size() - 1;
    return folder + L"\\" + std::wstring(nameChars - extension.size(), L'n') + extension;
}

TEST_F(CodecAviFile, SourcePathsOf256To259Characters)
{
    // The path's length in the record needs its high byte; a path stays
    // below MAX_PATH (260 with the terminating NUL).
    const int width = 24, height = 10, count = 4;
    for (size_t length = 256; length <= 259; ++length) {
        SCOPED_TRACE("a path of " + std::to_string(length) + " characters");
        const std::wstring source = PathOfLength(dir.Path(), length, L".tpat");
        ASSERT_EQ(source.size(), length);
        WriteFileBytes(source, testpattern::Text(testpattern::VideoPattern(width, height, count, 25)));
        const Exports exports{dir.File(L"long" + std::to_wstring(length) + L".ref.avi"),
                              dir.File(L"long" + std::to_wstring(length) + L".plain.avi")};
        ASSERT_EQ(ExportVideo(*list, source, exports.reference, true), L"");
        ASSERT_EQ(ExportVideo(*list, source, exports.plain, false), L"");
        const std::vector<std::string> records = VideoSamples(exports.reference);
        ASSERT_EQ(records.size(), size_t(count));
        ASSERT_EQ(records[0].size(), 10 + length);
        ASSERT_EQ(uint8_t(records[0][9]), 1) << "the length's high byte";
        // Through AVIFile, and straight through ICDecompress.
        ExpectFrames(exports, Orders(count));
        const std::vector<std::string> plain = VideoSamples(exports.plain);
        TDecoder decoder;
        ASSERT_TRUE(decoder.Handle());
        for (int frame = 0; frame < count; ++frame) {
            std::string picture;
            ASSERT_EQ(decoder.Decode(ReferenceFormat(width, height, DWORD(records[frame].size())), records[frame].data(),
                                     RgbFormat(width, height, 24), picture),
                      ICERR_OK)
                << "frame " << frame;
            EXPECT_EQ(picture, plain[size_t(frame)]) << "frame " << frame;
        }
    }
}

TEST_F(CodecAviFile, AReferenceAviWithAudioAsTheConverterWritesItByDefault)
{
    const std::wstring source = PatternSource(dir, L"withaudio.tpat", 48, 32, 25, true);
    const Exports exports{source + L".ref.avi", source + L".plain.avi"};
    ASSERT_EQ(ExportVideo(*list, source, exports.reference, true, true), L"");
    ASSERT_EQ(ExportVideo(*list, source, exports.plain, false), L"");
    ExpectFrames(exports, Orders(25));
}

TEST_F(CodecAviFile, MoviesThroughTheDirectShowReaderEqualThePlainExport)
{
    struct Case {
        const char* codec;
        int width, height;
        const char* container;
    };
    for (const Case c : {Case{"rawvideo", 160, 128, "avi"}, Case{"mjpeg", 160, 128, "avi"},
                         Case{"rawvideo", 321, 241, "avi"}, Case{"mpeg1video", 160, 128, "mpeg"}}) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        MovieRecipe recipe;
        recipe.VideoCodec = c.codec;
        recipe.Width = c.width;
        recipe.Height = c.height;
        recipe.Frames = 30;
        recipe.AudioCodec = "";
        recipe.Container = c.container;
        const std::wstring extension = std::string(c.container) == "mpeg" ? L".mpg" : L".avi";
        const auto exports =
            Export(MakeMovie(dir, Widen(c.codec) + std::to_wstring(c.width) + extension, recipe));
        ExpectFrames(exports, Orders(recipe.Frames));
    }
}

TEST_F(CodecAviFile, TheThreeOutputForms)
{
    const int width = 37, height = 21, count = 6;
    const auto exports = Export(PatternSource(dir, L"forms.tpat", width, height, count));
    struct Form {
        int bitCount;
        bool topDown;
    };
    for (const Form form : {Form{24, false}, Form{24, true}, Form{32, false}, Form{32, true}}) {
        SCOPED_TRACE(std::to_string(form.bitCount) + (form.topDown ? " top-down" : " bottom-up"));
        const BITMAPINFOHEADER wanted = RgbFormat(width, form.topDown ? -height : height, form.bitCount);
        ExpectFrames(exports, Orders(count), &wanted, form.bitCount, form.topDown);
    }
    // The best format for the display, whatever AVIFile settles on.
    TAviFrames best(exports.reference, reinterpret_cast<const BITMAPINFOHEADER*>(AVIGETFRAMEF_BESTDISPLAYFMT));
    ASSERT_TRUE(best.Opened());
    BITMAPINFOHEADER header;
    std::string bits;
    ASSERT_TRUE(best.Get(2, header, bits));
    EXPECT_EQ(bits, ConvertPlain(VideoSamples(exports.plain)[2], width, height, header.biBitCount, header.biHeight < 0))
        << header.biBitCount << " bits";
}

} // namespace
} // namespace tarnix::test
