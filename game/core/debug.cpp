/*
 * Fills the developer menu's pages, tracks the open ones on a stack, and writes text in two ways.
 * Items hold the addresses of the values they show, so an edit in the menu reaches the variable
 * itself. One text path appends display list commands and returns the advanced pointer, from which
 * the caller must carry on; the other copies glyphs into the framebuffer with the processor.
 * Font_InitDebug has to run before Font_DrawScaled, which reads sDebugFont.
 */
#include "game/core/debug.h"

#include "game/core/debug_menu.h"
#include "game/core/gfxtask.h"
#include "port/src/os_hw.h"
#include "src/libc/convert.h"

#include <cstring>

namespace {
// Claims a slot by raising count before the caller fills it; once 20 are taken it gives null and
// the Add functions drop the item silently. Slots are not cleared, so words that a kind does not
// use keep their old contents.
DebugMenuItem* NextItem(DebugMenuPage* page) {
    if (page->count >= kDebugMenuItems) return nullptr;
    return &page->items[page->count++];
}

Gfx* Put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

constexpr s32 kBlitGlyphsPerRow = 47;
constexpr s32 kBlitLines = 11;
constexpr s32 kBlitStride = 752;
}  // namespace

void DebugMenu_Init(DebugMenuPage* page) {
    page->cursor = 0;
    page->count = 0;
}

// Equal min and max mean no limit, since ChangeValue clamps only when they differ. With names set,
// value - min picks the text: with min 2, a value of 5 shows entry 3.
void DebugMenu_AddInt(DebugMenuPage* page, u32 label, s32* value, s32 min, s32 max, u32 names) {
    DebugMenuItem* it = NextItem(page);
    if (!it) return;
    it->kind = kDbgInt;
    it->label = label;
    it->value = GamePtr<void>::toAddr(value);
    it->w12 = u32(min);
    it->w16 = u32(max);
    it->w20 = names;
}

void DebugMenu_AddToggle(DebugMenuPage* page, u32 label, u8* value, u8 min, u8 max, u32 names) {
    DebugMenuItem* it = NextItem(page);
    if (!it) return;
    it->kind = kDbgByte;
    it->label = label;
    it->value = GamePtr<void>::toAddr(value);
    // Both limits share this word as single bytes, which ByteMin and ByteMax read back the same
    // way.
    u8* b = reinterpret_cast<u8*>(&it->w12);
    b[0] = min;
    b[1] = max;
    it->w16 = names;
}

void DebugMenu_AddFloat(DebugMenuPage* page, u32 label, f32* value, f32 step) {
    DebugMenuItem* it = NextItem(page);
    if (!it) return;
    it->kind = kDbgFloat;
    it->label = label;
    it->value = GamePtr<void>::toAddr(value);
    *reinterpret_cast<f32*>(&it->w20) = step;
}

void DebugMenu_AddSubmenu(DebugMenuPage* page, u32 label, DebugMenuPage* sub) {
    DebugMenuItem* it = NextItem(page);
    if (!it) return;
    it->kind = kDbgSubmenu;
    it->label = label;
    it->value = GamePtr<void>::toAddr(sub);
}

// A null page closes the submenus but keeps the present root, whereas DebugMenu_SetRoot stores
// whatever it is given.
void DebugMenu_Reset(DebugMenuPage* page) {
    sDebugMenuDepth = 0;
    if (page) sDebugMenuStack[0] = page;
}

void DebugMenu_SetRoot(DebugMenuPage* page) {
    sDebugMenuDepth = 0;
    sDebugMenuStack[0] = page;
}

void DebugMenu_SetCurrent(DebugMenuPage* page) { sDebugMenuStack[sDebugMenuDepth] = page; }
DebugMenuPage* DebugMenu_GetCurrent(void) { return sDebugMenuStack[sDebugMenuDepth]; }

void DebugMenu_Push(DebugMenuPage* page) {
    // Never reached in the game; the stack's room bounds it here.
    if (sDebugMenuDepth + 1 >= kDebugMenuStackRoom) return;
    sDebugMenuDepth++;
    sDebugMenuStack[sDebugMenuDepth] = page;
}

void DebugMenu_Pop(void) {
    if (sDebugMenuDepth > 0) sDebugMenuDepth--;
}

// The root must be initialised first, as its count decides where the entry goes.
void DebugMenu_BuildVideo(DebugMenuPage* root) {
    DebugMenu_Init(&gDebugMenuVideo);
    DebugMenu_AddSubmenu(root, GameAddr::kDbgLabelVideo, &gDebugMenuVideo);
}

void DebugMenu_StopHook(void) {}

void Font_Init(DebugFont* font, s32 width, s32 height, u32 glyphIndex, u32 widths, u32 images, u32 palette) {
    // The game's own checks; its assert does nothing.
    Debug_Check(font != nullptr);
    Debug_Check(width > 0 && height > 0);
    Debug_Check(glyphIndex != 0 && widths != 0 && images != 0);
    font->flag = 0;
    font->width = width;
    font->height = height;
    font->widths = widths;
    font->glyphIndex = glyphIndex;
    font->images = images;
    font->palette = palette;
}

void Font_InitDebug(void) {
    Font_Init(&sDebugFont, 8, 8, GameAddr::kDebugFontGlyphIndex, GameAddr::kDebugFontWidths,
              GameAddr::kDebugFontImages, GameAddr::kDebugFontPalette);
}

void Font_StopHook(void) {}

Gfx* Gfx_LoadTlut(DebugFont* font, Gfx* g) {
    if (!font->palette) return g;
    g = Put(g, 0xE7000000, 0);
    g = Put(g, 0xE3001001, 0x00008000);
    g = Put(g, 0xFD100000, font->palette);
    g = Put(g, 0xE8000000, 0);
    g = Put(g, 0xF5000100, 0x07000000);
    g = Put(g, 0xE6000000, 0);
    g = Put(g, 0xF0000000, 0x0703C000);
    return Put(g, 0xE7000000, 0);
}

// Writes 13 set-up commands and 10 more for each character above 32, so "Hello" needs room for 63.
// The palette is not loaded here; Gfx_LoadTlut does that earlier in the list.
Gfx* Font_DrawString(DebugFont* font, s32 x, s32 y, const char* text, Gfx* g) {
    g = Put(g, 0xE7000000, 0);
    g = Put(g, 0xE2001E01, 1);
    g = Put(g, 0xF9000000, 0x00000080);
    g = Put(g, 0xE3000C00, 0);
    g = Put(g, 0xE3000D01, 0);
    g = Put(g, 0xE3000F00, 0);
    g = Put(g, 0xE3001201, 0);
    g = Put(g, 0xE3001402, 0x00000C00);
    g = Put(g, 0xE3001001, 0x00008000);
    g = Put(g, 0xD9000000, 0);
    g = Put(g, 0xE3000A01, 0);
    g = Put(g, 0xE200001C, 0x03466048);
    g = Put(g, 0xFCFFFFFF, 0xFFFCF279);
    const u8* widths = reinterpret_cast<const u8*>(uintptr_t(font->widths));
    const u8* index = reinterpret_cast<const u8*>(uintptr_t(font->glyphIndex));
    s32 gw = font->width, gh = font->height;
    s32 cx = x;
    u32 p = 0;
    for (const u8* s = reinterpret_cast<const u8*>(text); *s; s++) {
        u8 c = *s;
        // The byte after a 1 sets the palette for the glyphs that follow, even if it is 10, and
        // only its low four bits count. A string that ends right after the 1 stops here, or the
        // loop would step over the terminator.
        if (c == 1) {
            if (!s[1]) break;
            p = *++s;
            continue;
        }
        if (c == 10) {
            cx = x;
            y += gh + 1;
            continue;
        }
        if (c < 32) continue;
        if (c > 32) {
            u32 glyph = index[c - 32];
            u32 rowBytes = u32(gw / 2);
            // Two texels share a byte, so an 8 by 8 glyph takes 4 * 8 = 32 bytes and glyph 3
            // starts 96 bytes into the images.
            g = Put(g, 0xFD480000 | ((rowBytes - 1) & 0xFFF), font->images + rowBytes * u32(gh) * glyph);
            g = Put(g, 0xF5480200, 0x07000000);
            g = Put(g, 0xE6000000, 0);
            g = Put(g, 0xF4000000, 0x07010020);
            g = Put(g, 0xE7000000, 0);
            g = Put(g, 0xF5400200, (p << 20) & 0xF00000);
            g = Put(g, 0xF2000000, 0x00020020);
            // Corners are in quarter pixels, 12 bits each: an 8-pixel glyph at x 30 runs from 120
            // to 152.
            u32 x0 = u32(cx * 4) & 0xFFF, y0 = u32(y * 4) & 0xFFF;
            u32 x1 = u32((cx + gw) * 4) & 0xFFF, y1 = u32((y + gh) * 4) & 0xFFF;
            g = Put(g, 0xE4000000 | x1 << 12 | y1, x0 << 12 | y0);
            g = Put(g, 0xE1000000, 0);
            g = Put(g, 0xF1000000, 0x04000400);
        }
        cx += widths[c - 32];
    }
    return g;
}

Gfx* Font_DrawScaled(Gfx* g, s32 x, s32 y, const char* text) {
    Task* ctx = Fb_GetContext();
    ViConfig* c = ctx->config;
    // Positions are given on a 320 by 240 grid, so x 30 becomes 60 on a 640-wide screen. Only the
    // starting point scales; glyphs and advances keep their pixel size.
    s32 sx = Math_TruncS32(f32(x) * 0.003125f * f32(c->width));
    s32 sy = Math_TruncS32(f32(y) * 0.004166667f * f32(c->height));
    g = Gfx_LoadTlut(&sDebugFont, g);
    return Font_DrawString(&sDebugFont, sx, sy, text, g);
}

void Font_BlitString(Task* ctx, s32 x, s32 y, const char* text) {
    ViConfig* c = ctx->config;
    s32 bpp = c->bytesPerPixel;
    s32 stride = c->bytesPerRow;
    u8* fb = static_cast<u8*>(ctx->framebuffer.get());
    s32 px = Math_TruncS32(f32(x) * 0.003125f * f32(c->width));
    s32 py = Math_TruncS32(f32(y) * 0.004166667f * f32(c->height));
    u8* at = fb + bpp * px + stride * py;
    const u8* sheet = reinterpret_cast<const u8*>(uintptr_t(GameAddr::kBlitFontSheet));
    for (const u8* s = reinterpret_cast<const u8*>(text); *s; s++) {
        u32 ch = *s;
        if (ch > 32) {
            // The sheet starts at character 33 and holds 47 glyphs of 16 bytes side by side, hence
            // the stride of 752. For 'a' (97), n is 64: second row, column 17, at byte 11 * 752 +
            // 17 * 16 = 8544.
            u32 n = ch - 33;
            const u8* glyph = sheet + (n / kBlitGlyphsPerRow) * kBlitLines * kBlitStride +
                              (n % kBlitGlyphsPerRow) * 16;
            for (s32 line = 0; line < kBlitLines; line++)
                memcpy(at + line * stride, glyph + line * kBlitStride, 16);
        }
        at += 8 * bpp;
    }
    // The glyphs went through the data cache, so they must be written back for the video hardware
    // to see them in memory.
    osWritebackDCacheAll();
}
