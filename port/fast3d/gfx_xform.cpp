// Matrices, the vertex transform, N64 vertex lighting, texture-coordinate
// generation, per-vertex fog, the widescreen squeeze and the extended draw
// distance. Matrices are row-major and used with row vectors: p' = p x M.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "port/fast3d/gfx_read.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/log.h"

// The product is built in tmp because callers pass the same matrix as operand and result.
void gfx_matrix_mul(float res[4][4], const float a[4][4], const float b[4][4]) {
    float tmp[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            tmp[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    memcpy(res, tmp, sizeof tmp);
}

// A generated texture coordinate as an integer. A modelview stack that
// overflowed to infinity makes the look-at direction NaN: that reads as 0,
// and values past the int range saturate, where a plain cast is undefined.
static int texgenInt(float f) {
    if (!(f == f)) return 0;
    // 2147483520 is the largest float below 2^31, so everything under it fits an int.
    if (f >= 2147483520.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return int(f);
}

// Multiplying by the matrix's rows takes the direction into model space. Vertex normals can then
// be dotted with it untransformed. A zero vector stays zero and is not divided.
void calculate_normal_dir(const s8* dir, const float mv[4][4], float* coeffs) {
    float d0 = dir[0] / 127.0f, d1 = dir[1] / 127.0f, d2 = dir[2] / 127.0f;
    for (int r = 0; r < 3; r++) coeffs[r] = mv[r][0] * d0 + mv[r][1] * d1 + mv[r][2] * d2;
    float len = sqrtf(coeffs[0] * coeffs[0] + coeffs[1] * coeffs[1] + coeffs[2] * coeffs[2]);
    if (len > 0.0f)
        for (int r = 0; r < 3; r++) coeffs[r] /= len;
}

// Finds the terms that move the far plane out to gfx_draw_distance times its distance. Near 10,
// far 100 and factor 2 give da = -0.117 and db = 1.170, and a point at w = 10 still lands on z =
// -10. An orthographic matrix gets zeros.
FarRemap far_remap(const float p[4][4]) {
    FarRemap fr{0, 0, 0};
    float k = float(gfx_draw_distance);
    if (gfx_draw_distance <= 1) return fr;
    int r = 0;
    for (int i = 1; i < 3; i++)
        if (fabsf(p[i][3]) > fabsf(p[r][3])) r = i;
    float b = p[r][3];
    if (b == 0.0f) return fr;
    // For this projection z = l * w + m, and near and far are the w at which z / w is -1 and 1.
    float l = p[r][2] / b;
    float m = p[3][2] - p[3][3] * l;
    // Adding (k - 1) * m makes z / w at distance k * d equal what it was at d, so the fog
    // stretches with the draw distance.
    fr.fog = (k - 1.0f) * m;
    if (fabsf(1.0f - l) < 1e-7f) return fr;
    float nearZ = m / (-1.0f - l), farZ = m / (1.0f - l);
    // Written negated so that NaN also ends here, with the fog term kept and the depth unchanged.
    if (!(nearZ > 0.0f && nearZ < farZ)) return fr;
    float farK = k * farZ;
    fr.da = (nearZ + farK) / (farK - nearZ) - l;
    fr.db = -2.0f * nearZ * farK / (farK - nearZ) - m;
    return fr;
}

static float (*mvTop())[4] { return rsp.modelview_matrix_stack[rsp.modelview_matrix_stack_size - 1]; }

static void updateMP() { gfx_matrix_mul(rsp.MP_matrix, mvTop(), rsp.P_matrix); }

// Bit 1 of params pushes, bit 2 loads instead of multiplying, bit 4 picks the projection, for
// which a push is ignored.
void gfx_sp_matrix(u8 params, const u8* mtx) {
    float m[4][4];
    // 16.16: the integer halves of all sixteen elements, then the fractions.
    for (int i = 0; i < 8; i++) {
        // Each word holds two elements. An integer half of 0x0001 and a fraction of 0x8000 make
        // 0x00018000 / 65536 = 1.5.
        u32 hi = rd32(mtx + 4 * i), lo = rd32(mtx + 32 + 4 * i);
        int e = 2 * i;
        m[e / 4][e % 4] = s32((hi & 0xFFFF0000u) | (lo >> 16)) / 65536.0f;
        m[(e + 1) / 4][(e + 1) % 4] = s32((hi << 16) | (lo & 0xFFFF)) / 65536.0f;
    }
    if (g_gfx.dl_dumping)
        Port_Log("mtx %02X %p: %g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g", params, (const void*)mtx,
                 m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1],
                 m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]);
    bool push = params & 1, load = params & 2, projection = params & 4;
    if (projection) {
        if (load) memcpy(rsp.P_matrix, m, sizeof m);
        else gfx_matrix_mul(rsp.P_matrix, m, rsp.P_matrix);
    } else {
        // A full stack turns the push into a change of the top.
        if (push && rsp.modelview_matrix_stack_size < kMtxStackSize) {
            rsp.modelview_matrix_stack_size++;
            memcpy(mvTop(), rsp.modelview_matrix_stack[rsp.modelview_matrix_stack_size - 2], sizeof m);
        }
        if (load) memcpy(mvTop(), m, sizeof m);
        else gfx_matrix_mul(mvTop(), m, mvTop());
        // Light directions are kept in model space, so a new modelview makes them stale until the
        // next lit gfx_sp_vertex.
        rsp.lights_changed = true;
    }
    updateMP();
    if (g_gfx.recording) interp_slot_end(projection);
}

void gfx_sp_pop_matrix(u32 count) {
    // The bottom matrix cannot be popped: a stack of 3 with count 5 drops 2 and keeps 1, as mvTop
    // needs.
    u32 most = rsp.modelview_matrix_stack_size - 1u;
    rsp.modelview_matrix_stack_size -= u8(count < most ? count : most);
    updateMP();
    rsp.lights_changed = true;
    if (g_gfx.recording) interp_slot_end(false);
}

static float dot3(const float* c, const s8* n) { return c[0] * n[0] + c[1] * n[1] + c[2] * n[2]; }

// Loads n vertices of 16 bytes into slots from dest on, and stops at the end of the slot array.
// Each slot gets clip position, colour, texture coordinates and rejection bits for gfx_sp_tri1.
void gfx_sp_vertex(size_t n, size_t dest, const u8* vtx) {
    FarRemap fr = far_remap(rsp.P_matrix);
    g_gfx.far = fr;
    bool lighting = rsp.geometry_mode & G_LIGHTING;
    // With lighting off the flag stays set, so the work waits for the first lit load.
    if (rsp.lights_changed && lighting) {
        for (int i = 0; i < rsp.num_lights; i++)
            calculate_normal_dir(rsp.lights[i].dir, mvTop(), rsp.lights_coeffs[i]);
        calculate_normal_dir(rsp.lookat[0], mvTop(), rsp.lookat_coeffs[0]);
        calculate_normal_dir(rsp.lookat[1], mvTop(), rsp.lookat_coeffs[1]);
        rsp.lights_changed = false;
    }
    const float (*mp)[4] = rsp.MP_matrix;
    bool perspective = rsp.P_matrix[2][3] != 0.0f;
    bool squeeze = gfx_aspect_mode == 2 && perspective && !gfx_scene_4x3.load(std::memory_order_relaxed);
    float zoff = g_gfx.vp_z_offset;
    bool mirrorX = g_gfx.vp_mirror_x;
    bool texgen = lighting && (rsp.geometry_mode & G_TEXTURE_GEN);
    bool fog = rsp.geometry_mode & G_FOG;
    u16 scaleS = rsp.texture_scaling_factor.s, scaleT = rsp.texture_scaling_factor.t;
    for (size_t i = 0; i < n; i++, vtx += 16) {
        size_t d = dest + i;
        if (d >= kMaxVertices) break;
        LoadedVertex& v = rsp.loaded_vertices[d];
        float x = rds16(vtx), y = rds16(vtx + 2), z = rds16(vtx + 4);
        s16 s = rds16(vtx + 8), t = rds16(vtx + 10);
        u8 c[4] = {rd8(vtx + 12), rd8(vtx + 13), rd8(vtx + 14), rd8(vtx + 15)};

        float cx = x * mp[0][0] + y * mp[1][0] + z * mp[2][0] + mp[3][0];
        float cy = x * mp[0][1] + y * mp[1][1] + z * mp[2][1] + mp[3][1];
        float cz = x * mp[0][2] + y * mp[1][2] + z * mp[2][2] + mp[3][2];
        float cw = x * mp[0][3] + y * mp[1][3] + z * mp[2][3] + mp[3][3];
        // Scaled by w, so the divide leaves a constant depth shift of zoff.
        cz += zoff * cw;
        // Mirrored before clipping and culling, so both see the mirrored winding.
        if (mirrorX) cx = -cx;
        // The same test as for the wide viewport in gfx_sp_tri1. The two must agree, or the
        // picture is stretched.
        if (squeeze) cx *= g_gfx.wide_k;
        v.wide = squeeze;
        v.ox = x, v.oy = y, v.oz = z;
        v.zoff = zoff;
        v.slot = g_gfx.recording ? interp_vertex_slot(vtx) : s16(-1);

        const s8* nrm = reinterpret_cast<const s8*>(c);
        if (lighting) {
            // The ambient colour sits right after the num_lights directional lights.
            const auto& amb = rsp.lights[rsp.num_lights].col;
            int r = amb[0], g = amb[1], b = amb[2];
            for (int l = 0; l < rsp.num_lights; l++) {
                // The normal's bytes have length 127 at full size, so a surface facing the light
                // gets k = 1. Lights behind it add nothing.
                float k = dot3(rsp.lights_coeffs[l], nrm) / 127.0f;
                if (k > 0.0f) {
                    r = int(r + rsp.lights[l].col[0] * k);
                    g = int(g + rsp.lights[l].col[1] * k);
                    b = int(b + rsp.lights[l].col[2] * k);
                }
            }
            v.color = RGBA{u8(r > 255 ? 255 : r), u8(g > 255 ? 255 : g), u8(b > 255 ? 255 : b), c[3]};
        } else {
            v.color = RGBA{c[0], c[1], c[2], c[3]};
        }

        if (texgen) {
            float dx = dot3(rsp.lookat_coeffs[0], nrm) / 127.0f;
            float dy = dot3(rsp.lookat_coeffs[1], nrm) / 127.0f;
            if (rsp.geometry_mode & G_TEXTURE_GEN_LINEAR) {
                // A normal a little longer than 1 (rounding in real data)
                // gives a cosine just past ±1: the edge of the range.
                dx = acosf(-std::clamp(dx, -1.0f, 1.0f)) / float(M_PI) - 0.5f;
                dy = acosf(-std::clamp(dy, -1.0f, 1.0f)) / float(M_PI) - 0.5f;
            }
            // A cosine of -1 gives 0, 0 gives half the scale and 1 the full scale.
            v.u = s16(texgenInt((dx * 0.5f + 0.5f) * scaleS));
            v.v = s16(texgenInt((dy * 0.5f + 0.5f) * scaleT));
        } else {
            // The scale is a 0.16 fraction: 64 times 0x8000 gives 32. The cast back to s16
            // restores the sign, so -64 gives -32.
            v.u = s16(u32(s32(s) * s32(scaleS)) >> 16);
            v.v = s16(u32(s32(t) * s32(scaleT)) >> 16);
        }

        // While recording, the side limits are half as wide again, so vertices a little off screen
        // are not marked.
        float limit = g_gfx.recording ? 1.5f * cw : cw;
        u8 rej = 0;
        if (cx < -limit) rej |= 1;
        if (cx > limit) rej |= 2;
        if (cy < -limit) rej |= 4;
        if (cy > limit) rej |= 8;
        // Only the near side is tested. No bit exists for the far side, so distance alone rejects
        // nothing.
        if (cz < -cw) rej |= 16;
        v.clip_rej = rej;

        v.x = cx, v.y = cy, v.w = cw;
        // Only the stored depth is remapped. Rejection above and fog below work from the unmapped
        // cz.
        v.z = cz + fr.da * cw + fr.db;

        if (fog) {
            // Near w = 0 the reciprocal is held at 1000. A vertex behind the eye gets 32767
            // instead of a negative factor.
            float winv = fabsf(cw) < 0.001f ? 1000.0f : 1.0f / cw;
            if (winv < 0.0f) winv = 32767.0f;
            float f = (cz + fr.fog) * winv * rsp.fog_mul + rsp.fog_offset;
            // NaN (an infinite or undefined product) reads as no fog.
            v.color.a = !(f > 0.0f) ? 0 : u8(f > 255.0f ? 255.0f : f);
        }

        if (g_gfx.dl_dumping && g_gfx.dl_dumped_vtx < 3000) {
            g_gfx.dl_dumped_vtx++;
            Port_Log("vtx %p: ob %g %g %g col %02X%02X%02X%02X -> clip %g %g %g %g rej %X", (const void*)vtx, x, y,
                     z, c[0], c[1], c[2], c[3], cx, cy, cz, cw, rej);
        }
    }
}
