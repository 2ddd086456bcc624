/*
 * Runs queries against a collision mesh planted in game memory: the cell of a position, faces in a
 * box or radius, the face under a car and line of sight, plus the surface table and the check that
 * refuses a damaged mesh. A test typically describes a mesh, hands it to PlaceMesh and goes on if
 * the check returned 0. Some state outlives a call: the face marks of a query stopped at its cap,
 * the once-per-mesh log line, a car's cached face and the drawing's grid pointer. The order of
 * steps inside a test therefore matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/vehicle/car.h"
#include "game/vehicle/trackmesh.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
using TrackMesh = VehicleData;

Car* NewCar(f32 x, f32 z) {
    Car* car = nullptr;
    RunOnGameStack([&] {
        car = static_cast<Car*>(Mem_Alloc(sizeof(Car)));
        memset(car, 0, sizeof *car);
        // 0 is a valid face id, so a merely cleared car would look as if face 0 had already been
        // found under it, and Car_GetFaceUnder would not search.
        car->faceUnder = kFaceUnderUnknown;
        car->rb.body.state.pos = {x, 0, z};
    });
    return car;
}

std::vector<s32> BoxIds(Vec3f a, Vec3f b, s32 max) {
    // Keeps at least one slot so that data() points at real storage when max is 0, while the query
    // still receives the 0. Slots start at -1, which is no face id, so a slot that was counted but
    // not written fails the comparison.
    std::vector<s32> ids(max > 0 ? max : 1, -1);
    s32 n = 0;
    RunOnGameStack([&] { n = Track_GetCellsInBox(&a, &b, ids.data(), max); });
    ids.resize(n);
    return ids;
}

// One quad over the four cells of a 2 x 2 grid (face 0), then one quad
// inside each cell: (0, 0), (1, 0), (0, 1), (1, 1) as faces 1 to 4.
MeshDesc FourCells() {
    MeshDesc d;
    // Spans 8 to 24 in x and z, so it crosses the cell borders at 16 both ways and is listed in
    // all four cells.
    Mesh_AddQuad(&d, {8, 0, 8}, {24, 0, 8}, {24, 0, 24}, {8, 0, 24}, {0, 1, 0});
    const f32 at[4][2] = {{2, 2}, {18, 2}, {2, 18}, {18, 18}};
    for (const auto& c : at)
        Mesh_AddQuad(&d, {c[0], 0, c[1]}, {c[0] + 4, 0, c[1]}, {c[0] + 4, 0, c[1] + 4}, {c[0], 0, c[1] + 4}, {0, 1, 0});
    Mesh_FitGrid(&d, 16);
    return d;
}
}  // namespace

TEST_F(TrackMesh, TheBuildersMeshesPassTheCheck) {
    for (const MeshDesc& d : {Mesh_Plane(4, 16), Mesh_Ramp(30), Mesh_Wall(), Mesh_Loop(), FourCells()}) {
        PlacedMesh p = PlaceMesh(d);
        EXPECT_EQ(p.checked, 0);
    }
}

// The cell number is column x grid height + row, after clamping on each axis. With 4 columns, 2
// rows and cells of 16 by 32, (17, 0) is column 1, row 0 and gives 1 x 2 + 0 = 2; (1000, -1000)
// clamps to column 3, row 0 and gives 6.
TEST_F(TrackMesh, ObjectGridCellsAreClampedIntoTheGrid) {
    MeshDesc d = Mesh_Plane(4, 16);
    d.coarseW = 4, d.coarseH = 2, d.coarseCellX = 16, d.coarseCellZ = 32;
    ASSERT_EQ(PlaceMesh(d).checked, 0);
    struct Case {
        f32 x, z;
        s32 cell;
    } cases[] = {
        {-5, -5, 0}, {0, 0, 0}, {17, 0, 2}, {0, 33, 1},
        {63.9f, 63.9f, 7},  // last column and row
        {64, 64, 7},        // one past both far edges
        {1000, -1000, 6},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) EXPECT_EQ(Track_GetGridCell(Vec3f{c.x, 0, c.z}), c.cell) << c.x << "," << c.z;
    });
    Car* car = NewCar(40, 40);
    RunOnGameStack([&] { EXPECT_EQ(Car_GetGridCell(car), 5); });
}

// The same clamped cells by column and row, through the drawing's grid
// pointer; a grid that is not the checked mesh's answers 0, 0.
TEST_F(TrackMesh, CoarseCellOfAnObjectIsClampedIntoTheGrid) {
    MeshDesc d = Mesh_Plane(4, 16);
    d.coarseW = 4, d.coarseH = 2, d.coarseCellX = 16, d.coarseCellZ = 32;
    // Shifts the columns: the column is (x + 8) / 16, so x = 7.99 is still column 0, x = 8 starts
    // column 1, and x = 56 would be column 4 and is clamped to 3.
    d.coarseOriginX = -8;
    PlacedMesh p = PlaceMesh(d);
    ASSERT_EQ(p.checked, 0);
    struct Case {
        f32 x, z;
        u8 cx, cz;
    } cases[] = {
        {-8.01f, -0.01f, 0, 0},  // left of and below the grid
        {-8, 0, 0, 0},
        {7.99f, 31.99f, 0, 0},
        {8, 32, 1, 1},
        {55.99f, 63.99f, 3, 1},  // last column and row
        {56, 64, 3, 1},          // one past both far edges
        {5000, 5000, 3, 1},
    };
    u8 cx = 9, cz = 9;
    // With the grid set up this point is cell (1, 1), so an answer of 0, 0 comes from the grid
    // pointer and not from the position.
    Vec3f at = {8, 0, 32};
    RunOnGameStack([&] { Track_PosToCoarseCell(&at, &cx, &cz); });
    EXPECT_EQ(cx, 0);  // no grid set up for drawing yet
    EXPECT_EQ(cz, 0);
    Port_Wr32(At(GameAddr::gTrackMeshGrid), GamePtr<void>::toAddr(p.mesh) + 4);
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            Vec3f pos = {c.x, 100, c.z};
            Track_PosToCoarseCell(&pos, &cx, &cz);
            EXPECT_EQ(cx, c.cx) << c.x << "," << c.z;
            EXPECT_EQ(cz, c.cz) << c.x << "," << c.z;
        }
    });
    Port_Wr32(At(GameAddr::gTrackMeshGrid), GamePtr<void>::toAddr(p.mesh) + 8);
    RunOnGameStack([&] { Track_PosToCoarseCell(&at, &cx, &cz); });
    EXPECT_EQ(cx, 0);
    Port_Wr32(At(GameAddr::gTrackMeshGrid), 0);
}

// Unlike in the object grid, a position outside is not clamped: it gives index -1 and is not
// solid. Inside, the index is column x 4 + row, so x = 63.9 in column 3 gives 3 x 4 + 0 = 12.
// Solid means that the cell lists faces.
TEST_F(TrackMesh, FaceGridCellsEndAtTheGrid) {
    MeshDesc d = Mesh_Plane(2, 16);
    // Stretches the grid to 64 by 64 units over a plane of 32 by 32, which leaves cells that are
    // in range but list no face.
    d.gridW = 4, d.gridH = 4;  // the far cells stay empty
    ASSERT_EQ(PlaceMesh(d).checked, 0);
    struct Case {
        f32 x, z;
        s32 index;
        u8 solid;
    } cases[] = {
        {0, 0, 0, 1},
        {20, 8, 4, 1},         // column 1: 1 x height
        {63.9f, 0, 12, 0},     // last column, no faces
        {64, 0, -1, 0},        // exactly one cell past the last column
        {0, 64, -1, 0},
        {0, 63.9f, 3, 0},
        {-16, 0, -1, 0},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            Vec3f pos = {c.x, 0, c.z};
            EXPECT_EQ(Track_GetCellIndex(c.x, c.z), c.index) << c.x << "," << c.z;
            EXPECT_EQ(Track_IsGridCellSolid(&pos), c.solid) << c.x << "," << c.z;
        }
        s32 cx = 0, cz = 0;
        // The quotient is cut toward zero: -40 / 16 = -2.5 gives -2, where rounding down would
        // give -3. 100 / 16 = 6.25 gives 6, past the last row, so a caller has to check the range
        // itself.
        Track_PosToCell(&cx, &cz, -40, 100);  // not clamped
        EXPECT_EQ(cx, -2);
        EXPECT_EQ(cz, 6);
    });
}

TEST_F(TrackMesh, AFaceInFourCellsIsCollectedOnce) {
    ASSERT_EQ(PlaceMesh(FourCells()).checked, 0);
    // Face 0 is listed in four cells yet comes back once, because the query first marks faces in a
    // bitmap and then reads out the marks. That also puts the ids in ascending order, whatever the
    // order of the cells.
    EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, 128), (std::vector<s32>{0, 1, 2, 3, 4}));
    // The box given corner first or last, and cells past the grid, alike.
    EXPECT_EQ(BoxIds({31, 0, 31}, {0, 0, 0}, 128), (std::vector<s32>{0, 1, 2, 3, 4}));
    std::vector<s32> ids(8);
    s32 n = 0;
    // The cells are given as first column, first row, last column, last row; -1 to 5 is cut to the
    // grid's 0 to 1.
    RunOnGameStack([&] { Track_CollectCellItems(ids.data(), &n, 8, -1, -1, 5, 5); });
    EXPECT_EQ(n, 5);
    // A box wholly outside the grid collects the border cell nearest to it.
    EXPECT_EQ(BoxIds({100, 0, -100}, {120, 0, -90}, 128), (std::vector<s32>{0, 2}));
    // The first row, 1, is greater than the last, 0, so no cell is visited. n still holds 5 from
    // the call above, so the 0 shows that the call sets the count instead of adding to it.
    RunOnGameStack([&] { Track_CollectCellItems(ids.data(), &n, 8, 0, 1, 1, 0); });
    EXPECT_EQ(n, 0);  // rows given the wrong way round
}

TEST_F(TrackMesh, ACappedQueryStopsAtItsMaximum) {
    ASSERT_EQ(PlaceMesh(FourCells()).checked, 0);
    struct Case {
        s32 max;
        std::vector<s32> ids;
    } cases[] = {
        {0, {}}, {1, {0}}, {4, {0, 1, 2, 3}}, {5, {0, 1, 2, 3, 4}}, {6, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Drops the marks a capped case leaves behind, so that each maximum is tried on its own.
        RunOnGameStack([] { Track_ClearCellBitmap(); });
        EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, c.max), c.ids) << c.max;
    }
    // The faces a stopped query left marked come with the next one, once.
    EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, 3), (std::vector<s32>{0, 1, 2}));
    EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, 128), (std::vector<s32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, 128), (std::vector<s32>{0, 1, 2, 3, 4}));
}

// A query that leaves faces out at its cap says so once per mesh; one that
// takes every face, even at exactly the cap, says nothing.
TEST_F(TrackMesh, AQueryThatDropsFacesSaysSoOncePerMesh) {
    const char* kLine = "track: a query found more than";
    ASSERT_EQ(PlaceMesh(FourCells()).checked, 0);
    {
        LogCapture log;
        EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, 5).size(), 5u);  // five faces, cap five
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, kLine), 0u) << text;
    }
    {
        LogCapture log;
        EXPECT_EQ(BoxIds({0, 0, 0}, {31, 0, 31}, 4).size(), 4u);
        // Clears the leftover marks, then drops faces again with another cap: there is still one
        // line, the one naming the first cap of 4.
        RunOnGameStack([] { Track_ClearCellBitmap(); });
        BoxIds({0, 0, 0}, {31, 0, 31}, 2);
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, "track: a query found more than 4 faces; the rest are left out"), 1u) << text;
        EXPECT_EQ(CountOf(text, kLine), 1u) << text;
    }
    {
        // A new mesh is a new cause.
        ASSERT_EQ(PlaceMesh(FourCells()).checked, 0);
        LogCapture log;
        RunOnGameStack([] { Track_ClearCellBitmap(); });
        BoxIds({0, 0, 0}, {31, 0, 31}, 1);
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, kLine), 1u) << text;
    }
}

// The radius query works by cells, not by distance. The box around the centre spans x 3.5 to 8.5,
// yet the quad from x 12 to 16 is returned too, because cell 0 lists it. The normal of a 30 degree
// ramp rising along x is (-sin 30, cos 30) = (-0.5, 0.866).
TEST_F(TrackMesh, FacesInRadiusAreExpandedWithNormalAndSurface) {
    ASSERT_EQ(PlaceMesh(Mesh_Ramp(30)).checked, 0);
    RunOnGameStack([] {
        Surface_InitTable(4);
        // Added first so that the ramp's texture gets index 1: textures are numbered in the order
        // they are added.
        Surface_AddTexture(2009);  // texture 0: surface 1
        Surface_AddTexture(2001);  // texture 1, the ramp's: surface 2
        Poly polys[kFacesInRadiusMax];
        Vec3f centre = {6, 0, 2};
        s32 n = Track_GetFacesInRadius(&centre, 2.5f, polys);
        ASSERT_EQ(n, 4);  // the box lies in cell 0, which lists the quads from x 0 to 16
        for (s32 i = 0; i < n; i++) {
            EXPECT_EQ(polys[i].surface, 2);
            EXPECT_EQ(polys[i].count, 4);
            EXPECT_NEAR(polys[i].normal.x, -0.5f, 1e-6f);
            EXPECT_NEAR(polys[i].normal.y, std::sqrt(3.0f) / 2, 1e-6f);
        }
        // The first quad of the ramp in face order.
        EXPECT_EQ(polys[0].v[0].x + polys[0].v[1].x + polys[0].v[2].x + polys[0].v[3].x, 0 + 0 + 4 + 4);
        // Expanding again gives the same normal (its floats are converted once).
        Poly again;
        Track_GetFace(&again, 0);
        EXPECT_EQ(again.normal.y, polys[0].normal.y);
        Surface_FreeTable();
    });
}

// faceUnder holds one of three things: unknown, which makes the next call search; none, the kept
// result of a search that found nothing; or a face id. Setting it to unknown by hand stands for
// the start of a new tick.
TEST_F(TrackMesh, FaceUnderACarIsSearchedOncePerTick) {
    PlacedMesh p = PlaceMesh(Mesh_Plane(4, 16));
    ASSERT_EQ(p.checked, 0);
    Car* car = NewCar(20, 20);
    RunOnGameStack([&] {
        TrackFace* f = Car_GetFaceUnder(car);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(car->faceUnder, 5);  // column 1, row 1 of the plane's quads
        car->rb.body.state.pos = {200, 0, 200};
        EXPECT_EQ(Car_GetFaceUnder(car), f);  // cached for the tick
        car->faceUnder = kFaceUnderUnknown;
        EXPECT_EQ(Car_GetFaceUnder(car), nullptr);  // off the grid
        EXPECT_EQ(car->faceUnder, kFaceUnderNone);
        car->rb.body.state.pos = {20, 0, 20};
        EXPECT_EQ(Car_GetFaceUnder(car), nullptr);  // none, until the next tick
    });
}

TEST_F(TrackMesh, FaceUnderTakesTheFirstListedFace) {
    MeshDesc d;
    // A bridge (listed first) over the road: the test is in plan only.
    Mesh_AddQuad(&d, {0, 10, 4}, {16, 10, 4}, {16, 10, 12}, {0, 10, 12}, {0, 1, 0});
    Mesh_AddQuad(&d, {0, 0, 0}, {16, 0, 0}, {16, 0, 16}, {0, 0, 16}, {0, 1, 0});
    MeshFace empty = {};
    d.faces.push_back(empty);  // no vertices: under anything in its cell
    Mesh_FitGrid(&d, 16);
    ASSERT_EQ(PlaceMesh(d).checked, 0);
    Car* onBridge = NewCar(8, 8);
    // z = 14 is past the bridge's edge at 12 but still on the road, so the search goes on to face
    // 1.
    Car* beside = NewCar(8, 14);
    RunOnGameStack([&] {
        Car_GetFaceUnder(onBridge);
        Car_GetFaceUnder(beside);
        EXPECT_EQ(onBridge->faceUnder, 0);
        EXPECT_EQ(beside->faceUnder, 1);
    });
    // With the vertex-less face first, it is the face under every car of the cell.
    MeshDesc e;
    e.faces.push_back(empty);
    Mesh_AddQuad(&e, {0, 0, 0}, {16, 0, 0}, {16, 0, 16}, {0, 0, 16}, {0, 1, 0});
    Mesh_FitGrid(&e, 16);
    ASSERT_EQ(PlaceMesh(e).checked, 0);
    Car* car = NewCar(15, 1);
    RunOnGameStack([&] {
        EXPECT_NE(Car_GetFaceUnder(car), nullptr);
        EXPECT_EQ(car->faceUnder, 0);
    });
}

// The answer is 1 for a blocked line and 0 for a clear one. The wall stands at x = 32, is lower
// than 10 and blocks from both sides, but a line that starts exactly on it is not blocked.
TEST_F(TrackMesh, LineOfSight) {
    struct Case {
        const char* name;
        bool seeThrough;
        Vec3f from, to;
        s32 blocked;
    } cases[] = {
        {"through the wall", false, {10, 4, 32}, {50, 4, 32}, 1},
        {"back through the wall", false, {50, 4, 20}, {10, 4, 40}, 1},
        {"through a see-through wall", true, {10, 4, 32}, {50, 4, 32}, 0},
        {"short of the wall", false, {10, 4, 32}, {30, 4, 32}, 0},
        {"over the wall", false, {10, 10, 32}, {50, 10, 32}, 0},
        {"starting on the wall", false, {32, 4, 32}, {50, 4, 32}, 0},
        {"down into the floor", false, {5, 4, 5}, {6, -1, 6}, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(PlaceMesh(Mesh_Wall(c.seeThrough)).checked, 0);
        s32 r = -1;
        RunOnGameStack([&] { r = Track_LineOfSight(&c.from, &c.to); });
        EXPECT_EQ(r, c.blocked) << c.name;
    }
}

TEST_F(TrackMesh, LoopRoadBetweenWalls) {
    ASSERT_EQ(PlaceMesh(Mesh_Loop()).checked, 0);
    RunOnGameStack([] {
        // The road is a ring of radius about 90 around the origin: across is on its far side,
        // along is a little further on the same stretch.
        Vec3f a = {90, 1, 0}, across = {-90, 1, 0}, along = {89, 1, 8};
        EXPECT_EQ(Track_LineOfSight(&a, &across), 1);  // the inner walls stand between
        EXPECT_EQ(Track_LineOfSight(&a, &along), 0);
        Poly polys[kFacesInRadiusMax];
        EXPECT_GT(Track_GetFacesInRadius(&a, 2.5f, polys), 0);
    });
    Car* car = NewCar(90, 1);
    RunOnGameStack([&] {
        TrackFace* f = Car_GetFaceUnder(car);
        // ASSERT returns from the lambda, not from the test, which is enough here because f is not
        // used outside it.
        ASSERT_NE(f, nullptr);
        EXPECT_GT(f->normal.y, 0.99f);  // the road, not a wall
    });
}

// Textures take slots in the order they are added. A key that is not found still uses up a slot,
// with type 0, which is why 2010 lands in slot 2. Slots out of range answer 0, and so does slot 0
// once the table is freed.
TEST_F(TrackMesh, SurfaceTableAndGrip) {
    LogCapture log;
    RunOnGameStack([] {
        Surface_InitTable(3);
        Surface_AddTexture(2001);   // surface 2
        Surface_AddTexture(31337);  // not in the keys: 0
        Surface_AddTexture(2010);   // -3, sign-extended
        Surface_AddTexture(2002);   // a fourth: refused
        EXPECT_EQ(gSurfaceCount, 3);
        EXPECT_EQ(Surface_GetType(0), 2);
        EXPECT_EQ(Surface_GetType(1), 0);
        EXPECT_EQ(Surface_GetType(2), -3);
        EXPECT_EQ(Surface_GetType(3), 0);
        EXPECT_EQ(Surface_GetType(-1), 0);
        Surface_FreeTable();
        EXPECT_EQ(Surface_GetType(0), 0);
    });
    EXPECT_EQ(CountOf(log.text(), "track: surface table full"), 1u);
    struct Case {
        s32 type;
        f32 restitution, grip;
    } cases[] = {
        {0, 0.1f, 1.25f}, {1, 0.1f, 1.25f}, {2, 0.1f, 0.65f}, {3, 0.1f, 0.95f}, {4, 0.1f, 0.8f},
        {5, 0.1f, 1.1f}, {6, 0.25f, 1.1f}, {7, 0.1f, 0.95f}, {8, 0.1f, 1.1f}, {9, 0.1f, 1.25f},
        {10, 0.1f, 1.1f}, {11, 0.1f, 1.25f}, {-3, 0.1f, 1.25f},
    };
    RunOnGameStack([&] {
        // Type 6 is the one case with a restitution of 0.25. Types 11 and -3 get the same values
        // as type 0, and the type is handed back unchanged.
        for (const Case& c : cases) {
            SurfaceGrip g;
            Surface_GetGrip(c.type, &g);
            EXPECT_EQ(g.restitution, c.restitution) << c.type;
            EXPECT_EQ(g.grip, c.grip) << c.type;
            EXPECT_EQ(g.grip2, c.grip) << c.type;
            EXPECT_EQ(g.type, c.type);
        }
    });
}

TEST_F(TrackMesh, SurfaceKeysWithoutAnEndRowStopAtTheDataSegment) {
    CartVehicleData data = Cart_DefaultVehicleData();
    data.surfaceKeys.push_back({2011, 4});  // where the end row was
    // Without an end row, nothing in the table stops the search for a missing key, so it has to
    // end at the data segment's limit and answer 0. Key 2011, put where the end row was, must
    // still be found.
    data.endRow = false;
    PlantVehicleData(data);
    RunOnGameStack([] {
        Surface_InitTable(2);
        Surface_AddTexture(2011);
        Surface_AddTexture(0x7FFF0000);
        EXPECT_EQ(Surface_GetType(0), 4);
        EXPECT_EQ(Surface_GetType(1), 0);
        Surface_FreeTable();
    });
}

TEST_F(TrackMesh, TrackScaleInARaceOnly) {
    MeshDesc d = Mesh_Plane(2, 16);
    d.trackScale = 2.5f;
    PlacedMesh p = PlaceMesh(d);
    Port_Wr32(At(GameAddr::gTrackMeshGrid), GamePtr<void>::toAddr(p.mesh) + 4);
    f32 inRace = 0, outside = 0;
    RunOnGameStack([&] {
        inRace = Track_GetScale();
        // PlaceMesh left kind at 2, a race scene. With 1 the mesh is still in place, but its 2.5
        // is passed over for 1.
        gGame->kind = 1;
        outside = Track_GetScale();
    });
    EXPECT_EQ(inRace, 2.5f);
    EXPECT_EQ(outside, 1.0f);
}

namespace {
// One way to spoil a valid mesh. The edit changes the built bytes before they are planted, and the
// reason is a piece of the log text that must then appear.
struct Damage {
    const char* name;
    void (*edit)(MeshBlock*);
    const char* reason;  // nullptr: still accepted
};
// The case being run. PlaceMesh takes a plain function pointer, which a capturing lambda cannot
// convert to, so the edit finds its case through this variable.
const Damage* sDamage;

// Byte offset of the first face in the block. The cases add 6 to reach a vertex index, 12 and 16
// for parts of the normal, and 20 for the vertex count.
u32 Face0(const MeshBlock& b) { return b.facesOffset; }
}  // namespace

TEST_F(TrackMesh, DamagedMeshesAreRefusedWithTheirReason) {
    // Several limits are tried on both sides: vertex index 63 passes and 64 fails. The cell table
    // has 16 entries of 2 bytes, so it fits at size - 32 but not 2 bytes later; where it just
    // fits, the check goes on and fails on the bytes there, read as spans. Face id 16383 passes
    // the id limit and fails on the array bounds instead.
    static const Damage cases[] = {
        {"face grid 0 wide", [](MeshBlock* b) { b->writer().u16at(48, 0); }, "the face grid has no cells"},
        {"object grid 0 high", [](MeshBlock* b) { b->writer().u8at(5, 0); }, "the object grid has no cells"},
        {"face cell size 0", [](MeshBlock* b) { b->writer().u16at(62, 0); }, "a face cell size is 0"},
        {"face scale 0", [](MeshBlock* b) { b->writer().f32at(52, 0); }, "a scale is not a positive number"},
        {"face scale NaN", [](MeshBlock* b) { b->writer().u32at(52, 0x7FC00000); }, "a scale is not a positive number"},
        {"track scale negative", [](MeshBlock* b) { b->writer().f32at(16, -1); }, "a scale is not a positive number"},
        {"object cell infinite", [](MeshBlock* b) { b->writer().u32at(28, 0x7F800000); },
         "an object cell size is not a positive number"},
        {"cell table before the block", [](MeshBlock* b) { b->writer().u32at(80, b->base - 2); },
         "the cell table lies outside the block"},
        {"cell table one past the block's room",
         [](MeshBlock* b) { b->writer().u32at(80, b->base + u32(b->bytes.size()) - 2 * 16 + 2); },
         "the cell table lies outside the block"},
        {"cell table ending at the block's end",
         [](MeshBlock* b) { b->writer().u32at(80, b->base + u32(b->bytes.size()) - 2 * 16); }, "a cell's span"},
        {"span index past the block", [](MeshBlock* b) { b->writer().u16at(b->cellSpanOffset, 60000); },
         "a cell's span lies outside the block"},
        {"span running past the block", [](MeshBlock* b) { b->writer().u16at(b->spansOffset + 2, 60000); },
         "a cell's face ids lie outside the block"},
        {"misaligned face array", [](MeshBlock* b) { b->writer().u32at(92, b->base + b->facesOffset + 2); },
         "a face lies outside the block"},
        {"face id 16384", [](MeshBlock* b) { b->writer().u16at(b->faceIdsOffset, 16384); }, "a face id is 16384 or more"},
        {"face id 16383", [](MeshBlock* b) { b->writer().u16at(b->faceIdsOffset, 16383); }, "a face lies outside the block"},
        {"5 vertices", [](MeshBlock* b) { b->writer().u8at(Face0(*b) + 20, 5); }, "a face has more than 4 vertices"},
        {"vertex index past the block", [](MeshBlock* b) { b->writer().u16at(Face0(*b) + 6, 5000); },
         "a vertex index lies outside the block"},
        {"the last vertex", [](MeshBlock* b) { b->writer().u16at(Face0(*b) + 6, 63); }, nullptr},
        {"one past the last vertex", [](MeshBlock* b) { b->writer().u16at(Face0(*b) + 6, 64); },
         "a vertex index lies outside the block"},
        {"NaN normal", [](MeshBlock* b) { b->writer().u32at(Face0(*b) + 12, 0x7FC00000); }, "a face normal is not finite"},
        {"infinite normal", [](MeshBlock* b) { b->writer().u32at(Face0(*b) + 16, 0xFF800000); }, "a face normal is not finite"},
    };
    for (const Damage& c : cases) {
        sDamage = &c;
        LogCapture log;
        // A 4 x 4 plane of 16 quads: 16 cells, 16 ids, 64 vertices.
        PlacedMesh p = PlaceMesh(Mesh_Plane(4, 16), [](MeshBlock* b) { sDamage->edit(b); });
        std::string text = log.text();
        if (!c.reason) {
            EXPECT_EQ(p.checked, 0) << c.name << ": " << text;
            continue;
        }
        EXPECT_EQ(p.checked, -1) << c.name;
        // One line in total: the check reports the first fault it meets and stops.
        EXPECT_EQ(CountOf(text, "track: "), 1u) << c.name << ": " << text;
        EXPECT_EQ(CountOf(text, c.reason), 1u) << c.name << ": " << text;
    }
}

TEST_F(TrackMesh, ARefusedMeshAnswersAsAnEmptyGrid) {
    PlacedMesh p = PlaceMesh(Mesh_Plane(4, 16), [](MeshBlock* b) { b->writer().u16at(b->faceIdsOffset, 16384); });
    ASSERT_EQ(p.checked, -1);
    Car* car = NewCar(20, 20);
    RunOnGameStack([&] {
        // The plane has faces here. On an accepted mesh this position is in cell 1 x 4 + 1 = 5 and
        // the line drops through the floor, so the empty answers below come from the refusal.
        Vec3f at = {20, 5, 20}, below = {20, -5, 20};
        Poly polys[kFacesInRadiusMax];
        EXPECT_EQ(Track_GetCellIndex(20, 20), -1);
        EXPECT_EQ(Track_GetGridCell(at), -1);
        EXPECT_EQ(Track_IsGridCellSolid(&at), 0);
        EXPECT_EQ(Track_GetFacesInRadius(&at, 2.5f, polys), 0);
        EXPECT_EQ(Car_GetFaceUnder(car), nullptr);
        EXPECT_EQ(Track_LineOfSight(&at, &below), 0);
        // A record too short for its own header.
        EXPECT_EQ(Track_CheckMesh(p.mesh, p.mesh, sizeof(TrackCollisionMesh) - 1), -1);
    });
}
