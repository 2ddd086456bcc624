// The camera scene of the test build: functions the test rows of the
// registry give code addresses, so a synthetic cart can name them as a
// screen mode's enter handler and an object type's draw handler. The enter
// handler builds the loop track's collision mesh as the running race's
// track, GMOR_SCENE_PLAYERS (1 or 2) human slots with a car each on the loop
// (car 0 drawn with model kCamSceneRedModel, car 1 with kCamSceneBlueModel,
// half a lap apart) and each human's camera object in the far chase; the
// draw handler draws a car, and on view 0 of car 0 first steps the scene:
// the cars accelerate along the loop, then every camera moves and is pulled
// in before the track's faces. With GMOR_SCENE_ARENA=1 the track is a floor
// with a wall across it instead (drawn white, model kCamSceneWallModel) and
// the one car stands 2 units in front of the wall, facing away from it.
// With GMOR_SCENE_CARDRAW=1 car 0 is drawn by the car drawing itself (its
// body the red box, four dark wheels of kCamSceneWheelModel); with
// GMOR_SCENE_VIEWPRESS=1 its player presses the view button once at the
// start (far chase to the view from the car).
#pragma once
#include "types.h"
#include "ultra64.h"

struct Camera;

enum : s32 {
    kCamSceneRedModel = 610,
    kCamSceneBlueModel = 611,
    kCamSceneWallModel = 612,
    kCamSceneWheelModel = 613,  // a dark box, the wheels of GMOR_SCENE_CARDRAW
    kCamSceneCarType = 52,  // the object type whose draw handler is CamScene_Draw
};

// A screen mode's enter handler (runs on the game's main thread).
void CamScene_Enter(void* input);
// A car object's draw handler.
Gfx* CamScene_Draw(void* obj, Gfx* list, Camera* camera, void* camObj);
