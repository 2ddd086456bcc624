// Triangles and the vertex writer that fills the batch.
//
// STAND-IN (triangle issue): gfx_sp_tri1 has only the rejection, the draw
// state and the emission the interpreter's tests and benchmark need. Still to
// come here: the hidden-scene drop, culling, the primitive depth and the
// seamless sky, the interpolation per-vertex record, texture sizes.
#include <cmath>

#include "port/fast3d/gfx_state.h"

void emit_vertex(const LoadedVertex* v, ColorCombiner* comb, bool use_alpha, bool use_fog, float* tex_w,
                 float* tex_h, bool linear) {
    float* out = g_gfx.buf_vbo + g_gfx.buf_vbo_len;
    int k = 0;
    out[k++] = v->x;
    out[k++] = v->y;
    out[k++] = std::isnan(g_gfx.emit_zprim) ? v->z : g_gfx.emit_zprim * v->w;
    out[k++] = v->w;
    for (int i = 0; i < 2; i++) {
        if (!comb->used_textures[i]) continue;
        // STAND-IN: tile shifts and origin are applied by the texture issue.
        float u = v->u / 32.0f, t = v->v / 32.0f;
        if (linear) u += 0.5f, t += 0.5f;
        out[k++] = u / tex_w[i];
        out[k++] = t / tex_h[i];
    }
    if (use_fog) {
        out[k++] = rdp.fog_color.r / 255.0f;
        out[k++] = rdp.fog_color.g / 255.0f;
        out[k++] = rdp.fog_color.b / 255.0f;
        out[k++] = v->color.a / 255.0f;
    }
    int n = 0;
    for (int j = 0; j < 7; j++)
        if (comb->shader_input_mapping[0][j] || comb->shader_input_mapping[1][j]) n = j + 1;
    for (int j = 0; j < n; j++) {
        for (int ch = 0; ch < (use_alpha ? 2 : 1); ch++) {
            u8 src = comb->shader_input_mapping[ch][j];
            RGBA c{0, 0, 0, 0};
            switch (src) {
            case 3: c = rdp.prim_color; break;
            case 4: c = v->color; if (use_fog) c.a = 255; break;
            case 5: c = rdp.env_color; break;
            case 10: c.r = c.g = c.b = c.a = rdp.prim_color.a; break;
            case 11: c.r = c.g = c.b = c.a = v->color.a; break;
            case 12: c.r = c.g = c.b = c.a = rdp.env_color.a; break;
            case 13: c.r = c.g = c.b = c.a = 255; break;
            case 14: c.r = c.g = c.b = c.a = rdp.prim_lod_fraction; break;
            default: break;
            }
            if (ch == 0) {
                out[k++] = c.r / 255.0f;
                out[k++] = c.g / 255.0f;
                out[k++] = c.b / 255.0f;
            } else {
                out[k++] = c.a / 255.0f;
            }
        }
    }
    g_gfx.buf_vbo_len += k;
}

void gfx_sp_tri1(u8 a, u8 b, u8 c) {
    const LoadedVertex* v[3] = {&rsp.loaded_vertices[a % kMaxVertices], &rsp.loaded_vertices[b % kMaxVertices],
                                &rsp.loaded_vertices[c % kMaxVertices]};
    g_gfx.stats.tris++;
    if (v[0]->clip_rej & v[1]->clip_rej & v[2]->clip_rej) return;
    bool wide = gfx_aspect_mode == 2 && rsp.P_matrix[2][3] != 0.0f &&
                !gfx_scene_4x3.load(std::memory_order_relaxed);
    if (wide != g_gfx.vp_wide) {
        g_gfx.vp_wide = wide;
        rdp.viewport_or_scissor_changed = true;
    }
    apply_viewport_and_scissor();
    bool useAlpha, useFog, edge;
    ColorCombiner* comb = prepare_draw(true, &useAlpha, &useFog, &edge);
    float texW[2] = {1.0f, 1.0f}, texH[2] = {1.0f, 1.0f};
    bool linear = ((rdp.other_mode_h >> 12) & 3) != 0;
    for (int i = 0; i < 3; i++) emit_vertex(v[i], comb, useAlpha, useFog, texW, texH, linear);
    g_gfx.emit_zprim = NAN;
    if (++g_gfx.buf_vbo_num_tris == kMaxBatchTris) {
        gfx_set_flush_reason(FLUSH_FULL);
        gfx_flush();
    }
}
