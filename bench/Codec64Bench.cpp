// The 64-bit codec's benchmark program (not a test; scripts/bench codec runs
// it in the 64-bit prefix, with the 64-bit codec registered there):
//   codec64_bench [--rates] NAME=REFERENCE.avi...
// Reads each reference AVI in order through the 64-bit codec, which reads
// its source through the 32-bit frame server, and times GetFrameOpen to the
// first picture with no server running. Prints key=value lines of medians,
// NAME_server64_fps and NAME_first_server64_ms, as codec_bench prints the
// 32-bit codec's. With --rates, one pass over each and no first pictures:
// the script alternates such runs with the 32-bit codec's in-process ones.
#include "CodecReads.h"

#include <tarnix/AviFileHandles.h>
#include <tarnix/ComScope.h>
#include <tarnix/UniqueHandle.h>

#include <windows.h>
#include <tlhelp32.h>
#include <vfw.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace tarnix;
using namespace codecbench;

namespace {

constexpr int kRuns = 5;           // in-order passes over each file
constexpr int kFirstPictures = 7;  // first pictures through a new server

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: codec64_bench NAME=REFERENCE.avi...\n");
        return 2;
    }
    const TComScope com;
    if (!com.Usable())
        return 1;
    TAviFileLibrary aviFile;
    int status = 0;
    const bool ratesOnly = std::wstring(argv[1]) == L"--rates";
    for (int arg = ratesOnly ? 2 : 1; arg < argc; ++arg) {
        const std::wstring given = argv[arg];
        const size_t equals = given.find(L'=');
        if (equals == std::wstring::npos || equals == 0) {
            std::fprintf(stderr, "not NAME=REFERENCE.avi: %ls\n", given.c_str());
            return 2;
        }
        const std::wstring name = given.substr(0, equals), reference = given.substr(equals + 1);
        std::vector<double> rates;
        for (int run = 0; run < (ratesOnly ? 1 : kRuns); ++run)
            rates.push_back(InOrderRate(reference));
        if (ratesOnly) {
            std::printf("%ls_server64_fps=%.1f\n", name.c_str(), Median(rates));
            std::fflush(stdout);
            continue;
        }
        std::vector<double> firsts;
        for (int run = 0; run < kFirstPictures; ++run) {
            EndServers();
            firsts.push_back(FirstPictureMs(reference));
        }
        const double rate = Median(rates), first = Median(firsts);
        if (rate == 0 || first < 0)
            status = 1;
        std::printf("%ls_server64_fps=%.1f %ls_first_server64_ms=%.1f\n", name.c_str(), rate, name.c_str(), first);
        std::fflush(stdout);
    }
    EndServers();
    return status;
}
