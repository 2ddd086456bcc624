/*
 * Checks the flat-geometry routines that collision code is built from: polygons against segments,
 * planes, points and each other, 2D segments, pairs of lines, and oriented boxes against spheres.
 * Each test builds small shapes by hand, with answers that can be worked out on paper, and makes
 * its calls inside RunOnGameStack. The lambdas capture case tables by reference, and where a
 * routine writes through pointers the return value is checked before the outputs are used. An
 * ASSERT in such a lambda leaves the lambda, not the test around it, so code placed after the call
 * would still run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "tests/kit/game_thread.h"
#include "tests/vehicle/vehicle_kit.h"

namespace {
using Primitives = VehicleData;

// The unit square x, z in [0, 1] x [-1, 0] at height y, facing up.
Poly Square(f32 y = 0) {
    // The vertices run counter-clockwise seen from above, so edge 0-1 crossed with edge 1-2,
    // (1,0,0) x (0,0,-1), gives the stored normal (0,1,0). A new shape needs the same agreement
    // between winding and normal.
    Poly p = {};
    p.normal = {0, 1, 0};
    p.count = 4;
    p.v[0] = {0, y, 0}, p.v[1] = {1, y, 0}, p.v[2] = {1, y, -1}, p.v[3] = {0, y, -1};
    return p;
}

// The comparisons are strict and a NaN compares false, so a NaN component makes this fail rather
// than pass.
bool Near(const Vec3f& v, f32 x, f32 y, f32 z, f32 eps = 1e-5f) {
    return std::fabs(v.x - x) < eps && std::fabs(v.y - y) < eps && std::fabs(v.z - z) < eps;
}
}  // namespace

TEST_F(Primitives, SegmentAgainstASquareFace) {
    // t is the fraction of the way from a to b at which the segment meets the plane raised by the
    // margin. With margin 0.1, going from y 1 to -1, that is (1 - 0.1) / 2 = 0.45; the same margin
    // also lets x = 1.05 count as over the square. Going from 2 to 1 gives 2 / 1 = 2.
    struct Case {
        const char* name;
        Vec3f a, b;
        f32 margin;
        s32 hit;
        f32 t;
    } cases[] = {
        {"straight down through the middle", {0.5f, 1, -0.5f}, {0.5f, -1, -0.5f}, 0, 1, 0.5f},
        {"0.05 outside an edge, margin 0.1", {1.05f, 1, -0.5f}, {1.05f, -1, -0.5f}, 0.1f, 1, 0.45f},
        {"0.05 outside an edge, margin 0", {1.05f, 1, -0.5f}, {1.05f, -1, -0.5f}, 0, 0, 0},
        {"lying in the plane", {0.2f, 0, -0.5f}, {0.8f, 0, -0.5f}, 0, 0, 0},
        {"parallel above", {0.2f, 1, -0.5f}, {0.8f, 1, -0.5f}, 0, 0, 0},
        // The fraction is not limited to the segment: callers test it.
        {"stopping short above", {0.5f, 2, -0.5f}, {0.5f, 1, -0.5f}, 0, 1, 2.0f},
    };
    RunOnGameStack([&] {
        Poly sq = Square();
        for (const Case& c : cases) {
            Vec3f hit, on;
            f32 t = -7;
            s32 r = Poly_SegmentHit(&sq, c.margin, &c.a, &c.b, &hit, &on, &t);
            EXPECT_EQ(r, c.hit) << c.name;
            // The miss rows hold 0 for t as filler, so the outputs are compared just for hits.
            if (r) {
                EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
                EXPECT_NEAR(on.y, 0.0f, 1e-6f) << c.name;  // dropped back onto the plane
                EXPECT_NEAR(hit.y, c.margin, 1e-6f) << c.name;
            }
        }
    });
}

TEST_F(Primitives, PerpendicularSquaresCutAlongTheirCommonLine) {
    RunOnGameStack([] {
        Poly a = {};  // horizontal, centred on the origin
        a.normal = {0, 1, 0};
        a.count = 4;
        a.v[0] = {-0.5f, 0, 0.5f}, a.v[1] = {0.5f, 0, 0.5f}, a.v[2] = {0.5f, 0, -0.5f}, a.v[3] = {-0.5f, 0, -0.5f};
        Poly b = {};  // vertical in z = 0
        b.normal = {0, 0, 1};
        b.count = 4;
        b.v[0] = {-0.5f, -0.5f, 0}, b.v[1] = {0.5f, -0.5f, 0}, b.v[2] = {0.5f, 0.5f, 0}, b.v[3] = {-0.5f, 0.5f, 0};
        // Both start at 1, a value the test never expects, so the -0.5 has to come from the call.
        // Each square reaches 0.5 to either side of the other's plane.
        f32 minA = 1, minB = 1;
        Vec3f seg[2];
        ASSERT_EQ(Poly_IntersectSegment(&a, &minA, &b, &minB, seg), 1);
        EXPECT_FLOAT_EQ(minA, -0.5f);
        EXPECT_FLOAT_EQ(minB, -0.5f);
        // The common line runs along x from -0.5 to 0.5. Taking the absolute difference accepts
        // the two ends in either order.
        EXPECT_NEAR(std::fabs(seg[0].x - seg[1].x), 1.0f, 1e-5f);
        EXPECT_NEAR(seg[0].y, 0, 1e-6f);
        EXPECT_NEAR(seg[0].z, 0, 1e-6f);
        // Faces looking the same way never cut.
        Poly same = a;
        EXPECT_EQ(Poly_IntersectSegment(&a, &minA, &same, &minB, seg), 0);
        // One square wholly above the other's plane does not straddle it.
        Poly high = b;
        // The vertical square now spans y 1.5 to 2.5, clear of the plane y = 0, although the
        // horizontal one still straddles the plane z = 0. Both must straddle for a cut.
        for (Vec3f& v : high.v) v.y += 2;
        EXPECT_EQ(Poly_IntersectSegment(&a, &minA, &high, &minB, seg), 0);
    });
}

TEST_F(Primitives, StraddlingAndClipping) {
    RunOnGameStack([] {
        Poly sq = Square();
        Vec3f up = {0, 1, 0}, side = {1, 0, 0};
        Vec3f atCorner = {1, 0, 0}, mid = {0.5f, 0, 0};
        // Touching the plane x = 1 at two vertices, the rest on one side.
        EXPECT_EQ(Poly_StraddlesPlane(&sq, &atCorner, &side), 0);
        // The plane x = 0.5 leaves vertices 0.5 away on each side.
        EXPECT_EQ(Poly_StraddlesPlane(&sq, &mid, &side), 1);
        Vec3f within = {0, 5e-6f, 0};
        EXPECT_EQ(Poly_StraddlesPlane(&sq, &within, &up), 0);  // inside the 1e-5 band

        Vec3f pts[4];
        f32 lowest = 1;
        ASSERT_EQ(Poly_ClipAgainstPlane(&sq, &mid, &side, &lowest, pts), 2);
        // The vertices at x = 0 lie 0.5 behind the plane x = 0.5. The two cut points are on the
        // edges z = 0 and z = -1, and the checks below take them in either order.
        EXPECT_FLOAT_EQ(lowest, -0.5f);
        EXPECT_TRUE(Near(pts[0], 0.5f, 0, 0) || Near(pts[1], 0.5f, 0, 0));
        EXPECT_TRUE(Near(pts[0], 0.5f, 0, -1) || Near(pts[1], 0.5f, 0, -1));

        // A diamond whose side vertices lie on the plane: each emitted once.
        Poly dia = {};
        dia.count = 4;
        dia.normal = {0, 0, 1};
        // Heights over the plane y = 0 are -1, 0, 1, 0. Each vertex on the plane belongs to two
        // edges, so a clipper that emitted it per edge would return more than 2. Here the order is
        // checked too: it follows the vertex order.
        dia.v[0] = {0, -1, 0}, dia.v[1] = {1, 0, 0}, dia.v[2] = {0, 1, 0}, dia.v[3] = {-1, 0, 0};
        Vec3f origin = {0, 0, 0};
        ASSERT_EQ(Poly_ClipAgainstPlane(&dia, &origin, &up, &lowest, pts), 2);
        EXPECT_TRUE(Near(pts[0], 1, 0, 0));
        EXPECT_TRUE(Near(pts[1], -1, 0, 0));
        EXPECT_FLOAT_EQ(lowest, -1.0f);
        // Wholly above: nothing below, deepest 0.
        Vec3f below = {0, -5, 0};
        // lowest still holds -1 from the diamond, so the 0 shows that a call with nothing below
        // the plane resets it.
        EXPECT_EQ(Poly_ClipAgainstPlane(&sq, &below, &up, &lowest, pts), 0);
        EXPECT_EQ(lowest, 0.0f);
    });
}

TEST_F(Primitives, ContainmentTests) {
    // The five flags are the answers of the three tests, two of them asked with and without a
    // margin of 0.1. A point on an edge counts as inside; the corner point is 0.2 outside two
    // edges, beyond the margin.
    struct Case {
        const char* name;
        Vec3f pt;
        s32 xz, xzMargin, point, pointMargin, edges;
    } cases[] = {
        {"inside", {0.5f, 0, -0.5f}, 1, 1, 1, 1, 1},
        {"0.05 past the +x edge", {1.05f, 0, -0.5f}, 0, 1, 0, 1, 0},
        {"0.05 past the -z edge", {0.5f, 0, -1.05f}, 0, 1, 0, 1, 0},
        {"0.2 past a corner", {1.2f, 0, 0.2f}, 0, 0, 0, 0, 0},
        {"on an edge", {1.0f, 0, -0.5f}, 1, 1, 1, 1, 1},
    };
    RunOnGameStack([&] {
        Poly sq = Square();
        for (const Case& c : cases) {
            EXPECT_EQ(Poly_ContainsXZ(&sq, &c.pt), c.xz) << c.name;
            EXPECT_EQ(Poly_ContainsXZMargin(&sq, &c.pt, 0.1f), c.xzMargin) << c.name;
            EXPECT_EQ(Poly_ContainsPoint(&sq, &c.pt, 0), c.point) << c.name;
            EXPECT_EQ(Poly_ContainsPoint(&sq, &c.pt, 0.1f), c.pointMargin) << c.name;
            EXPECT_EQ(Poly_ContainsPointEdges(&sq, &c.pt), c.edges) << c.name;
        }
        // A polygon with no vertices has no edge that could reject a point, so even a far point
        // counts as inside. Callers that may hold an empty polygon must allow for this.
        Poly none = {};
        Vec3f far = {100, 0, 100};
        EXPECT_EQ(Poly_ContainsXZ(&none, &far), 1);
        EXPECT_EQ(Poly_ContainsPoint(&none, &far, 0), 1);
        EXPECT_EQ(Poly_ContainsPointEdges(&none, &far), 1);
    });
}

TEST_F(Primitives, PlaneSegments) {
    // Each row is four coordinate pairs: the ends of one segment, then of the other. In the last
    // row the first segment would meet the other at (2, 0) if extended, but it stops at (1, 0).
    struct Case {
        const char* name;
        f32 s[8];
        s32 hit;
    } cases[] = {
        {"collinear, overlapping", {0, 0, 2, 0, 1, 0, 3, 0}, 1},
        {"parallel, apart", {0, 0, 1, 0, 2, 1, 3, 1}, 0},
        {"crossing", {0, 0, 2, 2, 0, 2, 2, 0}, 1},
        {"touching at an end", {0, 0, 2, 0, 1, 0, 1, 5}, 1},
        {"short of the other line", {0, 0, 2, 0, 1, 1, 1, 5}, 0},
        {"the line crosses, the segment not", {0, 0, 1, 0, 2, -1, 2, 1}, 0},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            const f32* s = c.s;
            EXPECT_EQ(Seg2D_Intersects(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]), c.hit) << c.name;
            // Swapping the two segments must not change the answer.
            EXPECT_EQ(Seg2D_Intersects(s[4], s[5], s[6], s[7], s[0], s[1], s[2], s[3]), c.hit) << c.name;
        }
    });
}

TEST_F(Primitives, ClosestPointsOfTwoLines) {
    RunOnGameStack([] {
        // The second line has to go back 5 from its base point to reach (3, 1, 0), so the routine
        // treats both as endless lines and not as rays.
        Vec3f p1 = {0, 0, 0}, d1 = {1, 0, 0}, p2 = {3, 1, 5}, d2 = {0, 0, 1}, o1, o2;
        ASSERT_EQ(Line_ClosestPoints(&p1, &d1, &p2, &d2, &o1, &o2), 1);
        EXPECT_TRUE(Near(o1, 3, 0, 0));
        EXPECT_TRUE(Near(o2, 3, 1, 0));
        Vec3f p3 = {0, 2, 0};
        EXPECT_EQ(Line_ClosestPoints(&p1, &d1, &p3, &d1, &o1, &o2), 0);  // parallel
        ASSERT_EQ(Line_ClosestPoints(&p2, &d1, &p2, &d2, &o1, &o2), 1);  // one base point
        EXPECT_TRUE(Near(o1, 3, 1, 5));
        EXPECT_TRUE(Near(o2, 3, 1, 5));
    });
}

TEST_F(Primitives, SphereAgainstABoxAtItsCornerAndEdge) {
    // The nearest box point to (2, 2, 2) is the corner (1, 1, 1), at a distance of the square root
    // of 3. Radii 0.1 % to either side pin the true distance; a box merely grown by the radius
    // would wrongly report the short cases as hits.
    struct Case {
        const char* name;
        Vec3f c;
        f32 r;
        s32 hit;
    } cases[] = {
        {"corner, just short", {2, 2, 2}, std::sqrt(3.0f) * 0.999f, 0},
        {"corner, just touching", {2, 2, 2}, std::sqrt(3.0f) * 1.001f, 1},
        {"edge, just short", {2, 2, 0.5f}, std::sqrt(2.0f) * 0.999f, 0},
        {"edge, just touching", {2, 2, 0.5f}, std::sqrt(2.0f) * 1.001f, 1},
        {"centre inside", {0.5f, 0, 0}, 0.01f, 1},
    };
    RunOnGameStack([&] {
        f32 ext[3] = {1, 1, 1};
        Vec3f rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, centre = {0, 0, 0};
        for (const Case& c : cases) EXPECT_EQ(Obb_OverlapsSphere(ext, rows, &centre, c.r, &c.c), c.hit) << c.name;
        // The box's own axes: along its forward row the box reaches 3.
        f32 longExt[3] = {3, 1, 1};
        // Row 0 points along z, so the extent of 3 lies there: the sphere at z 3.5 is 0.5 away,
        // within 0.6, while the one at x 3.5 is 2.5 away. Extents applied to the world axes would
        // swap the two answers.
        Vec3f turned[3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
        Vec3f ahead = {0, 0, 3.5f}, aside = {3.5f, 0, 0};
        EXPECT_EQ(Obb_OverlapsSphere(longExt, turned, &centre, 0.6f, &ahead), 1);
        EXPECT_EQ(Obb_OverlapsSphere(longExt, turned, &centre, 0.6f, &aside), 0);
    });
}

TEST_F(Primitives, RotatedBoxBounds) {
    RunOnGameStack([] {
        Obb box = {{2, 1, 0.5f}, {10, 0, -4}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        Mtx3_RotateY(box.rows, f32(M_PI / 4));
        Aabb out;
        Obb_ToAabb(&box, &out);
        // On x and z the reach is the sum of each extent times the size of its row's component: 2
        // x 0.7071 + 0.5 x 0.7071 = 1.768. So x runs from 8.232 to 11.768, while y keeps its
        // extent of 1.
        f32 half = (2 + 0.5f) * std::sqrt(0.5f);
        EXPECT_NEAR(out.min[0], 10 - half, 1e-4f);
        EXPECT_NEAR(out.max[0], 10 + half, 1e-4f);
        EXPECT_NEAR(out.min[1], -1, 1e-5f);
        EXPECT_NEAR(out.max[2], -4 + half, 1e-4f);
    });
}
