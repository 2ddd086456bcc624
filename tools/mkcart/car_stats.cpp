#include "tools/mkcart/car_stats.h"

#include "gmor_addr.h"
#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/dataseg.h"

// The reference car (documented in docs/design.md): a 1000-unit box of
// 4 x 1 x 2 (the shared hull's size) on four wheels of radius 0.35, a
// six-ratio gearbox (reverse and five forward) on a 6000 rpm engine; a type's
// own values over it, the body's scale and lamps as `body` gives them.
std::vector<u8> Cart_CarStatsRecord(s32 type, const CartCarType& k, const CartCarBody& body) {
    CartBytes b(688, 0);
    CartWriter w{b};
    w.u32at(4, u32(type));
    w.u32at(8, u32(k.health));                         // base health
    const f32 handling[5] = {k.grip, k.brake, k.coastDrag, k.surfaceResponse, k.wheelTurn};
    for (s32 i = 0; i < 5; i++) w.f32at(12 + 4 * i, handling[i]);
    // Engine at 32.
    w.u32at(32, 0);                                    // engine sound
    w.u32at(36, u32(k.maxRpm));
    w.u32at(40, u32(k.idleRpm));
    w.f32at(44, k.torque0), w.f32at(48, k.peakTorque), w.f32at(52, k.peakRpm), w.f32at(56, 0);
    w.u32at(60, 6);                                    // gears, reverse included
    for (s32 i = 0; i < 6; i++) w.f32at(64 + 4 * i, k.ratios[i]);
    w.f32at(88, k.finalDrive);
    w.u32at(92, 6);
    for (s32 i = 0; i < 6; i++) w.f32at(96 + 4 * i, k.mph[i]);
    // Physical block at 120.
    const u32 p = 120;
    w.f32at(p + 0, k.mass);
    w.f32at(p + 8, body.coef);                         // body coefficient
    w.vecAt(p + 12, 2.0f, 0.5f, 1.0f);                 // half extents
    w.f32at(p + 24, k.lockStandstill), w.f32at(p + 28, k.lockFast);
    // The wheel's model is drawn at 0.01: the shared wheel model's radius
    // of 35 units is the wheel's 0.35.
    w.f32at(p + 32, 30), w.f32at(p + 36, 0.35f), w.f32at(p + 40, 0.01f);
    w.vecAt(p + 44, 0.35f, 0.35f, 0.15f);              // wheel extents
    // 30 per unit of weight holds any car at the reference's ride height.
    w.f32at(p + 56, 30 * k.mass);                      // spring rate
    w.f32at(p + 60, 0.365f);                           // damping ratio
    w.f32at(p + 64, 0.3f), w.f32at(p + 68, -0.1f), w.f32at(p + 72, 0.3f), w.f32at(p + 76, -0.2f);
    const f32 pts[4][2] = {{1.2f, -0.8f}, {1.2f, 0.8f}, {-1.2f, -0.8f}, {-1.2f, 0.8f}};
    for (s32 i = 0; i < 4; i++) {
        w.vecAt(p + 80 + 12 * i, pts[i][0], 0, pts[i][1]);
        w.vecAt(p + 128 + 12 * i, pts[i][0], -0.3f, pts[i][1]);
    }
    // Lights: two rear lamps (lists 1 and 2), two head lamps (list 3). The
    // lists draw a lamp's corners as triangles (0 1 2) and (2 3 0) at the
    // rear, (0 1 2) and (3 2 1) at the front, front faces only: the rear
    // corners go round facing back (y and z of each), the front ones in
    // rows facing forward.
    const f32 rear = -2.0f - body.lampsOut, front = 2.0f + body.lampsOut, l = body.lampHalf;
    w.vecAt(296, rear, 0.2f, -0.7f), w.vecAt(308, rear, 0.2f, 0.7f);
    const f32 c[4][2] = {{-l, -l}, {-l, l}, {l, l}, {l, -l}};
    for (s32 i = 0; i < 4; i++) w.vecAt(320 + 12 * i, 0, c[i][0], c[i][1]);
    w.vecAt(368, front, 0.2f, -0.7f), w.vecAt(380, front, 0.2f, 0.7f);
    const f32 h[4][2] = {{-l, -l}, {l, -l}, {-l, l}, {l, l}};
    for (s32 i = 0; i < 8; i++) w.vecAt(392 + 12 * i, 0, h[i % 4][0] * 1.5f, h[i % 4][1] * 1.5f);
    // Ten damage zones.
    for (s32 z = 0; z < 10; z++) {
        u32 at = 488 + 20 * u32(z);
        w.u32at(at, u32(z)), w.u32at(at + 4, u32(k.armour)), w.u32at(at + 8, u32(k.strength));
        w.u32at(at + 12, u32(k.zoneHitPoints)), w.u32at(at + 16, 0);
    }
    return b;
}

int Cart_PutCarStats(Cart* cart, const CartCarStats& d, std::vector<CartResource>* rows) {
    int rc = 0;
    u32 at = d.blobOffset;
    for (s32 t = 0; t < d.types; t++) {
        const CartCarType kind = d.kinds.empty() ? CartCarType{} : d.kinds[size_t(t) % d.kinds.size()];
        std::vector<u8> bytes = Cart_CarStatsRecord(t, kind, d.body);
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
