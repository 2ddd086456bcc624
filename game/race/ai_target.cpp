// Computer drivers: target choice, the chase re-check, the line-up search on
// circuits and the intercept estimate.
#include "game/race/ai_target.h"

#include <cmath>

#include "game/core/game.h"
#include "game/race/ai_controller.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "src/libc/gmor_math.h"

namespace {
constexpr f64 kDegreesPerRadian = 57.29577951308232;
// Below this a dot product counts as no angle at all.
constexpr f64 kDotEpsilon = 1e-6;
constexpr f32 kLineUpRange = 3000.0f;
constexpr f32 kLineUpAngle = 10.0f;
constexpr f32 kParkedSpeed = 0.8f;
constexpr f32 kCloseDistance = 3.0f;
constexpr s32 kWeakHealth = 19;

s32 raceCars(const Race* race) {
    s32 n = race->carCount;
    return n < 0 ? 0 : n > kRaceMaxCars ? kRaceMaxCars : n;
}

bool eligible(Car* c, Car* self) { return c && !c->wrecked && c != self; }

Vec3f sub(Vec3f a, Vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 dot(Vec3f a, Vec3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 length(Vec3f v) { return sqrtf(dot(v, v)); }

// The cosine of the angle between a and b, 1 (no angle) when |a.b| is
// below the epsilon; clamped, since rounding can leave it just past 1.
f64 cosine(Vec3f a, Vec3f b) {
    // A vector of zero length gives a dot product of 0 and returns here with 1, before the
    // division. Perpendicular vectors take the same way out, so callers read them as having no
    // angle between them.
    f32 d = dot(a, b);
    if (std::fabs(f64(d)) < kDotEpsilon) return 1.0;
    f64 c = f64(d) / (f64(length(a)) * f64(length(b)));
    // Only a value that is not a number differs from itself; it too counts as no angle.
    if (!(c == c)) return 1.0;
    return c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
}

// Whether the target lies behind the car's heading, in the behind test's
// own unit. Only ever sets the flag.
void behindTest(Car* car, AiController* ai, Car* target) {
    Vec3f d = sub(target->rb.body.state.pos, car->rb.body.state.pos);
    Vec3f f = car->rb.body.prev.rot[0];
    f32 df = dot(d, f);
    // Written as a negated comparison, the test also rejects a value that is not a number. A
    // target almost exactly abreast leaves the flag as it was.
    if (!(std::fabs(f64(df)) >= kAiBehindEpsilon)) return;
    f64 len = f64(length(d)) * f64(length(f));
    if (!(len > 0)) return;
    f64 c = f64(df) / len;
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    // Ai_BrakeOrReverse clears the flag again once the car is slow enough to change direction.
    if (gmor_acos(c) * kAiBehindAngleScale > 90.0) ai->targetBehind = 1;
}

// Runs each eligible car through one of the pairwise pickers, carrying the best so far. The
// pickers compare strictly, so on a tie the car earlier in race->cars wins. The result is null
// when no car qualifies.
Car* pickBy(Car* car, s32 strategy) {
    Race* race = Race_Get();
    Car* best = nullptr;
    for (s32 i = 0; i < raceCars(race); i++) {
        Car* c = race->cars[i];
        if (!eligible(c, car)) continue;
        switch (strategy) {
        case kAiStrategyWeakest: best = Obj_PickMinKey10(c, best); break;
        case kAiStrategyStrongest: best = Obj_MaxByKey10(c, best); break;
        case kAiStrategyLeader: best = Obj_PickMaxKey18(c, best); break;
        case kAiStrategySpare: best = Obj_MaxByKey24(c, best); break;
        default: best = Obj_PickNearer(car, c, best); break;
        }
    }
    return best;
}

bool anyEligible(Car* car) {
    Race* race = Race_Get();
    for (s32 i = 0; i < raceCars(race); i++)
        if (eligible(race->cars[i], car)) return true;
    return false;
}
}  // namespace

// A null best means no candidate has been accepted yet, so these pickers take the first one
// without a comparison.
Car* Obj_PickMinKey10(Car* cand, Car* best) { return !best || cand->health < best->health ? cand : best; }
Car* Obj_MaxByKey10(Car* cand, Car* best) { return !best || cand->health > best->health ? cand : best; }
Car* Obj_PickMaxKey18(Car* cand, Car* best) { return !best || cand->score > best->score ? cand : best; }
Car* Obj_MaxByKey24(Car* cand, Car* best) { return !best || cand->counterD > best->counterD ? cand : best; }

Car* Obj_PickNearer(Car* self, Car* cand, Car* best) {
    // A car without health is passed over even if it is not marked wrecked, so a search by
    // distance can end with null although eligible cars exist.
    if (cand->health < 1) return best;
    if (!best) return cand;
    Vec3f at = self->rb.body.state.pos;
    return Vec3f_DistXZ(at, cand->rb.body.state.pos) < Vec3f_DistXZ(at, best->rb.body.state.pos) ? cand : best;
}

Car* Car_PickRandomActive(void) {
    // The count is read as a signed byte, so a negative one ends up as nobody to choose; the cap
    // at 4 bounds the slot index.
    s32 humans = s8(gGameRoot.humanCount);
    if (humans > 4) humans = 4;
    // Nobody to choose: no draw (a modulo of 0 would trap on the console).
    if (humans <= 0) return nullptr;
    Car* drawn = gPlayerSlots[gmor_rand() % humans].car;
    if (drawn && drawn->health > 0) return drawn;
    for (s32 i = 0; i < humans; i++) {
        Car* c = gPlayerSlots[i].car;
        if (c && c->health >= 0) return c->health > 0 ? c : nullptr;
    }
    return nullptr;
}

Car* Ai_PickNone(void) { return nullptr; }

void Ai_PickTarget(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return;
    s32 strategy = ai->strategy;
    Car* pick = nullptr;
    // The range test relies on the strategies from weakest to nearest having consecutive values.
    // Nearest is the one that falls to the default case in pickBy.
    if (strategy >= kAiStrategyWeakest && strategy <= kAiStrategyNearest) {
        pick = pickBy(car, strategy);
    } else if (strategy == kAiStrategyRandom || strategy == kAiStrategyHuntPlayers) {
        // With no eligible car left, neither picker is called here.
        if (anyEligible(car)) pick = strategy == kAiStrategyRandom ? Car_PickRandomOther(car) : Car_PickRandomActive();
    } else {
        pick = Ai_PickNone();
    }
    // A strategy that yields nobody falls back to a random other car; that may still be null, so
    // the behind test is guarded.
    if (!pick) pick = Car_PickRandomOther(car);
    ai->target = pick;
    // Interest starts afresh with each pick, even if the same car is chosen again. The damage sum
    // is not touched here; the collision reactions zero it before they call.
    ai->interest = ai->interestReset;
    if (pick) behindTest(car, ai, pick);
}

// Either replaces a missing or wrecked target, keeps the current one, or compares it with the
// other cars. The caller must pass out with a meaningful distance, since candidates are measured
// against it before the loop has refreshed it for the current target.
void Ai_PickTarget2(Car* car, InterceptResult* out) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return;
    Car* target = ai->target;
    // A target of 0 (nobody was left to choose) is replaced like a wrecked one.
    if (!target || target->wrecked) {
        ai->target = Car_PickRandomOther(car);
        // A countdown still running is left alone, so a replacement does not lengthen the wait for
        // the next comparison.
        if (ai->keepCountdown == 0) ai->keepCountdown = ai->keepPeriod;
    } else if (ai->interest > 9 || ai->keepCountdown != 0) {
        // With a keepPeriod of 5, a comparison is followed by five calls that end here and count
        // down to 0, and the sixth compares again. Interest above 9 keeps the target even at 0.
        Ai_ComputeIntercept(car, target, out);
        if (ai->keepCountdown > 0) ai->keepCountdown--;
        return;
    } else {
        ai->keepCountdown = ai->keepPeriod;
    }
    for (s32 i = 0; i < raceCars(race); i++) {
        Car* c = race->cars[i];
        if (!eligible(c, car)) continue;
        // The target is read afresh for each car because an earlier turn of this loop may have
        // switched it.
        if (c == ai->target.get()) {
            Ai_ComputeIntercept(car, c, out);
            continue;
        }
        InterceptResult s = {-1.0f, -1.0f, -1.0f, -1.0f};
        Ai_ComputeIntercept(car, c, &s);
        // A candidate must beat the best distance so far as well as lie within switchRange, so
        // several switches in one call move to ever nearer cars.
        bool closer = s.distance < ai->switchRange && s.distance < out->distance;
        // Switching to a nearer car takes precedence when both options are set. With neither set,
        // the loop only refreshes the estimate for the current target.
        if (ai->switchToNearer == 1) {
            if (!closer) continue;
            ai->target = c;
            ai->damageFromTarget = 0;
            ai->interest++;
            *out = s;
        } else if (ai->switchToWeaker == 1) {
            if (!closer || c->health > kWeakHealth) continue;
            ai->target = c;
            ai->interest++;
            *out = s;
        }
    }
}

u8 AI_FindTargetAhead(Car* car) {
    AiController* ai = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!ai || !race) return 0;
    const bool doubled = Port_Field0Doubled() != 0;
    const Vec3f at = car->rb.body.state.pos;
    const Vec3f f = car->rb.body.prev.rot[0];
    f32 bestDist = kLineUpRange, bestAngle = 180.0f;
    Car* best = nullptr;
    StandingsNode* node = race->positionList.head;
    // The walk starts at the head of the position list and stops at this car's own entry, so only
    // cars listed before it can be chosen. The count bounds the walk as well.
    for (s32 k = 0; node && k < raceCars(race); k++, node = node->next) {
        Car* c = node->car;
        if (!c) continue;
        if (doubled ? c == car : c->id == car->id) break;
        f32 dist = Vec3f_DistXZ(at, c->rb.body.state.pos);
        if (!(dist < bestDist)) continue;
        Vec3f h = sub(c->rb.body.state.pos, at);
        h.y = 0;
        f32 angle = f32(gmor_acos(cosine(f, h)) * kDegreesPerRadian);
        // A later car must be both nearer and straighter ahead: after one at distance 200 and 8
        // degrees, another at 150 and 9 degrees is refused.
        if (!(angle < bestAngle)) continue;
        best = c, bestDist = dist, bestAngle = angle;
    }
    // The 10-degree limit applies only to the car that won the walk; on failure the old target
    // stays.
    if (!best || !(bestAngle < kLineUpAngle)) return 0;
    ai->target = best;
    return 1;
}

void Ai_ComputeIntercept(Car* self, Car* target, InterceptResult* out) {
    if (!self || !target || !out) return;
    const Vec3f selfPos = self->rb.body.state.pos, targetPos = target->rb.body.state.pos;
    const Vec3f va = self->rb.body.prev.vel, vb = target->rb.body.prev.vel;
    const f32 sa = length(va), sb = length(vb);
    const f32 distance = Vec3f_DistXZ(selfPos, targetPos);
    out->distance = distance;
    // This points from the target to self, so a positive cosine with the target's velocity means
    // it is approaching.
    const Vec3f u = sub(selfPos, targetPos);
    f32 closing;
    // A target coming toward self (or crossing) closes at up to twice our
    // speed; one moving away only by our speed along its way.
    if (cosine(vb, u) > 0.0) {
        // If self drives at 50 straight against the target's motion, the cosine is 1 and the
        // closing speed 100. A target at rest also lands here, because cosine gives 1 for a zero
        // velocity.
        closing = f32(2.0 * f64(sa) * cosine(va, Vec3f{-vb.x, -vb.y, -vb.z}));
    } else {
        // Following at 50 in the same direction gives 50; driving the opposite way makes the value
        // negative.
        closing = f32(f64(sa) * cosine(vb, va));
    }
    if (!std::isfinite(closing)) closing = 0.0f;
    out->closingSpeed = closing;
    f32 t = 0.0f;
    // A distance of 300 at a closing speed of 100 gives 3. The sign is dropped, so a negative
    // closing speed also yields a positive time, while a time of 0 means no estimate: the target
    // is nearly parked, already close, or there is no closing speed.
    if (closing != 0.0f && sb >= kParkedSpeed && distance >= kCloseDistance) t = distance / std::fabs(closing);
    out->timeToReach = std::isfinite(t) ? t : 0.0f;
}
