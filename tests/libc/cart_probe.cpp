// Game-code fixture: one plain 4-byte load, instrumented like the game.
#include "types.h"

u32 CartProbe_Load32(const u32* p) { return *p; }
