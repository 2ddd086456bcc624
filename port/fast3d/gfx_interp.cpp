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

u32 addrOf(const InterpSlot& s) { return u32(s.key >> 16); }

// Groups of at most this many points are scanned whole.
constexpr int kScanMax = 32;
// Grid cells a side at most; a cell holds about one point of its group.
constexpr int kGridDimMax = 64;

int cellOf(float v, float org, float inv, int dim) {
    float c = (v - org) * inv;
    if (!(c >= 0.0f)) return 0;  // below the grid, or NaN
    return c >= float(dim) ? dim - 1 : int(c);
}

// Buckets pts[g.lo, g.hi) into a uniform grid over their bounding box.
void gridBuild(InterpGroup& g) {
    int n = g.hi - g.lo;
    g.dim[0] = g.dim[1] = g.dim[2] = 0;
    if (n <= kScanMax) return;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int k = g.lo; k < g.hi; k++)
        for (int a = 0; a < 3; a++) {
            float v = I.pts[k].x[a];
            if (!std::isfinite(v)) continue;
            lo[a] = std::min(lo[a], v), hi[a] = std::max(hi[a], v);
        }
    float ext[3], big = 0.0f;
    for (int a = 0; a < 3; a++) {
        if (lo[a] > hi[a]) lo[a] = hi[a] = 0.0f;  // no finite coordinate
        ext[a] = hi[a] - lo[a];
        big = std::max(big, ext[a]);
    }
    // Cells of about one point each over the box's volume, never so small
    // that a side needs more than kGridDimMax of them.
    double vol = 1.0;
    for (float e : ext) vol *= std::max(double(e), double(big) / kGridDimMax);
    double h = std::cbrt(1.0 * vol / n);
    h = std::max(h, double(big) / (kGridDimMax - 1));
    if (!(h > 1e-6)) h = 1.0;
    g.h = float(h), g.inv = float(1.0 / h);
    int total = 1;
    for (int a = 0; a < 3; a++) {
        g.org[a] = lo[a];
        g.dim[a] = std::min(kGridDimMax, int(ext[a] * g.inv) + 1);
        total *= g.dim[a];
    }
    // Counting sort of the group's points by cell.
    g.cell0 = int(I.cells.size());
    I.cells.resize(I.cells.size() + total + 1, 0);
    int* start = &I.cells[g.cell0];
    auto cellIndex = [&](const InterpPt& p) {
        return (cellOf(p.x[2], g.org[2], g.inv, g.dim[2]) * g.dim[1] + cellOf(p.x[1], g.org[1], g.inv, g.dim[1])) *
                   g.dim[0] +
               cellOf(p.x[0], g.org[0], g.inv, g.dim[0]);
    };
    I.pt_cell.resize(size_t(n));
    for (int k = g.lo; k < g.hi; k++) start[(I.pt_cell[size_t(k - g.lo)] = cellIndex(I.pts[k])) + 1]++;
    for (int c = 0; c < total; c++) start[c + 1] += start[c];
    I.pts_tmp.resize(size_t(n));
    I.cell_fill.assign(start, start + total);
    for (int k = g.lo; k < g.hi; k++) I.pts_tmp[size_t(I.cell_fill[size_t(I.pt_cell[size_t(k - g.lo)])]++)] = I.pts[k];
    std::copy(I.pts_tmp.begin(), I.pts_tmp.end(), I.pts.begin() + g.lo);
    for (int c = 0; c <= total; c++) start[c] += g.lo;
}

// What a query carries: the cur slot and its fitting terms.
struct Query {
    float x[3];
    float scale;
    u32 pkey;
    int slot;
};

// The candidates of one query: at most kPartners, the farthest (by
// distance, then prev slot) at index far.
struct Near {
    InterpPair at[kPartners];
    int n = 0, far = 0;
    float bound = kMaxMove2;  // the farthest's distance once full, else the jump distance
};

bool fartherThan(const InterpPair& a, float d2, int prev) { return a.d2 > d2 || (a.d2 == d2 && a.prev > prev); }

// Offers prev point p as a candidate of the query.
void offer(Near& nr, const Query& q, const InterpPt& p) {
    float dx = q.x[0] - p.x[0], dy = q.x[1] - p.x[1], dz = q.x[2] - p.x[2];
    float d2 = dx * dx + dy * dy + dz * dz;
    if (!(d2 <= nr.bound)) return;
    if (p.pkey != q.pkey || q.scale > kMaxScaleRatio * p.scale || p.scale > kMaxScaleRatio * q.scale) return;
    if (nr.n < int(kPartners)) {
        nr.at[nr.n++] = InterpPair{d2, q.slot, p.slot};
        if (nr.n < int(kPartners)) return;
    } else {
        if (!fartherThan(nr.at[nr.far], d2, p.slot)) return;
        nr.at[nr.far] = InterpPair{d2, q.slot, p.slot};
    }
    int far = 0;
    for (int k = 1; k < int(kPartners); k++)
        if (fartherThan(nr.at[k], nr.at[far].d2, nr.at[far].prev)) far = k;
    nr.far = far;
    nr.bound = nr.at[far].d2;
}

// Squared distance along axis a from the query to cell layer k of the grid.
float layerDist2(const InterpGroup& g, const Query& q, int a, int k) {
    float lo = g.org[a] + float(k) * g.h, hi = lo + g.h;
    // The edge layers reach to infinity: points beyond the box sit in them.
    float d = q.x[a] < lo && k > 0 ? lo - q.x[a] : q.x[a] > hi && k < g.dim[a] - 1 ? q.x[a] - hi : 0.0f;
    return d * d;
}

// Keeps in I.near the kPartners nearest fitting points of group g: the
// query's own cell first, then shells of cells around it while a shell can
// still hold a nearer candidate.
void groupQuery(Near& nr, const InterpGroup& g, const Query& q) {
    if (g.dim[0] == 0) {
        for (int k = g.lo; k < g.hi; k++) offer(nr, q, I.pts[k]);
        return;
    }
    int c[3];
    for (int a = 0; a < 3; a++) c[a] = cellOf(q.x[a], g.org[a], g.inv, g.dim[a]);
    int rmax = std::max({g.dim[0], g.dim[1], g.dim[2]});
    const int* start = &I.cells[g.cell0];
    // Per axis, the squared distance to each cell layer reached so far.
    float dl[3][kGridDimMax];
    for (int r = 0; r < rmax; r++) {
        // Every cell of shell r is at least r - 1 cells from the query.
        float near = float(r - 1) * g.h;
        if (r > 1 && near * near > nr.bound) break;
        for (int a = 0; a < 3; a++) {
            if (c[a] - r >= 0) dl[a][c[a] - r] = layerDist2(g, q, a, c[a] - r);
            if (c[a] + r < g.dim[a]) dl[a][c[a] + r] = layerDist2(g, q, a, c[a] + r);
        }
        int z0 = std::max(0, c[2] - r), z1 = std::min(g.dim[2] - 1, c[2] + r);
        int y0 = std::max(0, c[1] - r), y1 = std::min(g.dim[1] - 1, c[1] + r);
        int x0 = std::max(0, c[0] - r), x1 = std::min(g.dim[0] - 1, c[0] + r);
        for (int z = z0; z <= z1; z++)
            for (int y = y0; y <= y1; y++) {
                float dyz = dl[2][z] + dl[1][y];
                if (dyz > nr.bound) continue;
                // Inside the shell only its two x ends belong to it.
                bool face = std::abs(z - c[2]) == r || std::abs(y - c[1]) == r;
                for (int x = face ? x0 : c[0] - r; x <= x1; x += face ? 1 : 2 * r) {
                    if (x < 0) continue;
                    if (dyz + dl[0][x] > nr.bound) continue;
                    int cell = (z * g.dim[1] + y) * g.dim[0] + x;
                    for (int k = start[cell]; k < start[cell + 1]; k++) offer(nr, q, I.pts[k]);
                }
            }
    }
}

// One matching pass: by address (each address's slots a group of its own)
// or over all prev slots not taken.
void matchPass(const InterpFrame& cur, const InterpFrame& prev, bool byAddr) {
    I.pts.clear();
    for (int j = 0; j < int(prev.slots.size()); j++) {
        if (I.taken[j]) continue;
        const InterpSlot& s = prev.slots[j];
        I.pts.push_back(InterpPt{{s.mv[3][0], s.mv[3][1], s.mv[3][2]}, I.scale_prev[j], s.pkey, j});
    }
    if (byAddr)
        std::stable_sort(I.pts.begin(), I.pts.end(), [&](const InterpPt& x, const InterpPt& y) {
            return addrOf(prev.slots[x.slot]) < addrOf(prev.slots[y.slot]);
        });
    I.groups.clear();
    I.cells.clear();
    for (int lo = 0; lo < int(I.pts.size());) {
        u32 addr = byAddr ? addrOf(prev.slots[I.pts[lo].slot]) : 0;
        int hi = lo;
        while (hi < int(I.pts.size()) && (byAddr ? addrOf(prev.slots[I.pts[hi].slot]) : 0) == addr) hi++;
        I.groups.push_back(InterpGroup{addr, lo, hi, {0, 0, 0}, 0, 0, {0, 0, 0}, 0});
        gridBuild(I.groups.back());
        lo = hi;
    }
    for (int i = 0; i < int(cur.slots.size()); i++) {
        if (I.matches[i] >= 0) continue;
        const InterpSlot& c = cur.slots[i];
        u32 key = byAddr ? addrOf(c) : 0;
        auto g = std::lower_bound(I.groups.begin(), I.groups.end(), key,
                                  [](const InterpGroup& x, u32 k) { return x.addr < k; });
        if (g == I.groups.end() || g->addr != key) continue;
        Near nr;
        groupQuery(nr, *g, Query{{c.mv[3][0], c.mv[3][1], c.mv[3][2]}, I.scale_cur[i], c.pkey, i});
        // A slot's candidates in prev order, so that equal distances go to
        // the lower cur slot, then the lower prev slot.
        std::sort(nr.at, nr.at + nr.n, [](const InterpPair& x, const InterpPair& y) { return x.prev < y.prev; });
        I.pairs.insert(I.pairs.end(), nr.at, nr.at + nr.n);
    }
}

// Pairs by distance, stable: a radix sort on the distances' bits (all finite
// and not negative, so their bits order as the values do).
void sortPairs() {
    std::vector<InterpPair>& a = I.pairs;
    std::vector<InterpPair>& t = I.pairs_tmp;
    t.resize(a.size());
    for (int shift = 0; shift < 32; shift += 11) {
        u32 count[2049] = {};
        for (const InterpPair& p : a) {
            u32 bits;
            memcpy(&bits, &p.d2, 4);
            count[((bits >> shift) & 2047) + 1]++;
        }
        for (int k = 0; k < 2048; k++) count[k + 1] += count[k];
        for (const InterpPair& p : a) {
            u32 bits;
            memcpy(&bits, &p.d2, 4);
            t[count[(bits >> shift) & 2047]++] = p;
        }
        a.swap(t);
    }
}

void assign() {
    sortPairs();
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
