// The particle scene of the test build: functions the test rows of the
// registry give code addresses, so a synthetic cart can name them as a
// screen mode's enter handler and an object type's draw handler. The enter
// handler makes the race's particle object, a grey road across the loop's
// start line at x = 90 (model kPartSceneRoadModel) and one view through a
// still camera 8 units behind the line, looking along the road; the road's
// draw handler runs the track's ambient emitters on view 0, as the track
// pass does, then draws the road. GMOR_PARTICLE_TRACK names the track whose
// emitters run (5 by default).
#pragma once
#include "types.h"
#include "ultra64.h"

struct Camera;

enum : s32 {
    kPartSceneRoadModel = 620,
    kPartSceneRoadType = 53,  // the object type whose draw handler is PartScene_Draw
    kPartSceneTrack = 5,
};

// A screen mode's enter handler (runs on the game's main thread).
void PartScene_Enter(void* input);
// The road object's draw handler.
Gfx* PartScene_Draw(void* obj, Gfx* list, Camera* camera, void* camObj);
