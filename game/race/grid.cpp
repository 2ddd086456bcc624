/*
 * Gives the cars of a new race their starting pose and, outside the arenas, their driving
 * direction. Race_PlaceCarsOnGrid picks one of three placers; each works out a position and a
 * point to face, and Car_PlaceAt writes the result into the car. The race, its car list, the
 * set-up words and the track's mesh, nodes and trigger lines have to be in place first; where one
 * that a placer needs is missing, the cars concerned keep the pose they had. The circuit and time
 * trial placers also seed gFieldLastPos, from which Car_UpdateTrackSegment measures a car's
 * movement.
 */
#include "game/race/grid.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/modes.h"
#include "game/race/path.h"
#include "game/race/race.h"
#include "game/race/race_start.h"
#include "game/race/slots.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/trackmesh.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/res.h"

#include <cmath>

// Points 0-2 face point 3 and points 4-6 face point 7. Points 2 and 6 are used with two players,
// when a team has three cars; with two-car teams placeArena takes points 0, 1, 4 and 5.
const f32 kTeamSpawnPoints[4][8][3] = {
    {{-42.26302f, 7.1458f, 49.68245f}, {-51.45852f, 6.91656f, 31.12344f}, {-22.06152f, 5.51911f, 62.85524f},
     {-32.58442f, 0.2f, 45.18004f}, {40.51295f, 1.7495f, 53.55919f}, {23.51218f, 1.51911f, 61.72255f},
     {51.21865f, 1.91656f, 37.174f}, {32.58442f, 0.2f, 45.18004f}},
    {{39.96256f, 7.1458f, -56.1058f}, {48.57918f, 5.51911f, -49.19198f}, {32.15122f, 5.44234f, -49.90786f},
     {40.12946f, 0.1f, -49.27921f}, {-40.18748f, 8.99362f, -57.46283f}, {-30.89201f, 7.50236f, -50.8544f},
     {-49.05437f, 6.91656f, -48.91141f}, {-39.58451f, 0.1f, -49.27921f}},
    {{5.84263f, -13.66297f, -44.61314f}, {0.5855f, -13.76291f, -51.07836f}, {12.4731f, -13.66147f, -51.68734f},
     {6.25072f, -14.76949f, 62.83984f}, {6.49564f, -13.23768f, 57.22374f}, {11.93264f, -13.43048f, 62.06155f},
     {0.5607f, -13.63767f, 61.86091f}, {63.0536f, -15.06949f, 6.5305f}},
    {{-25.24974f, 10.64488f, 65.47569f}, {-20.32993f, 10.64488f, 73.46511f}, {-30.76067f, 10.64488f, 64.0432f},
     {-28.58068f, 10.64488f, 68.14787f}, {-26.69961f, 10.64488f, -51.40424f}, {-32.42788f, 10.64488f, -50.61658f},
     {-25.94142f, 10.02099f, -56.89072f}, {-29.73667f, 7.84488f, -54.4535f}},
};

// Row 0 is the one row set here; rows 1 and 2 keep the car's earlier orientation as input to
// Basis_Orthonormalize. The forward vector need not have unit length, and callers do pass plain
// differences of points. Writing prev as well as state leaves no jump between the two from the old
// place to the new one.
void Car_PlaceAt(Car* car, const Vec3f& pos, const Vec3f& forward) {
    BodyState* states[2] = {&car->rb.body.prev, &car->rb.body.state};
    for (BodyState* b : states) {
        b->pos = pos;
        b->rot[0] = forward;
        Basis_Orthonormalize(b->rot);
    }
}

namespace {

Vec3f v3(const f32* p) { return Vec3f{p[0], p[1], p[2]}; }
Vec3f sub(const Vec3f& a, const Vec3f& b) { return Vec3f{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Half a unit past A toward B, facing B. With A and B on one spot in x-z
// the car stands on A facing along the road at that segment.
void placeBetween(Car* car, const Vec3f& a, const Vec3f& b, const TrackNode* seg, s32 dir) {
    f32 dx = b.x - a.x, dz = b.z - a.z;
    f32 d = sqrtf(dx * dx + dz * dz);
    // Below this distance 0.5 / d would blow up, so the heading comes from the segment's edge
    // instead of from A and B.
    if (d <= 1e-6f) {
        Vec3f f = {1.0f, 0.0f, 0.0f};
        if (seg) {
            f32 ex = seg->edge[1].x - seg->edge[0].x, ez = seg->edge[1].z - seg->edge[0].z;
            // The edge runs across the road, so its perpendicular in x-z runs along it: ex = 10,
            // ez = 0 gives a heading of z = 10 for dir 1 and z = -10 for dir -1. An edge without
            // length, or no segment at all, leaves the +x heading.
            if (ex * ex + ez * ez > 0.0f) f = Vec3f{-ez * f32(dir), 0.0f, ex * f32(dir)};
        }
        Car_PlaceAt(car, a, f);
        return;
    }
    // k is the fraction of the way that covers half a unit in x-z, and the height changes by the
    // same fraction. With d = 5, k is 0.1 and a climb of 2 puts the car 0.2 above A.
    f32 k = 0.5f / d;
    Vec3f pos = {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
    Car_PlaceAt(car, pos, sub(b, pos));
}

// The point at fraction f of the way from edge[0] to edge[1], raised 1 unit. For edge x values 0
// and 10, f = 0.3 gives x = 3.
Vec3f lanePoint(const TrackNode* n, f32 f) {
    Vec3f p = {n->edge[0].x + (n->edge[1].x - n->edge[0].x) * f, n->edge[0].y + (n->edge[1].y - n->edge[0].y) * f + 1.0f,
               n->edge[0].z + (n->edge[1].z - n->edge[0].z) * f};
    return p;
}

void placeArena(Race* race) {
    TrackCollisionMesh* mesh = Track_GetMesh();
    if (!mesh) {
        Port_Log("race: no track data for the arena's spawn points; the cars keep their places");
        return;
    }
    s32 id = mesh->spawnPointsId;
    u8* block = static_cast<u8*>(Res_Get(id));
    if (!block) {
        Port_Log("race: spawn points %d not loaded; the cars keep their places", id);
        return;
    }
    // The resource's size limits how many entries are read; a car whose entry lies past the end
    // keeps its place.
    u32 entries = Res_GetSize(id) / kSpawnPointBytes;
    if (entries > kRaceConsoleCars) entries = kRaceConsoleCars;
    s32 arena = gRaceSetupTrack;
    // The arena number indexes kTeamSpawnPoints, so a number outside the table falls back to the
    // resource's points.
    bool team = Race_IsTeamGame() && arena >= 0 && arena < kArenaCount;
    bool twoPlayers = gRaceSetupPlayers == 2;
    s32 teamCars = twoPlayers ? 6 : 4;
    for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
        Car* car = race->cars[i];
        if (!car) continue;
        // Cars past kRaceConsoleCars share the entries from the first on: car kRaceConsoleCars
        // takes entry 0, the next one entry 1.
        u32 e = u32(i < kRaceConsoleCars ? i : i - kRaceConsoleCars);
        if (e >= entries) continue;
        f32* w = reinterpret_cast<f32*>(block + kSpawnPointBytes * e);
        Port_Convert(w, 7, 4);
        Vec3f pos = {w[0], w[1], w[2]}, at = {w[3], w[4], w[5]};
        if (i < kRaceConsoleCars && team && i < teamCars) {
            s32 half = teamCars / 2;
            // The second team starts at point 4, past the point the first team faces. With two
            // players half is 3 and car 3 gets 3 + 1 = 4; otherwise half is 2 and car 2 gets 2 + 2
            // = 4.
            s32 point = i < half ? i : i + (twoPlayers ? 1 : 2);
            s32 faces = i < half ? 3 : 7;
            pos = v3(kTeamSpawnPoints[arena][point]);
            at = v3(kTeamSpawnPoints[arena][faces]);
        }
        Vec3f d = sub(at, pos);
        // An extra car could end up on the car whose entry it shares, so it moves 7 units back
        // along that entry's heading. A heading too short to normalise is used as it is, which
        // avoids a division by zero.
        if (i >= kRaceConsoleCars) {
            f32 len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len > 0.001f) d = Vec3f{d.x / len, d.y / len, d.z / len};
            pos = Vec3f{pos.x - 7.0f * d.x, pos.y - 7.0f * d.y, pos.z - 7.0f * d.z};
        }
        Car_PlaceAt(car, pos, d);
    }
    // w points into the block, so the release has to follow the last read.
    Res_Release(id);
}

Vec3f midpoint(const TrackNode* n) {
    return Vec3f{(n->edge[0].x + n->edge[1].x) * 0.5f, (n->edge[0].y + n->edge[1].y) * 0.5f + 1.0f,
                 (n->edge[0].z + n->edge[1].z) * 0.5f};
}

void placeTimeTrial(Race* race) {
    Car* car = race->carCount > 0 ? race->cars[0].get() : nullptr;
    if (!car || race->nodeCount <= 0) return;
    const TrackNode* last = Track_GetNode(race->nodeCount - 1);
    const TrackNode* first = Track_GetNode(0);
    if (!last || !first) return;
    car->dir = 1;
    // nodeCount leaves out the branches, so nodeCount - 1 is the end of the main loop. The car
    // starts half a unit past that segment's midpoint and faces the midpoint of segment 0.
    placeBetween(car, midpoint(last), midpoint(first), first, 1);
    s32 slot = Race_CarSlot(car);
    // Equal to the car's own position, so Car_UpdateTrackSegment sees no movement until the car
    // leaves this spot.
    if (slot >= 0 && slot < kRaceMaxCars) gFieldLastPos[slot] = car->rb.body.state.pos;
}

// The direction of group 0 and of the others; the cup entry's kind bit 0
// reverses both (a kind outside 0-3 counts as 0).
void groupDirections(s32 first[1], s32 others[1]) {
    bool multi = gRaceSetupGameType == kGameTypeMultiplayer;
    bool reversed = false;
    // Multiplayer and attract races ignore the cup entry, so there group 0 runs in direction 1 and
    // the others in -1.
    if (!multi && gGame->mode != kModeAttract) {
        const CupEntry* e = Race_CupEntryForRace();
        s32 kind = e ? e->kind : 0;
        if (kind < 0 || kind > 3) kind = 0;
        reversed = (kind & 1) != 0;
    }
    *first = reversed ? -1 : 1;
    *others = -*first;
}

// The grid places taken so far: a segment and a lane (0 for 0.7, 1 for 0.3).
struct GridPlaces {
    s32 seg[kRaceMaxCars];
    s32 lane[kRaceMaxCars];
    // Entries below count are valid in both arrays; seg[i] and lane[i] together name one place.
    s32 count = 0;
    bool taken(s32 s, s32 l) const {
        for (s32 i = 0; i < count; i++)
            if (seg[i] == s && lane[i] == l) return true;
        return false;
    }
    void take(s32 s, s32 l) {
        if (count < kRaceMaxCars) seg[count] = s, lane[count] = l, count++;
    }
};

// A group longer than half the loop wraps its two-segment spacing round
// onto the places of its own first cars (and a group may reach another's).
// A car whose place is taken gets the other lane of its segment, else the
// first free place further back; only when every place of the loop is
// taken does it share one. Cars that fit keep their places.
void freePlace(const GridPlaces& places, s32 n, s32 dir, s32* s, s32* lane) {
    for (s32 back = 0; back < n; back++) {
        // % keeps the sign of the dividend, hence the second step: with n = 10, *s = 1, dir = 1
        // and back = 3 the first % gives -2 and the whole expression 8.
        s32 at = ((*s - dir * back) % n + n) % n;
        for (s32 k = 0; k < 2; k++) {
            s32 l = k == 0 ? *lane : 1 - *lane;
            if (!places.taken(at, l)) {
                *s = at, *lane = l;
                return;
            }
        }
    }
}

// Turns each start line into a segment number, shares the cars out over the lines, then walks
// every group from its rearmost car to its front one and claims a place for each. k runs on across
// the groups, so it numbers the cars over the whole grid.
void placeCircuit(Race* race) {
    s32 n = race->nodeCount;
    if (n <= 0) return;
    s32 starts[kGridMaxStarts];
    s32 found = 0;
    for (s32 i = 0; i < race->lineCount && found < kGridMaxStarts; i++) {
        const TriggerLine& l = race->lines[i];
        if (l.kind != 3) continue;
        s32 s = Track_FindNearestSegment((l.a.x + l.b.x) * 0.5f, (l.a.y + l.b.y) * 0.5f, (l.a.z + l.b.z) * 0.5f);
        if (s < 0) continue;  // no segment near the line
        // Groups follow the order of the race's line list: the first kind 3 line with a segment
        // near it becomes the start of group 0.
        starts[found++] = s;
    }
    bool multi = gRaceSetupGameType == kGameTypeMultiplayer;
    s32 groups = found;
    if (multi) {
        if (found == 0) {
            Port_Log("race: no start line for the multiplayer grid; the cars keep their places");
            return;
        }
        // With one line both groups start from it, the second on its far side.
        if (found == 1) starts[1] = starts[0];
        groups = 2;
    }
    if (groups == 0) {
        Port_Log("race: no start line on track %d; the cars keep their places", gRaceSetupTrack);
        return;
    }
    s32 counts[kGridMaxStarts];
    // A remainder of 1 or 2 goes to the last groups: 6 cars on 4 lines give 1, 1, 2, 2.
    s32 base = race->carCount / groups, rem = race->carCount % groups;
    for (s32 g = 0; g < groups; g++) counts[g] = base;
    if (rem == 1) counts[groups - 1]++;
    else if (rem == 2) {
        counts[groups - 1]++;
        counts[groups - 2]++;
    }
    s32 dirFirst, dirOthers;
    groupDirections(&dirFirst, &dirOthers);
    GridPlaces places;
    s32 k = 0;
    for (s32 g = 0; g < groups; g++) {
        s32 dir = g == 0 ? dirFirst : dirOthers;
        s32 c = counts[g];
        for (s32 j = 0; j < c; j++, k++) {
            // With 4 multiplayer cars in two groups, k = 0 to 3 becomes cars 0, 2, 1, 3.
            s32 index = k;
            // The first two human cars lead different groups.
            if (multi) index = g == 0 ? (j == 0 ? 0 : k + 1) : (j == 0 ? 1 : k);
            if (index >= race->carCount || index >= kRaceMaxCars) continue;
            Car* car = race->cars[index];
            if (!car) continue;
            car->dir = dir;
            // The group's last car stands two segments behind its line and the earlier ones
            // further back: start 10, dir 1 and c = 3 give segments 4, 6, 8, while dir -1 gives
            // 16, 14, 12.
            s32 s = (starts[g] + 2 * dir * (j - c)) % n;
            if (s < 0) s += n;
            s32 lane = j & 1;
            freePlace(places, n, dir, &s, &lane);
            places.take(s, lane);
            car->seg = s;
            s32 p = s - dir;
            // p is the segment before s in driving direction, wrapped at both ends: below 0 it
            // becomes n - 1 here, and n, reached with dir -1 from s = n - 1, becomes 0 in the call
            // below.
            if (p < 0) p = n - 1;
            const TrackNode* an = Track_GetNode(p >= n ? 0 : p);
            const TrackNode* bn = Track_GetNode(s);
            // Direction, segment and grid place are already assigned at this point; without both
            // nodes just the pose is left alone.
            if (!an || !bn) continue;
            f32 f = lane ? 0.3f : 0.7f;
            Vec3f a = lanePoint(an, f), b = lanePoint(bn, f);
            placeBetween(car, a, b, bn, dir);
            s32 slot = Race_CarSlot(car);
            if (slot >= 0 && slot < kRaceMaxCars) gFieldLastPos[slot] = b;
        }
    }
}

}  // namespace

// The arena flag is tested before the game type, so a game of any type held in an arena uses the
// spawn points.
void Race_PlaceCarsOnGrid(void) {
    Race* race = Race_Get();
    if (!race) return;
    if (race->arena) placeArena(race);
    else if (gRaceSetupGameType == kGameTypeTimeTrial) placeTimeTrial(race);
    else placeCircuit(race);
}
