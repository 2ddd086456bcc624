/*
 * Serialises UI records, builds plain textures for them and places finished resources in a cart.
 * The record writers fill zeroed buffers at fixed offsets, so a byte they do not name stays 0. The
 * same writers serve whole files, which carry a kind number, and single records, which do not. The
 * resulting byte vectors become the resources that the last function packs into the blob and lists
 * in rows.
 */
#include "tools/mkcart/cart_ui.h"

#include "game_addr.h"
#include "tools/mkcart/cart_res.h"

namespace {
using Writer = CartWriter;

// Record strides: they set both the buffer size and where each record starts, so a field added to
// a writer must end within its stride.
constexpr u32 kFontBytes = 40, kTextBytes = 36, kElemBytes = 72, kTexBytes = 28;

void PutFont(Writer w, const CartUiFont& f) {
    w.u32at(0x04, u32(f.fontId));
    w.u32at(0x08, f.map);
    w.u32at(0x0C, f.widths);
    w.u8at(0x10, f.height);
    w.u16at(0x16, u16(f.perRow));
    w.u16at(0x1A, u16(f.second));
    w.u8at(0x1C, f.numChars);
    w.u8at(0x23, f.fmt);
    w.u8at(0x27, f.siz);
}
void PutTex(Writer w, const CartUiTex& t) {
    w.u32at(0x04, u32(t.texKind));
    w.u32at(0x08, u32(t.texId));
    w.u32at(0x0C, u32(t.width));
    w.u32at(0x10, u32(t.height));
    w.u32at(0x14, u32(t.fmt));
    w.u32at(0x18, u32(t.siz));
}

// Record i starts at i * recBytes. The kind goes in after the records and only into the first one,
// at bytes 0 and 1, which the record writers leave free. With no records the file is empty and has
// no kind.
template <typename T, typename F>
CartBytes File(s16 kind, u32 recBytes, const std::vector<T>& recs, F put) {
    CartBytes b(recs.size() * recBytes, 0);
    for (size_t i = 0; i < recs.size(); i++) put(Writer{b, u32(i * recBytes)}, recs[i]);
    if (!b.empty()) Writer{b, 0}.u16at(0, u16(kind));
    return b;
}
}  // namespace

CartBytes Cart_UiFontFile(const std::vector<CartUiFont>& fonts) { return File(1008, kFontBytes, fonts, PutFont); }

CartBytes Cart_UiTextFile(const std::vector<CartUiText>& texts) {
    return File(1009, kTextBytes, texts, [](Writer w, const CartUiText& t) {
        w.u32at(0x04, u32(t.id));
        w.u32at(0x08, 0);
        w.u32at(0x0C, t.callback);
        w.u8at(0x10, t.callbackArg);
        w.u32at(0x14, u32(t.fontId));
        w.u32at(0x18, u32(t.fontRecord));
        w.u16at(0x1C, u16(t.x));
        w.u16at(0x1E, u16(t.y));
        w.u8at(0x20, t.perLine);
        w.u8at(0x21, t.append);
    });
}

CartBytes Cart_UiElemFile(const std::vector<CartUiElem>& elems) {
    return File(1010, kElemBytes, elems, [](Writer w, const CartUiElem& e) {
        w.u32at(0x04, u32(e.id));
        w.u32at(0x08, u32(e.kind));
        w.u32at(0x0C, e.callback);
        w.u8at(0x10, e.callbackArg);
        w.u32at(0x14, u32(e.texId));
        w.u32at(0x18, u32(e.texRecord));
        w.f32at(0x1C, e.x);
        w.f32at(0x20, e.y);
        w.f32at(0x24, e.anchorX);
        w.f32at(0x28, e.anchorY);
        w.f32at(0x2C, e.scaleX);
        w.f32at(0x30, e.scaleY);
        w.f32at(0x34, e.rotation);
        w.u8at(0x38, e.append);
        w.u8at(0x3C, e.fixedDepth);
        w.u32at(0x40, u32(e.z));
        w.u32at(0x44, u32(e.dz));
    });
}

CartBytes Cart_UiTexFile(const std::vector<CartUiTex>& texs) { return File(1011, kTexBytes, texs, PutTex); }

// Unlike a file's first record, this one keeps 0 in its first two bytes.
CartBytes Cart_UiFontRecord(const CartUiFont& font) {
    CartBytes b(kFontBytes, 0);
    PutFont(Writer{b, 0}, font);
    return b;
}
CartBytes Cart_UiTexRecord(const CartUiTex& tex) {
    CartBytes b(kTexBytes, 0);
    PutTex(Writer{b, 0}, tex);
    return b;
}

// Any siz but 3 gives 16-bit texels.
CartBytes Cart_UiSolidTexels(s32 width, s32 height, s32 siz, u32 rgba) {
    size_t n = size_t(width) * size_t(height);
    CartBytes b;
    if (siz == 3) {
        b.resize(n * 4);
        for (size_t i = 0; i < n; i++) Writer{b, u32(i * 4)}.u32at(0, rgba);
    } else {
        u32 r = rgba >> 24, g = (rgba >> 16) & 0xFF, bl = (rgba >> 8) & 0xFF, a = rgba & 0xFF;
        // Keeps the top five bits of each colour and turns alpha into one bit, set from 128 up:
        // 0xFF8040FF gives 31, 16, 8 and 1, packed as 0xFC11.
        u16 t = u16((r >> 3) << 11 | (g >> 3) << 6 | (bl >> 3) << 1 | (a >= 128 ? 1 : 0));
        b.resize(n * 2);
        for (size_t i = 0; i < n; i++) Writer{b, u32(i * 2)}.u16at(0, t);
    }
    return b;
}

// The extra cell is the clear one after the glyphs: two glyphs 8 wide give rows of 24 texels.
s32 Cart_UiGlyphStripRow(const char* glyphs, s32 glyphW) { return glyphW * (s32(strlen(glyphs)) + 1); }

// Fills the whole strip with the glyph colour, then overwrites the texels that differ. Two glyphs
// of 8 x 12 make 24 x 13 texels, 624 bytes.
CartBytes Cart_UiGlyphStrip(const char* glyphs, s32 glyphW, s32 height, u32 rgba, u32 missing) {
    const s32 width = Cart_UiGlyphStripRow(glyphs, glyphW);
    CartBytes b = Cart_UiSolidTexels(width, height + 1, 2, rgba);
    // One converted texel, whose two bytes are copied into the DEL cells; the default of 0 leaves
    // those cells clear.
    const CartBytes other = Cart_UiSolidTexels(1, 1, 2, missing);
    for (s32 y = 0; y <= height; y++)
        for (s32 x = 0; x < width; x++) {
            // In the last cell the index equals the string's length and reads its terminating
            // zero, which the test below treats as clear.
            const char g = glyphs[x / glyphW];
            u8* t = &b[2 * size_t(width * y + x)];
            // Tested before DEL, so the bottom row stays clear under a DEL cell too.
            if (y == height || g == 0 || g == ' ')
                t[0] = t[1] = 0;
            else if (g == '\x7F')
                t[0] = other[0], t[1] = other[1];
        }
    return b;
}

u32 Cart_UiResourceLoader(const CartUiResource& r) { return r.create ? r.create : u32(GameAddr::Res_LoadAlloc); }

// The rows are gathered first and written in one call at the end, so when a resource's bytes do
// not fit, no row has been written, though the bytes placed before it stay in the cart.
int Cart_PutUiResources(Cart* cart, u32 blobOffset, const std::vector<CartUiResource>& res) {
    std::vector<CartResource> rows;
    u32 at = blobOffset;
    for (const CartUiResource& r : res) {
        if (Cart_PutResourceBytes(cart, at, r.bytes.data(), u32(r.bytes.size())) != 0) return -1;
        rows.push_back({r.id, at, at, Cart_UiResourceLoader(r), GameAddr::Res_FreeLoaded});
        at += u32(r.bytes.size());  // packed: a resource's size is the distance to the next row
    }
    // A row with no id of its own ends the last resource's bytes.
    rows.push_back({-1, at, at, 0, 0});
    return Cart_PutResources(cart, rows.data(), u32(rows.size()));
}
