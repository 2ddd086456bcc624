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
// ---- car life cycle: scene effects, race rules, particles, announcer ----
struct CarLight;
struct CarShadow;
struct SkidTrail;
