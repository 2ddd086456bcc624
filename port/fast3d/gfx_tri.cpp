// Triangles and the vertex writer that fills the batch: rejection and
// culling before any state is sent, the widened viewport, the primitive
// depth, the seamless sky, and the backend vertex layout of the combiner.
#include <cmath>

#include "port/fast3d/gfx_state.h"

// emit_vertex calls this only while g_gfx.recording is set, before the vertex is written. A NaN
// zprim means the vertex keeps its own depth.
void (*gfx_record_vertex)(const LoadedVertex* v, float zprim) = nullptr;

namespace {

// With s2dex set, units 0 and 1 are tiles 0 and 1. Otherwise they count up from texture_tile and
// wrap at eight: tile 7 gives unit 1 tile 0.
int unitTile(int i) { return g_gfx.s2dex ? i : (rsp.texture_tile + i) & 7; }

// Shifts 1 to 10 divide by a power of two and larger ones multiply: 2 divides by 4, 15 doubles, 11
// gives 32 times. Zero changes nothing.
float shifted(float c, u8 shift) {
    if (shift >= 1 && shift <= 10) return c / float(1 << shift);
    if (shift >= 11) return c * float(1 << (16 - shift));
    return c;
}

}  // namespace

// Must count exactly what emit_vertex writes. One texture, fog and two inputs with alpha make 4 +
// 2 + 4 + 8 = 18 floats.
int gfx_vertex_floats(const ColorCombiner* comb, bool use_alpha, bool use_fog) {
    return 4 + 2 * (comb->used_textures[0] + comb->used_textures[1]) + (use_fog ? 4 : 0) +
           comb->num_inputs * (use_alpha ? 4 : 3);
}

// Vertex coordinates are in 1/32 texel and tile origins in 1/4 texel, hence the 8: u = 320 with
// uls = 8 gives (320 - 64) / 32 = texel 8.
void gfx_tex_coords(const LoadedVertex* v, int unit, bool shift, float* s, float* t) {
    const TextureTile& tile = rdp.texture_tile[unitTile(unit)];
    float u = v->u, w = v->v;
    if (shift) {
        u = shifted(u, tile.shifts);
        w = shifted(w, tile.shiftt);
    }
    *s = (u - tile.uls * 8.0f) / 32.0f;
    *t = (w - tile.ult * 8.0f) / 32.0f;
}

void texture_size(int i, float* w, float* h) {
    const TextureTile& tile = rdp.texture_tile[unitTile(i)];
    s32 lineTexels = tile.siz == 0 ? s32(tile.line_size_bytes * 2)
                     : tile.siz == 1 ? s32(tile.line_size_bytes)
                                     : s32(tile.line_size_bytes / 2);
    // Tile corners are inclusive and in quarter texels: ult 0 and lrt 124 give 128 / 4 = 32 rows.
    s32 th = (s32(tile.lrt) - s32(tile.ult) + 4) / 4;
    if (th <= 0) th = 1;
    s32 tw = (s32(tile.lrs) - s32(tile.uls) + 4) / 4;
    // The line length can narrow the tile's width, or stand in for one that is not positive, but
    // never widens it.
    if (lineTexels != 0 && (tw <= 0 || lineTexels < tw)) tw = lineTexels;
    if (tw <= 0) tw = 1;  // an empty tile without a line: never divide by zero
    const RenderingState& rs = g_gfx.rendering_state;
    float fw = float(tw), fh = float(th);
    if ((tile.cms & 2) && rs.bound_w[i]) fw = float(rs.bound_w[i]);
    if ((tile.cmt & 2) && rs.bound_h[i]) fh = float(rs.bound_h[i]);
    *w = fw;
    *h = fh;
}

// Appends one vertex without a capacity check, so gfx_make_room must come first. The order of the
// fields is the layout that gfx_vertex_floats counts.
void emit_vertex(const LoadedVertex* v, ColorCombiner* comb, bool use_alpha, bool use_fog, float* tex_w,
                 float* tex_h, bool linear) {
    if (g_gfx.recording && gfx_record_vertex) gfx_record_vertex(v, g_gfx.emit_zprim);
    float* out = g_gfx.buf_vbo + g_gfx.buf_vbo_len;
    int k = 0;
    out[k++] = v->x;
    out[k++] = v->y;
    // Multiplied by w so that the later perspective divide gives back exactly emit_zprim.
    out[k++] = std::isnan(g_gfx.emit_zprim) ? v->z : g_gfx.emit_zprim * v->w;
    out[k++] = v->w;
    for (int i = 0; i < 2; i++) {
        if (!comb->used_textures[i]) continue;
        float s, t;
        gfx_tex_coords(v, i, !g_gfx.emitting_rect, &s, &t);
        if (i == 0 && g_gfx.tex.sky_pad_on) s += 1.0f, t += 1.0f;
        // A linear filter has its texel centres at halves: coordinate 3 must become 3.5 to hit
        // texel 3 alone.
        if (linear) s += 0.5f, t += 0.5f;
        out[k++] = s / tex_w[i];
        out[k++] = t / tex_h[i];
    }
    if (use_fog) {
        out[k++] = rdp.fog_color.r / 255.0f;
        out[k++] = rdp.fog_color.g / 255.0f;
        out[k++] = rdp.fog_color.b / 255.0f;
        out[k++] = v->color.a / 255.0f;
    }
    for (int j = 0; j < comb->num_inputs; j++) {
        for (int ch = 0; ch < (use_alpha ? 2 : 1); ch++) {
            u8 src = comb->shader_input_mapping[ch][j];
            RGBA c{0, 0, 0, 0};
            switch (src) {
            case 3: c = rdp.prim_color; break;
            case 4:
                c = v->color;
                // With fog, gfx_sp_vertex has put the fog factor in the vertex alpha. It went out
                // above, so the combiner sees an opaque shade.
                if (use_fog) c.a = 255;
                break;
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

void gfx_make_room(size_t floats, FlushReason why) {
    if (g_gfx.buf_vbo_len + floats > kVboFloats) {
        gfx_set_flush_reason(why);
        gfx_flush();
    }
}

void gfx_sp_tri1(u8 a, u8 b, u8 c) {
    const LoadedVertex* v[3] = {&rsp.loaded_vertices[a % kMaxVertices], &rsp.loaded_vertices[b % kMaxVertices],
                                &rsp.loaded_vertices[c % kMaxVertices]};
    g_gfx.stats.tris++;
    // Each bit is one clip side. The AND is nonzero only when all three vertices lie outside the
    // same side.
    if (v[0]->clip_rej & v[1]->clip_rej & v[2]->clip_rej) return;
    bool perspective = rsp.P_matrix[2][3] != 0.0f;
    if (perspective && gfx_scene_hidden.load(std::memory_order_relaxed)) return;

    u32 cull = rsp.geometry_mode & (G_CULL_FRONT | G_CULL_BACK);
    if (cull) {
        if (cull == (G_CULL_FRONT | G_CULL_BACK)) return;
        float x1 = v[0]->x / v[0]->w, y1 = v[0]->y / v[0]->w;
        float x2 = v[1]->x / v[1]->w, y2 = v[1]->y / v[1]->w;
        float x3 = v[2]->x / v[2]->w, y3 = v[2]->y / v[2]->w;
        // Twice the signed area on screen. (0,0), (1,0), (0,1) gives -1, which G_CULL_BACK keeps.
        // A zero area is dropped in both modes.
        float cross = (x1 - x2) * (y3 - y2) - (y1 - y2) * (x3 - x2);
        // A vertex behind the eye mirrors the projected winding.
        int negative = (v[0]->w < 0) + (v[1]->w < 0) + (v[2]->w < 0);
        if (negative & 1) cross = -cross;
        if (cull == G_CULL_BACK ? cross >= 0 : cross <= 0) return;
    }

    bool wide = gfx_aspect_mode == 2 && perspective && !gfx_scene_4x3.load(std::memory_order_relaxed);
    if (wide != g_gfx.vp_wide) {
        g_gfx.vp_wide = wide;
        rdp.viewport_or_scissor_changed = true;
    }
    apply_viewport_and_scissor();

    bool useAlpha, useFog, edge;
    ColorCombiner* comb = prepare_draw(true, &useAlpha, &useFog, &edge);
    float texW[2] = {1.0f, 1.0f}, texH[2] = {1.0f, 1.0f};
    for (int i = 0; i < 2; i++)
        if (comb->used_textures[i]) texture_size(i, &texW[i], &texH[i]);
    bool linear = ((rdp.other_mode_h >> 12) & 3) != 0;

    g_gfx.emit_zprim = NAN;
    if ((rdp.other_mode_l & 4) && g_gfx.tex.draws_world()) {
        // Maps 0 to 32767 onto clip depth -1 to 1, with larger values held at 1.
        float d = rdp.prim_depth / 32767.0f;
        g_gfx.emit_zprim = 2.0f * (d < 1.0f ? d : 1.0f) - 1.0f;
    }
    if (!std::isnan(g_gfx.emit_zprim)) gfx_sky_begin(v, comb, texW, texH, linear);

    // Room for all three vertices at once, so a triangle is never split between two batches.
    gfx_make_room(size_t(3) * gfx_vertex_floats(comb, useAlpha, useFog), FLUSH_FULL);
    for (int i = 0; i < 3; i++) emit_vertex(v[i], comb, useAlpha, useFog, texW, texH, linear);
    // Back to NaN, or the next vertices emitted elsewhere would inherit this triangle's depth.
    g_gfx.emit_zprim = NAN;
    if (++g_gfx.buf_vbo_num_tris == kMaxBatchTris) {
        gfx_set_flush_reason(FLUSH_FULL);
        gfx_flush();
    }
    if (g_gfx.tex.sky_pad_on) gfx_sky_end(linear);
}
