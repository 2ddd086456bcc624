// Host functions the game's code and the renderer call where the PC edition
// changes a decision.
#pragma once
#include "types.h"

struct Vec3f;

// 1 when there is a game record and its scene draws the 3D world, else 0.
int Port_GameDrawsWorld(void);

// The eye a view's camera uses: with the free camera, the eye turned about
// the look-at point by the player's right stick; otherwise the eye as given.
// Called on the game's main thread with game pointers.
void Port_FreeCamEye(s32 player, const Vec3f* eye, const Vec3f* at, Vec3f* out);
