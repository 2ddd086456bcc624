// Plane geometry: distances and crossings in the ground plane with their
// degenerate cases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "game/race/geom.h"
#include "game/vehicle/prim.h"
#include "tests/race/race_kit.h"

namespace {
using Geom = GameMemory;

Vec3f v(f32 x, f32 y, f32 z) { return {x, y, z}; }

TEST_F(Geom, DistXZ) {
    struct Row {
        Vec3f a, b;
        f32 d;
    } rows[] = {
        {v(0, 0, 0), v(3, 7, 4), 5.0f},
        {v(2, 1, 2), v(2, 1, 2), 1.0f},   // the same point
        {v(2, 1, 2), v(2, 9, 2), 1.0f},   // differing in height only
        {v(0, 0, 0), v(0.5f, 0, 0), 0.5f},
    };
    for (const Row& r : rows) {
        f32 d = 0;
        OnGame([&] { d = Vec3f_DistXZ(r.a, r.b); });
        EXPECT_EQ(d, r.d) << r.b.x << "," << r.b.y;
    }
}

// The line runs through p and a, and b is the point measured. It has no ends: in the second row b
// lies 6 before p, yet the answer is the perpendicular 4.
TEST_F(Geom, PointLineDistance) {
    struct Row {
        Vec3f p, a, b;
        f32 d;
    } rows[] = {
        {v(0, 0, 0), v(10, 0, 0), v(4, 5, 3), 3.0f},   // above the line: y ignored
        {v(0, 0, 0), v(10, 0, 0), v(-6, 0, -4), 4.0f}, // beyond p's end, other side
        {v(0, 0, 0), v(10, 0, 0), v(7, 0, 0), 0.0f},   // on the line
        // p on a: pa counts as 1.0, so x = (ab² - pb² + 1) / 2 = 0.5 and the
        // answer is sqrt(25 - 0.25), not 5 or 0.
        {v(1, 0, 1), v(1, 0, 1), v(4, 0, 5), std::sqrt(24.75f)},
    };
    for (const Row& r : rows) {
        // No distance is negative, so -1 cannot pass for a result.
        f32 d = -1;
        OnGame([&] { d = Math_PointLineDist2D(r.p, r.a, r.b); });
        EXPECT_NEAR(d, r.d, 1e-5f) << r.b.x;
    }
}

// Touching end points count as a crossing. So do two segments on the same line even when they are
// apart, as with 0 to 1 and 5 to 6, so a hit does not prove a shared point.
TEST_F(Geom, SegmentsCross) {
    struct Row {
        Segment2D a, b;
        u8 hit;
        const char* what;
    } rows[] = {
        {{v(0, 0, 0), v(10, 0, 10)}, {v(0, 0, 10), v(10, 0, 0)}, 1, "an X"},
        {{v(0, 0, 0), v(10, 0, 0)}, {v(10, 0, 0), v(10, 0, 5)}, 1, "sharing an end point"},
        {{v(0, 0, 0), v(10, 0, 0)}, {v(0, 0, 1), v(10, 0, 1)}, 0, "parallel side by side"},
        {{v(0, 0, 0), v(1, 0, 0)}, {v(5, 0, 0), v(6, 0, 0)}, 1, "one line, apart"},
        {{v(0, 0, 0), v(10, 0, 0)}, {v(5, 0, 1), v(5, 0, 4)}, 0, "short of the line"},
        {{v(0, 5, 0), v(10, -5, 0)}, {v(5, 9, -1), v(5, 9, 1)}, 1, "heights ignored"},
    };
    for (const Row& r : rows) {
        // Neither valid answer is 2, so a result that was not written would fail.
        u8 hit = 2;
        OnGame([&] { hit = Seg_Intersect2D(&r.a, &r.b); });
        EXPECT_EQ(hit, r.hit) << r.what;
    }
}

TEST_F(Geom, SegmentsAgreeWithTheCollisionPrimitive) {
    // The fixed seed gives the same 2000 pairs on every run, so a reported index can be
    // reproduced.
    std::mt19937 rng(28);
    std::uniform_real_distribution<f32> u(-50, 50);
    OnGame([&] {
    for (s32 i = 0; i < 2000; i++) {
        Segment2D a = {v(u(rng), u(rng), u(rng)), v(u(rng), u(rng), u(rng))};
        Segment2D b = {v(u(rng), u(rng), u(rng)), v(u(rng), u(rng), u(rng))};
        // Only x and z go to the primitive while the segments also have random heights, so
        // agreement confirms that y has no influence. Comparing with 0 turns its result into the 0
        // or 1 expected here.
        u8 want = Seg2D_Intersects(a.start.x, a.start.z, a.end.x, a.end.z, b.start.x, b.start.z, b.end.x,
                                   b.end.z) != 0;
        // Inside the lambda a failed ASSERT returns from the lambda, which ends the loop at the
        // first mismatch.
        ASSERT_EQ(Seg_Intersect2D(&a, &b), want) << i;
    }
    });
}

// Zero shares a sign with nothing, not even another zero. Negative zero with -1 also gives 0, so
// the sign bit alone does not decide.
TEST_F(Geom, SameSign) {
    struct Row {
        f32 x, y;
        u8 same;
    } rows[] = {{-1, -2, 1}, {3, 4, 1}, {-1, 2, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-0.0f, -1, 0}};
    for (const Row& r : rows) {
        u8 same = 2;
        OnGame([&] { same = Math_SameSign(r.x, r.y); });
        EXPECT_EQ(same, r.same) << r.x << "," << r.y;
    }
}
}  // namespace
