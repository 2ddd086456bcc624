/*
 * Turns completed laps and surviving cars into scores, records and per-slot results.
 * Race_OnLapCompleted pays a lap at once and re-sorts the score list. Race_AwardPot closes a race
 * or round: health bonus first, then the bomb-tag pot, then the tally, which copies the car scores
 * into the slot totals and so has to come last. Race_EstimateFinishTimes fills empty lap times of
 * computer cars still driving, and the tally sees those estimates only if they are made before it.
 */
#include "game/race/results.h"

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/audio/world.h"
#include "game/frontend/save.h"
#include "game/race/modes.h"
#include "game/race/path.h"
#include "game/race/race.h"
#include "game/race/slots.h"
#include "game/race/standings.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "src/libc/gmor_math.h"

#include <cmath>

namespace {

// Tracks 0 to 3 hold -1, the same tracks onCircuit excludes, so a record can unlock a car only on
// tracks 4 to 11; track 6, for example, gives car 2.
const s8 kBonusCars[kTrackCount] = {-1, -1, -1, -1, 1, 5, 2, 9, 0, 7, 6, 11};

bool isBombTag() { return gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeBombTag; }
bool isTeamGame() { return gRaceSetupGameType == kGameTypeMultiplayer && gRaceSetupSubType == kSubTypeTeamFlags; }
bool onCircuit() { return gRaceSetupTrack > 3; }

s32 lapsOfTrack() {
    s32 t = gRaceSetupTrack;
    return t >= 0 && t < kTrackCount ? gLapsPerTrack[t] : 0;
}

// Cars tie on score plus counters, not on score alone. With score 40, counterC 2 and counterB 3
// the key is 45 on a circuit and 42 elsewhere.
s32 tieKey(const Car* c) {
    s32 k = c->score + c->counterC;
    if (onCircuit()) k += c->counterB;
    return k;
}

f32 distXZ(const Vec3f& a, const Vec3f& b) {
    f32 dx = b.x - a.x, dz = b.z - a.z;
    return sqrtf(dx * dx + dz * dz);
}

Vec3f mid(const TrackNode* n) {
    return Vec3f{(n->edge[0].x + n->edge[1].x) * 0.5f, (n->edge[0].y + n->edge[1].y) * 0.5f,
                 (n->edge[0].z + n->edge[1].z) * 0.5f};
}

// Along the main loop from the car's segment to segment 0, midpoint to
// midpoint, in the car's driving direction.
f32 remainingLength(const Car* car, s32 n) {
    if (n <= 0) return 0.0f;
    s32 s = car->seg;
    if (s < 0 || s >= n) return 0.0f;
    s32 step = car->dir < 0 ? -1 : 1;
    f32 len = 0.0f;
    // Covers only the rest of the current lap, in at most n hops. With n = 50, a forward car on
    // segment 48 adds 48 to 49 and 49 to 0, while a car already on segment 0 adds nothing.
    for (s32 i = 0; i < n && s != 0; i++) {
        s32 next = (s + step + n) % n;
        const TrackNode* a = Track_GetNode(s);
        const TrackNode* b = Track_GetNode(next);
        if (!a || !b) break;
        len += distXZ(mid(a), mid(b));
        s = next;
    }
    return len;
}

}  // namespace

s32 Race_BonusCarForTrack(s32 track) { return track >= 0 && track < kTrackCount ? kBonusCars[track] : -1; }

void Race_OnLapCompleted(Car* car) {
    Race* race = Race_Get();
    if (!race) return;
    // The score has to change before the re-sort, which places this one car by its present values.
    car->score += kLapScore;
    Standings_Resort(&race->scoreList, car);
    if (car->computer) return;
    race->humanLaps++;
    // Equality lets the finish work run only on the lap that reaches the track's count; earlier
    // laps stop here.
    if (car->lapsDone != lapsOfTrack()) return;
    s32 t = gRaceSetupTrack;
    if (gRaceSetupPlayers == 1) {
        u64 total = car->laps[0] + car->laps[1] + car->laps[2];
        u64 best = gSaveBlock.tracks[t].bestRace;
        // An equal time is no record. Only a strictly lower total is stored and can unlock the
        // bonus car, whose saved flag keeps it from being announced again.
        if (total < best) {
            gNewRecords[t].bestRace = total;
            gNewRecordsPending = 1;
            gNameEntryPlayer = 0;
            s32 bonus = Race_BonusCarForTrack(t);
            if (bonus >= 0 && !gSaveBlock.bonusCarFlags[bonus]) {
                gSaveBlock.bonusCarFlags[bonus] = 1;
                gCarUnlocked = 1;
                gUnlockedCarIndex = bonus;
            }
        } else if (f64(total) - kNearMissMargin < f64(best)) {
            Msg_Queue(kMsgNearRecord, 0, 0, 0);
        }
    }
    // The computer driver takes the finished car over; the player watches.
    car->computer = 1;
    // The slot stays attached after the takeover, so Race_AwardHealthBonus still passes over this
    // car although its computer field is now 1.
    PlayerSlot* slot = car->slot;
    if (slot && slot->camera) static_cast<CameraObject*>(slot->camera.get())->mode = kCamModeOrbit;
}

void Race_AwardHealthBonus(void) {
    if (isBombTag() || isTeamGame()) return;
    Race* race = Race_Get();
    if (!race) return;
    for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
        Car* car = race->cars[i];
        // Only unwrecked cars without a player slot turn their remaining health into score.
        if (!car || car->wrecked || car->slot || car->health <= 0) continue;
        car->score += car->health;
        Standings_Resort(&race->scoreList, car);
    }
    // No score changes in this loop. It puts the players' cars, taken from the front of the car
    // array, back in order after other scores have risen.
    for (s32 i = 0; i < gRaceSetupPlayers && i < race->carCount && i < kRaceMaxCars; i++)
        if (Car* car = race->cars[i]) Standings_Resort(&race->scoreList, car);
}

void Race_AwardPot(void) {
    Race_AwardHealthBonus();
    Race* race = Race_Get();
    if (!race) return;
    if (isBombTag()) {
        s32 round = gRaceSetupRound;
        bool roundOk = round >= 0 && round < 3;
        // Also keeps the modulo below from dividing by zero.
        if (race->computersInPlay > 0) {
            // Drawn before the loop lowers the count; r then counts down over the cars with health
            // left. With three computers in play and r = 1, the first three such cars get 99, 66 +
            // 50 = 116, and 33.
            s32 r = gmor_rand() % race->computersInPlay;
            for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
                Car* car = race->cars[i];
                if (!car || car->health <= 0) continue;
                // The pot runs down by 33 a car and never pays below 0.
                if (race->computersInPlay > 0) car->score += kPotPerCar * race->computersInPlay;
                race->computersInPlay--;
                if (r == 0) {
                    car->score += kPotBonus;
                    if (roundOk) Slot_RoundScore(Race_CarSlot(car))[round] = kPotBonus;
                }
                r--;
            }
        }
        // Pays each car with health left the flat bonus and stores that bonus, not the car's whole
        // score, as its round score.
        if (race->humansInPlay > 0) {
            for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
                Car* car = race->cars[i];
                if (!car || car->health <= 0) continue;
                car->score += kPotBonus;
                if (roundOk) Slot_RoundScore(Race_CarSlot(car))[round] = kPotBonus;
            }
        }
    }
    Results_TallyStandings();
}

void Results_TallyStandings(void) {
    Race* race = Race_Get();
    if (!race) return;
    s32 n = race->carCount < kRaceMaxCars ? race->carCount : kRaceMaxCars;
    bool bomb = isBombTag();
    if (!bomb && !isTeamGame()) {
        // Among tied cars those driven by the computer at the end move ahead.
        for (bool changed = true; changed;) {
            // Passes repeat until one raises nobody. A tie between two players' cars raises
            // neither, so it cannot keep the loop going.
            changed = false;
            for (s32 i = 0; i < n; i++) {
                Car* a = race->cars[i];
                if (!a) continue;
                s32 k = tieKey(a);
                for (s32 j = 0; j < n; j++) {
                    Car* b = race->cars[j];
                    if (!b || j == i || tieKey(b) != k) continue;
                    // The key k stays as it was before the increment, so a computer car tied with
                    // two others at 60 gains a point for each and ends the pass at 62.
                    if (a->computer == 1) {
                        a->score++;
                        Standings_Resort(&race->scoreList, a);
                        changed = true;
                    }
                }
            }
        }
    }
    bool circuit = onCircuit();
    s32 laps = lapsOfTrack();
    // Entries 0 to 2 of a slot's times are laps; a fourth lap would land on the best lap in entry
    // 3.
    if (laps > 3) laps = 3;
    StandingsNode* node = race->scoreList.head;
    for (s32 walked = 0; node && walked < n; walked++, node = node->next) {
        Car* car = node->car;
        if (!car) continue;
        s32 slot = Race_CarSlot(car);
        s32* total = Slot_ScoreTotal(slot);
        // The other slot lookups below accept the same slot range, so this one null test covers
        // them too.
        if (!total) continue;
        // -1 marks an unset total and must become 0 first, or the sum would come out one too low.
        if (*total == -1) *total = 0;
        // Bomb tag replaces the total, while other games add to it, so tallying the same race
        // twice would count its score twice.
        if (bomb) *total = car->score;
        else *total += car->score;
        s32* t2 = Slot_Total2(slot);
        if (*t2 == -1) *t2 = 0;
        *t2 += car->counterC;
        s32* t3 = Slot_Total3(slot);
        if (*t3 == -1) *t3 = 0;
        *t3 += car->counterB;
        // Circuits store times. Elsewhere a car with health left stores its health times 100, and
        // one without keeps the value already there.
        if (circuit) {
            u64* times = Slot_Times(slot);
            u64 raceTime = 0;
            // Each lap is copied even after a missing one; laps of 30, 0 and 31 seconds leave the
            // race time at kRaceTimeUnfinished.
            for (s32 k = 0; k < laps; k++) {
                times[k] = car->laps[k];
                // A missing lap leaves the race unfinished, whatever follows.
                if (raceTime == kRaceTimeUnfinished) continue;
                raceTime = car->laps[k] == 0 ? u64(kRaceTimeUnfinished) : raceTime + car->laps[k];
            }
            times[3] = car->bestTime;
            times[kSlotTimeRace] = raceTime;
        } else if (car->health > 0) {
            *Slot_WreckPlace(slot) = car->health * 100;
        }
    }
}

void Race_EstimateFinishTimes(void) {
    Race* race = Race_Get();
    if (!race) return;
    s32 laps = lapsOfTrack();
    u64 now = Game_RaceClockNs();
    for (s32 i = 0; i < race->carCount && i < kRaceMaxCars; i++) {
        Car* car = race->cars[i];
        if (!car || car->health <= 0 || car->computer != 1 || car->lapsDone >= laps) continue;
        f32 speed = Car_GetSpeed(car);
        // The negated test also catches a speed that is not a number, which a plain less-than
        // would let through.
        if (!(speed >= 1.0f)) speed = 1.0f;  // a stopped car would give no finite time
        f64 secs = f64(remainingLength(car, race->nodeCount)) / f64(speed);
        // Time still needed at the present speed plus the clock reading less car->raceTime. At
        // speed 25 with 500 left and 12 seconds on the clock difference, this is 20 + 12 = 32
        // seconds, in nanoseconds.
        u64 est = u64(secs * 1e9) + (now - car->raceTime);
        // Laps already driven keep their times; the empty ones all receive the same estimate.
        for (u64& lap : car->laps)
            if (lap == 0) lap = est;
        // Marks the car as finished, so a second call leaves it alone.
        car->lapsDone = laps;
    }
}
