// How a movie's pictures are to be turned for showing, as the container
// says it (an MP4/QuickTime track's display matrix, a Matroska track's
// projection pose) and as ffmpeg applies it by default (its "autorotate"):
// quarter turns and mirror images only; any other angle is left alone.
//
// Free of windows.h.
#pragma once

#include <cstdint>

namespace tarnix {

// A turn clockwise by Clockwise degrees (0, 90, 180 or 270), then, when
// Mirror is set, the turned picture mirrored left to right. Every quarter
// turn and mirror image of a picture is one of these eight.
struct TPictureOrientation {
    int Clockwise = 0;
    bool Mirror = false;

    bool Turns() const noexcept { return Clockwise != 0 || Mirror; }
    // Whether the turned picture has the width and height exchanged.
    bool SwapsSides() const noexcept { return Clockwise == 90 || Clockwise == 270; }
    friend bool operator==(const TPictureOrientation&, const TPictureOrientation&) = default;
};

// The orientation that a display matrix's upper left 2 x 2 part gives
// (a b / c d, as an MP4 'tkhd' stores them, in any fixed-point scale), read
// as ffmpeg reads it: the angle of the matrix rounded to whole degrees; a
// quarter turn whose matrix also mirrors becomes a transposition, a matrix
// with no turn that flips the rows becomes a vertical mirror. Angles that
// are not quarter turns give no turn.
TPictureOrientation OrientationOfMatrix(double a, double b, double c, double d) noexcept;

// The orientation of a Matroska track's projection pose (degrees), as
// ffmpeg makes a display matrix of it: the roll counts counter-clockwise,
// a yaw of 180 degrees mirrors first. Any pitch, or another yaw, is not a
// flat picture's pose and gives no turn.
TPictureOrientation OrientationOfPose(double yaw, double pitch, double roll) noexcept;

// The part of `wanted` that the reader still has to apply to pictures the
// platform decodes at `decodedWidth` x `decodedRows`, for a coded size of
// `codedWidth` x `codedRows` (0: unknown). A quarter turn shows in the
// size: pictures of the coded size are unturned, pictures of the coded size
// exchanged were turned already. A half turn or a mirror keeps the size:
// it is applied only where the platform is known to turn nothing
// (`platformTurnsNothing`), and so is a quarter turn of a square picture or
// of an unknown coded size.
TPictureOrientation TurnStillNeeded(TPictureOrientation wanted, int32_t codedWidth, int32_t codedRows,
                                    int32_t decodedWidth, int32_t decodedRows, bool platformTurnsNothing) noexcept;

} // namespace tarnix
