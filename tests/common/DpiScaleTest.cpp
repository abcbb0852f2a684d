// TDpiScale: 96-DPI lengths and font sizes at other DPIs, rounded as MulDiv
// rounds, and the system's DPI as a DPI-aware process sees it.
#include <tarnix/TDpiScale.h>

#include <gtest/gtest.h>

namespace {

struct TScaleCase {
    UINT Dpi;
    int At96;
    int Expected;
};

class DpiScaleLengths : public testing::TestWithParam<TScaleCase> {};

TEST_P(DpiScaleLengths, AreInProportionRoundedToTheNearestPixel)
{
    const TScaleCase& c = GetParam();
    EXPECT_EQ(tarnix::TDpiScale(c.Dpi)(c.At96), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DpiScaleLengths,
                         testing::Values(TScaleCase{96, 528, 528}, TScaleCase{96, 149, 149}, TScaleCase{144, 528, 792},
                                         TScaleCase{144, 13, 20},  // 19.5 rounds up
                                         TScaleCase{144, -12, -18}, TScaleCase{192, 75, 150},
                                         TScaleCase{120, 17, 21},  // 21.25
                                         TScaleCase{0, 404, 404}));  // no DPI known: 96

struct TFontCase {
    UINT Dpi;
    int Points;
    int Height;
};

class DpiScaleFonts : public testing::TestWithParam<TFontCase> {};

TEST_P(DpiScaleFonts, PointsBecomeTheCharacterHeightInPixels)
{
    const TFontCase& c = GetParam();
    EXPECT_EQ(tarnix::TDpiScale(c.Dpi).FontHeightOfPoints(c.Points), c.Height);
}

INSTANTIATE_TEST_SUITE_P(Table, DpiScaleFonts,
                         testing::Values(TFontCase{96, 8, -11}, TFontCase{144, 8, -16}, TFontCase{192, 8, -21},
                                         TFontCase{96, 12, -16}));

TEST(DpiScale, AnAwareProcessSeesTheScreensDpi)
{
    tarnix::MakeProcessDpiAware();
    HDC screen = GetDC(nullptr);
    const int logPixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(tarnix::SystemDpi(), static_cast<UINT>(logPixels));
    EXPECT_EQ(tarnix::DpiOfWindow(nullptr), tarnix::SystemDpi());
}

} // namespace
