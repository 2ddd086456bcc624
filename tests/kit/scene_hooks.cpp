// The race scene's hooks as the game core's tests see them: each call is
// noted in the call trace and does only what the core's own sequences
// need (the players' screen inputs join the update array at the start; the
// world update runs the objects' handlers), so the main loop's golden
// sequences stay independent of the race rules. Link-time wraps; see
// tests/CMakeLists.txt.
#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "gptr.h"
#include "tests/kit/call_trace.h"

extern "C" {
void __real__Z15PlayerSlot_InitP10PlayerSloth(PlayerSlot* slot, u8 pad);
void __wrap__Z15PlayerSlot_InitP10PlayerSloth(PlayerSlot* slot, u8 pad) {
    CallTrace_Note("PlayerSlot_Init");
    __real__Z15PlayerSlot_InitP10PlayerSloth(slot, pad);
}
void __wrap__Z16Scene_CreateRaceP4Game(Game*) { CallTrace_Note("Scene_CreateRace"); }
void __wrap__Z10Race_Startv(void) {
    CallTrace_Note("Race_Start");
    ObjList* l = &gGame->objList;
    for (PlayerSlot& s : gPlayerSlots)
        if (l->numUpdate < kObjUpdateMax) l->update[l->numUpdate++] = &s.input;
}
void __wrap__Z10Race_Setupv(void) { CallTrace_Note("Race_Setup"); }
void __wrap__Z12World_UpdateP4Game(Game* game) {
    CallTrace_Note("World_Update");
    ObjList_DispatchAll(&game->objList);
}
void __wrap__Z22Game_FreeModeResourcesP4Game(Game*) { CallTrace_Note("Game_FreeModeResources"); }
}
