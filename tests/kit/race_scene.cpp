/*
 * Runs a race without a player's help and reports its outcome in the log. The enter handler clears
 * the shared state, records where the cars start and asks for mode 28; the update handler then
 * counts frames until no human is in play and reports once. Enter must run before update, since
 * the count of cars that advanced compares against the segments it saved.
 */
#include "tests/kit/race_scene.h"

#include <bit>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/model.h"
#include "game/core/view.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

namespace {
bool sDecided;
s32 sFrames;
s32 sStartSeg[24];

f32 rdF32(const f32* p) { return std::bit_cast<f32>(Port_Rd32(p)); }
Game* game() { return reinterpret_cast<Game*>(uintptr_t(Port_Rd32(&gGame))); }
// Needs a game record; a null race is passed on, and both handlers test for it.
Race* race() { return reinterpret_cast<Race*>(uintptr_t(Port_Rd32(&game()->race))); }
Car* carAt(Race* r, s32 i) { return reinterpret_cast<Car*>(uintptr_t(Port_Rd32(&r->cars[i]))); }
}  // namespace

void RaceE2E_Enter(void) {
    // Cleared on each entry, so a second race in the same run reports again.
    sDecided = false;
    sFrames = 0;
    Race* r = race();
    void* cam = reinterpret_cast<void*>(uintptr_t(Port_Rd32(&gPlayerSlots[0].camera)));
    if (cam) {
        Port_Wr8(&static_cast<CameraObject*>(cam)->mode, kCamModeStill);
        CameraObject_SetEyeTarget(cam, 0.0f, 400.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    Clock_Reset(&game()->subClocks[1]);
    s32 n = r ? s32(Port_Rd32(&r->carCount)) : 0;
    for (s32 i = 0; i < n && i < 24; i++) sStartSeg[i] = s32(Port_Rd32(&carAt(r, i)->seg));
    Port_Log("race-e2e: enter with %d cars, mirror %d", n, Port_Rd8(&gRaceSetupMirror));
    Game_SetNextMode(28, 1);
}

u8 RaceE2E_Update(PlayerInput*) {
    Race* r = race();
    if (!r || sDecided) return 0;
    // The deciding frame counts too: if the last human drops out on the 100th call, the log says
    // 100.
    sFrames++;
    // The race flow's decision: the race is over once no human is in play.
    if (s32(Port_Rd32(&r->humansInPlay)) > 0) return 0;
    // Set before the report, so later calls return at the top and the pot is awarded once per
    // entry.
    sDecided = true;
    s32 n = s32(Port_Rd32(&r->carCount));
    s32 moved = 0;
    // Compares segments only: starts of 0, 0, 5 and 7, 0, 5 now give 1. A car back on its start
    // segment does not count.
    for (s32 i = 0; i < n; i++)
        if (s32(Port_Rd32(&carAt(r, i)->seg)) != sStartSeg[i]) moved++;
    Port_Log("race-e2e: decision after %d frames: no human left, %d of %d cars advanced", sFrames, moved, n);
    // Awarded before the loop reads the scores, so the lines show the values after it.
    Race_AwardPot();
    for (s32 i = 0; i < n; i++) {
        Car* c = carAt(r, i);
        s32 slot = Race_CarSlot(c);
        Port_Log("race-e2e: slot %d car %d health %d score %d total %d wrecked %d", slot, s32(Port_Rd32(&c->id)),
                 s32(Port_Rd32(&c->health)), s32(Port_Rd32(&c->score)), s32(Port_Rd32(Slot_ScoreTotal(slot))),
                 Port_Rd8(&c->wrecked));
    }
    return 0;
}

Gfx* RaceE2E_DrawCar(void* obj, Gfx* list, Camera*, void*) {
    Car* c = static_cast<Car*>(obj);
    ModelInst* mi = reinterpret_cast<ModelInst*>(c->bodyInst);
    const Vec3f& p = c->rb.body.state.pos;
    // The instance takes the body's present position on every draw, just before it is used.
    ModelInst_SetPos(mi, rdF32(&p.x), rdF32(&p.y), rdF32(&p.z));
    return Model_Draw(mi, list);
}
