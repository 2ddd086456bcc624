// The scene presentation's cart tables at their registry addresses, with
// documented reference values. The cameras' part: the field of view by
// players, the circuits' clip planes, the fixed placement offsets, the
// world's up direction, the orbit camera's radius and constants, the TV
// camera lists by track and the nine constants of the camera's pull-in.
// The particles' part: texture strips, set-up list, emitters, wreck constants.
#pragma once
#include <array>
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/dataseg.h"
#include "types.h"

// One ambient emitter of the track's table (17 rows); a track of -1 is no
// track's.
struct CartEmitter {
    s8 track = -1, kind = 0, size = 0, period = 1;
    u8 alphaStep = 0;
    s8 counter = 0;
    std::array<f32, 3> pos = {0, 0, 0}, vel = {0, 0, 0};
};

// The particle strips' puff: a texel (i, j) of a 32 x 32 frame of colour
// rgba, its alpha whole within kCartPuffCore texels of the frame's middle and
// none from kCartPuffEdge.
constexpr f32 kCartPuffCore = 8.0f, kCartPuffEdge = 15.5f;
u32 Cart_PuffTexel(u32 rgba, s32 i, s32 j);

// The particles' cart data: the three texture strips (32 x 32 frames, RGBA;
// A's and B's frames each a puff of one colour, the trail's one solid
// colour), the ambient emitters and the wreck effect constants. The particle
// object's draw calls the shared render set-up first.

struct CartParticleData {
    // A: light dust, smoke, the ambient puff, the dark dust (32-bit texels).
    std::array<u32, 4> stripA = {0xC8BEA0FF, 0x5A5A5AFF, 0x50DCFFFF, 0x8C643CFF};
    // B: the wreck fire from its flash to its soot (32-bit texels).
    std::array<u32, 6> stripB = {0xFFF078FF, 0xFFC83CFF, 0xFF8C1EFF, 0xE65014FF, 0x963C1EFF, 0x463C3CFF};
    u16 trail = 0xFFC3;  // 5-5-5-1 yellow sparks
    std::array<CartEmitter, 17> emitters = {};  // no track has any
    std::array<f32, 3> wreckVelFire = {0.0f, 0.5f, 0.0f}, wreckVelSmoke = {0.0f, 0.8f, 0.0f};
    f64 wreckHeight = 1.5, wreckSmokeHeight = 3.0;
};

// A sky's textures (its pieces) and each texture's side in texels.
enum : s32 { kCartSkyTextures = 9, kCartSkyTexels = 32 };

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

    // The track scene: the sky resource per track (Cart_PutSky makes one),
    // which tracks run ambient emitters (none), and the three draw flags:
    // sky drawn, track drawn, render set-up not yet made.
    std::array<s32, 12> skyIds = {45000, 45001, 45002, 45003, 45004, 45005,
                                  45006, 45007, 45008, 45009, 45010, 45011};
    std::array<u8, 12> trackHasEmitters = {};
    u32 drawSkyDome = 1, drawWorld = 1;
    u8 trackRenderReady = 0;
    CartParticleData particles;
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
    // Cars are drawn.
    u32 drawCars = 1;
    // No rain runs until the rain's track starts it (the weather's off flag
    // lives in the data segment; on every other track it keeps this value).
    u8 weatherOff = 1;
};
// The particle object's type row (1007): added to and removed from the
// particle objects' list, its systems stepped while the game runs (not in a
// pause) and drawn in every view.
CartTypeRow Cart_ParticleTypeRow(void);
// The shared render set-up that drawing calls (at gRenderSetupDl): the
// standard opaque set-up, then the end of the list.

// A sky resource: a model (Res_LoadModel) whose list draws a box round the
// origin (walls at +-4000 from y -500 to 4000, a lid at 4000) as the race's
// skies are drawn, in textured pieces at the primitive depth: two pieces a
// wall and one the lid, each its own 32 x 32 RGBA 16-bit texture, clamped
// and filtered, each wall piece's side edges at the same places as its
// neighbours' (the renderer fills the filter's border across such joins).
// A wall piece's texels run across from the colours of the horizon points at
// its two ends and down from their top colours to their foot colours; the
// lid's from the four corners' top colours. The combine lays the primitive
// colour over the texels as a whiteness ((1 - texel) x primitive + texel),
// so that the lightning's flash, which rewrites that command (the model
// captures it), whitens the sky and fades back to `haze`; black leaves the
// texels as they are.
enum : s16 { kCartSkyHalf = 4000, kCartSkyFoot = -500 };
struct CartSky {
    s32 id = 0;
    s32 firstTexture = 0;  // the pieces' textures: + 0 .. 7 the walls' pieces, + 8 the lid's
    // RGB of eight points round the horizon, from the +z wall's middle
    // towards +x: that wall's corner with the +x wall, the +x wall's middle,
    // and on round; at the walls' foot and at their top.
    std::array<u32, 8> foot = {}, top = {};
    u32 haze = 0;  // RGB
};
// One colour everywhere.
CartSky Cart_FlatSky(s32 id, s32 firstTexture, u32 rgb);
// The RGB of texel (i, j) of piece p's texture (0 .. 7 the walls' pieces
// round from the +z wall's middle, 8 the lid), before its 16-bit rounding.
u32 Cart_SkyTexel(const CartSky& sky, s32 piece, s32 i, s32 j);
// Places the skies from blobOffset on, each set of textures once (skies of
// the same first texture share the first one's textures, as tracks under
// one sky share it), then every sky's model, and appends their rows; *end is
// where the next resource may begin. 0, or -1 when something does not fit.
struct CartResource;
int Cart_PutSkies(Cart* cart, const std::vector<CartSky>& skies, u32 blobOffset, std::vector<CartResource>* rows,
                  u32* end);

// The reference values above.
CartSceneData Cart_DefaultSceneData(void);
// Writes everything above, and the render set-up list, into the data segment. 0, or -1 when a value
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
