// The boot's start-up configuration, written by the game's main thread
// before anything else starts.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

struct GameInitConfig {
    GamePtr<void> heapStart;  // 0x00 first byte of the main heap
    s32 unk4;                 // 0x04 items of the shared 64-byte pool
    s32 videoMode;            // 0x08 0 NTSC, 1 PAL, 2 MPAL
};
static_assert(sizeof(GameInitConfig) == 12 && offsetof(GameInitConfig, videoMode) == 8);

GMOR_DECLARE_GLOBAL(GameInitConfig, gInitConfig);

GMOR_DECLARE_GLOBAL(OSThread, sIdleThread);
GMOR_DECLARE_GLOBAL(OSThread, sMainThread);
GMOR_DECLARE_GLOBAL(s32, gNextObjId);

// Host start-up, once on the host main thread: creates and starts the game's
// idle thread (which starts the main thread) and returns at once.
void boot(void);
void idle(void* arg);
[[noreturn]] void mainproc(void* arg);
[[noreturn]] void Boot_LoadData(void);
// gInitConfig's video standard for a TV type: 0 -> PAL 1, 1 -> NTSC 0, 2 -> MPAL 2.
s32 Boot_VideoModeFor(s32 tvType);
void Boot_WriteConfig(void);
// The two cart blocks (and the sound banks between them), as the boot loads them.
void Boot_LoadBlocks(void);
s32 Obj_NextId(void);
void* Voice_Clear(void* voice);
u32 Boot_DataStartAddr(void);
u32 Boot_DataWordAddr(void);
