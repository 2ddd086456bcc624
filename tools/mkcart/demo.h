// The demo cart: the whole synthetic game in one cart image, composed from
// every builder of the synthetic data. It boots to the logos, the title and
// the menus, and races on every track (the ring road's circuits 4-11, the
// floor with its wall as arenas 0-3; the menus offer circuit 4 first) with the car types 0-23 (one-colour box bodies, the
// reference stats), the computer drivers' profiles, the HUD, the race flow,
// results and records screens, the sound banks, music, engine and announcer
// streams. Every byte is our own simple data, documented in docs/design.md.
//
// The cart is built piece by piece (Cart_DemoPieces), each piece one
// builder's share, in cart order: each piece writes bytes no other piece
// writes, except the resource table, which the front end's piece writes
// once with every piece's rows after its own.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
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
    // The bodies' boxes in model units (x forward, y up, z side): at the
    // body coefficient 0.5 the size of the hull.
    kCartDemoBodyHalfX = 4,
    kCartDemoBodyHalfY = 1,
    kCartDemoBodyHalfZ = 2,
};
enum : u32 {
    kCartDemoFrontEndAt = 0x1000u,  // blob offsets: the front end's resources
    kCartDemoStatsAt = 0x720000u,   // the car stats (the race's resources end before them)
    kCartDemoDriversAt = 0x730000u, // the driver profiles
    kCartDemoMenusAt = 0x740000u,   // the track menu's and the car select's
};
// The body colour (0xRRGGBBAA) of a car type.
u32 Cart_DemoBodyColour(s32 type);
// The pieces a hard hit throws off a car and the front and rear parts a
// broken zone does: every type's debris model, a box of kCartDemoDebrisHalf
// model units (half as high) in a colour of its own, which the game draws
// at a scale of 0.001 to 0.0016 for a piece and 0.01 for a part.
enum : s16 { kCartDemoDebrisHalf = 30 };
// The bodies' part images (resources kCartDemoPartImage + 0..2), which their
// slot tables name.
enum : s32 { kCartDemoPartImage = 34000, kCartDemoPartImages = 3 };
constexpr u32 kCartDemoDebrisColour = 0xE0A0E0FFu;
// The podium's props: the step of each place (first, second, third: models
// 60403, 60402, 60401) and cups 1-3's own second prop (60404-60406), boxes
// each in a colour of its own.
constexpr s32 kCartPodiumStepModel[3] = {60403, 60402, 60401};
constexpr u32 kCartPodiumStepColour[3] = {0xE0C040FFu, 0xA0A0C0FFu, 0xA06030FFu};
constexpr s32 kCartPodiumCupModel[3] = {60404, 60405, 60406};
constexpr u32 kCartPodiumCupColour[3] = {0x40A0A0FFu, 0x60A040FFu, 0xA04060FFu};

// The state the pieces share: the resource rows gathered in blob order.
struct CartDemoBuild {
    std::vector<CartResource> rows;
    u32 at = 0;  // the next free blob offset of the race's resources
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
