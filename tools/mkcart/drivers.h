// The computer drivers of a synthetic cart: twelve driver profiles (one per
// car type, resources 20001-20012 loaded by AiDriver_Load) and the lane
// centres of the nine lane profiles. The values are documented in
// docs/design.md.
#pragma once
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "types.h"

// One profile as the game reads it (60 bytes, big-endian words in the cart).
struct CartDriverProfile {
    s32 word00;
    s32 driverId;
    f32 wander;
    s32 lane;
    s32 thinkPhase;
    s32 damageFromTarget;
    f32 switchRange;
    f32 closeRange;
    s32 fleeHealth;
    s32 switchToNearer;
    s32 switchToWeaker;
    s32 spare;
    s32 strategy;
    s32 interest;
    s32 keepPeriod;
};

struct CartDrivers {
    u32 blobOffset = 0x730000;  // the first profile; 60 bytes each, id order
    s32 idBase = 20001;         // profile of car type t: base + t
    CartDriverProfile profiles[12];
    s32 laneCentres[9];
};

// The twelve documented profiles and lane centres.
CartDrivers Cart_DefaultDrivers(void);
// A profile's 60 bytes in the cart's byte order.
std::vector<u8> Cart_DriverProfileBytes(const CartDriverProfile& p);
// Places the profiles, appends their rows (create AiDriver_Load; nothing
// releases a profile: the object list frees the controllers) and an end row
// after them, and writes kAiLaneCentres. 0, or -1 when something does not fit.
int Cart_PutDrivers(Cart* cart, const CartDrivers& d, std::vector<CartResource>* rows);
