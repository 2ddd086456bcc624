// Matrices, the vertex transform, lighting, texture-coordinate generation,
// fog, clip codes, the draw-distance remap and the widescreen squeeze.
#include <gtest/gtest.h>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

// Addresses in emulated memory. A test's first list starts at kList and later ones at offsets from
// it; loadVertices builds its list at kList + 0x800, so a longer setup list would run into it. The
// 0x10000 bytes from kMtx to kVtx hold 1024 matrices.
constexpr u32 kList = 0x80100000;
constexpr u32 kMtx = 0x80200000;    // matrices, 64 bytes apart
constexpr u32 kVtx = 0x80210000;
constexpr u32 kLight = 0x80220000;

// Flags for dl.mtx, combined with |. A plain 0 multiplies into the top of the modelview stack
// without pushing; kProj | kLoad replaces the projection.
enum { kPush = 1, kLoad = 2, kProj = 4 };

struct Mat {
    float m[4][4];
};
Mat diag(float a, float b, float c, float d = 1) { return Mat{{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}}; }
// The offset sits in row 3 because points are row vectors, p x M: (0, 0, 0, 1) comes out as (x, y,
// z, 1).
Mat translate(float x, float y, float z) { return Mat{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }
// A perspective projection with near 1 and far 3, x scaled by 3/4 for 4:3:
// every element is exact in 16.16.
const Mat kPersp = {{{0.75f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -1}, {0, 0, -3, 0}}};

// putMtx places matrices in memory, run executes a list that refers to them, loadVertices sends
// vertices through the state left in rsp, and vert reads the result. State survives from one run
// to the next, so matrix, fog and light setup has to run before the vertices are loaded.
class GfxTransform : public GfxTest {
protected:
    u32 nextMtx = kMtx;
    u32 putMtx(const Mat& m, Marks marks = Marks::BigEndian) {
        u32 at = nextMtx;
        GfxPutMatrix(at, m.m, marks);
        // A list holds only matrix addresses and reads the matrices when it runs, so two matrices
        // used by one list must not share storage.
        nextMtx += 64;
        return at;
    }
    void run(const DlBuilder& dl) { gfx_run(dl.host(), 0); }
    // Loads the given vertices into slots 0.. with one G_VTX and runs it.
    void loadVertices(const std::vector<TestVtx>& v, Marks marks = Marks::BigEndian) {
        // Each call writes the same block at kVtx and the same slots from 0, so results of an
        // earlier load must be checked before the next one.
        GfxPutVertices(kVtx, v, marks);
        DlBuilder dl(kList + 0x800);
        dl.vtx(u32(v.size()), 0, kVtx).end();
        run(dl);
    }
    const LoadedVertex& vert(int i) { return rsp.loaded_vertices[i]; }
};

// Loading T and then multiplying by S must give S x T. The other order, T x S, would scale the
// offset too and leave 20, 40, 60 in row 3.
TEST_F(GfxTransform, MultiplyAppliesTheNewMatrixFirst) {
    DlBuilder dl(kList);
    dl.mtx(putMtx(translate(10, 20, 30)), kLoad).mtx(putMtx(diag(2, 2, 2)), 0).end();
    run(dl);
    const float(*top)[4] = rsp.modelview_matrix_stack[0];
    // p x S x T: scaled, then moved; the translation itself is not scaled.
    EXPECT_FLOAT_EQ(top[0][0], 2.0f);
    EXPECT_FLOAT_EQ(top[3][0], 10.0f);
    EXPECT_FLOAT_EQ(top[3][2], 30.0f);
    EXPECT_EQ(rsp.modelview_matrix_stack_size, 1);
}

// The push copies entry 0 to entry 1 and the multiply changes only the copy: 3 x 2 = 6 above, 2
// below. MP_matrix has to follow both push and pop; under the identity projection it equals the
// top entry.
TEST_F(GfxTransform, PushCopiesTheTopAndPopRestoresIt) {
    DlBuilder dl(kList);
    dl.mtx(putMtx(diag(2, 2, 2)), kLoad).mtx(putMtx(diag(3, 3, 3)), kPush).end();
    run(dl);
    EXPECT_EQ(rsp.modelview_matrix_stack_size, 2);
    EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[1][0][0], 6.0f) << "pushed copy multiplied";
    EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[0][0][0], 2.0f);
    EXPECT_FLOAT_EQ(rsp.MP_matrix[0][0], 6.0f);
    DlBuilder pop(kList + 0x100);
    pop.popmtx(1).end();
    run(pop);
    EXPECT_EQ(rsp.modelview_matrix_stack_size, 1);
    EXPECT_FLOAT_EQ(rsp.MP_matrix[0][0], 2.0f);
}

TEST_F(GfxTransform, FullStackChangesTheTopAndPopStopsAtOne) {
    u32 two = putMtx(diag(2, 1, 1));
    DlBuilder dl(kList);
    for (int i = 0; i < 20; i++) dl.mtx(two, kPush);  // 17 real pushes, then three changes of the top
    dl.end();
    run(dl);
    // Starting from one entry, 17 pushes fill 18 and leave 2^17 in entry 17; the last three
    // commands multiply it in place by 2 x 2 x 2, giving 2^20. Entry 16 keeps the 2^16 of the
    // sixteenth push.
    EXPECT_EQ(rsp.modelview_matrix_stack_size, kMtxStackSize);
    EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[17][0][0], 1u << 20) << "each of the 20 multiplied in";
    EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[16][0][0], 1u << 16);
    DlBuilder pop(kList + 0x400);
    // Asks for more than the 17 entries that can go. The bottom one stays and is still the
    // identity that the first push copied.
    pop.popmtx(30).end();
    run(pop);
    EXPECT_EQ(rsp.modelview_matrix_stack_size, 1);
    EXPECT_FLOAT_EQ(rsp.MP_matrix[0][0], 1.0f);
}

TEST_F(GfxTransform, ProjectionLoadAndMultiply) {
    DlBuilder dl(kList);
    dl.mtx(putMtx(diag(2, 2, 2)), kLoad)
        .mtx(putMtx(kPersp), kProj | kLoad)
        .mtx(putMtx(diag(1, 4, 1)), kProj)  // P = m x P
        .end();
    run(dl);
    EXPECT_FLOAT_EQ(rsp.P_matrix[1][1], 4.0f);
    EXPECT_FLOAT_EQ(rsp.P_matrix[2][3], -1.0f);
    // Row 0 gives 2 x 0.75 = 1.5 and the last element of row 2 gives 2 x -1 = -2. MP_matrix must
    // be up to date after a projection change too, not only after a modelview one.
    EXPECT_FLOAT_EQ(rsp.MP_matrix[0][0], 1.5f) << "MP = modelview x P";
    EXPECT_FLOAT_EQ(rsp.MP_matrix[2][3], -2.0f);
    EXPECT_EQ(rsp.modelview_matrix_stack_size, 1) << "projection never pushes";
}

TEST_F(GfxTransform, FixedPointHalvesAssembleSignedElements) {
    // -0x18000 is 0xFFFE8000: the signed whole half is -2 and the unsigned fraction half 0x8000
    // adds 0.5, giving -1.5. Reading the fraction as signed would turn the second element into
    // -0.5. 0x7FFFFFFF lies just under 32768 and rounds to it as a float.
    s32 m[4][4] = {{-0x18000, 0x00008000, 0, 0}, {0, 0x7FFFFFFF, 0, 0}, {0, 0, 0x10000, 0}, {0, 0, 0, 0x10000}};
    for (Marks marks : {Marks::BigEndian, Marks::Native, Marks::Mixed}) {
        GfxPutMatrixFixed(kMtx, m, marks);
        DlBuilder dl(kList);
        dl.mtx(kMtx, kLoad).end();
        run(dl);
        EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[0][0][0], -1.5f) << int(marks);
        EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[0][0][1], 0.5f) << int(marks);
        EXPECT_FLOAT_EQ(rsp.modelview_matrix_stack[0][1][1], 32768.0f) << int(marks);
    }
}

TEST_F(GfxTransform, PerspectiveVertexClipFogAndRejection) {
    DlBuilder dl(kList);
    dl.mtx(putMtx(kPersp), kProj | kLoad).geometry(0, G_FOG).fog(128, -32).end();
    run(dl);
    loadVertices({{8, 4, -2, 0, 0, {1, 2, 3, 200}},
                  {1, -1, -2, 0, 0, {1, 2, 3, 200}},
                  {0, 0, 0, 0, 0, {1, 2, 3, 200}},
                  {0, 0, -10, 0, 0, {1, 2, 3, 200}}});
    // (8, 4, -2): x 8 * 0.75, y 4, z -2 * -2 - 3, w 2.
    EXPECT_FLOAT_EQ(vert(0).x, 6.0f);
    EXPECT_FLOAT_EQ(vert(0).y, 4.0f);
    EXPECT_FLOAT_EQ(vert(0).z, 1.0f);
    EXPECT_FLOAT_EQ(vert(0).w, 2.0f);
    // Bits of clip_rej: 1 for x < -w, 2 for x > w, 4 for y < -w, 8 for y > w, 16 for z < -w. Here
    // 6 > 2 and 4 > 2 set 2 and 8.
    EXPECT_EQ(vert(0).clip_rej, 2 | 8);
    EXPECT_EQ(vert(1).clip_rej, 0);
    EXPECT_EQ(vert(2).clip_rej, 16) << "at the eye: in front of the near plane";
    // Fog: (z / w) * 128 - 32 = 0.5 * 128 - 32.
    EXPECT_EQ(vert(1).color.a, 32);
    EXPECT_EQ(vert(1).color.r, 1) << "fog replaces only the alpha";
    // Far away: z / w = (20 - 3) / 10 = 1.7, 1.7 * 128 - 32 = 185.6.
    EXPECT_EQ(vert(3).color.a, 185);
    EXPECT_EQ(vert(2).color.a, 0) << "w = 0: scale 1000 on z -3 gives a negative factor";
}

TEST_F(GfxTransform, FogClampsAndFollowsNegativeW) {
    DlBuilder dl(kList);
    dl.mtx(putMtx(kPersp), kProj | kLoad).geometry(0, G_FOG).fog(-1, 0).end();
    run(dl);
    // Behind the eye (w = -2): the scale is 32767, not 1 / w: z = -7 gives 229369.
    loadVertices({{0, 0, 2, 0, 0, {0, 0, 0, 9}}, {0, 0, -2, 0, 0, {0, 0, 0, 9}}});
    // The product is clamped to 255. Dividing by w instead would give -7 / -2 * -1 = -3.5, which
    // clamps to 0, so the two ways cannot be confused.
    EXPECT_EQ(vert(0).color.a, 255);
    EXPECT_EQ(vert(1).color.a, 0);
}

TEST_F(GfxTransform, ViewportDepthOffsetAddsW) {
    GfxPutViewport(kLight, 640, 480, 511, 640, 480, 511, Marks::BigEndian);
    DlBuilder dl(kList);
    dl.mtx(putMtx(kPersp), kProj | kLoad).viewport(kLight).end();
    run(dl);
    loadVertices({{1, -1, -2, 0, 0, {0, 0, 0, 0}}});
    // The projection alone gives z = -2 * -2 - 3 = 1 with w = 2; a zoff of 1 then adds one whole
    // w.
    EXPECT_FLOAT_EQ(vert(0).z, 1.0f + 2.0f);
    EXPECT_FLOAT_EQ(vert(0).zoff, 1.0f);
}

TEST_F(GfxTransform, NegativeViewportXScaleMirrorsTheSameRectangle) {
    // A full 640 x 480 view (scale 320,240 x4, centre 320,240 x4), then the
    // same view mirrored: the rectangle stays, vertex x turns over.
    GfxPutViewport(kLight, 1280, 960, 511, 1280, 960, 0, Marks::BigEndian);
    GfxPutViewport(kLight + 16, -1280, 960, 511, 1280, 960, 0, Marks::Mixed);
    struct {
        u32 vp;
        float x;
        u8 rej;
    } cases[] = {{kLight, 0.5f, 0}, {kLight + 16, -0.5f, 0}, {kLight, 2.0f, 2}, {kLight + 16, -2.0f, 1}};
    for (auto& c : cases) {
        DlBuilder dl(kList);
        dl.mtx(putMtx(diag(0.5f, 0.5f, 0.5f)), kLoad).viewport(c.vp).end();
        run(dl);
        // Across, the rectangle runs from 320 - 320 = 0 to 320 + 320 = 640: it depends on the size
        // of the scale, not on its sign.
        EXPECT_EQ(rdp.viewport, (XYWidthHeight{0, 0, 640, 480})) << std::hex << c.vp;
        // The sign of c.x is undone for the mirrored view, so the model x is positive in all four
        // cases: 1, 1, 4, 4. The viewport alone turns 0.5 into -0.5 and moves the clip code from 2
        // to 1.
        loadVertices({{s16(c.vp == kLight ? c.x * 2 : -c.x * 2), 1, 0, 0, 0, {0, 0, 0, 0}}});
        EXPECT_FLOAT_EQ(vert(0).x, c.x) << std::hex << c.vp;
        EXPECT_FLOAT_EQ(vert(0).y, 0.5f);
        EXPECT_EQ(vert(0).clip_rej, c.rej) << "clip codes see the mirrored side";
    }
}

TEST_F(GfxTransform, MirroredViewportCullsTheMirroredWinding) {
    // One triangle counter-clockwise on screen unmirrored; culling back
    // faces keeps it unmirrored and drops it mirrored, culling front faces
    // the other way round.
    GfxPutViewport(kLight, 1280, 960, 511, 1280, 960, 0, Marks::BigEndian);
    GfxPutViewport(kLight + 16, -1280, 960, 511, 1280, 960, 0, Marks::BigEndian);
    GfxPutVertices(kVtx, {{0, 0, 0, 0, 0, {255, 0, 0, 255}}, {1, 0, 0, 0, 0, {255, 0, 0, 255}},
                          {0, 1, 0, 0, 0, {255, 0, 0, 255}}},
                   Marks::BigEndian);
    struct {
        u32 vp, cull;
        bool drawn;
    } cases[] = {{kLight, G_CULL_BACK, true},
                 {kLight + 16, G_CULL_BACK, false},
                 {kLight, G_CULL_FRONT, false},
                 {kLight + 16, G_CULL_FRONT, true}};
    for (auto& c : cases) {
        Rec().draws.clear();
        DlBuilder dl(kList + 0x1000 * (&c - cases));
        // Clearing all mode bits first drops the cull bit left by the previous case, so just one
        // cull mode is set.
        dl.mtx(putMtx(diag(0.5f, 0.5f, 0.5f)), kLoad).viewport(c.vp).geometry(~0u, c.cull).vtx(3, 0, kVtx).tri1(0, 1, 2).end();
        run(dl);
        gfx_end_frame();
        EXPECT_EQ(!Rec().draws.empty(), c.drawn) << std::hex << c.vp << " cull " << c.cull;
    }
}

TEST_F(GfxTransform, DrawDistanceMovesOnlyTheFarPlane) {
    gfx_draw_distance = 4;
    DlBuilder dl(kList);
    dl.mtx(putMtx(kPersp), kProj | kLoad).geometry(0, G_FOG).fog(128, 0).end();
    run(dl);
    loadVertices({{0, 0, -1, 0, 0, {0, 0, 0, 0}},     // the near plane
                  {0, 0, -12, 0, 0, {0, 0, 0, 0}},    // four times the far distance 3
                  {3, 2, -3, 0, 0, {0, 0, 0, 0}}});
    EXPECT_NEAR(vert(0).z / vert(0).w, -1.0f, 1e-6);
    // Factor 4 moves the far plane from 3 to 12. At z = -12 the plain projection gives (24 - 3) /
    // 12 = 1.75, which the remap brings to 1, while the near plane stays at -1.
    EXPECT_NEAR(vert(1).z / vert(1).w, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(vert(2).x, 2.25f);
    EXPECT_FLOAT_EQ(vert(2).w, 3.0f);
    // Fog uses z before the remap plus (4 - 1) * P[3][2] = -9: (3 - 9) / 3 < 0.
    EXPECT_EQ(vert(2).color.a, 0);
    // With the game's own distance the far vertex is beyond the far plane.
    gfx_draw_distance = 1;
    loadVertices({{0, 0, -12, 0, 0, {0, 0, 0, 0}}});
    EXPECT_GT(vert(0).z / vert(0).w, 1.0f);
}

TEST_F(GfxTransform, ClipCodesAtTheLimitAndWhileRecording) {
    DlBuilder dl(kList);
    dl.mtx(putMtx(diag(0.5f, 0.5f, 0.5f)), kLoad).end();
    run(dl);
    // x, y, z are halved: w = 1, and 1.5 w is the limit while recording.
    struct {
        s16 x, y, z;
        u8 normal, recording;
    } cases[] = {
        {3, 0, 0, 2, 0},   {-3, 0, 0, 1, 0}, {0, 3, 0, 8, 0},   {0, -3, 0, 4, 0}, {3, 3, 0, 10, 0},
        {0, 0, -4, 16, 16}, {0, 0, 4, 0, 0},  {2, -2, 0, 0, 0},  {4, 0, 0, 2, 2},  {4, -4, 0, 6, 6},
    };
    // A halved 3 is 1.5: outside w, but exactly on the recording limit, which still counts as
    // inside. A halved 4 is 2 and fails both. (2, -2) lands on w itself and sets nothing, and z =
    // 4 gives no code because the far side has none.
    for (auto& c : cases) {
        for (bool rec : {false, true}) {
            g_gfx.recording = rec;
            loadVertices({{c.x, c.y, c.z, 0, 0, {0, 0, 0, 0}}});
            EXPECT_EQ(vert(0).clip_rej, rec ? c.recording : c.normal) << c.x << "," << c.y << "," << c.z << " rec " << rec;
        }
    }
}

TEST_F(GfxTransform, WidescreenSqueezesOnlyPerspective) {
    GfxTestSetUp(1280, 720);  // 16:9: the game framebuffer is 1280 wide, its 4:3 part 960
    gfx_aspect_mode = 2;
    loadVertices({{2, 1, 0, 0, 0, {0, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(vert(0).x, 2.0f) << "identity projection is orthographic";
    EXPECT_EQ(vert(0).wide, 0);
    DlBuilder dl(kList);
    dl.mtx(putMtx(kPersp), kProj | kLoad).end();
    run(dl);
    loadVertices({{2, 1, -2, 0, 0, {0, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(g_gfx.wide_k, 0.75f);
    // 2 * 0.75 from the projection, then 0.75 for the squeeze, is 1.125. ox keeps the model's own
    // x.
    EXPECT_FLOAT_EQ(vert(0).x, 2 * 0.75f * 0.75f);
    EXPECT_EQ(vert(0).wide, 1);
    EXPECT_FLOAT_EQ(vert(0).ox, 2.0f);
    gfx_scene_4x3 = 1;
    loadVertices({{2, 1, -2, 0, 0, {0, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(vert(0).x, 1.5f);
    EXPECT_EQ(vert(0).wide, 0);
}

class GfxLighting : public GfxTransform {
protected:
    // Light 0 (200, 100, 50) from +z, ambient (10, 20, 30) in light 1.
    void setUpLights(u32 extraLights = 0) {
        // Bytes 0 to 2 are the colour, repeated in 4 to 6, and bytes 8 to 10 the signed direction,
        // which the ambient light leaves at zero.
        u8 l0[16] = {200, 100, 50, 0, 200, 100, 50, 0, 0, 0, 127, 0};
        u8 amb[16] = {10, 20, 30, 0, 10, 20, 30, 0, 0, 0, 0, 0};
        PlantBEBytes(kLight, l0, 16);
        PlantBEBytes(kLight + 16, amb, 16);
        DlBuilder dl(kList);
        // numLights counts only directional lights; the ambient light is read from the slot after
        // the last of them, here 1.
        dl.geometry(0, G_LIGHTING).numLights(1).light(0, kLight).light(1, kLight + 16).end();
        run(dl);
    }
};

TEST_F(GfxLighting, DirectionalPlusAmbientPerNormal) {
    setUpLights();
    loadVertices({{0, 0, 0, 0, 0, {0, 0, 127, 77}},
                  {0, 0, 0, 0, 0, {0, 0, u8(-127), 77}},
                  {0, 0, 0, 0, 0, {0, 90, 90, 77}}});
    // A normal of 127 along the light counts as 1: 10 + 200 = 210. One of -127 would subtract, so
    // its share is cut off at 0.
    EXPECT_EQ(vert(0).color.r, 210);
    EXPECT_EQ(vert(0).color.g, 120);
    EXPECT_EQ(vert(0).color.b, 80);
    EXPECT_EQ(vert(0).color.a, 77);
    EXPECT_EQ(vert(1).color.r, 10) << "facing away: ambient only";
    EXPECT_EQ(vert(1).color.b, 30);
    // t = 90 / 127: 10 + 200 t = 151.7, 20 + 100 t = 90.9, 30 + 50 t = 65.4.
    EXPECT_EQ(vert(2).color.r, 151);
    EXPECT_EQ(vert(2).color.g, 90);
    EXPECT_EQ(vert(2).color.b, 65);
    EXPECT_FALSE(rsp.lights_changed);
}

TEST_F(GfxLighting, ChannelsSaturate) {
    setUpLights();
    // The second colour copy is zero, so the light's 250 has to come from the first. 250 + 10 =
    // 260 must stop at 255 and not wrap to 4.
    u8 l0[16] = {250, 250, 250, 0, 0, 0, 0, 0, 0, 0, 127, 0};
    PlantBEBytes(kLight + 64, l0, 16);
    DlBuilder dl(kList + 0x200);
    dl.light(0, kLight + 64).end();
    run(dl);
    loadVertices({{0, 0, 0, 0, 0, {0, 0, 127, 0}}});
    EXPECT_EQ(vert(0).color.r, 255);
}

TEST_F(GfxLighting, LightDirectionFollowsTheModelview) {
    setUpLights();
    // The modelview takes model y to eye z: a model normal along y faces the light.
    Mat swapYZ = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
    DlBuilder dl(kList + 0x200);
    dl.mtx(putMtx(swapYZ), kLoad).end();
    run(dl);
    loadVertices({{0, 0, 0, 0, 0, {0, 127, 0, 0}}, {0, 0, 0, 0, 0, {0, 0, 127, 0}}});
    EXPECT_EQ(vert(0).color.r, 210);
    EXPECT_EQ(vert(1).color.r, 10);
}

TEST_F(GfxLighting, NoDirectionalLightsGivesTheAmbient) {
    setUpLights();
    DlBuilder dl(kList + 0x200);
    // Both lights keep their slots; only the place of the ambient one moves from 1 to 0. Red is
    // therefore 200 with no normal involved, and slot 1 no longer adds its 10.
    dl.numLights(0).end();
    run(dl);
    loadVertices({{0, 0, 0, 0, 0, {0, 0, 127, 0}}});
    EXPECT_EQ(vert(0).color.r, 200) << "lights[0] is now the ambient light";
    EXPECT_EQ(vert(0).color.b, 50);
}

TEST_F(GfxLighting, TextureGeneration) {
    setUpLights();
    u8 lookX[16] = {0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 0};
    u8 lookY[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0};
    PlantBEBytes(kLight + 32, lookX, 16);
    PlantBEBytes(kLight + 48, lookY, 16);
    DlBuilder dl(kList + 0x200);
    // Slots -2 and -1 take the directions that generate u and v. The normal (127, 0, 0) lies along
    // the first, dot product 1, and across the second, dot product 0.
    dl.light(-2, kLight + 32).light(-1, kLight + 48).geometry(0, G_TEXTURE_GEN).texture(1984, 1984, 0).end();
    run(dl);
    loadVertices({{0, 0, 0, 0, 0, {127, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(vert(0).u, 1984.0f) << "dx 1: (1 * 0.5 + 0.5) * scale";
    EXPECT_FLOAT_EQ(vert(0).v, 992.0f) << "dy 0: half the scale";
    DlBuilder lin(kList + 0x300);
    lin.geometry(0, G_TEXTURE_GEN_LINEAR).end();
    run(lin);
    loadVertices({{0, 0, 0, 0, 0, {127, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(vert(0).u, 1488.0f) << "acos(-1) / pi - 0.5 = 0.5, then 0.75 * scale";
    EXPECT_FLOAT_EQ(vert(0).v, 992.0f);
}

TEST_F(GfxTransform, PlainTextureCoordinatesScale) {
    DlBuilder dl(kList);
    dl.geometry(0, G_TEXTURE_GEN).texture(0x8000, 0xFFFF, 0).end();  // generation needs lighting
    run(dl);
    loadVertices({{0, 0, 0, 64, 32, {0, 0, 0, 0}}, {0, 0, 0, -64, -32, {0, 0, 0, 0}}});
    EXPECT_FLOAT_EQ(vert(0).u, 32.0f);
    EXPECT_FLOAT_EQ(vert(0).v, 31.0f) << "32 * 65535 / 65536 truncates";
    EXPECT_FLOAT_EQ(vert(1).u, -32.0f);
    // -32 * 65535 / 65536 is about -31.9995 and becomes -32, where cutting toward zero would give
    // -31: results are rounded down.
    EXPECT_FLOAT_EQ(vert(1).v, -32.0f);
}

TEST_F(GfxTransform, VerticesReadTheSameInEveryMarking) {
    for (Marks marks : {Marks::BigEndian, Marks::Native, Marks::Mixed}) {
        // Negative values expose a lost sign, and four different colour bytes expose a swap of
        // bytes within a word.
        loadVertices({{-300, 200, -100, 64, -32, {0x12, 0x34, 0x56, 0x78}}}, marks);
        EXPECT_FLOAT_EQ(vert(0).ox, -300.0f) << int(marks);
        EXPECT_FLOAT_EQ(vert(0).oy, 200.0f) << int(marks);
        EXPECT_FLOAT_EQ(vert(0).oz, -100.0f) << int(marks);
        EXPECT_EQ(vert(0).color.r, 0x12) << int(marks);
        EXPECT_EQ(vert(0).color.a, 0x78) << int(marks);
    }
}

}  // namespace
