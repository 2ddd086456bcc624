// Stand-ins for game functions whose modules have not landed yet. Each is
// removed when its real module lands; none is ever kept beside the real one.
#include "game/core/dma.h"
#include "port/src/log.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"

// Stand-in: copies straight from the loaded cart image and marks the bytes
// big-endian, which is what the real PI DMA leaves behind.
void Dma_LoadAndFlush(void* dst, u32 romOffset, u32 size) {
    if (!gPortRom || romOffset > gPortRomSize || size > gPortRomSize - romOffset)
        Port_Fatal("PI DMA outside the ROM: 0x%08X + 0x%X", romOffset, size);
    if (!Port_WriteN64Bytes(dst, gPortRom + romOffset, size))
        Port_Fatal("DMA into memory outside the RAM image: %p (%u bytes from ROM 0x%X)", dst, size,
                   romOffset);
}

// Stand-in (game boot): starts no thread; the host's main loop runs without a game.
#include "src/main/boot.h"
void boot(void) {}
