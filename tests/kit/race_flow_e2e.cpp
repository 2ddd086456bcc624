/*
 * Each handler writes one log line and then runs the screen's own routine, so a log shows which
 * modes were entered and in what order.
 */
#include "tests/kit/race_flow_e2e.h"

#include "game/core/game.h"
#include "game/frontend/hud.h"
#include "game/frontend/race_flow.h"
#include "game/frontend/records.h"
#include "game/frontend/results.h"
#include "game/frontend/title.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

void RaceFlowE2e_ShowGo(void) {
    // The step and the human count are read before Race_ShowGo runs, so the line shows the state
    // the countdown left.
    Port_Log("race-flow-e2e: mode 28 after start step %d, humans %d", s32(Port_Rd32(&gCountdownStep)),
             s32(Port_Rd8(&gGameRoot.humanCount)));
    Race_ShowGo();
}

void RaceFlowE2e_RaceOver(void) {
    Port_Log("race-flow-e2e: mode 29");
    Race_WaitForOthers();
}

void RaceFlowE2e_Results(void) {
    Port_Log("race-flow-e2e: mode 34");
    Results_DrawStandings();
}

void RaceFlowE2e_NewRecords(void) {
    Port_Log("race-flow-e2e: mode 37");
    NewRecords_Init();
}

void RaceFlowE2e_NameEntry(void) {
    Port_Log("race-flow-e2e: mode 38");
    NameEntry_Init();
}

void RaceFlowE2e_Title(void) {
    Port_Log("race-flow-e2e: mode 25");
    TitleScreen_Init();
}
