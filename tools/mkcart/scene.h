// The scene presentation's cart tables at their registry addresses, with
// documented reference values. The cameras' part: the field of view by
// players, the circuits' clip planes, the fixed placement offsets, the
// world's up direction, the orbit camera's radius and constants, the TV
// camera lists by track and the nine constants of the camera's pull-in.
#pragma once
#include <array>

#include "tools/mkcart/cart.h"
#include "types.h"

struct CartSceneData {
    // [humans - 1]; entry 0 is also the TV camera's.
    std::array<f32, 4> fovyByPlayers = {60.0f, 55.0f, 50.0f, 45.0f};
    // Tracks 4 to 11 (the arenas 0 to 3 use 1 and 550 in the code).
    std::array<f32, 8> nearByCircuit = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f};
    std::array<f32, 8> farByCircuit = {600.0f, 650.0f, 700.0f, 750.0f, 800.0f, 850.0f, 900.0f, 950.0f};
    // (along forward, target reach, height) for modes 0, 1 and 2: the
    // in-car eye 1.1 up, the chase eyes 6 and 8 behind at 2 and 2.5.
    std::array<f32, 9> fixedOffsets = {0.0f, 10.0f, 1.1f, -6.0f, 0.0f, 2.0f, -8.0f, 0.0f, 2.5f};
    std::array<f32, 3> worldUp = {0.0f, 1.0f, 0.0f};
    std::array<f32, 4> orbitAngles = {0.0f, 0.0f, 0.0f, 0.0f};  // the start of each channel's circle
    f32 orbitRadius = 12.0f;
    f64 orbitSpeed = 0.5;         // radians per second
    f64 orbitTargetHeight = 1.0;
    f64 orbitEyeHeight = 4.0;
    // The TV lists by track: an N64 address each, 0 = the track has none.
    std::array<u32, 12> tvLists = {};
    // The pull-in: tested from 0.5, in full up to 20, a hit counts up to the
    // whole sight line, the eye stops at 0.9 of the way to the face, stays
    // from 2.8 off the car, floors beyond |N.y| 0.7, the slide's linear
    // factor -2 (the plain quadratic), roots unscaled, at most 3 along.
    f64 minSight = 0.5, fullSight = 20.0, hitLimit = 1.0, hitScale = 0.9, keepDist = 2.8, floorNormalY = 0.7,
        slideLinear = -2.0, slideRootScale = 1.0, slideMax = 3.0;
    // Cars are drawn.
    u32 drawCars = 1;
};
// The shared render set-up that drawing calls (at gRenderSetupDl): the
// standard opaque set-up, then the end of the list.

// The reference values above.
CartSceneData Cart_DefaultSceneData(void);
// Writes everything above, and the render set-up list, into the data segment. 0, or -1 when a value
// could not be placed.
int Cart_PutSceneData(Cart* cart, const CartSceneData& data);
