// The boot's start-up configuration, written by the game's main thread
// before anything else starts.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct GameInitConfig {
    GamePtr<void> heapStart;  // 0x00 first byte of the main heap
    s32 unk4;                 // 0x04 items of the shared 64-byte pool
    s32 videoMode;            // 0x08 0 NTSC, 1 PAL, 2 MPAL
};
static_assert(sizeof(GameInitConfig) == 12 && offsetof(GameInitConfig, videoMode) == 8);

GMOR_DECLARE_GLOBAL(GameInitConfig, gInitConfig);

// Host start-up, once on the host main thread: creates and starts the game's
// idle thread and returns at once.
void boot(void);
