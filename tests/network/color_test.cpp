/*
 * Checks how colours are built, converted, blended and turned into text. Each test makes its own
 * Color objects, runs a setter or conversion on them and compares the four components, or their
 * text, with fixed numbers. The setters differ in what they clamp, so the out-of-range inputs pin
 * results that callers can see.
 */
#include "network/color.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/log_capture.h"
#include "support/print_capture.h"

namespace {

std::array<int, 4> rgba(const Color *c) { return {c->r, c->g, c->b, c->a}; }

TEST(Color, NewIsOpaqueBlackAndRgbIsClamped) {
  Color *c = Color_new();
  EXPECT_EQ(Color_text(c), "0 0 0 255");
  Color_set_RGB(c, -5, 300, 128, 256);
  EXPECT_EQ(rgba(c), (std::array<int, 4>{0, 255, 128, 255}));
  Color *copy = Color_clone(c);
  Color_set_RGB(c, 1, 2, 3, 4);
  EXPECT_EQ(rgba(copy), (std::array<int, 4>{0, 255, 128, 255}));
  EXPECT_EQ(printed([&](FILE *fp) { Color_fprint(copy, fp); }), "0 255 128 255");
  EXPECT_EQ(Color_clone(nullptr), nullptr);
  Color_delete(c);
  Color_delete(copy);
}

TEST(Color, HsvToRgb) {
  struct Case {
    int h, s, v;
    std::array<int, 3> rgb;
  };
  // The hue circle spans 255 steps in six sectors: 44 * 6 = 264 lies 9 past the first sector, so
  // red falls to 255 - 9 = 246. Hue 300 wraps by 256 to the same 44; wrapping by 255 would give 45
  // and red 240.
  const Case cases[] = {
      {0, 255, 255, {255, 0, 0}},     {85, 255, 255, {0, 255, 0}},    {170, 255, 255, {0, 0, 255}},
      {44, 255, 255, {246, 255, 0}},  {300, 255, 255, {246, 255, 0}},  // 300 is taken as 44
      {255, 255, 255, {255, 0, 0}},                                    // 255 is taken as 0
      {-20, 255, 255, {255, 0, 0}},                                    // below 0 is 0
      {120, 0, 77, {77, 77, 77}},                                      // no saturation: grey of v
      {120, 0, 300, {255, 255, 255}},                                  // v clamped
  };
  for (const Case &c : cases) {
    std::array<int, 3> rgb{};
    Color_HSV2RGB(c.h, c.s, c.v, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(rgb, c.rgb) << "h=" << c.h << " s=" << c.s << " v=" << c.v;
  }
}

// The RGB setter turns an alpha of 256 into 255, whereas the HSV setter must hand 300 back
// unchanged.
TEST(Color, HsvSetterKeepsAlphaAsGiven) {
  Color *c = Color_new();
  Color_set_HSV(c, 170, 255, 255, 300);
  EXPECT_EQ(rgba(c), (std::array<int, 4>{0, 0, 255, 300}));
  EXPECT_EQ(Color_text(c), "0 0 255 300");
  Color_delete(c);
}

TEST(Color, GradientClampsTAndTruncates) {
  Color *black = Color_new_RGB(0, 0, 0, 0);
  Color *white = Color_new_RGB(255, 255, 255, 255);
  Color *out = Color_new();
  Color_set_grad(black, white, -1.0, out);
  EXPECT_EQ(rgba(out), rgba(black));
  Color_set_grad(black, white, 2.0, out);
  EXPECT_EQ(rgba(out), rgba(white));
  Color_set_grad(black, white, 0.5, out);
  EXPECT_EQ(rgba(out), (std::array<int, 4>{127, 127, 127, 127}));
  // Truncating the step instead of the result would give 255 - 127 = 128.
  Color_set_grad(white, black, 0.5, out);  // 255 - 127.5 truncates to 127
  EXPECT_EQ(rgba(out), (std::array<int, 4>{127, 127, 127, 127}));
  for (Color *c : {black, white, out}) Color_delete(c);
}

TEST(Color, TextOfExtremeComponentsFitsTheBuffer) {
  // Filled in directly, since the RGB setter would clamp these values.
  Color c = {-2147483647 - 1, 2147483647, 0, -1};
  char buf[COLOR_EXPR_SIZE];
  Color_sprint(&c, buf);
  EXPECT_STREQ(buf, "-2147483648 2147483647 0 -1");
  EXPECT_EQ(Color_text(&c), buf);
}

TEST(Color, CsoTypeNames) {
  EXPECT_STREQ(CSOType_name(1), "cso30:c:mRNA");
  EXPECT_STREQ(CSOType_name(0), "cso30:c:-");
  EXPECT_STREQ(CSOType_name(7), "cso30:c:-");
}

}  // namespace
