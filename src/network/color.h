// Color: an RGBA colour of four ints, with clamped RGB setters, an HSV
// conversion on a 0..255 scale and a linear gradient; CSOType_name, the CSML
// entity type text of a type code.
//
// Colour texts are "r g b a" ("%d %d %d %d"). Colours are malloc'd records owned
// by whoever holds the pointer (a drawing object owns its two). All functions are
// local and thread-safe on distinct records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct Color {
  int32_t r, g, b, a;
};

// Bytes that hold the text of any colour with its NUL: four ints of at most 11
// characters and three blanks.
constexpr size_t COLOR_EXPR_SIZE = 48;

// New opaque black 0 0 0 255.
Color *Color_new();
// New colour set through Color_set_RGB.
Color *Color_new_RGB(int r, int g, int b, int a);
void Color_delete(Color *c);
// Copy owned by the caller; NULL for NULL.
Color *Color_clone(const Color *c);
void Color_set(Color *dst, const Color *src);
// Each component clamped to 0..255.
void Color_set_RGB(Color *c, int r, int g, int b, int a);
// r, g, b from Color_HSV2RGB; a stored as given.
void Color_set_HSV(Color *c, int h, int s, int v, int a);
// HSV on 0..255 to RGB (h below 0 is 0, above 255 is h mod 256; s, v clamped).
void Color_HSV2RGB(int h, int s, int v, int *r, int *g, int *b);
// out = c1 + (c2 - c1) * t per component, truncated toward zero, t clamped to 0..1.
void Color_set_grad(const Color *c1, const Color *c2, double t, Color *out);
// Writes the colour text into buf, which holds at least COLOR_EXPR_SIZE bytes.
void Color_sprint(const Color *c, char *buf);
void Color_fprint(const Color *c, FILE *fp);
// The colour text as a string.
std::string Color_text(const Color *c);

// "cso30:c:mRNA" for code 1, "cso30:c:-" for every other code (static text).
const char *CSOType_name(int code);
