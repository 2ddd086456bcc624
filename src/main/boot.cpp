/*
 * Brings the game up through a chain of threads. The boot thread starts the idle thread, which
 * starts the main thread and then drops out of its way. The main thread fills gInitConfig before
 * the systems read it, and starts the cartridge DMA manager before the first block is copied. It
 * then stays in the game's main loop.
 */
#include "src/main/boot.h"

#include "game/audio/sound.h"
#include "port/game/hooks.h"
#include "src/res.h"
#include "game/core/game.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/ram.h"

namespace {
constexpr OSId kIdleId = 1, kMainId = 4;
constexpr OSPri kIdlePri = 10, kMainPri = 2;
constexpr s32 kSchedPri = 120;
constexpr s32 kPoolItems = 1500;

// Widens a 32-bit game address to a host pointer of the same value, so game memory has to be
// mapped at its own addresses.
void* Addr(u32 a) { return reinterpret_cast<void*>(uintptr_t(a)); }
}  // namespace

void boot(void) {
    osInitialize();
    osCreateThread(&sIdleThread, kIdleId, idle, nullptr, Addr(GameAddr::sIdleStackTop), kIdlePri);
    osStartThread(&sIdleThread);
}

void idle(void* arg) {
    osCreateThread(&sMainThread, kMainId, mainproc, arg, Addr(GameAddr::sMainStackTop), kMainPri);
    osStartThread(&sMainThread);
    // Null means the calling thread. Until this call idle's 10 outranks the main thread's 2; at 0
    // it gives way to it.
    osSetThreadPri(nullptr, 0);
    // Runs again only when every other thread waits: it parks for good.
    for (;;) osStopThread(nullptr);
}

s32 Boot_VideoModeFor(s32 tvType) {
    switch (tvType) {
    case 0: return 1;  // PAL
    case 1: return 0;  // NTSC
    case 2: return 2;  // MPAL
    // Unknown TV types are treated as NTSC.
    default: return 0;
    }
}

void Boot_WriteConfig(void) {
    gInitConfig.heapStart = Addr(GameAddr::gHeapStart);
    gInitConfig.unk4 = kPoolItems;
    gInitConfig.videoMode = Boot_VideoModeFor(osTvType);
}

void mainproc(void*) {
    Boot_WriteConfig();
    Dma_InitPiManager();
    Main_InitSystems(kSchedPri, &gInitConfig);
    Boot_LoadData();
}

void Boot_LoadBlocks(void) {
    const PortBootBlock& first = kPortBootBlocks[0];
    const PortBootBlock& second = kPortBootBlocks[1];
    Dma_LoadAndFlush(Addr(first.ram), first.rom, first.size);
    Port_BlockLoaded(first.ram, first.size);
    Audio_LoadBanks();
    Dma_LoadAndFlush(Addr(second.ram), second.rom, second.size);
    Port_BlockLoaded(second.ram, second.size);
}

void Boot_LoadData(void) {
    Game_Init(&gGameRoot);
    Boot_LoadBlocks();
    Port_DevBoot();
    Game_MainLoop(&gGameRoot);
}

// Returns the value before the increment: a counter at 5 gives 5, then 6.
s32 Obj_NextId(void) { return gNextObjId++; }

void* Voice_Clear(void* voice) {
    u8* v = static_cast<u8*>(voice);
    *reinterpret_cast<u32*>(v + 48) = 0;
    *reinterpret_cast<u32*>(v + 52) = 0;
    *reinterpret_cast<u32*>(v + 64) = 0;
    *reinterpret_cast<u32*>(v + 112) = 0;
    *reinterpret_cast<u16*>(v + 158) = 0;
    return nullptr;  // the caller's new stream: the voice is free
}

u32 Boot_DataStartAddr(void) { return GameAddr::gBuildVersion; }
u32 Boot_DataWordAddr(void) { return GameAddr::gBuildVersion + 12; }
