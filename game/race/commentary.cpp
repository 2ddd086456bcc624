// The announcer's comments on a running race from player 0's point of view:
// cars left, the lead, low health, top speed, the checkpoint deadline and
// being at the back. Only line ids are chosen here; the announcer queue
// decides when they are heard.
#include "game/race/commentary.h"

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/progress.h"
#include "game/race/standings.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "src/libc/gmor_math.h"

namespace {
enum : s32 {
    kOnceVeryLowHealth = 0,
    kOnceTopSpeed = 1,
    kOnceLowHealth = 2,
    kOnceLastPlace = 3,   // 3-6: after 1, 2, 3, 4 or more checkpoints
    kOnceBackMarker = 7,
    kLineArenaLowHealth = 160,
    kLineTopSpeed = 168,
    kLineDeadline = 141,
    kLineLastPlace = 189,  // 189-192
    kGameTimeTrial = 2,
    kLeadAnnounced = 61,
};
const s32 kBackMarkerLines[2] = {196, 197};

// Sets the once-only flag; true when it was clear (the line's occasion).
bool firstTime(s32 flag) {
    // Asking spends the flag, so a condition that should leave the occasion open must be tested
    // before this call.
    if (gAnnOnce[flag]) return false;
    gAnnOnce[flag] = 1;
    return true;
}

void backMarker(void) {
    if (firstTime(kOnceBackMarker)) Commentary_PickRandom(kBackMarkerLines, 2, 0, 0);
}
}  // namespace

void Announcer_ResetRace(void) {
    for (s32 i = 0; i < kAnnOnceFlags; i++) gAnnOnce[i] = 0;
    gLeadFrames = 0;
}

void Announcer_UpdateRace(void) {
    Race* race = Race_Get();
    Car* p = gPlayerSlots[0].car;
    if (!race || !p) return;
    const bool multi = gRaceSetupGameType == kGameTypeMultiplayer;
    if (multi && (gRaceSetupSubType == kSubTypeBombTag || gRaceSetupSubType == kSubTypeTeamFlags)) return;
    if (race->humansInPlay <= 0) return;

    const s32 c = race->carsInPlay - 1;
    // gCarsLeftCount holds the last count accepted and c must be below it, so a count is not
    // repeated on later frames. The limit of 10 keeps the index inside the 11-entry table.
    if (c > 0 && c < s32(gCarsLeftCount) && Port_FieldAnnounceCarsLeft(c) && c <= 10) {
        gCarsLeftCount = u8(c);
        // One opponent left draws entry 0 or 1; a larger count is its own index, so 7 reads entry
        // 7.
        s32 entry = c == 1 ? gmor_rand() % 2 : c;
        Announcer_ReplaceQueued(kAnnCarsLeft, 11, kAnnCarsLeft[entry]);
    }
    if (multi) return;

    const bool arena = race->arena != 0;
    const bool timeTrial = gRaceSetupGameType == kGameTimeTrial;
    const s32 place = ItemList_IndexOf(&race->scoreList, p);
    if (place == 1) {
        // The count climbs from 0 to 60 over 60 updates in first place; the next one speaks and
        // parks it at 61, where neither branch matches. Losing first place zeroes it, which
        // re-arms the line.
        if (gLeadFrames <= 59) {
            gLeadFrames = s8(gLeadFrames + 1);
        } else if (gLeadFrames == 60 && !timeTrial) {
            gLeadFrames = kLeadAnnounced;
            if (arena) Announcer_QueueRandom(kAnnLeaderArena, 2, 0, 0, 0);
            else Announcer_QueueRandom(kAnnLeaderCircuit, 4, 0, 0, 0);
        }
    } else {
        gLeadFrames = 0;
    }

    const s32 h = p->health;
    if (h >= 6 && h <= 10) {
        // The flag is tested before arena, so on a circuit it is spent without a line.
        if (firstTime(kOnceLowHealth) && arena) Announcer_Request(kLineArenaLowHealth, 0, 0);
    } else if (h >= 1 && h <= 5) {
        if (firstTime(kOnceVeryLowHealth)) {
            // Marks the milder warning as given too, so a car going from 4 health back up to 8
            // does not set it off.
            gAnnOnce[kOnceLowHealth] = 1;
            Commentary_PickRandom(kAnnLowHealth, arena ? 4 : 1, 0, 0);
        }
    }
    if (arena) return;

    // The draw comes last, after the flag is spent: 0 to 25 out of 100 speaks, and a failed draw
    // is not tried again on the next frame.
    if (Car_GetSpeed(p) >= 150.0f && firstTime(kOnceTopSpeed) && gmor_rand() % 100 < 26)
        Announcer_Request(kLineTopSpeed, 0, 0);
    if (timeTrial) return;

    // Signed: a deadline already passed is a negative span, not a huge one.
    const s64 t = s64(p->cutoffTime - Game_RaceClockNs());
    if (!gAnnDeadlineWarned[0] && f64(t) <= kAnnDeadlineWarn1) {
        // Setting both flags keeps the other warning from following this one, even when the draw
        // below leaves it unspoken.
        gAnnDeadlineWarned[0] = 1;
        gAnnDeadlineWarned[1] = 1;
        if (gmor_rand() % 100 < 21) Announcer_Request(kLineDeadline, 0, 0);
    } else if (!gAnnDeadlineWarned[1] && f64(t) <= kAnnDeadlineWarn2) {
        gAnnDeadlineWarned[1] = 1;
        Commentary_PickRandom(kAnnDeadline, 5, 0, 0);
    }

    const s32 n = race->carCount;
    // 16 cars give last 16 and nearBack 14; 12 or fewer give 12 and 10.
    const s32 last = n <= 12 ? 12 : n;
    const s32 nearBack = n <= 12 ? 10 : n - 2;
    const s32 k = p->checkpointsPassed;
    if (place == last) {
        if (k >= 1 && k <= 3) {
            if (firstTime(kOnceLastPlace + k - 1)) Announcer_Request(kLineLastPlace + k - 1, 0, 0);
        } else if (k >= 4) {
            if (firstTime(kOnceLastPlace + 3)) Announcer_Request(kLineLastPlace + 3, 0, 0);
            else if (k >= 5) backMarker();
        }
    } else if (place >= nearBack && place <= last && k >= 5) {
        backMarker();
    }
}
