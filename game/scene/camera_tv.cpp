// The cameras that do not sit behind the player: the TV director cutting
// between a track's placed shots (mode 9, far chase between shots), the
// orbit about a finished or wrecked car and the pad-steered free camera.
#include "game/core/pads.h"
#include "game/race/player_slot.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/rigidbody.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/libultra/gu.h"

namespace {
constexpr f32 kFreeFlySpeed = 5.0f;
constexpr f32 kFreeFlyTurn = 0.7853982f;  // pi/4 radians per second

Vec3f add(Vec3f a, Vec3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f mul(Vec3f a, f32 s) { return {a.x * s, a.y * s, a.z * s}; }
// Cart vectors are read a component at a time.
Vec3f cartVec(const Vec3f& v) { return {v.x, v.y, v.z}; }
f32 distSq(Vec3f a, Vec3f b) {
    f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The running track's list when it is usable, else null (one line says why).
TvCamList* checkedList(s32 track) {
    if (track < 0 || track >= kTvTrackCount) {
        Port_Log("camera: track %d has no TV list entry: no TV shots", track);
        return nullptr;
    }
    TvCamList* list = gTvCamLists[track];
    if (!list) {
        Port_Log("camera: track %d has no TV list: no TV shots", track);
        return nullptr;
    }
    // The header is checked before count and records are read through it.
    if (!Port_InRam(GamePtr<void>::toAddr(list), sizeof(TvCamList))) {
        Port_Log("camera: the TV list of track %d lies outside memory: no TV shots", track);
        return nullptr;
    }
    s32 n = list->count;
    u32 records = GamePtr<TvCamera>::toAddr(list->records.get());
    // An empty list passes whatever its record address, since no record is ever read from it. The
    // sign of n is tested before it is widened to size_t, where a negative count would become
    // huge.
    if (n < 0 || (n > 0 && (records == 0 || !Port_InRam(records, size_t(n) * sizeof(TvCamera))))) {
        Port_Log("camera: the TV list of track %d (%d shots) is not wholly in memory: no TV shots", track, n);
        return nullptr;
    }
    return list;
}

// Compares squares, which spares a root. The test is strict, so a point exactly on the radius is
// outside and a radius of 0 matches nothing.
bool inRange(const TvCamera* r, Vec3f p) {
    f32 range = r->rangeRadius;
    return distSq(cartVec(r->centre), p) < range * range;
}

// Rule 0 adds the offset to base, which is the world origin for an eye and the new eye for a
// target. An offset of (0, 2, 0) lies 2 units along the car's own up axis under rule 1, but 2
// units along world y under rule 2, however the car is tilted.
Vec3f byRule(s32 rule, const Vec3f& offset, Vec3f base, const BodyState& s, Vec3f current) {
    Vec3f o = cartVec(offset);
    switch (rule) {
    case 0: return add(base, o);
    case 1: return add(add(add(s.pos, mul(s.rot[0], o.x)), mul(s.rot[1], o.y)), mul(s.rot[2], o.z));
    case 2: return add(s.pos, o);
    default: return current;
    }
}
}  // namespace

void Camera_StartTv(CameraObject* obj) {
    gTvShotIndex = -1;
    gTvSearchStep = 1;
    gTvShotActive = 0;
    gTvShotTime = 10.0f;  // the first director step searches at once
    gTvCamActive = 1;
    gTvCamList = checkedList(gRaceSetupTrack);
    gTvCamRecord = nullptr;
    // The shared director state above is reset even without a camera.
    if (!obj) return;
    obj->mode = kCamModeFarChase;
    obj->camera.fovy = gCamFovyByPlayers[0];
}

// Keeps the current shot or looks for another, once per step. It may change the mode, the shot
// record and gTvShotTime, which Camera_UpdateTv reads later in the same step.
void Camera_UpdateCheckpointCam(CameraObject* obj, Car* car, f32 dt) {
    Vec3f p = car->rb.body.state.pos;
    const TvCamera* cur = gTvCamRecord;
    bool shotOn = gTvShotActive && cur;
    bool search;
    if (!shotOn) {
        // After a shot is lost the timer restarts, so the far chase lasts at least a second. A
        // failed search leaves the timer running, and the next one follows on the very next step.
        search = gTvShotTime > 1.0f;
    } else if (gTvShotTime <= cur->minTime) {
        search = false;
    } else {
        Vec3f c = cartVec(cur->centre);
        f32 d = distSq(c, p), hold = cur->holdRadius, range = cur->rangeRadius, maxTime = cur->maxTime;
        bool runOut = maxTime > 0.0f && gTvShotTime > maxTime;
        // The hold radius outranks everything but the minimum time. With hold 20, range 50 and
        // maximum 8 seconds, a car 10 away keeps the shot, one 30 away loses it after 8 seconds
        // and one 60 away at once.
        search = d > hold * hold && (runOut || d > range * range);
    }
    if (!search) {
        gTvShotTime += dt;
        return;
    }
    TvCamList* list = gTvCamList;
    s32 n = list ? list->count : 0;
    TvCamera* records = list ? list->records.get() : nullptr;
    s32 step = gTvSearchStep;
    s32 f, b, m;
    // With no shot all n entries are candidates, starting at 0. With one, the search starts at its
    // two neighbours and m = n - 1 leaves the current shot out, so it cannot be chosen again.
    if (!shotOn) {
        f = 0, b = -step, m = n;
    } else {
        s32 c = gTvShotIndex;
        f = c + step, b = c - step, m = n - 1;
    }
    // One correction is enough, as f and b move by a single entry from an index already wrapped.
    auto wrap = [n](s32 i) { return i < 0 ? i + n : i >= n ? i - n : i; };
    auto matches = [&](s32 i) { return i >= 0 && i < n && inRange(&records[i], p); };
    s32 found = -1;
    // Both ways round the list in turn, nearest the current shot first.
    for (s32 i = 0; m > 0;) {
        f = wrap(f);
        if (matches(f)) {
            found = f;
            break;
        }
        // Stops halfway through the pass when m is odd. With m = 3 the first pass tests two
        // entries and the second only the forward one, so no entry is tested twice.
        if (i == (m & ~1)) break;
        b = wrap(b);
        if (matches(b)) {
            found = b;
            // A hit on the backward side turns the search round, so the next one tries that
            // direction first.
            gTvSearchStep = -gTvSearchStep;
            break;
        }
        i += 2, f += step, b -= step;
        if (i >= m) break;
    }
    if (found >= 0) {
        gTvShotActive = 1;
        gTvShotIndex = found;
        gTvCamRecord = &records[found];
        obj->mode = kCamModeTv;
        gTvShotTime = dt;
    } else if (shotOn) {
        // Also reached when the shot merely ran out while the car is still in range. gTvCamRecord
        // keeps the old record, and the cleared gTvShotActive is what marks it as ended.
        gTvShotIndex = -1;
        gTvShotActive = 0;
        obj->mode = kCamModeFarChase;
        obj->camera.fovy = gCamFovyByPlayers[0];
        gTvShotTime = dt;
    } else {
        gTvShotTime += dt;
    }
}

void Camera_UpdateTv(CameraObject* obj, Car* car, const TvCamera* r) {
    const BodyState& s = car->rb.body.state;
    Vec3f p = s.pos;
    if (r->kind == 1) {
        // At 0.3 radians per second a full circle takes about 21 seconds. The angle comes from the
        // shot's own time, so the circle begins near the +x side of the car for each shot.
        f32 a = 0.3f * gTvShotTime;
        obj->target = p;
        obj->eye = Vec3f{p.x + 7.0f * gmor_cosf(a), p.y + 3.0f, p.z + 7.0f * gmor_sinf(a)};
    } else {
        // The eye must be set first: target rule 0 is measured from the new eye.
        obj->eye = byRule(r->eyeRule, r->eyeOffset, Vec3f{0.0f, 0.0f, 0.0f}, s, obj->eye);
        obj->target = byRule(r->targetRule, r->targetOffset, obj->eye, s, obj->target);
        // The view must not point straight up or down.
        Vec3f& e = obj->eye;
        Vec3f& t = obj->target;
        // A vertical view would give Camera_UpdateBasis a zero cross product for side. A target
        // right above or below the eye moves 0.1 along z; one that coincides with it also drops by
        // 1, giving a steep downward view.
        if (t.x == e.x) {
            if (t.y == e.y && t.z == e.z) {
                t.z += 0.1f;
                t.y -= 1.0f;
            } else if (t.z == e.z) {
                t.z += 0.1f;
            }
        }
    }
    obj->camera.fovy = r->fovy;
    obj->camUp = Vec3f{0.0f, 1.0f, 0.0f};
    Camera_UpdateBasis(obj);
}

// The angle lives with the caller and carries over between steps. At the starting angle of -pi/2
// the sine is -1 and the cosine 0, so the eye stands one radius from the car on its -x side.
void Camera_UpdateOrbit(CameraObject* obj, Car* car, f32 dt, f32* angle) {
    *angle -= dt * f32(kOrbitSpeed);
    Vec3f p = car->rb.body.state.pos;
    f32 R = gOrbitRadius, a = *angle;
    obj->target = Vec3f{p.x, p.y + f32(kOrbitTargetHeight), p.z};
    obj->eye = Vec3f{p.x + R * gmor_sinf(a), p.y + f32(kOrbitEyeHeight), p.z + R * gmor_cosf(a)};
    Camera_UpdateBasis(obj);
}

void Camera_UpdateFreeFly(CameraObject* obj, f32 dt) {
    PlayerSlot* slot = obj->player;
    if (!slot || slot->padIndex >= 4) return;
    const Controller& pad = gControllers[slot->padIndex];
    u32 buttons = pad.buttons;
    s16 sx = pad.stickX, sy = pad.stickY;
    f32 dist = kFreeFlySpeed * dt, turn = kFreeFlyTurn * dt;
    Vec3f worldUp = cartVec(gWorldUp);
    // Eye and target shift together, so moving does not change the viewing direction.
    auto move = [obj](Vec3f d) {
        obj->eye = add(obj->eye, d);
        obj->target = add(obj->target, d);
    };
    if (buttons & 0x8000) move(mul(obj->forward, dist));
    else if (buttons & 0x4000) move(mul(obj->forward, -dist));
    if (buttons & 0x0008) move(mul(worldUp, dist));
    else if (buttons & 0x0004) move(mul(worldUp, -dist));
    if (buttons & 0x0001) move(mul(obj->side, dist));
    else if (buttons & 0x0002) move(mul(obj->side, -dist));
    // The basis is turned in place (forward, up and side are one row block),
    // not rebuilt from eye and target.
    Vec3f* rows = &obj->forward;
    // The limit of 0.9 stops pitching at about 64 degrees, short of vertical. It is tested before
    // the turn, so one step can pass it slightly. The target then sits one unit ahead of the eye,
    // whatever its distance was.
    if (obj->forward.y < 0.9f && ((buttons & 0x0400) || sy < -9)) {
        Mtx2x3_RotateY(rows, turn);
        obj->target = add(obj->eye, obj->forward);
    }
    if (obj->forward.y > -0.9f && ((buttons & 0x0800) || sy > 9)) {
        Mtx2x3_RotateY(rows, -turn);
        obj->target = add(obj->eye, obj->forward);
    }
    f32 yaw = 0.0f;
    if ((buttons & 0x0200) || sx < -9) yaw = turn;
    else if ((buttons & 0x0100) || sx > 9) yaw = -turn;
    else return;
    // Yaw turns about world up, not the camera's tilted up, so that looking around while pitched
    // does not roll the horizon.
    Mtx3_RotateAxisAngle(rows, &worldUp, yaw);
    obj->target = add(obj->eye, obj->forward);
}
