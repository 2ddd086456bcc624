#include "tools/mkcart/drivers.h"

#include <cstring>

#include "gmor_addr.h"
#include "tools/mkcart/dataseg.h"

// Twelve personalities (docs/design.md, "Computer drivers"): every target
// strategy 0-7 appears, the think phases spread over 0-4, lanes across the
// road, wanderers and steady drivers, quick and slow to switch target.
// The lane drift pushes a lane away from the middle on every draw of 0 and
// in the draw's direction, by the wander times the lane's distance from it:
// wanders of 0.2-0.5 keep most lanes near the middle and few on the edge
// lanes; below about 0.12 the truncation walks every lane down to 0, from
// about 1.5 on the lanes jump between 0 and 19.
CartDrivers Cart_DefaultDrivers(void) {
    CartDrivers d;
    const struct {
        f32 wander;
        s32 lane, phase;
        f32 switchRange, closeRange;
        s32 flee, nearer, weaker, strategy, interest, keep;
    } rows[12] = {
        {0.0f, 10, 0, 40.0f, 12.0f, 25, 1, 0, 0, 0, 4},
        {0.3f, 8, 1, 60.0f, 10.0f, 30, 0, 1, 1, 1, 6},
        {0.25f, 12, 2, 30.0f, 15.0f, 20, 1, 1, 2, 0, 3},
        {0.4f, 6, 3, 50.0f, 8.0f, 35, 0, 0, 3, 2, 8},
        {0.3f, 14, 4, 45.0f, 12.0f, 25, 1, 0, 4, 1, 5},
        {0.5f, 4, 0, 70.0f, 20.0f, 40, 0, 1, 5, 3, 10},
        {0.2f, 11, 1, 35.0f, 9.0f, 20, 1, 0, 6, 0, 4},
        {0.35f, 9, 2, 55.0f, 14.0f, 30, 0, 0, 7, 2, 7},
        {0.25f, 16, 3, 40.0f, 11.0f, 25, 1, 1, 0, 1, 5},
        {0.45f, 3, 4, 80.0f, 18.0f, 45, 0, 0, 1, 0, 9},
        {0.2f, 13, 0, 30.0f, 10.0f, 15, 1, 0, 4, 2, 3},
        {0.35f, 7, 1, 65.0f, 16.0f, 35, 0, 1, 6, 1, 6},
    };
    for (s32 t = 0; t < 12; t++) {
        const auto& r = rows[t];
        d.profiles[t] = {d.idBase + t, t, r.wander, r.lane, r.phase, 0, r.switchRange, r.closeRange, r.flee,
                         r.nearer, r.weaker, 0, r.strategy, r.interest, r.keep};
    }
    const s32 centres[9] = {50, 40, 60, 30, 70, 45, 55, 35, 65};
    for (s32 k = 0; k < 9; k++) d.laneCentres[k] = centres[k];
    return d;
}

std::vector<u8> Cart_DriverProfileBytes(const CartDriverProfile& p) {
    u32 words[15];
    static_assert(sizeof words == sizeof p);
    memcpy(words, &p, sizeof words);
    std::vector<u8> b(60);
    for (u32 i = 0; i < 15; i++)
        b[4 * i] = u8(words[i] >> 24), b[4 * i + 1] = u8(words[i] >> 16), b[4 * i + 2] = u8(words[i] >> 8),
        b[4 * i + 3] = u8(words[i]);
    return b;
}

int Cart_PutDrivers(Cart* cart, const CartDrivers& d, std::vector<CartResource>* rows) {
    int rc = 0;
    u32 at = d.blobOffset;
    for (s32 t = 0; t < 12; t++) {
        std::vector<u8> bytes = Cart_DriverProfileBytes(d.profiles[t]);
        rc |= Cart_PutResourceBytes(cart, at, bytes.data(), u32(bytes.size()));
        rows->push_back({d.idBase + t, at, at, GameAddr::AiDriver_Load, 0});
        at += 60;
    }
    // Ends the last profile's bytes (a row's size runs to the next row).
    rows->push_back({d.idBase - 1, at, at, GameAddr::AiDriver_Load, 0});
    for (u32 k = 0; k < 9; k++) rc |= Cart_PutData32(cart, GameAddr::kAiLaneCentres + 4 * k, u32(d.laneCentres[k]));
    return rc;
}
