// The track scene of the test build: functions the test rows of the registry
// give code addresses, so a synthetic cart can name them as a screen mode's
// enter handler and an object type's update handler. The enter handler makes
// the scene a race on track 5 (kTrackSceneTrack) without cars: the race
// record, the track's first resource set through the real loaders (track
// data, texture tables, display list), the race views and the track drawing's
// set-up, and one still camera on the road at (90, 4, 0) looking along +z at
// the two signs of the synthetic track. The update handler (an object of
// type kTrackSceneType) stands for the world update's part of the moving
// textures: the race clock's step (one game frame per drawn frame, so that
// the animation follows the frame count even on a loaded machine), then the
// texture timers.
#pragma once
#include "types.h"

enum : s32 {
    kTrackSceneTrack = 5,
    kTrackSceneType = 53,
    kTrackSceneSkyRgb = 0x4090E0,
    kTrackSceneSkyTextures = 45100,  // the sky's first texture
};

// A screen mode's enter handler (runs on the game's main thread).
void TrackScene_Enter(void* input);
// The scene object's update handler.
void TrackScene_Update(void* obj);
