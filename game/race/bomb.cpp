// Bomb tag: one car carries a bomb whose fuse runs on the race clock, which
// restarts at every pass; the holder scores for the time it held it and
// explodes when the fuse runs out. Also the random pick of another car.
#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/standings.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"

namespace {
enum : s32 {
    kMsgShortFuse = 110,
    kMsgHolderPad0 = 106,   // + pad channel
    kMsgFiveSeconds = 111,
};
constexpr u64 kSecond = 1'000'000'000ull;
constexpr u64 kInitialFuse = 20 * kSecond;
constexpr u64 kNoHolderFuse = 22 * kSecond;
constexpr u64 kLongestFuse = 45 * kSecond;
constexpr u64 kFreshFuse[6] = {22 * kSecond, 20 * kSecond, 18 * kSecond, 16 * kSecond, 14 * kSecond, 12 * kSecond};
const s32 kTenSecondLines[2] = {105, 116};

Clock* raceClock(void) {
    Game* g = gGame;
    return g ? &g->subClocks[1] : nullptr;
}

s16 screenMode(void) {
    Game* g = gGame;
    return g ? g->mode : -1;
}

// Whole seconds of a span of the race clock (negative once it has passed).
s32 wholeSeconds(s64 ns, f64 secondsPerUnit) { return Math_TruncS32(f64(ns) * secondsPerUnit); }

s32 raceCars(const Race* race) {
    s32 n = race->carCount;
    return n < 0 ? 0 : n > kRaceMaxCars ? kRaceMaxCars : n;
}

void addScore(Car* car, s32 points) {
    car->score += points;
    if (Race* race = Race_Get()) Standings_Resort(&race->scoreList, car);
}

// The race clock restarts at every pass. A computer driver's timer is a time
// on that clock; it moves back with it, so a timed state keeps its length
// (once per controller: two cars may share one).
void restartClock(void) {
    Clock* c = raceClock();
    if (!c) return;
    u64 now = Time_Get(c);
    if (Race* race = Race_Get()) {
        AiController* seen[kRaceMaxCars];
        s32 nSeen = 0;
        for (s32 i = 0; i < raceCars(race); i++) {
            Car* car = race->cars[i];
            AiController* ai = car ? static_cast<AiController*>(car->driver.get()) : nullptr;
            if (!ai) continue;
            bool dup = false;
            for (s32 k = 0; k < nSeen; k++) dup = dup || seen[k] == ai;
            if (dup) continue;
            seen[nSeen++] = ai;
            ai->timer = ai->timer > now ? ai->timer - now : 0;
        }
    }
    Clock_Pause(c);
    Clock_Reset(c);
    Clock_Resume(c);
}
}  // namespace

Car* Car_PickRandomOther(Car* exclude) {
    Race* race = Race_Get();
    if (!race) return nullptr;
    Car* list[kRaceMaxCars];
    s32 n = 0;
    for (s32 i = 0; i < raceCars(race); i++) {
        Car* car = race->cars[i];
        if (car && !car->wrecked && car != exclude) list[n++] = car;
    }
    // Nobody to choose: no draw (a modulo of 0 would trap on the console).
    if (n == 0) return nullptr;
    return list[gmor_rand() % n];
}

BombData* Timer_Create(TrackObject* obj) {
    BombData* b = static_cast<BombData*>(Mem_Alloc(sizeof(BombData)));
    if (!b) return nullptr;
    __builtin_memset(b, 0, sizeof *b);
    b->fuse = kInitialFuse;
    b->lastAnnounced = 255;
    obj->data = b;
    gBombData = b;
    return b;
}

void Tag_Free(BombData* bomb) {
    Mem_Free(bomb);
    gBombData = nullptr;
}

void Tag_PassTo(Car* car) {
    BombData* b = gBombData;
    Race* race = Race_Get();
    if (!b || !race) return;
    Car* holder = b->holder;
    if (car == holder) {
        s32 inPlay = race->carsInPlay;
        if (inPlay < 3) {
            b->holder = nullptr;
            b->fuse = kNoHolderFuse;
        } else {
            b->holder = Car_PickRandomOther(car);
            s32 i = inPlay - 3 < 5 ? inPlay - 3 : 5;
            if (screenMode() == kScreenModeRace) b->fuse = kFreshFuse[i];
        }
        b->previous = car;
    } else {
        const s64 held = s64(Game_RaceClockNs());
        if (holder) addScore(holder, 3 * wholeSeconds(held, kBombClockSeconds2));
        b->previous = holder;
        b->holder = car;
        s64 remaining = s64(b->fuse) - held;
        if (wholeSeconds(remaining, kBombClockSeconds) < 6) Msg_Queue(kMsgShortFuse, 0, 0, 0);
        s32 add = 10 - b->passes;
        if (add < 1) add = 1;
        f64 fuse = f64(remaining) + f64(add) * kBombPassUnit;
        b->fuse = fuse > kBombFuseMax ? kLongestFuse : u64(s64(fuse));
        b->passes++;
    }
    b->tenSecondWarning = 0;
    b->fiveSecondWarning = 0;
    restartClock();
    Car* now = b->holder;
    if (screenMode() == kScreenModeRace && now && u8(now->id) != b->lastAnnounced) {
        b->lastAnnounced = u8(now->id);
        PlayerSlot* slot = now->slot;
        if (now->computer == 0 && slot && slot->padIndex < 4) Msg_Queue(kMsgHolderPad0 + slot->padIndex, 0, 0, 0);
    }
}

void Tag_Update(void) {
    BombData* b = gBombData;
    Race* race = Race_Get();
    if (!b || !race || screenMode() != kScreenModeRace) return;
    if (race->humansInPlay == 0 || (race->humansInPlay == 1 && race->computersInPlay == 0)) return;
    s32 s = wholeSeconds(s64(b->fuse) - s64(Game_RaceClockNs()), kBombClockSeconds);
    if (s < 1) {
        Car* holder = b->holder;
        if (!holder) return;
        holder->health = 0;
        addScore(holder, 3 * wholeSeconds(s64(b->fuse), kBombClockSeconds));
        holder->wreckPending = 1;  // the exploded byte
        b->passes = 0;
        Tag_PassTo(holder);
        if (screenMode() != kScreenModeRace) return;
        // The warnings belong to the new holder's fresh fuse, not to the one
        // that just ran out.
        s = wholeSeconds(s64(b->fuse) - s64(Game_RaceClockNs()), kBombClockSeconds);
    }
    Car* holder = b->holder;
    if (!holder || holder->computer != 0) return;
    if (s <= 10 && !b->tenSecondWarning) {
        b->tenSecondWarning = 1;
        Announcer_QueueRandom(kTenSecondLines, 2, 0, 0, 0);
    } else if (s <= 5 && !b->fiveSecondWarning) {
        b->fiveSecondWarning = 1;
        Msg_Queue(kMsgFiveSeconds, 0, 0, 0);
    }
}
