// The converter killed at moments spread over its run, a plain export and
// a reference export, both below 1 GiB (the long run adds one past it).
#include "ExportKillCheck.h"

#include <gtest/gtest.h>

using namespace tarnix::test;

namespace {

const KillCase kCases[] = {
    {"Plain", "video 320 240 3000 25 1\naudio 44100 1 2 16 5292000\n", true, 320, 240, 20, 20261225, 0},
    {"Reference", "video 160 120 60000 25 1\naudio 8000 1 1 16 19200000\n", false, 160, 120, 20, 4242, 4},
};

class ExportKillTest : public ::testing::TestWithParam<KillCase> {
};

std::string CaseName(const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; }

} // namespace

TEST_P(ExportKillTest, KilledRunLeavesAFileThatReadsUpToItsLastCheckpoint) { KillAndCheck(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Modes, ExportKillTest, ::testing::ValuesIn(kCases), CaseName);
