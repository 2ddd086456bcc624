// Functions of modules that have not landed yet, called by the game core.
// Their bodies (game/core/standins.cpp) are marked stand-ins: each records
// its call in the trace below and does the least its callers need. Each is
// replaced by its module and never kept beside it.
#pragma once
#include "types.h"
#include <string>

#include "gptr.h"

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
// Notes a call with its arguments, printf-style (at most 159 characters).
void Standin_Notef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The trace as far as it is complete, from any thread.
std::string Standin_TraceSoFar(void);

// Models, views, camera.
void TrackRender_Free(void);
// Scene presentation's camera objects, track drawing and animated textures,
// as the models and views reach them.
struct ObjList;
struct PlayerSlot;
void TrackRender_Init(void);
// ---- Front end's course intro, as the cameras reach it ----
// The intro's fly-by: the path's two ends, the aim from the eye and the
// fraction (0 to 1). The stand-in hands back gStandinCourseIntro and records
// its call with the fraction.
struct Vec3f;
void CourseIntro_GetCamera(Vec3f* from, Vec3f* to, Vec3f* aim, f32* t);
struct StandinCourseIntro {
    f32 from[3], to[3], aim[3];
    f32 t;
};
extern StandinCourseIntro gStandinCourseIntro;
// ---- end of the course intro ----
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
Gfx* Ui_DrawExtra(Gfx* list);
void Ui_FreeExtra(void);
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
// Scene presentation: the lens flare, the track display list
// and the texture animation tables; the particle object (null: none made).
s32 LensFlare_Free(void* flare);
void Track_RelocateDisplayList(void* header);
void Track_ResetAnimTables(void);
void Track_FreeAnims(void);
void* ParticleSys_Create(void);
// Track props and the object grid.
void Grid_AddObjToCellsInRect(void* object, f32 x0, f32 z0, f32 x1, f32 z1);
void Track_FreeProps(void);
// Computer drivers' profiles.
void AiDriver_LoadAll(void);
// Lap completion and the results tally.
void Race_OnLapCompleted(Car* car);
struct Vec3f;
struct Car;
// Collisions and damage: the race rules, debris, particles and HUD they
// call. Each records its name and arguments as
// "Name(a,b,...)" in the trace (cars by id, -1 for none).
struct BombData;
struct FlagData;
struct TeamRecord;
struct StandingsList;
void Particles_EmitTrail(void* trail, const Vec3f* offset, Car* car);
void Debris_Spawn(Car* car, const Vec3f* offset, s32 amount);
void Car_SetPartsForMode(Car* car, s32 zone);
void Hud_FlashDamageZone(Ui* ui, Car* car, s32 amount, s32 zone);
void Ai_CheckStuck(Car* car);
void Ai_OnCollision(Car* a, s32 damageToB, s32 zoneA, Car* b, s32 damageToA, s32 zoneB);
void Tag_PassTo(Car* car);
void Flag_ResetToBase(FlagData* flag);
// Answers from the team's member list (three with two players, else two).
u8 Obj_HasValue(TeamRecord* team, Car* car);
// ---- physics tick: triggers, pickups and cameras (race rules, scene) ----
struct CameraObject;
void Trigger_CheckCarsInZone(void* prop);
void Team_CheckFlagPickup(void* flag);
void Team_CheckBaseZone(void* base);
void Car_CheckTriggersAndPickups(Car* car);
// ---- car life cycle: scene effects, race rules, particles, announcer ----
struct CarLight;
struct CarShadow;
struct SkidTrail;
void CarLight_Create(CarLight** out);
void CarLight_Free(CarLight** p);
void Obj_AllocSubBuffers(CarShadow** out);
void Obj_FreeSubBuffers(CarShadow** p);
void Skid_InitMgr(SkidTrail** out);
void Skid_Free(SkidTrail** p);
void Debris_FreeCar(Car* car);
void Car_SetPrimColorFromTrack(Car* car);
void Car_UpdateDriver(Car* car);
void Ai_OnCarWrecked(Car* wrecked);
void Fx_SpawnWreckSmoke(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life);
void Fx_SpawnParticlesMode(void* sys, const Vec3f* pos, const Vec3f* vel, f32 size, f32 growth, s32 life,
                           s32 alphaStep, s32 mode);
// The race set-up the PC hooks and the front end call (a cup's tracks
// enabled for the track menu), noted with its argument ("Cup_Begin:2").
void Cup_Begin(s32 cup);
// ---- i35b: calls into the car drawing and the HUD's time text ----
// The car drawing: the stand-in notes the car type and returns gfx unchanged.
struct CameraObject;
Gfx* Car_Draw(Car* car, Gfx* gfx, Camera* camera, CameraObject* cameraObject);
// The HUD's time text of a split time (a TimeSplit's eight bytes), len 8 or
// 9: the stand-in writes "M:SS:FF" (hundredths) cut to len - 1 characters
// and notes len.
void Time_Format(u64 split, char* buf, s32 len);
// ---- end of i35b ----
