// Functions of modules that have not landed yet, called by the game core.
// Their bodies (game/core/standins.cpp) are marked stand-ins: each records
// its call in the trace below and does the least its callers need. Each is
// replaced by its module and never kept beside it.
#pragma once
#include "types.h"
#include <string>

#include "game/audio/sound.h"
#include "src/res.h"
#include "ultra64.h"

struct Game;
struct Camera;
struct Renderer;
struct SoundWorld;
struct Ui;
struct View;

// The stand-ins' call trace: names separated by spaces (tests read it).
const char* Standin_Trace(void);
void Standin_TraceClear(void);
void Standin_Note(const char* name);
// The trace as far as it is complete, from any thread.
std::string Standin_TraceSoFar(void);

// Start-up checks: request the first scene and mode.
void Startup_RunChecks(void);
// Pads.
void Pad_LatchAll(void);
void Rumble_AllowRetry(void);
void Cont_Init(void);
void Cont_ReadAll(void);
// Models, views, camera.
void Model_StartHook(void);
void Model_StopHook(void);
void TrackRender_Free(void);
Gfx* Gfx_SetViewportNoClip(Gfx* list, View* view);
Gfx* Camera_BuildProjection(Gfx* list, Camera* camera);
s32 Camera_HidesWeather(void* cameraObj);
void Camera_FreeObject(void* obj);
// UI.
void Ui_Init(Ui* ui);
void Ui_StartMode(Ui* ui);
void Ui_EndMode(Ui* ui);
Gfx* Ui_Frame(Ui* ui, Gfx* list);
// Race rules and scene presentation.
void Scene_CreateRace(Game* game);
void Race_Start(void);
void Race_Setup(void);
void World_Update(Game* game);
void Game_FreeModeResources(Game* game);
Gfx* World_DrawObjects(Gfx* list, Camera* camera, void* cameraObj);
Gfx* Render_DrawSkyAndWorld(Renderer* r, Gfx* list, Camera* camera);
Gfx* Weather_Draw(Camera* camera, Gfx* list);
Gfx* Gfx_DrawLensFlare(Gfx* list, Camera* camera, View* view, s32 index);
void Render_EndFrameHook(void);
void ParticleSys_Destroy(void* obj);
void Obj_Free(void* obj);
void AiDriver_Free(void* obj);
void RaceDef_Free(void* obj);
// Sound world and audio.
void World_Init(SoundWorld* w);
void World_UpdateSounds(SoundWorld* w);
void World_ResetObjects(SoundWorld* w);
void World_Free(SoundWorld* w);
void ElemList_ExpireAndSortById(SoundWorld* w);
// PC hooks.
s16 Port_PakAuto(s16 mode);
Gfx* Port_PcMenuDraw(Gfx* list);
void Port_DevBoot(void);
