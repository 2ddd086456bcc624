// Computer drivers on circuits: lane drift and clamps, the segment ahead,
// branches on the synthetic loop, room for a player, the line-up lane and
// the back-up aim.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/race/ai_path.h"
#include "game/race/path.h"
#include "game/race/progress.h"
#include "game/vehicle/physics.h"
#include "src/res.h"
#include "tests/kit/log_capture.h"
#include "tests/race/ai_kit.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/track.h"

namespace {
class AiPath : public AiScene {
protected:
    // Segment info for the race's main loop: one speed limit, one lane row.
    SegmentInfo* info(s32 limit = 30, s32 row = 0) {
        SegmentInfo* si = nullptr;
        const s32 n = race->nodeCount;
        OnGame([&] { si = static_cast<SegmentInfo*>(Mem_Alloc(u32(n) * sizeof(SegmentInfo))); });
        for (s32 i = 0; i < n; i++) si[i] = {limit, row};
        race->nodeInfo = si;
        return si;
    }
    // One think of the lane update with the jitter entry `draw`.
    void laneThink(Car* car, s32 draw) {
        gRandSeed = SeedForDraw(draw, 100);
        OnGame([&] { Ai_UpdateLaneOffset(car); });
    }
};

TEST_F(AiPath, LaneDriftByWanderAndState) {
    straightPath(8);
    info();
    Car* car = aiCar(0, 5, 0);
    // Jitter entries: 0 is 0, 50 is +1, 65 is -1, 80 is +2, 90 is -2.
    struct Row {
        s32 state;
        f32 wander;
        s32 lane, draw, want;
        const char* what;
    } rows[] = {
        {7, 0, 14, 80, 10, "no wander: the centre lane"},
        {12, 0, 3, 50, 10, "finished: the centre lane"},
        {9, 0, 14, 80, 14, "making room, no wander: no random change"},
        {7, 0.5f, 14, 50, 17, "0.5 x (10 - 14) = -2 made positive: 1 + 14 + 2"},
        {7, 0.5f, 14, 65, 11, "the same drift made negative: -1 + 14 - 2"},
        {7, 0.5f, 14, 0, 16, "a draw of 0 counts as positive"},
        {12, 0.5f, 14, 50, 10, "finished: the centre lane whatever the wander"},
        {8, 1, 12, 90, 10, "lining up: the draw alone"},
        {7, 1, 18, 80, 19, "2 + 18 + 8 = 28 is clamped"},
        {7, 0.1f, 1, 90, 0, "-2 + 1 - 0.9 is clamped"},
        {8, 1, 18, 50, 19, "19 is kept"},
        {8, 1, 19, 50, 19, "20 is clamped"},
        {8, 1, 1, 65, 0, "0 is kept"},
        {8, 1, 0, 65, 0, "-1 is clamped"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ai(car)->state = r.state, ai(car)->wander = r.wander, ai(car)->lane = r.lane;
        laneThink(car, r.draw);
        EXPECT_EQ(ai(car)->lane, r.want);
    }
}

TEST_F(AiPath, TheAimIsTheLanePointOfTheSegmentAhead) {
    // Along +x: segment i lies across x = 10 i from (10 i, 8) to (10 i, -8);
    // the rows place lane 3 at 20 % and lane 10 at 50 % from the first point.
    straightPath(8);
    info();
    Car* car = aiCar(0, 5, 0);
    car->seg = 0;
    ai(car)->state = 9, ai(car)->wander = 0, ai(car)->lane = 3;
    laneThink(car, 0);
    EXPECT_EQ(ai(car)->nodeAhead, 2);  // the walk wraps past 7 back to 0, moved two on
    EXPECT_FLOAT_EQ(ai(car)->aim.x, 20);
    EXPECT_FLOAT_EQ(ai(car)->aim.z, 8 - 16 * 0.2f);
    EXPECT_EQ(ai(car)->aimSide, -1.0f);  // to the left of +x
}

TEST_F(AiPath, TheSegmentAheadIsNeverTheCarsOwnOrItsNeighbour) {
    struct Row {
        std::vector<Seg> path;
        s32 seg;
        f32 x;
        s32 want;
        const char* what;
    } rows[] = {
        {{{0, 8, 0, -8}, {10, 8, 10, -8}, {10, 30, 26, 30}, {30, 8, 30, -8}}, 0, 5, 2,
         "the walk stops at 2: kept"},
        {{{0, 8, 0, -8}, {-10, 8, -10, -8}, {20, 8, 20, -8}, {30, 8, 30, -8}}, 0, 5, 3,
         "the next segment lies behind: moved two on"},
        {{{-20, 8, -20, -8}, {10, 8, 10, -8}, {20, 8, 20, -8}, {30, 8, 30, -8}}, 3, 35, 2,
         "across the loop's seam: moved two on"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RaceSceneReset();
        race = Race_Get();
        setPath(r.path);
        Car* car = aiCar(0, r.x, 0);
        car->seg = r.seg;
        s32 got = -1;
        OnGame([&] { got = Ai_FindNodeAhead(car); });
        EXPECT_EQ(got, r.want);
    }
}

TEST_F(AiPath, AnIndexOutsideTheLoadedPathLeavesTheAim) {
    straightPath(8);
    info();
    Car* car = aiCar(0, 5, 0);
    ai(car)->aim = {1, 2, 3};
    ai(car)->aimSide = 1;
    for (s32 seg : {99, -50}) {
        SCOPED_TRACE(seg);
        car->seg = seg;
        ai(car)->state = 7;
        laneThink(car, 0);
        OnGame([&] { Ai_UpdateTargetPoint(car); });
        EXPECT_EQ(ai(car)->aim.x, 1.0f);
        EXPECT_EQ(ai(car)->aim.z, 3.0f);
        EXPECT_EQ(ai(car)->aimSide, 1.0f);
    }
}

TEST_F(AiPath, ALaneRowOutsideTheTableIsClampedAndReportedOncePerTrack) {
    straightPath(8);
    SegmentInfo* si = info();
    AiFillLaneRow(0, 10);  // lane 10 at 10 %
    AiFillLaneRow(8, 90);  // lane 10 at 90 %
    Car* car = aiCar(0, 25, 0);
    struct Row {
        s32 row;
        f32 z;   // of the centre lane's point on segment 0
    } rows[] = {{0, 8 - 1.6f}, {8, 8 - 14.4f}, {9, 8 - 14.4f}, {-1, 8 - 1.6f}, {40, 8 - 14.4f}};
    LogCapture log;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        for (s32 i = 0; i < 8; i++) si[i].laneRow = r.row;
        car->seg = 2;
        ai(car)->state = 7;
        laneThink(car, 0);
        ASSERT_EQ(ai(car)->nodeAhead, 0);  // the walk runs to the seam
        EXPECT_NEAR(ai(car)->aim.z, r.z, 1e-4);
    }
    gRaceSetupTrack = 5;  // another track reports again
    laneThink(car, 0);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "ai: track 4 segment"), 1u) << text;
    EXPECT_EQ(CountOf(text, "ai: track 5 segment"), 1u) << text;
}

TEST_F(AiPath, RoomForAPlayerBesideOnTheSameSegment) {
    straightPath(8);
    Car* car = aiCar(0, 25, 0);
    Car* player = aiCar(1, 25, 3, 0);
    car->seg = 2;
    struct Row {
        s32 seg, dir;
        f32 z;
        s32 lane, want;
        u8 moved;
        const char* what;
    } rows[] = {
        {2, 1, 3, 10, 12, 1, "player at z +3 going our way: up 2"},
        {2, 1, -3, 10, 8, 1, "at z -3: down 2"},
        {2, -1, 3, 10, 8, 1, "at z +3 coming the other way: down 2"},
        {2, 1, 3, 17, 19, 1, "19 is kept"},
        {2, 1, 3, 18, 19, 1, "20 is clamped"},
        {2, 1, -3, 2, 0, 1, "0 is kept"},
        {2, 1, -3, 1, 0, 1, "-1 is clamped"},
        {3, 1, 3, 10, 10, 0, "another segment"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        player->seg = r.seg, player->dir = r.dir;
        place(player, 25, r.z);
        ai(car)->lane = r.lane;
        u8 moved = 9;
        OnGame([&] { moved = Ai_AdjustLaneFromNeighbour(car); });
        EXPECT_EQ(moved, r.moved);
        EXPECT_EQ(ai(car)->lane, r.want);
    }
    // Only a human-driven car makes room, and a player's car driven by its
    // computer driver makes none for itself.
    player->seg = 3;
    Car* computer = aiCar(2, 25, 3);
    computer->seg = 2;
    u8 moved = 9;
    OnGame([&] { moved = Ai_AdjustLaneFromNeighbour(car); });
    EXPECT_EQ(moved, 0);
    player->driver = ai(car);
    player->seg = 2;
    OnGame([&] { moved = Ai_AdjustLaneFromNeighbour(player); });
    EXPECT_EQ(moved, 0);
}

TEST_F(AiPath, LiningUpTakesTheLaneBesideTheTarget) {
    // Segments across x = 10 i from A (z = +8) to B (z = -8): 16 wide, a
    // car at z stands z + 8 from B. Lanes 0-19 lie at 5, 10, ..., 45, 50,
    // 50, 55, ..., 95 % from A.
    std::vector<Seg> segs;
    for (s32 i = 0; i < 4; i++) segs.push_back({10.0f * f32(i), 8, 10.0f * f32(i), -8});
    segs.push_back({40, 8, 40, 8});  // no width
    setPath(segs);
    info();
    Car* car = aiCar(0, 12, 0);
    Car* target = aiCar(1, 22, 0);
    car->seg = 1, target->seg = 2;
    ai(car)->target = target;
    struct Row {
        f32 zs, zt;
        s32 want;
        const char* what;
    } rows[] = {
        {4, 0, 3, "on A's side: 13 from B, 18.75 % from A: lane 3 at 20 %"},
        {-4, 0, 17, "on B's side: 3 from B, 81.25 % from A: lane 17 at 85 %"},
        {7, 6, 8, "no room toward A: 9 from B, 43.75 % from A: lane 8 at 45 %"},
        {-7, -6, 12, "no room toward B: 7 from B, 56.25 % from A: lane 12 at 60 %"},
        {-4, -2.5f, 19, "0.5 from B: 96.9 % from A, past every lane: 19"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        place(car, 12, r.zs);
        place(target, 22, r.zt);
        ai(car)->lane = 10;
        OnGame([&] { Ai_MatchTargetLane(car); });
        EXPECT_EQ(ai(car)->lane, r.want);
    }
    // A target segment without width, or no target: the lane stays.
    target->seg = 4;
    ai(car)->lane = 6;
    OnGame([&] { Ai_MatchTargetLane(car); });
    EXPECT_EQ(ai(car)->lane, 6);
    ai(car)->target = nullptr;
    OnGame([&] { Ai_MatchTargetLane(car); });
    EXPECT_EQ(ai(car)->lane, 6);
}

TEST_F(AiPath, BackingUpAimsAtTheCentreLaneTwoSegmentsBehind) {
    straightPath(8);
    info();
    Car* car = aiCar(0, 52, 3);
    struct Row {
        s32 seg, dir;
        f32 x;
    } rows[] = {{5, 1, 30}, {5, -1, 70}, {1, 1, 70}, {0, 1, 60}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.seg * 10 + r.dir);
        car->seg = r.seg, car->dir = r.dir;
        ai(car)->lane = 3;
        OnGame([&] { Ai_UpdateTargetPoint(car); });
        EXPECT_EQ(ai(car)->lane, 10);
        EXPECT_FLOAT_EQ(ai(car)->aim.x, r.x);
        EXPECT_FLOAT_EQ(ai(car)->aim.z, 0);
    }
}

// The synthetic loop: 32 gates 11.25 degrees apart from radius 81 to 99,
// then a branch of three segments (32-34, radius 84 to 90 at the angles of
// gates 5-7) leaving at 4 and rejoining at 8.
class AiLoop : public AiPath {
protected:
    static constexpr u32 kBlobArea = 0x20000, kBlobAreaEnd = 0x30000;
    CartTrackLayout layout = {};
    void SetUp() override {
        AiPath::SetUp();
        std::vector<CartResource> rows;
        ASSERT_EQ(Cart_PutTrack(TestCartImage(), 4, kBlobArea, &rows, &layout), 0);
        rows.push_back({9999, layout.end, 0, 0, 0});
        ASSERT_EQ(Cart_PutResources(TestCartImage(), rows.data(), u32(rows.size())), 0);
        PlantFromCart(GameAddr::gResTypes, u32(rows.size() * sizeof(ResType)));
        PlantFromCart(GameAddr::gNumResTypes, 4);
        OnGame([&] {
            Res_ComputeSizes();
            Res_Get(layout.segs);
            Res_Get(layout.info);
            Res_Get(layout.branches);
        });
    }
    void TearDown() override {
        Cart_PutResources(TestCartImage(), nullptr, 0);
        std::vector<u8> zero(kBlobAreaEnd - kBlobArea);
        Cart_PutResourceBytes(TestCartImage(), kBlobArea, zero.data(), u32(zero.size()));
        AiPath::TearDown();
    }
    // A car at radius 87 at `gates` x 11.25 degrees, driving round the loop.
    void onLoop(Car* car, f32 gates) {
        const f32 a = 6.2831853f * gates / 32;
        place(car, 87 * std::cos(a), 87 * std::sin(a));
        heading(car, -std::sin(a), std::cos(a));
        velocity(car, -20 * std::sin(a), 20 * std::cos(a));
    }
};

TEST_F(AiLoop, TheBranchIsTakenAndLeftAtTheRejoin) {
    ASSERT_EQ(race->nodeCount, 32);
    ASSERT_EQ(race->branchCount, 2);
    Car* car = aiCar(0);
    ai(car)->state = 7;
    // Half way from gate 4 to 5 the path's segment ahead is gate 7 (10
    // degrees off the way the car goes), the branch's first segment lies 3
    // degrees off: the car turns into it.
    onLoop(car, 4.5f);
    car->seg = 4;
    laneThink(car, 0);
    EXPECT_EQ(ai(car)->nodeAhead, 32);
    EXPECT_EQ(car->seg, 32);
    EXPECT_EQ(car->raceByte, 1);
    EXPECT_EQ(car->raceWord, 0);
    // Just onto the branch the look ahead runs past its end to the rejoin:
    // the car steers for the loop beyond it but is still on the branch, on
    // its own segment (a car moved on to the rejoin while short of it would
    // lose its place on the path).
    onLoop(car, 5.2f);
    laneThink(car, 0);
    EXPECT_EQ(car->raceByte, 1);
    EXPECT_EQ(car->raceWord, 0);
    EXPECT_EQ(car->seg, 32);
    EXPECT_GE(ai(car)->nodeAhead, 8);
    EXPECT_LT(ai(car)->nodeAhead, 32);
    // On its last segment likewise; driving past the last gate takes it off
    // the branch at the rejoin segment.
    onLoop(car, 7.5f);
    car->seg = 34;
    laneThink(car, 0);
    EXPECT_EQ(car->raceByte, 1);
    EXPECT_EQ(car->seg, 34);
    EXPECT_EQ(ai(car)->nodeAhead, 10);
    s32 next = -1;
    OnGame([&] { next = Racer_WrapNode(car, car->seg + car->dir); });
    EXPECT_EQ(next, 8);
    EXPECT_EQ(car->raceByte, 0);
    EXPECT_EQ(car->raceWord, -1);
    // Back on the loop no branch leaves at its segment.
    onLoop(car, 8.5f);
    car->seg = 8;
    laneThink(car, 0);
    EXPECT_EQ(car->raceByte, 0);
}

TEST_F(AiLoop, ABranchLyingOffTheWayIsNotTaken) {
    Car* car = aiCar(0);
    ai(car)->state = 7;
    onLoop(car, 4.5f);
    // Sliding in toward the loop's centre: the branch's first segment lies
    // 87 degrees off the velocity, the path's segment ahead 80.
    const f32 a = 6.2831853f * 4.5f / 32;
    velocity(car, -20 * std::cos(a), -20 * std::sin(a));
    car->seg = 4;
    laneThink(car, 0);
    EXPECT_EQ(car->raceByte, 0);
    EXPECT_EQ(car->seg, 4);
    EXPECT_EQ(ai(car)->nodeAhead, 7);
}
}  // namespace
