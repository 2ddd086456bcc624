/*
 * Builds the records that describe a sprite and writes the display list commands that draw it. A
 * Sprite points to four 24-byte records: image, matrix, texture load and palette load. They are
 * allocated by Sprite_Create or one by one, filled from a BgImage and palette by
 * Sprite2D_InitObjs, adjusted by the setters and read by Sprite_Draw. Rotation and anchor are
 * worked out from the scales and sizes stored at the time of the call, so set those first.
 * Gfx_SetupRenderModes goes into the list before the sprites and Gfx_RestoreF3dexUcode after them.
 */
#include "game/core/sprite.h"

#include <cstring>

#include "port/src/os_hw.h"
#include "src/libc/convert.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"

namespace {
constexpr u32 kObjBytes = 24;
constexpr u32 kAlign64 = 63;

// The console shifts by the low five bits of the count; sizes wrap in 32
// bits as its arithmetic does.
inline u32 TexelsToWords(s32 texels, s32 siz) { return u32(texels) >> ((4u - u32(siz)) & 31); }

void* NewObj(void) {
    void* p = Mem_AllocAligned(kObjBytes, kAlign64, 0);
    if (p) memset(p, 0, kObjBytes);
    return p;
}

// Moves *g past the commands it writes and returns how many there were. Only the low byte of alpha
// counts: 300 is drawn as 44.
u32 CombinerWords(Gfx** g, u32 flags, s32 alpha) {
    if (flags & kSpriteAlpha) {
        *g = Gfx_Put(*g, 0xFC119623, 0xFF2FFFFF);
        *g = Gfx_Put(*g, 0xFA000000, 0xFFFFFF00u | (u32(alpha) & 0xFF));
        return 2;
    }
    *g = Gfx_Put(*g, 0xFCFFFFFF, 0xFFFCF279);
    return 1;
}

// 1024 / v as the console's float division and truncation leave it.
inline u16 Reciprocal1024(f32 v) { return u16(Math_TruncS32(1024.0f / v)); }
}  // namespace

// The four record pointers are null until Sprite_CopyRefs or the Sprite_New functions set them;
// Sprite_Draw needs all four.
Sprite* Sprite_CreateEmpty(void) {
    Sprite* s = static_cast<Sprite*>(Mem_AllocAligned(sizeof(Sprite), kAlign64, 0));
    if (s) memset(s, 0, sizeof(Sprite));
    return s;
}

// All or nothing: if one record can't be allocated, the rest are released and null is returned.
// The records are still zero, so Sprite2D_InitObjs has to fill them before drawing.
Sprite* Sprite_Create(void) {
    Sprite* s = Sprite_CreateEmpty();
    if (!s) return nullptr;
    s->obj = static_cast<uObjSprite*>(NewObj());
    s->mtx = static_cast<uObjMtx*>(NewObj());
    s->txtr = static_cast<uObjTxtr*>(NewObj());
    s->tlut = static_cast<uObjTxtr*>(NewObj());
    if (!s->obj || !s->mtx || !s->txtr || !s->tlut) {
        Sprite_Destroy(s);
        return nullptr;
    }
    return s;
}

void Sprite_FreeObj(void* obj) { Mem_Free(obj); }

// Frees the records along with the sprite, so of several sprites that share records through
// Sprite_CopyRefs only one may be destroyed this way.
void Sprite_Destroy(Sprite* s) {
    if (!s) return;
    Sprite_FreeObj(s->txtr);
    Sprite_FreeObj(s->mtx);
    Sprite_FreeObj(s->obj);
    Sprite_FreeObj(s->tlut);
    Mem_Free(s);
}

// Overwrites the pointer without freeing what it held, so use this and the three functions below
// on a sprite that has no such record yet. On failure the pointer is null.
void Sprite_NewObjSprite(Sprite* s, BgImage* tex) {
    s->obj = static_cast<uObjSprite*>(NewObj());
    if (s->obj) Sprite_InitObjSprite(s, tex);
}
void Sprite_NewMtx(Sprite* s) {
    s->mtx = static_cast<uObjMtx*>(NewObj());
    if (s->mtx) Sprite_InitMtx(s);
}
void Sprite_NewTxtr(Sprite* s, BgImage* tex) {
    s->txtr = static_cast<uObjTxtr*>(NewObj());
    if (s->txtr) Sprite_InitTxtr(s, tex);
}
void Sprite_NewTlut(Sprite* s, SpritePalette* pal) {
    s->tlut = static_cast<uObjTxtr*>(NewObj());
    if (s->tlut) Sprite_InitTlut(s, pal);
}

void Sprite_InitObjSprite(Sprite* s, BgImage* t) {
    uObjSprite* o = s->obj;
    o->objX = o->objY = 0;
    // Scales have ten fraction bits, so 1024 is 1.0.
    o->scaleW = o->scaleH = 1024;
    o->paddingX = o->paddingY = 0;
    o->imageStride = u16(TexelsToWords(t->width, t->siz));
    o->imageAdrs = 0;
    o->imageFmt = u8(t->fmt);
    o->imageSiz = u8(t->siz);
    // Sizes have five fraction bits: 320 texels are stored as 10240. From 2048 texels on, the
    // value no longer fits 16 bits.
    o->imageW = u16(u32(t->width) * 32);
    o->imageH = u16(u32(t->height) * 32);
    o->imagePal = 0;
    o->imageFlags = 0;
}

void Sprite_InitMtx(Sprite* s) {
    uObjMtx* m = s->mtx;
    // 1.0 with sixteen fraction bits; with B and C at 0 this is the identity.
    m->A = m->D = 0x10000;
    m->B = m->C = 0;
    m->X = m->Y = 0;
    m->BaseScaleX = m->BaseScaleY = 1024;
}

void Sprite_InitTxtr(Sprite* s, BgImage* t) {
    uObjTxtr* o = s->txtr;
    u32 load = u32(t->load);
    u32 lineWords = TexelsToWords(t->width, t->siz);
    // A block load takes the image as one run of words. For 32 x 32 texels at siz 2 a line is 8
    // words, so w10 is 256 - 1 = 255 and w12 is 2047 / 8 + 1 = 256.
    if (load == G_OBJLT_TXTRBLOCK) {
        o->w8 = 0;
        o->w10 = u16(TexelsToWords(s32(u32(t->width) * u32(t->height)), t->siz) - 1);
        // Dividing 2047 and adding 1 is 2048 / lineWords rounded up.
        o->w12 = u16(Math_DivU32(2047, lineWords) + 1);
    } else if (load == G_OBJLT_TXTRTILE) {
        // A tile load takes the image line by line. The same 32 x 32 image gives w10 = 8 * 4 - 1 =
        // 31 and w12 = 32 * 4 - 1 = 127.
        o->w8 = 0;
        o->w10 = u16(lineWords * 4 - 1);
        o->w12 = u16(u32(t->height) * 4 - 1);
    } else {
        // For any other load kind the record keeps what it held.
        return;
    }
    o->type = load;
    o->image = GamePtr<u8>::toAddr(t->image);
    o->sid = 0;
    // S2DEX skips a load when its masked status word equals flag. With the address as flag and a
    // full mask, an image that is already loaded is not loaded again.
    o->flag = o->image;
    o->mask = 0xFFFFFFFFu;
}

void Sprite_InitTlut(Sprite* s, SpritePalette* p) {
    uObjTxtr* o = s->tlut;
    if (!p) {
        // Sprite_Draw takes image 0 as the sign that there is no palette.
        o->type = 0;
        o->image = 0;
        return;
    }
    o->type = G_OBJLT_TLUT;
    o->image = p->image;
    o->w8 = u16(p->first);
    o->w10 = u16(p->count);
    o->w12 = 0;
    o->sid = 0;
    // With mask 0 the masked status is 0 and can't equal this flag, so the palette is loaded on
    // every draw.
    o->flag = 0xFFFFFFFFu;
    o->mask = 0;
}

void Sprite2D_InitObjs(Sprite* s, s32 mode, BgImage* tex, SpritePalette* pal) {
    s->mode = mode;
    Sprite_InitObjSprite(s, tex);
    Sprite_InitMtx(s);
    Sprite_InitTxtr(s, tex);
    Sprite_InitTlut(s, pal);
}

// Shares the records: a later setter on either sprite moves both. Flags, alpha and depth are not
// copied.
Sprite* Sprite_CopyRefs(Sprite* dst, Sprite* src) {
    dst->mode = src->mode;
    dst->obj = src->obj;
    dst->mtx = src->mtx;
    dst->txtr = src->txtr;
    dst->tlut = src->tlut;
    return dst;
}

// Copies the contents, so the sprites stay independent, but both must already have all four
// records. Flags, alpha and depth stay as they are in dst.
Sprite* Obj_Copy(Sprite* dst, Sprite* src) {
    dst->mode = src->mode;
    *dst->obj.get() = *src->obj.get();
    *dst->mtx.get() = *src->mtx.get();
    *dst->txtr.get() = *src->txtr.get();
    *dst->tlut.get() = *src->tlut.get();
    return dst;
}

void Sprite_SetPos(Sprite* s, s32 x, s32 y) {
    s->obj->objX = s16(x);
    s->obj->objY = s16(y);
}
// Positions are in quarter pixels: 10.25 becomes 41.
void Sprite_SetPosF(Sprite* s, f32 x, f32 y) { Sprite_SetPos(s, Math_TruncS32(4.0f * x), Math_TruncS32(4.0f * y)); }
void Sprite_SetScale(Sprite* s, s32 sx, s32 sy) {
    s->obj->scaleW = u16(sx);
    s->obj->scaleH = u16(sy);
}
// The record holds the inverse of the scale: factor 2.0 is stored as 512 and 0.5 as 2048. Factors
// of 1/64 or less give values too large for 16 bits.
void Sprite_SetScaleF(Sprite* s, f32 sx, f32 sy) {
    s->obj->scaleW = Reciprocal1024(sx);
    s->obj->scaleH = Reciprocal1024(sy);
}
void Sprite_SetMtxPos(Sprite* s, s32 x, s32 y) {
    s->mtx->X = s16(x);
    s->mtx->Y = s16(y);
}
void Sprite_SetMtxPosF(Sprite* s, f32 x, f32 y) {
    Sprite_SetMtxPos(s, Math_TruncS32(4.0f * x), Math_TruncS32(4.0f * y));
}
void Sprite_SetMtx(Sprite* s, s32 a, s32 b, s32 c, s32 d) {
    uObjMtx* m = s->mtx;
    m->A = a, m->B = b, m->C = c, m->D = d;
}
void Sprite_SetMtxF(Sprite* s, f32 a, f32 b, f32 c, f32 d) {
    Sprite_SetMtx(s, Math_TruncS32(65536.0f * a), Math_TruncS32(65536.0f * b), Math_TruncS32(65536.0f * c),
                  Math_TruncS32(65536.0f * d));
}
void Sprite_SetBaseScale(Sprite* s, s32 bx, s32 by) {
    s->mtx->BaseScaleX = u16(bx);
    s->mtx->BaseScaleY = u16(by);
}
void Sprite_SetBaseScaleF(Sprite* s, f32 sx, f32 sy) {
    s->mtx->BaseScaleX = Reciprocal1024(sx);
    s->mtx->BaseScaleY = Reciprocal1024(sy);
}
void Sprite_SetBaseScaleX(Sprite* s, s32 b) { s->mtx->BaseScaleX = u16(b); }
void Sprite_SetBaseScaleY(Sprite* s, s32 b) { s->mtx->BaseScaleY = u16(b); }
void Sprite_SetBaseScaleXF(Sprite* s, f32 v) { s->mtx->BaseScaleX = Reciprocal1024(v); }
void Sprite_SetBaseScaleYF(Sprite* s, f32 v) { s->mtx->BaseScaleY = Reciprocal1024(v); }

// Replaces A to D with a rotation divided by the base scales, so call it again after changing
// those. The sine and cosine are brought to 26 fraction bits; dividing by 1024 leaves the matrix's
// 16. A cosine of 1 gives 0x04000000 / 1024 = 0x10000, and with base scale 512 it gives 0x20000,
// twice the size.
void Sprite_SetRotation(Sprite* s, u16 angle) {
    s32 c = coss(angle), sn = sins(angle);
    // 0x7FFF stands for 1.0 but shifted by 11 gives only 0x03FFF800, so both ends are set to the
    // exact value; otherwise an unrotated sprite would be slightly too small.
    s32 kc = c == 0x7FFF ? 0x04000000 : c == -0x7FFF ? s32(0xFC000000u) : s32(u32(c) << 11);
    s32 ks, kn;
    if (sn == 0x7FFF) {
        ks = 0x04000000, kn = s32(0xFC000000u);
    } else if (sn == -0x7FFF) {
        ks = s32(0xFC000000u), kn = 0x04000000;
    } else {
        ks = s32(u32(sn) << 11), kn = s32(u32(-sn) << 11);
    }
    uObjMtx* m = s->mtx;
    s32 bx = m->BaseScaleX, by = m->BaseScaleY;
    m->A = Math_DivS32(kc, bx);
    m->B = Math_DivS32(kn, by);
    m->C = Math_DivS32(ks, bx);
    m->D = Math_DivS32(kc, by);
}

void Sprite_SetRotationF(Sprite* s, f32 radians) {
    // 65536 shifted by 10 is again 0x04000000 for 1.0, so the end values need no special case
    // here.
    s32 c = s32(u32(Math_TruncS32(65536.0 * f64(gmor_cosf(radians)))) << 10);
    s32 sn = Math_TruncS32(65536.0 * f64(gmor_sinf(radians)));
    uObjMtx* m = s->mtx;
    s32 bx = m->BaseScaleX, by = m->BaseScaleY;
    m->A = Math_DivS32(c, bx);
    m->D = Math_DivS32(c, by);
    m->B = Math_DivS32(s32((0u - u32(sn)) << 10), by);
    m->C = Math_DivS32(s32(u32(sn) << 10), bx);
}

// Overwrites the position so that the given fraction of the drawn image lies at the origin. For a
// 32-texel width at scale 1024 and ax 0x8000 (one half): 1024 * 32768 >> 9 is 65536, divided by
// 1024 is 64, so objX is -64 quarter pixels, or 16 pixels to the left.
void Sprite_SetAnchor(Sprite* s, s32 ax, s32 ay) {
    uObjSprite* o = s->obj;
    // The console's 32-bit products: wrap, never trap.
    s32 px = s32(u32(o->imageW) * u32(ax)) >> 9;
    s32 py = s32(u32(o->imageH) * u32(ay)) >> 9;
    o->objX = s16(-Math_DivS32(px, o->scaleW));
    o->objY = s16(-Math_DivS32(py, o->scaleH));
}
void Sprite_SetAnchorF(Sprite* s, f32 ax, f32 ay) {
    Sprite_SetAnchor(s, Math_TruncS32(65536.0f * ax), Math_TruncS32(65536.0f * ay));
}

// The stride stays that of the whole image, so y steps over full lines. x is cut to a whole word:
// at siz 2, x = 6 starts at texel 4.
void Sprite_SetSubImage(Sprite* s, s32 x, s32 y, s32 w, s32 h) {
    uObjSprite* o = s->obj;
    o->imageW = u16(u32(w) * 32);
    o->imageH = u16(u32(h) * 32);
    o->imageAdrs = u16(TexelsToWords(x, o->imageSiz) + u32(y) * o->imageStride);
}
void Sprite_SetImageFlags(Sprite* s, s32 v) { s->obj->imageFlags = u8(v); }
void Sprite_SetPrimDepth(Sprite* s, s32 z, s32 dz) {
    s->z = z;
    s->dz = dz;
    s->flags |= kSpriteFixedDepth;
}
void Sprite_ClearPrimDepth(Sprite* s) {
    s->z = s->dz = 0;
    s->flags &= ~kSpriteFixedDepth;
}
void Sprite_EnableAlpha(Sprite* s, s32 v) {
    s->alpha = v;
    s->flags |= kSpriteAlpha;
}
void Sprite_DisableAlpha(Sprite* s) {
    s->alpha = 255;
    s->flags &= ~kSpriteAlpha;
}
// Leaves the flag alone, so the value shows only while kSpriteAlpha is set.
void Sprite_SetAlphaValue(Sprite* s, s32 v) { s->alpha = v; }

void Sprite_Store3(void* rec, u32 a, u32 b, u32 c) {
    u32* w = static_cast<u32*>(rec);
    w[0] = a, w[1] = b, w[2] = c;
}
// Fills words 5 to 8 and leaves 0 to 4 alone, so the record must be at least 36 bytes long.
void Sprite_Store4(void* rec, u32 a, u32 b, u32 c, u32 d) {
    u32* w = static_cast<u32*>(rec);
    w[5] = a, w[6] = b, w[7] = c, w[8] = d;
}
void Sprite_Store1(void* rec, u32 a) { *static_cast<u32*>(rec) = a; }

Gfx* Sprite_Draw(Sprite* s, Gfx* g) {
    uObjSprite* obj = s->obj;
    uObjTxtr* tlut = s->tlut;
    // The list holds the addresses of these records, not copies. They must be in memory before the
    // RCP reads them, and must stay allocated and unchanged until it has drawn the list.
    osWritebackDCache(obj, s32(kObjBytes));
    osWritebackDCache(s->txtr, s32(kObjBytes));
    osWritebackDCache(s->mtx, s32(kObjBytes));
    // Reads the palette record even for a sprite without a palette, so tlut must not be null.
    bool palette = tlut->image != 0;
    if (palette) osWritebackDCache(tlut, s32(kObjBytes));

    CombinerWords(&g, s->flags, s->alpha);
    if (palette) {
        g = Gfx_Put(g, 0xE3001001, 0x00008000);
        g = Gfx_Put(g, 0x05000017, GamePtr<uObjTxtr>::toAddr(tlut));
    } else {
        g = Gfx_Put(g, 0xE3001001, 0);
    }
    bool wide = obj->imageSiz == 3;
    if (s->flags & kSpriteFixedDepth) {
        g = Gfx_Put(g, 0xE2001D00, 0x00000004);
        g = Gfx_Put(g, 0xE200001C, wide ? 0x00504A50 : 0x00552230);
        g = Gfx_Put(g, 0xEE000000, u32(s->z) << 16 | (u32(s->dz) & 0xFFFF));
    } else {
        g = Gfx_Put(g, 0xE200001C, wide ? 0x00504240 : 0x0F0A4000);
        g = Gfx_Put(g, 0xE2001D00, 0);
    }
    g = Gfx_Put(g, 0x05000017, GamePtr<uObjTxtr>::toAddr(s->txtr));
    g = Gfx_Put(g, 0xE3000A01, 0);
    g = Gfx_Put(g, 0xE3001201, 0x00002000);
    g = Gfx_Put(g, 0x0B000000, 0x00000008);
    u32 objAddr = GamePtr<uObjSprite>::toAddr(obj);
    // Modes 3 and 1 send the matrix ahead of the sprite. In the others it is not sent, so rotation
    // and base scale have no effect and only the sprite record's own position and scale count.
    switch (s->mode & 3) {
    case 3:
        g = Gfx_Put(g, 0xDC170000, GamePtr<uObjMtx>::toAddr(s->mtx));
        g = Gfx_Put(g, 0x02000000, objAddr);
        break;
    case 1:
        g = Gfx_Put(g, 0xDC170000, GamePtr<uObjMtx>::toAddr(s->mtx));
        g = Gfx_Put(g, 0xDA000000, objAddr);
        break;
    default:
        g = Gfx_Put(g, 0x01000000, objAddr);
        break;
    }
    return Gfx_Put(g, 0xE7000000, 0);
}

// The sense is inverted: 0 turns both microcode loads on, any other value turns them off.
void Gfx_SetUcodeSwap(s32 v) { gGfxUcodeLoadFlag = gGfxUcodeRestoreFlag = u8(v == 0); }

Gfx* Gfx_SetupRenderModes(Gfx* g) {
    g = Gfx_Put(g, 0xE7000000, 0);
    if (gGfxUcodeLoadFlag) {
        g = Gfx_Put(g, 0xE1000000, kS2dex2UcodeData);
        g = Gfx_Put(g, 0xDD0007FF, kS2dex2UcodeText);
    }
    g = Gfx_Put(g, 0xE3000C00, 0);
    g = Gfx_Put(g, 0xE3000F00, 0);
    g = Gfx_Put(g, 0xE3001001, 0);
    g = Gfx_Put(g, 0xE3001402, 0x00000C00);
    g = Gfx_Put(g, 0xE2001E01, 0x00000001);
    g = Gfx_Put(g, 0xF9000000, 0x00000001);
    return Gfx_Put(g, 0xFCFFFFFF, 0xFFFCF279);
}

Gfx* Gfx_RestoreF3dexUcode(Gfx* g) {
    // Without the flag nothing is written and the list goes on with the microcode it has.
    if (!gGfxUcodeRestoreFlag) return g;
    g = Gfx_Put(g, 0xE1000000, kF3dex2UcodeData);
    return Gfx_Put(g, 0xDD0007FF, kF3dex2UcodeText);
}
