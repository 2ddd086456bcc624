/*
 * Writes display lists and their data into mapped game memory in the N64's layouts, and supplies a
 * rendering API and window made of recording stubs. The matrix, vertex, viewport and command
 * writers all come down to 16-bit and 32-bit stores whose shadow mark the caller picks. The stubs
 * share one recorder, a program list and two id counters. GfxTestSetUp resets these and hands the
 * stubs to gfx_init, so a test calls it first, then builds a list, runs it and compares what Rec()
 * holds.
 */
#include "tests/port/fast3d/kit/gfx_kit.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "port/fast3d/gfx_state.h"
#include "port/src/shadow.h"

namespace {

// Game memory is mapped at its own N64 addresses, so the number is the host pointer and no base is
// added.
void* at(u32 addr) { return reinterpret_cast<void*>(uintptr_t(addr)); }

}  // namespace

void GfxPut32(u32 addr, u32 v, Marks marks) {
    switch (marks) {
    case Marks::BigEndian:
        PlantBE32(addr, v);
        break;
    case Marks::Native:
        Port_Wr32(at(addr), v);
        break;
    // 0x11223344 becomes a converted 0x1122 at addr and a big-endian 0x3344 at addr + 2, so no
    // single mark covers the word.
    case Marks::Mixed:
        // The high half converted as a 16-bit value, the low half still big-endian.
        Port_Wr16(at(addr), u16(v >> 16));
        PlantBE16(addr + 2, u16(v));
        break;
    }
}

void GfxPut16(u32 addr, u16 v, Marks marks) {
    if (marks == Marks::BigEndian) PlantBE16(addr, v);
    else if (marks == Marks::Native) Port_Wr16(at(addr), v);
    else {
        // One byte converted as a byte, the other big-endian.
        Port_Wr8(at(addr), u8(v >> 8));
        PlantBE8(addr + 1, u8(v));
    }
}

void GfxPutVertices(u32 addr, const std::vector<TestVtx>& vs, Marks marks) {
    for (const TestVtx& v : vs) {
        // Red goes in the top byte: {0x10, 0x20, 0x30, 0xFF} packs to 0x102030FF, which puts red
        // at offset 12 and alpha at offset 15 in console order.
        u32 c = u32(v.c[0]) << 24 | u32(v.c[1]) << 16 | u32(v.c[2]) << 8 | v.c[3];
        // Mixed is handled per field here: GfxPut16 and GfxPut32 would split each value in two,
        // while this keeps every value whole and varies the mark inside the record.
        if (marks == Marks::Mixed) {
            Port_Wr16(at(addr), u16(v.x));
            Port_Wr16(at(addr + 2), u16(v.y));
            Port_Wr16(at(addr + 4), u16(v.z));
            PlantBE16(addr + 6, 0);
            PlantBE16(addr + 8, u16(v.s));
            PlantBE16(addr + 10, u16(v.t));
            Port_Wr32(at(addr + 12), c);
        } else {
            GfxPut16(addr, u16(v.x), marks);
            GfxPut16(addr + 2, u16(v.y), marks);
            GfxPut16(addr + 4, u16(v.z), marks);
            GfxPut16(addr + 6, 0, marks);
            GfxPut16(addr + 8, u16(v.s), marks);
            GfxPut16(addr + 10, u16(v.t), marks);
            GfxPut32(addr + 12, c, marks);
        }
        addr += 16;
    }
}

// The N64 Mtx holds sixteen integer halves first and sixteen fraction halves 32 bytes later, two
// elements to a word. For i = 1 the pair is m[0][2] and m[0][3]; an m[0][2] of 1.5 (0x00018000)
// puts 0x0001 in the high half at addr + 4 and 0x8000 in the high half at addr + 36.
void GfxPutMatrixFixed(u32 addr, const s32 m[4][4], Marks marks) {
    for (int i = 0; i < 8; i++) {
        s32 a = m[(2 * i) / 4][(2 * i) % 4], b = m[(2 * i + 1) / 4][(2 * i + 1) % 4];
        GfxPut32(addr + 4 * i, (u32(a) & 0xFFFF0000u) | (u32(b) >> 16), marks);
        GfxPut32(addr + 32 + 4 * i, u32(a) << 16 | (u32(b) & 0xFFFF), marks);
    }
}

void GfxPutMatrix(u32 addr, const float m[4][4], Marks marks) {
    s32 f[4][4];
    // Rounds to the nearest 1/65536, so 0.01 (655.36) is stored as 655. Elements must lie within
    // -32768 to just under 32768 to fit the s32.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) f[i][j] = s32(lround(double(m[i][j]) * 65536.0));
    GfxPutMatrixFixed(addr, f, marks);
}

void GfxPutViewport(u32 addr, s16 sx, s16 sy, s16 sz, s16 tx, s16 ty, s16 tz, Marks marks) {
    // The zeros pad each triple to four halves, which puts the translation at addr + 8.
    s16 v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
    for (int i = 0; i < 8; i++) GfxPut16(addr + 2 * i, u16(v[i]), marks);
}

// Both words take the builder's mark. The cursor then stands on the next free command, which is
// what here() returns, and the returned reference lets calls chain.
DlBuilder& DlBuilder::cmd(u32 w0, u32 w1) {
    GfxPut32(at_, w0, marks_);
    GfxPut32(at_ + 4, w1, marks_);
    at_ += 8;
    return *this;
}

// Each field is masked to its own width, so a selector that is too large is cut and cannot spill
// into its neighbour. Widths differ by slot: colour A and B have 4 bits, colour C has 5, and
// colour D and the alpha slots have 3.
void GfxCombineWords(const CombineFields& f, u32* w0, u32* w1) {
    *w0 = 0xFC000000 | (f.a0 & 0xF) << 20 | (f.c0 & 0x1F) << 15 | (f.aa0 & 7) << 12 | (f.ac0 & 7) << 9 |
          (f.a1 & 0xF) << 5 | (f.c1 & 0x1F);
    *w1 = (f.b0 & 0xF) << 28 | (f.b1 & 0xF) << 24 | (f.aa1 & 7) << 21 | (f.ac1 & 7) << 18 | (f.d0 & 7) << 15 |
          (f.ab0 & 7) << 12 | (f.ad0 & 7) << 9 | (f.d1 & 7) << 6 | (f.ab1 & 7) << 3 | (f.ad1 & 7);
}

void GfxShadeCombineWords(u32* w0, u32* w1) {
    // The combiner computes (A - B) * C + D. With A, B and C selecting zero only D is left, and D
    // = 4 is shade. The words come out as 0xFCFFFFFF and 0xFFFE793C.
    GfxCombineWords({15, 15, 31, 4, 7, 7, 7, 4, 15, 15, 31, 4, 7, 7, 7, 4}, w0, w1);
}

void GfxPutShadedQuads(u32 dl, u32 mtx, u32 vtx, const float m[4][4], const std::vector<TestVtx>& v) {
    GfxPutMatrix(mtx, m, Marks::BigEndian);
    GfxPutVertices(vtx, v, Marks::BigEndian);
    u32 w0, w1;
    GfxShadeCombineWords(&w0, &w1);
    DlBuilder b(dl);
    // One command loads all the vertices, so v has to fit the renderer's vertex buffer. Clearing
    // every geometry bit is what turns depth and culling off.
    b.mtx(mtx, 2 | 4).geometry(0xFFFFFFFF, 0).combine(w0, w1).vtx(u32(v.size()), 0, vtx);
    // Both triangles share the diagonal from q to q + 2, so the four corners must be given in
    // order around the quad. Leftover vertices are loaded but not drawn: ten give two quads.
    for (u32 q = 0; q + 4 <= v.size(); q += 4) b.tri2(q, q + 1, q + 2, q, q + 2, q + 3);
    b.end();
}

void GfxPutBenchScene(u32 dlAt, u32 mtx, u32 vtx) {
    // Mesh coordinates run from -100 to 100, which this scale brings to about -1 to 1.
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutMatrix(mtx, ortho, Marks::BigEndian);
    // Shade; primitive times shade; environment mixed into shade by primitive
    // alpha; two cycles of shade times primitive then times environment.
    const CombineFields modes[4] = {
        {15, 15, 31, 4, 7, 7, 7, 4, 15, 15, 31, 4, 7, 7, 7, 4},
        {3, 15, 4, 7, 7, 7, 7, 4, 3, 15, 4, 7, 7, 7, 7, 4},
        {5, 4, 10, 4, 7, 7, 7, 4, 5, 4, 10, 4, 7, 7, 7, 4},
        {4, 15, 3, 7, 7, 7, 7, 4, 0, 15, 5, 7, 7, 7, 7, 0},
    };
    DlBuilder dl(dlAt);
    dl.mtx(mtx, 2 | 4).geometry(0xFFFFFFFF, G_ZBUFFER).otherModeL(4, 2, 0x30);
    dl.cmd(0xFB000000, 0x3060C0FF);  // environment colour
    constexpr int kMeshes = 16, kGrid = 4;  // 4 x 4 quads: 32 triangles, 25 vertices a mesh
    for (int m = 0; m < kMeshes; m++) {
        std::vector<TestVtx> v;
        // Meshes start 40 apart but are 80 wide, so neighbours overlap at different depths and the
        // depth test has work to do. Mesh 5 starts at (-60, -60) with z = -35.
        int x0 = -100 + (m % 4) * 40, y0 = -100 + (m / 4) * 40, z = -90 + m * 11;
        for (int j = 0; j <= kGrid; j++)
            for (int i = 0; i <= kGrid; i++)
                v.push_back({s16(x0 + i * 20), s16(y0 + j * 20), s16(z), 0, 0,
                             {u8(60 + i * 45), u8(60 + j * 45), u8(40 + m * 13), 200}});
        // 25 vertices of 16 bytes take 400 bytes, so mesh 3 starts at vtx + 1200.
        u32 at = vtx + u32(m) * 25 * 16;
        GfxPutVertices(at, v, Marks::BigEndian);
        u32 w0, w1;
        GfxCombineWords(modes[m % 4], &w0, &w1);
        // Sent for every mesh because the mode persists: mesh 4 needs one cycle again after mesh 3
        // used two.
        dl.otherModeH(20, 2, m % 4 == 3 ? 1u << 20 : 0);  // two cycles for the last mode
        // Adding m changes only the primitive alpha, from 0x80 to 0x8F, so no two meshes share a
        // primitive colour.
        dl.combine(w0, w1).cmd(0xFA000000, 0xC0804080u + u32(m));
        dl.vtx(25, 0, at);
        for (int j = 0; j < kGrid; j++)
            for (int i = 0; i < kGrid; i++) {
                // A row has five vertices, so the quad at i = 1, j = 2 has corners 11, 12, 17 and
                // 16.
                u32 a = u32(j * 5 + i), b = a + 1, c = a + 6, d = a + 5;
                dl.tri2(a, b, c, a, c, d);
            }
    }
    dl.end();
}

// ---------------------------------------------------------------------------
// The recording backend.

namespace {

GfxRecorder sRec;

// The address of an entry serves as the ShaderProgram handle; the pointer is compared but not read
// as a real program.
struct RecProgram {
    u64 id0;
    u32 id1;
};
// A deque keeps its elements in place when it grows at the end. In a vector, a new program could
// move the others and break the handles already given out.
std::deque<RecProgram> sPrograms;
u32 sNextTexture = 1;
int sNextFb = 1;
std::vector<int> sExits;

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Lines are cut at 255 characters, and nothing is formatted while recording is off.
void log(const char* fmt, ...) {
    if (!sRec.recording) return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    sRec.calls.emplace_back(buf);
}

// Programs are logged by build order, since addresses would differ between runs. Null or an
// unknown handle gives -1.
int progIndex(ShaderProgram* p) {
    for (size_t i = 0; i < sPrograms.size(); i++)
        if (reinterpret_cast<ShaderProgram*>(&sPrograms[i]) == p) return int(i);
    return -1;
}

void rUnload(ShaderProgram* p) { log("unload_shader(%d)", progIndex(p)); }
void rLoad(ShaderProgram* p) { log("load_shader(%d)", progIndex(p)); }
// Adds an entry without looking for an equal one, and counts it even when recording is off.
ShaderProgram* rCreate(u64 id0, u32 id1) {
    sPrograms.push_back({id0, id1});
    sRec.programs_built++;
    log("create_and_load_new_shader(%016llX,%X)", (unsigned long long)id0, id1);
    return reinterpret_cast<ShaderProgram*>(&sPrograms.back());
}
ShaderProgram* rLookup(u64 id0, u32 id1) {
    log("lookup_shader(%016llX,%X)", (unsigned long long)id0, id1);
    for (RecProgram& p : sPrograms)
        if (p.id0 == id0 && p.id1 == id1) return reinterpret_cast<ShaderProgram*>(&p);
    return nullptr;
}
u32 rNewTexture() {
    log("new_texture()");
    return sNextTexture++;
}
void rSelectTexture(int tile, u32 id, bool linear) { log("select_texture(%d,%u,%d)", tile, id, linear); }
void rUploadTexture(const u8* texels, u32 w, u32 h) {
    log("upload_texture(%u,%u)", w, h);
    // log() checks the flag only for its own line, so copying the texels needs this check too.
    if (!sRec.recording) return;
    sRec.uploads.emplace_back(texels, texels + size_t(w) * h * 4);
    sRec.upload_sizes.emplace_back(w, h);
}
void rSampler(int tile, bool linear, u32 cms, u32 cmt) {
    log("set_sampler_parameters(%d,%d,%u,%u)", tile, linear, cms, cmt);
}
void rDepth(bool t, bool u, bool c, bool p, u16 z) { log("set_depth_mode(%d,%d,%d,%d,%u)", t, u, c, p, z); }
void rViewport(int x, int y, int w, int h) { log("set_viewport(%d,%d,%d,%d)", x, y, w, h); }
void rScissor(int x, int y, int w, int h) { log("set_scissor(%d,%d,%d,%d)", x, y, w, h); }
void rUseAlpha(bool a, bool m) { log("set_use_alpha(%d,%d)", a, m); }
void rDraw(float* buf, size_t len, size_t tris) {
    // Counted before the recording check, so the total is still right when nothing is logged.
    sRec.tris_drawn += tris;
    if (!sRec.recording) return;
    log("draw_triangles(%zu,%zu)", len, tris);
    sRec.draws.emplace_back(buf, buf + len);
    sRec.draw_tris.push_back(tris);
}
void rInit() { log("init()"); }
void rStartFrame() { log("start_frame()"); }
void rEndFrame() { log("end_frame()"); }
int rCreateFb() {
    log("create_framebuffer()");
    return sNextFb++;
}
void rUpdateFb(int id, u32 w, u32 h, u32 msaa, bool depth) {
    log("update_framebuffer_parameters(%d,%u,%u,%u,%d)", id, w, h, msaa, depth);
}
bool rStartDraw(int id, float noise) {
    log("start_draw_to_framebuffer(%d,%g)", id, noise);
    return true;
}
void rClear(bool c, bool d) { log("clear_framebuffer(%d,%d)", c, d); }
void rResolve(int dst, int src) {
    log("resolve_msaa_color_buffer(%d,%d) present %d,%d", dst, src, g_GfxPresentX, g_GfxPresentW);
}
void rDeleteTexture(u32 id) { log("delete_texture(%u)", id); }
void rFilter(FilteringMode m) { log("set_texture_filter(%d)", int(m)); }
void rResolveAA(int dst, int src) {
    log("resolve_n64_aa(%d,%d) present %d,%d", dst, src, g_GfxPresentX, g_GfxPresentW);
}
void rUpload(const float* data, size_t n) {
    log("upload_vertices(%zu)", n);
    // Replaces the previous upload, and does so with recording off as well.
    sRec.uploaded.assign(data, data + n);
}
void rDrawUploaded(size_t first, size_t n) { log("draw_uploaded(%zu,%zu)", first, n); }
void rCounter(int v) { log("draw_counter(%d)", v); }
void rShot(const char* path) { log("screenshot(%s)", path); }

void wInit(const GfxWindowInitSettings* s) { log("window.init(%u,%u)", s->width, s->height); }
s32 wFullscreen() { return 0; }
void wSetFullscreen(bool e) { log("window.set_fullscreen(%d)", e); }
// Reads the recorder each time, so a test can change window_w and window_h between frames to act
// out a resize. Only x and y may be null.
void wDims(u32* w, u32* h, s32* x, s32* y) {
    *w = sRec.window_w;
    *h = sRec.window_h;
    if (x) *x = 0;
    if (y) *y = 0;
}
void wSwapBegin() { log("window.swap_buffers_begin()"); }
void wSwapEnd() { log("window.swap_buffers_end()"); }
bool wInterval(int i) {
    log("window.set_swap_interval(%d)", i);
    return true;
}

// Unlike a real exit this returns, so the caller carries on and the test can read the status.
void recordExit(int status) { sExits.push_back(status); }

}  // namespace

GfxRecorder& Rec(void) { return sRec; }
std::vector<int>& GfxExits(void) { return sExits; }

std::vector<std::string> GfxRecorder::named(const std::string& prefix) const {
    std::vector<std::string> out;
    // A bare prefix also finds longer names: "draw_" matches draw_triangles and draw_counter
    // alike. Include the "(" to select one call; an empty prefix returns the whole log.
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

void GfxTestSetUp(u32 windowW, u32 windowH) {
    GameMemoryReset();
    gfx_reset_state();
    // Unset before gfx_init, so switches inherited from the shell or left by an earlier test do
    // not reach it.
    for (const char* v : {"GMOR_SHOT", "GMOR_EXIT_AFTER", "GMOR_DLDUMP", "GMOR_GFXLOG"}) unsetenv(v);
    g_gfx.exit_fn = recordExit;
    sExits.clear();
    // This ends the life of earlier program handles, so it comes after the renderer's own state
    // was reset.
    sPrograms.clear();
    sNextTexture = 1;
    sNextFb = 1;
    GfxRecorder& r = sRec;
    r.clear();
    r.recording = true;
    r.window_w = windowW;
    r.window_h = windowH;
    r.programs_built = 0;
    r.tris_drawn = 0;
    // Filled by position, so the order must follow the struct's members. Stubs with equal
    // signatures, such as rInit and rStartFrame, would still compile if swapped.
    r.rapi = GfxRenderingAPI{rUnload, rLoad,     rCreate,    rLookup,      rNewTexture, rSelectTexture,
                             rUploadTexture, rSampler, rDepth, rViewport, rScissor, rUseAlpha,
                             rDraw,   rInit,     rStartFrame, rEndFrame,  rCreateFb,  rUpdateFb,
                             rStartDraw, rClear,  rResolve,   rDeleteTexture, rFilter,
                             rResolveAA, rUpload, rDrawUploaded, rCounter, rShot};
    r.wapi = GfxWindowManagerAPI{wInit, wFullscreen, wSetFullscreen, wDims, wSwapBegin, wSwapEnd, wInterval};
    GfxInitSettings set{&r.wapi, &r.rapi, GfxWindowInitSettings{"test", windowW, windowH, false, false, true}};
    gfx_init(&set);
    // clear() leaves the id counters alone, so ids handed out during gfx_init stay taken.
    r.clear();
}
