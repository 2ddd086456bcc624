/*
 * Supplies two front-end handlers: one moves the game on from car selection, the other logs the
 * race set-up globals that the screens before it have filled.
 */
#include "tests/kit/frontend_e2e.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/ui.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "tools/mkcart/frontend.h"

namespace {
// The cast restores the sign, so a stored 0xFFFFFFFF is logged as -1.
s32 Rd(const s32* p) { return s32(Port_Rd32(p)); }
}  // namespace

u8 FrontEndE2e_CarSelectA(PlayerInput*) {
    Game_SetNextMode(15, 1);
    return 1;
}

void FrontEndE2e_CourseIntro(void) {
    // All four car slots are logged, whatever the player count.
    Port_Log("e2e: race set-up: players %d type %d sub %d cup %d track %d cars %d %d %d %d", Rd(&gRaceSetupPlayers),
             Rd(&gRaceSetupGameType), Rd(&gRaceSetupSubType), Rd(&gRaceSetupCup), Rd(&gRaceSetupTrack),
             Rd(&gRaceSetupCars[0]), Rd(&gRaceSetupCars[1]), Rd(&gRaceSetupCars[2]),
             Rd(&gRaceSetupCars[3]));
}
