// The headlights' vertex grid and the lighting of track vertices: cells
// hold their own vertices contiguously, a light brightens only within its
// reach, gives back exactly what it took and never lights more than its
// list holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "game/scene/car_light.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/shadow.h"
#include "game/scene/vertex_grid.h"
#include "src/mem/mem.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/scene/scene_kit.h"

namespace {
struct V {
    s16 x, y, z;
    u8 r, g, b;
};

class Headlights : public GameHeap {
protected:
    TrackVtx* verts = nullptr;
    s32 count = 0;
    GamePtr<VertexGrid> grid;
    GamePtr<CarLight> light;

    // The vertices in the heap and a grid over them as the track's
    // relocation builds it (every index, then sorted into cells).
    void Build(const std::vector<V>& vs, s32 nx = 100, s32 nz = 100) {
        count = s32(vs.size());
        RunOnGameStack([&] { verts = static_cast<TrackVtx*>(Mem_Alloc(u32(16 * count))); });
        ASSERT_NE(verts, nullptr);
        for (s32 i = 0; i < count; i++) verts[i] = {vs[i].x, vs[i].y, vs[i].z, 0, 0, 0, vs[i].r, vs[i].g, vs[i].b, 255};
        RunOnGameStack([&] {
            Grid_Create(&grid, count, nx, nz);
            for (s32 i = 0; i < count; i++) Grid_AddItem(grid, u16(i));
            Grid_BuildCellsXZ(grid, verts);
            CarLight_Create(&light);
        });
        ASSERT_TRUE(grid);
        ASSERT_TRUE(light);
    }
    // The light point at (x, z): the car 20 units behind it, facing +x.
    void Shine(f32 x, f32 z, s32 times = 1, s32 update = 1) {
        MtxF m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x - 20, 0, z, 1}};
        RunOnGameStack([&] {
            for (s32 i = 0; i < times; i++) Light_UpdateVertexColors(light, grid, verts, m, update);
        });
    }
    std::vector<u32> Colours() const {
        std::vector<u32> c;
        for (s32 i = 0; i < count; i++) c.push_back(u32(verts[i].r) << 16 | u32(verts[i].g) << 8 | verts[i].b);
        return c;
    }
    s32 CellOf(s32 v) const {
        s32 cx, cz;
        Grid_PosToCell(grid, verts[v].x, verts[v].z, &cx, &cz);
        return cx + grid->nx * cz;
    }
    // Every cell's vertices are all in the light's list or none is.
    void ExpectWholeCells() const {
        std::set<s32> lit;
        for (s32 i = 0; i < light->curCount; i++) lit.insert(light->cur[i].vertex);
        EXPECT_EQ(s32(lit.size()), light->curCount) << "a vertex listed twice";
        std::map<s32, std::pair<s32, s32>> perCell;  // lit, all
        for (s32 v = 0; v < count; v++) {
            auto& p = perCell[CellOf(v)];
            p.second++;
            if (lit.count(v)) p.first++;
        }
        for (auto& [cell, p] : perCell)
            EXPECT_TRUE(p.first == 0 || p.first == p.second) << "cell " << cell << " lit " << p.first << " of " << p.second;
    }
};

std::vector<V> Lattice(s32 n, s16 step, u8 grey = 40) {
    std::vector<V> vs;
    for (s32 z = 0; z < n; z++)
        for (s32 x = 0; x < n; x++) vs.push_back({s16(x * step), 0, s16(z * step), grey, grey, grey});
    return vs;
}

std::vector<V> RandomSet(u32 seed, s32 n, s16 span) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<s32> pos(-span, span), col(0, 255);
    std::vector<V> vs;
    for (s32 i = 0; i < n; i++)
        vs.push_back({s16(pos(rng)), s16(pos(rng) / 8), s16(pos(rng)), u8(col(rng)), u8(col(rng)), u8(col(rng))});
    return vs;
}

TEST_F(Headlights, CellsHoldTheirOwnVerticesContiguously) {
    struct Case {
        const char* name;
        std::vector<V> vs;
        s32 nx, nz;
    } cases[] = {
        {"lattice 10x10", Lattice(10, 10), 100, 100},
        {"one vertex", {{5, 0, -7, 1, 2, 3}}, 100, 100},
        {"random 500", RandomSet(1, 500, 3000), 100, 100},
        {"random 2000 on 7x3", RandomSet(2, 2000, 30000), 7, 3},
        {"all in one spot", std::vector<V>(50, V{3, 0, 3, 0, 0, 0}), 100, 100},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHeapReset();
        Build(c.vs, c.nx, c.nz);
        std::vector<s32> seen(count, 0);
        s32 total = 0;
        for (s32 cz = 0; cz < grid->nz; cz++)
            for (s32 cx = 0; cx < grid->nx; cx++) {
                const GridCell& cell = grid->cells[cx + grid->nx * cz];
                EXPECT_EQ(cell.start, total) << "cells follow each other in index order";
                for (s32 i = 0; i < cell.count; i++) {
                    s32 v = grid->items[cell.start + i];
                    seen[v]++;
                    EXPECT_EQ(CellOf(v), cx + grid->nx * cz) << "vertex " << v;
                }
                total += cell.count;
            }
        EXPECT_EQ(total, count);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count) << "every vertex exactly once";
        // Every vertex lies inside the grid: the bounds are inclusive-exclusive.
        for (s32 v = 0; v < count; v++) {
            EXPECT_GE(verts[v].x, grid->minX);
            EXPECT_LT(verts[v].x, grid->maxX);
        }
    }
}

TEST_F(Headlights, BrightensWithinReachByDistanceAndLeavesTheRest) {
    // Vertices along x at y 0: the light at (50, 0, 50) on a 10-unit lattice.
    Build(Lattice(10, 10));
    Shine(50, 50);
    auto at = [&](s32 x, s32 z) { return verts[z * 10 + x].r; };
    EXPECT_EQ(at(5, 5), 255) << "under the light: +255";
    EXPECT_EQ(at(6, 5), 40 + 191) << "10 away: 255 - 255 * 100 / 400 = 191.25";
    EXPECT_EQ(at(6, 6), 40 + 127) << "sqrt 200 away: 127.5";
    EXPECT_EQ(at(7, 5), 40) << "exactly at the reach: nothing added";
    EXPECT_EQ(at(7, 6), 40) << "inside a lit cell but beyond the reach: kept";
    EXPECT_EQ(at(0, 0), 40) << "outside the range";
    EXPECT_GT(light->curCount, 0);
    EXPECT_FLOAT_EQ(light->pos.x, 50.0f);
    ExpectWholeCells();
}

// The car moves in world units, the track's vertices lie at the track's
// scale: the light point and its reach are the car's times the scale.
TEST_F(Headlights, AtTrackScaleTwoTheLightFallsWhereTheScaledCarIs) {
    PlantRaceScene();
    u8* mesh = nullptr;
    RunOnGameStack([&] { mesh = static_cast<u8*>(Mem_Alloc(0x40)); });
    ASSERT_NE(mesh, nullptr);
    const f32 two = 2.0f;
    u32 bits;
    std::memcpy(&bits, &two, 4);
    Port_Wr32(mesh + 0x10, bits);  // the mesh's track scale
    gTrackMeshGrid = mesh + 4;
    Build(Lattice(10, 10, 0));
    Shine(25, 25);  // the light 2 x (25, 25) = (50, 50), its reach 40
    auto at = [&](s32 x, s32 z) { return verts[z * 10 + x].r; };
    EXPECT_FLOAT_EQ(light->pos.x, 50.0f);
    EXPECT_FLOAT_EQ(light->pos.z, 50.0f);
    EXPECT_EQ(at(5, 5), 255) << "under the light";
    EXPECT_EQ(at(6, 5), 239) << "10 away of a reach of 40: 255 - 255 * 100 / 1600";
    EXPECT_EQ(at(7, 5), 191) << "20 away: 255 - 255 * 400 / 1600";
    EXPECT_EQ(at(9, 5), 0) << "at the reach";
    EXPECT_EQ(at(2, 2), 0) << "where the unscaled car would shine";
    gTrackMeshGrid = nullptr;
}

TEST_F(Headlights, AStillLightAddsOnceAndMovingAwayRestoresExactly) {
    for (u32 seed : {3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        GameHeapReset();
        Build(RandomSet(seed, 1500, 200));
        const std::vector<u32> unlit = Colours();
        Shine(10, -20);
        const std::vector<u32> once = Colours();
        EXPECT_NE(once, unlit);
        Shine(10, -20, 100);
        EXPECT_EQ(Colours(), once) << "repeated updates recompute from the unlit colours";
        // Step across the set, then far away: every vertex as it was.
        for (f32 x = -200; x <= 200; x += 7) Shine(x, x / 2);
        ExpectWholeCells();
        Shine(5000, 5000);
        EXPECT_EQ(Colours(), unlit);
        EXPECT_EQ(light->curCount, 0);
    }
}

TEST_F(Headlights, RangeClampsToTheGridEdges) {
    Build(Lattice(10, 10));
    struct Case {
        f32 x, z;
        s32 x0, x1, z0, z1;
    } cases[] = {
        {0, 0, 0, 21, 0, 21},        // below the low edges: cell 0
        {90, 90, 76, 99, 76, 99},    // past the high edges: the last cell
        {-500, 45, 0, -527, 27, 71},  // wholly off to the left: an empty walk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        Shine(c.x, c.z);
        EXPECT_EQ(light->x0, c.x0);
        EXPECT_EQ(light->x1, c.x1);
        EXPECT_EQ(light->z0, c.z0);
        EXPECT_EQ(light->z1, c.z1);
    }
}

TEST_F(Headlights, NeverLightsMoreThanTheListHoldsAndStillRestores) {
    // A 40 x 40 lattice at 1 unit: some 1,250 vertices in reach.
    Build(Lattice(40, 1));
    const std::vector<u32> unlit = Colours();
    for (f32 x : {20.0f, 21.0f, 19.5f, 30.0f, 8.0f}) {
        Shine(x, 20);
        EXPECT_LE(light->curCount, kLitVertsMax);
        EXPECT_GT(light->curCount, 600);
        ExpectWholeCells();
        // Nothing outside the list carries light.
        std::set<s32> lit;
        for (s32 i = 0; i < light->curCount; i++) lit.insert(light->cur[i].vertex);
        for (s32 v = 0; v < count; v++) {
            if (!lit.count(v)) {
                EXPECT_EQ(verts[v].r, 40) << "vertex " << v;
            }
        }
    }
    Shine(1000, 1000);
    EXPECT_EQ(Colours(), unlit);
}

TEST_F(Headlights, ACellFitsOnlyWhole) {
    // One cell of n vertices in one spot under the light.
    for (s32 n : {699, 700, 701}) {
        SCOPED_TRACE(n);
        GameHeapReset();
        std::vector<V> vs(n, V{0, 0, 0, 10, 20, 30});
        Build(vs);
        Shine(0, 0);
        EXPECT_EQ(light->curCount, n <= 700 ? n : 0);
        EXPECT_EQ(verts[0].r, n <= 700 ? 255 : 10);
    }
}

TEST_F(Headlights, AGridPastItsCapacityRefusesItems) {
    LogCapture log;
    RunOnGameStack([&] {
        Grid_Create(&grid, 2, 4, 4);
        for (u16 i = 0; i < 5; i++) Grid_AddItem(grid, i);
    });
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->count, 2);
    EXPECT_EQ(CountOf(log.text(), "scene: vertex grid full"), 1u);
    RunOnGameStack([&] { Grid_Free(&grid); });
    EXPECT_FALSE(grid);
}
}  // namespace
