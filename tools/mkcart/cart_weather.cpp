#include "tools/mkcart/cart_weather.h"

#include <cmath>
#include <cstddef>

#include "game/vehicle/trackmesh.h"
#include "game_addr.h"
#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/dataseg.h"

CartTrackWeather Cart_DemoTrackWeather(s32 track) {
    CartTrackWeather w;
    switch (track) {
    case 6: {
        w.sun = true;
        w.flare.flareId = 41060, w.flare.infoId = 41061, w.flare.imageId = 41062;
        // The back of a single race's grid: 24 of the 64 gates behind the
        // start line, 135 degrees round from it, the car heading along the
        // ring (1, 0, -1) / sqrt 2; the sun 1000 on along that heading.
        const f32 a = -2.3561945f, r = 90.0f;
        const f32 x = r * std::cos(a), z = r * std::sin(a);
        w.flare.sun = {x + 707.0f, 140.0f, z - 707.0f};
        w.flare.imageSize = 32;
        w.flare.ringInner = 11.0f;
        break;
    }
    case 10:
        w.lightning = true;
        break;
    case 2:
    case 11:
        w.night = true;
        w.roadCells = 4;
        break;
    default:
        break;
    }
    return w;
}

void Cart_TrackWeatherOptions(const CartTrackWeather& w, CartTrackOptions* o) {
    o->roadCells = w.roadCells;
    if (w.night) o->roadRgb = kCartNightRoadRgb, o->wallRgb = kCartNightWallRgb;
}

int Cart_PutTrackWeather(Cart* cart, const CartTrackWeather& w, const CartTrackLayout& layout,
                         const std::vector<CartResource>& trackRows, u32* at, std::vector<CartResource>* rows) {
    if (w.lightning) {
        // An archived mesh is packed already: its switch cannot be set here.
        if (layout.archived) return -1;
        const u8 on = 1;
        if (Cart_PutResourceBytes(cart, layout.dataOffset + offsetof(TrackCollisionMesh, lightning), &on, 1) != 0)
            return -1;
    }
    if (w.sun) {
        u32 set = 0;
        for (const CartResource& r : trackRows)
            if (r.id == layout.secondSet) set = r.offset;
        if (!set) return -1;
        // The second set's second id (the first is the spawn points).
        if (Cart_PutResource32(cart, set + 4, u32(w.flare.flareId)) != 0) return -1;
        if (Cart_PutFlare(cart, *at, w.flare, rows) != 0) return -1;
        // The flare's closing row gives way to whatever the blob holds next.
        *at = rows->back().offset;
        rows->pop_back();
    }
    return 0;
}

namespace {
// A 32 x 32 texture of 32-bit texels holding a round glow in its first
// `extent` x `extent` texels, the part a lamp's corners reach (their 992 and
// 480 at the texture scale the wheels' set-up leaves, one half): opaque out
// to 0.6 of its radius, fading to clear at its rim; clear elsewhere.
int putGlow(Cart* cart, u32 addr, u32 rgb, f32 extent) {
    CartRecord t;
    const f32 r = extent / 2;
    for (s32 y = 0; y < 32; y++)
        for (s32 x = 0; x < 32; x++) {
            const f32 dx = f32(x) + 0.5f - r, dy = f32(y) + 0.5f - r, d = std::sqrt(dx * dx + dy * dy);
            const f32 a = d <= 0.6f * r ? 1.0f : d >= r ? 0.0f : (r - d) / (0.4f * r);
            t.add32(rgb << 8 | u32(std::lround(255 * a)));
        }
    return Cart_PutData(cart, addr, t.data(), u32(t.size()));
}
}  // namespace

int Cart_PutLampGlows(Cart* cart, const CartLampGlows& d) {
    int rc = putGlow(cart, GameAddr::kLightTexture12, d.rearLampRgb, 16);
    rc |= putGlow(cart, GameAddr::kLightTexture3, d.headLampRgb, 8);
    return rc ? -1 : 0;
}
