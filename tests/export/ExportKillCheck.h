// The converter killed in the middle of a run (kill -9 of its Wine process
// from outside, at moments drawn with a fixed seed over the export's
// duration): the AVI it leaves reads in ffprobe and ffmpeg, its header's
// frame count is what can be read, every frame and audio packet that can be
// read is the one a complete run writes there, and nothing more than a
// checkpoint's worth of what had reached the disk is missing. A reference
// file is also read by Wine's AVIFile, a few of them through the Tarnix
// Reader Codec, which turns the frames back into the test pattern's
// pictures.
#pragma once

#include <cstdint>
#include <ostream>

namespace tarnix::test {

struct KillCase {
    const char* name;
    const char* source;  // the .tpat text
    bool plain;
    int width, height;
    int kills;
    uint32_t seed;
    int codecReads;  // kills whose file is also read through the codec
    bool openDml = false;  // some kills must come after the first GiB
};

inline void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// A complete run, then c.kills killed ones, each file checked.
void KillAndCheck(const KillCase& c);

} // namespace tarnix::test
