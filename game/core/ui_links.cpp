// What the UI asks of the rest of the game: whether game bytes named by UI
// records may be read (only inside RAM), and the scene clock. Apart from the
// engine so that the fuzz build, which has neither, gives its own.
#include "game/core/game.h"
#include "game/core/ui.h"
#include "port/src/ram.h"

bool Ui_BytesInRam(u32 addr, u32 n) { return Port_InRam(addr, n); }

bool Ui_StringInRam(u32 addr) {
    if (!Port_InRam(addr, 1)) return false;
    for (u32 a = addr; a < kRamLimit; a++)
        if (*reinterpret_cast<const u8*>(uintptr_t(a)) == 0) return true;
    return false;
}

f32 Ui_SceneSeconds(void) { return Time_ToSeconds(&gGame->sceneClock); }
