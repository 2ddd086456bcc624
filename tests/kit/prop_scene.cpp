/*
 * Chooses whether props are drawn, logs the prop and track object counts, then hands over to the
 * race scene's enter handler.
 */
#include "tests/kit/prop_scene.h"

#include <cstdlib>

#include "game/core/game.h"
#include "game/race/props.h"
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "tests/kit/race_scene.h"

void PropScene_Enter(void) {
    const char* v = getenv("GMOR_PROPS_SHOWN");
    s32 shown = v && *v ? s32(strtol(v, nullptr, 10)) : 1;
    Port_Wr32(&gPropsShown, u32(shown));
    Game* g = reinterpret_cast<Game*>(uintptr_t(Port_Rd32(&gGame)));
    // With no game record the object count is logged as -1.
    Port_Log("prop-scene: %d props, %d track objects, props shown %d", s32(Port_Rd32(&gPropCount)),
             g ? s32(Port_Rd16(&g->objList.numTracks)) : -1, shown);
    RaceE2E_Enter();
}
