// UI resource files: runs of fixed-size big-endian records from the cart's
// resource table, whose first record's first two bytes say what the file
// holds (1008 fonts, 1009 texts, 1010 sprites and backgrounds, 1011
// textures). Cart data, so every record is checked before it is used: a
// record past a capacity, with a size field out of range or naming game
// bytes outside RAM is refused with one "ui: " line per file and cause.
#pragma once
#include <cstddef>
#include "game/core/ui.h"
#include "types.h"

enum : s16 {
    kUiFileFonts = 1008,
    kUiFileTexts = 1009,
    kUiFileElements = 1010,
    kUiFileTextures = 1011,
};

struct UiFontDesc {
    s16 kind;        // 0x00 file kind (first record)
    u8 pad0[2];
    s32 fontId;      // 0x04 resource id of the font's texture
    u32 map;         // 0x08 address of the glyph character map
    u32 widths;      // 0x0C address of the glyph width table
    u8 height;       // 0x10
    u8 pad1[5];
    s16 perRow;      // 0x16 texture width in texels
    u8 pad2[2];
    s16 second;      // 0x1A
    u8 numChars;     // 0x1C
    u8 pad3[6];
    u8 fmt;          // 0x23
    u8 pad4[3];
    u8 siz;          // 0x27
};
static_assert(sizeof(UiFontDesc) == 40 && offsetof(UiFontDesc, perRow) == 0x16 &&
              offsetof(UiFontDesc, numChars) == 0x1C && offsetof(UiFontDesc, fmt) == 0x23);

struct UiTextDesc {
    s16 kind;          // 0x00
    u8 pad0[2];
    s32 id;            // 0x04 element id
    s32 elemKind;      // 0x08 copied (texts are kind 0)
    u32 callback;      // 0x0C
    u8 callbackArg;    // 0x10
    u8 pad1[3];
    s32 fontId;        // 0x14
    s32 fontRecord;    // 0x18 resource id of a UiFontDesc for a missing font
    s16 x, y;          // 0x1C
    u8 perLine;        // 0x20
    u8 append;         // 0x21 non-zero: append to the draw list
    u8 pad2[2];
};
static_assert(sizeof(UiTextDesc) == 36 && offsetof(UiTextDesc, fontRecord) == 0x18 &&
              offsetof(UiTextDesc, append) == 0x21);

struct UiElemDesc {
    s16 kind;           // 0x00
    u8 pad0[2];
    s32 id;             // 0x04
    s32 elemKind;       // 0x08 1 sprite, 2 background
    u32 callback;       // 0x0C
    u8 callbackArg;     // 0x10
    u8 pad1[3];
    s32 texId;          // 0x14 the key the texture is shared under
    s32 texRecord;      // 0x18 resource id of a UiTexDesc for a missing texture
    f32 x, y;           // 0x1C
    f32 anchorX, anchorY;  // 0x24
    f32 scaleX, scaleY;    // 0x2C
    f32 rotation;          // 0x34
    u8 append;             // 0x38
    u8 pad2[3];
    u8 fixedDepth;         // 0x3C
    u8 pad3[3];
    s32 z, dz;             // 0x40
};
static_assert(sizeof(UiElemDesc) == 72 && offsetof(UiElemDesc, append) == 0x38 &&
              offsetof(UiElemDesc, fixedDepth) == 0x3C && offsetof(UiElemDesc, dz) == 0x44);

struct UiTexDesc {
    s16 kind;        // 0x00
    u8 pad0[2];
    s32 texKind;     // 0x04 1 sprite, 2 background (1011 files only)
    s32 texId;       // 0x08 (0 in a record loaded for an element: the element's id)
    s32 width;       // 0x0C
    s32 height;      // 0x10
    s32 fmt;         // 0x14
    s32 siz;         // 0x18
};
static_assert(sizeof(UiTexDesc) == 28);

// The scratch records: loaded by id, at most kUiScratchBytes each.
GMOR_DECLARE_GLOBAL(UiTexDesc, gUiTexScratch);
GMOR_DECLARE_GLOBAL(UiFontDesc, gUiFontScratch);
constexpr u32 kUiScratchBytes = 64;
