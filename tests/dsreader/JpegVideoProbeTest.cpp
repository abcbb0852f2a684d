// Telling JPEG-coded video from other video by the container's codec
// fields, on files made by ffmpeg.
#include "JpegVideoProbe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tarnix::test {
namespace {

struct ProbeCase {
    const char* name;
    const char* options;  // ffmpeg's output options
    // The extension only names the temporary file; the container is chosen by -f in the options.
    const char* extension;
    bool jpeg;
};

// AVI and MP4 each have a true and a false row, so a probe that answered by the container alone
// would fail one of them.
const ProbeCase kProbeCases[] = {
    {"MJPEG in AVI", "-c:v mjpeg -f avi", "avi", true},
    {"MPEG-4 in AVI", "-c:v mpeg4 -f avi", "avi", false},
    {"MJPEG in AVI with audio first", "-map 1:a -map 0:v -c:v mjpeg -c:a pcm_s16le -f avi", "avi", true},
    // Writers differ in the case of the code: ffmpeg writes the tag it is
    // given into both the stream header's handler and the compression.
    {"MJPEG in AVI coded mjpg", "-c:v mjpeg -tag:v mjpg -f avi", "avi", true},
    {"MJPEG in AVI coded jpeg", "-c:v mjpeg -tag:v jpeg -f avi", "avi", true},
    {"MJPEG in QuickTime with the sample entry mjpa", "-c:v mjpeg -tag:v mjpa -f mov", "mov", true},
    {"MJPEG in QuickTime", "-c:v mjpeg -f mov", "mov", true},
    {"MJPEG in MP4", "-c:v mjpeg -f mp4", "mp4", true},
    {"H.264 in MP4", "-c:v libx264 -f mp4", "mp4", false},
    {"MJPEG in Matroska", "-c:v mjpeg -f matroska", "mkv", true},
    {"VP8 in WebM", "-c:v libvpx -f webm", "webm", false},
    {"MJPEG in an MPEG program stream is not known", "-c:v mpeg1video -f mpeg", "mpg", false},
};

TEST(JpegVideoProbe, FindsJpegCodingInTheContainersCodecFields)
{
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = dir.File(Widen(std::string("probe.") + c.extension));
        // Input 0 is the test picture and input 1 a sine tone. Without a -map of its own a case
        // takes the video alone. The case that maps 1:a first puts the sound in stream 0, so the
        // probe has to look past the first stream.
        const CommandResult made = RunHostCommand(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.5 -f lavfi -i "
                        "sine=duration=0.5 ") +
            (std::strstr(c.options, "-map") ? "" : "-map 0:v ") + c.options + " " + ShellQuote(UnixPath(path)));
        // A fatal check: when ffmpeg cannot make one file, the cases after it are not run either.
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const std::string bytes = ReadFileBytes(path);
        // Serves the probe from memory. A read that runs over the end is cut short, and one that
        // starts at or past the end gives 0: in a file of 100 bytes, 8 bytes asked for at offset
        // 96 give 4. The offset is tested first because the subtraction below is unsigned and
        // would wrap.
        const auto read = [&](uint64_t offset, void* buffer, size_t count) -> size_t {
            if (offset >= bytes.size())
                return 0;
            const size_t n = std::min<size_t>(count, bytes.size() - size_t(offset));
            std::memcpy(buffer, bytes.data() + offset, n);
            return n;
        };
        EXPECT_EQ(IsJpegCodedVideo(read), c.jpeg);
    }
}

// Only the compression code names the coding, in lower case: the stream
// header's handler is blank, as some writers leave it.
TEST(JpegVideoProbe, LowerCaseCompressionCodeAloneIsJpeg)
{
    TempDir dir;
    const std::wstring path = dir.File(L"mjpg.avi");
    const CommandResult made =
        RunHostCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.5 -c:v mjpeg "
                       "-tag:v mjpg -f avi " +
                       ShellQuote(UnixPath(path)));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string bytes = ReadFileBytes(path);
    // There is no sound input, so the first strh found is the video's.
    const size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    // A chunk's body starts 8 bytes after its name, behind the 32-bit size. The stream header
    // begins with the type "vids", then the handler, which is therefore at strh + 12.
    ASSERT_EQ(bytes.compare(strh + 8, 8, "vidsmjpg"), 0);
    // Four bytes replace four, so the sizes and offsets in the file stay true.
    bytes.replace(strh + 12, 4, 4, '\0');
    const size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    // The stream format is a BITMAPINFOHEADER, whose compression field lies 16 bytes into the
    // body. The check makes sure that the code is still there in lower case.
    ASSERT_EQ(bytes.compare(strf + 8 + 16, 4, "mjpg"), 0);
    const auto read = [&](uint64_t offset, void* buffer, size_t count) -> size_t {
        if (offset >= bytes.size())
            return 0;
        const size_t n = std::min<size_t>(count, bytes.size() - size_t(offset));
        std::memcpy(buffer, bytes.data() + offset, n);
        return n;
    };
    EXPECT_TRUE(IsJpegCodedVideo(read));
}

TEST(JpegVideoProbe, BrokenFilesAreNotJpeg)
{
    // These are an empty file, a bare signature, lists that claim more bytes than there are, a box
    // of size 1 with nothing after its name, and a track with no content. The lengths are given
    // because the text holds zero bytes, which would end a plain C string.
    const std::string cases[] = {
        "",
        "RIFF",
        std::string("RIFF\xff\xff\xff\x7f" "AVI LIST\xff\xff\xff\x7fhdrl", 24),
        std::string("\0\0\0\x08" "ftyp\0\0\0\x01moov", 16),
        std::string("\0\0\0\x10moov\0\0\0\x08trak", 16),
    };
    for (const std::string& bytes : cases) {
        const auto read = [&](uint64_t offset, void* buffer, size_t count) -> size_t {
            // For the empty file this holds at offset 0 already, so the probe gets no bytes at
            // all.
            if (offset >= bytes.size())
                return 0;
            const size_t n = std::min<size_t>(count, bytes.size() - size_t(offset));
            std::memcpy(buffer, bytes.data() + offset, n);
            return n;
        };
        EXPECT_FALSE(IsJpegCodedVideo(read)) << bytes.size();
    }
}

} // namespace
} // namespace tarnix::test
