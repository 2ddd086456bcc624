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
    const u32 setup[11][2] = {
        {0xE7000000, 0x00000000}, {0xE3000C00, 0x00080000}, {0xE3000F00, 0x00000000}, {0xE3001201, 0x00002000},
        {0xE3001402, 0x00000C00}, {0xFCFFFFFF, 0xFFFCF279}, {0xE200001C, 0x00552078}, {0xE3000A01, 0x00000000},
        {0xD7000002, 0x80008000}, {0xD9FFFFFF, 0x00000401}, {0xDF000000, 0x00000000}};
    for (u32 i = 0; i < 11; i++)
        for (u32 k = 0; k < 2; k++) rc |= Cart_PutData32(cart, GameAddr::gRenderSetupDl + 8 * i + 4 * k, setup[i][k]);
    return rc ? -1 : 0;
}
