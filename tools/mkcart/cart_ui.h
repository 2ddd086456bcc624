// UI files and their textures for synthetic carts: the four record kinds in
// the console's byte order (1008 fonts, 1009 texts, 1010 sprites and
// backgrounds, 1011 textures), single texture records, solid-colour texel
// data, and a set of resources laid out in the resource blob with their rows.
#pragma once
#include <string>
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_bytes.h"
#include "types.h"

struct CartUiFont {
    s32 fontId;  // resource id of the font's texture
    u32 map, widths;  // game addresses of the character map and the width table
    u8 height;
    s16 perRow;
    s16 second;
    u8 numChars;
    u8 fmt, siz;
};
struct CartUiText {
    s32 id;
    s32 fontId;
    s32 fontRecord;  // resource id of a single font record (0: none)
    s16 x, y;
    u8 perLine;
    u8 append;
    u32 callback;
    u8 callbackArg;
};
struct CartUiElem {
    s32 id;
    s32 kind;  // 1 sprite, 2 background
    s32 texId;
    s32 texRecord;  // resource id of a single texture record
    f32 x, y, anchorX, anchorY, scaleX, scaleY, rotation;
    u8 append;
    u8 fixedDepth;
    s32 z, dz;
    u32 callback;
    u8 callbackArg;
};
struct CartUiTex {
    s32 texKind;  // 1 sprite, 2 background (1011 lists)
    s32 texId;
    s32 width, height, fmt, siz;
};

// Whole files: the file kind in the first record's first two bytes.
CartBytes Cart_UiFontFile(const std::vector<CartUiFont>& fonts);
CartBytes Cart_UiTextFile(const std::vector<CartUiText>& texts);
CartBytes Cart_UiElemFile(const std::vector<CartUiElem>& elems);
CartBytes Cart_UiTexFile(const std::vector<CartUiTex>& texs);
// One record, as an element or a text names it by resource id.
CartBytes Cart_UiFontRecord(const CartUiFont& font);
CartBytes Cart_UiTexRecord(const CartUiTex& tex);
// width x height texels of one RGBA colour (0xRRGGBBAA) in the texel size
// (2: 16-bit 5551, 3: 32-bit), console order.
CartBytes Cart_UiSolidTexels(s32 width, s32 height, s32 siz, u32 rgba);
// A font's glyph strip (16-bit texels): a glyphW x height cell per character
// of `glyphs` in order, each solid in one colour, but a space's cell clear,
// so that words drawn in the font stand apart. A clear cell follows the
// glyphs and a clear row lies under them: the bilinear filter at a glyph's
// right and bottom edges reaches one texel past it, which then shows
// nothing. A DEL character's cell is solid in `missing`: the cell a font
// shows for the characters it lacks (the game draws its glyph 49). Its rows
// are Cart_UiGlyphStripRow texels (the font's perRow).
CartBytes Cart_UiGlyphStrip(const char* glyphs, s32 glyphW, s32 height, u32 rgba, u32 missing = 0);
s32 Cart_UiGlyphStripRow(const char* glyphs, s32 glyphW);

// One pair of the UI text table (kUiTextTable): the text element `id`
// shows the zero-ended text at game address `text`.
struct CartUiTextPair {
    s32 id;
    u32 text;
};

// A resource: its id, its bytes and the code address of its loader (0:
// Res_LoadAlloc).
struct CartUiResource {
    s32 id;
    CartBytes bytes;
    u32 create = 0;
};
// The loader a resource's row names.
u32 Cart_UiResourceLoader(const CartUiResource& r);
// Lays the resources out one after another in the resource blob from
// blobOffset with no gaps (a row's size runs to the next row), then writes every row (loaded with
// Res_LoadAlloc, freed with Res_FreeLoaded) and a closing row that ends the
// last one's size. 0, or -1 when they do not fit.
int Cart_PutUiResources(Cart* cart, u32 blobOffset, const std::vector<CartUiResource>& res);
