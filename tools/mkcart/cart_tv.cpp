#include "tools/mkcart/cart_tv.h"

#include <cmath>
#include <cstring>

#include "tools/mkcart/dataseg.h"

namespace {
constexpr u32 kShotBytes = 76, kListBytes = 8;
constexpr f32 kRoadMiddle = 90.0f;

u32 bits(f32 v) {
    u32 u;
    memcpy(&u, &v, 4);
    return u;
}
std::array<f32, 3> onRing(f32 degrees, f32 radius, f32 height) {
    const f32 a = degrees * 3.14159265f / 180.0f;
    return {radius * std::cos(a), height, radius * std::sin(a)};
}
}  // namespace

std::vector<CartTvShot> Cart_DemoTvShots(s32 track) {
    std::vector<CartTvShot> shots(6);
    for (s32 k = 0; k < 6; k++) shots[size_t(k)].centre = onRing(60.0f * f32(k), kRoadMiddle, 0);
    auto fixed = [](CartTvShot* s, std::array<f32, 3> eye, f32 fovy) {
        s->eyeRule = 0, s->eye = eye, s->targetRule = 2, s->target = {0, 0.5f, 0}, s->fovy = fovy;
    };
    fixed(&shots[0], onRing(0, 175, 35), 30);
    shots[1].kind = 1;
    fixed(&shots[2], onRing(120, 90, 40), 45);
    if (track == 10) shots[2].hideWeather = 1;
    fixed(&shots[3], onRing(180, 180, 35), 35);
    shots[4].eyeRule = 1, shots[4].eye = {-2.0f, 1.2f, 4.5f};
    shots[4].targetRule = 1, shots[4].target = {1.0f, 0.3f, 0}, shots[4].fovy = 55;
    fixed(&shots[5], onRing(300, 90, 30), 40);
    return shots;
}

int Cart_PutTvLists(Cart* cart, u32 at, u32 end, const std::array<std::vector<CartTvShot>, 12>& shots,
                    std::array<u32, 12>* lists) {
    int rc = 0;
    for (size_t t = 0; t < shots.size(); t++) {
        const std::vector<CartTvShot>& list = shots[t];
        (*lists)[t] = 0;
        if (list.empty()) continue;
        const u32 records = at + kListBytes, next = records + kShotBytes * u32(list.size());
        if (next > end) return -1;
        rc |= Cart_PutData32(cart, at, u32(list.size()));
        rc |= Cart_PutData32(cart, at + 4, records);
        for (size_t i = 0; i < list.size(); i++) {
            const CartTvShot& s = list[i];
            const u32 r = records + kShotBytes * u32(i);
            rc |= Cart_PutData32(cart, r, u32(s.kind));
            rc |= Cart_PutData32(cart, r + 0x04, u32(s.eyeRule));
            rc |= Cart_PutData32(cart, r + 0x08, u32(s.targetRule));
            for (u32 k = 0; k < 3; k++) {
                rc |= Cart_PutData32(cart, r + 0x10 + 4 * k, bits(s.eye[k]));
                rc |= Cart_PutData32(cart, r + 0x1C + 4 * k, bits(s.target[k]));
                rc |= Cart_PutData32(cart, r + 0x3C + 4 * k, bits(s.centre[k]));
            }
            rc |= Cart_PutData32(cart, r + 0x28, bits(s.fovy));
            rc |= Cart_PutData32(cart, r + 0x2C, bits(s.minTime));
            rc |= Cart_PutData32(cart, r + 0x30, bits(s.maxTime));
            rc |= Cart_PutData32(cart, r + 0x34, bits(s.hold));
            rc |= Cart_PutData32(cart, r + 0x38, bits(s.range));
            rc |= Cart_PutData(cart, r + 0x4B, &s.hideWeather, 1);
        }
        (*lists)[t] = at;
        at = next;
    }
    return rc ? -1 : 0;
}
