// Frame interpolation on the recording backend: what the proxy records and
// forwards, the matrix slots and their keys, the frame hand-over and the held
// texture ids; the blend factor, the slot matching and blending checked on the
// uploaded vertex floats, and the replayed call sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr u32 kList = 0x80100000;
constexpr u32 kProj = 0x80180000;
constexpr u32 kMtx = 0x80181000;  // 64 bytes per object
constexpr u32 kVtxA = 0x80200000;
constexpr u32 kVtxB = 0x80210000;
// Named for the depth clear, but also used as plain scratch memory:
// ReplayAtTOneEqualsTheDirectDraw, which makes no clear, stores its viewport at this address.
constexpr u32 kZbuf = 0x80300000;

// Time in nanoseconds, moved by hand. Each recorded frame takes its t_ns from it and each present
// compares it with those stamps, so a test gets an exact blend factor.
u64 sNow;
u64 testClock() { return sNow; }

GfxInterpState& In() { return g_gfx.interp; }

// Clip w of every vertex is 100 (+ z): a translation of 10 is 0.1 of the screen.
const float kP[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 100}};

struct Mat {
    float m[4][4];
};

// Vectors are rows, so the translation sits in the last row. The tests read it back as mv[3][0].
Mat translate(float x, float y = 0, float z = 0) { return Mat{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

// Turns by deg and scales all three axes by s. With row vectors the corner (10, 0) lands on (10c,
// 10n): at 60 degrees that is (5, 8.66), which BlendTable uses for its expected values.
Mat rotZ(float deg, float s = 1.0f) {
    float r = deg * float(M_PI) / 180.0f, c = cosf(r) * s, n = sinf(r) * s;
    return Mat{{{c, n, 0, 0}, {-n, c, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1}}};
}

const std::vector<TestVtx> kQuad = {
    {0, 0, 0, 0, 0, {255, 0, 0, 255}},
    {10, 0, 0, 0, 0, {0, 255, 0, 255}},
    {10, 10, 0, 0, 0, {0, 0, 255, 255}},
    {0, 10, 0, 0, 0, {255, 255, 255, 255}},
};

struct Obj {
    Mat mv;
    u32 vtx = kVtxA;
};

struct SceneOpts {
    const float (*p)[4] = kP;
    bool extraProjection = false;  // a second projection load before the objects
    bool clear = false;            // a depth clear first
};

// One game frame: the projection, then per object its modelview and quad.
void runFrame(const std::vector<Obj>& objs, SceneOpts o = {}) {
    // Matrices and vertices are written again for each frame, so a frame never depends on what an
    // earlier one left in game memory. Both vertex buffers hold the same quad; they differ in
    // address alone, which is what the slot keys are made from.
    GfxPutMatrix(kProj, o.p, Marks::BigEndian);
    GfxPutVertices(kVtxA, kQuad, Marks::BigEndian);
    GfxPutVertices(kVtxB, kQuad, Marks::BigEndian);
    u32 w0, w1;
    GfxShadeCombineWords(&w0, &w1);
    DlBuilder b(kList);
    // The depth image and the colour image both point at kZbuf, which turns the fill rectangle up
    // to pixel 319, 239 into a depth clear. It reaches the backend as clear_framebuffer and does
    // not count as a draw.
    if (o.clear) b.cmd(0xFE000000, kZbuf).cmd(0xFF10013F, kZbuf).cmd(0xF6000000 | 319 << 14 | 239 << 2, 0);
    b.mtx(kProj, 2 | 4);
    if (o.extraProjection) b.mtx(kProj, 2 | 4);
    b.geometry(0xFFFFFFFF, 0).combine(w0, w1);
    // Each object loads its own matrix before its vertices, since the slot is chosen when vertices
    // are loaded. The objects share one shader and state, so their triangles gather in a single
    // batch: ReplayTrace sees one draw for three objects.
    for (size_t i = 0; i < objs.size(); i++) {
        GfxPutMatrix(kMtx + 64 * u32(i), objs[i].mv.m, Marks::BigEndian);
        b.mtx(kMtx + 64 * u32(i), 2).vtx(4, 0, objs[i].vtx).tri2(0, 1, 2, 0, 2, 3);
    }
    b.end();
    // Ending the frame is what hands it over: in a recording mode it becomes In().cur here, and
    // the former cur becomes prev.
    gfx_run(b.host(), 0);
    gfx_end_frame();
}

class GfxInterpTest : public ::testing::Test {
protected:
    void SetUp() override {
        GfxTestSetUp();
        sNow = 1000000000;
        In().clock = testClock;
    }
    // The clock is put back after the mode is set, so the test clock is in force whatever the mode
    // change does to the state. Tests that call GfxTestSetUp a second time rely on this as well.
    void on(int mode = 1) {
        gfx_interp_set_mode(mode);
        In().clock = testClock;
    }
};

// ---- Recording ----

TEST_F(GfxInterpTest, ModeZeroDrawsAtOnceWithoutTheProxy) {
    gfx_interp_set_mode(0);
    // Recording is switched by pointer: gfx_rapi is either the backend itself or In().recorder, so
    // the interpreter's calls need no test of the mode.
    EXPECT_EQ(gfx_rapi, &Rec().rapi);
    runFrame({{translate(0)}});
    EXPECT_EQ(Rec().draws.size(), 1u);
    EXPECT_FALSE(In().cur->valid);
    EXPECT_FALSE(gfx_interp_present(false)) << "nothing recorded, nothing shown";
}

TEST_F(GfxInterpTest, ModeOneForwardsStateButRecordsDrawsAndClears) {
    on();
    EXPECT_EQ(gfx_rapi, &In().recorder);
    runFrame({{translate(0)}}, SceneOpts{kP, false, true});
    EXPECT_TRUE(Rec().named("draw_triangles").empty());
    EXPECT_TRUE(Rec().named("clear_framebuffer").empty());
    EXPECT_FALSE(Rec().named("set_depth_mode").empty()) << "state calls reach the backend at once";
    EXPECT_FALSE(Rec().named("create_and_load_new_shader").empty());
    const InterpFrame& f = *In().cur;
    ASSERT_TRUE(f.valid);
    int draws = 0, clears = 0;
    for (const InterpCmd& c : f.cmds) draws += c.op == IOP_DRAW, clears += c.op == IOP_CLEAR;
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(clears, 1);
    // One record per triangle corner, not per loaded vertex: two triangles make 6 records from 4
    // vertices.
    EXPECT_EQ(f.vtx.size(), 6u);
    Rec().clear();
    ASSERT_TRUE(gfx_interp_present(false));
    auto cl = Rec().named("clear_framebuffer");
    ASSERT_EQ(cl.size(), 2u);
    EXPECT_EQ(cl[0], "clear_framebuffer(0,1)") << "the recorded depth clear, replayed";
    EXPECT_EQ(cl[1], "clear_framebuffer(1,1)") << "the window's clear of the present";
}

TEST_F(GfxInterpTest, OneBufferUnderThreeMatricesMakesThreeKeys) {
    on();
    runFrame({{translate(0)}, {translate(20)}, {translate(40)}});
    const InterpFrame& f = *In().cur;
    ASSERT_EQ(f.slots.size(), 3u);
    for (u64 n = 0; n < 3; n++) {
        // The vertex address stands above bit 16 and the count of earlier uses of that address in
        // this frame below it. The second use of kVtxA therefore gets 0x80200000 << 16 plus 1.
        // Matching drops the low bits again with key >> 16.
        EXPECT_EQ(f.slots[n].key, (u64(kVtxA) << 16) + n);
        EXPECT_EQ(f.slots[n].pkey, 1u);
        EXPECT_FLOAT_EQ(f.slots[n].mv[3][0], 20.0f * n);
    }
    EXPECT_EQ(f.uses.at(kVtxA), 3u);
    ASSERT_EQ(f.vtx.size(), 18u);
    EXPECT_EQ(f.vtx[0].slot, 0);
    EXPECT_EQ(f.vtx[17].slot, 2);
    EXPECT_FLOAT_EQ(f.vtx[1].ox, 10.0f);
}

TEST_F(GfxInterpTest, ProjectionLoadStartsANewPkey) {
    on();
    runFrame({{translate(0)}}, SceneOpts{kP, true});
    const InterpFrame& f = *In().cur;
    ASSERT_EQ(f.slots.size(), 1u);
    // The projection key is the number of projection loads so far in the frame. Loading the same
    // matrix twice still counts twice, so the object drawn after the second load has pkey 2.
    EXPECT_EQ(f.proj_loads, 2u);
    EXPECT_EQ(f.slots[0].pkey, 2u);
    EXPECT_EQ(f.by_pkey.at(2), 0);
    // A second object under the same projection: by_pkey keeps the first slot.
    runFrame({{translate(0)}, {translate(5)}}, SceneOpts{kP, true});
    // One entry although two projections were loaded: no vertices were loaded under the first, and
    // an entry appears with the first slot of its pkey.
    EXPECT_EQ(In().cur->by_pkey.size(), 1u);
    EXPECT_EQ(In().cur->by_pkey.at(2), 0);
}

TEST_F(GfxInterpTest, SlotCapacity) {
    on();
    gfx_start_frame();
    ASSERT_TRUE(g_gfx.recording);
    // Ending the slot before each request makes the next vertex load open a new one, even for the
    // same address. All 32000 uses share kVtxA, and that count still fits in the key's low 16 bits
    // (65536), so it cannot run into the address.
    for (int i = 0; i < 32000; i++) {
        interp_slot_end(false);
        ASSERT_EQ(interp_vertex_slot(Host(kVtxA)), i);
    }
    interp_slot_end(false);
    EXPECT_EQ(interp_vertex_slot(Host(kVtxA)), -1) << "the 32,001st slot";
    EXPECT_EQ(In().rec->slots.size(), 32000u);
    gfx_end_frame();
}

TEST_F(GfxInterpTest, BatchWhoseRecordsDoNotMatchIsDropped) {
    on();
    gfx_start_frame();
    // The tests that feed the recorder by hand use this vertex: slot -1 means no matrix slot, and
    // NAN as the second argument of gfx_record_vertex means no primitive depth.
    LoadedVertex v{};
    v.slot = -1;
    float buf[12] = {};
    size_t before = In().rec->cmds.size();
    gfx_record_vertex(&v, NAN);
    gfx_record_vertex(&v, NAN);
    gfx_rapi->draw_triangles(buf, 12, 1);
    EXPECT_EQ(In().rec->cmds.size(), before) << "two records for three vertices";
    // The records of a refused batch must go too. If the two stayed, the next three would make
    // five for one triangle, and that batch and those after it would be paired with the wrong
    // vertices.
    EXPECT_TRUE(In().pending.empty());
    for (int i = 0; i < 3; i++) gfx_record_vertex(&v, NAN);
    gfx_rapi->draw_triangles(buf, 12, 1);
    ASSERT_EQ(In().rec->cmds.size(), before + 1);
    const InterpCmd& c = In().rec->cmds.back();
    EXPECT_EQ(c.op, IOP_DRAW);
    // The length counts floats, not bytes or vertices: 3 vertices of 4 floats. The replay gets its
    // stride back from it as vbo_len / (tris * 3).
    EXPECT_EQ(c.vbo_len, 12u);
    EXPECT_EQ(c.tris, 1u);
    gfx_end_frame();
    EXPECT_TRUE(Rec().named("draw_triangles").empty());
}

TEST_F(GfxInterpTest, FramesRotate) {
    on();
    // Three frames take turns as rec, cur and prev. After the first run cur is first; after the
    // second cur is second and prev is first; after the third prev is second and rec is first
    // again. Pointers taken here stay usable because the frames are reused, not reallocated.
    InterpFrame* first = In().rec;
    sNow = 5000;
    runFrame({{translate(0)}});
    EXPECT_EQ(In().cur, first);
    EXPECT_EQ(In().cur->t_ns, 5000u);
    InterpFrame* second = In().rec;
    sNow = 6000;
    runFrame({{translate(0)}});
    EXPECT_EQ(In().cur, second);
    EXPECT_EQ(In().prev, first);
    runFrame({{translate(0)}});
    EXPECT_EQ(In().prev, second);
    EXPECT_EQ(In().rec, first) << "the oldest frame is recorded over";
    EXPECT_EQ(In().game_frames, 3u);
    // Turning the mode off invalidates both finished frames, so a later present has nothing old to
    // show or to blend from.
    gfx_interp_set_mode(0);
    EXPECT_FALSE(In().cur->valid);
    EXPECT_FALSE(In().prev->valid);
    EXPECT_EQ(gfx_rapi, &Rec().rapi);
}

TEST_F(GfxInterpTest, DeletedTextureReachesTheBackendAsTheNextFrameEnds) {
    on();
    gfx_start_frame();
    // The call goes through the proxy, which keeps the id back. Frame N stays on show until N + 1
    // is finished, and each present of it may bind texture 7 again, so deleting it earlier would
    // break those replays.
    gfx_rapi->delete_texture(7);
    gfx_end_frame();  // frame N: a replay of it may bind 7
    EXPECT_TRUE(Rec().named("delete_texture").empty());
    gfx_start_frame();
    gfx_rapi->delete_texture(8);
    gfx_end_frame();  // N + 1
    EXPECT_EQ(Rec().named("delete_texture"), (std::vector<std::string>{"delete_texture(7)"}));
    gfx_interp_set_mode(0);
    EXPECT_EQ(Rec().named("delete_texture"), (std::vector<std::string>{"delete_texture(7)", "delete_texture(8)"}))
        << "off: nothing is replayed any more";
}

// ---- Blend factor ----

TEST(GfxInterpT, Table) {
    // Times are in nanoseconds. In mode 1, t is (now - cur) / span, with the span cur - prev held
    // between 4 and 100 ms and t at most 1. Mode 2 adds 1 to that and stops at 1.5: 4 ms after a
    // frame that took 16 gives 1 + 4/16 = 1.25.
    struct Case {
        u64 prev, cur, now;
        u32 mode;
        bool prevValid;
        float t;
        const char* what;
    };
    const u64 ms = 1000000;
    const Case cases[] = {
        {0, 16 * ms, 24 * ms, 1, true, 0.5f, "mid-interval"},
        {0, 2 * ms, 4 * ms, 1, true, 0.5f, "2 ms apart: span 4 ms"},
        {0, 3 * ms, 4 * ms, 1, true, 0.25f, "3 ms apart: span 4 ms"},
        {0, 5 * ms, 7500000, 1, true, 0.5f, "5 ms apart: not clamped"},
        {0, 200 * ms, 250 * ms, 1, true, 0.5f, "200 ms stall: span 100 ms"},
        {0, 99 * ms, 148500000, 1, true, 0.5f, "99 ms: not clamped"},
        {0, 16 * ms, 40 * ms, 1, true, 1.0f, "late: held at the newest"},
        {0, 16 * ms, 20 * ms, 2, true, 1.25f, "mode 2 ahead"},
        {0, 16 * ms, 40 * ms, 2, true, 1.5f, "mode 2 at most half a frame ahead"},
        {0, 16 * ms, 24 * ms, 1, false, 1.0f, "no valid prev"},
        {16 * ms, 16 * ms, 24 * ms, 1, true, 1.0f, "prev not older"},
    };
    for (const Case& c : cases) {
        InterpFrame p, q;
        p.valid = c.prevValid, p.t_ns = c.prev;
        q.valid = true, q.t_ns = c.cur;
        EXPECT_NEAR(interp_blend_t(p, q, c.now, c.mode), c.t, 1e-6) << c.what;
    }
}

// ---- Slot matching ----

InterpSlot slotAt(u32 addr, float x, float scale = 1.0f, u32 pkey = 1) {
    InterpSlot s{};
    // The matrix is a pure uniform scale, with the last diagonal element kept at 1 so that it
    // remains an affine transform. The projection is the identity.
    for (int i = 0; i < 4; i++) s.mv[i][i] = i < 3 ? scale : 1.0f, s.p[i][i] = 1.0f;
    s.mv[3][0] = x;
    // The use count is left at 0, so several slots of one address have equal keys. Matching tells
    // them apart by position, not by key.
    s.key = u64(addr) << 16;
    s.pkey = pkey;
    return s;
}

TEST_F(GfxInterpTest, MatchingTable) {
    constexpr u32 A = 0x80200000, B = 0x80210000;
    struct Case {
        const char* what;
        std::vector<InterpSlot> cur, prev;
        std::vector<int> matches;
    };
    // In the first case the distances are 2 for cur 1 to prev 0, 8 for cur 0 to prev 0, 20 for cur
    // 1 to prev 1 and 30 for cur 0 to prev 1. The pair at 2 is taken first, which leaves cur 0
    // with prev 1. Going in slot order would give {0, 1} instead.
    const Case cases[] = {
        {"nearest pair first, not slot order", {slotAt(A, 0), slotAt(A, 10)}, {slotAt(A, 8), slotAt(A, 30)}, {1, 0}},
        {"same address before a nearer other", {slotAt(A, 0)}, {slotAt(B, 1), slotAt(A, 40)}, {1}},
        {"another address in pass 2", {slotAt(A, 0)}, {slotAt(B, 5)}, {0}},
        {"50 units: still the same object", {slotAt(A, 0)}, {slotAt(A, 50)}, {0}},
        {"50.1 units: a jump", {slotAt(A, 0)}, {slotAt(A, 50.1f)}, {-1}},
        {"scale 1.19", {slotAt(A, 0, 1.19f)}, {slotAt(A, 0)}, {0}},
        {"scale 1.21", {slotAt(A, 0, 1.21f)}, {slotAt(A, 0)}, {-1}},
        {"other projection", {slotAt(A, 0, 1.0f, 2)}, {slotAt(A, 0)}, {-1}},
    };
    for (const Case& c : cases) {
        InterpFrame cur, prev;
        cur.slots = c.cur;
        prev.slots = c.prev;
        // The result goes to In().matches, one entry per cur slot: the index of the prev slot, or
        // -1 for a slot that is drawn without blending.
        interp_match(cur, prev);
        EXPECT_EQ(In().matches, c.matches) << c.what;
    }
}

// Slot 0 sits among n previous slots that the other cur slots claim at
// distance 0; only its 16 nearest are candidates, so the 17th stays unused.
TEST_F(GfxInterpTest, MatchingKeepsSixteenCandidatesASlot) {
    // The addresses differ, so everything is decided in pass 2. With 16 previous slots at 1 to 16,
    // the others claim 1 to 15 and slot 0 gets index 15, at distance 16. With 17, the others claim
    // 1 to 16, which are all of slot 0's candidates, and the free slot at 17 is not among them.
    for (int n : {16, 17}) {
        InterpFrame cur, prev;
        cur.slots.push_back(slotAt(0x80200000, 0));
        for (int k = 0; k < n; k++) prev.slots.push_back(slotAt(0x80210000, float(k + 1)));
        for (int k = 1; k < n; k++) cur.slots.push_back(slotAt(0x80200000, float(k)));
        interp_match(cur, prev);
        EXPECT_EQ(In().matches[0], n == 16 ? 15 : -1) << n << " previous slots";
        for (int k = 1; k < n; k++) EXPECT_EQ(In().matches[k], k - 1) << n;
    }
}

// Every cell of a group's grid is searched, the last one too, in every
// address group: two addresses of 40 slots each in a row 10 apart (each
// group searched through its grid), and the one slot now sitting on the
// last slot of the second address, in the grid's last cell.
TEST_F(GfxInterpTest, MatchingFindsTheSlotInTheLastCellOfAGroup) {
    constexpr u32 A = 0x80200000, B = 0x80210000;
    InterpFrame cur, prev;
    for (u32 addr : {A, B})
        for (int k = 0; k < 40; k++) prev.slots.push_back(slotAt(addr, 10.0f * float(k)));
    // The neighbour at 380 is within the 50 unit limit, so a search that skipped the last cell
    // would still find a match, just the wrong one. Index 79 is the 40 slots of the first address
    // plus 39.
    cur.slots.push_back(slotAt(B, 390.0f));
    interp_match(cur, prev);
    EXPECT_EQ(In().matches, std::vector<int>{79}) << "the slot at 390, not its neighbour at 380 (78)";
}

// The matching as defined, by trying every pair: per pass (same address,
// then any), each unmatched cur slot's 16 nearest fitting untaken prev slots
// (ties to the lower prev slot), then greedily by distance, ties to the lower
// cur slot and then the lower prev slot.
std::vector<int> MatchByEveryPair(const InterpFrame& cur, const InterpFrame& prev) {
    // The scales are the ones interp_match has just left in the state, so this must run after
    // interp_match on the same two frames. It reads the state and changes nothing there.
    const GfxInterpState& st = In();
    std::vector<int> match(cur.slots.size(), -1);
    std::vector<char> taken(prev.slots.size(), 0);
    for (bool byAddr : {true, false}) {
        std::vector<InterpPair> pairs;
        for (int i = 0; i < int(cur.slots.size()); i++) {
            if (match[size_t(i)] >= 0) continue;
            std::vector<InterpPair> near;
            const InterpSlot& c = cur.slots[size_t(i)];
            for (int j = 0; j < int(prev.slots.size()); j++) {
                const InterpSlot& p = prev.slots[size_t(j)];
                // Slots taken in the first pass are skipped before the cut to 16, so they use up
                // no candidate places in the second. Slots taken within the same pass do use them
                // up, because taken changes after all candidates of that pass are gathered.
                if (taken[size_t(j)] || (byAddr && (c.key >> 16) != (p.key >> 16)) || c.pkey != p.pkey) continue;
                float sa = st.scale_cur[size_t(i)], sb = st.scale_prev[size_t(j)];
                // Tested both ways round, so that growing and shrinking by the same ratio are
                // treated alike: 1.3 against 1.0 fails in either direction.
                if (sa > 1.2f * sb || sb > 1.2f * sa) continue;
                float dx = c.mv[3][0] - p.mv[3][0], dy = c.mv[3][1] - p.mv[3][1], dz = c.mv[3][2] - p.mv[3][2];
                float d2 = dx * dx + dy * dy + dz * dz;
                // Written as a test for near enough, so a NaN distance fails it, as does the
                // infinity from squaring 1e30. This also keeps NaN out of the sorts below, whose
                // comparisons would not be a valid order with it.
                if (d2 <= 2500.0f) near.push_back({d2, i, j});
            }
            std::sort(near.begin(), near.end(), [](const InterpPair& x, const InterpPair& y) {
                return x.d2 < y.d2 || (x.d2 == y.d2 && x.prev < y.prev);
            });
            if (near.size() > 16) near.resize(16);
            pairs.insert(pairs.end(), near.begin(), near.end());
        }
        // Distance, cur and prev together give every pair a distinct rank, so the result does not
        // depend on how std::sort treats equal elements.
        std::sort(pairs.begin(), pairs.end(), [](const InterpPair& x, const InterpPair& y) {
            return x.d2 < y.d2 || (x.d2 == y.d2 && (x.cur < y.cur || (x.cur == y.cur && x.prev < y.prev)));
        });
        for (const InterpPair& p : pairs)
            if (match[size_t(p.cur)] < 0 && !taken[size_t(p.prev)]) match[size_t(p.cur)] = p.prev, taken[size_t(p.prev)] = 1;
    }
    return match;
}

// Clouds large enough to be searched through the grid give what trying every
// pair gives: dense and spread, several addresses and projections, mixed
// scales, coordinates on a lattice (equal distances), beyond the jump and NaN.
TEST_F(GfxInterpTest, MatchingEqualsTryingEveryPair) {
    struct Cloud {
        const char* what;
        int n, addrs;
        float side;
        bool lattice;
    };
    const Cloud clouds[] = {
        {"dense, one address", 600, 1, 35.0f, false},
        {"spread, many addresses", 800, 40, 250.0f, false},
        {"lattice ties", 400, 2, 12.0f, true},
        {"flat sheet", 300, 1, 60.0f, false},
    };
    // The fixed seed gives the same clouds on each run with a given C library, so a failure can be
    // repeated.
    std::srand(11);
    auto rnd = [](float side) { return side * float(std::rand()) / float(RAND_MAX); };
    for (const Cloud& cl : clouds) {
        InterpFrame cur, prev;
        for (int k = 0; k < cl.n; k++)
            for (InterpFrame* f : {&cur, &prev}) {
                InterpSlot s = slotAt(0x80200000u + 0x10000u * u32(std::rand() % cl.addrs), 0.0f,
                                      (std::rand() % 5 == 0) ? 1.3f : 1.0f, 1u + u32(std::rand() % 7 == 0));
                for (int a = 0; a < 3; a++)
                    s.mv[3][a] = cl.lattice ? float(std::rand() % 6) * 2.0f : rnd(cl.side);
                // All y equal, so the cloud has no extent along one axis of the grid.
                if (std::string(cl.what) == "flat sheet") s.mv[3][1] = 5.0f;
                if (std::rand() % 97 == 0) s.mv[3][0] = NAN;
                if (std::rand() % 89 == 0) s.mv[3][2] = 1e30f;
                f->slots.push_back(s);
            }
        interp_match(cur, prev);
        std::vector<int> got = In().matches;
        EXPECT_EQ(got, MatchByEveryPair(cur, prev)) << cl.what;
        // Guards against an empty agreement: two results full of -1 would also be equal.
        EXPECT_GT(std::count_if(got.begin(), got.end(), [](int m) { return m >= 0; }), cl.n / 2) << cl.what;
    }
}

// ---- Matching and blending, on the uploaded floats ----

// Two game frames 16 ms apart, presented 8 ms after the newest (t = 0.5).
void twoFrames(const std::vector<Obj>& a, const std::vector<Obj>& b, SceneOpts oa = {}, SceneOpts ob = {}) {
    sNow = 100000000;
    runFrame(a, oa);
    sNow += 16000000;
    runFrame(b, ob);
    sNow += 8000000;
    // Forgets what the two game frames sent to the backend, so the tests read just the calls and
    // floats of the present.
    Rec().clear();
}

// Clip x, y, w of uploaded vertex i.
struct Clip {
    float x, y, w;
};
// The position comes first in each uploaded vertex as x, y, z, w, and z at index 2 is left out. A
// wrong stride that runs past the end throws from at() instead of reading stray memory.
Clip clip(size_t i, size_t stride) {
    const std::vector<float>& u = Rec().uploaded;
    return Clip{u.at(i * stride), u.at(i * stride + 1), u.at(i * stride + 3)};
}

size_t strideOfFirstDraw() {
    // The stride depends on what the shader needs per vertex, so it is worked out from the
    // recorded batch. The result is 0 when the frame has no draw, which BlendTable checks before
    // using it.
    const InterpCmd* d = nullptr;
    for (const InterpCmd& c : In().cur->cmds)
        if (c.op == IOP_DRAW) {
            d = &c;
            break;
        }
    return d ? d->vbo_len / (d->tris * 3) : 0;
}

TEST_F(GfxInterpTest, BlendTable) {
    struct Case {
        const char* what;
        Obj a, b;
        float p2w;             // w element of the newest frame's projection
        bool extraProjB;       // the newest frame has one more projection load
        u32 vertex;            // 0 (0,0), 1 (10,0), 3 (0,10) of the first triangle's corners
        float x, y, w;
    };
    // A cut shows the newest frame's value, a blend the midpoint. A projection going from 100 to
    // 133 blends to w 116.5 and x 5; at 134 the change passes about a quarter of the larger value,
    // and the modelview is not blended either, so x is 10. The shear adds 0.5 * 10 to x at corner
    // 3, and half of that is 2.5.
    const Case cases[] = {
        {"moved 10: midpoint", {translate(0)}, {translate(10)}, 100, false, 0, 5, 0, 100},
        {"moved 50: still blended", {translate(0)}, {translate(50)}, 100, false, 0, 25, 0, 100},
        {"moved 60: cut", {translate(0)}, {translate(60)}, 100, false, 0, 60, 0, 100},
        {"scale x1.3: cut", {rotZ(0)}, {rotZ(0, 1.3f)}, 100, false, 1, 13, 0, 100},
        {"scale x1.15: blended", {rotZ(0)}, {rotZ(0, 1.15f)}, 100, false, 1, 10.75f, 0, 100},
        {"other pkey: cut", {translate(0)}, {translate(10)}, 100, true, 0, 10, 0, 100},
        {"projection jump 34 of 134: newest", {translate(0)}, {translate(10)}, 134, false, 0, 10, 0, 134},
        {"projection change 33 of 133: blended", {translate(0)}, {translate(10)}, 133, false, 0, 5, 0, 116.5f},
        {"170 to -170 about z passes 180", {rotZ(170)}, {rotZ(-170)}, 100, false, 1, -10, 0, 100},
        // Both by the trace, whose quaternions lie in opposite halves: only
        // the negated dot product keeps the way through 180 (the long way is 0).
        {"100 to -100 about z: the short way, through 180", {rotZ(100)}, {rotZ(-100)}, 100, false, 1, -10, 0, 100},
        {"30 to 90 about z: slerp at 60", {rotZ(30)}, {rotZ(90)}, 100, false, 1, 5, 8.660254f, 100},
        {"shear: element by element",
         {translate(0)},
         {Mat{{{1, 0, 0, 0}, {0.5f, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
         100, false, 3, 2.5f, 10, 100},
        {"uneven scale: element by element, not a turn",
         {translate(0)},
         {Mat{{{1.3f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.9f, 0}, {0, 0, 0, 1}}}},
         100, false, 1, 11.5f, 0, 100},
        {"negative scale: element by element",
         {translate(0)},
         {Mat{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
         100, false, 1, 0, 0, 100},
        {"address changed: matched in pass 2", {translate(0), kVtxA}, {translate(10), kVtxB}, 100, false, 0, 5, 0, 100},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh state, or the last frame of the case before would still be there
        // as a possible partner.
        SetUp();
        on();
        // SceneOpts keeps a pointer to the matrix, not a copy, so this array has to live until
        // twoFrames has returned.
        float pb[4][4];
        memcpy(pb, kP, sizeof pb);
        pb[3][3] = c.p2w;
        twoFrames({c.a}, {c.b}, SceneOpts{}, SceneOpts{pb, c.extraProjB});
        ASSERT_TRUE(gfx_interp_present(false)) << c.what;
        size_t stride = strideOfFirstDraw();
        ASSERT_GT(stride, 0u) << c.what;
        // The first triangle is corners 0, 1, 2 of the quad; the second 0, 2, 3.
        size_t at = c.vertex == 3 ? 5 : c.vertex;
        Clip k = clip(at, stride);
        EXPECT_NEAR(k.x, c.x, 1e-3) << c.what;
        EXPECT_NEAR(k.y, c.y, 1e-3) << c.what;
        EXPECT_NEAR(k.w, c.w, 1e-3) << c.what;
    }
}

TEST_F(GfxInterpTest, PresentsRecomputeTAndReuseTheMatches) {
    on();
    twoFrames({{translate(0)}}, {{translate(10)}});
    sNow -= 4000000;  // t = 0.25
    ASSERT_TRUE(gfx_interp_present(false));
    size_t stride = strideOfFirstDraw();
    EXPECT_NEAR(clip(0, stride).x, 2.5f, 1e-4);
    // Remembers which newest frame the matches were made for. As long as cur stays the same, a
    // present needs a new t but not a new matching.
    const InterpFrame* matched = In().matched_for;
    EXPECT_EQ(matched, In().cur);
    sNow += 12000000;  // past the span: the newest frame
    ASSERT_TRUE(gfx_interp_present(false));
    EXPECT_NEAR(clip(0, stride).x, 10.0f, 1e-4);
}

TEST_F(GfxInterpTest, ExtrapolationMovesAhead) {
    on(2);
    twoFrames({{translate(0)}}, {{translate(10)}});
    // The present is 8 ms after a 16 ms interval, so t is 1 + 0.5 and the movement from 0 to 10 is
    // carried on to 15.
    ASSERT_TRUE(gfx_interp_present(false));
    EXPECT_NEAR(clip(0, strideOfFirstDraw()).x, 15.0f, 1e-3) << "t = 1.5";
}

TEST_F(GfxInterpTest, WideVerticesTakeTheCurrentFactor) {
    GfxTestSetUp(1920, 1080);
    sNow = 1000000000;
    gfx_aspect_mode = 2;
    on();
    runFrame({{translate(40)}});
    // The factor is the 4:3 width for the window's height over its real width: 1080 * 4/3 = 1440,
    // and 1440 / 1920 = 0.75. The frame was recorded with this one, yet the present must use the
    // resized window's 0.5625, giving x = 22.5.
    ASSERT_FLOAT_EQ(g_gfx.wide_k, 0.75f);
    EXPECT_TRUE(In().cur->vtx[0].wide);
    Rec().window_w = 2560;  // resized: 1440 / 2560
    ASSERT_TRUE(gfx_interp_present(false));
    EXPECT_NEAR(clip(0, strideOfFirstDraw()).x, 40.0f * 0.5625f, 1e-4);
}

TEST_F(GfxInterpTest, VerticesWithoutASlotKeepTheirFloats) {
    on();
    gfx_start_frame();
    LoadedVertex v{};
    v.slot = -1;
    // A value that must not turn up in the upload: without a slot there is no matrix to apply, so
    // the recorded position is ignored.
    v.ox = 99;
    float buf[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 3; i++) gfx_record_vertex(&v, NAN);
    gfx_rapi->draw_triangles(buf, 12, 1);
    gfx_end_frame();
    ASSERT_TRUE(gfx_interp_present(false));
    EXPECT_EQ(Rec().uploaded, std::vector<float>(buf, buf + 12));
}

TEST_F(GfxInterpTest, PrimitiveDepthIsTimesW) {
    on();
    runFrame({{translate(0)}});
    // Set by hand because runFrame draws no such triangle. The uploaded z is the depth times the
    // vertex's own w, 0.25 * 100 = 25, so that the division by w gives 0.25 back.
    for (InterpVtx& r : In().cur->vtx) r.zprim = 0.25f;  // as a primitive-depth triangle records it
    ASSERT_TRUE(gfx_interp_present(false));
    size_t stride = strideOfFirstDraw();
    const std::vector<float>& u = Rec().uploaded;
    EXPECT_NEAR(u.at(2), 25.0f, 1e-4);
    EXPECT_NEAR(u.at(stride + 2), 25.0f, 1e-4);
}

// ---- Replay ----

TEST_F(GfxInterpTest, ReplayAtTOneEqualsTheDirectDraw) {
    // Fog, a far draw distance, widescreen and a viewport depth offset.
    auto scene = [] {
        GfxPutViewport(kZbuf, 640, 480, 511, 640, 480, 600, Marks::BigEndian);
        GfxPutMatrix(kProj, kP, Marks::BigEndian);
        GfxPutVertices(kVtxA, kQuad, Marks::BigEndian);
        GfxPutMatrix(kMtx, rotZ(20).m, Marks::BigEndian);
        GfxPutMatrix(kMtx + 64, translate(30, 5, 2).m, Marks::BigEndian);
        u32 w0, w1;
        GfxShadeCombineWords(&w0, &w1);
        DlBuilder b(kList);
        b.viewport(kZbuf).mtx(kProj, 2 | 4).geometry(0xFFFFFFFF, 0x10000).fog(256, 0).combine(w0, w1);
        b.mtx(kMtx, 2).vtx(4, 0, kVtxA).tri2(0, 1, 2, 0, 2, 3);
        b.mtx(kMtx + 64, 3).vtx(4, 0, kVtxA).tri2(0, 1, 2, 0, 2, 3).end();
        gfx_run(b.host(), 0);
        gfx_end_frame();
    };
    GfxTestSetUp(1920, 1080);
    gfx_aspect_mode = 2;
    gfx_draw_distance = 4;
    scene();
    ASSERT_FALSE(Rec().draws.empty());
    std::vector<float> direct;
    // The replay uploads all batches as one buffer, so the direct draws are joined in order to
    // compare float by float. There is just one recorded frame and no valid prev, hence t = 1.
    for (auto& d : Rec().draws) direct.insert(direct.end(), d.begin(), d.end());

    GfxTestSetUp(1920, 1080);
    gfx_aspect_mode = 2;
    gfx_draw_distance = 4;
    sNow = 1000000000;
    on();
    scene();
    Rec().clear();
    ASSERT_TRUE(gfx_interp_present(false));
    ASSERT_EQ(Rec().uploaded.size(), direct.size());
    // The tolerance grows with the value: 1e-5 up to 1, but 1e-3 for a clip w of 100.
    for (size_t i = 0; i < direct.size(); i++)
        EXPECT_NEAR(Rec().uploaded[i], direct[i], 1e-5 * std::max(1.0f, fabsf(direct[i]))) << "float " << i;
}

TEST_F(GfxInterpTest, ReplayTrace) {
    // The frame drawn directly: its calls after the game framebuffer is bound.
    runFrame({{translate(0)}, {translate(20)}, {translate(40), kVtxB}}, SceneOpts{kP, false, true});
    std::vector<std::string> frame;
    bool in = false;
    // Turns the direct calls into what a replay should send. Shader lookups drop out, creating a
    // shader becomes loading it, and a draw with its own data becomes a draw from the shared
    // upload. Using the last triangle count is right because there is a single draw, asserted
    // below.
    for (const std::string& c : Rec().calls) {
        if (c == "start_draw_to_framebuffer(1,1)") {
            in = true;
            continue;
        }
        if (!in || c.rfind("lookup_shader", 0) == 0) continue;
        if (c.rfind("create_and_load_new_shader", 0) == 0) frame.push_back("load_shader(0)");
        else if (c.rfind("draw_triangles", 0) == 0) frame.push_back("draw_uploaded(0," + std::to_string(Rec().draw_tris.back()) + ")");
        else frame.push_back(c);
    }
    ASSERT_EQ(Rec().draws.size(), 1u);
    ASSERT_NE(std::find(frame.begin(), frame.end(), "clear_framebuffer(0,1)"), frame.end());

    SetUp();
    on();
    runFrame({{translate(0)}, {translate(20)}, {translate(40), kVtxB}}, SceneOpts{kP, false, true});
    Rec().clear();
    ASSERT_TRUE(gfx_interp_present(false));
    // Order matters here: the vertices are uploaded once, before the recorded commands that draw
    // from them, and the window is cleared and filled after the game framebuffer is complete.
    std::vector<std::string> want = {"update_framebuffer_parameters(0,640,480,1,1)",
                                     "update_framebuffer_parameters(1,640,480,1,1)", "start_frame()",
                                     "start_draw_to_framebuffer(1,1)",
                                     "upload_vertices(" + std::to_string(Rec().uploaded.size()) + ")"};
    want.insert(want.end(), frame.begin(), frame.end());
    for (const char* tail : {"end_frame()", "start_draw_to_framebuffer(0,1)", "clear_framebuffer(1,1)",
                             "resolve_msaa_color_buffer(0,1) present 0,640", "end_frame()",
                             "window.swap_buffers_begin()", "window.swap_buffers_end()"})
        want.push_back(tail);
    EXPECT_EQ(Rec().calls, want);
    EXPECT_EQ(gfx_presents.load(), 1u);
}

TEST_F(GfxInterpTest, ReplayDrawsEachBatchFromItsFirstVertex) {
    on();
    gfx_start_frame();
    LoadedVertex v{};
    v.slot = -1;
    // A draw names its first vertex, not a float offset, so a batch has to begin at a multiple of
    // its own stride. Floats 12 to 29 hold the second batch, and 12 / 6 makes its first vertex 2.
    float a[12] = {}, b[18] = {};  // strides 4 and 6
    for (int i = 0; i < 3; i++) gfx_record_vertex(&v, NAN);
    gfx_rapi->draw_triangles(a, 12, 1);
    for (int i = 0; i < 3; i++) gfx_record_vertex(&v, NAN);
    gfx_rapi->draw_triangles(b, 18, 1);
    gfx_end_frame();
    ASSERT_TRUE(gfx_interp_present(false));
    // 12 floats padded to 12 (a multiple of 6): the second batch starts at vertex 2.
    EXPECT_EQ(Rec().named("draw_uploaded"), (std::vector<std::string>{"draw_uploaded(0,1)", "draw_uploaded(2,1)"}));
    EXPECT_EQ(Rec().uploaded.size(), 30u);
}

TEST_F(GfxInterpTest, PresentRefusesWithoutAFrameOrDuringOne) {
    on();
    EXPECT_FALSE(gfx_interp_present(false)) << "no valid frame";
    runFrame({{translate(0)}});
    gfx_start_frame();
    // A valid older frame exists, but it is refused all the same: while a game frame is recorded
    // its state calls go straight to the backend, and a replay in between would mix its own state
    // into them.
    EXPECT_FALSE(gfx_interp_present(false)) << "a game frame is being interpreted";
    gfx_end_frame();
    EXPECT_TRUE(gfx_interp_present(false));
}

TEST_F(GfxInterpTest, StatisticsLineEvery120Presents) {
    setenv("GMOR_GFXLOG", "1", 1);
    on();
    twoFrames({{translate(0)}}, {{translate(10)}});
    CaptureStderr();
    for (int i = 0; i < 119; i++) gfx_interp_present(false);
    std::string before = GetCapturedStderr();
    CaptureStderr();
    gfx_interp_present(false);
    std::string after = GetCapturedStderr();
    unsetenv("GMOR_GFXLOG");
    EXPECT_EQ(before.find("gfx: interpolation:"), std::string::npos);
    // Both rates are 0 because the test clock stands still between the presents. One slot shown
    // 120 times makes 120 slots, all blended, and at t = 0.5 of 16 ms the picture lies 8 ms before
    // the newest frame.
    EXPECT_NE(after.find("gfx: interpolation: 0 frames/s shown, 0 game frames/s; 120 slots, 120 blended, 0 cut; "
                         "on average 8.0 ms behind the newest game frame"),
              std::string::npos)
        << after;
}

}  // namespace
