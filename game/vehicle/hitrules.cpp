/*
 * Decides what a contact between two cars does to their health, scores and race state.
 * Car_OnCollision sorts out wrecks, bomb tag and team flags first; an ordinary hit becomes two
 * damages, one for each direction, and each goes through Car_ApplyImpactDamage. That function
 * takes the hit points, scores the attacker, moves a human attacker's cut-off on when the score
 * enters a new band, and ends with the wreck check. A hit on a car already at zero health takes
 * the wreckBlow path instead.
 */
#include <cmath>

#include "game/core/clock.h"
#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/hud.h"
#include "game/core/ui.h"
#include "game/race/ai_react.h"
#include "game/race/standings.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/wheels.h"

namespace {
constexpr u64 kBombReturnNs = 3000000000ull;
// Scores are compared by band: going from 28 to 33 crosses from band 0 to band 1, while 31 to 58
// gains nothing.
constexpr s32 kScoreBand = 30;

Race* runningRace() {
    Game* g = gGame;
    return g ? g->race.get() : nullptr;
}

StandingsList* scoreList(Race* race) { return race ? &race->scoreList : nullptr; }

s16 screenMode() {
    Game* g = gGame;
    return g ? g->mode : 0;
}

// Camera mode 7 is what Car_UpdateWreck sets once a human's car is out of the race. Computer cars,
// and cars without a slot or camera, never count as out here.
bool playerIsOut(Car* car) {
    if (car->computer) return false;
    PlayerSlot* slot = car->slot;
    if (!slot) return false;
    CameraObject* cam = static_cast<CameraObject*>(slot->camera.get());
    return cam && cam->mode == 7;
}

s32 strengthOf(Car* car, s32 zone) { return Car_Cheat(car, kCheatFullArmour) ? 100 : car->parts[zone].strength; }
// Armour is the divisor in Car_OnCollision, so 0 is raised to 1.
s32 armourOf(Car* car, s32 zone) {
    s32 a = Car_Cheat(car, kCheatFullArmour) ? 100 : car->parts[zone].armour;
    return a == 0 ? 1 : a;
}

f32 speedOf(Car* car) {
    const Vec3f& v = car->rb.body.prev.vel;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Moves the human attacker's cut-off on by the bands gained, capped.
void extendCutoff(Car* car, s32 bands, f64 perUnit, f64 capTest, f64 capValue) {
    u64 now = Game_RaceClockNs();
    // A cut-off already passed is extended from now, so the time gained is not eaten up by the
    // overrun.
    u64 from = car->cutoffTime > now ? car->cutoffTime : now;
    f64 t = f64(from) + f64(bands) * 10.0 * perUnit;
    // The test and the value are separate constants: a result beyond now + capTest drops to now +
    // capValue.
    if (t > f64(now) + capTest) t = f64(now) + capValue;
    car->cutoffTime = t > 0 ? u64(t) : 0;
    Msg_Queue(240, 0, 1, 0);
}

void commentLadder(s32 d) {
    if (d >= 25) Announcer_Request(178, 0, 1);
    else if (d >= 15) Commentary_PickRandom(kLinesMidHit, 4, 0, 1);
    else if (d >= 10) Announcer_Request(179, 0, 1);
}

// A blow of 30 or more on a human is announced whoever struck it. Weaker ones need a human
// attacker, and hits between two computer cars stay silent.
void comment(Car* attacker, Car* victim, s32 d) {
    if (!victim->computer) {
        if (d >= 30) Commentary_PickRandom(kLinesBigHit, 3, 0, 1);
        else if (!attacker->computer) commentLadder(d);
    } else if (!attacker->computer) {
        static const s32 kBigLines[2] = {180, 181};
        if (d >= 45) Announcer_Request(205, 0, 1);
        else if (d >= 35) Commentary_PickRandom(kBigLines, 2, 0, 1);
        else commentLadder(d);
    }
}

void wreckBlow(Car* attacker, Car* victim, s32 damage) {
    Game* g = gGame;
    if (!g) return;
    // The blow counts only after the victim's wreckTime, and only while no wreck is pending, so
    // one wreck is credited once.
    if (!(Time_ToSeconds(&g->subClocks[1]) > victim->wreckTime) || victim->wreckPending) return;
    Race* race = runningRace();
    bool arena = Car_OnArena() != 0;
    const f64* k = kHitScoreConsts;
    // On an arena the credit goes to counterC and the score stays as it is; elsewhere it is 20
    // points, which can also gain a band and with it cut-off time.
    if (arena) {
        attacker->counterC += 20;
    } else {
        s32 old = attacker->score / kScoreBand;
        attacker->score += 20;
        s32 now = attacker->score / kScoreBand;
        if (now > old && !attacker->computer && attacker->health > 0)
            extendCutoff(attacker, now - old, k[kWreckCutoffPerUnit], k[kWreckCapTest], k[kWreckCapValue]);
    }
    Standings_Resort(scoreList(race), attacker);
    // Only marks the wreck; Car_UpdateWreck carries it out and clears the mark.
    victim->wreckPending = 1;
    if (victim->computer && !attacker->computer)
        Commentary_PickRandom(kLinesWreck, race && race->arena == 1 ? 5 : 4, 300, 1);
    // Finishing off a human's car costs the attacker twice the damage: a blow of 12 takes 24
    // health, down to 0 at the least.
    if (!victim->computer && !Car_Cheat(attacker, kCheatNoDamage)) {
        attacker->health -= 2 * damage;
        if (attacker->health < 0) attacker->health = 0;
    }
}
}  // namespace

f32 Car_ComputerDamageFactor(s32 difficulty) {
    static const f32 kFactor[4] = {1.15f, 1.25f, 1.35f, 1.5f};
    return difficulty >= 0 && difficulty < 4 ? kFactor[difficulty] : 1.0f;
}

// The health test comes before the loss, so the blow that empties a car ends in Car_CheckWrecked,
// and only a later one reaches wreckBlow. The damage factor applies only to a computer car hitting
// a human: 20 at difficulty 3 becomes 30.
void Car_ApplyImpactDamage(Car* attacker, Car* victim, s32 zone, s32 damage) {
    if (zone < 0 || zone >= kZoneCount) return;
    if (playerIsOut(attacker) || playerIsOut(victim)) return;
    if (attacker->computer && !victim->computer)
        damage = s32(f32(damage) * Car_ComputerDamageFactor(gRaceSetupCup));
    attacker->counterA = damage;
    const bool racing = screenMode() == kModeRace;
    if (victim->health <= 0) {
        if (racing) wreckBlow(attacker, victim, damage);
        return;
    }
    CarPart& part = victim->parts[zone];
    // The cheat stops the loss alone; the flash, the score and the commentary still follow.
    if (!Car_Cheat(victim, kCheatNoDamage)) {
        f64 loss = f64(damage) * kHpPerDamage;
        // The result is truncated, so a part of a point costs a whole one: health 50 less 7.5
        // leaves 42.
        victim->health = s32(f64(victim->health) - loss);
        part.hitPoints = s32(f64(part.hitPoints) - loss);
    }
    Hud_FlashDamageZone(gUi, victim, damage, Hud_MirrorZone(zone));
    if (victim->health < 0) victim->health = 0;
    if (part.hitPoints < 0) part.hitPoints = 0;

    const f64* k = kHitScoreConsts;
    s32 old = attacker->score / kScoreBand;
    if (f64(speedOf(attacker)) > k[kScoreSpeedMin]) {
        f64 s = f64(damage) * k[kScorePerDamage];
        if (s > k[kScoreFlatLimit]) {
            attacker->score += 100;
        } else {
            f32 s1 = f32(s);
            if (f64(s1) >= k[kScoreOneLow] && f64(s1) <= k[kScoreOneHigh]) attacker->score += 1;
            else attacker->score += s32(s1);
        }
    }
    s32 now = attacker->score / kScoreBand;
    if (now > old && !Car_OnArena() && !attacker->computer && attacker->health > 0)
        extendCutoff(attacker, now - old, k[kCutoffPerUnit], k[kCutoffCapTest], k[kCutoffCapValue]);
    if (racing) comment(attacker, victim, damage);
    // A change within a band does not sort the list here; Car_UpdateWreck sorts it again as it
    // updates each car.
    if (now != old) Standings_Resort(scoreList(runningRace()), attacker);
    Car_CheckWrecked(victim, zone);
}

void Car_OnCollision(Car* a, s32 zoneA, Car* b, s32 zoneB, f32 force) {
    if (screenMode() == kModeRaceOver) return;
    if (zoneA < 0 || zoneA >= kZoneCount || zoneB < 0 || zoneB >= kZoneCount) return;
    // A wreck takes nothing from the contact; the other car gets zone damage from the raw force,
    // with no strength, armour or score involved.
    if (a->wrecked) {
        Car_ApplyDamage(b, zoneB, force);
        return;
    }
    if (b->wrecked) {
        Car_ApplyDamage(a, zoneA, force);
        return;
    }
    if (gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeBombTag) {
        BombData* bomb = gBombData;
        if (!bomb) return;
        Car* holder = bomb->holder;
        // Bomb tag contacts do no damage. If neither car holds the bomb, nothing happens.
        Car* other = holder == a ? b : holder == b ? a : nullptr;
        if (!holder || !other) return;
        // Up to three seconds on the race clock the bomb cannot go straight back, or two cars
        // still touching could swap it at each contact.
        if (other == bomb->previous.get() && Game_RaceClockNs() <= kBombReturnNs) return;
        Tag_PassTo(other);
        return;
    }
    if (gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeTeamFlags) {
        static const s32 kLinesSide1[2] = {126, 127};
        static const s32 kLinesSide0[2] = {125, 127};
        // Both sides are checked, since each car may be carrying a flag and one contact can then
        // return both.
        for (s32 side = 0; side < 2; side++) {
            FlagData* flag = gFlagData[side];
            TeamRecord* team = gTeamRecord[side];
            if (!flag || !team) continue;
            Car* carrier = flag->carrier;
            Car* member = nullptr;
            if (carrier == a && Obj_HasValue(team, b)) member = b;
            else if (carrier == b && Obj_HasValue(team, a)) member = a;
            if (!member) continue;
            member->counterC += 1;
            team->score += 5;
            Flag_ResetToBase(flag);
            if (gUi) Ui_RemoveElement(gUi, side == 0 ? 309 : 308);
            Announcer_QueueRandom(side == 0 ? kLinesSide1 : kLinesSide0, 2, 0, 1, 0);
        }
        return;
    }
    // Strength times force is truncated before the integer division: strength 80, force 2.5 and
    // armour 60 give 200 / 60 = 3.
    s32 toB = s32(f32(strengthOf(a, zoneA)) * force) / armourOf(b, zoneB);
    Car_ApplyImpactDamage(a, b, zoneB, toB);
    const bool racing = screenMode() == kModeRace;
    if (racing && !a->computer && toB > 1 && (zoneA == 0 || zoneA == 1 || zoneA == 4)) {
        if (zoneB == 0) Announcer_Request(184, 0, 1);
        else if (zoneB == 7) Announcer_Request(101, 0, 1);
    }
    s32 toA = s32(f32(strengthOf(b, zoneB)) * force) / armourOf(a, zoneA);
    Car_ApplyImpactDamage(b, a, zoneA, toA);
    if (racing && !b->computer && toA > 1 && (zoneB == 0 || zoneB == 1 || zoneB == 4)) {
        if (zoneA == 0) Announcer_Request(184, 0, 1);
        else if (zoneA == 7) Announcer_Request(101, 0, 1);
    }
    // Receives the damages as computed here, before the difficulty factor that
    // Car_ApplyImpactDamage applies to its own copy.
    Ai_OnCollision(a, toB, zoneA, b, toA, zoneB);
}
