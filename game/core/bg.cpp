/*
 * Turns a background image into N64 display-list commands. The setters keep image, frame, scale,
 * depth and alpha in a Bg; Bg_Draw then writes the render state and either one microcode copy
 * command or a grid of textured rectangles of at most 32x32 texels. Bg_DrawCommands works out how
 * many commands that takes from the same flags and grid formulas, so a command added to one must
 * be added to the other. Bg_Init has to run first, since the setters adjust the flags and sizes it
 * fills in.
 */
#include "game/core/bg.h"

#include "port/src/os_hw.h"
#include "src/libc/convert.h"
#include "src/libultra/gu.h"

namespace {
// One tile: texels [uls, lrs] x [ult, lrt], the screen rectangle from
// (x0, y0) to (x1, y1), texture start (s, t) in s10.5 and steps in u5.10.
struct Tile {
    s32 uls, ult, lrs, lrt;
    s32 x0, y0, x1, y1;
    s32 s, t;
    s32 dsdx, dtdy;
};

struct TileWriter {
    Gfx* g;
    const Bg* bg;
};

// Rectangle corners are unsigned, so a negative one is pinned to 0. The tile builders move the
// texture start on to match; a tile wholly left of the screen shrinks to zero width.
inline u32 Clip0(s32 v) { return v < 0 ? 0u : u32(v); }

void EmitTile(TileWriter& w, const Tile& k) {
    const Bg* bg = w.bg;
    s32 siz = bg->bg.imageSiz;
    // Only 16-bit and 32-bit images are loaded here. For other sizes the rectangle samples
    // whatever render tile 0 already describes.
    bool load = siz == 3 || siz == 2;
    Gfx* g = w.g;
    if (load) {
        u32 imgW = u32(bg->bg.imageW >> 2);
        u32 fmtSiz = siz == 3 ? 0x00180000u : 0x00100000u;
        // Row length in 64-bit texture memory words, at two bytes a texel: 32 texels give (64 + 7)
        // >> 3 = 8. It holds for 32-bit texels too, because their two halves go to separate banks.
        u32 line = (u32(2 * (k.lrs - k.uls + 1) + 7) >> 3) << 9;
        u32 tileW0 = 0xF5000000u | fmtSiz | line;
        u32 ul = (u32(k.uls) << 14 & 0xFFF000) | (u32(k.ult * 4) & 0xFFF);
        u32 lr = (u32(k.lrs) << 14 & 0xFFF000) | (u32(k.lrt * 4) & 0xFFF);
        // The image goes in through tile 7 and is drawn through tile 0. The syncs keep the load
        // from overtaking earlier drawing, and tile 0 from changing before the load is done.
        g = Gfx_Put(g, 0xFD000000u | fmtSiz | ((imgW - 1) & 0xFFF), bg->bg.imagePtr);
        g = Gfx_Put(g, tileW0, 0x07000000);
        g = Gfx_Put(g, 0xE6000000, 0);
        g = Gfx_Put(g, 0xF4000000u | ul, 0x07000000u | lr);
        g = Gfx_Put(g, 0xE7000000, 0);
        g = Gfx_Put(g, tileW0, 0);
        g = Gfx_Put(g, 0xF2000000u | ul, lr);
    }
    u32 ulx = Clip0(k.x0) * 4, uly = Clip0(k.y0) * 4, lrx = Clip0(k.x1) * 4, lry = Clip0(k.y1) * 4;
    // The rectangle takes three commands in a row: corners, texture start, steps. Nothing may be
    // put between them.
    g = Gfx_Put(g, 0xE4000000u | (lrx & 0xFFF) << 12 | (lry & 0xFFF), (ulx & 0xFFF) << 12 | (uly & 0xFFF));
    g = Gfx_Put(g, 0xE1000000u, u32(k.s) << 16 | (u32(k.t) & 0xFFFF));
    w.g = Gfx_Put(g, 0xF1000000u, u32(k.dsdx) << 16 | (u32(k.dtdy) & 0xFFFF));
}

void UnscaledTiles(TileWriter& w, s32 fx, s32 fy, s32 fw, s32 fh, s32 ix, s32 iy) {
    if (fw <= 0 || fh <= 0) return;
    // A width of 70 gives 3 columns, the last ((69 & 31) + 1) = 6 wide; a width of 64 gives 2, the
    // last a full 32.
    s32 cols = (fw + 31) / 32, rows = (fh + 31) / 32;
    s32 lastW = ((fw - 1) & 31) + 1, lastH = ((fh - 1) & 31) + 1;
    for (s32 r = 0; r < rows; r++) {
        s32 th = r == rows - 1 ? lastH : 32;
        for (s32 c = 0; c < cols; c++) {
            s32 tw = c == cols - 1 ? lastW : 32;
            Tile k;
            k.uls = ix + 32 * c;
            k.ult = iy + 32 * r;
            k.lrs = k.uls + tw - 1;
            k.lrt = k.ult + th - 1;
            k.x0 = fx + 32 * c;
            k.y0 = fy + 32 * r;
            k.x1 = k.x0 + tw;
            k.y1 = k.y0 + th;
            // 32 units make one texel, so a tile starting at x = -10 begins 320 units, or 10
            // texels, further in.
            k.s = k.uls * 32 + (k.x0 < 0 ? -k.x0 * 32 : 0);
            k.t = k.ult * 32 + (k.y0 < 0 ? -k.y0 * 32 : 0);
            k.dsdx = k.dtdy = 0x0400;
            EmitTile(w, k);
        }
    }
}

// Columns (or rows) of a scaled frame: n pieces, positions in 8.8 (kept in
// 64 bits: a tiny scale shows millions of texels).
struct Axis {
    s64 n;
    s64 screen0, screenStep;
    s64 texel0, texelStep;
    s32 screenAt(s64 i) const { return s32((screen0 + i * screenStep) >> 8); }
    s32 texelAt(s64 i) const { return s32((texel0 + i * texelStep) >> 8); }
};

// Pieces advance by at most 30 texels, which leaves room for the extra texel ScaledTiles adds at
// each inner edge. 300 texels give 299 / 30 + 1 = 10 pieces of 30; up to 32 texels fit in one.
Axis MakeAxis(s32 frame0, s32 frameLen, s64 shown, s32 image0) {
    Axis a;
    a.n = shown > 32 ? (shown - 1) / 30 + 1 : 1;
    a.screen0 = s64(frame0) * 256;
    a.screenStep = s64(frameLen) * 256 / a.n;
    a.texel0 = s64(image0) * 256;
    a.texelStep = shown * 256 / a.n;
    return a;
}

// The frame in pixels and the first texels shown.
struct Frame {
    s32 fx, fy, fw, fh, ix, iy;
};
Frame FrameOf(const Bg* bg) {
    const uObjBg& b = bg->bg;
    return {b.frameX >> 2, b.frameY >> 2, b.frameW >> 2, b.frameH >> 2, b.imageX >> 5, b.imageY >> 5};
}

// The scaled frame's texels shown and steps; false when it has no step sizes
// (a frame side or a scale of 0): nothing to draw.
struct ScaledGrid {
    s64 sw, sh;
    s32 dsdx, dtdy;
};
bool ScaledGridOf(const Bg* bg, const Frame& f, ScaledGrid* out) {
    const uObjScaleBg& b = bg->sbg;
    if (f.fw <= 0 || f.fh <= 0 || b.scaleW == 0 || b.scaleH == 0) return false;
    // A scale of 1024 is one pixel per texel. A frame 160 wide at scale 512 shows 320 texels, and
    // its step is 320 * 1024 / 160 = 2048, two texels a pixel.
    out->sw = s64(f.fw) * 1024 / b.scaleW;
    out->sh = s64(f.fh) * 1024 / b.scaleH;
    out->dsdx = s32(out->sw * 1024 / f.fw);
    out->dtdy = s32(out->sh * 1024 / f.fh);
    return true;
}

// Tiles across and down.
void GridSize(const Bg* bg, s64* cols, s64* rows) {
    Frame f = FrameOf(bg);
    *cols = *rows = 0;
    if (bg->flags & kBgScaled) {
        ScaledGrid s;
        if (!ScaledGridOf(bg, f, &s)) return;
        *cols = MakeAxis(f.fx, f.fw, s.sw, f.ix).n;
        *rows = MakeAxis(f.fy, f.fh, s.sh, f.iy).n;
    } else if (f.fw > 0 && f.fh > 0) {
        *cols = (f.fw + 31) / 32;
        *rows = (f.fh + 31) / 32;
    }
}

void ScaledTiles(TileWriter& w, const Frame& f) {
    ScaledGrid s;
    if (!ScaledGridOf(w.bg, f, &s)) return;
    Axis cx = MakeAxis(f.fx, f.fw, s.sw, f.ix), ry = MakeAxis(f.fy, f.fh, s.sh, f.iy);
    for (s64 r = 0; r < ry.n; r++) {
        for (s64 c = 0; c < cx.n; c++) {
            Tile k;
            // Both ends are inclusive. With 30-texel pieces, piece 1 covers texels 29 to 60,
            // exactly 32; the outer edges get no extra texel, so the image is not read past its
            // shown part.
            k.uls = cx.texelAt(c) - (c > 0 ? 1 : 0);
            k.lrs = cx.texelAt(c + 1) - (c == cx.n - 1 ? 1 : 0);
            k.ult = ry.texelAt(r) - (r > 0 ? 1 : 0);
            k.lrt = ry.texelAt(r + 1) - (r == ry.n - 1 ? 1 : 0);
            // A piece ends at the position where the next begins, from the same formula, so
            // rounding leaves no gaps.
            k.x0 = cx.screenAt(c);
            k.x1 = cx.screenAt(c + 1);
            k.y0 = ry.screenAt(r);
            k.y1 = ry.screenAt(r + 1);
            // The clipped part of the edge moves the start on.
            k.s = s32(s64(k.uls) * 32 - (k.x0 < 0 ? (s64(k.x0) * 4 * s.dsdx) >> 7 : 0));
            k.t = s32(s64(k.ult) * 32 - (k.y0 < 0 ? (s64(k.y0) * 4 * s.dtdy) >> 7 : 0));
            k.dsdx = s.dsdx;
            k.dtdy = s.dtdy;
            EmitTile(w, k);
        }
    }
}

void Tiles(TileWriter& w) {
    Frame f = FrameOf(w.bg);
    if (w.bg->flags & kBgScaled) ScaledTiles(w, f);
    else UnscaledTiles(w, f.fx, f.fy, f.fw, f.fh, f.ix, f.iy);
}

// The copy command can neither scale nor use a fixed depth, and 32-bit images cannot be drawn in
// copy mode, so these go through the tiles.
bool CopyMode(const Bg* bg) { return !(bg->flags & (kBgScaled | kBgFixedDepth)) && bg->bg.imageSiz != 3; }
}  // namespace

void Bg_Init(Bg* bg, BgImage* t, SpritePalette* p) {
    bg->flags = 0;
    bg->z = bg->dz = 0;
    bg->texFilter = bg->objRenderMode = 0;
    uObjBg& b = bg->bg;
    b.imageX = b.imageY = 0;
    b.imageW = b.frameW = u16(u32(t->width) * 4);
    b.imageH = b.frameH = u16(u32(t->height) * 4);
    b.frameX = b.frameY = 0;
    b.imagePtr = GamePtr<u8>::toAddr(t->image);
    b.imageLoad = u16(t->load);
    b.imageFmt = u8(t->fmt);
    b.imageSiz = u8(t->siz);
    b.imagePal = b.imageFlip = 0;
    if (t->siz == 3) {
        bg->sbg.scaleW = bg->sbg.scaleH = 1024;
        bg->sbg.imageYorig = 0;
    } else {
        // Derives the copy command's load fields from the image and frame sizes, so it must follow
        // their assignment.
        guS2DInitBg(&b);
    }
    if (p) {
        uObjTxtr& o = bg->tlut;
        o.type = G_OBJLT_TLUT;
        o.image = p->image;
        // Palettes live in the upper half of texture memory, which starts at word 256.
        o.w8 = u16(p->first + 256);
        o.w10 = u16(p->count - 1);
        o.w12 = 0;
        o.sid = 0;
        // With a mask of 0 the microcode's already-loaded test can never equal this flag, so the
        // palette is loaded on every draw.
        o.flag = 0xFFFFFFFFu;
        o.mask = 0;
        bg->flags |= kBgPalette;
    } else {
        bg->flags &= ~kBgPalette;
    }
}

void Bg_SetScale(Bg* bg, f32 sx, f32 sy, s32 yorig) {
    f64 unit = kBgUnitScale;
    if (f64(sx) == unit && f64(sy) == unit) {
        bg->flags &= ~kBgScaled;
        guS2DInitBg(&bg->bg);
        return;
    }
    bg->flags |= kBgScaled;
    bg->sbg.imageYorig = yorig;
    // Truncated: 1.5 becomes 1536, while anything under 1/1024 becomes 0, which ScaledGridOf
    // treats as nothing to draw.
    bg->sbg.scaleW = u16(Math_TruncS32(1024.0 * f64(sx)));
    bg->sbg.scaleH = u16(Math_TruncS32(1024.0 * f64(sy)));
}

// The position is always set; a width or height of 0 keeps the current one.
void Sprite_SetSize(Bg* bg, s32 x, s32 y, s32 w, s32 h) {
    uObjBg& b = bg->bg;
    b.frameX = s16(u32(x) * 4);
    b.frameY = s16(u32(y) * 4);
    if (w == 0) {
        if (h != 0) b.frameH = u16(u32(h) * 4);
        return;
    }
    b.frameW = u16(u32(w) * 4);
    if (h != 0) b.frameH = u16(u32(h) * 4);
    // The copy load fields depend on the frame width and would be stale after a change.
    if (b.imageSiz != 3 && !(bg->flags & kBgScaled)) guS2DInitBg(&b);
}

void Bg_SetImageOrigin(Bg* bg, s32 x, s32 y) {
    bg->bg.imageX = u16(u32(x) * 32);
    bg->bg.imageY = u16(u32(y) * 32);
}
void Bg_SetPrimDepth(Bg* bg, s32 z, s32 dz) {
    bg->z = z;
    bg->dz = dz;
    // This flag also takes the background out of copy mode.
    bg->flags |= kBgFixedDepth;
}
void Bg_ClearPrimDepth(Bg* bg) {
    bg->z = bg->dz = 0;
    bg->flags &= ~kBgFixedDepth;
}
void Bg_EnableAlpha(Bg* bg, s32 v) {
    bg->alpha = v;
    bg->flags |= kBgAlpha;
}
void Bg_DisableAlpha(Bg* bg) {
    bg->alpha = 255;
    bg->flags &= ~kBgAlpha;
}
void Bg_SetAlphaValue(Bg* bg, s32 v) { bg->alpha = v; }
void Bg_SetTexFilter(Bg* bg, s32 v) { bg->texFilter = v; }
void Bg_SetObjRenderMode(Bg* bg, s32 v) { bg->objRenderMode = v; }

u32 Bg_DrawCommands(const Bg* bg, s32 mode) {
    u32 n = 1;  // the closing pipe sync
    if (!(mode & 1)) {
        if (bg->flags & kBgPalette) n += 2;
        n += bg->flags & kBgAlpha ? 2 : 1;
        // The three are render mode, cycle type and the copy itself.
        if (CopyMode(bg)) return n + 3;
        n += (bg->flags & kBgFixedDepth ? 3 : 2) + 4;
    }
    s64 cols, rows;
    GridSize(bg, &cols, &rows);
    u32 siz = bg->bg.imageSiz;
    // EmitTile writes ten commands with a load and three without. Tiny scales can make the product
    // exceed 32 bits, hence the saturation.
    u64 total = u64(n) + u64(cols) * u64(rows) * (siz == 2 || siz == 3 ? kBgTileCommands : 3);
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(total);
}

Gfx* Bg_Draw(Bg* bg, Gfx* g, s32 mode) {
    // The microcode reads these structures from memory when the list runs, so they are flushed
    // here and must stay alive and unchanged until then.
    osWritebackDCache(&bg->bg, s32(sizeof(uObjBg)));
    if (!(mode & 1)) {
        if (bg->flags & kBgPalette) {
            osWritebackDCache(&bg->tlut, s32(sizeof(uObjTxtr)));
            g = Gfx_Put(g, 0xE3001001, 0x00008000);
            g = Gfx_Put(g, 0x05000017, GamePtr<uObjTxtr>::toAddr(&bg->tlut));
        }
        if (bg->flags & kBgAlpha) {
            g = Gfx_Put(g, 0xFC119623, 0xFF2FFFFF);
            g = Gfx_Put(g, 0xFA000000, 0xFFFFFF00u | (u32(bg->alpha) & 0xFF));
        } else {
            g = Gfx_Put(g, 0xFCFFFFFF, 0xFFFCF279);
        }
        if (CopyMode(bg)) {
            g = Gfx_Put(g, 0xE200001C, 0);
            g = Gfx_Put(g, 0xE3000A01, 0x00200000);
            // Passes the address of the whole Bg, so its uObjBg has to stay the first member.
            g = Gfx_Put(g, 0x0A000000, GamePtr<Bg>::toAddr(bg));
            return Gfx_Put(g, 0xE7000000, 0);
        }
        bool wide = bg->bg.imageSiz == 3;
        if (bg->flags & kBgFixedDepth) {
            g = Gfx_Put(g, 0xE2001D00, 0x00000004);
            g = Gfx_Put(g, 0xE200001C, wide ? 0x00504A50 : 0x00552230);
            g = Gfx_Put(g, 0xEE000000, u32(bg->z) << 16 | (u32(bg->dz) & 0xFFFF));
        } else {
            g = Gfx_Put(g, 0xE200001C, wide ? 0x00504240 : 0x0F0A4000);
            g = Gfx_Put(g, 0xE2001D00, 0);
        }
        g = Gfx_Put(g, 0xE3000A01, 0);
        g = Gfx_Put(g, 0xE3000C00, 0);
        g = Gfx_Put(g, 0xE3001201, 0);
        g = Gfx_Put(g, 0x0B000000, 0);
    }
    // With bit 0 of mode set, drawing starts here under the state already in force, by tiles even
    // where copy mode would apply.
    TileWriter w{g, bg};
    Tiles(w);
    return Gfx_Put(w.g, 0xE7000000, 0);
}
