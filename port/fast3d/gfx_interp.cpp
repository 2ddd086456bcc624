// Frame interpolation. While on, the renderer does not draw a game frame as it
// interprets it: a proxy in front of the backend records the calls drawing it
// would have made, and for every vertex where it came from (object position,
// matrix slot). Each present then pairs the newest frame's slots with the
// previous frame's, blends their matrices to the display's time, rewrites the
// recorded vertices and replays the calls on the real backend.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "port/fast3d/gfx_state.h"
#include "port/src/log.h"
#include "port/src/os.h"

namespace {

GfxInterpState& I = g_gfx.interp;

// A frame records at most this many slots; later vertices are replayed as recorded.
constexpr size_t kMaxSlots = 32000;
// Farther apart than this (squared, units of the modelview translation) is a jump, not motion.
constexpr float kMaxMove2 = 2500.0f;
constexpr float kMaxScaleRatio = 1.2f;
// Partners kept per slot: a particle cloud from one buffer must not make every
// slot a candidate for every other.
constexpr size_t kPartners = 16;
constexpr u64 kSpanMinNs = 4000000, kSpanMaxNs = 100000000;

u64 now() { return I.clock ? I.clock() : Port_NowNs(); }

void push(u8 op, s32 a0 = 0, s32 a1 = 0, s32 a2 = 0, s32 a3 = 0, s32 a4 = 0, ShaderProgram* prg = nullptr) {
    I.rec->cmds.push_back(InterpCmd{op, {a0, a1, a2, a3, a4}, prg, 0, 0, 0, 0});
}

// The proxy's operations: recorded while a frame is recorded, forwarded (all
// but draws and clears) in any case.
void recUnload(ShaderProgram* p) {
    if (g_gfx.recording) push(IOP_UNLOAD_SHADER, 0, 0, 0, 0, 0, p);
    I.real->unload_shader(p);
}
void recLoad(ShaderProgram* p) {
    if (g_gfx.recording) push(IOP_LOAD_SHADER, 0, 0, 0, 0, 0, p);
    I.real->load_shader(p);
}
ShaderProgram* recCreate(u64 id0, u32 id1) {
    ShaderProgram* p = I.real->create_and_load_new_shader(id0, id1);
    if (g_gfx.recording) push(IOP_LOAD_SHADER, 0, 0, 0, 0, 0, p);
    return p;
}
void recTexture(int tile, u32 id, bool linear) {
    if (g_gfx.recording) push(IOP_TEXTURE, tile, s32(id), linear);
    I.real->select_texture(tile, id, linear);
}
void recSampler(int tile, bool linear, u32 cms, u32 cmt) {
    if (g_gfx.recording) push(IOP_SAMPLER, tile, linear, s32(cms), s32(cmt));
    I.real->set_sampler_parameters(tile, linear, cms, cmt);
}
void recDepth(bool test, bool update, bool compare, bool prim, u16 zmode) {
    if (g_gfx.recording) push(IOP_DEPTH, test, update, compare, prim, zmode);
    I.real->set_depth_mode(test, update, compare, prim, zmode);
}
void recViewport(int x, int y, int w, int h) {
    if (g_gfx.recording) push(IOP_VIEWPORT, x, y, w, h);
    I.real->set_viewport(x, y, w, h);
}
void recScissor(int x, int y, int w, int h) {
    if (g_gfx.recording) push(IOP_SCISSOR, x, y, w, h);
    I.real->set_scissor(x, y, w, h);
}
void recAlpha(bool use, bool modulate) {
    if (g_gfx.recording) push(IOP_ALPHA, use, modulate);
    I.real->set_use_alpha(use, modulate);
}
void recDraw(float* vbo, size_t len, size_t tris) {
    if (!g_gfx.recording) {
        I.real->draw_triangles(vbo, len, tris);
        return;
    }
    InterpFrame& f = *I.rec;
    if (tris != 0 && I.pending.size() == 3 * tris) {
        InterpCmd c{IOP_DRAW, {0, 0, 0, 0, 0}, nullptr, u32(f.vbo.size()), u32(len), u32(tris), u32(f.vtx.size())};
        f.vbo.insert(f.vbo.end(), vbo, vbo + len);
        f.vtx.insert(f.vtx.end(), I.pending.begin(), I.pending.end());
        f.cmds.push_back(c);
    }
    I.pending.clear();
}
void recClear(bool color, bool depth) {
    if (g_gfx.recording) push(IOP_CLEAR, color, depth);
    else I.real->clear_framebuffer(color, depth);
}
// Frames still to be replayed may bind the id: the backend gets it once none can.
void recDeleteTexture(u32 id) { I.held_new.push_back(id); }

void releaseHeld(std::vector<u32>& ids) {
    for (u32 id : ids) I.real->delete_texture(id);
    ids.clear();
}

void recordVertex(const LoadedVertex* v, float zprim) {
    I.pending.push_back(InterpVtx{v->ox, v->oy, v->oz, v->zoff, v->slot, v->wide, u8(g_gfx.vp_mirror_x), zprim});
}

void clearFrame(InterpFrame& f) {
    f.cmds.clear();
    f.vbo.clear();
    f.vtx.clear();
    f.slots.clear();
    f.by_pkey.clear();
    f.uses.clear();
    f.proj_loads = 0;
    f.valid = false;
}

}  // namespace

void gfx_interp_set_mode(int mode) {
    gfx_assert_main_thread("gfx_interp_set_mode");
    gfx_interp_mode = u32(mode);
    if (!gfx_rapi) return;
    if (gfx_rapi != &I.recorder) {
        I.real = gfx_rapi;
        I.recorder = *gfx_rapi;
        I.recorder.unload_shader = recUnload;
        I.recorder.load_shader = recLoad;
        I.recorder.create_and_load_new_shader = recCreate;
        I.recorder.select_texture = recTexture;
        I.recorder.set_sampler_parameters = recSampler;
        I.recorder.set_depth_mode = recDepth;
        I.recorder.set_viewport = recViewport;
        I.recorder.set_scissor = recScissor;
        I.recorder.set_use_alpha = recAlpha;
        I.recorder.draw_triangles = recDraw;
        I.recorder.clear_framebuffer = recClear;
        I.recorder.delete_texture = recDeleteTexture;
    }
    if (mode != 0) {
        gfx_record_vertex = recordVertex;
        gfx_rapi = &I.recorder;
        return;
    }
    gfx_rapi = I.real;
    I.cur->valid = I.prev->valid = false;
    I.matched_for = nullptr;
    releaseHeld(I.held_old);
    releaseHeld(I.held_new);
}

void interp_frame_start(void) {
    I.cur_slot = -1;
    I.pending.clear();
    clearFrame(*I.rec);
}

void interp_frame_end(void) {
    InterpFrame* done = I.rec;
    done->valid = true;
    done->t_ns = now();
    I.game_frames++;
    g_gfx.recording = false;
    I.matched_for = nullptr;
    I.rec = I.prev;
    I.prev = I.cur;
    I.cur = done;
    // Ids deleted before or during the frame before this one: only that frame
    // (now the previous, never replayed) could still name them.
    releaseHeld(I.held_old);
    I.held_old.swap(I.held_new);
}

void interp_slot_end(bool projection_load) {
    I.cur_slot = -1;
    if (projection_load) I.rec->proj_loads++;
}

s16 interp_vertex_slot(const u8* vtx) {
    if (I.cur_slot >= 0) return I.cur_slot;
    InterpFrame& f = *I.rec;
    if (f.slots.size() >= kMaxSlots) return -1;
    // The memory image and the program image both lie below 4 GB.
    u32 addr = u32(reinterpret_cast<uintptr_t>(vtx));
    u16& n = f.uses[addr];
    InterpSlot s;
    memcpy(s.mv, rsp.modelview_matrix_stack[rsp.modelview_matrix_stack_size - 1], sizeof s.mv);
    memcpy(s.p, rsp.P_matrix, sizeof s.p);
    s.key = (u64(addr) << 16) + n;
    n = u16(n + 1);
    s.pkey = f.proj_loads;
    int index = int(f.slots.size());
    f.by_pkey.emplace(s.pkey, index);
    f.slots.push_back(s);
    I.cur_slot = s16(index);
    return I.cur_slot;
}

// ---- Matching and blending ----

float interp_blend_t(const InterpFrame& prev, const InterpFrame& cur, u64 at, u32 mode) {
    if (!prev.valid || prev.t_ns >= cur.t_ns) return 1.0f;
    double elapsed = at > cur.t_ns ? double(at - cur.t_ns) : 0.0;
    u64 span = std::clamp(cur.t_ns - prev.t_ns, kSpanMinNs, kSpanMaxNs);
    float t = float(elapsed / double(span));
    return mode == 2 ? 1.0f + std::min(t, 0.5f) : std::min(t, 1.0f);
}

namespace {

float rowLen(const float m[4][4], int r) { return sqrtf(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]); }

float mvScale(const float m[4][4]) { return (rowLen(m, 0) + rowLen(m, 1) + rowLen(m, 2)) / 3.0f; }

float dist2(const InterpSlot& a, const InterpSlot& b) {
    float dx = a.mv[3][0] - b.mv[3][0], dy = a.mv[3][1] - b.mv[3][1], dz = a.mv[3][2] - b.mv[3][2];
    return dx * dx + dy * dy + dz * dz;
}

// A rotation times a uniform scale: R and s; false for shear, uneven or negative scale.
bool mvRotation(const float m[4][4], float r[3][3], float* scale) {
    float len[3] = {rowLen(m, 0), rowLen(m, 1), rowLen(m, 2)};
    float s = (len[0] + len[1] + len[2]) / 3.0f;
    if (s < 1e-12f) return false;
    for (int i = 0; i < 3; i++) {
        if (fabsf(len[i] - s) > 0.05f * s) return false;
        for (int j = 0; j < 3; j++) r[i][j] = m[i][j] / len[i];
    }
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++)
            if (fabsf(r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2]) > 0.05f) return false;
    float det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    *scale = s;
    return det > 0.0f;
}

void rotToQuat(const float m[3][3], float q[4]) {
    float tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0.0f) {
        float s = sqrtf(tr + 1.0f) * 2.0f;
        q[0] = 0.25f * s, q[1] = (m[2][1] - m[1][2]) / s, q[2] = (m[0][2] - m[2][0]) / s, q[3] = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        float s = sqrtf(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
        q[0] = (m[2][1] - m[1][2]) / s, q[1] = 0.25f * s, q[2] = (m[0][1] + m[1][0]) / s, q[3] = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        float s = sqrtf(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
        q[0] = (m[0][2] - m[2][0]) / s, q[1] = (m[0][1] + m[1][0]) / s, q[2] = 0.25f * s, q[3] = (m[1][2] + m[2][1]) / s;
    } else {
        float s = sqrtf(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
        q[0] = (m[1][0] - m[0][1]) / s, q[1] = (m[0][2] + m[2][0]) / s, q[2] = (m[1][2] + m[2][1]) / s, q[3] = 0.25f * s;
    }
}

void quatToRot(const float q[4], float m[3][3]) {
    float w = q[0], x = q[1], y = q[2], z = q[3];
    m[0][0] = 1 - 2 * (y * y + z * z), m[0][1] = 2 * (x * y - z * w), m[0][2] = 2 * (x * z + y * w);
    m[1][0] = 2 * (x * y + z * w), m[1][1] = 1 - 2 * (x * x + z * z), m[1][2] = 2 * (y * z - x * w);
    m[2][0] = 2 * (x * z - y * w), m[2][1] = 2 * (y * z + x * w), m[2][2] = 1 - 2 * (x * x + y * y);
}

// Rotation from a to b at t, the short way round; t above 1 extrapolates.
void mvBlend(const float a[3][3], const float b[3][3], float t, float out[3][3]) {
    float qa[4], qb[4];
    rotToQuat(a, qa);
    rotToQuat(b, qb);
    float d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (d < 0.0f) {
        for (float& c : qb) c = -c;
        d = -d;
    }
    float wa = 1.0f - t, wb = t;
    if (d < 0.9995f) {
        float theta = atan2f(sqrtf(1.0f - d * d), d), st = sinf(theta);
        wa = sinf((1.0f - t) * theta) / st;
        wb = sinf(t * theta) / st;
    }
    float q[4], n = 0.0f;
    for (int i = 0; i < 4; i++) q[i] = wa * qa[i] + wb * qb[i], n += q[i] * q[i];
    n = sqrtf(n);
    for (float& c : q) c /= n;
    quatToRot(q, out);
}

bool fits(const InterpFrame& cur, const InterpFrame& prev, int i, int j, float* d2) {
    const InterpSlot &a = cur.slots[i], &b = prev.slots[j];
    if (a.pkey != b.pkey) return false;
    float sa = I.scale_cur[i], sb = I.scale_prev[j];
    if (sa > kMaxScaleRatio * sb || sb > kMaxScaleRatio * sa) return false;
    float d = dist2(a, b);
    if (d > kMaxMove2) return false;
    *d2 = d;
    return true;
}

u32 addrOf(const InterpSlot& s) { return u32(s.key >> 16); }

// An implicit k-d tree over tree[lo, hi) of prev slots, by their translations:
// the median of each range on axis depth % 3 sits at its middle.
void treeBuild(const InterpFrame& prev, int lo, int hi, int depth) {
    if (hi - lo < 2) return;
    int mid = (lo + hi) / 2, axis = depth % 3;
    std::nth_element(I.tree.begin() + lo, I.tree.begin() + mid, I.tree.begin() + hi,
                     [&](int x, int y) { return prev.slots[x].mv[3][axis] < prev.slots[y].mv[3][axis]; });
    treeBuild(prev, lo, mid, depth + 1);
    treeBuild(prev, mid + 1, hi, depth + 1);
}

// Keeps in I.near the kPartners nearest fitting prev slots of cur slot i.
void treeQuery(const InterpFrame& cur, const InterpFrame& prev, int i, int lo, int hi, int depth) {
    if (lo >= hi) return;
    int mid = (lo + hi) / 2, axis = depth % 3, j = I.tree[mid];
    float d2;
    auto farther = [](const InterpPair& x, const InterpPair& y) { return x.d2 < y.d2; };
    // I.near is a heap with its farthest candidate in front.
    if (!I.taken[j] && fits(cur, prev, i, j, &d2) && (I.near.size() < kPartners || d2 < I.near.front().d2)) {
        if (I.near.size() == kPartners) {
            std::pop_heap(I.near.begin(), I.near.end(), farther);
            I.near.pop_back();
        }
        I.near.push_back(InterpPair{d2, i, j});
        std::push_heap(I.near.begin(), I.near.end(), farther);
    }
    float diff = cur.slots[i].mv[3][axis] - prev.slots[j].mv[3][axis];
    bool left = diff < 0.0f;
    treeQuery(cur, prev, i, left ? lo : mid + 1, left ? mid : hi, depth + 1);
    // The far side only when it can hold a nearer candidate than the near side gave.
    float bound = I.near.size() == kPartners ? I.near.front().d2 : kMaxMove2;
    if (diff * diff <= bound) treeQuery(cur, prev, i, left ? mid + 1 : lo, left ? hi : mid, depth + 1);
}

// One matching pass: by address (each address's slots its own tree) or over
// all prev slots not taken.
void matchPass(const InterpFrame& cur, const InterpFrame& prev, bool byAddr) {
    I.tree.clear();
    for (int j = 0; j < int(prev.slots.size()); j++)
        if (!I.taken[j]) I.tree.push_back(j);
    if (byAddr)
        std::stable_sort(I.tree.begin(), I.tree.end(),
                         [&](int x, int y) { return addrOf(prev.slots[x]) < addrOf(prev.slots[y]); });
    I.tree_addr.clear();
    for (int j : I.tree) I.tree_addr.push_back(byAddr ? addrOf(prev.slots[j]) : 0);
    for (size_t lo = 0; lo < I.tree.size();) {
        size_t hi = lo;
        while (hi < I.tree.size() && I.tree_addr[hi] == I.tree_addr[lo]) hi++;
        treeBuild(prev, int(lo), int(hi), 0);
        lo = hi;
    }
    for (int i = 0; i < int(cur.slots.size()); i++) {
        if (I.matches[i] >= 0) continue;
        u32 key = byAddr ? addrOf(cur.slots[i]) : 0;
        auto r = std::equal_range(I.tree_addr.begin(), I.tree_addr.end(), key);
        I.near.clear();
        treeQuery(cur, prev, i, int(r.first - I.tree_addr.begin()), int(r.second - I.tree_addr.begin()), 0);
        I.pairs.insert(I.pairs.end(), I.near.begin(), I.near.end());
    }
}

void assign() {
    std::sort(I.pairs.begin(), I.pairs.end(), [](const InterpPair& x, const InterpPair& y) { return x.d2 < y.d2; });
    for (const InterpPair& p : I.pairs)
        if (I.matches[p.cur] < 0 && !I.taken[p.prev]) {
            I.matches[p.cur] = p.prev;
            I.taken[p.prev] = 1;
        }
    I.pairs.clear();
}

}  // namespace

void interp_match(const InterpFrame& cur, const InterpFrame& prev) {
    size_t nc = cur.slots.size(), np = prev.slots.size();
    I.matches.assign(nc, -1);
    I.taken.assign(np, 0);
    I.scale_cur.resize(nc);
    I.scale_prev.resize(np);
    for (size_t i = 0; i < nc; i++) I.scale_cur[i] = mvScale(cur.slots[i].mv);
    for (size_t j = 0; j < np; j++) I.scale_prev[j] = mvScale(prev.slots[j].mv);
    I.pairs.clear();
    for (bool byAddr : {true, false}) {
        matchPass(cur, prev, byAddr);
        assign();
    }
}

namespace {

// The blended modelview x projection of every cur slot and its depth terms.
void blendMatrices(const InterpFrame& cur, const InterpFrame& prev, float t) {
    size_t n = cur.slots.size();
    I.mp.resize(n * 16);
    I.far.resize(n);
    for (size_t i = 0; i < n; i++) {
        const InterpSlot& c = cur.slots[i];
        float mv[4][4], p[4][4];
        memcpy(mv, c.mv, sizeof mv);
        memcpy(p, c.p, sizeof p);
        if (t != 1.0f) {
            auto pk = prev.by_pkey.find(c.pkey);
            bool cut = pk == prev.by_pkey.end();
            if (!cut) {
                const InterpSlot& pp = prev.slots[pk->second];
                float diff = 0.0f, big = 0.0f;
                for (int k = 0; k < 16; k++) {
                    diff = std::max(diff, fabsf(c.p[k / 4][k % 4] - pp.p[k / 4][k % 4]));
                    big = std::max(big, fabsf(c.p[k / 4][k % 4]));
                }
                cut = diff > 0.25f * big;
                if (!cut)
                    for (int k = 0; k < 16; k++)
                        p[k / 4][k % 4] = pp.p[k / 4][k % 4] + t * (c.p[k / 4][k % 4] - pp.p[k / 4][k % 4]);
            }
            if (cut) {
                I.st_cut++;
            } else {
                int m = I.matches[i];
                if (m >= 0 && dist2(c, prev.slots[m]) <= kMaxMove2) {
                    const InterpSlot& pm = prev.slots[m];
                    for (int k = 0; k < 16; k++)
                        mv[k / 4][k % 4] = pm.mv[k / 4][k % 4] + t * (c.mv[k / 4][k % 4] - pm.mv[k / 4][k % 4]);
                    float ra[3][3], rb[3][3], sa, sb;
                    if (mvRotation(pm.mv, ra, &sa) && mvRotation(c.mv, rb, &sb)) {
                        float r[3][3], s = sa + t * (sb - sa);
                        mvBlend(ra, rb, t, r);
                        for (int a = 0; a < 3; a++)
                            for (int b = 0; b < 3; b++) mv[a][b] = s * r[a][b];
                    }
                    I.st_blended++;
                }
            }
        }
        float out[4][4];
        gfx_matrix_mul(out, mv, p);
        memcpy(&I.mp[i * 16], out, sizeof out);
        FarRemap fr = far_remap(p);
        I.far[i] = InterpFar{fr.da, fr.db};
    }
}

// The frame's vertex floats with every slotted vertex re-transformed.
void buildVertices(const InterpFrame& f) {
    I.all.clear();
    I.firsts.clear();
    float wk = g_gfx.wide_k;
    for (const InterpCmd& c : f.cmds) {
        if (c.op != IOP_DRAW) continue;
        size_t stride = c.vbo_len / (c.tris * 3);
        if (stride == 0) stride = 1;
        I.all.resize((I.all.size() + stride - 1) / stride * stride, 0.0f);
        I.firsts.push_back(u32(I.all.size() / stride));
        size_t base = I.all.size();
        I.all.insert(I.all.end(), f.vbo.begin() + c.vbo_off, f.vbo.begin() + c.vbo_off + c.vbo_len);
        for (u32 v = 0; v < c.tris * 3; v++) {
            const InterpVtx& r = f.vtx[c.vtx_off + v];
            if (r.slot < 0 || size_t(r.slot) >= f.slots.size()) continue;
            const float* m = &I.mp[size_t(r.slot) * 16];
            float* o = &I.all[base + v * stride];
            float x = r.ox * m[0] + r.oy * m[4] + r.oz * m[8] + m[12];
            float y = r.ox * m[1] + r.oy * m[5] + r.oz * m[9] + m[13];
            float z = r.ox * m[2] + r.oy * m[6] + r.oz * m[10] + m[14];
            float w = r.ox * m[3] + r.oy * m[7] + r.oz * m[11] + m[15];
            z += r.zoff * w;
            if (r.mirror) x = -x;
            if (r.wide) x *= wk;
            const InterpFar& fr = I.far[size_t(r.slot)];
            o[0] = x;
            o[1] = y;
            o[2] = std::isnan(r.zprim) ? z + fr.da * w + fr.db : r.zprim * w;
            o[3] = w;
        }
    }
}

void replay(const InterpFrame& f, GfxRenderingAPI* api, u64* drawNs) {
    u64 t0 = now();
    api->upload_vertices(I.all.data(), I.all.size());
    size_t k = 0;
    for (const InterpCmd& c : f.cmds) {
        switch (c.op) {
            case IOP_LOAD_SHADER: api->load_shader(c.prg); break;
            case IOP_UNLOAD_SHADER: api->unload_shader(c.prg); break;
            case IOP_TEXTURE: api->select_texture(c.a[0], u32(c.a[1]), c.a[2] != 0); break;
            case IOP_SAMPLER: api->set_sampler_parameters(c.a[0], c.a[1] != 0, u32(c.a[2]), u32(c.a[3])); break;
            case IOP_DEPTH:
                api->set_depth_mode(c.a[0] != 0, c.a[1] != 0, c.a[2] != 0, c.a[3] != 0, u16(c.a[4]));
                break;
            case IOP_VIEWPORT: api->set_viewport(c.a[0], c.a[1], c.a[2], c.a[3]); break;
            case IOP_SCISSOR: api->set_scissor(c.a[0], c.a[1], c.a[2], c.a[3]); break;
            case IOP_ALPHA: api->set_use_alpha(c.a[0] != 0, c.a[1] != 0); break;
            case IOP_DRAW: api->draw_uploaded(I.firsts[k++], c.tris); break;
            case IOP_CLEAR: api->clear_framebuffer(c.a[0] != 0, c.a[1] != 0); break;
        }
    }
    *drawNs = now() - t0;
}

void logStats(u64 t) {
    GfxInterpState& s = I;
    if (++s.st_presents < 120) return;
    double secs = s.st_started ? double(t - s.st_since) / 1e9 : 0.0;
    double shown = secs > 0.0 ? s.st_presents / secs : 0.0;
    double game = secs > 0.0 ? (s.game_frames - s.st_game_frames_at) / secs : 0.0;
    double n = s.st_presents;
    Port_Log("gfx: interpolation: %.0f frames/s shown, %.0f game frames/s; %u slots, %u blended, %u cut; on average "
             "%.1f ms behind the newest game frame; %.2f ms matrices, %.2f ms replay (%.2f vertices, %.2f draws), "
             "%.2f ms present",
             shown, game, s.st_slots, s.st_blended, s.st_cut, s.st_behind_ns / n / 1e6, s.st_mat_ns / n / 1e6,
             s.st_replay_ns / n / 1e6, s.st_vert_ns / n / 1e6, s.st_draw_ns / n / 1e6, s.st_present_ns / n / 1e6);
    s.st_presents = s.st_slots = s.st_blended = s.st_cut = 0;
    s.st_behind_ns = s.st_mat_ns = s.st_replay_ns = s.st_vert_ns = s.st_draw_ns = s.st_present_ns = 0.0;
    s.st_since = t;
    s.st_started = true;
    s.st_game_frames_at = s.game_frames;
}

}  // namespace

bool gfx_interp_present(bool black) {
    gfx_assert_main_thread("gfx_interp_present");
    const InterpFrame& cur = *I.cur;
    const InterpFrame& prev = *I.prev;
    if (!cur.valid || g_gfx.frame_started || !I.real) return false;
    u64 t0 = now();
    bool older = prev.valid && prev.t_ns < cur.t_ns;
    float t = interp_blend_t(prev, cur, t0, gfx_interp_mode);
    if (t != 1.0f && I.matched_for != &cur) {
        interp_match(cur, prev);
        I.matched_for = &cur;
    }
    blendMatrices(cur, prev, t);
    u64 t1 = now();
    // Sizes first: widened vertices take the factor of the framebuffer they are drawn into.
    update_framebuffer_sizes();
    buildVertices(cur);
    u64 t2 = now();

    GfxRenderingAPI* api = I.real;
    api->start_frame();
    api->start_draw_to_framebuffer(g_gfx.game_fb, 1.0f);
    u64 drawNs;
    replay(cur, api, &drawNs);
    api->end_frame();
    u64 t3 = now();
    gfx_present_to_window(black);
    u64 t4 = now();

    if (gfx_env().gfxlog) {
        I.st_slots += u32(cur.slots.size());
        if (older) I.st_behind_ns += double(cur.t_ns - prev.t_ns) * (1.0 - double(t));
        I.st_mat_ns += double(t1 - t0);
        I.st_replay_ns += double(t3 - t1);
        I.st_vert_ns += double(t2 - t1);
        I.st_draw_ns += double(drawNs);
        I.st_present_ns += double(t4 - t3);
        logStats(t4);
    } else {
        I.st_blended = I.st_cut = 0;
    }
    return true;
}
