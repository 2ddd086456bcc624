// Whether the running scene draws the 3D world: asked by the renderer for
// every triangle, so it reads the two words it needs and nothing more.
#include "game_addr.h"
#include "port/game/hooks.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"

int Port_GameDrawsWorld(void) {
    u32 game = Port_Rd32(reinterpret_cast<const void*>(uintptr_t(GameAddr::gGame)));
    if (!Port_InRam(game, 0x10)) return 0;
    // The scene kind at +0x0C: 2 is the race, the one scene with a 3D world.
    return s16(Port_Rd16(reinterpret_cast<const void*>(uintptr_t(game) + 0x0C))) == 2;
}
