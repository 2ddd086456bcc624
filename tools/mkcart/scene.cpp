/*
 * Writes what the game's scene code reads from a cart: camera, weather, shadow, flare and particle
 * settings in the data segment, and lens flare and sky resources at blob offsets. Settings go to
 * fixed game addresses through the Cart_PutData calls, with floats passed as their bit patterns.
 * Resources are built as big-endian bytes, placed one after another, and described by rows
 * appended to the caller's list. Skies are placed in two passes, textures before models, because
 * each model's display list names the offsets of its textures. Failures come back as -1.
 */
#include "tools/mkcart/scene.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/scene/particles.h"
#include "gmor_addr.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/dataseg.h"

namespace {
// Copies the bits rather than converting the value: 1.0f becomes 0x3F800000.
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

// A strip of 32 x 32 frames in the console's byte order, each a round puff
// of its colour: whole inside kCartPuffCore texels of the middle, its alpha
// falling to none at kCartPuffEdge, the corners clear. A square of solid
// colour would hide whatever stands behind a puff's corners.
int putStrip(Cart* cart, u32 at, const u32* colours, size_t frames) {
    std::vector<u8> bytes;
    // Frames follow one another at 4096 bytes each, row by row, so frame f starts 4096 * f bytes
    // into the strip.
    for (size_t f = 0; f < frames; f++)
        for (int i = 0; i < 32 * 32; i++) put32(&bytes, Cart_PuffTexel(colours[f], i % 32, i / 32));
    return Cart_PutData(cart, at, bytes.data(), u32(bytes.size()));
}

int putParticles(Cart* cart, const CartParticleData& p) {
    int rc = 0;
    rc |= putStrip(cart, GameAddr::kParticleStripA, p.stripA.data(), p.stripA.size());
    rc |= putStrip(cart, GameAddr::kParticleStripB, p.stripB.data(), p.stripB.size());
    std::vector<u8> trail;
    // The trail's texels are 16 bits, high byte first, and all of one colour, so this image takes
    // 2048 bytes.
    for (int i = 0; i < 32 * 32; i++) trail.push_back(u8(p.trail >> 8)), trail.push_back(u8(p.trail));
    rc |= Cart_PutData(cart, GameAddr::kParticleStripTrail, trail.data(), u32(trail.size()));
    std::vector<u8> rows;
    for (const CartEmitter& e : p.emitters) {
        // The head fields are cut to one byte each and padded to 8, which keeps the floats after
        // them on a 4-byte boundary. Rows are packed without gaps, in the order of the emitters.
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

u32 Cart_PuffTexel(u32 rgba, s32 i, s32 j) {
    // Texels run from 0 to 31, so the middle lies between 15 and 16. The colour bits stay whole
    // and the alpha in the low byte is scaled: halfway between core and edge, 0xFF becomes 128.
    const f32 dx = f32(i) - 15.5f, dz = f32(j) - 15.5f;
    const f32 r = std::sqrt(dx * dx + dz * dz);
    const f32 k = r <= kCartPuffCore   ? 1.0f
                  : r >= kCartPuffEdge ? 0.0f
                                       : (kCartPuffEdge - r) / (kCartPuffEdge - kCartPuffCore);
    return (rgba & 0xFFFFFF00u) | u32(std::lround(f32(rgba & 0xFF) * k));
}

CartSceneData Cart_DefaultSceneData(void) { return CartSceneData{}; }

CartTypeRow Cart_ParticleTypeRow(void) {
    return {s16(kObjTypeParticles), 0, GameAddr::ObjAdd_ParticleObject, GameAddr::ObjRemove_ParticleObject,
            GameAddr::ParticleSys_Update, GameAddr::ParticleSys_Draw};
}

// A failed write does not stop the others and nothing is undone, so after a -1 the cart holds
// whatever fitted.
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
    // The two arrays are matched by position: an entry added to or moved in one needs the same
    // change in the other, or a value lands at another constant's address.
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
        // Each weather type is a record of 24 bytes: distance at 0, size at 4, velocity from 8 and
        // a zero word at 20. Both types get the same velocity.
        u32 e = GameAddr::kWeatherTypes + 24 * t;
        rc |= Cart_PutData32(cart, e, bits(d.rainDistance[t]));
        rc |= Cart_PutData32(cart, e + 4, bits(d.rainSize[t]));
        rc |= putF32s(cart, e + 8, d.rainVelocity);
        rc |= Cart_PutData32(cart, e + 20, 0);
    }
    rc |= putF32s(cart, GameAddr::kDropAccel, d.dropAccel);
    for (u32 i = 0; i < 64; i++) rc |= Cart_PutData32(cart, GameAddr::kRainImage + 4 * i, d.rainColour);
    // The countdown is a 16-bit value at this address, which in big-endian order is the upper half
    // of the word. A countdown of 300 is written as 0x012C0000, and the half after it is cleared.
    rc |= Cart_PutData32(cart, GameAddr::gLightningCountdown, u32(u16(d.lightningCountdown)) << 16);
    rc |= Cart_PutData32(cart, GameAddr::gThunderDelay, 0);
    for (s32 y = 0; y < 32; y++)
        for (s32 x = 0; x < 32; x++) {
            // Border texels keep the shadow's colour and lose just their alpha, so the edge fades
            // without a change of hue. A border of 2 leaves x and y from 2 to 29 filled, 28 texels
            // each way.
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
        // A sprite record is 12 bytes, two floats and a colour. The floats come from one flat
        // array in pairs, so sprite 3 takes entries 6 and 7.
        u32 e = GameAddr::kFlareSprites + 12 * i;
        rc |= Cart_PutData32(cart, e, bits(d.flareSprites[2 * i]));
        rc |= Cart_PutData32(cart, e + 4, bits(d.flareSprites[2 * i + 1]));
        rc |= Cart_PutData32(cart, e + 8, d.flareColours[i]);
    }
    for (u32 i = 0; i < 9; i++) rc |= Cart_PutDataF64(cart, GameAddr::kFlareConsts + 8 * i, d.flareConsts[i]);
    rc |= Cart_PutData32(cart, GameAddr::gDrawCars, d.drawCars);
    rc |= Cart_PutData(cart, GameAddr::gWeatherOff, &d.weatherOff, 1);
    // Eleven display list commands of two words each. The last, 0xDF000000, ends the list as it
    // does in the decal list above, so new commands belong before it and the loop's count has to
    // grow with them.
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
    // Overwrites four bytes at a given offset, where put32 appends them.
    auto be32 = [](std::vector<u8>& b, u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) b[at + i] = u8(v >> (24 - 8 * i));
    };
    for (u32 i = 0; i < 3; i++) be32(flare, 4 * i, bits(f.sun[i]));
    // The resources are chained by id, not by offset: the flare names its info record, and the
    // info record names the image.
    be32(flare, 0x0C, u32(f.infoId));
    be32(info, 0x08, u32(f.imageId));
    be32(info, 0x0C, u32(f.imageSize));
    be32(info, 0x10, u32(f.imageSize));
    be32(info, 0x14, 0);  // RGBA
    be32(info, 0x18, 2);  // 16-bit texels
    u32 texels = u32(f.imageSize * f.imageSize);
    std::vector<u8> image(texels * 2);
    for (u32 i = 0; i < texels; i++) {
        image[2 * i] = u8(f.imageColour >> 8);
        image[2 * i + 1] = u8(f.imageColour);
    }
    // The info record's 28 bytes take 32, so the image starts 136 bytes in and stays on an 8-byte
    // boundary if blobOffset is on one. A 32 x 32 image ends 2184 bytes after blobOffset.
    u32 at = blobOffset, infoAt = at + 104, imageAt = infoAt + 32, end = imageAt + u32(image.size());
    int rc = 0;
    rc |= Cart_PutResourceBytes(cart, at, flare.data(), u32(flare.size()));
    rc |= Cart_PutResourceBytes(cart, infoAt, info.data(), u32(info.size()));
    rc |= Cart_PutResourceBytes(cart, imageAt, image.data(), u32(image.size()));
    if (rc) return -1;
    // Rows are added once all three pieces are placed, so a failed call leaves the list as it was.
    rows->push_back({f.flareId, at, at, GameAddr::LensFlare_Load, GameAddr::Res_FreeLoaded});
    rows->push_back({f.infoId, infoAt, infoAt, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
    rows->push_back({f.imageId, imageAt, imageAt, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
    // A closing row with id 0 and no load or free routine. It carries the end of the image rounded
    // up to 8.
    rows->push_back({0, (end + 7) & ~7u, (end + 7) & ~7u, 0, 0});
    return 0;
}

// With all corners equal, each blend in Cart_SkyTexel returns that same colour. The haze keeps its
// default.
CartSky Cart_FlatSky(s32 id, s32 firstTexture, u32 rgb) {
    CartSky s;
    s.id = id, s.firstTexture = firstTexture;
    s.foot.fill(rgb);
    s.top.fill(rgb);
    return s;
}

namespace {
// Blends the three low bytes one by one and rounds to nearest: 0x00 and 0xFF at one half give 128.
// The top byte comes out 0.
u32 mix(u32 a, u32 b, f32 f) {
    u32 out = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        const f32 v = f32(a >> sh & 0xFF) * (1.0f - f) + f32(b >> sh & 0xFF) * f;
        out |= u32(v + 0.5f) << sh;
    }
    return out;
}
// Point k of the horizon (mod 8): x and z at the walls' distance.
void point(s32 k, s16* x, s16* z) {
    // Odd points are the corners of a square and even points the middles of its sides, so each
    // side is made of two pieces. Masking with 7 lets the last piece close the ring: point 8 is
    // point 0.
    static const s8 kDir[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    *x = s16(kDir[k & 7][0] * kCartSkyHalf);
    *z = s16(kDir[k & 7][1] * kCartSkyHalf);
}

constexpr s32 kSkyPieces = kCartSkyTextures, kTexels = kCartSkyTexels;

// The textures of a sky, placed at `at` with their rows (the blob offset
// of piece p's texture is at + p x its size).
int putSkyTextures(Cart* cart, const CartSky& sky, u32 at, std::vector<CartResource>* rows) {
    // Pieces are placed without gaps, which skyModel and Cart_PutSkies count on when they work out
    // offsets from the piece number.
    for (s32 p = 0; p < kSkyPieces; p++) {
        std::vector<u8> bytes;
        for (s32 j = 0; j < kTexels; j++)
            for (s32 i = 0; i < kTexels; i++) {
                const u32 rgb = Cart_SkyTexel(sky, p, i, j);
                // Scales 0 to 255 down to 0 to 31, rounded to nearest: 255 gives 31 and 128 gives
                // 16. The fields are packed 5-5-5-1 with the last bit set, so each texel is
                // opaque.
                auto five = [&](int sh) { return (u32(rgb >> sh & 0xFF) * 31 + 127) / 255; };
                const u16 texel = u16(five(16) << 11 | five(8) << 6 | five(0) << 1 | 1);
                bytes.push_back(u8(texel >> 8)), bytes.push_back(u8(texel));
            }
        if (Cart_PutResourceBytes(cart, at, bytes.data(), u32(bytes.size())) != 0) return -1;
        rows->push_back({sky.firstTexture + p, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        at += u32(bytes.size());
    }
    return 0;
}

// The model of a sky whose textures lie from texturesAt on.
CartModel skyModel(const CartSky& sky, u32 at, u32 texturesAt) {
    const u32 textureBytes = u32(kTexels * kTexels * 2);
    CartModel m;
    m.id = sky.id;
    m.blobOffset = at;
    m.capturePrim = 1;
    for (s32 i = 0; i < 3; i++) m.baseColour[size_t(i)] = u16(sky.haze >> (16 - 8 * i) & 0xFF);
    for (s32 p = 0; p < kSkyPieces; p++) m.pairs.push_back({u32(sky.firstTexture + p), u32(sky.firstTexture + p)});
    // Texture corner c of a piece: (0, 0), (w, 0), (0, h), (w, h); each
    // piece's four vertices go round it (c 0, 1, 3, 2), for two triangles.
    auto corner = [&](s16 x, s16 y, s16 z, s32 c) {
        // Texture coordinates count 32nds of a texel, so the far edge of a piece is 32 * kTexels.
        // Bit 0 of c selects the right edge and bit 1 the bottom.
        Cart_ModelTexVertex(&m.vertices, x, y, z, s16(c & 1 ? 32 * kTexels : 0), s16(c & 2 ? 32 * kTexels : 0),
                            0xFFFFFFFF);
    };
    for (s32 p = 0; p < 8; p++) {
        s16 x0, z0, x1, z1;
        point(p, &x0, &z0);
        point(p + 1, &x1, &z1);
        // The piece's left side is at point p and its right side at p + 1, with texture row 0 at
        // the top. Cart_SkyTexel blends its colours the same way round.
        corner(x0, kCartSkyHalf, z0, 0), corner(x1, kCartSkyHalf, z1, 1);
        corner(x1, kCartSkyFoot, z1, 3), corner(x0, kCartSkyFoot, z0, 2);
    }
    const s16 h = kCartSkyHalf;
    // The lid is the ninth piece and has to be added last, since the list finds vertices by piece
    // number. Its corners are points 7, 1, 3 and 5, which has to agree with the colours
    // Cart_SkyTexel gives piece 8.
    corner(-h, h, h, 0), corner(h, h, h, 1), corner(h, h, -h, 3), corner(-h, h, -h, 2);
    // The depth is the primitive's (the pass sets it), the z-buffer tests
    // and writes it; nothing culled, no shading; one cycle of the whiteness
    // combine; bilinear filtering of clamped 16-bit pieces.
    std::vector<u32>& l = m.list;
    l = {0xE7000000u, 0u, 0xD9000000u, 0x00000001u, 0xE200001Cu, 0x00552078u, 0xE3000A01u, 0u,
         0xE3000C00u, 0x00080000u, 0xE3001201u, 0x00002000u, 0xE3001001u, 0u, 0xD7000002u, 0xFFFFFFFFu,
         0xFC61FEC3u, 0x11FCFC7Eu, 0xFA000000u, sky.haze << 8 | 0xFF};
    // line is the length of a texel row in 8-byte words, and dxt is 2048 divided by it, rounded
    // up. A row of 32 texels gives 8 and 256.
    const u32 line = u32(kTexels) * 2 / 8, dxt = (2048 + line - 1) / line;
    for (s32 p = 0; p < kSkyPieces; p++) {
        // Loads piece p's texture before drawing it. The address is a blob offset worked out from
        // p, so the nine textures have to lie back to back from texturesAt.
        l.insert(l.end(), {0xFD100000u, texturesAt + u32(p) * textureBytes, 0xF5100000u, 0x07000000u,
                           0xE6000000u, 0u, 0xF3000000u, 0x07000000u | u32(kTexels * kTexels - 1) << 12 | dxt,
                           0xE7000000u, 0u, 0xF5100000u | line << 9, 0x00080200u, 0xF2000000u,
                           u32(kTexels - 1) * 4 << 12 | u32(kTexels - 1) * 4});
        // Four vertices of 16 bytes make 64 a piece, so the lid's start at 512. The two triangles
        // share the diagonal from the first corner to the third.
        l.insert(l.end(), {0x01004008u, u32(p * 64), 0x06000204u, 0x00000406u});
    }
    l.insert(l.end(), {0xDF000000u, 0u});
    return m;
}
}  // namespace

u32 Cart_SkyTexel(const CartSky& sky, s32 piece, s32 i, s32 j) {
    // Dividing by kTexels - 1 makes the first and last texels hit the corner colours exactly. The
    // last column of piece p therefore equals the first column of piece p + 1, and the walls show
    // no seam.
    const f32 u = f32(i) / (kTexels - 1), v = f32(j) / (kTexels - 1);
    if (piece < 8) {
        const u32 top = mix(sky.top[size_t(piece)], sky.top[size_t((piece + 1) & 7)], u);
        const u32 foot = mix(sky.foot[size_t(piece)], sky.foot[size_t((piece + 1) & 7)], u);
        return mix(top, foot, v);
    }
    // The lid from above, u along +x, v along -z: corners 7, 1, 5, 3.
    return mix(mix(sky.top[7], sky.top[1], u), mix(sky.top[5], sky.top[3], u), v);
}

int Cart_PutSkies(Cart* cart, const std::vector<CartSky>& skies, u32 blobOffset, std::vector<CartResource>* rows,
                  u32* end) {
    // Has to equal what putSkyTextures writes for one sky, as the next set is placed this far on.
    const u32 setBytes = u32(kSkyPieces * kTexels * kTexels * 2);
    std::vector<std::pair<s32, u32>> placed;  // first texture, where its set lies
    u32 at = blobOffset;
    for (const CartSky& sky : skies) {
        bool known = false;
        // Skies with the same firstTexture share one set, drawn in the colours of the first of
        // them. Two such skies give one texture set and two models.
        for (const auto& p : placed) known |= p.first == sky.firstTexture;
        if (known) continue;
        if (putSkyTextures(cart, sky, at, rows) != 0) return -1;
        placed.push_back({sky.firstTexture, at});
        at += setBytes;
    }
    // The models follow all the texture sets, each starting where the one before ended. On failure
    // *end is left unwritten, while rows may already hold entries for what was placed.
    for (const CartSky& sky : skies) {
        u32 texturesAt = 0;
        for (const auto& p : placed)
            if (p.first == sky.firstTexture) texturesAt = p.second;
        CartModelLayout layout;
        if (Cart_PutModel(cart, skyModel(sky, at, texturesAt), rows, &layout) != 0) return -1;
        at = layout.end;
    }
    *end = at;
    return 0;
}
