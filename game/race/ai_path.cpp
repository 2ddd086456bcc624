// Computer drivers on circuits: lane choice, the segment ahead, branches,
// the line-up lane beside a car ahead and the back-up aim.
#include "game/race/ai_controller.h"
#include "game/race/ai_path.h"

#include <cmath>

#include "game/race/ai_driver.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/path.h"
#include "game/race/progress.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/libc/gmor_math.h"

namespace {
enum : s32 {
    kLaneStepForPlayer = 2,
};
constexpr f32 kBesideTarget = 5.0f;

// The track whose out-of-range lane row was last reported, so that a bad
// info block costs one log line per track, not one per think.
struct LaneRowReport {
    u32 info;
    s32 track;
};
LaneRowReport sReported = {0, -1};

s32 clampLane(s32 lane) { return lane < 0 ? 0 : lane >= kAiLanes ? kAiLanes - 1 : lane; }

s32 laneRow(s32 seg) {
    s32 row = Track_SegmentInfo(seg)->laneRow;
    if (row >= 0 && row < kAiLaneRows) return row;
    Race* race = Race_Get();
    u32 info = race ? race->nodeInfo.addr : 0;
    if (sReported.info != info || sReported.track != gRaceSetupTrack) {
        sReported = {info, gRaceSetupTrack};
        Port_Log("ai: track %d segment %d has lane row %d, outside 0-8; clamped", gRaceSetupTrack, seg, row);
    }
    return row < 0 ? 0 : kAiLaneRows - 1;
}

Vec3f midpoint(const TrackNode* n) {
    return {(n->edge[0].x + n->edge[1].x) * 0.5f, (n->edge[0].y + n->edge[1].y) * 0.5f,
            (n->edge[0].z + n->edge[1].z) * 0.5f};
}

Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The point of `lane` across segment `seg`; false when the segment is not
// loaded.
bool lanePoint(s32 seg, s32 lane, Vec3f* out) {
    const TrackNode* n = Track_GetNode(seg);
    if (!n) return false;
    const f32 k = f32(gAiLaneTable[laneRow(seg)][clampLane(lane)]) * 0.01f;
    const Vec3f a = n->edge[0], b = n->edge[1];
    *out = {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
    return true;
}

// Aim at the lane's point of `seg`, with the side of the heading it lies on.
void aimAt(Car* car, AiController* ai, s32 seg) {
    Vec3f aim;
    if (!lanePoint(seg, ai->lane, &aim)) return;
    ai->aim = aim;
    Vec3f f = car->rb.body.prev.rot[0];
    Vec3f d = sub(aim, car->rb.body.state.pos);
    f.y = 0, d.y = 0;
    ai->aimSide = Vec3f_CrossYSign(f, d);
}

// The angles from the heading to a segment's two edge points.
struct EdgeAngles {
    f32 a, b;
};
bool edgeAngles(s32 seg, Vec3f f, Vec3f p, EdgeAngles* out) {
    const TrackNode* n = Track_GetNode(seg);
    if (!n) return false;
    *out = {Vec3f_AngleBetween(f, sub(n->edge[0], p)), Vec3f_AngleBetween(f, sub(n->edge[1], p))};
    return true;
}

// Where a car stands across a segment: its XZ distance from edge B along
// the line from B to A, from the three side lengths.
f32 acrossFromB(const TrackNode* n, Vec3f p) {
    f32 a = Vec3f_DistXZ(n->edge[0], p), b = Vec3f_DistXZ(n->edge[1], p), w = Vec3f_DistXZ(n->edge[0], n->edge[1]);
    return (b * b - a * a + w * w) / (2 * w);
}

// Lane arithmetic in float, brought into 0-19 before the cast; a value that
// is not a number leaves the lane.
s32 laneFrom(f32 v, s32 lane) {
    if (!(v == v)) return lane;
    if (v < 0) return 0;
    if (v > f32(kAiLanes - 1)) return kAiLanes - 1;
    return s32(v);
}
}  // namespace

void Ai_UpdateLaneOffset(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return;
    const s32 r = gAiLaneJitter[gmor_rand() % 100];
    if (ai->state == kAiStateLineUp || ai->state == kAiStateMakeRoom) {
        if (ai->wander != 0.0f) ai->lane = clampLane(ai->lane + r);
    } else if (ai->wander == 0.0f) {
        ai->lane = kAiCentreLane;
    } else {
        // The drift pulls toward the centre as hard as the lane is far from
        // it, in the direction of the draw.
        f32 f = std::fabs(ai->wander * f32(kAiCentreLane - ai->lane));
        if (r < 0) f = -f;
        ai->lane = laneFrom(f32(r) + f32(ai->lane) + f, ai->lane);
    }
    if (ai->state == kAiStateFinished) ai->lane = kAiCentreLane;

    s32 ahead = Ai_FindNodeAhead(car);
    if (!car->raceByte && race->branches) {
        for (s32 i = 0; i < race->branchCount; i++) {
            const PathBranch& b = race->branches[i];
            if (b.leave != car->seg) continue;
            const TrackNode* path = Track_GetNode(ahead);
            const TrackNode* first = Track_GetNode(b.first);
            if (path && first) {
                Vec3f v = car->rb.body.prev.vel, p = car->rb.body.state.pos;
                if (Vec3f_AngleBetween(v, sub(midpoint(first), p)) < Vec3f_AngleBetween(v, sub(midpoint(path), p))) {
                    ahead = b.first;
                    car->seg = b.first;
                    car->raceByte = 1;
                    car->raceWord = i;
                }
            }
            break;
        }
    }
    ai->nodeAhead = ahead;
    aimAt(car, ai, ahead);
}

s32 Ai_FindNodeAhead(Car* car) {
    const s32 n = car->seg, s = car->dir;
    const Vec3f f = car->rb.body.prev.rot[0], p = car->rb.body.state.pos;
    // Looking ahead past a branch's end is no arrival at its rejoin: the
    // wrap's way off the branch is undone once the segment is found, so the
    // car stays on the branch until it really drives off it.
    const u8 onBranch = car->raceByte;
    const s32 branch = car->raceWord;
    EdgeAngles prev, next;
    const bool have = edgeAngles(n, f, p, &prev);
    s32 m = Racer_WrapNode(car, n + s);
    // The walk ends at the first segment that does not come closer to the
    // heading, and after as many steps as the path has segments.
    const s32 bound = Track_NodeTotal();
    for (s32 steps = 0; have && steps < bound && edgeAngles(m, f, p, &next); steps++) {
        if (!(next.a < prev.a && next.b < prev.b)) break;
        prev = next;
        m = Racer_WrapNode(car, m + s);
    }
    // Steering for the car's own segment or the one beside it would turn it
    // across the road; across the loop's seam its last and first segments
    // are neighbours too.
    const s32 d = m - n;
    Race* race = Race_Get();
    const s32 loop = race ? race->nodeCount : 0;
    const bool onLoop = n >= 0 && n < loop && m >= 0 && m < loop;
    const bool beside = (d >= -1 && d <= 1) || (onLoop && loop > 2 && (d == loop - 1 || d == 1 - loop));
    if (beside) m = Racer_WrapNode(car, m + 2 * s);
    car->seg = n;
    car->raceByte = onBranch;
    car->raceWord = branch;
    return m;
}

u8 Ai_AdjustLaneFromNeighbour(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return 0;
    s32 count = race->carCount < 0 ? 0 : race->carCount > kRaceMaxCars ? kRaceMaxCars : race->carCount;
    Car* other = nullptr;
    for (s32 i = 0; i < count && !other; i++) {
        Car* c = race->cars[i];
        // A player's car driven by its computer driver makes no room for itself.
        if (c && c != car && c->computer == 0 && c->seg == car->seg) other = c;
    }
    if (!other) return 0;
    const Vec3f d = sub(other->rb.body.state.pos, car->rb.body.state.pos);
    const Vec3f f = car->rb.body.prev.rot[0];
    const s32 side = d.x * f.z - d.z * f.x >= 0 ? 1 : -1;
    ai->lane = clampLane(other->dir == side ? ai->lane - kLaneStepForPlayer : ai->lane + kLaneStepForPlayer);
    return 1;
}

void Ai_MatchTargetLane(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    if (!ai) return;
    Car* target = ai->target;
    if (!target) return;
    const TrackNode* own = Track_GetNode(car->seg);
    const TrackNode* theirs = Track_GetNode(target->seg);
    if (!own || !theirs) return;
    const f32 xs = acrossFromB(own, car->rb.body.state.pos);
    const f32 xt = acrossFromB(theirs, target->rb.body.state.pos);
    const f32 wx = theirs->edge[1].x - theirs->edge[0].x, wz = theirs->edge[1].z - theirs->edge[0].z;
    const f32 width = sqrtf(wx * wx + wz * wz);
    if (!(width > 0)) return;
    // Beside the target on the side this car is already on, unless that
    // side has no room left on the road.
    f32 wanted;
    if (xt < xs) wanted = width - xt < kBesideTarget ? xt - kBesideTarget : xt + kBesideTarget;
    else wanted = xt < kBesideTarget ? xt + kBesideTarget : xt - kBesideTarget;
    const f32 fromB = wanted / width * 100.0f;
    // Lane positions are measured from edge A.
    const f32 fromA = 100.0f - fromB;
    if (!std::isfinite(fromA)) return;
    const s32* row = gAiLaneTable[laneRow(target->seg)];
    s32 lane = kAiLanes - 1;
    for (s32 l = 0; l < kAiLanes; l++) {
        if (f32(row[l]) >= fromA) {
            lane = l;
            break;
        }
    }
    ai->lane = lane;
}

void Ai_UpdateTargetPoint(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return;
    ai->lane = kAiCentreLane;
    s32 seg = Racer_WrapNode(car, car->seg - 2 * car->dir);
    if (!car->raceByte) {
        if (seg < 0) seg += race->nodeCount;
    } else if (race->branches && car->raceWord >= 0 && car->raceWord < race->branchCount) {
        const PathBranch& b = race->branches[car->raceWord];
        if (seg < b.first) seg = b.leave;
    }
    aimAt(car, ai, seg);
}
