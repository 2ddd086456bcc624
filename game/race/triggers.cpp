// Once per physics chunk: the trigger lines and knock-away props in the
// object-grid cell under each car, and the trigger props that fly when a
// car drives into them.
#include "game/race/triggers.h"

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/race/slots.h"
#include "game/scene/weather.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/ui.h"
#include "game/race/player_slot.h"
#include "game/race/progress.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "game/vehicle/trackmesh.h"
#include "port/game/hooks.h"
#include "port/src/log.h"
#include "src/libc/gmor_math.h"
#include "src/libc/vec3f.h"
#include "src/res.h"

namespace {
enum : s32 {
    kLineLapSector = 1,
    kLineTunnel = 2,
    kLineCheckpoint = 3,
    kLineSegmentReset = 4,
    kGameTimeTrial = 2,
    kGameMulti = 3,
    kTrack8 = 8,
    kWrongWayReach = 25,
};
enum : u32 { kLineHumans = 1, kLineEveryCar = 2, kLineCorners = 8 };

// Kind-4 segment resets: forward and backward for argument 0, then for any
// other argument.
struct ResetRow {
    s32 track;
    s32 seg[4];
};
// In each row the segments run forward and backward for argument 0, then forward and backward for
// other arguments. On track 9 a backward crossing with a non-zero argument takes index 2 + 1,
// segment 172.
constexpr ResetRow kResets[] = {
    {4, {45, 0, 0, 338}}, {5, {41, 24, 41, 24}}, {7, {46, 0, 0, 8}}, {9, {74, 56, 187, 172}}, {10, {40, 14, 40, 14}},
};

s16 screenMode(void) {
    Game* g = gGame;
    return g ? g->mode : -1;
}

// The slot's word of the track-8 table (the console's twelve, then the
// doubled field's), or null for a car without a slot.
s32* track8Word(Car* car) {
    s32 slot = Race_CarSlot(car);
    if (slot >= 0 && slot < kRaceConsoleCars) return &gTrack8Table[slot];
    if (slot >= kRaceConsoleCars && slot < kRaceMaxCars) return &gFieldD_80095850[slot - kRaceConsoleCars];
    return nullptr;
}

void segmentReset(Car* car, const TriggerLine* line, bool forward) {
    s32 track = gRaceSetupTrack;
    // Track 8 never moves the car's segment here. It compares the line's argument with car->seg:
    // argument 100 against segment 70 is 30 apart, over 25, so the warning comes up unless that
    // pad already shows it. A gap of exactly 25 passes.
    if (track == kTrack8) {
        s32 pad = car->computer == 0 ? PlayerSlot_PadOf(car) : -1;
        if (pad < 0) return;
        s32 d = line->arg - car->seg;
        if (d < 0) d = -d;
        if (d > kWrongWayReach && !gWrongWayShown[pad]) {
            Race_ShowWrongWay(pad);
            if (gRaceSetupGameType != kGameMulti && screenMode() == kModeRace) Race_AnnounceWrongWay();
        }
        return;
    }
    const ResetRow* row = nullptr;
    for (const ResetRow& r : kResets)
        if (r.track == track) row = &r;
    if (!row) return;
    s32 seg = row->seg[(line->arg != 0 ? 2 : 0) + (forward ? 0 : 1)];
    Race* race = Race_Get();
    // The segment comes from a fixed table while the path is loaded data, so it is checked before
    // car->seg takes it.
    if (!race || seg >= race->nodeCount) {
        Port_Log("race: segment reset to %d on track %d lies past the path's %d segments; not applied", seg, track,
                 race ? race->nodeCount : 0);
        return;
    }
    car->seg = seg;
    // Computer cars take the new segment too; what follows is player feedback and a flag for human
    // cars.
    if (car->computer != 0) return;
    s32 pad = PlayerSlot_PadOf(car);
    if (pad >= 0) {
        // The warning is cleared when car->dir agrees with the crossing (1 forward, -1 backward)
        // and raised when it does not, with the announcement made just on the change.
        if (car->dir == (forward ? 1 : -1)) {
            Race_HideWrongWay(pad);
        } else if (!gWrongWayShown[pad]) {
            Race_ShowWrongWay(pad);
            if (screenMode() == kModeRace) Race_AnnounceWrongWay();
        }
    }
    car->raceByte = 1;
}

f32 uniform(void) { return f32(gmor_rand()) / 32768.0f; }

f32 lengthOf(const Vec3f& v) {
    f32 l;
    Vec3f_Length(&l, &v);
    return l;
}

// Builds the launch from 0.3 of the car's velocity, an upward kick, a push away from the car's
// centre and random scatter. The random draws are separate statements, which fixes their order;
// moving one changes the values the others get.
void knockAway(Car* car, Prop* p) {
    Vec3f cv;
    Car_GetVelocity(&cv, car);
    Vec3f cp;
    Car_GetPos(&cp, car);
    f32 s = Car_GetSpeed(car);
    Vec3f v = {cv.x * 0.3f, cv.y * 0.3f, cv.z * 0.3f};
    v.y += 5.0f;
    // Speed 40 adds 6 to the fixed 5; from about 67 upward the addition stays at 10.
    f32 lift = 0.15f * s;
    v.y += lift < 10.0f ? lift : 10.0f;
    Vec3f away = {p->pos.x - cp.x, p->pos.y - cp.y, p->pos.z - cp.z}, dir;
    Vec3f_Normalize(&dir, &away);
    // A standing car still pushes with 2, and one at speed 40 with 10.
    f32 push = (s + 10.0f) * 0.2f;
    v = {v.x + dir.x * push, v.y + dir.y * push, v.z + dir.z * push};
    f32 r1 = uniform() - 0.5f;
    f32 r2 = uniform() - 0.5f;
    // With y at 0 the axis is level, so the prop tumbles end over end instead of turning like a
    // top.
    Vec3f axis = {r1, 0, r2}, unit;
    Vec3f_Normalize(&unit, &axis);
    f32 r3 = uniform();
    f32 turn = (r3 + 1.0f) * 0.1f * (s + 25.0f);
    p->spin = {unit.x * turn, unit.y * turn, unit.z * turn};
    f32 jx = uniform() - 0.5f;
    f32 jy = uniform() - 0.5f;
    f32 jz = uniform() - 0.5f;
    // Scatter scales with the launch speed: at length 20, k is 10 and each component shifts by at
    // most 5.
    f32 k = 0.5f * lengthOf(v);
    p->vel = {v.x + jx * k, v.y + jy * k, v.z + jz * k};
}

void spinInPlace(Car* car, Prop* p) {
    Vec3f cv;
    Car_GetVelocity(&cv, car);
    Vec3f cp;
    Car_GetPos(&cp, car);
    Vec3f away = {p->pos.x - cp.x, p->pos.y - cp.y, p->pos.z - cp.z}, dir;
    Vec3f_Normalize(&dir, &away);
    Vec3f d = {dir.x * 5.0f + cv.x, dir.y * 5.0f + cv.y, dir.z * 5.0f + cv.z};
    // The length is taken before y is dropped, so vertical speed still counts towards the spin
    // rate though the direction is level.
    f32 L = lengthOf(d);
    d.y = 0;
    Vec3f flat;
    Vec3f_Normalize(&flat, &d);
    const Vec3f up = {0, 1, 0};
    Vec3f axis;
    Vec3f_Cross(&axis, &up, &flat);
    // The clamp bounds the rate factor to 5.25 to 17.5 and keeps the division below away from
    // zero. Since spin grows with this factor and spinTime shrinks with it, their product is the
    // same for hard and soft hits.
    f32 clamped = L < 15.0f ? 15.0f : L > 50.0f ? 50.0f : L;
    f32 k = 1.5707f * (clamped * 0.35f);
    p->spin = {axis.x * k, axis.y * k, axis.z * k};
    p->spinTime = f32(kPropSpinTimeScale / f64(clamped * 0.35f));
}

void hitProp(Car* car, Prop* p) {
    PropModel* pm = p->propModel;
    if (!pm || !p->visible || p->launched) return;
    const Body& b = car->rb.body;
    const f32 ext[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    if (!Obb_OverlapsSphere(ext, b.state.rot, &b.state.pos, pm->radius, &p->centre)) return;
    // Set before the response, this flag makes the guard above turn away later touches, so one hit
    // gives one sound and one impulse.
    p->launched = 1;
    p->flightTime = 0;
    ContactSound c = {};
    c.carA = car;
    c.carB = nullptr;
    c.zoneA = 0;
    c.kind = pm->contactKind;
    c.force = 1.0f;
    c.mode = 1;
    if (SoundWorld* w = gSoundWorld) Sound_PlayContact(w, &c);
    s32 pad = PlayerSlot_PadOf(car);
    if (car->computer == 0 && !car->wrecked && screenMode() == kModeRace && pad >= 0) Pad_Rumble(pad, 5, 0.75f);
    if (p->behaviour == 0) knockAway(car, p);
    else if (p->behaviour == 1) spinInPlace(car, p);
}

struct Path {
    Vec3f from, to;
};

// Whether a point's XZ movement crosses the line, and from which side. A
// point that did not move in the ground plane crosses nothing (the segment
// test counts a point lying on the line).
bool crosses(const Path& m, const TriggerLine* l, bool* forward) {
    const Vec3f &P = m.from, &Q = m.to;
    if (P.x == Q.x && P.z == Q.z) return false;
    // The sign of the 2D cross product gives the side. With a at x 10 and b at x 0, both at z 0,
    // moving from z -1 to z 1 at x 5 gives 2 * 10 = 20, which is forward. The output is left
    // untouched when nothing is crossed.
    if (!Seg2D_Intersects(P.x, P.z, Q.x, Q.z, l->a.x, l->a.z, l->b.x, l->b.z)) return false;
    *forward = (Q.z - P.z) * (l->a.x - l->b.x) - (Q.x - P.x) * (l->a.z - l->b.z) > 0;
    return true;
}

void testLine(Car* car, const TriggerLine* l, Path corners[4], bool* haveCorners) {
    u32 flags = l->flags;
    bool human = car->computer == 0;
    // A line with neither the every-car nor the humans flag is ignored, and the humans flag alone
    // shuts out computer cars.
    if (!(flags & kLineEveryCar) && !((flags & kLineHumans) && human)) return;
    const Body& b = car->rb.body;
    bool forward = false;
    if (!(flags & kLineCorners)) {
        Path c = {b.prev.pos, b.state.pos};
        if (crosses(c, l, &forward)) Car_OnTriggerCrossed(car, l, forward);
        return;
    }
    // The caller owns the array and this flag, so the corner paths are worked out at most once per
    // car and chunk, and not at all without a corner line.
    if (!*haveCorners) {
        const f32 w = b.halfExtents.x, len = b.halfExtents.z;
        const Vec3f local[4] = {{w, 0, -len}, {w, 0, len}, {-w, 0, len}, {-w, 0, -len}};
        for (s32 i = 0; i < 4; i++) {
            // Start points use the previous rotation and end points the current one, so a car that
            // merely turns can still sweep a corner over the line.
            Vec3f_TransformTransposed(&corners[i].from, b.prev.rot, &b.prev.pos, &local[i]);
            Vec3f_TransformTransposed(&corners[i].to, b.state.rot, &b.state.pos, &local[i]);
        }
        *haveCorners = true;
    }
    // The handler runs once per crossing corner, up to four times for one line in a chunk, so it
    // must cope with repeats.
    for (s32 i = 0; i < 4; i++)
        if (crosses(corners[i], l, &forward)) Car_OnTriggerCrossed(car, l, forward);
}
}  // namespace

void Car_CheckTriggersAndPickups(Car* car) {
    const Body& b = car->rb.body;
    Vec3f mid = {(b.prev.pos.x + b.state.pos.x) * 0.5f, (b.prev.pos.y + b.state.pos.y) * 0.5f,
                 (b.prev.pos.z + b.state.pos.z) * 0.5f};
    // The cell is picked from the midpoint of the chunk's movement; objects not listed in that one
    // cell are not tested.
    s32 cell = Track_GetGridCell(mid);
    TrackCollisionMesh* m = Track_GetMesh();
    if (cell < 0 || !m || !m->coarseCells) return;
    auto* heads = static_cast<GamePtr<LNode>*>(m->coarseCells.get());
    Path corners[4];
    bool haveCorners = false;
    // The next link is read after the object is handled, so nothing called from the loop may free
    // the node.
    for (LNode* n = heads[cell]; n; n = n->next) {
        void* obj = reinterpret_cast<void*>(uintptr_t(n->value));
        if (!obj) continue;
        switch (static_cast<const ObjHeader*>(obj)->type) {
        case kObjTypeTriggerLine:
            testLine(car, static_cast<const TriggerLine*>(obj), corners, &haveCorners);
            break;
        case kObjTypeProp:
            hitProp(car, static_cast<Prop*>(obj));
            break;
        default:
            break;
        }
    }
}

void Car_OnTriggerCrossed(Car* car, const TriggerLine* line, bool forward) {
    const s32 track = gRaceSetupTrack;
    switch (line->kind) {
    case kLineLapSector: {
        // Lap sectors count in time trial and checkpoints in the other game types, so a crossing
        // never feeds both.
        if (gRaceSetupGameType != kGameTimeTrial) return;
        if (track == kTrack8) {
            s32* word = track8Word(car);
            if (word && line->arg == *word) return;
        }
        if (forward) Racer_UpdateLapTiming(car);
        else Racer_DecrementCounter(car);
        return;
    }
    case kLineTunnel:
        if (SoundWorld* w = gSoundWorld) Sound_SetTriggerParam(w, car);
        if (forward) {
            Weather_Suppress();
            car->weather = 1;
        } else {
            Weather_Unsuppress();
            car->weather = 0;
        }
        return;
    case kLineCheckpoint: {
        if (gRaceSetupGameType == kGameTimeTrial) return;
        if (track == kTrack8) {
            s32* word = track8Word(car);
            if (word) {
                // The word remembers the last checkpoint argument, so on track 8 repeats of the
                // same line are dropped until a different one is crossed. With 3 stored, 3 is
                // ignored, while 4 is stored and reported.
                if (line->arg == *word) return;
                *word = line->arg;
            }
        }
        Race_OnCheckpointTime(car, forward ? 1 : 0, line->arg);
        return;
    }
    case kLineSegmentReset:
        if (screenMode() == kModeAttract) return;
        segmentReset(car, line, forward);
        return;
    default:
        return;
    }
}

void Trigger_CheckCarsInZone(void* data) {
    TriggerProp* p = static_cast<TriggerProp*>(data);
    Race* race = Race_Get();
    if (!p || !race) return;
    // The count is clamped to the array's size before it bounds the loop.
    s32 n = race->carCount < 0 ? 0 : race->carCount > kRaceMaxCars ? kRaceMaxCars : race->carCount;
    for (s32 i = 0; i < n; i++) {
        Car* car = race->cars[i];
        if (!car) continue;
        const Body& b = car->rb.body;
        const f32 ext[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
        if (!Obb_OverlapsSphere(ext, b.state.rot, &b.state.pos, 1.5f, &p->pos)) continue;
        // There is no break after a hit, so a later car in the list overwrites the velocity, and a
        // touch in a later chunk sets the flight time back to 0.
        p->state = 0;
        p->vel = {b.state.vel.x, b.state.vel.y + 2.0f, b.state.vel.z};
        for (s32 k = 0; k < 3; k++) p->motion[k] = 1;
    }
}
