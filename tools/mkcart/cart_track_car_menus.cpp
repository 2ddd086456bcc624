// The track menu's and the car select's synthetic data (see
// cart_track_car_menus.h).
#include "tools/mkcart/cart_track_car_menus.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game_addr.h"
#include "tools/mkcart/car_stats.h"
#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_ui.h"

namespace {

enum : s32 {
    kTrackLayoutA = 70328,
    kTrackLayoutB = 70329,
    kCarLayoutA = 70330,
    kCarLayoutB = 70331,
    kTrackPicBase = 70352,
    kTrackNameBase = 70365,
    kCarPicFirst = 70512,
    kCarPicLast = 70537,
    kCarFrameBase = 70918,
    kWheelModel = 18000,
    kWheelTexture = 18001,
    kWheelPalette = 18002,
    kBodyModelBase = 32000,
};

u16 Texel(u32 r, u32 g, u32 b) { return u16((r & 31) << 11 | (g & 31) << 6 | (b & 31) << 1 | 1); }

CartBytes Texels(s32 w, s32 h, u16 texel) {
    CartBytes b(size_t(w) * size_t(h) * 2);
    for (size_t i = 0; i < b.size(); i += 2) b[i] = u8(texel >> 8), b[i + 1] = u8(texel);
    return b;
}

u32 F(f32 v) {
    u32 u;
    memcpy(&u, &v, 4);
    return u;
}

// A background element on the small white texture.
CartUiElem White(s32 id, f32 x, f32 y, u8 append) {
    return {id, 2, kCartMenuWhiteTex, 0, x, y, 0, 0, 1, 1, 0, append, 0, 0, 0, 0, 0};
}
CartUiElem Full(s32 texId) { return {1, 2, texId, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}; }

// A layout pair: the texture list (the full-screen picture and the white
// one) and the elements.
void Layout(std::vector<CartUiResource>* res, s32 a, s32 b, s32 fullTex, std::vector<CartUiElem> elems) {
    res->push_back({a, Cart_UiTexFile({{2, fullTex, 320, 240, 0, 2}, {2, kCartMenuWhiteTex, 8, 8, 0, 2}})});
    elems.insert(elems.begin(), Full(fullTex));
    res->push_back({b, Cart_UiElemFile(elems)});
}

struct Writer {
    Cart* cart;
    int rc = 0;
    void w32(u32 addr, u32 v) { rc |= Cart_PutData32(cart, addr, v); }
    void f32at(u32 addr, f32 v) { w32(addr, F(v)); }
    void bytes(u32 addr, const void* p, u32 n) { rc |= Cart_PutData(cart, addr, p, n); }
    // One element record (72 bytes) as a background template.
    void elem(u32 addr, const CartUiElem& e) {
        CartBytes b = Cart_UiElemFile({e});
        bytes(addr, b.data(), u32(b.size()));
    }
};

}  // namespace

CartModel Cart_WheelModel(s32 id, u32 at, s32 textureId, s32 paletteId) {
    const s32 n = 32;
    CartModelTexture texture{textureId, at, CartBytes(size_t(n * n), u8(kCartWheelTyre))};
    for (s32 j = 0; j < n; j++)
        for (s32 i = 0; i < n; i++) {
            const f32 dx = f32(i) - 15.5f, dy = f32(j) - 15.5f;
            u8 index = kCartWheelTyre;
            if (dx * dx + dy * dy < 81.0f)
                index = kCartWheelHub;
            else if (i < 4 && j % 4 < 2)
                index = kCartWheelTread;
            texture.bytes[size_t(j * n + i)] = index;
        }
    CartModelTexture palette{paletteId, at + u32(n * n), CartBytes(512, 0)};
    for (u32 k = 0; k < 256; k++) {
        const u16 c = k == kCartWheelHub ? kCartWheelHubTexel : k == kCartWheelTread ? kCartWheelTreadTexel
                                                                                        : kCartWheelTyreTexel;
        palette.bytes[2 * k] = u8(c >> 8), palette.bytes[2 * k + 1] = u8(c);
    }
    CartModel m;
    m.id = id;
    m.blobOffset = at + u32(n * n) + 512;
    m.pairs = {{u32(textureId), u32(textureId)}, {u32(paletteId), u32(paletteId)}};
    m.textures = {texture, palette};
    // An octagonal tyre round the axle (z), its sides the texture's disc
    // (the hub in the middle), its tread the texture's left band; each face
    // wound counter-clockwise seen from outside (the draw culls back faces).
    const f32 r = kCartWheelRadius, hw = kCartWheelHalfWidth;
    auto ring = [&](s32 k, f32* x, f32* y) {
        const f32 a = 3.14159265f * (f32(k) + 0.5f) / 4.0f;
        *x = std::cos(a), *y = std::sin(a);
    };
    std::vector<u32>& l = m.list;
    auto vtx = [&](f32 x, f32 y, f32 z, f32 u, f32 v) {
        Cart_ModelTexVertex(&m.vertices, s16(std::lround(x)), s16(std::lround(y)), s16(std::lround(z)),
                            s16(std::lround(32 * u)), s16(std::lround(32 * v)), 0xFFFFFFFF);
    };
    // The two sides: a fan of six triangles over the eight rim points.
    for (s32 side = 0; side < 2; side++) {
        const u32 first = u32(m.vertices.size() / 16);
        for (s32 k = 0; k < 8; k++) {
            f32 x, y;
            ring(side ? 7 - k : k, &x, &y);
            vtx(r * x, r * y, side ? -hw : hw, 16 + 15.5f * x, 16 - 15.5f * y);
        }
        l.insert(l.end(), {0x01008010u, first * 16});
        for (u32 t = 1; t <= 5; t += 2)
            l.insert(l.end(), {0x06000000u | (2 * t) << 8 | 2 * (t + 1), (2 * (t + 1)) << 8 | 2 * (t + 2)});
    }
    // The tread: eight quads, each (k, +), (k, -), (k + 1, -), (k + 1, +).
    for (s32 k = 0; k < 8; k += 2) {
        const u32 first = u32(m.vertices.size() / 16);
        for (s32 q = 0; q < 2; q++) {
            f32 x0, y0, x1, y1;
            ring(k + q, &x0, &y0);
            ring(k + q + 1, &x1, &y1);
            vtx(r * x0, r * y0, hw, 0, 0), vtx(r * x0, r * y0, -hw, 4, 0);
            vtx(r * x1, r * y1, -hw, 4, 8), vtx(r * x1, r * y1, hw, 0, 8);
        }
        l.insert(l.end(), {0x01008010u, first * 16, 0x06000204u, 0x00000406u, 0x06080A0Cu, 0x00080C0Eu});
    }
    l.insert(l.end(), {0xDF000000u, 0u});
    return m;
}

u16 Cart_TrackPicTexel(s32 track) { return Texel(u32(2 * track + 4), u32(28 - 2 * track), 8); }
u16 Cart_TrackNameTexel(s32 track) { return Texel(u32(28 - 2 * track), 8, u32(2 * track + 4)); }
u16 Cart_CarPicTexel(s32 picture) {
    s32 k = picture - kCarPicFirst;
    return Texel(u32(k), u32(31 - k), u32(k * 5));
}

void Cart_TrackCarMenuRows(CartBootData* boot) {
    if (boot->modes.size() < 25) boot->modes.resize(25);
    // Slots: up, down, left, right, B, A, Start, update, enter; the stick's
    // left and right step through the tracks and the cars.
    boot->modes[23] = CartModeRow{{0, 0, GameAddr::Menu_Prev, GameAddr::Menu_Next, GameAddr::TrackMenu_Back,
                                   GameAddr::Menu_ConfirmTrackSelect, 0, 0, GameAddr::TrackMenu_Show}};
    boot->modes[24] =
        CartModeRow{{0, 0, GameAddr::CarSelect_Prev, GameAddr::CarSelect_Next, GameAddr::CarSelect_Back,
                     GameAddr::CarSelect_Confirm, 0, GameAddr::CarSelect_Update, GameAddr::Menu_InitPlayerViews}};
    boot->types.push_back({24, 0, GameAddr::ObjAdd_Update, GameAddr::ObjRemove_Update, GameAddr::CarObj_Update,
                           GameAddr::CarObj_Draw});
}

int Cart_PutTrackCarMenus(Cart* cart, const CartTrackCarMenus& d, std::vector<CartResource>* rows) {
    Writer w{cart};
    std::vector<CartUiResource> res;

    // Track menu: boxes 63 (circuit), 180 (arena), 181 (team), its second
    // background 157, the lock 5, the arrows 159 and 160, the extra 158.
    Layout(&res, kTrackLayoutA, kTrackLayoutB, kCartMenuFullTexBase,
           {White(63, 200, 120, 0), White(180, 200, 150, 0), White(181, 200, 180, 0), White(157, 0, 200, 0),
            White(5, -1000, 103, 0), White(159, 197, 73, 0), White(160, 289, 73, 0), White(158, 0, 230, 0)});
    // Car select, one player: the stat bars 6-9, the arrows 10 and 11, the panel 143.
    Layout(&res, kCarLayoutA, kCarLayoutB, kCartMenuFullTexBase + 1,
           {White(6, 20, 150, 1), White(7, 20, 160, 1), White(8, 20, 170, 1), White(9, 20, 180, 1),
            White(10, 197, 78, 1), White(11, 289, 78, 1), White(143, 100, 60, 0)});
    // Car select, 2-4 players: the not-ready markers shown, the ready ones not.
    for (s32 n = 2; n <= 4; n++) {
        std::vector<CartUiElem> e;
        for (s32 p = 0; p < n; p++) {
            e.push_back(White(kCartNotReadyBase + p, f32(40 + 60 * p), 200, 1));
            e.push_back(White(kCartNotReadyBase + 4 + p, f32(40 + 60 * p), 210, 0));
        }
        s32 base = kCartCarMultiLayoutBase + 2 * (n - 2);
        Layout(&res, base, base + 1, kCartMenuFullTexBase + n, e);
        w.w32(GameAddr::kCarSelectLayouts + 8 * u32(n - 2), u32(base));
        w.w32(GameAddr::kCarSelectLayouts + 8 * u32(n - 2) + 4, u32(base + 1));
    }
    for (s32 k = 0; k < 5; k++) {
        u32 c = k == 0 ? d.trackMenuColour : d.carSelectColour[k - 1];
        CartBytes texels = Cart_UiSolidTexels(320, 240, 2, c);
        // The screen is drawn over the previews: the one player's car select
        // is see-through where its preview turns.
        if (k == 1) {
            for (s32 y = kCartCarPreviewWindowY; y < kCartCarPreviewWindowY + kCartCarPreviewWindowH; y++)
                for (s32 x = kCartCarPreviewWindowX; x < kCartCarPreviewWindowX + kCartCarPreviewWindowW; x++)
                    texels[2 * size_t(320 * y + x)] = texels[2 * size_t(320 * y + x) + 1] = 0;
        }
        res.push_back({kCartMenuFullTexBase + k, texels});
    }
    res.push_back({kCartMenuWhiteTex, Cart_UiSolidTexels(8, 8, 2, 0xFFFFFFFFu)});
    res.push_back({kCartTrackPicRecord, Cart_UiTexRecord({2, 0, kCartTrackPicSide, kCartTrackPicSide, 0, 2})});
    res.push_back({kCartTrackNameRecord, Cart_UiTexRecord({2, 0, 32, 8, 0, 2})});
    res.push_back({kCartCarPicRecord, Cart_UiTexRecord({2, 0, 16, 16, 0, 2})});
    res.push_back({kCartCarFrameRecord, Cart_UiTexRecord({2, 0, 32, 16, 0, 2})});
    for (s32 t = 0; d.sharedPictures && t < 12; t++)
        res.push_back({kTrackPicBase + t, Texels(16, 16, Cart_TrackPicTexel(t))});
    for (s32 t = 0; d.sharedPictures && t < 12; t++)
        res.push_back({kTrackNameBase + t, Texels(32, 8, Cart_TrackNameTexel(t))});
    for (s32 p = kCarPicFirst; p <= kCarPicLast; p++)
        if (d.sharedPictures || p < 70525 || p > 70536) res.push_back({p, Texels(16, 16, Cart_CarPicTexel(p))});
    for (s32 n = 1; n <= 4; n++) res.push_back({kCarFrameBase + n, Cart_UiSolidTexels(32, 16, 2, 0x808080FFu)});

    u32 at = d.blobOffset;
    for (const CartUiResource& r : res) {
        w.rc |= Cart_PutResourceBytes(cart, at, r.bytes.data(), u32(r.bytes.size()));
        rows->push_back({r.id, at, at, GameAddr::Res_LoadAlloc, GameAddr::Res_FreeLoaded});
        at += (u32(r.bytes.size()) + 7) & ~7u;
    }
    // A body model per car type whose first command is the primitive colour
    // the preview rewrites, and the shared wheel model.
    for (s32 t = 0; d.bodyModels && t < 24; t++) {
        CartModel m{kBodyModelBase + t, at, {0xFA000000u, 0xFFFFFFFFu, 0xDF000000u, 0}, {}, {}, {}, 1, {}};
        CartModelLayout l{};
        w.rc |= Cart_PutModel(cart, m, rows, &l);
        at = (l.end + 7) & ~7u;
    }
    // The wheels' draw loads the model's two texture pairs, an 8-bit
    // colour-indexed texture (32 x 32) and its 256-colour palette, then
    // draws the model: Cart_WheelModel.
    CartModel wheel = Cart_WheelModel(kWheelModel, at, kWheelTexture, kWheelPalette);
    CartModelLayout l{};
    w.rc |= Cart_PutModel(cart, wheel, rows, &l);
    at = (l.end + 7) & ~7u;
    if (d.carStats && at > CartCarStats{}.blobOffset) return -1;
    rows->push_back({-1, at, at, 0, 0});
    if (d.carStats) {
        CartCarStats stats;
        stats.types = 24;  // each type its own record, naming its own type
        w.rc |= Cart_PutCarStats(cart, stats, rows);
    }

    // Cups and the general order (CupEntry rows: track, kind, points, places).
    u32 lists = d.dataAt;
    for (s32 c = 0; d.cups && c < 4; c++) {
        u32 list = lists + 0xC0 * u32(c);
        w.w32(GameAddr::gCupEntries + 4 * u32(c), list);
        w.w32(GameAddr::gCupEntryCount + 4 * u32(c), u32(d.cupCount[c]));
        for (s32 i = 0; i < 12; i++) w.w32(list + 16 * u32(i), u32(d.cupRaces[c][i]));
    }
    for (s32 i = 0; i < 12; i++) w.w32(GameAddr::kTrackOrder + 16 * u32(i), u32(d.trackOrder[i]));
    w.w32(GameAddr::gTrackRecordsBox, 1);
    // The pictures' template and their element ids, texture records and places.
    w.elem(GameAddr::kTrackPicTemplate, {0, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    const u32 pic[4] = {302, u32(kCartTrackPicRecord), F(40), F(60)};
    const u32 name[4] = {303, u32(kCartTrackNameRecord), F(40), F(180)};
    for (u32 i = 0; i < 4; i++) {
        w.w32(GameAddr::kTrackPicPlace + 4 * i, pic[i]);
        w.w32(GameAddr::kTrackNamePlace + 4 * i, name[i]);
    }
    w.w32(GameAddr::kTrackMenuExtraId, 158);
    w.w32(GameAddr::kTrackMenuExtraKind, 2);

    // Car select: the backgrounds' records, the row-6 text, the panel sound.
    w.elem(GameAddr::kCarPictureBg, {60, 2, 0, kCartCarPicRecord, 200, 40, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    w.elem(GameAddr::kCarFrameBg, {59, 2, 0, kCartCarFrameRecord, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    w.elem(GameAddr::kCarFrameBgMulti, {59, 2, 0, kCartCarFrameRecord, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    const char row6[] = "HOLD Z FOR CAR INFO";
    w.bytes(GameAddr::kCarSelectRow6, row6, sizeof row6);
    w.f32at(GameAddr::kCarSpinSpring, -40.0f);
    for (u32 i = 0; i < 3; i++) {
        w.f32at(GameAddr::kMenuPanelSoundPos + 4 * i, 0);
        w.f32at(GameAddr::kMenuPanelSoundVel + 4 * i, 0);
    }
    // Previews: positions per players (x spread by slot), poses (identity),
    // word 7 per slot; the ready pairs per players.
    u32 tables = d.dataAt + 0x300;
    for (s32 n = 1; n <= 4; n++) {
        u32 pos = tables + 0x40 * u32(n - 1);
        w.w32(GameAddr::kCarPreviewPos + 4 * u32(n - 1), pos);
        for (s32 s = 0; s < 4; s++) {
            w.f32at(pos + 12 * u32(s), d.previewScale * f32(2 * s - n + 1));
            w.f32at(pos + 12 * u32(s) + 4, d.previewScale * -0.5f);
            w.f32at(pos + 12 * u32(s) + 8, d.previewScale * -6.0f);
        }
        u32 words = tables + 0x100 + 0x10 * u32(n - 1);
        w.w32(GameAddr::kCarPreviewPoseWord + 4 * u32(n - 1), words);
        for (s32 s = 0; s < 4; s++) w.f32at(words + 4 * u32(s), 0.0f);
    }
    // Each slot's starting pose: all nine words of the identity, so that
    // the copy the car select makes reads no byte the cart left out.
    for (s32 s = 0; s < 4; s++)
        for (s32 k = 0; k < 9; k++) w.f32at(GameAddr::kCarPreviewPoseInit + 36 * u32(s) + 4 * u32(k), k % 4 == 0 ? 1.0f : 0.0f);
    for (s32 n = 2; n <= 4; n++) {
        u32 pairs = tables + 0x200 + 0x20 * u32(n - 2);
        w.w32(GameAddr::kCarReadyPairs + 4 * u32(n - 2), pairs);
        for (s32 p = 0; p < n; p++) {
            w.w32(pairs + 8 * u32(p), u32(kCartNotReadyBase + p));
            w.w32(pairs + 8 * u32(p) + 4, u32(kCartNotReadyBase + 4 + p));
        }
    }
    // The information texts: "INFO E LINE R" per entry and line.
    for (u32 e = 0; e < 13; e++)
        for (u32 r = 0; r < 6; r++) {
            char line[16] = {};
            snprintf(line, sizeof line, "INFO %u LINE %u", e, r);
            w.bytes(GameAddr::kCarInfoTexts + 96 * e + 16 * r, line, 16);
        }
    return w.rc ? -1 : 0;
}
