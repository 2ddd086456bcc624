// The model scene of the test build: functions the test rows of the
// registry give code addresses, so a synthetic cart can name them as a
// screen mode's enter handler and an object type's draw handler. The enter
// handler loads model kModelSceneModel, places one instance at the origin,
// gives each view a look-at camera 300 units in front of it and lays out
// GMOR_SCENE_VIEWS views (1 to 4, default 1), mirrored when
// GMOR_SCENE_MIRROR is 1, the instance scaled by GMOR_SCENE_SCALE (default
// 1); the draw handler draws the instance.
#pragma once
#include "types.h"
#include "ultra64.h"

struct Camera;

enum : s32 {
    kModelSceneModel = 600,   // the model resource the scene loads
    kModelSceneTexture = 500, // its texture
    kModelSceneType = 50,     // the object type whose draw handler is ModelScene_Draw
};

// A screen mode's enter handler (runs on the game's main thread).
void ModelScene_Enter(void* input);
// The scene object's draw handler.
Gfx* ModelScene_Draw(void* obj, Gfx* list, Camera* camera, void* camObj);
