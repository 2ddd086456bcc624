// Cartridge copies of the game: cart-image bytes into game memory through
// PI DMA, in chunks of at most 8 KB, each waited for.
#pragma once
#include "types.h"

void Dma_LoadAndFlush(void* dst, u32 romOffset, u32 size);
