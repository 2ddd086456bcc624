#include "tools/mkcart/scene.h"

#include <cstring>

#include "gmor_addr.h"
#include "tools/mkcart/dataseg.h"

namespace {
u32 bits(f32 v) {
    u32 u;
    memcpy(&u, &v, 4);
    return u;
}
template <size_t N>
int putF32s(Cart* cart, u32 at, const std::array<f32, N>& v) {
    int rc = 0;
    for (size_t i = 0; i < N; i++) rc |= Cart_PutData32(cart, at + u32(4 * i), bits(v[i]));
    return rc;
}
}  // namespace

CartSceneData Cart_DefaultSceneData(void) { return CartSceneData{}; }

int Cart_PutSceneData(Cart* cart, const CartSceneData& d) {
    int rc = 0;
    rc |= putF32s(cart, GameAddr::gCamFovyByPlayers, d.fovyByPlayers);
    rc |= putF32s(cart, GameAddr::gCamNearByCircuit, d.nearByCircuit);
    rc |= putF32s(cart, GameAddr::gCamFarByCircuit, d.farByCircuit);
    rc |= putF32s(cart, GameAddr::gCamFixedOffsets, d.fixedOffsets);
    rc |= putF32s(cart, GameAddr::gWorldUp, d.worldUp);
    rc |= putF32s(cart, GameAddr::gOrbitAngles, d.orbitAngles);
    rc |= Cart_PutData32(cart, GameAddr::gOrbitRadius, bits(d.orbitRadius));
    rc |= Cart_PutDataF64(cart, GameAddr::kOrbitSpeed, d.orbitSpeed);
    rc |= Cart_PutDataF64(cart, GameAddr::kOrbitTargetHeight, d.orbitTargetHeight);
    rc |= Cart_PutDataF64(cart, GameAddr::kOrbitEyeHeight, d.orbitEyeHeight);
    for (size_t i = 0; i < d.tvLists.size(); i++)
        rc |= Cart_PutData32(cart, GameAddr::gTvCamLists + u32(4 * i), d.tvLists[i]);
    const f64 k[9] = {d.minSight, d.fullSight, d.hitLimit, d.hitScale, d.keepDist,
                      d.floorNormalY, d.slideLinear, d.slideRootScale, d.slideMax};
    const u32 at[9] = {GameAddr::kCamMinSight, GameAddr::kCamFullSight, GameAddr::kCamHitLimit,
                       GameAddr::kCamHitScale, GameAddr::kCamKeepDist, GameAddr::kCamFloorNormalY,
                       GameAddr::kCamSlideLinear, GameAddr::kCamSlideRootScale, GameAddr::kCamSlideMax};
    for (s32 i = 0; i < 9; i++) rc |= Cart_PutDataF64(cart, at[i], k[i]);
    rc |= Cart_PutData32(cart, GameAddr::gDrawCars, d.drawCars);
    return rc ? -1 : 0;
}
