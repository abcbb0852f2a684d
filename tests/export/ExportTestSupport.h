// Shared pieces of the export tests: running ffmpeg on an output and what
// the test-pattern plug-in serves, in the form a reader decodes it.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnix::test {

struct Decoded {
    bool ok = false;
    std::string bytes;     // what ffmpeg wrote
    std::string warnings;  // ffmpeg's standard error at -v warning
};

// ffmpeg <inputArgs> -i avi <args> <file>; the file's content comes back.
Decoded FfmpegOutput(const std::wstring& avi, const std::string& args, const std::string& inputArgs = "");
// The video as packed top-down BGR24 frames, and the audio's PCM bytes.
Decoded DecodeVideo(const std::wstring& avi);
Decoded DecodeAudio(const std::wstring& avi);
// ffmpeg's framecrc of one stream ("0:v" or "0:a", decoded or with
// `-c copy`): one Adler-32 per frame or packet.
struct FrameCrcs {
    bool ok = false;
    std::vector<uint32_t> crcs;
    std::vector<uint32_t> sizes;
    std::string warnings;
};
FrameCrcs FrameCrc(const std::wstring& avi, const std::string& map, bool copy, const std::string& inputArgs = "");

// A reader's warnings without those that say nothing about the file's
// structure (the channel layout of PCM, the unknown reference codec, the
// duration guess for audio-only files; see the list); what is left would be
// about the structure or the index.
std::string IndexWarnings(const std::string& warnings);
// ffprobe reads the file, counting its packets, without a word about its
// structure or index. `moreArgs` go to ffprobe as well.
void ExpectCleanProbe(const std::wstring& path, const std::string& moreArgs = "");

bool StartsWith(const std::wstring& s, const std::wstring& prefix);

// The SHA-256 of a file's bytes in lower-case hex (the host's sha256sum);
// "" when it cannot be read.
std::string Sha256(const std::wstring& path);

// The test pattern's picture of a frame, top row first, rows of width * 3
// bytes without padding (what ffmpeg's bgr24 output holds).
std::string PatternPicture(int64_t frame, int width, int height);
// The pictures of frames [from, to), one after another.
std::string AllPictures(int64_t from, int64_t to, int width, int height);
// The test pattern's sample frames [start, start + count) as PCM bytes.
std::string PatternSamples(int64_t start, int64_t count, unsigned channels, unsigned bits);

} // namespace tarnix::test
