// The decal routines the shadow and the skid marks share, the car shadow
// over flat meshes and the skid trails' ring, ageing and lists.
#include <gtest/gtest.h>

#include <cmath>

#include "game/race/player_slot.h"
#include "game/scene/decal.h"
#include "game/scene/shadow.h"
#include "game/scene/skid.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/effects_kit.h"

namespace {
// Tests the decal code from its geometry up: the polygon clippers and the bounds on plain arrays,
// then the car shadow and the skid trails over planted flat meshes. Both fixtures place the mesh
// first, let the game allocate the object behind a GamePtr field, and then read back the display
// list of the half that the object's half index names. A shadow is built from the car's matrix in
// one call, while a trail collects segments over several updates and turns them into commands only
// when drawn. Matrices here are unrotated, with the position in row 3.
void Identity(MtxF m, Vec3f pos) {
    for (s32 r = 0; r < 4; r++)
        for (s32 c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
    m[3][0] = pos.x, m[3][1] = pos.y, m[3][2] = pos.z;
}

// ---- clippers ----
struct ClipCase {
    const char* what;
    Vec3f normal;
    // The kept side is normal . p >= d: with normal x and d 0.5 the square keeps x from 0.5 to 1,
    // and points exactly on the plane stay.
    f32 d;
    s32 count;
    f32 minX;  // every output vertex has x >= minX
};

TEST(DecalClip, BothClippersKeepTheInnerSideOfTheUnitSquare) {
    const ClipCase cases[] = {
        {"halved", {1, 0, 0}, 0.5f, 4, 0.5f},
        {"wholly in", {1, 0, 0}, -1.0f, 4, 0.0f},
        {"wholly out", {1, 0, 0}, 2.0f, 0, 0.0f},
        {"an edge on the plane", {1, 0, 0}, 1.0f, 2, 1.0f},
        {"a vertex on the plane", {1, 0, 1}, 0.0f, 4, 0.0f},  // x + z >= 0: the corner (0,0) stays, no new point
    };
    const Vec3f sq[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    for (const ClipCase& c : cases) {
        ClipVtx in[4], out[8];
        for (s32 i = 0; i < 4; i++) in[i] = ClipVtx{sq[i].x, sq[i].y, sq[i].z, 7, 7};
        Vec3f vout[8];
        s32 n = Poly_ClipSH(out, in, 4, &c.normal, c.d);
        s32 m = Poly_ClipToPlane(vout, sq, 4, &c.normal, c.d);
        EXPECT_EQ(n, c.count) << c.what;
        EXPECT_EQ(m, c.count) << c.what;
        // Bounded by both counts, so that a mismatch reported above does not lead to reading
        // output that was not written.
        for (s32 i = 0; i < n && i < m; i++) {
            EXPECT_GE(out[i].x, c.minX) << c.what;
            // Compared exactly: both clippers must place a crossing at the same value, not merely
            // close to it.
            EXPECT_EQ(out[i].x, vout[i].x) << c.what;
            EXPECT_EQ(out[i].z, vout[i].z) << c.what;
        }
    }
    // The halved square: the crossing of the first cut edge, the kept
    // vertices, the crossing of the second.
    ClipVtx in[4], out[8];
    for (s32 i = 0; i < 4; i++) in[i] = ClipVtx{sq[i].x, sq[i].y, sq[i].z, 0, 0};
    Vec3f n = {1, 0, 0};
    ASSERT_EQ(Poly_ClipSH(out, in, 4, &n, 0.5f), 4);
    const f32 want[4][2] = {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(out[i].x, want[i][0]) << i;
        EXPECT_EQ(out[i].z, want[i][1]) << i;
    }
}

TEST(DecalClip, BoundsOfPoints) {
    const Vec3f p[3] = {{1, 5, -2}, {-3, 0, 4}, {2, -1, 0}};
    f32 a, b, c, d;
    // The outputs are min x, max x, min z, max z. The y values 5 and -1 lie outside the expected
    // ranges of x and z, so a mixed-up axis would show.
    Points_BoundsXZ(&a, &b, &c, &d, p, 3);
    EXPECT_EQ(a, -3.0f);
    EXPECT_EQ(b, 2.0f);
    EXPECT_EQ(c, -2.0f);
    EXPECT_EQ(d, 4.0f);
    // Reuses the same outputs: a single point must replace the old bounds, not widen them, and
    // gives min equal to max.
    Points_BoundsXZ(&a, &b, &c, &d, p, 1);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 1.0f);
}

// ---- shadow ----
class Shadow : public Effects {
protected:
    CarShadow* s = nullptr;
    GamePtr<CarShadow> field;
    void Place(const MeshDesc& mesh) {
        PlacedMesh m = PlaceMesh(mesh);
        ASSERT_EQ(m.checked, 0);
        RunOnGameStack([&] { Obj_AllocSubBuffers(&field); });
        s = field;
        ASSERT_NE(s, nullptr);
    }
    // Reads s->half only after the build, because each build switches to the other half.
    std::vector<Gfx> Build(Vec3f pos) {
        MtxF m;
        Identity(m, pos);
        RunOnGameStack([&] { Shadow_Build(s, &m); });
        return ReadList(s->halves[s->half].cmds, 100);
    }
    static s32 Tris(const std::vector<Gfx>& l) {
        s32 n = 0;
        // 0x05 is the command for a single triangle, so the number of commands is the number of
        // triangles.
        for (const Gfx& g : l) n += g.w0 >> 24 == 0x05;
        return n;
    }
};

TEST_F(Shadow, FourQuadsUnderTheFootprintGiveEightTrianglesWithTexelsInside) {
    Place(Mesh_Plane(8, 4));  // 32 x 32 at y 0, quads of 4
    // (16, 16) is a corner where four quads of size 4 meet, so the footprint touches all four and
    // each gives two triangles.
    auto l = Build({16, 0.5f, 16});
    EXPECT_EQ(Tris(l), 8);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0].w0, 0xDE000000u);
    EXPECT_EQ(l[0].w1, u32(GameAddr::gRenderSetupDl));
    EXPECT_EQ(l.back().w0, 0xDF000000u);
    for (const Gfx& g : l) {
        // 0x01 loads vertices: bits 12 to 19 of w0 hold how many, and w1 the address of the first,
        // at 16 bytes a vertex.
        if (g.w0 >> 24 != 0x01) continue;
        u32 n = (g.w0 >> 12) & 0xFF;
        for (u32 i = 0; i < n; i++) {
            Vtx v = ReadVtx(g.w1 + 16 * i);
            EXPECT_GE(v.s, -1);
            // Texture coordinates have five fraction bits, so 1024 is 32 texels; the extra 1 at
            // either end allows for rounding.
            EXPECT_LE(v.s, 1025);
            EXPECT_GE(v.t, -1);
            EXPECT_LE(v.t, 1025);
            EXPECT_EQ(v.y, -64) << "0.5 below the car, x 128";
            EXPECT_EQ(v.a, 128);
        }
    }
}

// The footprint's faces come from the face grid by the grid's own scale:
// a track whose track scale or grid scale is not 1 still shades the four
// quads under the car.
TEST_F(Shadow, TheFacesUnderTheFootprintAtEitherScaleApartFromOne) {
    const struct {
        f32 track, grid;
    } scales[] = {{2.0f, 1.0f}, {1.0f, 2.0f}, {0.5f, 0.5f}};
    for (const auto& k : scales) {
        SCOPED_TRACE(testing::Message() << "track scale " << k.track << " grid scale " << k.grid);
        MeshDesc d = Mesh_Plane(8, 4);
        d.trackScale = k.track;
        d.gridScale = k.grid;
        Mesh_FitGrid(&d, 8);
        PlacedMesh m = PlaceMesh(d);
        ASSERT_EQ(m.checked, 0);
        Port_Wr32(At(GameAddr::gTrackMeshGrid), GamePtr<void>::toAddr(m.mesh) + 4);
        RunOnGameStack([&] { Obj_AllocSubBuffers(&field); });
        s = field;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Tris(Build({16, 0.5f, 16})), 8);
        // The next scale allocates into the same field, so this shadow is freed first.
        RunOnGameStack([&] { Obj_FreeSubBuffers(&field); });
    }
}

TEST_F(Shadow, BatchesHoldAtMost32VerticesAndEachVertexCommandIsExact) {
    MeshDesc d = Mesh_Plane(32, 1);  // quads of 1: about 28 faces under the footprint
    Mesh_FitGrid(&d, 2);             // cells small enough for all of them to be gathered
    Place(d);
    auto l = Build({16, 0.5f, 16});
    u32 batches = 0, total = 0, next = 0, inBatch = 0;
    for (const Gfx& g : l) {
        if (g.w0 >> 24 == 0x01) {
            u32 n = (g.w0 >> 12) & 0xFF;
            // The low byte is twice the end index in the vertex cache. Being 2 * n, it shows that
            // each batch is loaded from slot 0.
            EXPECT_EQ(g.w0 & 0xFF, 2 * n);
            EXPECT_LE(n, 32u);
            if (batches) EXPECT_EQ(g.w1, next) << "batches follow each other";
            // The next batch must start right behind this one's vertices in memory.
            next = g.w1 + 16 * n;
            inBatch = n;
            batches++;
            total += n;
        } else if (g.w0 >> 24 == 0x05) {
            // A triangle command holds its three indices doubled, one in each low byte. Each must
            // point into the batch loaded last, since a new batch overwrites the cache from slot
            // 0.
            for (s32 sh : {16, 8, 0}) EXPECT_LT(((g.w0 >> sh) & 0xFF) / 2, inBatch);
        }
    }
    // With a single batch the checks on how batches follow each other would not run at all.
    EXPECT_GE(batches, 2u);
    EXPECT_LE(total, kDecalVertices);
    EXPECT_LE(l.size(), size_t(kDecalCommands));
}

TEST_F(Shadow, TwoHundredSmallFacesStayInsideBothBuffers) {
    MeshDesc d = Mesh_Plane(48, 0.25f);
    Mesh_FitGrid(&d, 1);
    Place(d);
    auto l = Build({6, 0.5f, 6});
    EXPECT_LE(l.size(), size_t(kDecalCommands));
    EXPECT_EQ(l.back().w0, 0xDF000000u);
    // The address of the current half's vertices; every load must lie wholly between it and
    // kDecalVertices further on.
    u32 lo = GamePtr<Vtx>::toAddr(s->halves[s->half].verts.get());
    for (const Gfx& g : l)
        if (g.w0 >> 24 == 0x01) {
            u32 n = (g.w0 >> 12) & 0xFF;
            EXPECT_GE(g.w1, lo);
            EXPECT_LE(g.w1 + 16 * n, lo + 16 * kDecalVertices);
        }
    EXPECT_GT(Tris(l), 20);
}

TEST_F(Shadow, NothingUnderTheCarLeavesTheFixedCommandsOnly) {
    Place(Mesh_Plane(8, 4, 2.0f));  // the road above the footprint's plane
    auto above = Build({16, 0.5f, 16});
    EXPECT_EQ(Tris(above), 0);
    EXPECT_EQ(above.size(), 15u) << "header 3, modes 4, texture 7, end";
    auto away = Build({500, 0.5f, 500});
    EXPECT_EQ(away.size(), 15u);
    // Index 7 comes after the 3 header and 4 mode commands, so it opens the texture block: 0xFD
    // sets the texture image and w1 is its address.
    EXPECT_EQ(away[7].w0, 0xFD180000u);
    EXPECT_EQ(away[7].w1, 0x80083DC0u);
}

TEST_F(Shadow, ALightPointOnTheFootprintPlaneBuildsNoFaces) {
    Place(Mesh_Plane(8, 4));
    // Offset 4 is the second float, the light's height. Level with the footprint, the light has no
    // height from which to cast it down, and the build must end without triangles.
    PlantBEFloat(GameAddr::kShadowLight + 4, 0.5f);
    EXPECT_EQ(Tris(Build({16, 0.5f, 16})), 0);
}

TEST_F(Shadow, AMirroredTrackCallsTheMirroredSetUp) {
    Place(Mesh_Plane(8, 4));
    Port_Wr8(At(GameAddr::gRaceSetupMirror), 1);
    auto l = Build({16, 0.5f, 16});
    EXPECT_EQ(l[0].w1, u32(GameAddr::kDecalSetupMirrorDl));
    Port_Wr8(At(GameAddr::gRaceSetupMirror), 0);
}

TEST_F(Shadow, TheSlotCallsTheCurrentHalfUnderAPoolMatrixOrHoldsNoOps) {
    Place(Mesh_Plane(8, 4));
    Gfx* frame = nullptr;
    RunOnGameStack([&] { frame = static_cast<Gfx*>(Mem_Alloc(64)); });
    Gfx* after = nullptr;
    // Takes three commands out of the frame's list and fills them with no-ops. Shadow_Draw later
    // writes into these same three, so the frame stays valid even if no shadow is drawn.
    RunOnGameStack([&] { after = Shadow_ReserveGfx(s, frame); });
    EXPECT_EQ(after, frame + 3);
    for (s32 i = 0; i < 3; i++) EXPECT_EQ(Port_Rd32(&frame[i].w0), 0u);
    Build({16, 0.5f, 16});
    RunOnGameStack([&] { Shadow_Draw(s); });
    // 0xDA loads the matrix, the second command calls the shadow's list, and 0xD8 pops the matrix
    // again; 0x40 is the size of the one matrix popped.
    EXPECT_EQ(Port_Rd32(&frame[0].w0), 0xDA380000u);
    EXPECT_EQ(Port_Rd32(&frame[1].w1), GamePtr<Gfx>::toAddr(s->halves[s->half].cmds.get()));
    EXPECT_EQ(Port_Rd32(&frame[2].w0), 0xD8380002u);
    EXPECT_EQ(Port_Rd32(&frame[2].w1), 0x40u);
    // The two halves alternate.
    s32 half = s->half;
    Build({16, 0.5f, 16});
    // Alternating keeps the list of the previous build unchanged while the next one is written.
    EXPECT_NE(s->half, half);
    // No pool item for the matrix: three no-ops.
    RunOnGameStack([&] { Pool_Init(&gParticlePool, 64, Mem_Alloc(64), 64); Pool_Alloc(&gParticlePool); });
    // The pool was just remade with room for one matrix and that one taken, so the draw finds
    // none. It must also clear the three commands left by the earlier draw, or the frame would use
    // an old matrix.
    RunOnGameStack([&] { Shadow_Draw(s); });
    for (s32 i = 0; i < 3; i++) EXPECT_EQ(Port_Rd32(&frame[i].w0), 0u);
    RunOnGameStack([&] { Obj_FreeSubBuffers(&field); });
    EXPECT_EQ(field.get(), nullptr);
}

// ---- skid marks ----
class Skids : public Effects {
protected:
    SkidTrail* t = nullptr;
    GamePtr<SkidTrail> field;
    // The mesh has to be in place before updates look for road under the wheel, so it comes before
    // the trail is made.
    void SetUp() override {
        Effects::SetUp();
        PlacedMesh m = PlaceMesh(Mesh_Plane(8, 32));  // 256 x 256 at y 0
        ASSERT_EQ(m.checked, 0);
        RunOnGameStack([&] { Skid_InitMgr(&field); });
        t = field;
        ASSERT_NE(t, nullptr);
    }
    // The car stays unrotated at the origin, so its up is +y and only the wheel's position varies
    // between updates.
    void Update(Vec3f wheel) {
        MtxF car, w;
        Identity(car, {0, 0, 0});
        Identity(w, wheel);
        RunOnGameStack([&] { Skid_Update(t, &car, &w); });
    }
    s32 Active() {
        s32 n = 0;
        for (s32 i = 0; i < kSkidSegments; i++) n += t->segments[i].active;
        return n;
    }
    std::vector<Gfx> Draw() {
        RunOnGameStack([&] { Skid_Draw(t); });
        return ReadList(t->halves[t->half].cmds, 100);
    }
};

TEST_F(Skids, TheFirstUpdateLaysNothingTheSecondTheQuadTheThirdContinuesItsEdge) {
    RunOnGameStack([&] { Skid_Start(t); });
    Update({10, 0.35f, 10});
    EXPECT_EQ(Active(), 0);
    Update({11, 0.35f, 10});
    EXPECT_EQ(Active(), 2) << "one face: the quad as two triangles";
    // Copied before the next update, which moves the trail's edge on to x = 12.
    Vec3f a = t->cornerA, b = t->cornerB;
    EXPECT_NEAR(a.z - b.z, 0.4f, 1e-6f) << "0.4 wide";
    Update({12, 0.35f, 10});
    EXPECT_EQ(Active(), 4);
    // The new quad starts at the last edge: its corners on x = 11 are that edge.
    s32 shared = 0;
    // Segments 2 and 3 are the second quad's triangles. Split along a diagonal, they touch the
    // starting edge with three corners in all, one of them counted twice.
    for (s32 i = 2; i < 4; i++)
        for (const Vec3f& c : t->segments[i].corners)
            if (std::fabs(c.x - 11) < 1e-4f) {
                EXPECT_TRUE(std::fabs(c.z - a.z) < 1e-4f || std::fabs(c.z - b.z) < 1e-4f);
                shared++;
            }
    EXPECT_GE(shared, 2);
    // The laid strip lies on the road, under the wheel.
    for (const Vec3f& c : t->segments[0].corners) EXPECT_EQ(c.y, 0.0f);
}

TEST_F(Skids, AStillOrUprightMovingWheelLaysNothingButTheMarksAge) {
    RunOnGameStack([&] { Skid_Start(t); });
    Update({10, 0.35f, 10});
    Update({11, 0.35f, 10});
    ASSERT_EQ(Active(), 2);
    Update({11, 0.35f, 10});  // still
    EXPECT_EQ(Active(), 2);
    // The update that lays a segment leaves it at full life; each later one takes 1 off, whether
    // or not the wheel moved.
    EXPECT_EQ(t->segments[0].life, kSkidLife - 1);
    Update({11, 1.35f, 10});  // along the car's up: no side to lay
    EXPECT_EQ(Active(), 2);
    EXPECT_EQ(t->segments[0].life, kSkidLife - 2);
    // A stopped trail lays nothing more.
    RunOnGameStack([&] { Skid_Stop(t); });
    Update({12, 0.35f, 10});
    EXPECT_EQ(Active(), 2);
}

TEST_F(Skids, MoreThanFortyTrianglesOverwriteTheOldestInRingOrder) {
    RunOnGameStack([&] { Skid_Start(t); });
    Update({10, 0.35f, 10});
    // The first update only sets the starting edge, so these 21 moves lay 42 triangles; the ring
    // holds 40, and the last two go into slots 0 and 1.
    for (s32 i = 1; i <= 21; i++) Update({10 + 0.5f * i, 0.35f, 10});  // 2 triangles each
    EXPECT_EQ(Active(), 40);
    EXPECT_EQ(t->next, 2) << "42 laid: the ring wrapped past its first two";
    // Slot 0 holds the newest, slot 2 the oldest still kept.
    EXPECT_GT(t->segments[0].corners[0].x + t->segments[0].corners[1].x, t->segments[39].corners[0].x);
    EXPECT_EQ(t->segments[0].life, kSkidLife);
    EXPECT_LT(t->segments[2].life, kSkidLife);
}

TEST_F(Skids, AlphaFadesFrom64To0ThenTheSegmentGoes) {
    RunOnGameStack([&] { Skid_Start(t); Skid_Stop(t); });
    RunOnGameStack([&] { Skid_Start(t); });
    Update({10, 0.35f, 10});
    Update({11, 0.35f, 10});
    // Stopped, so the updates below only age the two segments and lay no new ones.
    RunOnGameStack([&] { Skid_Stop(t); });
    struct Row {
        s32 updates;  // since the segment was laid
        s32 alpha;    // -1: no longer drawn
    };
    // Alpha drops by 3.2 an update: 64 - 10 * 3.2 is 32, and after 19 updates the remaining 3.2 is
    // cut to 3. At 20 the segment is still drawn, with alpha 0; one update later it is gone.
    const Row rows[] = {{0, 64}, {10, 32}, {19, 3}, {20, 0}, {21, -1}};
    s32 done = 0;
    for (const Row& r : rows) {
        // The updates are counted from the laying, so done carries over: the second row runs 10,
        // the third only 9 more.
        for (; done < r.updates; done++) Update({11, 0.35f, 10});
        auto l = Draw();
        s32 alpha = -1;
        for (const Gfx& g : l)
            if (g.w0 >> 24 == 0x01) alpha = ReadVtx(g.w1).a;
        EXPECT_EQ(alpha, r.alpha) << r.updates;
    }
    EXPECT_EQ(Active(), 0);
}

TEST_F(Skids, AFullRingIs52CommandsAnd120Vertices) {
    RunOnGameStack([&] { Skid_Start(t); });
    Update({10, 0.35f, 10});
    for (s32 i = 1; i <= 20; i++) Update({10 + 0.5f * i, 0.35f, 10});
    ASSERT_EQ(Active(), 40);
    auto l = Draw();
    // 40 triangles, 4 vertex loads and 8 fixed commands.
    EXPECT_EQ(l.size(), 52u);
    u32 verts = 0, cmds = 0;
    for (const Gfx& g : l)
        if (g.w0 >> 24 == 0x01) {
            u32 n = (g.w0 >> 12) & 0xFF;
            EXPECT_EQ(g.w0 & 0xFF, 2 * n);
            verts += n;
            cmds++;
        }
    EXPECT_EQ(verts, 120u);
    // Triangles share no vertices, so 40 need 120. A load of at most 32 holds ten whole triangles,
    // 30 vertices, which makes four loads.
    EXPECT_EQ(cmds, 4u);
    EXPECT_EQ(l[5].w1, 0xFFFE793Cu);
    // Drawing again changes nothing but the half.
    auto again = Draw();
    // Drawing does not age the marks; only an update does, so a second draw gives a list of the
    // same length.
    EXPECT_EQ(again.size(), 52u);
    RunOnGameStack([&] { Skid_Free(&field); });
    EXPECT_EQ(field.get(), nullptr);
}
}  // namespace
