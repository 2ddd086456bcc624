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
// ---- Race rules part 1: the modules it calls that have not landed yet ----
struct CameraObject;
struct Car;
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
// ---- car life cycle: scene effects, race rules, particles, announcer ----
struct CarLight;
struct CarShadow;
struct SkidTrail;
// ---- i31a: calls into the other driver modules ----
// Target choice, path following, steering, hit reactions and obstacle
// avoidance of the computer drivers. Each notes its call with the car ids
// ("Ai_Steer(5)", "Ai_ComputeIntercept(5,2)"; -1 for none) and changes
// nothing; those that answer give 0.
// A think's intercept estimate, -1.0 in every field before the think.
struct InterceptResult {
    f32 distance;  // 0x00 in the XZ plane
    f32 spare;     // 0x04
    f32 closing;   // 0x08 closing speed
    f32 time;      // 0x0C time to reach
};
void Ai_PickTarget(Car* car);
void Ai_PickTarget2(Car* car, InterceptResult* out);
u8 AI_FindTargetAhead(Car* car);
void Ai_ComputeIntercept(Car* self, Car* target, InterceptResult* out);
void Ai_UpdateLaneOffset(Car* car);
u8 Ai_AdjustLaneFromNeighbour(Car* car);
void Ai_MatchTargetLane(Car* car);
void Ai_UpdateTargetPoint(Car* car);
void Ai_Steer(Car* car);
void Ai_UpdateSteer(Car* car);
void Ai_BrakeOrReverse(Car* car);
// ---- end i31a ----
// ---- i35a: calls into the records pages (front end) ----
// Drops the pending new records when a game is chosen; noted as "Records_ClearNew".
void Records_ClearNew(void);
// ---- end i35a ----
