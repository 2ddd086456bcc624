// The effects scene of the test build: functions the test rows of the
// registry give code addresses, so a synthetic cart can name them as a screen
// mode's enter handler and an object type's update handler. The enter
// handler makes the scene a race on GMOR_EFFECTS_TRACK (5 by default; 10
// rains, 11 has headlights) through the real loaders (track data, texture
// tables, display list, the sky and the weather), loads the flare named by
// GMOR_EFFECTS_SUN ("ahead" or "behind"; none without it), and puts one human
// car, drawn by the car drawing itself (the red box as its body, four dark
// wheels), with its shadow, its four skid trails and, on 11, its headlight,
// on the loop's start line at (90, 0, 0) heading +z. One still camera stands
// 14 behind and 6 above the car, looking past it along the road.
// The update handler (an object of type kEffSceneType) steps the race clock
// one game frame per drawn frame. With GMOR_EFFECTS_SLIDE=1 the car comes in
// from 16 behind the line in a handbrake slide (turned 30 degrees across its
// path, every wheel skidding) that stops it at the line on frame
// kEffSceneSlideEnd; then its wheels stop skidding and it stands.
#pragma once
#include "types.h"

enum : s32 {
    kEffSceneType = 54,     // the scene object's type (update: EffScene_Update)
    kEffSceneCarType = 55,  // the car's type (draw: the car drawing)
    kEffSceneBodyModel = 630,   // the red box
    kEffSceneWheelModel = 631,  // the dark box of the wheels
    kEffSceneFlareAhead = 41000,   // the sun 1000 ahead along +z, low over the road
    kEffSceneFlareBehind = 41010,  // the same sun behind the camera
    kEffSceneSlideStart = 10,
    kEffSceneSlideEnd = 30,
};

// A screen mode's enter handler (runs on the game's main thread).
void EffScene_Enter(void* input);
// The scene object's update handler.
void EffScene_Update(void* obj);
