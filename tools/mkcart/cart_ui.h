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

// A resource: its id and its bytes.
struct CartUiResource {
    s32 id;
    CartBytes bytes;
};
// Lays the resources out one after another in the resource blob from
// blobOffset with no gaps (a row's size runs to the next row), then writes every row (loaded with
// Res_LoadAlloc, freed with Res_FreeLoaded) and a closing row that ends the
// last one's size. 0, or -1 when they do not fit.
int Cart_PutUiResources(Cart* cart, u32 blobOffset, const std::vector<CartUiResource>& res);
