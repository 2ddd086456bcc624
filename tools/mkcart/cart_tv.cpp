/*
 * Turns camera shots into the records a track's list needs. One function composes six shots round
 * a ring as plain structs; the other packs each track's shots into a header followed by its
 * records, at the field offsets of TvCamList and TvCamera, and hands back the header addresses. A
 * header stores the absolute address of its records, so the packed bytes are valid only at the
 * address they were laid out for.
 */
#include "tools/mkcart/cart_tv.h"

#include <cmath>
#include <cstddef>

#include "game/scene/camera_object.h"
#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/dataseg.h"

namespace {
constexpr u32 kShotBytes = sizeof(TvCamera), kListBytes = sizeof(TvCamList);
constexpr f32 kRoadMiddle = 90.0f;

// The angle starts on +x and rises towards +z, with y up: 60 degrees at radius 90 and height 0
// gives about (45, 0, 77.9), the centre of shot 1.
std::array<f32, 3> onRing(f32 degrees, f32 radius, f32 height) {
    const f32 a = degrees * 3.14159265f / 180.0f;
    return {radius * std::cos(a), height, radius * std::sin(a)};
}
}  // namespace

std::vector<CartTvShot> Cart_DemoTvShots(s32 track) {
    std::vector<CartTvShot> shots(6);
    for (s32 k = 0; k < 6; k++) shots[size_t(k)].centre = onRing(60.0f * f32(k), kRoadMiddle, 0);
    // Leaves centre, hold, range and times alone, so the ring centres set above and the struct's
    // defaults survive the call.
    auto fixed = [](CartTvShot* s, std::array<f32, 3> eye, f32 fovy) {
        s->eyeRule = 0, s->eye = eye, s->targetRule = 2, s->target = {0, 0.5f, 0}, s->fovy = fovy;
    };
    fixed(&shots[0], onRing(0, 175, 35), 30);
    shots[1].kind = 1;
    fixed(&shots[2], onRing(120, 90, 40), 45);
    shots[2].minTime = 0.5f, shots[2].maxTime = 1.0f;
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
        // An empty list has already been skipped, so it takes no room. Lists placed before one
        // that does not fit stay in the cart, and the entries of the tracks after it are left
        // unset.
        const u32 records = at + kListBytes, next = records + kShotBytes * u32(list.size());
        if (next > end) return -1;
        CartBytes b(next - at, 0);
        CartWriter head{b};
        head.u32at(offsetof(TvCamList, count), u32(list.size()));
        head.u32at(offsetof(TvCamList, records), records);
        for (size_t i = 0; i < list.size(); i++) {
            const CartTvShot& s = list[i];
            CartWriter w{b, kListBytes + kShotBytes * u32(i)};
            w.u32at(offsetof(TvCamera, kind), u32(s.kind));
            w.u32at(offsetof(TvCamera, eyeRule), u32(s.eyeRule));
            w.u32at(offsetof(TvCamera, targetRule), u32(s.targetRule));
            w.vecAt(offsetof(TvCamera, eyeOffset), s.eye[0], s.eye[1], s.eye[2]);
            w.vecAt(offsetof(TvCamera, targetOffset), s.target[0], s.target[1], s.target[2]);
            w.f32at(offsetof(TvCamera, fovy), s.fovy);
            w.f32at(offsetof(TvCamera, minTime), s.minTime);
            w.f32at(offsetof(TvCamera, maxTime), s.maxTime);
            w.f32at(offsetof(TvCamera, holdRadius), s.hold);
            w.f32at(offsetof(TvCamera, rangeRadius), s.range);
            w.vecAt(offsetof(TvCamera, centre), s.centre[0], s.centre[1], s.centre[2]);
            w.u8at(offsetof(TvCamera, hideWeather), s.hideWeather);
        }
        // A failed write does not end the loop: the later lists are still laid out and only the
        // result turns to -1.
        rc |= Cart_PutData(cart, at, b.data(), u32(b.size()));
        (*lists)[t] = at;
        at = next;
    }
    return rc ? -1 : 0;
}
