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
s32 Rd(const s32* p) { return s32(Port_Rd32(p)); }
}  // namespace

u8 FrontEndE2e_CarSelectA(PlayerInput*) {
    Game_SetNextMode(15, 1);
    return 1;
}

void FrontEndE2e_CourseIntro(void) {
    Port_Log("e2e: race set-up: players %d type %d sub %d cup %d track %d cars %d %d %d %d", Rd(&gRaceSetupPlayers),
             Rd(&gRaceSetupGameType), Rd(&gRaceSetupSubType), Rd(&gRaceSetupCup), Rd(&gRaceSetupTrack),
             Rd(&gRaceSetupCarTypes[0]), Rd(&gRaceSetupCarTypes[1]), Rd(&gRaceSetupCarTypes[2]),
             Rd(&gRaceSetupCarTypes[3]));
}

// The scene-start layout pair (only the front end's test build links this in
// place of the hook): the logos' in the start-up scene, the title's in the
// race scene's mode 25, none elsewhere (the menus reset their own).
extern "C" void __wrap__Z15Hud_InitForModeP2UiPi(Ui*, s32* ids) {
    const Game* g = reinterpret_cast<const Game*>(uintptr_t(Port_Rd32(&gGame)));
    s16 kind = Port_Rds16(&g->kind), mode = Port_Rds16(&g->mode);
    s32 a = 0, b = 0;
    if (kind == kSceneStartup) a = kCartStartupLayoutA, b = kCartStartupLayoutB;
    if (kind == kSceneRace && mode == 25) a = kCartTitleLayoutA, b = kCartTitleLayoutB;
    Port_Wr32(&ids[0], u32(a));
    Port_Wr32(&ids[1], u32(b));
}
