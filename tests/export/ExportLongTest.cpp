// The long check (label "long", not in the default run): an export of more
// than 4 GiB, read back completely. Run it with
//   TARNIX_LONG=1 scripts/test -L long
// It needs about 5 GB of free disk where the build's Wine prefix lives.
#include "ExportKillCheck.h"
#include "OpenDmlCheck.h"

using namespace tarnix;
using namespace tarnix::test;

class ExportLongTest : public ExportJobFixture {};

// 700 frames of 1920x1080: 4.35 GB, five RIFFs.
TEST_F(ExportLongTest, PlainExportPast4GiBReadsBackCompletely) { ExportAndCheckOpenDml(*this, 700); }

// The converter killed at moments spread over a plain export of 1.66 GB of
// pictures, which crosses the first GiB about two thirds into its video:
// some of the kills land in the OpenDML part.
TEST(ExportLongKillTest, KilledRunPastTheFirstGiBLeavesAFileThatReadsUpToItsLastCheckpoint)
{
    KillAndCheck(KillCase{"PlainPastTheFirstGiB", "video 640 480 1800 25 1\naudio 44100 1 2 16 3175200\n", true, 640,
                          480, 20, 1225, 0, true});
}
