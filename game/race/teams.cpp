// The team flag game: team 1 (the first team record) and team 0 each have
// a base and a flag; a car takes the other team's flag by touching it and
// scores by bringing it into its own base.
#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/ui.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/slots.h"
#include "game/race/track_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/prim.h"
#include "game/vehicle/rigidbody.h"
#include "port/src/ram.h"
#include "src/mem/mem.h"

namespace {
enum : s32 {
    kUiBg = 2,
    kElemCarrier0 = 308,   // team 0's flag is carried (by a team-1 car)
    kElemCarrier1 = 309,   // team 1's flag is carried
    kElemScore1 = 310,
    kElemScore0 = 312,
    kMsgCarry1 = 128, kMsgLongCarry1 = 124,
    kMsgCarry0 = 129, kMsgLongCarry0 = 123,
};
constexpr Vec3f kIdentity[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The record slot of a team: 0 holds team 1's, 1 team 0's.
s32 sideOf(s32 team) { return team == 1 ? 0 : 1; }

// Entry track x 2 + team of a position table of 16-byte rows.
Vec3f tableEntry(u32 table, s32 team) {
    u32 at = table + 16 * u32(gRaceSetupTrack * 2 + team);
    if (!Port_InRam(at, 12)) return {0, 0, 0};
    const f32* v = reinterpret_cast<const f32*>(uintptr_t(at));
    return {v[0], v[1], v[2]};
}

s32 raceCars(const Race* race) {
    s32 n = race->carCount;
    return n < 0 ? 0 : n > kRaceMaxCars ? kRaceMaxCars : n;
}

bool touches(Car* car, const Vec3f& centre, f32 radius) {
    const Body& b = car->rb.body;
    const f32 ext[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};
    return Obb_OverlapsSphere(ext, b.state.rot, &b.state.pos, radius, &centre) != 0;
}

// The controller of a human car; -1 for a computer car (even one that
// drives a player's slot, as in the attract race) or a car without one.
s32 humanPadOf(Car* car) { return car->computer == 0 ? PlayerSlot_PadOf(car) : -1; }

// Where the carrier indicator of the flag goes across the screen.
f32 indicatorX(Car* carrier, s32 flagTeam) {
    if (gRaceSetupPlayers == 2) return 28;
    s32 pad = humanPadOf(carrier);
    // A computer carrier has no viewport of its own: the right-hand place.
    if (pad < 0) return 170;
    if (flagTeam == 0) return pad == 0 ? 125 : 170;
    return pad == 2 ? 125 : 170;
}

u64 after(u64 now, f64 span) { return now + u64(span); }
}  // namespace

FlagData* Obj_CreateWithBasis(TrackObject* obj, s32 team) {
    FlagData* f = static_cast<FlagData*>(Mem_Alloc(sizeof(FlagData)));
    if (!f) return nullptr;
    __builtin_memset(f, 0, sizeof *f);
    f->team = team;
    f->radius = 1.5f;
    f->seenFree = Game_RaceClockNs();
    f->byte48 = 60;
    Flag_ResetToBase(f);
    for (s32 i = 0; i < 3; i++) f->rows[i] = kIdentity[i];
    Basis_Orthonormalize(f->rows);
    for (s32 i = 0; i < 3; i++) f->rows[i] = {f->rows[i].x * 2.0f, f->rows[i].y * 2.0f, f->rows[i].z * 2.0f};
    obj->data = f;
    gFlagData[sideOf(team)] = f;
    return f;
}

TeamRecord* TeamBase_Create(TrackObject* obj, s32 team) {
    TeamRecord* t = static_cast<TeamRecord*>(Mem_Alloc(sizeof(TeamRecord)));
    if (!t) return nullptr;
    __builtin_memset(t, 0, sizeof *t);
    t->team = team;
    t->radius = 3.0f;
    t->base = tableEntry(GameAddr::kBasePositions, team);
    for (s32 i = 0; i < 3; i++) t->rows[i] = kIdentity[i];
    Basis_Orthonormalize(t->rows);
    obj->data = t;
    gTeamRecord[sideOf(team)] = t;
    return t;
}

void Flag_Free(FlagData* flag) {
    for (s32 s = 0; s < 2; s++)
        if (gFlagData[s].get() == flag) gFlagData[s] = nullptr;
    Mem_Free(flag);
}

void TeamBase_Free(TeamRecord* base) {
    for (s32 s = 0; s < 2; s++)
        if (gTeamRecord[s].get() == base) gTeamRecord[s] = nullptr;
    Mem_Free(base);
}

void Flag_ResetToBase(FlagData* flag) {
    flag->carried = 0;
    flag->carrier = nullptr;
    flag->pos = tableEntry(GameAddr::kFlagPositions, flag->team);
}

u8 Obj_HasValue(TeamRecord* team, Car* car) {
    if (!team) return 0;
    s32 n = gRaceSetupPlayers == 2 ? 3 : 2;
    for (s32 i = 0; i < n; i++)
        if (team->members[i].get() == car) return 1;
    return 0;
}

void Team_CheckFlagPickup(void* data) {
    FlagData* flag = static_cast<FlagData*>(data);
    Race* race = Race_Get();
    if (!flag || !race || flag->carrier) return;
    // The other team's cars take this flag.
    TeamRecord* takers = gTeamRecord[flag->team == 0 ? 0 : 1];
    const s32 elem = flag->team == 0 ? kElemCarrier0 : kElemCarrier1;
    const f32 y = flag->team == 0 ? 20 : 200;
    bool shown = false;
    for (s32 i = 0; i < raceCars(race); i++) {
        Car* car = race->cars[i];
        if (!car || !Obj_HasValue(takers, car) || !touches(car, flag->pos, flag->radius)) continue;
        flag->carried = 1;
        flag->carrier = car;
        // A later car of the same scan takes the flag over; the indicator is
        // added once and only moves, so one removal takes it down.
        Ui* ui = gUi;
        if (!ui) continue;
        if (!shown) Ui_AddElement(ui, kUiBg, elem);
        shown = true;
        Ui_SetElementPos(ui, kUiBg, elem, indicatorX(car, flag->team), y);
    }
}

void Team_CheckBaseZone(void* data) {
    TeamRecord* base = static_cast<TeamRecord*>(data);
    Race* race = Race_Get();
    if (!base || !race) return;
    for (s32 i = 0; i < raceCars(race); i++) {
        Car* car = race->cars[i];
        if (car && touches(car, base->base, base->radius)) Team_ScoreFlagAtBase(base, car);
    }
}

void Team_ScoreFlagAtBase(TeamRecord* base, Car* car) {
    const bool team1 = base->team == 1;
    FlagData* other = gFlagData[team1 ? 1 : 0];
    if (!other || !other->carried || other->carrier.get() != car) return;
    car->score += 1;
    base->score += 10;
    Flag_ResetToBase(other);
    if (Ui* ui = gUi) {
        Ui_AddElement(ui, kUiBg, team1 ? kElemScore1 : kElemScore0);
        Ui_SetElementPos(ui, kUiBg, team1 ? kElemCarrier0 : kElemCarrier1, 143, team1 ? 20 : 133);
    }
    gTeamBannerTimers[team1 ? 0 : 1] = after(Game_RaceClockNs(), team1 ? kBannerTime1 : kBannerTime0);
}

void Flag_Update(TrackObject* obj) {
    FlagData* f = obj ? static_cast<FlagData*>(obj->data.get()) : nullptr;
    const u64 now = Game_RaceClockNs();
    if (f) {
        Car* carrier = f->carrier;
        if (f->carried && carrier) {
            const bool team1 = f->team == 1;
            // Both flags ride on their carrier: the drawing and the computer
            // drivers read the flag's position.
            Vec3f p;
            Car_GetPos(&p, carrier);
            f->pos = {p.x, f32(f64(p.y) + kFlagCarryHeight), p.z};
            if (!f->carryMessage) {
                f->carryMessage = 1;
                Msg_Queue(team1 ? kMsgCarry1 : kMsgCarry0, 0, 0, 0);
            } else if (!f->longCarryMessage && f64(s64(now - f->seenFree)) > (team1 ? kFlagCarryDelay1 : kFlagCarryDelay0)) {
                f->longCarryMessage = 1;
                Msg_Queue(team1 ? kMsgLongCarry1 : kMsgLongCarry0, 0, 0, 0);
            }
        } else {
            f->carryMessage = 0;
            f->longCarryMessage = 0;
            f->seenFree = now;
        }
    }
    for (s32 side = 0; side < 2; side++) {
        u64 t = gTeamBannerTimers[side];
        if (!t || s64(now - t) <= 0) continue;
        gTeamBannerTimers[side] = 0;
        if (Ui* ui = gUi) {
            Ui_RemoveElement(ui, side == 0 ? kElemCarrier0 : kElemCarrier1);
            Ui_RemoveElement(ui, side == 0 ? kElemScore1 : kElemScore0);
        }
    }
}
