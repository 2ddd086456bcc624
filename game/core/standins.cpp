// Stand-ins for game functions whose modules have not landed yet. Each is
// removed when its real module lands; none is ever kept beside the real one.
// ---- Stand-ins of the later game modules, each recording its call ----
#include <atomic>
#include <cstring>
#include <string>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/standins.h"
#include "port/src/os_hw.h"

namespace {
// Written by the game's thread; the length is published after the text, so a
// reader on another thread takes only what is complete (Standin_TraceSoFar).
char sTrace[16384];
std::atomic<u32> sTraceLen{0};
}  // namespace

const char* Standin_Trace(void) { return sTrace; }
void Standin_TraceClear(void) {
    sTraceLen.store(0);
    sTrace[0] = 0;
}
void Standin_Note(const char* name) {
    u32 len = sTraceLen.load(std::memory_order_relaxed);
    u32 n = u32(strlen(name));
    if (len + n + 2 >= sizeof sTrace) return;
    if (len) sTrace[len++] = ' ';
    // Host memory: a plain loop rather than the copy wrapped for game memory.
    for (u32 i = 0; i < n; i++) sTrace[len + i] = name[i];
    sTrace[len + n] = 0;
    sTraceLen.store(len + n, std::memory_order_release);
}
std::string Standin_TraceSoFar(void) {
    u32 len = sTraceLen.load(std::memory_order_acquire);
    return std::string(sTrace, len);
}

// Stand-in (start-up checks): the start-up scene in mode 0, entered.
void Startup_RunChecks(void) {
    Standin_Note("Startup_RunChecks");
    Game_RequestScene(kSceneStartup);
    Game_SetNextMode(0, 1);
}
// Stand-in (pads): the frame tick without controllers.
void Pad_LatchAll(void) {
    Standin_Note("Pad_LatchAll");
    Fps_Update();
}
void Rumble_AllowRetry(void) { Standin_Note("Rumble_AllowRetry"); }
void Cont_Init(void) { Standin_Note("Cont_Init"); }
void Cont_ReadAll(void) { Standin_Note("Cont_ReadAll"); }
// Stand-in (models and views): no views, no projection.
void Model_StartHook(void) {}
void Model_StopHook(void) {}
void TrackRender_Free(void) { Standin_Note("TrackRender_Free"); }
Gfx* Gfx_SetViewportNoClip(Gfx* list, View*) { return list; }
Gfx* Camera_BuildProjection(Gfx* list, Camera*) { return list; }
s32 Camera_HidesWeather(void*) { return 1; }
void Camera_FreeObject(void*) { Standin_Note("Camera_FreeObject"); }
// Stand-in (UI): nothing drawn.
void Ui_Init(Ui*) { Standin_Note("Ui_Init"); }
void Ui_StartMode(Ui*) { Standin_Note("Ui_StartMode"); }
void Ui_EndMode(Ui*) { Standin_Note("Ui_EndMode"); }
Gfx* Ui_Frame(Ui*, Gfx* list) { return list; }
// Stand-in (race rules).
void Scene_CreateRace(Game*) { Standin_Note("Scene_CreateRace"); }
void Race_Start(void) { Standin_Note("Race_Start"); }
void Race_Setup(void) { Standin_Note("Race_Setup"); }
// Stand-in (world update and the screen input controller): the objects'
// update handlers, then the current mode's enter handler once while its
// enter flag is set, as the screen input controller runs it.
void World_Update(Game* game) {
    Standin_Note("World_Update");
    ObjList_DispatchAll(&game->objList);
    ModeHandlers* table = gModeHandlers;
    if (game->modeEnter && table && game->mode >= 0) {
        game->modeEnter = 0;
        ModeHandlers* row = &table[game->mode];
        if (row->enter) row->enter(nullptr);
    }
}
void Game_FreeModeResources(Game*) { Standin_Note("Game_FreeModeResources"); }
Gfx* World_DrawObjects(Gfx* list, Camera* camera, void* cameraObj) {
    ObjList* l = &gGame->objList;
    for (s32 i = 0; i < l->numAll; i++) {
        const TypeHandler* h = Handler_Find(l->all[i]);
        if (h && h->draw) list = h->draw(l->all[i], list, camera, cameraObj);
    }
    return list;
}
Gfx* Render_DrawSkyAndWorld(Renderer*, Gfx* list, Camera*) { return list; }
Gfx* Weather_Draw(Camera*, Gfx* list) { return list; }
Gfx* Gfx_DrawLensFlare(Gfx* list, Camera*, View*, s32) { return list; }
void Render_EndFrameHook(void) {}
void ParticleSys_Destroy(void*) { Standin_Note("ParticleSys_Destroy"); }
void Obj_Free(void*) { Standin_Note("Obj_Free"); }
void AiDriver_Free(void*) { Standin_Note("AiDriver_Free"); }
void RaceDef_Free(void*) { Standin_Note("RaceDef_Free"); }
// Stand-in (sound world): the music volume setting and the music-voices
// byte of its start, and a scene start that asks for the music of entry 0
// of the music table, as a race's sound start does.
void World_Init(SoundWorld* w) {
    Standin_Note("World_Init");
    u8* p = reinterpret_cast<u8*>(w);
    *reinterpret_cast<f32*>(p + 0x514) = 0.78125f;
    p[0x528] = 255;
}
void World_UpdateSounds(SoundWorld*) { Standin_Note("World_UpdateSounds"); }
void World_ResetObjects(SoundWorld* w) {
    Standin_Note("World_ResetObjects");
    s32 music = reinterpret_cast<const s32*>(uintptr_t(GameAddr::gMusicTable))[0];
    if (music != 0) *reinterpret_cast<s32*>(reinterpret_cast<u8*>(w) + 0x52C) = music;
}
void World_Free(SoundWorld*) { Standin_Note("World_Free"); }
void ElemList_ExpireAndSortById(SoundWorld*) {}
// Stand-in (PC hooks): modes pass unchanged, no menu, no developer start.
s16 Port_PakAuto(s16 mode) { return mode; }
Gfx* Port_PcMenuDraw(Gfx* list) { return list; }
void Port_DevBoot(void) { Standin_Note("Port_DevBoot"); }
