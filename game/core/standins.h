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
#include "src/libc/vec3f.h"
#include <cstddef>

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
// Scene presentation's camera objects, track drawing and animated textures,
// as the models and views reach them.
struct ObjList;
struct PlayerSlot;
// ---- Front end's course intro, as the cameras reach it ----
// The intro's fly-by: the path's two ends, the aim from the eye and the
// fraction (0 to 1). The stand-in hands back gStandinCourseIntro and records
// its call with the fraction.
struct Vec3f;
void CourseIntro_GetCamera(Vec3f* from, Vec3f* to, Vec3f* aim, f32* t);
// The course intro's track sprites (race flow screens).
void CourseIntro_AddTrackSprites(s32 track);
struct StandinCourseIntro {
    f32 from[3], to[3], aim[3];
    f32 t;
};
extern StandinCourseIntro gStandinCourseIntro;
// ---- end of the course intro ----
// Race rules and scene presentation.
struct PlayerSlot;
void AiDriver_Free(void* obj);
// ---- Race rules part 1: the modules it calls that have not landed yet ----
struct CameraObject;
struct Car;
// Computer drivers' profiles.
void AiDriver_LoadAll(void);
struct Vec3f;
struct Car;
// Collisions and damage: the race rules, debris, particles and HUD they
// call. Each records its name and arguments as
// "Name(a,b,...)" in the trace (cars by id, -1 for none).
struct BombData;
struct FlagData;
struct TeamRecord;
struct StandingsList;
void Ai_CheckStuck(Car* car);
void Ai_OnCollision(Car* a, s32 damageToB, s32 zoneA, Car* b, s32 damageToA, s32 zoneB);
// ---- car life cycle: scene effects, race rules, particles, announcer ----
struct CarLight;
struct CarShadow;
struct SkidTrail;
void Ai_OnCarWrecked(Car* wrecked);
// i29: calls into the computer drivers and the attract set-up. Each notes
// its call ("Ai_UpdateDriver(5)").
void Race_ResetIdTables(void);
void Race_AssignSlotObjects(void);
void Ai_UpdateDriver(Car* car);
// ---- end of i29's calls ----
