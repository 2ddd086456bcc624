/*
 * Turns impacts and wrecks into changes of target, interest, strategy and state on the computer
 * drivers' controllers. An impact is routed by who drives each car: a driver hit by its current
 * target adds up the damage until it reaches twice its interest and then picks anew, while one hit
 * by another car may turn on that car. A wreck sends its hunters to new targets and can spread the
 * hunt for players. The evade aim works the other way round, reading the other controllers'
 * targets to find who is chasing this car.
 */
#include "game/race/ai_react.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/ai_controller.h"
#include "game/race/geom.h"
#include "game/race/modes.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "src/libc/vec3f.h"

namespace {
constexpr u64 kBackOffNs = 3'000'000'000ull;
constexpr f32 kNoThreat = 100000.0f;
constexpr f64 kEvadeDistance = 100.0;

bool frontal(s32 zone) { return zone == 0 || zone == 1 || zone == 4; }

bool onArena(void) {
    Race* race = Race_Get();
    return race && race->arena != 0;
}

// Clamping the count keeps the loops over race->cars inside the array, whatever carCount holds.
s32 raceCars(const Race* race) {
    s32 n = race->carCount;
    return n < 0 ? 0 : n > kRaceMaxCars ? kRaceMaxCars : n;
}

// The timer holds the end time on the race clock, not a duration. Ai_CheckStuck skips cars in this
// state, so it cannot restart the reverse meanwhile.
void backOff(AiController* c) {
    c->timer = Game_RaceClockNs() + kBackOffNs;
    c->state = kAiStateBackOff;
}

// X's side of a collision between two computer drivers; xTarget is X's
// target as it was when the collision was reported.
void reactToComputer(Car* x, Car* xTarget, s32 damageByY, s32 zoneX, Car* y) {
    AiController* cx = Ai_ControllerOf(x);
    if (!cx || xTarget != y) return;
    cx->damageFromTarget += damageByY;
    // With interest 4 the threshold is 8: damage of 5 keeps the target, and a further 3 resets the
    // sum and picks again.
    if (cx->damageFromTarget >= 2 * cx->interest) {
        cx->damageFromTarget = 0;
        Ai_PickTarget(x);
    }
    // The rammed driver turns on x whatever it was chasing. Each such hit adds 2 interest, so 9
    // becomes 11 and later hits no longer reach this branch.
    if (AiController* cy = Ai_ControllerOf(y); cy && cy->interest < kAiInterestKeeps) {
        cy->target = x;
        cy->damageFromTarget = 0;
        cy->interest += 2;
    }
    if (onArena() && frontal(zoneX)) backOff(cx);
}
}  // namespace

// Two human-driven cars match no branch, so their impact changes nothing here.
void Ai_OnCollision(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB) {
    if (!a || !b) return;
    const bool aComputer = a->computer != 0, bComputer = b->computer != 0;
    if (aComputer && !bComputer) Ai_OnHitByPlayer(b, damageByB, a, zoneA);
    else if (!aComputer && bComputer) Ai_OnHitByPlayer(a, damageByA, b, zoneB);
    else if (aComputer && bComputer) CarAI_OnCollision(a, damageByA, zoneA, b, damageByB, zoneB);
}

void Ai_OnHitByPlayer(Car* player, s32 damage, Car* computer, s32 zone) {
    AiController* c = Ai_ControllerOf(computer);
    if (!player || !c || player->wrecked || computer->wrecked) return;
    if (static_cast<Car*>(c->target) == player) {
        s32 d = damage + c->damageFromTarget;
        if (d < 2 * c->interest) {
            c->damageFromTarget = d;
        } else {
            c->damageFromTarget = 0;
            Ai_PickTarget(computer);
        }
        if (onArena() && frontal(zone)) backOff(c);
    } else if (c->interest < kAiInterestKeeps) {
        c->damageFromTarget = 0;
        c->target = player;
        c->interest += 2;
    }
}

void CarAI_OnCollision(Car* a, s32 damageByA, s32 zoneA, Car* b, s32 damageByB, s32 zoneB) {
    if (!a || !b || a->wrecked || b->wrecked) return;
    AiController* ca = Ai_ControllerOf(a);
    AiController* cb = Ai_ControllerOf(b);
    // Both targets are read before either reaction runs. The first reaction can point b at a, and
    // reading b's target afterwards would make b look as if it had been chasing a all along.
    Car* aTarget = ca ? static_cast<Car*>(ca->target) : nullptr;
    Car* bTarget = cb ? static_cast<Car*>(cb->target) : nullptr;
    reactToComputer(a, aTarget, damageByB, zoneA, b);
    reactToComputer(b, bTarget, damageByA, zoneB, a);
}

void Ai_OnCarWrecked(Car* wrecked) {
    Race* race = Race_Get();
    if (!race || !wrecked) return;
    AiController* w = Ai_ControllerOf(wrecked);
    // The hunt spreads only while humans are still in play.
    const bool hunterFell = race->humansInPlay > 0 && w && w->strategy == kAiStrategyHuntPlayers;
    for (s32 i = 0; i < raceCars(race); i++) {
        Car* car = race->cars[i];
        AiController* c = Ai_ControllerOf(car);
        if (!c || car == wrecked || car->computer == 0) continue;
        if (static_cast<Car*>(c->target) == wrecked) Ai_PickTarget(car);
        if (hunterFell && c->strategy != kAiStrategyHuntPlayers) {
            c->strategy = kAiStrategyHuntPlayers;
            Ai_PickTarget(car);
        }
    }
}

void Ai_SetEvadePoint(Car* car) {
    AiController* c = Ai_ControllerOf(car);
    Race* race = Race_Get();
    if (!c || !race) return;
    Vec3f p, q;
    Car_GetPos(&p, car);
    // The nearest hunter of this car; with none, the nearest car at all.
    Car* threat = nullptr;
    f32 bestDist = 0;
    // The second pass runs only when the first found no hunter, so a distant hunter outranks a
    // close car that is chasing somebody else.
    for (s32 pass = 0; pass < 2 && !threat; pass++) {
        f32 best = kNoThreat;
        for (s32 i = 0; i < raceCars(race); i++) {
            Car* other = race->cars[i];
            if (!other || other == car || other->wrecked) continue;
            if (pass == 0) {
                AiController* oc = Ai_ControllerOf(other);
                if (other->computer == 0 || !oc || static_cast<Car*>(oc->target) != car) continue;
            }
            Car_GetPos(&q, other);
            f32 d = Vec3f_DistXZ(p, q);
            if (d < best) best = d, bestDist = d, threat = other;
        }
    }
    if (!threat) return;
    Car_GetPos(&q, threat);
    Vec3f aim;
    // With the threat 30 away in x and 40 in z, bestDist is 50 and the aim moves by -60 and -80,
    // which is 100 units in the ground plane. Height is scaled by the same ratio.
    aim.x = f32(p.x - f64((q.x - p.x) / bestDist) * kEvadeDistance);
    aim.y = f32(p.y - f64((q.y - p.y) / bestDist) * kEvadeDistance);
    aim.z = f32(p.z - f64((q.z - p.z) / bestDist) * kEvadeDistance);
    c->aim = aim;
    Vec3f fwd, toAim;
    Car_GetForward(&fwd, car);
    Vec3f_Sub(&toAim, &aim, &p);
    // Ai_UpdateSteer compares this side with the current one to notice that the car has turned
    // past the aim.
    c->aimSide = Vec3f_CrossYSign(fwd, toAim);
}
