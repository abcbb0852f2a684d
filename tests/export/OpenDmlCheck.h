// The check of a plain-mode export that goes past 1 GiB: the OpenDML
// structure walked byte by byte, and every frame and sample found, in
// order, by ffmpeg. Used by the default run (just over 1 GiB) and by the
// long run (over 4 GiB).
#pragma once

#include "ExportJobFixture.h"

namespace tarnix::test {

// Exports `frames` frames of 1920x1080 with 48 kHz stereo audio of the same
// length and checks the file.
void ExportAndCheckOpenDml(ExportJobFixture& fixture, int64_t frames);

} // namespace tarnix::test
