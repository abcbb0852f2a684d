// The long check (label "long", not in the default run): an export of more
// than 4 GiB, read back completely. Run it with
//   TARNIX_LONG=1 scripts/test -L long
// It needs about 5 GB of free disk where the build's Wine prefix lives.
#include "OpenDmlCheck.h"

using namespace tarnix;
using namespace tarnix::test;

class ExportLongTest : public ExportJobFixture {};

// 700 frames of 1920x1080: 4.35 GB, five RIFFs.
TEST_F(ExportLongTest, PlainExportPast4GiBReadsBackCompletely) { ExportAndCheckOpenDml(*this, 700); }
