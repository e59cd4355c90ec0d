/*
 * Builds, converts and prints RGBA colours held as four plain ints. The RGB setter clamps each
 * component, while the HSV path stores alpha as given, so a record can hold an alpha outside
 * 0..255. Color_text is the formatter that Color_sprint reuses; Color_fprint writes the same
 * layout straight to a stream. Except for Color_clone, the functions expect non-null records.
 */
#include "network/color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/out_of_memory.h"

namespace {

int clamp_component(int v) { return std::clamp(v, 0, 255); }

}  // namespace

Color *Color_new() { return Color_new_RGB(0, 0, 0, 255); }

Color *Color_new_RGB(int r, int g, int b, int a) {
  Color *c = movra::allocated(static_cast<Color *>(malloc(sizeof(Color))));
  Color_set_RGB(c, r, g, b, a);
  return c;
}

void Color_delete(Color *c) { free(c); }

Color *Color_clone(const Color *c) {
  if (!c) return nullptr;
  Color *copy = movra::allocated(static_cast<Color *>(malloc(sizeof(Color))));
  *copy = *c;
  return copy;
}

void Color_set(Color *dst, const Color *src) { *dst = *src; }

void Color_set_RGB(Color *c, int r, int g, int b, int a) {
  c->r = clamp_component(r);
  c->g = clamp_component(g);
  c->b = clamp_component(b);
  c->a = clamp_component(a);
}

void Color_set_HSV(Color *c, int h, int s, int v, int a) {
  Color_HSV2RGB(h, s, v, &c->r, &c->g, &c->b);
  c->a = a;
}

void Color_HSV2RGB(int h, int s, int v, int *r, int *g, int *b) {
  if (h < 0) h = 0;
  if (h > 255) h %= 256;
  s = clamp_component(s);
  // The clamped v goes into the result table unscaled, so it must already be in range here.
  v = clamp_component(v);
  if (s == 0) {
    *r = *g = *b = v;
    return;
  }
  // Hue 255 would scale to about 6.0 and index past the six sectors, so it wraps to red. This
  // follows the modulo because 511 first becomes 255.
  if (h == 255) h = 0;
  // The two scale factors are stored constants and multiplied, so that results
  // match to the last bit of the truncations below.
  const double sd = s * 0.00392156862745098;
  const double vd = v * 0.00392156862745098;
  const double hh = 0.023529411764705882 * h;
  // The whole part picks the sector, the fraction f the place in it. For h=100, s=128, v=200: hh
  // is about 2.353, i=2, P=99, T=135, giving 99 200 135.
  const int i = static_cast<int>(std::floor(hh));
  const double f = hh - i;
  const int P = static_cast<int>(255 * (vd * (1 - sd)));
  const int Q = static_cast<int>(255 * (vd * (1 - f * sd)));
  const int T = static_cast<int>(255 * (vd * (1 + sd * (f - 1))));
  const int sectors[6][3] = {{v, T, P}, {Q, v, P}, {P, v, T}, {P, Q, v}, {T, P, v}, {v, P, Q}};
  *r = sectors[i][0];
  *g = sectors[i][1];
  *b = sectors[i][2];
}

void Color_set_grad(const Color *c1, const Color *c2, double t, Color *out) {
  t = std::clamp(t, 0.0, 1.0);
  // In double, so that components far apart (an unclamped alpha) cannot overflow.
  auto blend = [t](int from, int to) {
    return static_cast<int>(from + (static_cast<double>(to) - from) * t);
  };
  // Built completely before the store, so out may be c1 or c2.
  const Color result = {blend(c1->r, c2->r), blend(c1->g, c2->g), blend(c1->b, c2->b), blend(c1->a, c2->a)};
  *out = result;
}

void Color_sprint(const Color *c, char *buf) {
  const std::string text = Color_text(c);
  memcpy(buf, text.c_str(), text.size() + 1);  // at most COLOR_EXPR_SIZE bytes
}

void Color_fprint(const Color *c, FILE *fp) { fprintf(fp, "%d %d %d %d", c->r, c->g, c->b, c->a); }

std::string Color_text(const Color *c) {
  return std::to_string(c->r) + ' ' + std::to_string(c->g) + ' ' + std::to_string(c->b) + ' ' +
         std::to_string(c->a);
}

const char *CSOType_name(int code) { return code == 1 ? "cso30:c:mRNA" : "cso30:c:-"; }
