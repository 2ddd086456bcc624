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

// Models, views, camera.
void TrackRender_Free(void);
s32 Camera_HidesWeather(void* cameraObj);
// Scene presentation's camera objects, track drawing and animated textures,
// as the models and views reach them.
struct ObjList;
struct PlayerSlot;
void CameraObject_Free(void* camObj);
void Camera_CycleView(void* camObj);
void* Obj_Create(PlayerSlot* slot);
void CameraObject_AddAll(ObjList* list);
void Camera_UpdateChase(void* camObj);
void TrackRender_Init(void);
void Tex_AddAnim(u32* word, void* record, u8 frame, u8 count, s16 param);
// The arguments of every Tex_AddAnim call since the last clear.
struct TexAnimCall {
    u32 word;    // address of the command's second word
    u32 record;  // address of the animated-texture record
    u8 frame, count;
    s16 param;
};
const TexAnimCall* Standin_TexAnimCalls(u32* n);
void Standin_TexAnimClear(void);
// UI: the front end's hooks and its UI text table.
void Hud_InitForMode(Ui* ui, s32 ids[2]);
void Ui_UpdateElements(Ui* ui);
Gfx* Ui_DrawExtra(Gfx* list);
void Ui_FreeExtra(void);
void* Ui_GetTextIdTable(void);
s16 Ui_GetTextIdCount(void);
// Race rules and scene presentation.
struct PlayerSlot;
// Makes the slot a type-1 object with that pad index and no car, and sets up
// its screen input.
void PlayerSlot_Init(PlayerSlot* slot, s32 index);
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
// ---- Race rules part 1: the modules it calls that have not landed yet ----
struct CameraObject;
struct Car;
// Scene presentation: the lens flare, the TV camera, the track display list
// and the texture animation tables; the particle object (null: none made).
s32 LensFlare_Free(void* flare);
void Camera_StartTv(CameraObject* cam);
void Track_RelocateDisplayList(void* header);
void Track_ResetAnimTables(void);
void Track_FreeAnims(void);
void* ParticleSys_Create(void);
// Track props and the object grid.
void Grid_AddObjToCellsInRect(void* object, f32 x0, f32 z0, f32 x1, f32 z1);
void Track_FreeProps(void);
// Computer drivers' profiles.
void AiDriver_LoadAll(void);
// The field's car models and stats.
void Race_LoadCarResources(void);
// The announcer queue.
void Msg_Queue(s32 id, s32 delayMs, u8 force, u8 once);
void Announcer_QueueRandom(const s32* list, s32 n, s32 delayMs, u8 force, u8 unique);
// Lap completion and the results tally.
void Race_OnLapCompleted(Car* car);
struct Vec3f;
// Host pedal hooks of the cars: the throttle (the brake pedal when
// reversing) and the brake, 0 to 1.
struct Car;
f32 Port_CarDrive(Car* car, s32 reverse);
f32 Port_CarBrake(Car* car);
// Kinematic (off-screen) driving of computer cars.
void CarAI_InitTarget(Car* car);
void CarAI_SteerToTarget(Car* car, f32 dt);
// The collision event of two car bodies.
struct RigidBody;
void Car_OnCollision2(RigidBody* a, Vec3f* armA, RigidBody* b, Vec3f* armB, f32 size);
// Sound world and audio.
struct Vec3f;
// A one-shot sound of a kind (0 to 10) at a position with a velocity.
void Sound_PlayAt(SoundWorld* w, Vec3f pos, Vec3f vel, s32 kind);
void World_Init(SoundWorld* w);
void World_UpdateSounds(SoundWorld* w);
void World_ResetObjects(SoundWorld* w);
void World_Free(SoundWorld* w);
void ElemList_ExpireAndSortById(SoundWorld* w);
// Front end: the Controller Pak save routines, scripted by tests. Each
// records its name and hands back the error (and Pak_Open's note number) the
// script holds; Pak_Open returns 0 when the script's error is 1 (no pak).
struct StandinPakScript {
    s32 openError;
    s32 openNote;     // gSaveFileNo after Pak_Open
    s32 loadError;
    s32 saveError;    // Pak_SaveGame
    s32 writeError;   // Pak_WriteSave
    s16 reenterMode;  // nonzero: Pak_Open asks Port_PakAuto for this mode
    s16 reenterResult;
};
extern StandinPakScript gStandinPak;
// PC hooks.
void Port_DevBoot(void);
