// The cars of a synthetic cart: the stats resource of each car type (the
// record every car is created from, through the stats rows' create entry):
// one documented reference car, and the values that set a type apart from
// it; the per-type resource id tables and the per-track tables the car life
// cycle reads (cut-off seconds, laps, field size, the tough cars, the light
// corner tables).
#pragma once
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "types.h"

// What sets one car type apart: health, handling, engine and gearbox,
// weight, steering locks and armour. The rest of the record (the hull's box,
// the wheels and the suspension's geometry, the lights' places, the zones'
// layout) is the reference car's, the body's scale and the lamps' size
// CartCarBody's; the springs carry the weight at the reference's
// ride height whatever it is.
struct CartCarType {
    s32 health = 100;
    f32 grip = 1.0f, brake = 10.0f, coastDrag = 1.0f, surfaceResponse = 1.0f, wheelTurn = 1.0f;
    s32 maxRpm = 6000, idleRpm = 900;
    f32 torque0 = 180, peakTorque = 300, peakRpm = 3500;
    f32 ratios[6] = {-3.2f, 3.4f, 2.9f, 2.4f, 1.9f, 1.4f};  // reverse, then the five forward gears
    f32 finalDrive = 1.0f;
    // The engine sound's speed points (mph): reverse, then each shown gear's top.
    f32 mph[6] = {-20, 20, 40, 60, 80, 100};
    f32 mass = 1000;
    f32 lockStandstill = 30, lockFast = 10;  // degrees
    s32 armour = 2, strength = 50;           // every zone's
    s32 zoneHitPoints = 100;                 // every zone's; the zone breaks at 0
};

// The body's scale and the lamps, the same for every type: the body model's
// scale to the car's frame (the reference car's 0.5), how far the lamps
// stand out of the hull's ends (0: on them) and half a lamp's side (the
// brake lamps'; the running lamps are 0.4 of it, the head lamps 1.5).
struct CartCarBody {
    f32 coef = 0.5f;
    f32 lampsOut = 0.0f;
    f32 lampHalf = 0.1f;
};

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
    // Type t's values: kinds[t % kinds.size()]; none, the reference car's.
    std::vector<CartCarType> kinds;
    CartCarBody body;  // every type's
};

// The stats record (688 bytes, console byte order) of a type with these
// values: the type id at +4.
std::vector<u8> Cart_CarStatsRecord(s32 type, const CartCarType& kind = CartCarType{},
                                    const CartCarBody& body = CartCarBody{});
// Places the stats records, appends their rows (create Car_Load, destroy
// Car_ReleaseStats) and one end row right after them, and writes the id and
// per-track tables. 0, or -1 when something does not fit.
int Cart_PutCarStats(Cart* cart, const CartCarStats& d, std::vector<CartResource>* rows);
