// The end-to-end scenes both backends draw, built into game memory as
// display lists, with the points of the picture a person checked by hand.
#include "tests/port/fast3d/kit/e2e_scenes.h"

#include <cmath>

#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gfx_texkit.h"

namespace {

constexpr u32 kDl = 0x80200000, kMtx = 0x80201000, kVtx = 0x80202000;
constexpr u32 kTex = 0x80203000, kPal = 0x80204000, kSpriteTex = 0x80205000, kObj = 0x80206000;
constexpr u32 kS2dexText = 0x8007D050;

// ---------------------------------------------------------------------------
// Textures, rectangles and S2DEX2 objects.
//
// The picture (screen pixels, top row 0):
// - the whole screen filled with the background colour (fill mode);
// - a 16 x 16 CI4 texture on a quad over x 20..139, y 60..179, 7.5 pixels a
//   texel, point sampled; texel (s, t) has colour index (s + t) & 15 and
//   draws with tile palette 1 (entries 16..31, loaded by G_LOADTLUT);
// - an orange fill rectangle from (170, 20) to (301, 101), both corners
//   included as fill mode draws them;
// - an RGBA16 sprite of 16 x 16 texels through G_OBJ_SPRITE at (200, 80),
//   three pixels a texel (scale field 2 times object matrix 1.5), flipped in
//   s, whose transparent quarter shows the fill rectangle and background
//   beneath it.

constexpr u32 kQuadX = 20, kQuadY = 60, kQuadSize = 120;
constexpr float kQuadTexel = kQuadSize / 16.0f;
constexpr u32 kSpriteX = 200, kSpriteY = 80, kSpriteTexel = 3;

// RGBA 5-5-5-1 values and what the console makes of them.
u16 rgba5551(u32 r, u32 g, u32 b, u32 a) { return u16(r << 11 | g << 6 | b << 1 | a); }
Px expand5551(u16 c) {
    auto ch = [](u32 v) { return int(v * 255 / 31); };
    return {ch((c >> 11) & 31), ch((c >> 6) & 31), ch((c >> 1) & 31), c & 1 ? 255 : 0};
}

const u16 kBackground = rgba5551(4, 8, 12, 1);
const u16 kOrange = rgba5551(31, 16, 0, 1);

// Palette 1 of the CI4 quad: sixteen colours no two alike (blue), each far
// from the next in red and green.
u16 quadPalette(u32 k) { return rgba5551((11 * k) & 31, (7 * k + 5) & 31, 31 - 2 * k, 1); }
u32 quadIndex(u32 s, u32 t) { return (s + t) & 15; }

// The sprite's texels: top-left quarter transparent, top-right green,
// bottom-left blue, bottom-right magenta.
u16 spriteTexel(u32 s, u32 t) {
    if (t < 8) return s < 8 ? rgba5551(31, 31, 31, 0) : rgba5551(0, 31, 0, 1);
    return s < 8 ? rgba5551(0, 0, 31, 1) : rgba5551(31, 0, 31, 1);
}

void putBE16s(u32 at, const std::vector<u16>& v) {
    std::vector<u8> b;
    for (u16 x : v) b.push_back(u8(x >> 8)), b.push_back(u8(x));
    texkit::PutTexBytes(at, b, texkit::TexMarks::BigEndian);
}

}  // namespace

u32 E2eSceneList(void) { return kDl; }

// ---------------------------------------------------------------------------
// Shaded triangles.

// Left half: a red quad. Right half: blue at the bottom shading to white at the top.
void BuildShadedScene(void) {
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutShadedQuads(kDl, kMtx, kVtx, ortho,
                      {{-100, -100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, -100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, 100, 0, 0, 0, {255, 0, 0, 255}},
                       {-100, 100, 0, 0, 0, {255, 0, 0, 255}},
                       {0, -100, 0, 0, 0, {0, 0, 255, 255}},
                       {100, -100, 0, 0, 0, {0, 0, 255, 255}},
                       {100, 100, 0, 0, 0, {255, 255, 255, 255}},
                       {0, 100, 0, 0, 0, {255, 255, 255, 255}}});
}


void BuildAaEdgeScene(void) {
    const float m[4][4] = {{1.0f / 640, 0, 0, 0}, {0, 1.0f / 320, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutShadedQuads(kDl, kMtx, kVtx, m,
                      {{-700, -400, 0, 0, 0, {255, 0, 0, 255}},
                       {3, -400, 0, 0, 0, {255, 0, 0, 255}},
                       {3, 400, 0, 0, 0, {255, 0, 0, 255}},
                       {-700, 400, 0, 0, 0, {255, 0, 0, 255}},
                       {3, -400, 0, 0, 0, {0, 0, 0, 255}},
                       {700, -400, 0, 0, 0, {0, 0, 0, 255}},
                       {700, 400, 0, 0, 0, {0, 0, 0, 255}},
                       {3, 400, 0, 0, 0, {0, 0, 0, 255}}});
}

std::vector<ScenePoint> ShadedScenePoints(void) {
    return {
        {80, 120, {255, 0, 0, 255}, "red quad"},
        {150, 200, {255, 0, 0, 255}, "red quad"},
        {240, 120, {128, 128, 255, 255}, "halfway up the shading"},
        {240, 238, {1, 1, 255, 255}, "bottom of the shading"},
        {240, 1, {254, 254, 255, 255}, "top of the shading"},
        {3, 3, {255, 255, 51, 255}, "the counter's '0' over the picture"},
        {4, 5, {0, 0, 0, 255}, "inside the counter's '0'"},
    };
}

void BuildTexturedScene(void) {
    using namespace texkit;
    // CI4 texels, high nibble first, 8 bytes a row.
    std::vector<u8> ci4;
    for (u32 t = 0; t < 16; t++)
        for (u32 s = 0; s < 16; s += 2) ci4.push_back(u8(quadIndex(s, t) << 4 | quadIndex(s + 1, t)));
    PutTexBytes(kTex, ci4, TexMarks::BigEndian);
    std::vector<u16> pal;
    for (u32 k = 0; k < 16; k++) pal.push_back(quadPalette(k));
    putBE16s(kPal, pal);
    std::vector<u16> sprite;
    for (u32 t = 0; t < 16; t++)
        for (u32 s = 0; s < 16; s++) sprite.push_back(spriteTexel(s, t));
    putBE16s(kSpriteTex, sprite);

    // x and y scaled by 1/128: object x -112..-16 is pixels 20..140
    // (160 + 1.25 x), object y 64..-64 is pixels 60..180 (120 - 0.9375 y).
    const float ortho[4][4] = {{1 / 128.0f, 0, 0, 0}, {0, 1 / 128.0f, 0, 0}, {0, 0, 1 / 128.0f, 0}, {0, 0, 0, 1}};
    GfxPutMatrix(kMtx, ortho, Marks::BigEndian);
    // s and t run over 16 texels (s10.5, halved again by the texture scale 0x8000).
    const s16 st = 16 * 32 * 2;
    GfxPutVertices(kVtx,
                   {{-112, 64, 0, 0, 0, {255, 255, 255, 255}},
                    {-16, 64, 0, st, 0, {255, 255, 255, 255}},
                    {-16, -64, 0, st, st, {255, 255, 255, 255}},
                    {-112, -64, 0, 0, st, {255, 255, 255, 255}}},
                   Marks::BigEndian);

    // uObjTxtr (block load): type, image, tmem, tsize = bytes / 8 - 1.
    GfxPut32(kObj + 0x00, 0x1033, Marks::BigEndian);
    GfxPut32(kObj + 0x04, kSpriteTex, Marks::BigEndian);
    GfxPut16(kObj + 0x08, 0, Marks::BigEndian);
    GfxPut16(kObj + 0x0A, 16 * 16 * 2 / 8 - 1, Marks::BigEndian);
    // uObjSprite: at (20, 10) in object units, scale 2 (u5.10 of 1/2), 16 x 16
    // texels, 4 words a row, TMEM 0, RGBA16, flipped in s.
    const u32 spr = kObj + 0x20;
    GfxPut16(spr + 0x00, u16(20 * 4), Marks::BigEndian);
    GfxPut16(spr + 0x02, 512, Marks::BigEndian);
    GfxPut16(spr + 0x04, 16 << 5, Marks::BigEndian);
    GfxPut16(spr + 0x08, u16(10 * 4), Marks::BigEndian);
    GfxPut16(spr + 0x0A, 512, Marks::BigEndian);
    GfxPut16(spr + 0x0C, 16 << 5, Marks::BigEndian);
    GfxPut16(spr + 0x10, 16 * 2 / 8, Marks::BigEndian);
    GfxPut16(spr + 0x12, 0, Marks::BigEndian);
    PlantBE8(spr + 0x14, kRgba);
    PlantBE8(spr + 0x15, k16b);
    PlantBE8(spr + 0x16, 0);
    PlantBE8(spr + 0x17, 0x01);
    // uObjMtx: A = D = 1.5, X = 170, Y = 65 (so the sprite lands at 200, 80).
    const u32 mtx = kObj + 0x40;
    GfxPut32(mtx + 0x00, 0x18000, Marks::BigEndian);
    GfxPut32(mtx + 0x0C, 0x18000, Marks::BigEndian);
    GfxPut16(mtx + 0x10, 170 * 4, Marks::BigEndian);
    GfxPut16(mtx + 0x12, 65 * 4, Marks::BigEndian);
    GfxPut16(mtx + 0x14, 1024, Marks::BigEndian);
    GfxPut16(mtx + 0x16, 1024, Marks::BigEndian);

    DlBuilder d(kDl);
    // Fill mode: the background, then the orange rectangle.
    CycleType(d, 3);
    d.cmd(0xF7000000, u32(kBackground) << 16 | kBackground);
    FillRect(d, 0, 0, 319, 239);
    d.cmd(0xF7000000, u32(kOrange) << 16 | kOrange);
    FillRect(d, 170, 20, 301, 101);

    // One cycle, point sampled, palette in RGBA16.
    CycleType(d, 0);
    Filter(d, 0);
    TlutMode(d, 2);
    CombineTexel0(d);
    d.texture(0x8000, 0x8000, 0);
    // The palette: 16 entries into TMEM 256 + 16 (palette 1).
    SetTImg(d, kRgba, k16b, 1, kPal);
    SetTile(d, {7, 0, 0, 0, 256 + 16});
    LoadTlut(d, 7, 15);
    // The texels as one block of 16-bit words: 256 nibbles are 64 words.
    SetTImg(d, kCi, k16b, 1, kTex);
    SetTile(d, {7, kCi, k16b, 0, 0});
    LoadBlock(d, 7, 16 * 16 / 4 - 1);
    SetTile(d, {0, kCi, k4b, 1, 0, 1});
    SetTileSize(d, 0, 0, 0, 15 * 4, 15 * 4);
    d.mtx(kMtx, 2 | 4).geometry(0xFFFFFFFF, 0).vtx(4, 0, kVtx).tri2(0, 1, 2, 0, 2, 3);

    // S2DEX2: the object matrix, the sprite's texture, the sprite.
    TlutMode(d, 0);
    d.ucode(kS2dexText).cmd(0xDC170000, mtx).cmd(0x05000000, kObj).cmd(0x02000000, spr).end();
}


// A pixel of the quad in texel (s, t): `at` 0.5 is the texel's centre, 0.15
// lies just inside its left and top edges (where a filtered sample would
// take much of the neighbours).
ScenePoint TexturedQuadPoint(u32 s, u32 t, float at) {
    int x = int(std::floor(kQuadX + (s + at) * kQuadTexel));
    int y = int(std::floor(kQuadY + (t + at) * kQuadTexel));
    // The sample is the pixel's centre: which texel it falls in, counted here.
    u32 ss = u32((x + 0.5f - kQuadX) / kQuadTexel), tt = u32((y + 0.5f - kQuadY) / kQuadTexel);
    return {x, y, expand5551(quadPalette(quadIndex(ss, tt))), "CI4 quad"};
}


Px TexturedSpriteAt(int x, int y) {
    u32 s = 15 - u32(x - int(kSpriteX)) / kSpriteTexel, t = u32(y - int(kSpriteY)) / kSpriteTexel;
    return expand5551(spriteTexel(s, t));
}

Px TexturedQuadColour(u32 k) { return expand5551(quadPalette(k)); }

std::vector<ScenePoint> TexturedScenePoints(void) {
    const Px bg = expand5551(kBackground), orange = expand5551(kOrange);
    std::vector<ScenePoint> points = {
        {5, 230, bg, "background"},
        {319, 0, bg, "background corner"},
        {19, 100, bg, "left of the quad"},
        {140, 100, bg, "right of the quad"},
        {80, 59, bg, "above the quad"},
        {80, 180, bg, "below the quad"},
        {169, 50, bg, "left of the fill"},
        {170, 50, orange, "fill, left column"},
        {301, 50, orange, "fill, right column (included)"},
        {302, 50, bg, "right of the fill"},
        {250, 19, bg, "above the fill"},
        {250, 20, orange, "fill, top row"},
        {180, 101, orange, "fill, bottom row (included)"},
        {180, 102, bg, "below the fill"},
        {212, 92, TexturedSpriteAt(212, 92), "sprite, green quarter"},
        {212, 116, TexturedSpriteAt(212, 116), "sprite, magenta quarter"},
        {236, 116, TexturedSpriteAt(236, 116), "sprite, blue quarter"},
        {200, 92, TexturedSpriteAt(200, 92), "sprite, left column"},
        {199, 92, orange, "left of the sprite, over the fill"},
        {212, 80, TexturedSpriteAt(212, 80), "sprite, top row"},
        {212, 79, orange, "above the sprite"},
        {247, 116, TexturedSpriteAt(247, 116), "sprite, right column"},
        {248, 116, bg, "right of the sprite"},
        {212, 127, TexturedSpriteAt(212, 127), "sprite, bottom row"},
        {212, 128, bg, "below the sprite"},
        {236, 92, orange, "transparent quarter over the fill"},
        {236, 103, bg, "transparent quarter over the background"},
    };
    for (u32 s : {0u, 1u, 2u, 7u, 15u})
        for (u32 t : {0u, 1u, 9u, 15u}) points.push_back(TexturedQuadPoint(s, t, 0.5f));
    for (u32 s : {1u, 2u, 8u}) points.push_back(TexturedQuadPoint(s, 3, 0.15f));
    return points;
}
