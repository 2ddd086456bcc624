// What the two backends share where the game frame reaches the window, so
// that both give the same picture and the same file: the N64-style resolve's
// switches and shader texts, the frame-rate counter's glyphs, and the
// screenshot file. Host main thread only.
#pragma once
#include <cstddef>

#include "types.h"

// GMOR_N64AA_STRENGTH (the text through atof, a negative value 0, unset 1.0)
// and GMOR_N64AA_SOFT (set and beginning with '0': off; otherwise on), read
// once for the run.
struct GfxViSwitches {
    float strength;
    bool soft;
};
const GfxViSwitches& gfx_vi_switches(void);

// The resolve's three stages from the one source port/fast3d/gfx_vi.glsl,
// made by the build: as GLSL for OpenGL, each text to follow the backend's
// "#version" and multisample-extension lines, and as SPIR-V words for
// Vulkan.
extern const char vi_vert_glsl[];
extern const char vi_coverage_frag_glsl[];
extern const char vi_blend_frag_glsl[];
extern const u32 vi_vert_spv[];
extern const size_t vi_vert_spv_words;
extern const u32 vi_coverage_frag_spv[];
extern const size_t vi_coverage_frag_spv_words;
extern const u32 vi_blend_frag_spv[];
extern const size_t vi_blend_frag_spv_words;

// The counter's text: the decimal digits of value (a negative value shows
// as 0) into digits; answers how many.
int gfx_counter_digits(int value, char digits[16]);
// Whether the pixel at row (0 the top) and col (0 the left) of a digit's
// 3 x 5 glyph is lit; false outside the glyph or for a character that is no
// digit.
bool gfx_counter_lit(char digit, int row, int col);

// Writes a screenshot of the window as a BMP file at path: rgba holds w x h
// pixels, bottom row first as the backends keep their images. The file is
// top row first and opaque, as the window shows it: what the game left in
// the alpha channel of its pixels is no part of the picture. A failure is
// logged as "<prefix>screenshot <path> not written: <reason>".
void gfx_write_screenshot(const char* path, const u8* rgba, u32 w, u32 h, const char* prefix);
