/*
 * Bends a computer driver's aim point round walls and circles on the ground plane.
 * Ai_ConstrainTarget runs the wall and circle tests as a chain in which each result becomes the
 * segment end for the next test, then writes the outcome to the controller. Ai_ClampTargetToCircle
 * works on the same aim separately and holds it inside a circle instead. Obstacle records are
 * converted in place, so they must be writable.
 */
#include "game/race/ai_avoid.h"

#include <cmath>

#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/ram.h"

namespace {
constexpr f64 kClearance = 5.0;

// Height is dropped so that the angles and cross products taken from the result measure the ground
// plane only.
Vec3f flatFrom(const Vec3f& v, const Vec3f& origin) { return {v.x - origin.x, 0, v.z - origin.z}; }

// Exact comparison is enough here, because a test that finds nothing in the way copies the
// segment's end through unchanged.
bool same(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The edge, its seven words in native order.
const WallEdge& edgeAt(WallEdge* edges, s32 i) {
    Port_Convert(&edges[i], 7, 4);
    return edges[i];
}

// Each wall line, then each circle, moves the aim seen from `from`; the
// segment's end follows the aim.
void avoidFrom(Vec3f from, Vec3f* aim, RaceDef* def) {
    if (!def) return;
    Segment2D seg = {from, *aim};
    // A null array ends its loop at once, whatever its count says.
    PairEntry* walls = def->pairs;
    for (s32 i = 0; walls && i < def->pairCount; i++) {
        Path_AvoidEdges(aim, &seg, &walls[i]);
        seg.end = *aim;
    }
    ObstacleCircle* circles = static_cast<ObstacleCircle*>(def->circles.get());
    for (s32 i = 0; circles && i < def->circleCount; i++) {
        Seg_AvoidCircleXZ(aim, &seg, &circles[i]);
        seg.end = *aim;
    }
}
}  // namespace

void Ai_ConstrainTarget(Car* car) {
    AiController* c = Ai_ControllerOf(car);
    Car* target = c ? static_cast<Car*>(c->target) : nullptr;
    if (!target) return;
    Race* race = Race_Get();
    RaceDef* def = race ? static_cast<RaceDef*>(race->raceDef) : nullptr;
    Vec3f pos, targetPos, aim = c->aim;
    const Vec3f entry = aim;
    Car_GetPos(&pos, car);
    Car_GetPos(&targetPos, target);
    avoidFrom(targetPos, &aim, def);
    // The car's view comes last, so its own way to the aim has the final say over the detour found
    // from the target.
    avoidFrom(pos, &aim, def);
    const bool moved = !same(aim, entry);
    const bool onGround = Track_IsGridCellSolid(&aim) != 0;
    c->aim = aim;
    if (!moved && onGround) return;
    if (!onGround) c->aim = targetPos;
    Vec3f fwd, toAim;
    Car_GetForward(&fwd, car);
    aim = c->aim;
    Vec3f_Sub(&toAim, &aim, &pos);
    c->aimSide = Vec3f_CrossYSign(fwd, toAim);
}

// Takes the first crossed edge in array order, not the one nearest the start. From there it widens
// to the wall's outermost end on either side, so the detour clears the whole line and not just the
// crossed edge.
void Path_AvoidEdges(Vec3f* out, const Segment2D* seg, PairEntry* wall) {
    const Vec3f s = seg->start, e = seg->end;
    WallEdge* edges = wall ? static_cast<WallEdge*>(wall->res.get()) : nullptr;
    const s32 n = edges ? wall->key : 0;
    s32 hit = -1;
    for (s32 i = 0; i < n && hit < 0; i++) {
        const WallEdge& w = edgeAt(edges, i);
        Segment2D edge = {w.end[0], w.end[1]};
        if (Seg_Intersect2D(seg, &edge)) hit = i;
    }
    if (hit < 0) {
        *out = e;
        return;
    }
    const Vec3f d = flatFrom(e, s);
    // Read directly because the search above has already converted this edge through edgeAt.
    Vec3f u0 = flatFrom(edges[hit].end[0], s), u1 = flatFrom(edges[hit].end[1], s);
    const f32 side0 = Vec3f_CrossYSign(d, u0), side1 = Vec3f_CrossYSign(d, u1);
    f32 a0 = Vec3f_AngleBetween(d, u0), a1 = Vec3f_AngleBetween(d, u1);
    // The wall's extreme ends on each side of the line of travel.
    for (s32 j = 0; j < hit; j++) {
        Vec3f q = flatFrom(edgeAt(edges, j).end[0], s);
        f32 a = Vec3f_AngleBetween(d, q);
        if (Vec3f_CrossYSign(d, q) == side0 && a > a0) u0 = q, a0 = a;
    }
    for (s32 j = hit + 1; j < n; j++) {
        Vec3f q = flatFrom(edgeAt(edges, j).end[1], s);
        f32 a = Vec3f_AngleBetween(d, q);
        if (Vec3f_CrossYSign(d, q) == side1 && a > a1) u1 = q, a1 = a;
    }
    // The smaller angle means the smaller turn away from the original line; a tie takes the later
    // end.
    const Vec3f u = a1 <= a0 ? u1 : u0;
    const Vec3f up = {0, 10, 0};
    Vec3f nrm;
    // Crossing with the vertical gives a ground-plane normal to u, and the operand order flips it
    // with the side u lies on. The factor 10 cancels in the division by len: u = (30, 0, 40) gives
    // (-400, 0, 300), len 500, so the first form shifts the point by (-4, 3), which is 5 units.
    if (Vec3f_CrossYSign(d, u) <= 0) Vec3f_Cross(&nrm, &u, &up);
    else Vec3f_Cross(&nrm, &up, &u);
    const f32 len = std::sqrt(nrm.x * nrm.x + nrm.z * nrm.z);
    // A wall end on the start itself leaves no direction to pass it by.
    if (!(len > 0)) {
        *out = e;
        return;
    }
    out->x = f32(f64(s.x + u.x) + kClearance * f64(nrm.x) / f64(len));
    out->y = 0;
    out->z = f32(f64(s.z + u.z) + kClearance * f64(nrm.z) / f64(len));
}

void Seg_AvoidCircleXZ(Vec3f* out, const Segment2D* seg, ObstacleCircle* circle) {
    const Vec3f s = seg->start, e = seg->end;
    Port_Convert(circle, 4, 4);
    const Vec3f c = circle->centre;
    const f32 r = circle->radius;
    const f32 length = Vec3f_DistXZ(s, e);
    // The circle is out of reach when its centre is farther off than the segment is long and the
    // end lies outside it.
    if (length < Vec3f_DistXZ(s, c) && Vec3f_DistXZ(e, c) > r) {
        *out = e;
        return;
    }
    const Vec3f w = flatFrom(c, s);
    const Vec3f dir = {(e.x - s.x) / length, 0, (e.z - s.z) / length};
    const f32 t = w.x * dir.x + w.z * dir.z;
    // Squared radius against squared distance from centre to line. The negated test also catches a
    // zero-length segment, whose direction is NaN, and leaves the end as it was.
    if (!(r * r - (w.x * w.x + w.z * w.z - t * t) > 0)) {
        *out = e;
        return;
    }
    const Vec3f p = {s.x + dir.x * t, 0, s.z + dir.z * t};
    const f32 dist = Vec3f_DistXZ(p, c);
    const f64 reach = f64(r) + kClearance;
    // From (0, 0) to (0, 20) in x and z, with centre (3, 10) and radius 5, t is 10 and p is (0,
    // 10). The result is (-7, 10), 10 units from the centre.
    out->x = f32(f64(c.x) + f64((p.x - c.x) / dist) * reach);
    out->y = 0;
    out->z = f32(f64(c.z) + f64((p.z - c.z) / dist) * reach);
}

u8 Ai_ClampTargetToCircle(Car* car, ObstacleCircle* circle) {
    AiController* c = Ai_ControllerOf(car);
    if (!c || !circle) return 0;
    Port_Convert(circle, 4, 4);
    const Vec3f centre = circle->centre;
    const Vec3f aim = c->aim;
    const f32 d = Vec3f_DistXZ(centre, aim);
    if (d < circle->radius) return 0;
    const f64 reach = f64(circle->radius) - kClearance;
    Vec3f moved;
    moved.x = f32(f64(centre.x) + f64((aim.x - centre.x) / d) * reach);
    // Height shrinks by the same ratio although d ignores it: with radius 100 and d 200, an aim 20
    // above the centre ends 9.5 above it.
    moved.y = f32(f64(centre.y) + f64((aim.y - centre.y) / d) * reach);
    moved.z = f32(f64(centre.z) + f64((aim.z - centre.z) / d) * reach);
    c->aim = moved;
    return 1;
}
