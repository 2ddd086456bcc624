// The renderer's test kit: display lists and their data written into the
// mapped memory image with chosen shadow marks, and a recording backend and
// window whose call trace a test compares.
#pragma once
#include <string>
#include <vector>

#include "port/fast3d/gfx_api.h"
#include "port/fast3d/gfx_state.h"
#include "tests/kit/game_memory.h"
#include "types.h"

// How written data is marked in the shadow: still in the cart's big-endian
// order, converted by the game (native, of its width), or mixed within each
// value (half converted, half big-endian), which only the byte-wise path reads.
enum class Marks { BigEndian, Native, Mixed };

// Writes one 32-bit value in console meaning at an N64 RAM address.
void GfxPut32(u32 addr, u32 v, Marks marks);
// Writes a 16-bit value.
void GfxPut16(u32 addr, u16 v, Marks marks);

// One N64 Vtx record: position, texture s t (s10.5), colour or normal + alpha.
struct TestVtx {
    s16 x, y, z;
    s16 s, t;
    u8 c[4];
};
// Writes vertices at addr (16 bytes each). Mixed: positions converted, s and t
// big-endian, the colour bytes inside one converted 4-byte word.
void GfxPutVertices(u32 addr, const std::vector<TestVtx>& v, Marks marks);
// Writes a float matrix as the N64 16.16 Mtx (64 bytes) at addr.
void GfxPutMatrix(u32 addr, const float m[4][4], Marks marks);
// A matrix of 16.16 values given directly (m[i][j] * 65536).
void GfxPutMatrixFixed(u32 addr, const s32 m[4][4], Marks marks);
// Writes the 16-byte N64 viewport: scale x y z, then translation x y z (s16 each).
void GfxPutViewport(u32 addr, s16 sx, s16 sy, s16 sz, s16 tx, s16 ty, s16 tz, Marks marks);

// Builds a display list at an N64 address, one 8-byte command at a time.
class DlBuilder {
public:
    explicit DlBuilder(u32 addr, Marks marks = Marks::BigEndian) : start_(addr), at_(addr), marks_(marks) {}
    u32 start() const { return start_; }
    u32 here() const { return at_; }
    const void* host() const { return reinterpret_cast<const void*>(uintptr_t(start_)); }

    DlBuilder& cmd(u32 w0, u32 w1);
    DlBuilder& vtx(u32 n, u32 first, u32 addr) { return cmd(0x01000000 | n << 12 | (first + n) << 1, addr); }
    DlBuilder& tri1(u32 a, u32 b, u32 c) { return cmd(0x05000000 | a * 2 << 16 | b * 2 << 8 | c * 2, 0); }
    DlBuilder& tri2(u32 a, u32 b, u32 c, u32 d, u32 e, u32 f) {
        return cmd(0x06000000 | a * 2 << 16 | b * 2 << 8 | c * 2, d * 2 << 16 | e * 2 << 8 | f * 2);
    }
    // flags: 1 push, 2 load, 4 projection (stored with the push bit inverted).
    DlBuilder& mtx(u32 addr, u32 flags) { return cmd(0xDA380000 | (flags ^ 1), addr); }
    DlBuilder& popmtx(u32 n) { return cmd(0xD8380002, n * 64); }
    DlBuilder& dl(u32 addr, bool push = true) { return cmd(0xDE000000 | (push ? 0 : 1) << 16, addr); }
    DlBuilder& branch(u32 addr) { return dl(addr, false); }
    DlBuilder& end() { return cmd(0xDF000000, 0); }
    DlBuilder& geometry(u32 clear, u32 set) { return cmd(0xD9000000 | (~clear & 0xFFFFFF), set); }
    DlBuilder& otherModeL(u32 shift, u32 len, u32 value) {
        return cmd(0xE2000000 | (32 - shift - len) << 8 | (len - 1), value);
    }
    DlBuilder& otherModeH(u32 shift, u32 len, u32 value) {
        return cmd(0xE3000000 | (32 - shift - len) << 8 | (len - 1), value);
    }
    DlBuilder& segment(u32 seg, u32 base) { return cmd(0xDB060000 | seg * 4, base); }
    DlBuilder& numLights(u32 n) { return cmd(0xDB020000, n * 24); }
    DlBuilder& fog(s16 mul, s16 offset) { return cmd(0xDB080000, u32(u16(mul)) << 16 | u16(offset)); }
    DlBuilder& viewport(u32 addr) { return cmd(0xDC080008, addr); }
    // Light k (0..7) or look-at -2 / -1, from a 16-byte record at addr.
    DlBuilder& light(int k, u32 addr) { return cmd(0xDC08000A | u32((k + 2) * 24 / 8) << 8, addr); }
    DlBuilder& texture(u16 s, u16 t, u32 tile) { return cmd(0xD7000002 | tile << 8, u32(s) << 16 | t); }
    DlBuilder& combine(u32 w0, u32 w1) { return cmd(0xFC000000 | (w0 & 0xFFFFFF), w1); }
    DlBuilder& ucode(u32 text) { return cmd(0xDD000000, text); }

private:
    u32 start_, at_;
    Marks marks_;
};

// The combine command's two words from the sixteen N64 combiner fields.
struct CombineFields {
    u32 a0, b0, c0, d0, aa0, ab0, ac0, ad0;  // cycle 0 colour A B C D, alpha A B C D
    u32 a1, b1, c1, d1, aa1, ab1, ac1, ad1;  // cycle 1
};
void GfxCombineWords(const CombineFields& f, u32* w0, u32* w1);
// The combiner that passes each vertex's shade colour and alpha unchanged.
void GfxShadeCombineWords(u32* w0, u32* w1);

// A flat scene: writes the matrix m (loaded as the projection) at mtx and the
// vertices at vtx (big-endian), and at dl a list that draws each group of
// four vertices as a quad in shade colours, without depth or culling.
void GfxPutShadedQuads(u32 dl, u32 mtx, u32 vtx, const float m[4][4], const std::vector<TestVtx>& v);
// The benchmarks' scene: 16 depth-tested 4 x 4 quad meshes in four combiner
// modes (one of them two-cycle), 512 triangles, list at dl, the projection
// at mtx, the vertices from vtx (16 x 25 x 16 bytes).
void GfxPutBenchScene(u32 dl, u32 mtx, u32 vtx);

// A recording backend and window. Each call is logged as "name(args)" while
// `recording` is set; draw_triangles also keeps its floats.
struct GfxRecorder {
    std::vector<std::string> calls;
    std::vector<std::vector<float>> draws;  // floats of each draw_triangles
    std::vector<size_t> draw_tris;
    std::vector<float> uploaded;  // floats of the last upload_vertices
    // Texels of each upload_texture (RGBA8, as sent) and their size.
    std::vector<std::vector<u8>> uploads;
    std::vector<std::pair<u32, u32>> upload_sizes;
    bool recording = true;
    u32 window_w = 640, window_h = 480;  // what get_dimensions reports
    u32 programs_built = 0;
    u64 tris_drawn = 0;

    GfxRenderingAPI rapi;
    GfxWindowManagerAPI wapi;

    void clear() { calls.clear(), draws.clear(), draw_tris.clear(), uploaded.clear(), uploads.clear(), upload_sizes.clear(); }
    // The calls whose name starts with prefix.
    std::vector<std::string> named(const std::string& prefix) const;
};
GfxRecorder& Rec(void);

// Maps and resets game memory, resets the renderer and the recorder, clears
// the renderer's environment switches, and runs gfx_init on the recorder
// (the start-up calls are then cleared from the log).
void GfxTestSetUp(u32 windowW = 640, u32 windowH = 480);

// Statuses passed to GMOR_EXIT_AFTER's exit since the set-up.
std::vector<int>& GfxExits(void);

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override { GfxTestSetUp(); }
};

// The host address of an N64 RAM address.
inline const u8* Host(u32 addr) { return reinterpret_cast<const u8*>(uintptr_t(addr)); }
