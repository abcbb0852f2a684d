#include "PictureOrientation.h"

#include <cmath>

namespace tarnix {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegreesPerRadian = 180 / kPi;
// A rotation within this many degrees of a quarter turn counts as it (the
// matrix holds rounded fixed-point values).
constexpr double kAngleSlack = 1.0;

bool Near(double angle, double quarter)
{
    return std::fabs(angle - quarter) < kAngleSlack;
}

} // namespace

TPictureOrientation OrientationOfMatrix(double a, double b, double c, double d) noexcept
{
    // The matrix turns the picture counter-clockwise by minus this angle;
    // the picture is shown upright after a clockwise turn by it.
    const double scaleX = std::hypot(a, c);
    const double scaleY = std::hypot(b, d);
    if (scaleX == 0 || scaleY == 0)
        return {};
    double theta = std::round(std::atan2(b / scaleY, a / scaleX) * kDegreesPerRadian);
    // In [0, 360).
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);

    TPictureOrientation orientation;
    if (Near(theta, 90)) {
        // With a mirror the quarter turn is the transposition of rows and
        // columns: a clockwise turn, then left and right exchanged.
        orientation.Clockwise = 90;
        orientation.Mirror = c > 0;
    } else if (Near(theta, 180)) {
        orientation.Clockwise = 180;
    } else if (Near(theta, 270)) {
        orientation.Clockwise = 270;
        orientation.Mirror = c < 0;
    } else if (Near(theta, 0) || Near(theta, 360)) {
        // Upright, rows from the bottom: a half turn mirrored.
        if (d < 0) {
            orientation.Clockwise = 180;
            orientation.Mirror = true;
        }
    }
    return orientation;
}

TPictureOrientation OrientationOfPose(double yaw, double pitch, double roll) noexcept
{
    if ((yaw == 0 && pitch == 0 && roll == 0) || pitch != 0 || (yaw != 0 && yaw != 180 && yaw != -180) ||
        std::isnan(roll))
        return {};
    const bool mirror = yaw != 0;
    // The display matrix of a turn by the roll (counter-clockwise; against
    // the mirrored picture the other way), then mirrored: its first column
    // negated.
    const double angle = (mirror ? roll : -roll) / kDegreesPerRadian;
    double a = std::cos(-angle), b = -std::sin(-angle), c = std::sin(-angle), d = std::cos(-angle);
    if (mirror) {
        a = -a;
        c = -c;
    }
    return OrientationOfMatrix(a, b, c, d);
}

TPictureOrientation TurnStillNeeded(TPictureOrientation wanted, int32_t codedWidth, int32_t codedRows,
                                    int32_t decodedWidth, int32_t decodedRows, bool platformTurnsNothing) noexcept
{
    if (!wanted.Turns())
        return {};
    const bool sizeTells = wanted.SwapsSides() && codedWidth > 0 && codedRows > 0 && codedWidth != codedRows;
    if (sizeTells) {
        if (decodedWidth == codedWidth && decodedRows == codedRows)
            return wanted;
        return {};  // turned already, or of a size the container does not explain
    }
    return platformTurnsNothing ? wanted : TPictureOrientation{};
}

} // namespace tarnix
