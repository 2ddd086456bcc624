// Placeholder until the cart-image loader lands.
#include "port/src/rom.h"

u8* gPortRom;
u32 gPortRomSize;

int Port_RomLoad(void) { return 0; }

u32 Port_RomRead32(u32 offset) {
    if (!gPortRom || offset > gPortRomSize - 4 || gPortRomSize < 4) return 0;
    const u8* b = gPortRom + offset;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
