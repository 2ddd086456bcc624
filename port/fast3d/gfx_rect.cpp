// Rectangles, S2DEX2 objects and the mapping of N64 screen rectangles to
// framebuffer pixels. Every 2D draw ends in gfx_draw_rectangle, two
// triangles in the shared batch, so 2D and 3D batch together.
#include <cmath>
#include <cstddef>

#include "port/fast3d/gfx_read.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/log.h"
#include "s2dex.h"

namespace {

// Code here that writes loaded_texture or a tile directly calls this afterwards, so both texture
// units are flagged as stale before the next draw.
void markChanged() { rdp.textures_changed[0] = rdp.textures_changed[1] = true; }

// The pixel edge nearest to a position in pixels; a float of 2^23 or more has
// no fraction left to round.
float snap(float v) {
    // An exact half goes to the lower edge: 2.5 gives ceil(2.0) = 2, while 2.6 gives ceil(2.1) =
    // 3.
    float c = v - 0.5f;
    return std::fabs(c) < 8388608.0f ? std::ceil(c) : c;
}

// A side bar of a widened rectangle is being drawn.
bool sRectSideWide = false;

}  // namespace

// Converts r in place from the 320 x 240 screen to framebuffer pixels, turning y over on the way.
// On a 960 x 720 framebuffer both scales are 3, so x 10, y 20, size 100 x 50 becomes x 30, y (240
// - 20 - 50) * 3 = 510, size 300 x 150.
void gfx_adjust_rect(XYWidthHeight& r) {
    float sx = g_gfx.fb_width / 320.0f, sy = g_gfx.fb_height / 240.0f, x0 = 0.0f;
    if (gfx_aspect_mode == 2 && !g_gfx.vp_wide) {
        // Keep the 320 x 240 space 4:3 in the middle of a widened framebuffer.
        sx = sy;
        // At 1280 x 720 the scale is 3 and x0 is (1280 - 960) / 2 = 160, so x 0 lands on pixel 160
        // and x 320 on pixel 1120.
        x0 = (g_gfx.fb_width - 320.0f * sy) / 2.0f;
    }
    float x = r.x * sx + x0, y = (240.0f - r.y - float(r.height)) * sy;
    // Sizes round to the nearest pixel through the added half, while positions below just lose
    // their fraction.
    float w = r.width * sx + 0.5f, h = r.height * sy + 0.5f;
    r.x = s16(int(x));
    r.y = s16(int(y));
    r.width = u32(w);
    r.height = u32(h);
}

// Corners are in 320 x 240 screen units with y downwards, texture coordinates in texels. With
// flip, s runs down the screen and t across it. The geometry mode and viewport are borrowed for
// the draw and put back before the side bars are handled.
void gfx_draw_rectangle(float ulx, float uly, float lrx, float lry, float s0, float t0, float s1, float t1,
                        bool flip, bool textured) {
    u32 savedGeometry = rsp.geometry_mode;
    XYWidthHeight savedViewport = rdp.viewport;
    float z = -1.0f;
    // This bit selects the primitive depth for the whole rectangle. Depth 0 maps to -1 and 32767
    // to 1; larger values are held at 1. Without the bit the rectangle sits at -1 with depth
    // buffering off.
    if (rdp.other_mode_l & 4) {
        float d = rdp.prim_depth / 32767.0f;
        z = 2.0f * (d < 1.0f ? d : 1.0f) - 1.0f;
        rsp.geometry_mode = G_ZBUFFER;
    } else {
        rsp.geometry_mode = 0;
    }

    // Rectangles are placed on the whole screen, so the viewport of the 3D scene must not move or
    // scale them.
    rdp.viewport = XYWidthHeight{0, 0, 320, 240};
    bool widescreen = gfx_aspect_mode == 2;
    // Only side bars and untextured fills across the full 320 units use the widened width; a fill
    // from 10 to 310 stays in the 4:3 middle. gfx_adjust_rect reads this flag, so it is set before
    // the viewport is applied.
    g_gfx.vp_wide = widescreen && (sRectSideWide || (!textured && ulx <= 0.0f && lrx >= 320.0f));
    rdp.viewport_or_scissor_changed = true;
    apply_viewport_and_scissor();

    // With multisampling, an edge inside a pixel covers only some of its samples and would blend
    // with what lies behind. Moving edges to whole pixels avoids that: at 3.125 pixels per unit,
    // 10.1 is pixel 31.56, snaps to 32 and becomes 10.24.
    if (gfx_msaa_level > 1) {
        const XYWidthHeight& vp = g_gfx.rendering_state.viewport;
        float sx = vp.width / 320.0f, sy = vp.height / 240.0f;
        // All four differences and scales serve as divisors below, so an empty or reversed
        // rectangle keeps its corners as given.
        if (sx > 0 && sy > 0 && ulx < lrx && uly < lry) {
            float nulx = (snap(ulx * sx + vp.x) - vp.x) / sx;
            float nlrx = (snap(lrx * sx + vp.x) - vp.x) / sx;
            // Framebuffer y runs the other way, so the edge is turned over about 240 for the snap
            // and turned back afterwards.
            float nuly = 240.0f - (snap((240.0f - uly) * sy + vp.y) - vp.y) / sy;
            float nlry = 240.0f - (snap((240.0f - lry) * sy + vp.y) - vp.y) / sy;
            // Texture coordinates follow their edges in proportion.
            float ds = (flip ? (s1 - s0) / (lry - uly) : (s1 - s0) / (lrx - ulx));
            float dt = (flip ? (t1 - t0) / (lrx - ulx) : (t1 - t0) / (lry - uly));
            if (!flip) {
                float ns0 = s0 + (nulx - ulx) * ds, ns1 = s1 + (nlrx - lrx) * ds;
                float nt0 = t0 + (nuly - uly) * dt, nt1 = t1 + (nlry - lry) * dt;
                s0 = ns0, s1 = ns1, t0 = nt0, t1 = nt1;
            } else {
                float ns0 = s0 + (nuly - uly) * ds, ns1 = s1 + (nlry - lry) * ds;
                float nt0 = t0 + (nulx - ulx) * dt, nt1 = t1 + (nlrx - lrx) * dt;
                s0 = ns0, s1 = ns1, t0 = nt0, t1 = nt1;
            }
            // The edges change last because the texture shifts above are measured from the old
            // ones.
            ulx = nulx, lrx = nlrx, uly = nuly, lry = nlry;
        }
    }

    bool useAlpha, useFog, edge;
    ColorCombiner* comb = prepare_draw(false, &useAlpha, &useFog, &edge);

    LoadedVertex q[4] = {};  // UL, LL, UR, LR
    const float xs[4] = {ulx, ulx, lrx, lrx}, ys[4] = {uly, lry, uly, lry};
    for (int i = 0; i < 4; i++) {
        // Maps x 0..320 to -1..1 and y 0..240 to 1..-1. With w at 1 there is no perspective
        // division to undo.
        q[i].x = xs[i] / 320.0f * 2.0f - 1.0f;
        q[i].y = 1.0f - ys[i] / 240.0f * 2.0f;
        q[i].z = z;
        q[i].w = 1.0f;
        q[i].color = rdp.fill_color;
        q[i].slot = -1;
    }
    float texW[2] = {1.0f, 1.0f}, texH[2] = {1.0f, 1.0f};
    if (textured) {
        // S2DEX objects describe their texture in tile 0, which drawSprite and s2_bg fill; other
        // rectangles use the tile last selected.
        const TextureTile& tile = rdp.texture_tile[g_gfx.s2dex ? 0 : rsp.texture_tile & 7];
        float ss[4], ts[4];
        if (!flip) ss[0] = s0, ts[0] = t0, ss[1] = s0, ts[1] = t1, ss[2] = s1, ts[2] = t0, ss[3] = s1, ts[3] = t1;
        else ss[0] = s0, ts[0] = t0, ss[1] = s1, ts[1] = t0, ss[2] = s0, ts[2] = t1, ss[3] = s1, ts[3] = t1;
        for (int i = 0; i < 4; i++) {
            // Vertex coordinates count 32 to a texel and tile corners 4, hence the factor 8: s 4
            // with uls 8 gives 128 + 64 = 192, which is texel 6.
            q[i].u = ss[i] * 32.0f + tile.uls * 8.0f;
            q[i].v = ts[i] * 32.0f + tile.ult * 8.0f;
        }
        for (int i = 0; i < 2; i++)
            if (comb->used_textures[i]) texture_size(i, &texW[i], &texH[i]);
    }
    // These two bits are the texture filter; zero is point sampling.
    bool linear = ((rdp.other_mode_h >> 12) & 3) != 0;

    // The batch never holds more than kMaxBatchTris triangles.
    if (g_gfx.buf_vbo_num_tris + 2 > kMaxBatchTris) {
        gfx_set_flush_reason(FLUSH_RECT_FULL);
        gfx_flush();
    }
    // Two triangles of three vertices each are written without an index buffer, so room for six is
    // needed before the first one.
    gfx_make_room(size_t(6) * gfx_vertex_floats(comb, useAlpha, false), FLUSH_RECT_FULL);
    g_gfx.emitting_rect = true;
    // The triangles are UL, LL, LR and UL, LR, UR, sharing the diagonal from upper left to lower
    // right.
    for (int i : {0, 1, 3, 0, 3, 2}) emit_vertex(&q[i], comb, useAlpha, false, texW, texH, linear);
    g_gfx.emitting_rect = false;
    g_gfx.buf_vbo_num_tris += 2;
    if (g_gfx.buf_vbo_num_tris > 253) {
        gfx_set_flush_reason(FLUSH_RECT_FULL);
        gfx_flush();
    }

    // Puts the caller's state back; the flag makes the next draw apply its own viewport instead of
    // the rectangle's.
    rsp.geometry_mode = savedGeometry;
    rdp.viewport = savedViewport;
    rdp.viewport_or_scissor_changed = true;

    // Widescreen: a full-width blended picture (a background) stretches its
    // edge columns over the side bars instead of leaving them empty.
    if (widescreen && textured && !sRectSideWide && g_gfx.wide_k < 1.0f && ulx <= 0.0f && lrx >= 320.0f &&
        (rdp.other_mode_l & 0x4000)) {
        // While this is set, the two nested calls use the widened viewport and cannot start side
        // bars of their own.
        sRectSideWide = true;
        // Bar width in units of the widened screen. With wide_k 0.75 it is 40, which on a
        // 1280-pixel framebuffer is 160 pixels, the margin left beside a 960-pixel picture.
        float b = (1.0f - g_gfx.wide_k) * 160.0f;
        if (!flip) {
            // The sample point moves half a texel inwards, to the centre of the edge column: for s
            // 0 to 320 over the full width, sl is 0.5 and sr 319.5. A mirrored picture needs the
            // opposite sign. Each bar then keeps one s throughout, which repeats that column.
            float ds = (s1 - s0) / (lrx - ulx), half = s1 >= s0 ? 0.5f : -0.5f;
            float sl = s0 + (0.0f - ulx) * ds + half, sr = s0 + (320.0f - ulx) * ds - half;
            gfx_draw_rectangle(0.0f, uly, b, lry, sl, t0, sl, t1, false, true);
            gfx_draw_rectangle(320.0f - b, uly, 320.0f, lry, sr, t0, sr, t1, false, true);
        } else {
            // In a flipped rectangle t runs across the screen, so t is the coordinate held
            // constant.
            float dt = (t1 - t0) / (lrx - ulx), half = t1 >= t0 ? 0.5f : -0.5f;
            float tl = t0 + (0.0f - ulx) * dt + half, tr = t0 + (320.0f - ulx) * dt - half;
            gfx_draw_rectangle(0.0f, uly, b, lry, s0, tl, s1, tl, true, true);
            gfx_draw_rectangle(320.0f - b, uly, 320.0f, lry, s0, tr, s1, tr, true, true);
        }
        sRectSideWide = false;
    }
}

// ---------------------------------------------------------------------------
// S2DEX2 objects.

namespace {

// Fills tile 0 from the sprite at p and draws it with its upper left corner at x, y. sx and sy are
// screen units per texel; the callers have already applied any object matrix.
void drawSprite(const u8* p, float x, float y, float sx, float sy) {
    // Sizes count 32 to a texel: 0x400 is 32 texels.
    float w = rd16(p + 0x04) / 32.0f, h = rd16(p + 0x0C) / 32.0f;
    u16 stride = rd16(p + 0x10), adrs = rd16(p + 0x12);
    u8 fmt = rd8(p + 0x14), siz = rd8(p + 0x15), pal = rd8(p + 0x16), flags = rd8(p + 0x17);
    if (g_gfx.dl_dumping)
        Port_Log("s2 sprite at %g,%g scale %g,%g: %gx%g stride %u adrs %u fmt %u siz %u pal %u flags %X", x, y, sx,
                 sy, w, h, stride, adrs, fmt, siz, pal, flags);
    TextureTile& t = rdp.texture_tile[0];
    t.fmt = fmt & 7;
    t.siz = siz & 3;
    t.palette = pal & 0xF;
    t.uls = t.ult = 0;
    // A sprite under one texel wide (or high) has no last texel: corner 0.
    t.lrs = w > 1.0f ? u16((w - 1.0f) * 4.0f) : 0;
    t.lrt = h > 1.0f ? u16((h - 1.0f) * 4.0f) : 0;
    // Texture memory addresses and the stride count 8-byte words; nine bits cover all 512 words of
    // the 4 KB.
    t.tmem = adrs & 0x1FF;
    t.line_size_bytes = u32(stride) * 8;
    // Mode 2 clamps, so filtering at the border does not pick up the opposite edge.
    t.cms = t.cmt = 2;
    markChanged();
    // Mirroring swaps the texture ends and leaves the screen corners in order, since
    // gfx_draw_rectangle snaps only when ulx < lrx and uly < lry.
    float s0 = flags & 0x01 ? w : 0.0f, s1 = flags & 0x01 ? 0.0f : w;
    float t0 = flags & 0x10 ? h : 0.0f, t1 = flags & 0x10 ? 0.0f : h;
    gfx_draw_rectangle(x, y, x + w * sx, y + h * sy, s0, t0, s1, t1, false, true);
}

// Positions are in quarter pixels. Scales are stored as texels per pixel with 1024 as one, so they
// are inverted: 2048 draws at half size, 512 at double. A stored zero counts as 1 instead of being
// divided by.
void spriteRect(const u8* p, float* x, float* y, float* sx, float* sy) {
    u16 scaleW = rd16(p + 0x02), scaleH = rd16(p + 0x0A);
    *x = rds16(p + 0x00) / 4.0f;
    *y = rds16(p + 0x08) / 4.0f;
    *sx = scaleW ? 1024.0f / scaleW : 1.0f;
    *sy = scaleH ? 1024.0f / scaleH : 1.0f;
}

}  // namespace

void s2_obj_rectangle(const u8* p) {
    float x, y, sx, sy;
    spriteRect(p, &x, &y, &sx, &sy);
    drawSprite(p, x, y, sx, sy);
}

void s2_obj_sprite(const u8* p) {
    float x, y, sx, sy;
    spriteRect(p, &x, &y, &sx, &sy);
    // Position and size take the same factor, so the sprite grows about the matrix origin: x 10
    // with obj_a 2 and obj_x 100 lands on 120.
    drawSprite(p, x * rsp.obj_a + rsp.obj_x, y * rsp.obj_d + rsp.obj_y, sx * rsp.obj_a, sy * rsp.obj_d);
}

void s2_obj_rectangle_r(const u8* p) {
    float x, y, sx, sy;
    spriteRect(p, &x, &y, &sx, &sy);
    // Here the base scale divides, both position and size; a zero base leaves that axis unscaled.
    if (rsp.obj_base_x != 0.0f) x /= rsp.obj_base_x, sx /= rsp.obj_base_x;
    if (rsp.obj_base_y != 0.0f) y /= rsp.obj_base_y, sy /= rsp.obj_base_y;
    drawSprite(p, x + rsp.obj_x, y + rsp.obj_y, sx, sy);
}

// Notes where a texture lies in game memory, under the texture memory word it would be loaded to;
// for images only the address and sizes are stored. The meaning of a, b and c depends on the type.
void s2_load_txtr(const u8* p) {
    u32 type = rd32(p), word = rd32(p + 4);
    u16 a = rd16(p + 8), b = rd16(p + 10), c = rd16(p + 12);
    const u8* image = seg_addr(word);
    if (g_gfx.dl_dumping) Port_Log("s2 txtr %08X image %p tmem %u %u %u", type, (const void*)image, a, b, c);
    if (image && !gfx_readable(image, 1)) image = nullptr;
    if (type == 0x30) {
        rdp.texture_tile[7].tmem = a;
        // The palette load takes its source from texture_to_load and its destination from tile 7,
        // so both are set before the call.
        rdp.texture_to_load.addr = image;
        gfx_dp_load_tlut(7, b);
    } else if (type == 0x1033) {
        // b is the number of 8-byte words less one: 511 means 4096 bytes.
        rdp.loaded_texture[a & 0x1FF] = {image, (u32(b) + 1) * 8, 0, 0};
        markChanged();
    } else {
        // For a load by rows, b is four times the 8-byte words per row, less one, and c four times
        // the rows, less one. With b 31 and c 127 that is 64 bytes by 32 rows, 2048 bytes in all.
        u32 line = (2 * u32(b) + 2) & 0x3FFF8;
        rdp.loaded_texture[a & 0x1FF] = {image, ((u32(c) + 1) >> 2) * line, line, line};
        markChanged();
    }
}

// Draws a background as one rectangle. The whole image is registered as a single texture at word
// 0, whatever its size, so it need not be cut into strips that fit texture memory.
void s2_bg(const u8* p, bool one_cycle) {
    u16 imageX = rd16(p + offsetof(uObjBg, imageX)), imageW = rd16(p + offsetof(uObjBg, imageW));
    s16 frameX = rds16(p + offsetof(uObjBg, frameX)), frameY = rds16(p + offsetof(uObjBg, frameY));
    u16 frameW = rd16(p + offsetof(uObjBg, frameW)), frameH = rd16(p + offsetof(uObjBg, frameH));
    u16 imageY = rd16(p + offsetof(uObjBg, imageY)), imageH = rd16(p + offsetof(uObjBg, imageH));
    u32 ptr = rd32(p + offsetof(uObjBg, imagePtr));
    u8 fmt = rd8(p + offsetof(uObjBg, imageFmt)), siz = rd8(p + offsetof(uObjBg, imageSiz));
    u16 pal = rd16(p + offsetof(uObjBg, imagePal)), flip = rd16(p + offsetof(uObjBg, imageFlip));
    float scaleX = 1.0f, scaleY = 1.0f;
    if (one_cycle) {
        // The scaled form keeps its scale where the unscaled one keeps tmemW and tmemH.
        u16 sw = rd16(p + 0x1C), sh = rd16(p + 0x1E);
        scaleX = sw ? sw / 1024.0f : 1.0f;
        scaleY = sh ? sh / 1024.0f : 1.0f;
    }
    const u8* image = seg_addr(ptr);
    if (g_gfx.dl_dumping)
        Port_Log("s2 bg %s: image %u,%u %ux%u frame %d,%d %ux%u fmt %u siz %u pal %u flip %u scale %g,%g ptr %p",
                 one_cycle ? "1cyc" : "copy", imageX, imageY, imageW, imageH, frameX, frameY, frameW, frameH, fmt,
                 siz, pal, flip, scaleX, scaleY, (const void*)image);
    u32 W = imageW >> 2, H = imageH >> 2;
    // Bytes per texel times two, so that 4-bit texels stay whole.
    static const u32 kTwiceBytes[4] = {1, 2, 4, 8};
    u32 twice = kTwiceBytes[siz & 3] * W;
    // A zero width makes twice 0 and is refused here too, which keeps W - 1 and H - 1 below from
    // wrapping round. A lone 4-bit texel is refused as well, as its row would be 0 bytes.
    if (H == 0 || !image || twice <= 1 || !gfx_readable(image, 1)) return;
    u32 line = twice >> 1;
    rdp.loaded_texture[0] = {image, H * line, line, line};
    TextureTile& t = rdp.texture_tile[0];
    t.fmt = fmt & 7;
    t.siz = siz & 3;
    t.palette = u8(pal);
    t.tmem = 0;
    t.line_size_bytes = line;
    t.uls = t.ult = 0;
    // Tile corners name the last texel in quarters: a width of 320 gives 1276.
    t.lrs = u16((W - 1) * 4);
    t.lrt = u16((H - 1) * 4);
    t.cms = t.cmt = 2;
    markChanged();
    // Frame positions and sizes are in quarter pixels, image offsets in 1/32 texel.
    float ulx = frameX / 4.0f, uly = frameY / 4.0f;
    float lrx = ulx + frameW / 4.0f, lry = uly + frameH / 4.0f;
    float s0 = imageX / 32.0f, t0 = imageY / 32.0f;
    float s1 = s0 + (frameW / 4.0f) / scaleX, t1 = t0 + (frameH / 4.0f) / scaleY;
    if (flip & 1) std::swap(s0, s1);
    gfx_draw_rectangle(ulx, uly, lrx, lry, s0, t0, s1, t1, false, true);
}
