#include "tools/mkcart/car_stats.h"

#include <cstring>

#include "gmor_addr.h"
#include "tools/mkcart/dataseg.h"

namespace {
struct Writer {
    std::vector<u8> b = std::vector<u8>(688, 0);
    void u32at(u32 at, u32 v) { b[at] = u8(v >> 24), b[at + 1] = u8(v >> 16), b[at + 2] = u8(v >> 8), b[at + 3] = u8(v); }
    void f32at(u32 at, f32 v) {
        u32 u;
        memcpy(&u, &v, 4);
        u32at(at, u);
    }
    void vec(u32 at, f32 x, f32 y, f32 z) { f32at(at, x), f32at(at + 4, y), f32at(at + 8, z); }
};
}  // namespace

// The reference car (documented in docs/design.md): a 1000-unit box of
// 4 x 1 x 2 (the shared hull's size) on four wheels of radius 0.35, a
// six-ratio gearbox (reverse and five forward) on a 6000 rpm engine.
std::vector<u8> Cart_ReferenceCarStats(s32 type, const CartCarStats& d) {
    Writer w;
    w.u32at(4, u32(type));
    w.u32at(8, 100);                                   // base health
    const f32 handling[5] = {1.0f, 10.0f, 1.0f, 1.0f, 1.0f};
    for (s32 i = 0; i < 5; i++) w.f32at(12 + 4 * i, handling[i]);
    // Engine at 32.
    w.u32at(32, 0);                                    // engine sound
    w.u32at(36, 6000);                                 // max rpm
    w.u32at(40, 900);                                  // idle rpm
    w.f32at(44, 180), w.f32at(48, 300), w.f32at(52, 3500), w.f32at(56, 0);
    w.u32at(60, 6);                                    // gears, reverse included
    const f32 ratios[6] = {-3.2f, 3.4f, 2.9f, 2.4f, 1.9f, 1.4f};
    for (s32 i = 0; i < 6; i++) w.f32at(64 + 4 * i, ratios[i]);
    w.f32at(88, d.finalDrive);                           // final drive
    // The engine sound's speed points (mph): reverse, then each forward gear's top.
    w.u32at(92, 6);
    const f32 mph[6] = {-20, 20, 40, 60, 80, 100};
    for (s32 i = 0; i < 6; i++) w.f32at(96 + 4 * i, mph[i]);
    // Physical block at 120.
    const u32 p = 120;
    w.f32at(p + 0, 1000);                              // mass
    w.f32at(p + 8, d.bodyCoef);                        // body coefficient
    w.vec(p + 12, 2.0f, 0.5f, 1.0f);                   // half extents
    w.f32at(p + 24, 30), w.f32at(p + 28, 10);          // steering locks
    w.f32at(p + 32, 30), w.f32at(p + 36, 0.35f), w.f32at(p + 40, 0.5f);
    w.vec(p + 44, 0.35f, 0.35f, 0.15f);                // wheel extents
    w.f32at(p + 56, 30000);                            // spring rate
    w.f32at(p + 60, 0.365f);                           // damping ratio
    w.f32at(p + 64, 0.3f), w.f32at(p + 68, -0.1f), w.f32at(p + 72, 0.3f), w.f32at(p + 76, -0.2f);
    const f32 pts[4][2] = {{1.2f, -0.8f}, {1.2f, 0.8f}, {-1.2f, -0.8f}, {-1.2f, 0.8f}};
    for (s32 i = 0; i < 4; i++) {
        w.vec(p + 80 + 12 * i, pts[i][0], 0, pts[i][1]);
        w.vec(p + 128 + 12 * i, pts[i][0], -0.3f, pts[i][1]);
    }
    // Lights: two rear lamps (lists 1 and 2), two head lamps (list 3). The
    // lists draw a lamp's corners as triangles (0 1 2) and (2 3 0) at the
    // rear, (0 1 2) and (3 2 1) at the front, front faces only: the rear
    // corners go round facing back (y and z of each), the front ones in
    // rows facing forward.
    const f32 rear = -2.0f - d.lampsOut, front = 2.0f + d.lampsOut, l = d.lampHalf;
    w.vec(296, rear, 0.2f, -0.7f), w.vec(308, rear, 0.2f, 0.7f);
    const f32 c[4][2] = {{-l, -l}, {-l, l}, {l, l}, {l, -l}};
    for (s32 i = 0; i < 4; i++) w.vec(320 + 12 * i, 0, c[i][0], c[i][1]);
    w.vec(368, front, 0.2f, -0.7f), w.vec(380, front, 0.2f, 0.7f);
    const f32 h[4][2] = {{-l, -l}, {l, -l}, {-l, l}, {l, l}};
    for (s32 i = 0; i < 8; i++) w.vec(392 + 12 * i, 0, h[i % 4][0] * 1.5f, h[i % 4][1] * 1.5f);
    // Ten damage zones.
    for (s32 z = 0; z < 10; z++) {
        u32 at = 488 + 20 * u32(z);
        w.u32at(at, u32(z)), w.u32at(at + 4, 2), w.u32at(at + 8, 50), w.u32at(at + 12, 100), w.u32at(at + 16, 0);
    }
    return w.b;
}

int Cart_PutCarStats(Cart* cart, const CartCarStats& d, std::vector<CartResource>* rows) {
    int rc = 0;
    u32 at = d.blobOffset;
    for (s32 t = 0; t < d.types; t++) {
        std::vector<u8> bytes = Cart_ReferenceCarStats(t, d);
        rc |= Cart_PutResourceBytes(cart, at, bytes.data(), u32(bytes.size()));
        rows->push_back({d.statsIdBase + t, at, at, GameAddr::Car_Load, GameAddr::Car_ReleaseStats});
        at += 688;
    }
    // Ends the last record's bytes (a row's size runs to the next row).
    rows->push_back({d.statsIdBase - 1, at, at, GameAddr::Car_Load, GameAddr::Car_ReleaseStats});
    for (s32 t = 0; t < 24; t++) {
        s32 stats = d.statsIdBase + (t < d.types ? t : t % 12);
        rc |= Cart_PutData32(cart, GameAddr::kCarStatsIds + 4 * u32(t), u32(stats));
        rc |= Cart_PutData32(cart, GameAddr::kCarBodyModelIds + 4 * u32(t), u32(d.bodyModelIdBase + t));
        rc |= Cart_PutData32(cart, GameAddr::kCarSecondModelIds + 4 * u32(t), u32(d.secondModelIdBase + t));
    }
    for (u32 i = 0; i < 12; i++) {
        rc |= Cart_PutData32(cart, GameAddr::kCutoffSeconds + 4 * i, u32(d.cutoffSeconds[i]));
        rc |= Cart_PutData32(cart, GameAddr::gLapsPerTrack + 4 * i, u32(d.lapsPerTrack[i]));
        rc |= Cart_PutData32(cart, GameAddr::kFieldSizePerTrack + 4 * i, u32(d.fieldSize[i]));
    }
    for (u32 i = 0; i < 3; i++) rc |= Cart_PutData32(cart, GameAddr::gToughCarIndex + 4 * i, u32(d.toughIndex[i]));
    for (u32 i = 0; i < 8; i++) {
        u8 b12[2] = {u8(u16(d.lightCorners12[i]) >> 8), u8(d.lightCorners12[i])};
        u8 b3[2] = {u8(u16(d.lightCorners3[i]) >> 8), u8(d.lightCorners3[i])};
        rc |= Cart_PutData(cart, GameAddr::kLightCorners12 + 2 * i, b12, 2);
        rc |= Cart_PutData(cart, GameAddr::kLightCorners3 + 2 * i, b3, 2);
    }
    return rc ? -1 : 0;
}
