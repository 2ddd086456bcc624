#include "game/core/overlay.h"

// Placeholder bodies until the PC hooks land: only the return-argument row is
// exercised so far.
u32 Ovl_ReturnArg(u32 arg) { return arg; }
void Ovl_AppendDl(void) {}
void Ovl_ResLoadAlloc(void) {}
