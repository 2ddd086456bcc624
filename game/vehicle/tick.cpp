#include "game/vehicle/tick.h"

#include "game/core/game.h"
#include "game/core/standins.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/damage.h"
#include "game/vehicle/rigidbody.h"
#include "src/libc/gmor_math.h"

namespace {
Vec3f randomHeading() {
    f32 s, c;
    Math_SinCos(f32(f64(gmor_rand()) / 32767.0 * 6.2831853), &s, &c);
    return {s, 0, c};
}
}  // namespace

void Car_CollideKinematicPairs(void) {
    Game* g = gGame;
    if (!g) return;
    Race* race = g->race;
    if (!race) return;
    s32 list[24];
    s32 n = 0;
    s32 count = race->carCount < 24 ? race->carCount : 24;
    for (s32 i = 0; i < count; i++) {
        Car* car = race->cars[i];
        if (car && car->kinematic) list[n++] = i;
    }
    if (n < 2) return;
    for (s32 x = 0; x < n; x++)
        for (s32 y = x + 1; y < n; y++) {
            Car* a = race->cars[list[x]];
            Car* b = race->cars[list[y]];
            const Vec3f& pa = a->rb.body.state.pos;
            const Vec3f& pb = b->rb.body.state.pos;
            f32 dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
            f32 d2 = dx * dx + dy * dy + dz * dz;
            u32 bitA = 1u << list[y], bitB = 1u << list[x];
            if ((a->contactMask & bitA) && (b->contactMask & bitB)) {
                if (d2 > 16) a->contactMask &= ~bitA, b->contactMask &= ~bitB;
            } else if (d2 < 16) {
                a->contactMask |= bitA, b->contactMask |= bitB;
                a->speedFraction = b->speedFraction = 0;
                f32 r1 = f32(gmor_rand()) / 32767.0f;
                f32 r2 = f32(gmor_rand()) / 32767.0f;
                a->speedRamp = r1 * 0.1f + 0.05f;
                b->speedRamp = r2 * 0.1f + 0.05f;
                a->lateralFraction = r1 > 0.5f ? 0.25f : 0.75f;
                b->lateralFraction = r1 > 0.5f ? 0.75f : 0.25f;
                Vec3f ua = randomHeading();
                Vec3f ub = randomHeading();
                Car_OnCollision2(&a->rb, &ua, &b->rb, &ub, 5.0f);
            }
        }
}
