#include "tests/kit/race_flow_e2e.h"

#include "game/core/game.h"
#include "game/frontend/hud.h"
#include "game/frontend/race_flow.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

void RaceFlowE2e_ShowGo(void) {
    Port_Log("race-flow-e2e: mode 28 after start step %d, humans %d", s32(Port_Rd32(&gCountdownStep)),
             s32(Port_Rd8(&gGameRoot.humanCount)));
    Race_ShowGo();
}
