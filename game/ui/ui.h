// The UI element engine's records, in the console's layout: the one `Ui`
// object, its text elements and the fonts they draw with. Only the fields the
// code built so far reads are named; the rest is padding of the right size.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "types.h"

// The glyph data of one font, shared by every text element drawn with it.
struct FontData {
    u32 flags;          // 0x00 bit 0: draw with alpha
    GamePtr<u8> widths;  // 0x04 width in pixels of each glyph
    u8 height;          // 0x08 glyph height in pixels
    u8 fmt;             // 0x09 texel format
    u8 siz;             // 0x0A texel size: 2 = 16-bit, 3 = 32-bit
    u8 pad0B;
    GamePtr<u8> tex;    // 0x0C the glyph sheet, glyphs side by side in rows
    u16 perRow;         // 0x10 texels per sheet row
    u16 unk12;          // 0x12
    u8 numChars;        // 0x14 entries of map
    u8 pad15[3];
    GamePtr<u8> map;    // 0x18 the character of each glyph
    u16 alpha;          // 0x1C
    u8 pad1E[2];
};
static_assert(sizeof(FontData) == 32 && offsetof(FontData, widths) == 4 && offsetof(FontData, height) == 8 &&
              offsetof(FontData, fmt) == 9 && offsetof(FontData, siz) == 10 && offsetof(FontData, tex) == 12 &&
              offsetof(FontData, perRow) == 16 && offsetof(FontData, numChars) == 20 &&
              offsetof(FontData, map) == 24 && offsetof(FontData, alpha) == 28);

// A text element (kind 0).
struct UiText {
    s32 id;                 // 0x00
    s32 kind;               // 0x04
    u32 callback;           // 0x08
    u8 callbackArg;         // 0x0C
    u8 pad0D[3];
    GamePtr<FontData> font;  // 0x10
    GamePtr<char> text;     // 0x14
    s16 x;                  // 0x18
    s16 y;                  // 0x1A
    s8 perLine;             // 0x1C
    u8 pad1D[3];
    s32 fontId;             // 0x20
};
static_assert(sizeof(UiText) == 36 && offsetof(UiText, font) == 0x10 && offsetof(UiText, text) == 0x14 &&
              offsetof(UiText, x) == 0x18 && offsetof(UiText, perLine) == 0x1C && offsetof(UiText, fontId) == 0x20);

enum : s32 { kUiTexts = 70 };

struct Ui {
    u8 pad0000[0x6BB0];
    UiText texts[kUiTexts];  // 0x6BB0
    u8 pad7588[0x8B64 - 0x7588];
    s16 textCount;           // 0x8B64
    u8 pad8B66[0x8B70 - 0x8B66];
};
static_assert(sizeof(Ui) == 0x8B70 && offsetof(Ui, texts) == 0x6BB0 && offsetof(Ui, textCount) == 0x8B64);
