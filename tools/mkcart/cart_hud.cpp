// The synthetic race HUD (see cart_hud.h).
#include "tools/mkcart/cart_hud.h"

#include <cstring>

#include "game/core/ui.h"
#include "game_addr.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/dataseg.h"

namespace {
// The texts' character map and widths, in data-segment RAM nothing else uses.
constexpr u32 kFontData = 0x800AC000u;
const char kGlyphs[] = "0123456789:-/. ";  // the space a clear cell
constexpr s32 kGlyphW = 4, kGlyphH = 8;
constexpr s32 kLapRowBgW = 2;  // the marks of the lap rows 2 and 3
// A character the map lacks (the race flow's letters) is drawn as glyph 49
// with its width: the widths and the texture run that far.
constexpr u32 kFontGlyphs = kUiFallbackGlyph + 1;
// The texture's strip: the glyphs, clear cells up to the fallback glyph,
// then the fallback in a colour of its own that no check counts.
const std::string kStrip = std::string(kGlyphs) + std::string(kUiFallbackGlyph - (sizeof kGlyphs - 1), ' ') + '\x7F';

// The HUD's pictures: solid textures, each with its record at + 100.
constexpr s32 frameTex = 70214, warnTex = 70215, barTex = 70216, diagramTex = 70217, overlayTex = 70218,
              popTex = 70219, lapRowTex = 70209;

int putText(Cart* c, u32 at, const char* s) { return Cart_PutData(c, at, s, u32(strlen(s) + 1)); }

CartUiElem bgElem(s32 id, s32 tex, s32 texRecord, f32 x, f32 y, u8 append, u32 callback, u8 arg) {
    return CartUiElem{id, 2, tex, texRecord, x, y, 0, 0, 1, 1, 0, append, 0, 0, 0, callback, arg};
}
CartUiText text(s32 id, s16 x, s16 y, u8 append, u32 callback, u8 arg) {
    return CartUiText{id, kCartHudFontTex, kCartHudFont, x, y, 0, append, callback, arg};
}
// The split-screen pair of that many players (see cart_hud.h): the race
// flow's and the pause's rows and pictures as in the one-player pair, then
// each view's own items at their place within the view. The pictures'
// textures are the one-player pair's.
void ViewLayouts(s32 players, std::vector<CartUiResource>* res) {
    auto a = [](u32 addr) { return addr; };
    std::vector<CartUiText> texts;
    std::vector<CartUiElem> elems;
    const bool two = players == 2;
    for (s32 p = 0; p < players; p++) {
        const CartHudView v = Cart_HudView(players, p);
        const s16 x = s16(v.x), top = s16(v.y + kCartHudViewTopY), second = s16(v.y + kCartHudViewSecondY);
        const u8 arg = u8(p);
        auto id = [p](s32 own, s32 item) { return p == 0 ? own : kCartHudViewText + 10 * (p - 1) + item; };
        // The speed is centred on the view's middle by its callback.
        texts.push_back(text(id(kCartHudSpeedText, kCartHudViewSpeed), s16(x + v.w / 2 - 10), top, 1,
                             a(GameAddr::Hud_DrawSpeed), arg));
        texts.push_back(text(id(kCartHudPlaceText, kCartHudViewPlace), s16(x + 8), top, 1,
                             a(GameAddr::Hud_FormatPosition), arg));
        texts.push_back(text(id(kCartHudCarsLeftText, kCartHudViewCarsLeft), s16(x + 40), top, 1,
                             a(GameAddr::Hud_FormatCarsLeft), arg));
        texts.push_back(text(id(kCartHudScoreText, kCartHudViewScore), s16(x + 8), second, 1,
                             a(GameAddr::Hud_UpdateScoreCounter), arg));
        texts.push_back(text(kCartHudPopText + 10 * p, s16(x + 36), second, 0, 0, 0));
        texts.push_back(text(id(kCartHudBombText, kCartHudViewBomb), s16(x + 64), second, 1,
                             a(GameAddr::Hud_UpdateCountdown), arg));
        const s16 bestX = s16(two ? kCartHudTimesX : x + 100), bestY = s16(two ? v.y + kCartHudBestLapY : top);
        texts.push_back(text(id(kCartHudBestLapText, kCartHudViewBestLap), bestX, bestY, 1,
                             a(GameAddr::Hud_FormatLapTime), arg));
        elems.push_back(bgElem(kCartHudPopBack + 10 * p, popTex, popTex + 100, f32(x + 34), f32(second - 2), 0, 0, 0));
        const f32 barX = f32(x + kCartHudViewBarX), barY = f32(v.y + kCartHudViewBarY);
        elems.push_back(bgElem(52 + p, frameTex, frameTex + 100, barX - 2, barY - 2, 1, 0, 0));
        elems.push_back(bgElem(p == 0 ? kCartHudBar : 41 + p, barTex, barTex + 100, barX, barY, 1,
                               GameAddr::Hud_UpdateHealthBar, arg));
        if (!two) continue;
        // Two players: the warning frames (54 + p: with three or four the
        // game blinks no bar, and the frames of players 2 and 3 take those
        // ids), the damage diagram with its overlays, the racer timer and
        // the lap rows.
        elems.push_back(bgElem(54 + p, warnTex, warnTex + 100, barX - 2, barY - 2, 0, 0, 0));
        const f32 diagramY = f32(v.y + 40);
        elems.push_back(bgElem(p == 0 ? kCartHudDiagram : 45, diagramTex, diagramTex + 100, 296, diagramY, 1,
                               GameAddr::Hud_UpdateBlinkElements, arg));
        for (s32 i = 0; i < 20; i++)
            elems.push_back(bgElem(300 + 20 * p + i, overlayTex, overlayTex + 100, 298, diagramY + 2, 0, 0, 0));
        texts.push_back(text(kCartHudRacerTimerText + p, kCartHudSpeedX, second, 1,
                             a(GameAddr::Hud_UpdateRacerTimers), arg));
        for (s16 r = 0; r < 3; r++) {
            const s16 y = s16(v.y + kCartHudLapY + kCartHudLapStep * r);
            const u8 shown = r == 0;
            const s32 row = p == 0 ? kCartHudLapText + r : kCartHudViewText + kCartHudViewLap + r;
            const s32 label = p == 0 ? kCartHudLapLabel + r : kCartHudViewLapLabel + r;
            texts.push_back(text(row, kCartHudTimesX, y, shown, shown ? a(GameAddr::Hud_UpdateLapTimes) : 0, arg));
            texts.push_back(text(label, kCartHudTimesX - 12, y, shown, 0, 0));
        }
    }
    // Three and four players: the team game's carrier markers (the game
    // moves each into place when its flag is taken), the diagram overlays'
    // picture; with one or two players those ids are the overlays'.
    if (!two)
        for (s32 id : {kCartHudCarrierMarker0, kCartHudCarrierMarker1})
            elems.push_back(bgElem(id, overlayTex, overlayTex + 100, 0, 0, 0, 0, 0));
    // The marks of lap rows 2 and 3 are one pair for both players' rows.
    if (two)
        for (s32 r = 0; r < 2; r++)
            elems.push_back(bgElem(170 + r, lapRowTex, lapRowTex + 100, f32(kCartHudTimesX - 16),
                                   f32(kCartHudLapY + kCartHudLapStep * (r + 1)), 0, 0, 0));
    // The race time and the team scores: once, in the first view.
    texts.push_back(text(kCartHudRaceTimeText, s16(two ? kCartHudTimesX : 100), s16(two ? kCartHudTopY : 24), 1,
                         a(GameAddr::Hud_UpdateRaceTime), 0));
    const s16 teamY = 40;
    texts.push_back(text(kCartHudTeamScoreText, 100, teamY, 1, a(GameAddr::Hud_FormatTeamScores), 0));
    texts.push_back(text(kCartHudSeparatorText, 116, teamY, 1, a(GameAddr::Hud_ShowSlash), 0));
    texts.push_back(text(kCartHudTeamScoreText + 1, 128, teamY, 1, 0, 0));
    Cart_RaceFlowRaceTexts(&texts);
    Cart_RaceFlowPauseTexts(&texts);
    std::vector<CartUiResource> shared;  // already among the one-player pair's
    Cart_RaceFlowRaceElems(&elems, &shared);
    const s32 views = 2 * (players - 2);
    res->push_back({kCartHudViewTexts + views, Cart_UiTextFile(texts)});
    res->push_back({kCartHudViewElems + views, Cart_UiElemFile(elems)});
}
}  // namespace

std::vector<CartUiTextPair> Cart_HudTextPairs(void) {
    using namespace GameAddr;
    std::vector<CartUiTextPair> t = {
        {kCartHudSpeedText, gHudSpeedText},        {kCartHudPlaceText, gHudPlaceText},
        {kCartHudCarsLeftText, gHudCarsLeftText},  {kCartHudRaceTimeText, gHudRaceTimeText},
        {kCartHudBestLapText, gHudBestLapText},    {kCartHudRacerTimerText, gHudRacerTimerText},
        {kCartHudScoreText, gHudScoreText},        {kCartHudSeparatorText, gHudSeparatorText},
        {kCartHudPopText, gHudGainText},           {kCartHudTeamScoreText, gHudTeamScoreText},
        {kCartHudTeamScoreText + 1, gHudTeamScoreText + 6}, {kCartHudBombText, gHudBombText},
    };
    // Player 0's three lap rows: each row's time and its label.
    for (u32 r = 0; r < 3; r++) {
        t.push_back({kCartHudLapText + s32(r), gHudLapText + 9 * r});
        t.push_back({kCartHudLapLabel + s32(r), gHudLapLabel + 3 * r});
    }
    // Players 1-3's numbers in their views; the fuse is one text for every
    // view. Player 1's lap rows and racer timer (the game keeps those for
    // two players).
    for (u32 p = 1; p < 4; p++) {
        const s32 id = kCartHudViewText + 10 * s32(p - 1);
        t.push_back({id + kCartHudViewSpeed, gHudSpeedText + 4 * p});
        t.push_back({id + kCartHudViewPlace, gHudPlaceText + 3 * p});
        t.push_back({id + kCartHudViewCarsLeft, gHudCarsLeftText + 5 * p});
        t.push_back({id + kCartHudViewScore, gHudScoreText + 5 * p});
        t.push_back({id + kCartHudViewBestLap, gHudBestLapText + 9 * p});
        t.push_back({id + kCartHudViewBomb, gHudBombText});
        t.push_back({kCartHudPopText + 10 * s32(p), gHudGainText + 5 * p});
    }
    for (u32 r = 0; r < 3; r++) {
        t.push_back({kCartHudViewText + kCartHudViewLap + s32(r), gHudLapText + 27 + 9 * r});
        t.push_back({kCartHudViewLapLabel + s32(r), gHudLapLabel + 9 + 3 * r});
    }
    t.push_back({kCartHudRacerTimerText + 1, gHudRacerTimerText + 3});
    return t;
}

CartHudView Cart_HudView(s32 players, s32 p) {
    if (players == 2) return {0, 120 * p, 320, 120};
    return {160 * (p % 2), 120 * (p / 2), 160, 120};
}

// Each marker's colour is its own on the demo's screens: none is grey (the
// course intro's names are greys), so a check that finds a marker by its
// colour finds that marker.
u32 Cart_HudMarkerColour(s32 k) {
    static const u32 colours[15] = {0xFF2020FFu, 0x20FF20FFu, 0x2020FFFFu, 0xFFFF20FFu, 0xFF20FFFFu,
                                    0x20FFFFFFu, 0xFF8020FFu, 0x8020FFFFu, 0x20FF80FFu, 0xFF2080FFu,
                                    0x80FF20FFu, 0x2080FFFFu, 0x60E0A0FFu, 0x804020FFu, 0x208040FFu};
    return colours[k % 15];
}

u32 Cart_HudMapColour(s32 x) { return (u32(x * 4) << 24) | 0x0040A0FFu; }

int Cart_PutHud(Cart* cart) {
    int r = 0;
    // Every race game loads the same pair (the attract race's pair is the
    // front end's title).
    for (u32 a = 0x8007F1E8u; a <= 0x8007F20Cu; a += 4) r |= Cart_PutData32(cart, a, u32(kCartHudElems));
    for (u32 a : {0x8007F1F0u, 0x8007F1F4u, 0x8007F1FCu, 0x8007F208u, 0x8007F20Cu})
        r |= Cart_PutData32(cart, a, u32(kCartHudTexts));
    // The multiplayer games: entry 4 players + game kind, each player
    // count's split-screen pair.
    for (u32 i = 8; i < 20; i++) {
        const s32 views = 2 * (s32(i / 4) - 2);
        r |= Cart_PutData32(cart, 0x8007F238u + 4 * i, u32(kCartHudViewTexts + views));
        r |= Cart_PutData32(cart, 0x8007F208u + 4 * i, u32(kCartHudViewElems + views));
    }
    // Formats.
    r |= putText(cart, 0x800B81A0u, "%2d");
    r |= putText(cart, 0x800B8230u, "%1d");
    r |= putText(cart, 0x800B8238u, "%3d");
    r |= putText(cart, 0x800B8184u, "%d");
    r |= putText(cart, 0x800B81C4u, "%d");
    r |= putText(cart, 0x800B8270u, "%1d:%2d:%3d");
    r |= putText(cart, 0x800B827Cu, "%2d:%2d:%3d");
    // The separator: a space whose second character the HUD turns to "/"
    // once shown, and the end of the text after it.
    r |= Cart_PutData(cart, GameAddr::gHudSeparatorText, " \0\0", 3);
    // The texts the HUD formats into as the race runs start empty: a text
    // element of the HUD shows its buffer before the first number is put in
    // (the place, speed, cars left and team scores of every view).
    {
        const u8 empty[24] = {};
        r |= Cart_PutData(cart, GameAddr::gHudPlaceText, empty, 4 * 3);
        r |= Cart_PutData(cart, GameAddr::gHudSpeedText, empty, 4 * 4);
        r |= Cart_PutData(cart, GameAddr::gHudCarsLeftText, empty, 4 * 5);
        r |= Cart_PutData(cart, GameAddr::gHudTeamScoreText, empty, 2 * 6);
    }
    // Positions, units, thresholds and spans.
    r |= Cart_PutDataF32(cart, GameAddr::kHudSpeedCentreX, 160.0f);
    const f32 centres[4] = {80.0f, 240.0f, 80.0f, 240.0f};
    for (u32 p = 0; p < 4; p++) r |= Cart_PutDataF32(cart, GameAddr::kHudSpeedCentreX4 + 4 * p, centres[p]);
    const f32 bomb2[4] = {150.0f, 10.0f, 150.0f, 130.0f};
    for (u32 i = 0; i < 4; i++) r |= Cart_PutDataF32(cart, GameAddr::kHudBombIconPos2 + 4 * i, bomb2[i]);
    const f32 bomb4[8] = {70.0f, 10.0f, 230.0f, 10.0f, 70.0f, 130.0f, 230.0f, 130.0f};
    for (u32 i = 0; i < 8; i++) r |= Cart_PutDataF32(cart, GameAddr::kHudBombIconPos4 + 4 * i, bomb4[i]);
    r |= Cart_PutDataF64(cart, GameAddr::kHudFuseSecondsPerNs, 1e-9);
    r |= Cart_PutDataF64(cart, GameAddr::kHudGateCapTest, 99e9);
    r |= Cart_PutDataF64(cart, GameAddr::kHudGateCap, 99e9);
    r |= Cart_PutDataF64(cart, GameAddr::kHudRacerBlinkLimit, 5e9);
    r |= Cart_PutData64(cart, GameAddr::kHudDrainUnit, 10000000ull);
    r |= Cart_PutData32(cart, GameAddr::kHudHeavyHit, 50);
    for (u32 i = 0; i < 40; i++) r |= Cart_PutData32(cart, GameAddr::kHudZoneOverlays + 4 * i, 300 + i);
    r |= Cart_PutDataF64(cart, GameAddr::kHudBlinkNsPerSecond, 1e9);
    r |= Cart_PutDataF64(cart, GameAddr::kHudOverlayHideShift, 400.0);
    r |= Cart_PutDataF64(cart, GameAddr::kHudOverlayBlinkPeriod, 1e8);
    r |= Cart_PutData64(cart, GameAddr::kHudRollUnit, 5000000ull);
    for (u32 p = 0; p < 4; p++) {
        r |= Cart_PutData32(cart, GameAddr::kHudPopTextIds + 4 * p, u32(kCartHudPopText + 10 * s32(p)));
        r |= Cart_PutData32(cart, GameAddr::kHudPopBackIds + 4 * p, u32(kCartHudPopBack + 10 * s32(p)));
    }
    const f64 spans[5] = {2e9, 1e8, 5e8, 1.5e8, 5e8};
    for (u32 i = 0; i < 5; i++) r |= Cart_PutDataF64(cart, GameAddr::kHudScoreSpans + 8 * i, spans[i]);
    // A map record per track: the world's 400 x 400 around the origin onto
    // the 64 x 32 picture, which stands at the same place for any players.
    for (u32 t = 0; t < 12; t++) {
        u32 at = GameAddr::kHudMapRecords + 72 * t;
        r |= Cart_PutData32(cart, at, u32(kCartHudMapPicture));
        r |= Cart_PutData32(cart, at + 4, u32(kCartHudMapRecord));
        const f32 f[8] = {400.0f, 400.0f, -200.0f, 200.0f, f32(kCartHudMapW), f32(kCartHudMapH), 0.0f, 0.0f};
        for (u32 i = 0; i < 8; i++) r |= Cart_PutDataF32(cart, at + 8 + 4 * i, f[i]);
        for (u32 i = 0; i < 4; i++) {
            r |= Cart_PutDataF32(cart, at + 0x28 + 8 * i, f32(kCartHudMapX));
            r |= Cart_PutDataF32(cart, at + 0x2C + 8 * i, f32(kCartHudMapY));
        }
        r |= Cart_PutDataF32(cart, GameAddr::kHudMirrorMarkerX + 4 * t, 0.0f);
    }
    for (u32 j = 0; j < 4; j++) r |= Cart_PutData32(cart, GameAddr::kHudHumanMarkers + 4 * j, u32(kCartHudMarkerId + s32(j)));
    for (u32 k = 0; k < 11; k++)
        r |= Cart_PutData32(cart, GameAddr::kHudComputerMarkers + 4 * k, u32(kCartHudMarkerId + 4 + s32(k)));
    // The texts' font.
    r |= Cart_PutData(cart, kFontData, kGlyphs, u32(sizeof kGlyphs));
    for (u32 i = 0; i < kFontGlyphs; i++) {
        u8 w = kGlyphW;
        r |= Cart_PutData(cart, kFontData + 0x20 + i, &w, 1);
    }
    r |= Cart_PutRaceFlow(cart);
    return r;
}

std::vector<CartUiResource> Cart_HudResources(void) {
    std::vector<CartUiResource> res;
    auto a = [](u32 addr) { return addr; };
    // Texts: player 0's numbers, each with its callback, each showing its
    // text buffer (Cart_HudTextPairs). The lap list's callback runs on the
    // first row's time; the rows below it are shown as their laps are done.
    std::vector<CartUiText> texts = {
        text(kCartHudSpeedText, kCartHudSpeedX, kCartHudTopY, 1, a(GameAddr::Hud_DrawSpeed), 0),
        text(kCartHudPlaceText, kCartHudPlaceX, kCartHudTopY, 1, a(GameAddr::Hud_FormatPosition), 0),
        text(kCartHudCarsLeftText, kCartHudCarsLeftX, kCartHudTopY, 1, a(GameAddr::Hud_FormatCarsLeft), 0),
        text(kCartHudRaceTimeText, kCartHudTimesX, kCartHudTopY, 1, a(GameAddr::Hud_UpdateRaceTime), 0),
        text(kCartHudBestLapText, kCartHudTimesX, kCartHudBestLapY, 1, a(GameAddr::Hud_FormatLapTime), 0),
        text(kCartHudRacerTimerText, kCartHudSpeedX, kCartHudSecondY, 1, a(GameAddr::Hud_UpdateRacerTimers), 0),
        text(kCartHudScoreText, kCartHudPlaceX, kCartHudSecondY, 1, a(GameAddr::Hud_UpdateScoreCounter), 0),
        text(kCartHudSeparatorText, 30, kCartHudSecondY, 1, a(GameAddr::Hud_ShowSlash), 0),
        text(kCartHudPopText, 60, kCartHudSecondY, 0, 0, 0),
        text(kCartHudTeamScoreText, 100, kCartHudSecondY, 1, a(GameAddr::Hud_FormatTeamScores), 0),
        text(kCartHudTeamScoreText + 1, 128, kCartHudSecondY, 1, 0, 0),
        text(kCartHudBombText, 200, kCartHudSecondY, 1, a(GameAddr::Hud_UpdateCountdown), 0),
    };
    for (s16 r = 0; r < 3; r++) {
        const s16 y = s16(kCartHudLapY + kCartHudLapStep * r);
        const u8 shown = r == 0;
        texts.push_back(text(kCartHudLapText + r, kCartHudTimesX, y, shown, shown ? a(GameAddr::Hud_UpdateLapTimes) : 0, 0));
        texts.push_back(text(kCartHudLapLabel + r, kCartHudTimesX - 12, y, shown, 0, 0));
    }
    Cart_RaceFlowRaceTexts(&texts);
    Cart_RaceFlowPauseTexts(&texts);
    res.push_back({kCartHudTexts, Cart_UiTextFile(texts)});
    CartUiFont font{kCartHudFontTex, kFontData, kFontData + 0x20, kGlyphH, s16(Cart_UiGlyphStripRow(kStrip.c_str(), kGlyphW)), 0, 15, 0, 2};
    res.push_back({kCartHudFont, Cart_UiFontRecord(font)});
    res.push_back({kCartHudFontTex, Cart_UiGlyphStrip(kStrip.c_str(), kGlyphW, kGlyphH, kCartHudTextColour)});
    // Elements: the frames, the bar, the diagram and its zone overlays, the pop-up.
    std::vector<CartUiElem> elems = {
        bgElem(52, frameTex, frameTex + 100, kCartHudBarX - 2, kCartHudBarY - 2, 1, 0, 0),
        bgElem(54, warnTex, warnTex + 100, kCartHudBarX - 2, kCartHudBarY - 2, 0, 0, 0),
        bgElem(kCartHudBar, barTex, barTex + 100, kCartHudBarX, kCartHudBarY, 1,
               GameAddr::Hud_UpdateHealthBar, 0),
        bgElem(kCartHudDiagram, diagramTex, diagramTex + 100, 280, 120, 1, GameAddr::Hud_UpdateBlinkElements, 0),
        bgElem(kCartHudPopBack, popTex, popTex + 100, 56, 22, 0, 0, 0),
    };
    for (s32 i = 0; i < 40; i++) elems.push_back(bgElem(300 + i, overlayTex, overlayTex + 100, 282, 122, 0, 0, 0));
    // The marks of lap rows 2 and 3, shown with their rows.
    for (s32 r = 0; r < 2; r++)
        elems.push_back(bgElem(170 + r, lapRowTex, lapRowTex + 100, f32(kCartHudTimesX - 16),
                               f32(kCartHudLapY + kCartHudLapStep * (r + 1)), 0, 0, 0));
    Cart_RaceFlowRaceElems(&elems, &res);
    res.push_back({kCartHudElems, Cart_UiElemFile(elems)});
    struct Pic {
        s32 tex, w, h;
        u32 rgba;
    } pics[] = {{frameTex, kCartHudBarW + 4, kCartHudBarH + 4, kCartHudFrameColour},
                {warnTex, kCartHudBarW + 4, kCartHudBarH + 4, kCartHudWarnColour},
                {barTex, kCartHudBarW, kCartHudBarH, kCartHudBarColour},
                {diagramTex, 24, 40, 0x808080FFu},
                {overlayTex, kCartHudOverlaySize, kCartHudOverlaySize, kCartHudOverlayColour},
                {popTex, 20, 10, 0x000080FFu},
                {lapRowTex, kLapRowBgW, kGlyphH, kCartHudTextColour}};
    for (const Pic& p : pics) {
        res.push_back({p.tex, Cart_UiSolidTexels(p.w, p.h, 2, p.rgba)});
        res.push_back({p.tex + 100, Cart_UiTexRecord({2, p.tex, p.w, p.h, 0, 2})});
    }
    for (s32 players = 2; players <= 4; players++) ViewLayouts(players, &res);
    // Markers: a 4 x 4 sprite per record, pushed to the front.
    std::vector<CartUiElem> markers;
    for (s32 k = 0; k < 15; k++) {
        s32 id = kCartHudMarkerId + k;
        markers.push_back(CartUiElem{id, 1, kCartHudMarkerTex + k, kCartHudMarkerRecord + k, 0, 0, 0.5f, 0.5f, 1, 1,
                                     0, 1, 0, 0, 0, GameAddr::MapMarker_Update, 0});
        res.push_back({kCartHudMarkerTex + k, Cart_UiSolidTexels(4, 4, 2, Cart_HudMarkerColour(k))});
        res.push_back({kCartHudMarkerRecord + k, Cart_UiTexRecord({1, kCartHudMarkerTex + k, 4, 4, 0, 2})});
    }
    res.push_back({70300, Cart_UiElemFile(markers)});
    // A two-player team game draws the humans' teammates with the picture
    // of their own (texels 70416, record 70417), in place of their records'.
    res.push_back({70416, Cart_UiSolidTexels(4, 4, 2, kCartHudTeamMarkerColour)});
    res.push_back({70417, Cart_UiTexRecord({1, 70416, 4, 4, 0, 2})});
    // The map: one background record (id 14) whose picture the track's
    // record names; the picture is a ramp across its columns.
    res.push_back({70301, Cart_UiElemFile({bgElem(14, 0, 0, 0, 0, 1, 0, 0)})});
    CartBytes map;
    for (s32 y = 0; y < kCartHudMapH; y++)
        for (s32 x = 0; x < kCartHudMapW; x++) {
            CartBytes px = Cart_UiSolidTexels(1, 1, 2, Cart_HudMapColour(x));
            map.insert(map.end(), px.begin(), px.end());
        }
    res.push_back({kCartHudMapPicture, map});
    res.push_back({kCartHudMapRecord, Cart_UiTexRecord({2, kCartHudMapPicture, kCartHudMapW, kCartHudMapH, 0, 2})});
    return res;
}
