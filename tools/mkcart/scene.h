// The scene presentation's cart tables at their registry addresses, with
// documented reference values. The cameras' part: the field of view by
// players, the circuits' clip planes, the fixed placement offsets, the
// world's up direction, the orbit camera's radius and constants, the TV
// camera lists by track and the nine constants of the camera's pull-in.
#pragma once
#include <array>
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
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

    // ---- the effects: rain, lightning, lens flare, car shadows ----
    // The two rain types (type 1 runs): drawn 10 ahead of the eye, drops of
    // half size 6 in drop space (a twentieth of a unit drawn), falling 1 a
    // step before the random part; no acceleration.
    std::array<f32, 2> rainDistance = {10.0f, 10.0f};
    std::array<f32, 2> rainSize = {6.0f, 6.0f};
    std::array<f32, 3> rainVelocity = {0.0f, -1.0f, 0.0f};
    std::array<f32, 3> dropAccel = {0.0f, 0.0f, 0.0f};
    u32 rainColour = 0xA0C8FFFF;  // the drop texture's one colour (RGBA)
    // The lightning's start (data segment): 120 frames to the first flash.
    s16 lightningCountdown = 120;
    // The shadow texture: black, alpha 255 inside a border of shadowBorder
    // texels that is transparent.
    u32 shadowColour = 0x000000FF;
    s32 shadowBorder = 2;
    // A light point high above the origin, and the footprint's half sides
    // (z 1.6 and x 2.8 make the texture span the footprint exactly).
    std::array<f32, 3> shadowLight = {0.0f, 1000.0f, 0.0f};
    f64 shadowFootZ = 1.6, shadowFootX = 2.8;
    // The flare's five sprites (position along the line, size, RGBA) and
    // its constants: seen while |x| + |y| < 1.8, fading by a quarter a
    // frame, the edge fade reaching 0 at the limit, sizes 1.4 to 0.5.
    std::array<f32, 10> flareSprites = {0.0f, 0.30f, 0.35f, 0.10f, 0.70f, 0.15f, 1.0f, 0.08f, 1.40f, 0.20f};
    std::array<u32, 5> flareColours = {0xFFFFE0FF, 0xFFC080C0, 0x80C0FFC0, 0xFFFFFFA0, 0xC0FFC0C0};
    std::array<f64, 9> flareConsts = {1.8, 0.25, 0.25, 0.99, 1.8, 1.0 / 0.98, 1.8, 0.5, 0.5};
};

// The reference values above.
CartSceneData Cart_DefaultSceneData(void);
// Writes everything above into the data segment. 0, or -1 when a value
// could not be placed.
int Cart_PutSceneData(Cart* cart, const CartSceneData& data);

// The lens flare of a track: its resource (sun position, info id), the info
// record (image id, size, format) and a solid image of imageSize x imageSize
// RGBA 16-bit texels, from blobOffset on; appends their rows (the flare
// loaded by LensFlare_Load, the others by Res_LoadAlloc) and a closing row.
struct CartFlare {
    s32 flareId = 41000, infoId = 41001, imageId = 41002;
    std::array<f32, 3> sun = {0.0f, 200.0f, -1000.0f};
    s32 imageSize = 16;
    u16 imageColour = 0xFFFF;  // RGBA 5551
};
int Cart_PutFlare(Cart* cart, u32 blobOffset, const CartFlare& flare, std::vector<CartResource>* rows);
