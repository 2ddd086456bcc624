#include "tools/mkcart/scene.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gmor_addr.h"
#include "tools/mkcart/cart_model.h"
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

void put32(std::vector<u8>* out, u32 v) {
    for (int i = 3; i >= 0; i--) out->push_back(u8(v >> (8 * i)));
}

// A strip of solid 32 x 32 frames in the console's byte order.
int putStrip(Cart* cart, u32 at, const u32* colours, size_t frames) {
    std::vector<u8> bytes;
    for (size_t f = 0; f < frames; f++)
        for (int i = 0; i < 32 * 32; i++) put32(&bytes, colours[f]);
    return Cart_PutData(cart, at, bytes.data(), u32(bytes.size()));
}

int putParticles(Cart* cart, const CartParticleData& p) {
    int rc = 0;
    rc |= putStrip(cart, GameAddr::kParticleStripA, p.stripA.data(), p.stripA.size());
    rc |= putStrip(cart, GameAddr::kParticleStripB, p.stripB.data(), p.stripB.size());
    std::vector<u8> trail;
    for (int i = 0; i < 32 * 32; i++) trail.push_back(u8(p.trail >> 8)), trail.push_back(u8(p.trail));
    rc |= Cart_PutData(cart, GameAddr::kParticleStripTrail, trail.data(), u32(trail.size()));
    for (size_t i = 0; i < p.setupDl.size(); i++)
        rc |= Cart_PutData32(cart, GameAddr::gRenderSetupDl + u32(4 * i), p.setupDl[i]);
    std::vector<u8> rows;
    for (const CartEmitter& e : p.emitters) {
        const u8 head[8] = {u8(e.track), u8(e.kind), u8(e.size), u8(e.period), e.alphaStep, u8(e.counter), 0, 0};
        rows.insert(rows.end(), head, head + 8);
        for (f32 v : e.pos) put32(&rows, bits(v));
        for (f32 v : e.vel) put32(&rows, bits(v));
    }
    rc |= Cart_PutData(cart, GameAddr::gAmbientEmitters, rows.data(), u32(rows.size()));
    rc |= putF32s(cart, GameAddr::kWreckVelFire, p.wreckVelFire);
    rc |= putF32s(cart, GameAddr::kWreckVelSmoke, p.wreckVelSmoke);
    rc |= Cart_PutDataF64(cart, GameAddr::kWreckHeight, p.wreckHeight);
    rc |= Cart_PutDataF64(cart, GameAddr::kWreckSmokeHeight, p.wreckSmokeHeight);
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
    for (size_t i = 0; i < d.skyIds.size(); i++)
        rc |= Cart_PutData32(cart, GameAddr::kSkyResIds + u32(4 * i), u32(d.skyIds[i]));
    rc |= Cart_PutData(cart, GameAddr::kTrackHasEmitters, d.trackHasEmitters.data(), u32(d.trackHasEmitters.size()));
    rc |= Cart_PutData32(cart, GameAddr::gDrawSkyDome, d.drawSkyDome);
    rc |= Cart_PutData32(cart, GameAddr::gDrawWorld, d.drawWorld);
    rc |= Cart_PutData(cart, GameAddr::gTrackRenderReady, &d.trackRenderReady, 1);
    rc |= putParticles(cart, d.particles);
    // The effects.
    for (u32 t = 0; t < 2; t++) {
        u32 e = GameAddr::kWeatherTypes + 24 * t;
        rc |= Cart_PutData32(cart, e, bits(d.rainDistance[t]));
        rc |= Cart_PutData32(cart, e + 4, bits(d.rainSize[t]));
        rc |= putF32s(cart, e + 8, d.rainVelocity);
        rc |= Cart_PutData32(cart, e + 20, 0);
    }
    rc |= putF32s(cart, GameAddr::kDropAccel, d.dropAccel);
    for (u32 i = 0; i < 64; i++) rc |= Cart_PutData32(cart, GameAddr::kRainImage + 4 * i, d.rainColour);
    rc |= Cart_PutData32(cart, GameAddr::gLightningCountdown, u32(u16(d.lightningCountdown)) << 16);
    rc |= Cart_PutData32(cart, GameAddr::gThunderDelay, 0);
    for (s32 y = 0; y < 32; y++)
        for (s32 x = 0; x < 32; x++) {
            s32 b = d.shadowBorder;
            bool in = x >= b && x < 32 - b && y >= b && y < 32 - b;
            u32 texel = in ? d.shadowColour : (d.shadowColour & 0xFFFFFF00u);
            rc |= Cart_PutData32(cart, GameAddr::kShadowTexture + u32(4 * (32 * y + x)), texel);
        }
    rc |= putF32s(cart, GameAddr::kShadowLight, d.shadowLight);
    rc |= Cart_PutDataF64(cart, GameAddr::kShadowFootZ, d.shadowFootZ);
    rc |= Cart_PutDataF64(cart, GameAddr::kShadowFootX, d.shadowFootX);
    // The decal set-up of a mirrored track: a sync and the end.
    rc |= Cart_PutData32(cart, GameAddr::kDecalSetupMirrorDl, 0xE7000000);
    rc |= Cart_PutData32(cart, GameAddr::kDecalSetupMirrorDl + 4, 0);
    rc |= Cart_PutData32(cart, GameAddr::kDecalSetupMirrorDl + 8, 0xDF000000);
    rc |= Cart_PutData32(cart, GameAddr::kDecalSetupMirrorDl + 12, 0);
    for (u32 i = 0; i < 5; i++) {
        u32 e = GameAddr::kFlareSprites + 12 * i;
        rc |= Cart_PutData32(cart, e, bits(d.flareSprites[2 * i]));
        rc |= Cart_PutData32(cart, e + 4, bits(d.flareSprites[2 * i + 1]));
        rc |= Cart_PutData32(cart, e + 8, d.flareColours[i]);
    }
    for (u32 i = 0; i < 9; i++) rc |= Cart_PutDataF64(cart, GameAddr::kFlareConsts + 8 * i, d.flareConsts[i]);
    rc |= Cart_PutData32(cart, GameAddr::gDrawCars, d.drawCars);
    const u32 setup[11][2] = {
        {0xE7000000, 0x00000000}, {0xE3000C00, 0x00080000}, {0xE3000F00, 0x00000000}, {0xE3001201, 0x00002000},
        {0xE3001402, 0x00000C00}, {0xFCFFFFFF, 0xFFFCF279}, {0xE200001C, 0x00552078}, {0xE3000A01, 0x00000000},
        {0xD7000002, 0x80008000}, {0xD9FFFFFF, 0x00000401}, {0xDF000000, 0x00000000}};
    for (u32 i = 0; i < 11; i++)
        for (u32 k = 0; k < 2; k++) rc |= Cart_PutData32(cart, GameAddr::gRenderSetupDl + 8 * i + 4 * k, setup[i][k]);
    return rc ? -1 : 0;
}

int Cart_PutFlare(Cart* cart, u32 blobOffset, const CartFlare& f, std::vector<CartResource>* rows) {
    std::vector<u8> flare(104, 0), info(28, 0);
    auto be32 = [](std::vector<u8>& b, u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) b[at + i] = u8(v >> (24 - 8 * i));
    };
    for (u32 i = 0; i < 3; i++) be32(flare, 4 * i, bits(f.sun[i]));
    be32(flare, 0x0C, u32(f.infoId));
    be32(info, 0x08, u32(f.imageId));
    be32(info, 0x0C, u32(f.imageSize));
    be32(info, 0x10, u32(f.imageSize));
    be32(info, 0x14, 0);  // RGBA
    be32(info, 0x18, 2);  // 16-bit texels
    u32 texels = u32(f.imageSize * f.imageSize);
    std::vector<u8> image(texels * 2);
    const f32 half = f32(f.imageSize) / 2;
    for (u32 i = 0; i < texels; i++) {
        const f32 dx = f32(i % u32(f.imageSize)) + 0.5f - half, dy = f32(i / u32(f.imageSize)) + 0.5f - half;
        const f32 r = std::sqrt(dx * dx + dy * dy);
        const bool on = f.ringInner <= 0 || (r >= f.ringInner && r <= half);
        const u16 texel = on ? f.imageColour : u16(f.imageColour & ~1u);
        image[2 * i] = u8(texel >> 8);
        image[2 * i + 1] = u8(texel);
    }
    u32 at = blobOffset, infoAt = at + 104, imageAt = infoAt + 32, end = imageAt + u32(image.size());
    int rc = 0;
    rc |= Cart_PutResourceBytes(cart, at, flare.data(), u32(flare.size()));
    rc |= Cart_PutResourceBytes(cart, infoAt, info.data(), u32(info.size()));
    rc |= Cart_PutResourceBytes(cart, imageAt, image.data(), u32(image.size()));
    if (rc) return -1;
    rows->push_back({f.flareId, at, at, GameAddr::LensFlare_Load, GameAddr::Res_FreeLoaded});
    rows->push_back({f.infoId, infoAt, infoAt, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
    rows->push_back({f.imageId, imageAt, imageAt, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
    rows->push_back({0, (end + 7) & ~7u, (end + 7) & ~7u, 0, 0});
    return 0;
}

int Cart_PutSky(Cart* cart, s32 id, u32 blobOffset, u32 rgb, std::vector<CartResource>* rows, CartModelLayout* out,
                bool lightning) {
    CartModel m;
    m.id = id;
    m.blobOffset = blobOffset;
    m.capturePrim = lightning ? 1 : 0;
    for (u32 c = 0; c < 3; c++) m.lead[4 + 2 * c + 1] = u8(rgb >> (16 - 8 * c));
    auto vertex = [&](s16 x, s16 y, s16 z) {
        const s16 v[6] = {x, y, z, 0, 0, 0};
        for (s16 w : v) m.vertices.push_back(u8(u16(w) >> 8)), m.vertices.push_back(u8(w));
        for (s32 i = 0; i < 4; i++) m.vertices.push_back(0xFF);
    };
    const s16 f = 4000, lo = -500;
    const s16 quads[5][4][3] = {
        {{-f, lo, f}, {f, lo, f}, {f, f, f}, {-f, f, f}},      {{-f, lo, -f}, {f, lo, -f}, {f, f, -f}, {-f, f, -f}},
        {{f, lo, -f}, {f, lo, f}, {f, f, f}, {f, f, -f}},      {{-f, lo, -f}, {-f, lo, f}, {-f, f, f}, {-f, f, -f}},
        {{-f, f, -f}, {f, f, -f}, {f, f, f}, {-f, f, f}},
    };
    std::vector<u32>& l = m.list;
    // Primitive colour through both cycles, nothing culled.
    const u32 d = 3;
    l = {0xE7000000u, 0u, 0xD9000000u, 0x00000001u, 0xE200001Cu, 0x00552078u, 0xE3000A01u, 0u, 0xD7000000u, 0u,
         0xFCFFFFFFu, 0xFF000000u | 7u << 21 | 7u << 18 | d << 15 | 7u << 12 | d << 9 | d << 6 | 7u << 3 | d,
         0xFA000000u, rgb << 8 | 0xFF};
    for (s32 q = 0; q < 5; q++) {
        for (const auto& v : quads[q]) vertex(v[0], v[1], v[2]);
        l.insert(l.end(), {0x01004008u, u32(q * 64), 0x06000204u, 0x00000406u});
    }
    l.insert(l.end(), {0xDF000000u, 0u});
    return Cart_PutModel(cart, m, rows, out);
}
