// Rectangles, S2DEX2 objects and the mapping of N64 screen rectangles to
// framebuffer pixels.
//
// STAND-IN (rectangle issue): gfx_draw_rectangle and the s2_ handlers do
// nothing yet; gfx_adjust_rect is complete.
#include "port/fast3d/gfx_state.h"

void gfx_adjust_rect(XYWidthHeight& r) {
    float sx = g_gfx.fb_width / 320.0f, sy = g_gfx.fb_height / 240.0f, x0 = 0.0f;
    if (gfx_aspect_mode == 2 && !g_gfx.vp_wide) {
        // Keep the 320 x 240 space 4:3 in the middle of a widened framebuffer.
        sx = sy;
        x0 = (g_gfx.fb_width - 320.0f * sy) / 2.0f;
    }
    float x = r.x * sx + x0, y = (240.0f - r.y - float(r.height)) * sy;
    float w = r.width * sx + 0.5f, h = r.height * sy + 0.5f;
    r.x = s16(int(x));
    r.y = s16(int(y));
    r.width = u32(w);
    r.height = u32(h);
}

void gfx_draw_rectangle(float ulx, float uly, float lrx, float lry, float s0, float t0, float s1, float t1,
                        bool flip, bool textured) {}
void s2_load_txtr(const u8* p) {}
void s2_obj_sprite(const u8* p) {}
void s2_obj_rectangle(const u8* p) {}
void s2_obj_rectangle_r(const u8* p) {}
void s2_bg(const u8* p, bool one_cycle) {}
