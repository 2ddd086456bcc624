/*
 * Loads the sun's flare picture and draws it over a view. LensFlare_Load leaves the record on the
 * current race, where Gfx_DrawLensFlare looks for it, and LensFlare_Free gives back the image and
 * the record. The draw projects the sun, moves a per-view intensity up or down by one step per
 * call, then places sprites along the line through the sun and the view's centre and whitens the
 * view when the sun is near the middle.
 */
#include "game/scene/flare.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/race.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "src/libc/convert.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
inline Gfx* put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}
inline u32 word(const void* rec, u32 at) { return *reinterpret_cast<const u32*>(static_cast<const u8*>(rec) + at); }
// A pixel coordinate of a fill rectangle: 10 bits, nothing below 0.
inline u32 fillCoord(f64 v) {
    s32 i = v > 0 ? Math_TruncS32(v) : 0;
    return u32(i > 1023 ? 1023 : i);
}
}  // namespace

// The result is null on success as well as on failure; the loaded record is reached through
// race->lensFlare.
void* LensFlare_Load(s32 id) {
    // The block holds the whole resource however large the row says it is;
    // what a shorter one leaves out is 0.
    u32 size = Res_GetSize(id);
    u32 bytes = size > sizeof(LensFlare) ? size : u32(sizeof(LensFlare));
    auto* f = static_cast<LensFlare*>(Mem_AllocAligned(bytes, 63, 0));
    if (!f) {
        Port_Log("flare: no heap room for the lens flare %d", id);
        return nullptr;
    }
    u8* raw = reinterpret_cast<u8*>(f);
    for (u32 i = 0; i < bytes; i++) raw[i] = 0;
    Res_Load(id, f);
    void* info = Res_Get(f->infoId);
    if (!info) {
        Port_Log("flare: lens flare %d has no info record (%d)", id, f->infoId);
        Mem_Free(f);
        return nullptr;
    }
    Bg* bg = &f->bg;
    bg->flags = 1;
    bg->sbg.imagePtr = GamePtr<void>::toAddr(Res_Get(s32(word(info, kFlareInfoImage))));
    // Background sizes are in quarter pixels, so a width of 64 is stored as 256.
    bg->sbg.imageW = u16(word(info, kFlareInfoWidth) * 4);
    bg->sbg.imageH = u16(word(info, kFlareInfoHeight) * 4);
    bg->sbg.imageFmt = u8(word(info, kFlareInfoFormat));
    bg->sbg.imageSiz = u8(word(info, kFlareInfoSize));
    bg->sbg.imageX = 0;
    bg->sbg.imageY = 0;
    bg->sbg.imageYorig = 0;
    if (Race* race = Race_Get()) race->lensFlare = f;
    for (s32 v = 0; v < 4; v++) gLensFlareIntensity[v] = 1.0f;
    // The info record can go now that its fields are copied; the image is held until
    // LensFlare_Free releases it.
    Res_ReleaseInstance(info);
    return nullptr;
}

s32 LensFlare_Free(void* flare) {
    auto* f = static_cast<LensFlare*>(flare);
    if (!f) return 0;
    if (void* image = reinterpret_cast<void*>(uintptr_t(f->bg.sbg.imagePtr))) Res_ReleaseInstance(image);
    Mem_Free(f);
    return 0;
}

Gfx* Gfx_DrawLensFlare(Gfx* gfx, Camera* camera, View* view, s32 v) {
    Game* game = gGame;
    Race* race = game ? game->race.get() : nullptr;
    if (!race || !race->lensFlare || gViewCount >= 3 || v < 0 || v >= 4) return gfx;
    auto* f = static_cast<LensFlare*>(race->lensFlare.get());
    Vp* vp = view->vp;
    Mtx* proj = camera->proj;
    if (!vp || !proj) return gfx;
    // Viewport values carry two fraction bits: a scale of 640 is a half width of 160 pixels. The
    // signed value places the sprites, so a negative scale mirrors them, while sizes and the
    // rectangle use the magnitude.
    f32 hwSigned = f32(vp->vscale[0]) * 0.25f;
    f32 hw = hwSigned < 0 ? -hwSigned : hwSigned;
    f32 hh = f32(vp->vscale[1]) * 0.25f;
    f32 cx = f32(vp->vtrans[0]) * 0.25f;
    f32 cy = f32(vp->vtrans[1]) * 0.25f;
    MtxF M;
    guMtxL2F(M, proj);
    Vec3f sun = {f->sun.x, f->sun.y, f->sun.z};
    f32 ox, oy, oz;
    guMtxXFMF(M, sun.x, sun.y, sun.z, &ox, &oy, &oz);
    // guMtxXFMF returns only x, y and z, so w is worked out here from the matrix's fourth column.
    f32 w = sun.x * M[0][3] + sun.y * M[1][3] + sun.z * M[2][3] + M[3][3];
    // A sun behind the eye or almost level with it is dropped before the division by w. Clearing
    // the intensity makes the flare fade in again when the sun returns.
    if (w < 1.0f) {
        gLensFlareIntensity[v] = 0;
        return gfx;
    }
    f32 nx = ox / w, ny = oy / w;
    // The sum of both offsets, not a true distance: 0 at the centre, 1 at the middle of an edge, 2
    // in a corner.
    f32 dist = (nx < 0 ? -nx : nx) + (ny < 0 ? -ny : ny);
    if (f64(dist) >= kFlareConsts[kFlareLimit]) {
        gLensFlareIntensity[v] = 0;
        return gfx;
    }
    const f32* ep = camera->look.eye.pos;
    Vec3f eye = {ep[0], ep[1], ep[2]};
    f32 i;
    // A non-zero result counts here as the sun being hidden and fades the flare out. The step is
    // per call, not per second.
    if (Track_LineOfSight(&eye, &sun)) {
        i = f32(f64(gLensFlareIntensity[v]) - kFlareConsts[kFlareFadeOut]);
        if (i <= 0) {
            gLensFlareIntensity[v] = 0;
            return gfx;
        }
    } else {
        i = f32(f64(gLensFlareIntensity[v]) + kFlareConsts[kFlareFadeIn]);
        if (f64(i) > kFlareConsts[kFlareCeiling]) i = 1.0f;
    }
    gLensFlareIntensity[v] = i;
    f64 alpha = i;
    if (dist > 0.82f) alpha = (kFlareConsts[kFlareEdge1] - dist) * kFlareConsts[kFlareEdge2] * i;
    // The size follows the intensity too, so sprites grow as they fade in.
    f64 k = ((kFlareConsts[kFlareSize1] - dist) * kFlareConsts[kFlareSize2] + kFlareConsts[kFlareSize3]) * i;

    gfx = put(gfx, 0xE7000000, 0x00000000);
    gfx = put(gfx, 0xE3000A01, 0x00000000);  // one cycle
    gfx = put(gfx, 0xE3000C00, 0x00000000);  // no texture perspective
    gfx = put(gfx, 0xE200001C, 0x00504240);  // translucent surface, no depth
    gfx = put(gfx, 0xE3001201, 0x00002000);  // bilinear filter
    gfx = put(gfx, 0xFC119623, 0xFF2FFFFF);  // TEXEL0 x PRIMITIVE
    gfx = put(gfx, 0xE3001001, 0x00000000);  // no texture palette
    Bg* bg = &f->bg;
    u32 imageW = bg->sbg.imageW, imageH = bg->sbg.imageH;
    for (s32 s = 0; s < kFlareSpriteCount; s++) {
        const FlareSprite& e = kFlareSprites[s];
        f32 p = e.position;
        // A position of 0 lies on the sun, 1 on the centre and 2 as far beyond it. With nx 0.5 and
        // both half width and centre 160, those give x 240, 160 and 80. In y the offset is
        // subtracted because screen rows count downwards.
        s32 sx = Math_TruncS32((nx - nx * p) * hwSigned + cx);
        s32 sy = Math_TruncS32(cy - (ny - ny * p) * hh);
        s32 half = Math_TruncS32(f64(hw * e.size) * k);
        u32 sizeWord;
        if (half == 0) {
            half = 1;
            sizeWord = 8;
        } else {
            // The full side in quarter pixels: a half size of 10 gives 80, which is 20 pixels. The
            // branch above keeps a sprite at least 2 pixels wide.
            sizeWord = u32(half * 8);
        }
        u32 a = u32(Math_TruncS32(f64(e.a) * alpha)) & 0xFF;
        gfx = put(gfx, 0xFA000000, u32(e.r) << 24 | u32(e.g) << 16 | u32(e.b) << 8 | a);
        bg->sbg.frameW = u16(sizeWord);
        bg->sbg.frameH = u16(sizeWord);
        bg->sbg.frameX = s16((sx - half) * 4 + 4);
        bg->sbg.frameY = s16((sy - half) * 4 + 4);
        // A zero image size must not trap the divider: the console's
        // all-ones quotient is kept.
        bg->sbg.scaleW = u16(Math_DivU32(u32(bg->sbg.frameW) * 1024, imageW));
        bg->sbg.scaleH = u16(Math_DivU32(u32(bg->sbg.frameH) * 1024, imageH));
        gfx = Bg_Draw(bg, gfx, 1);
    }
    if (dist < 0.8f) {
        // The white depends on dist alone, not on the intensity: alpha is 120 with the sun at the
        // centre and falls to 0 at 0.8.
        u32 fa = u32(Math_TruncS32((0.8 - f64(dist)) * 150.0)) & 0xFF;
        gfx = put(gfx, 0xFA000000, 0xFFFFFF00u | fa);
        gfx = put(gfx, 0xFCFFFFFF, 0xFFFDF6FB);  // PRIMITIVE
        // The view's own rectangle: its centre less and plus its half size.
        u32 ulx = fillCoord(f64(cx) - hw), uly = fillCoord(f64(cy) - hh);
        u32 lrx = fillCoord(f64(cx) + hw), lry = fillCoord(f64(cy) + hh);
        // The lower right corner goes in the first word. The shifts leave two zero fraction bits
        // below each whole pixel, and the 1023 limit keeps x and y inside their fields.
        gfx = put(gfx, 0xF6000000u | lrx << 14 | lry << 2, ulx << 14 | uly << 2);
    }
    return put(gfx, 0xE7000000, 0x00000000);
}
