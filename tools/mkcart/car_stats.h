// The cars of a synthetic cart: one documented reference car (the stats
// resource every car type is created from, through the stats rows' create
// entry), the per-type resource id tables and the per-track tables the car
// life cycle reads (cut-off seconds, laps, field size, the tough cars, the
// light corner tables).
#pragma once
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "types.h"

struct CartCarStats {
    u32 blobOffset = 0x700000;    // the first stats record; 688 bytes each, type order
    s32 statsIdBase = 31000;      // stats id of car type t: base + t
    s32 bodyModelIdBase = 32000;  // no rows are written for the models
    s32 secondModelIdBase = 33000;
    s32 types = 12;               // stats records written (types 0 .. types-1; 12 .. 23 reuse t mod 12)
    s32 cutoffSeconds[12] = {0, 0, 0, 0, 60, 62, 64, 66, 68, 70, 72, 74};
    s32 lapsPerTrack[12] = {0, 0, 0, 0, 3, 3, 3, 3, 2, 3, 3, 3};
    s32 fieldSize[12] = {8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12};
    s32 toughIndex[3] = {9, 10, 11};
    // The lamps' texture corners, in the order of their corners (round the
    // rear lamps, in rows on the head lamps).
    s16 lightCorners12[8] = {0, 0, 992, 0, 992, 992, 0, 992};
    s16 lightCorners3[8] = {0, 0, 480, 0, 0, 480, 480, 480};
    f32 finalDrive = 1.0f;  // every type's engine final drive (the reference car's 1)
    // The body model's scale to the car's frame (the reference car's 0.5),
    // how far the lamps stand out of the hull's ends (0: on them) and half
    // a lamp's side (the brake lamps'; the running lamps are 0.4 of it, the
    // head lamps 1.5).
    f32 bodyCoef = 0.5f;
    f32 lampsOut = 0.0f;
    f32 lampHalf = 0.1f;
};

// The reference car's stats record (688 bytes, console byte order) for a
// type: the type id at +4, everything else the same for every type (the
// final drive, the body's scale and the lamps as `d` gives them).
std::vector<u8> Cart_ReferenceCarStats(s32 type, const CartCarStats& d = CartCarStats{});
// Places the stats records, appends their rows (create Car_Load, destroy
// Car_ReleaseStats) and one end row right after them, and writes the id and
// per-track tables. 0, or -1 when something does not fit.
int Cart_PutCarStats(Cart* cart, const CartCarStats& d, std::vector<CartResource>* rows);
