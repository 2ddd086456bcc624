// The demo cart: the whole synthetic game in one cart image, composed from
// every builder of the synthetic data. It boots to the logos, the title and
// the menus, and races on every track (the ring road's circuits 4-11, the
// floor with its wall as arenas 0-3; the menus offer circuit 4 first, over a
// face grid of half; a storm on track 10, night on 2 and 11, a low sun on 6)
// with the car types 0-23 (one-colour box bodies, twelve kinds of car), the computer drivers' profiles, the HUD, the race flow,
// results and records screens, the sound banks, music, engine and announcer
// streams. Every byte is our own simple data, documented in docs/design.md.
//
// The cart is built piece by piece (Cart_DemoPieces), each piece one
// builder's share, in cart order: each piece writes bytes no other piece
// writes, except the resource table, which the front end's piece writes
// once with every piece's rows after its own.
#pragma once
#include <vector>

#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_archive.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "types.h"

// What the demo holds, for tests that look for it.
enum : s32 {
    kCartDemoCircuit = 4,
    kCartDemoArena = 1,  // the battle: the player against the computer cars of its field
    kCartDemoArenaField = 6,
    kCartDemoCreditsLines = 30,  // three pages
    kCartDemoCarTypes = 24,
    kCartDemoCircuitField = 12,  // the circuit's field (24 with the doubled field)
    kCartDemoCircuitLaps = 1,
    kCartDemoStartLineSeconds = 4,   // the circuits' start line: a checkpoint's seconds
    kCartDemoCutoffSeconds = 28,     // the circuit's first deadline
    kCartDemoCupCutoffSeconds = 6,   // the first deadline on the other circuits, the cups'
    kCartDemoLoopGates = 64,         // the circuits' path: gates round the loop
    kCartDemoZoneHitPoints = 25,     // every car's damage zones, short of every health
    // The bodies' boxes in model units (x forward, y up, z side): at the
    // body coefficient 0.01 the hull's half extents (2 x 0.5 x 1).
    kCartDemoBodyHalfX = 200,
    kCartDemoBodyHalfY = 50,
    kCartDemoBodyHalfZ = 100,
    // The debris models' panel in model units (see PutDebris).
    kCartDemoDebrisHalfX = 120,
    kCartDemoDebrisHalfY = 30,
    kCartDemoDebrisHalfZ = 90,
    // The skies' first textures by day, by night and in the storm.
    kCartDemoDaySkyTextures = 45100,
    kCartDemoNightSkyTextures = 45110,
    kCartDemoStormSkyTextures = 45120,
};
enum : u32 {
    kCartDemoFrontEndAt = 0x1000u,  // blob offsets: the front end's resources
    kCartDemoStatsAt = 0x728000u,   // the car stats (the race's resources end before them)
    kCartDemoDriversAt = 0x738000u, // the driver profiles
    kCartDemoMenusAt = 0x740000u,   // the track menu's and the car select's
    kCartDemoSkiesAt = 0x800000u,   // the skies (the menus' resources end before them)
};
// The tracks whose collision mesh and display list are data objects of the
// asset archive, as the game's own tracks are: the battle's arena and
// circuit 4. The others keep them in the resource blob.
inline constexpr s32 kCartDemoArchivedTracks[2] = {kCartDemoArena, kCartDemoCircuit};
// Circuit 4's scales: its display list, particles and lights at the tracks'
// scale (kCartTrackScale), its face grid at half (every other track's face
// grid is 1), so that the scene's and the collision's lookups meet a track
// scale and a face-grid scale that differ from 1 and from each other.
constexpr CartTrackScale kCartDemoCircuitScale = {kCartTrackScale, 0.5f};
// The stats of car types 0-11 in type order (types 12-23 are them again).
std::vector<CartCarType> Cart_DemoCarTypes(void);
// The body colour (0xRRGGBBAA) of a car type.
u32 Cart_DemoBodyColour(s32 type);
// The colour of every car type's debris model (see PutDebris): the pieces
// a hard hit throws off a car, the front and rear parts a broken zone does.
constexpr u32 kCartDemoDebrisColour = 0xE0A0E0FFu;
// Circuit 5's track objects, each kind a box model in a colour of its own
// (kCartDemoSpawns: its spawn kind, model and colour), all on the road ahead
// of the grid and short of the signs, where the chase camera of a car on the
// grid sees them: the static prop, the placed objects (the second one swings,
// the third turns), the block, and three movers going round their paths
// above the row of the others.
struct CartDemoSpawnLook {
    s16 kind;
    s32 model;
    u32 rgba;
};
constexpr s32 kCartDemoSpawnTrack = 5;
// Circuit 5's ambient emitter list (its one emitter): an endless sound of
// its own id, the scrape's (kCartDemoEmitterSound, whose note no other sound
// of a car standing on the grid plays), at the signs ahead of the grid.
constexpr s32 kCartDemoEmitterList = 51630;
constexpr u16 kCartDemoEmitterSound = 19;
inline constexpr CartDemoSpawnLook kCartDemoSpawns[8] = {
    {19, 51620, 0x60E0A0FFu}, {23, 51621, 0xE06060FFu}, {32, 51622, 0x606020FFu}, {33, 51623, 0xE020A0FFu},
    {30, 51624, 0xA0E020FFu}, {27, 51625, 0x20E060FFu}, {28, 51626, 0xA020A0FFu}, {29, 51627, 0x20A0A0FFu},
};
// The bodies' part images (resources kCartDemoPartImage + 0..2), which their
// slot tables name.
enum : s32 { kCartDemoPartImage = 34000, kCartDemoPartImages = 3 };
// The podium's props: the step of each place (first, second, third: models
// 60403, 60402, 60401) and cups 1-3's own second prop (60404-60406), boxes
// each in a colour of its own.
constexpr s32 kCartPodiumStepModel[3] = {60403, 60402, 60401};
constexpr u32 kCartPodiumStepColour[3] = {0xE0C040FFu, 0xA0A0C0FFu, 0xA06030FFu};
constexpr s32 kCartPodiumCupModel[3] = {60404, 60405, 60406};
constexpr u32 kCartPodiumCupColour[3] = {0x40A0A0FFu, 0x60A040FFu, 0xA04060FFu};
// The storm track's props (track kCartDemoPropTrack alone, where only the
// storm's single race and the last cup's first race drive, and no run's
// outcome hangs on where a car stands), boxes in colours no other element
// has (every channel 0x30 or more: no shade of a body's):
// - prop kCartDemoConeProp, a cone knocked away (prop model 51600), stands
//   on the road 10 units ahead of the human's car at the back of the grid,
//   in its lane and its way, where the chase camera sees it before the
//   green light;
// - props kCartDemoBarrelProps (three), barrels that only tip over where
//   they stand (behaviour class 1, drawn at 0.75), across the road at
//   gate 46 of the 64, between two cars of the grid;
// - prop kCartDemoCrateProp, a crate of model 51601 (the one prop model the
//   game draws at 1.4 times its size), knocked away, on the road at gate 52;
// - two trigger props (spawn kind 6), at gate 56, set flying by the car
//   that drives into them.
// The track's own trigger lines, after the eight every track has: a
// segment reset (kind 4, argument 0: forward onto segment
// kCartDemoResetSegment, the segment a car going round the loop is on
// there) at gate kCartDemoResetGate, just ahead of the human's car,
// tested with the hull's four corners; a short tunnel between
// kCartDemoTunnelGates, past the cone (kind 2 at each end: a car going the
// path's way crosses the entry forward and the exit backward, and drives in
// its stretch without the rain).
enum : s32 {
    kCartDemoPropTrack = 10,
    kCartDemoConeProp = 0,
    kCartDemoBarrelProps = 1,
    kCartDemoBarrelCount = 3,
    kCartDemoCrateProp = 4,
    kCartDemoTrackProps = 5,
    kCartDemoTriggerProps = 2,
    kCartDemoResetSegment = 40,
};
constexpr f32 kCartDemoResetGate = 39.5f;
constexpr f32 kCartDemoTunnelGates[2] = {41.5f, 43.5f};
enum : u32 {
    kCartDemoConeColour = 0x30C0A0FFu,
    kCartDemoBarrelColour = 0xB050D0FFu,
    kCartDemoCrateColour = 0xC09050FFu,
    kCartDemoTriggerPropColour = 0x7040B0FFu,
};
// The sky of a track: its id, its textures and their colours as the demo
// puts them. By day the pieces' blue stays at kCartDemoSkyBlue
// while their red turns with the compass (kCartDemoSkyRed: low toward +z,
// high toward -z) and their green with the height (kCartDemoSkyFootGreen at
// the walls' foot, kCartDemoSkyTopGreen at their top); the night's tracks
// (Cart_DemoTrackWeather: 2 and 11, lit by headlights) have a dark sky of
// the same make; the storm's (10) is one dark grey-blue all round,
// kCartDemoStormSkyRgb, the one sky that allows the lightning's flash,
// which whitens it and fades back to it (its haze black, as every sky's).
CartSky Cart_DemoSky(s32 track);
enum : u32 {
    kCartDemoSkyBlue = 0xE0,
    kCartDemoSkyFootGreen = 0xD0,
    kCartDemoSkyTopGreen = 0x60,
    kCartDemoStormSkyRgb = 0x303848,
};
// The day sky's red at the eight points round the horizon, from +z (see CartSky).
inline constexpr u8 kCartDemoSkyRed[8] = {0x40, 0x60, 0x80, 0xA0, 0xC0, 0xA0, 0x80, 0x60};

// The state the pieces share: the resource rows gathered in blob order.
struct CartDemoBuild {
    std::vector<CartResource> rows;
    u32 at = 0;  // the next free blob offset of the race's resources
    CartArchive archive;  // the archived tracks' objects (kCartDemoArchivedTracks)
};
struct CartDemoPiece {
    const char* name;
    int (*put)(Cart* cart, CartDemoBuild* build);
};
// The pieces in the order Cart_PutDemo writes them.
const std::vector<CartDemoPiece>& Cart_DemoPieces(void);

// Writes the whole demo onto a fresh image (Cart_Init). 0, or -1 when a
// piece does not fit.
int Cart_PutDemo(Cart* cart);
