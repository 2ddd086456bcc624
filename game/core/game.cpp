/*
 * Brings up the game's systems, runs the endless frame loop and moves between scenes and screen
 * modes. Requests are only noted in globals (gRequestedScene, gSceneRestart, gNextMode);
 * Game_Frame and Game_UpdateScene compare them with the running record and make the change at the
 * start of a frame. A scene change goes through Game_EndMode, Game_InitScene and Game_StartMode in
 * that order, after the pending graphics tasks have come back. Main_InitSystems has to run before
 * the main loop starts, since Render_Init takes its buffers from the heap set up there.
 */
#include "game/core/game.h"

#include <cstdlib>
#include <ctime>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "game/core/debug.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/startup.h"
#include "game/core/model.h"
#include "game/core/view.h"
#include "game/core/sched.h"
#include "game/core/ui.h"
#include "game/core/video.h"
#include "game/race/race_start.h"
#include "game/race/world.h"
#include "port/game/pak_auto.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "port/src/os_hw.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "src/res.h"

namespace {
constexpr u32 kHeapEnd = 0x80800000u;
constexpr u32 kHeapEnd4MB = 0x80400000u;
constexpr u32 kSoundWorldPendingBank = 0x52C;

// Holds the sound bank waiting to be loaded, 0 for none. Valid only once Game_MainLoopStart has
// set gSoundWorld.
u32* PendingBankWord() {
    return reinterpret_cast<u32*>(reinterpret_cast<u8*>(gSoundWorld.get()) + kSoundWorldPendingBank);
}

// Steps 5 to 8 of the systems' start, shared with the 4 MB variant.
void InitHeapsAndVideo(GameInitConfig* config, u32 heapEnd) {
    // The heap takes everything from heapStart to the end: a start of 0x80200000 with an end of
    // 0x80800000 gives 0x600000 bytes.
    u32 start = config->heapStart.addr;
    Heap_Init(&gMainHeap, config->heapStart, heapEnd - start);
    // unk4 counts 64-byte pool entries, so 100 asks for 6400 bytes. When the allocation fails the
    // pool gets a size of 0 instead of entries over a null buffer.
    if (config->unk4 > 0) {
        u32 bytes = u32(config->unk4) * 64;
        void* buf = Mem_AllocAligned(bytes, 15, 0);
        Pool_Init(&gParticlePool, 64, buf, buf ? bytes : 0);
    }
    Vi_InitConfig(&gViConfig, u8(config->videoMode));
    Vi_ApplyConfig(&gViConfig);
}
}  // namespace

s32 Main_InitSystems(s32 priority, GameInitConfig* config) {
    // Low-resolution anti-aliased video-interface modes of each standard.
    static const u8 kViModes[3] = {2, 16, 30};
    s32 vm = config->videoMode;
    // A video mode outside 0 to 2 takes the same value as mode 0, so the table is not read past
    // its end.
    u8 viMode = (vm >= 0 && vm < 3) ? kViModes[vm] : 2;
    osCreateScheduler(&gSched, reinterpret_cast<void*>(uintptr_t(GameAddr::sSchedStackTop)), priority,
                      viMode, 1);
    gSchedCmdQueue = osScGetCmdQ(&gSched);
    Vi_InitManager(1);
    gMemReady = 1;
    DebugMenu_Init(&gDebugMenuRoot);
    InitHeapsAndVideo(config, kHeapEnd);
    DebugMenu_Reset(&gDebugMenuRoot);
    DebugMenu_BuildVideo(&gDebugMenuRoot);
    // Takes buffers from gMainHeap and registers with gSched, so both must be set up by now.
    DebugMenu_BuildFrameSetup(&gDebugMenuRoot);
    Font_InitDebug();
    Model_StartHook();
    Pad_InitAll();
    return 0;
}

s32 System_InitHeaps(GameInitConfig* config) {
    // The buffers go back to gMainHeap before InitHeapsAndVideo sets that heap up again;
    // DebugMenu_BuildFrameSetup below allocates them anew and registers the scheduler client
    // again.
    Gfx_FreeBuffers();
    gMemReady = 0;
    gMemReady = 1;
    InitHeapsAndVideo(config, kHeapEnd4MB);
    DebugMenu_Reset(&gDebugMenuRoot);
    DebugMenu_BuildFrameSetup(&gDebugMenuRoot);
    return 0;
}

void Main_ShutdownSystems(void) {
    Cont_ReadAll();
    Model_StopHook();
    Font_StopHook();
    Gfx_FreeBuffers();
    Video_StopHook();
    DebugMenu_StopHook();
    gMemReady = 0;
}

u64 Game_RaceClockNs(void) {
    Game* g = gGame;
    return g ? Time_Get(&g->subClocks[1]) : 0;
}

s32 Game_Init(GameRoot* root) {
    root->header.type = kObjTypeRoot;
    root->header.id = s16(Obj_NextId());
    root->header.self = root;
    gSceneRestart = 1;
    root->quit = 0;
    Timer_InitRate();
    Clock_Init(&root->gameTime, nullptr);
    Res_ComputeSizes();
    game::srand(u32(Time_Get(&root->gameTime)));
    Game_RunStartupChecks();
    return 0;
}

void Game_MainLoopStart(GameRoot* root) {
    Clock_Reset(&root->gameTime);
    Clock_Resume(&root->gameTime);
    Rumble_AllowRetry();
    // Game_StartMode reaches the sound world and the UI through these globals, so they are set,
    // and their objects initialised, before the first scene.
    gRenderer = reinterpret_cast<Renderer*>(uintptr_t(GameAddr::sRendererObj));
    gSoundWorld = reinterpret_cast<SoundWorld*>(uintptr_t(GameAddr::sSoundWorldObj));
    gGame = &sGameRecord;
    gUi = reinterpret_cast<Ui*>(uintptr_t(GameAddr::sUiObj));
    Render_Init(gRenderer);
    World_Init(gSoundWorld);
    Ui_Init(gUi);
    Game_InitScene(gGame, gRequestedScene);
    Game_StartMode(gGame);
    Timer_Reset();
    Clock_Reset(&root->gameTime);
}

namespace {
// GMOR_GFXLOG statistics: the game's main thread's CPU time per frame (the
// wait for the frame tick costs none), every 120 frames.
struct FrameCpu {
    bool on;
    u32 frames;
    u64 cpuNs;
};

u64 ThreadCpuNs() {
    timespec ts;
    // Counts the calling thread's CPU time only, so both readings of a frame must be taken on the
    // same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

void NoteFrameCpu(FrameCpu* s, u64 ns) {
    s->cpuNs += ns;
    if (++s->frames < 120) return;
    // Total nanoseconds to mean milliseconds: 600000000 ns over 120 frames is logged as 5.000 ms.
    Port_Log("core: game main thread %.3f ms CPU per frame over %u frames",
             double(s->cpuNs) / 1e6 / s->frames, s->frames);
    s->frames = 0;
    s->cpuNs = 0;
}
}  // namespace

void Game_MainLoop(GameRoot* root) {
    // Only the variable's presence is tested: an empty GMOR_GFXLOG turns the statistics on too.
    FrameCpu stats{getenv("GMOR_GFXLOG") != nullptr, 0, 0};
    Game_MainLoopStart(root);
    for (;;) {
        Pad_LatchAll();
        u64 t0 = stats.on ? ThreadCpuNs() : 0;
        Clock_Update(&root->gameTime);
        Game_Frame(root);
        if (stats.on) NoteFrameCpu(&stats, ThreadCpuNs() - t0);
    }
}

void Game_Frame(GameRoot* root) {
    // Render_Frame tests gGameRoot.quit itself and submits an empty, cleared frame, which the
    // flush then waits for.
    if (root->quit) {
        Render_Frame(gRenderer);
        Gfx_FlushFrames();
        Sound_FadeOutAll(3, 0);
        // The audio thread ends the faded voices at its next tick; a second
        // is far beyond that, so the quit goes on without it.
        for (u64 t0 = Port_NowNs(); Sound_CountPlaying(3) != 0; Port_SafePoint())
            if (Port_NowNs() - t0 > 1000000000ull) {
                Port_Log("audio: voices still play 1 s after the quit's fade; quitting");
                break;
            }
        __osSpSetPc(0);
        return;
    }
    Game* game = gGame;
    // Game_RequestScene sets gSceneRestart as well, so asking for the scene already running
    // restarts it.
    if (gRequestedScene != game->kind || gSceneRestart) {
        // Display lists still being drawn may point into the resources Game_EndMode frees, so the
        // tasks must come back first. A kind of -1 means there is no scene to end.
        Gfx_FlushFrames();
        if (game->kind != -1) Game_EndMode(game);
        // Cleared before the new scene starts, so a request made during its start survives to the
        // next frame.
        gSceneRestart = 0;
        Game_InitScene(game, gRequestedScene);
        Game_StartMode(game);
    }
    u32* bank = PendingBankWord();
    // The bank number stays in place and is tried again each frame until Sound_CountPlaying(2)
    // gives 0.
    if (*bank != 0 && Sound_CountPlaying(2) == 0) {
        Res_LoadSoundBank(*bank);
        *bank = 0;
    }
    Game_UpdateScene(game);
    Render_Frame(gRenderer);
    World_UpdateSounds(gSoundWorld);
}

void Game_RequestScene(s16 kind) {
    gRequestedScene = kind;
    gSceneRestart = 1;
}

void Game_SetNextMode(s16 mode, u8 enter) {
    // Stores what Port_PakAuto returns, which need not be the mode asked for.
    gNextMode = Port_PakAuto(mode);
    gNextModeEnter = enter;
}

void Game_SetMode(s16 mode, u8 enter) {
    gGame->mode = mode;
    gGame->modeEnter = enter != 0;
}

s32 Game_InitScene(Game* game, s16 kind) {
    game->header.type = kObjTypeGame;
    game->header.id = s16(Obj_NextId());
    game->header.self = game;
    game->kind = kind;
    game->numSubClocks = 0;
    Clock_Init(&game->sceneClock, &gGameRoot.gameTime);
    Clock_Resume(&game->sceneClock);
    Scene_CreateRace(game);
    ObjList_Init(&game->objList);
    return 0;
}

void Game_StartMode(Game* game) {
    // Game_MainLoopStart comes here without Game_EndMode, so resources are freed on this path too.
    Res_FreeAll();
    // Applied here so that Game_UpdateScene finds the mode equal to gNextMode, unless the set-up
    // below requests another.
    Game_SetMode(gNextMode, gNextModeEnter);
    Race_Start();
    Pad_LatchAll();
    Clock_Reset(&gGameRoot.gameTime);
    Clock_Reset(&game->sceneClock);
    World_ResetObjects(gSoundWorld);
    Ui_StartMode(gUi);
    Race_Setup();
}

void Game_EndMode(Game* game) {
    World_Free(gSoundWorld);
    ObjList_Reset(&game->objList);
    Game_FreeModeResources(game);
    Ui_EndMode(gUi);
    View_FreeRace();
    Res_FreeAll();
}

void Game_UpdateScene(Game* game) {
    // Requesting the mode already running changes nothing, and its enter flag is not applied
    // either.
    if (game->mode != gNextMode) {
        Game_SetMode(gNextMode, gNextModeEnter);
        Gfx_FlushFrames();
    }
    World_Update(game);
    ElemList_ExpireAndSortById(gSoundWorld);
}
