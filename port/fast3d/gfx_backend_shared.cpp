/*
 * Turns two environment variables into switches for the resolve, picks digit pixels out of packed
 * bitmaps, and saves a window image as a BMP file. The switches sit in a function static filled on
 * the first call; the digit and screenshot helpers keep no state between calls.
 */
#include "port/fast3d/gfx_backend_shared.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "port/src/log.h"

const GfxViSwitches& gfx_vi_switches(void) {
    static const GfxViSwitches s = [] {
        GfxViSwitches v{1.0f, true};
        if (const char* t = getenv("GMOR_N64AA_STRENGTH")) {
            double d = atof(t);
            v.strength = d < 0.0 ? 0.0f : float(d);
        }
        if (const char* t = getenv("GMOR_N64AA_SOFT")) v.soft = t[0] != '0';
        return v;
    }();
    return s;
}

namespace {
// 3 x 5 digit glyphs, bit 14 the top row's left pixel, left to right then down.
const u16 kDigitGlyphs[10] = {0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249, 0x7BEF, 0x7BCF};
}  // namespace

// The largest int has ten digits, so text and terminator fit in 16 bytes and the returned length
// is never cut short.
int gfx_counter_digits(int value, char digits[16]) { return snprintf(digits, 16, "%d", value < 0 ? 0 : value); }

bool gfx_counter_lit(char digit, int row, int col) {
    if (digit < '0' || digit > '9' || row < 0 || row > 4 || col < 0 || col > 2) return false;
    // For '1' (0x2C97), row 0, column 1 reads bit 14 - 1 = 13, which is set.
    return (kDigitGlyphs[digit - '0'] >> (14 - (row * 3 + col))) & 1;
}

void gfx_write_screenshot(const char* path, const u8* rgba, u32 w, u32 h, const char* prefix) {
    if (!w || !h) return;
    const size_t row = size_t(w) * 4;
    std::vector<u8> rows(row * h);
    for (u32 y = 0; y < h; y++) memcpy(&rows[size_t(y) * row], rgba + size_t(h - 1 - y) * row, row);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
    // The surface borrows the pixels of rows instead of copying them, so rows must outlive surf.
    SDL_Surface* surf =
        SDL_CreateRGBSurfaceWithFormatFrom(rows.data(), int(w), int(h), 32, int(row), SDL_PIXELFORMAT_RGBA32);
    const char* why = nullptr;
    if (!surf) why = SDL_GetError();
    else if (SDL_SaveBMP(surf, path) != 0) why = SDL_GetError();
    if (why) Port_Log("%sscreenshot %s not written: %s", prefix, path, why);
    if (surf) SDL_FreeSurface(surf);
}
