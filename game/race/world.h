// The running scene's per-frame update (clocks, object handlers, and in a
// race the physics caught up with the race clock in bounded chunks, the
// commentary, the texture timers and the players' buttons) and the object
// draw dispatch for one view.
#pragma once
#include "game_addr.h"
#include "types.h"
#include "ultra64.h"

struct Game;
struct Camera;
struct ObjList;

// Physics runs only while this word of the game data is non-zero.
GMOR_DECLARE_GLOBAL(u32, gDoPhysics);

void World_Update(Game* g);
Gfx* World_DrawObjects(Gfx* dl, Camera* camera, void* viewer);
// One physics chunk of k game frames: the motion step, then the collision
// pass, both with dt = k x the seconds per frame.
void World_RunPhysicsChunk(ObjList* list, s32 frames, f32 spf);

enum : s32 { kChunkMaxFrames = 3, kCatchUpMaxFrames = 6, kStallFrames = 20, kStallChunkFrames = 2 };
