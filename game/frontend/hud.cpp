// HUD layouts, the race-start reset and the small callbacks.
#include "game/frontend/hud.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/standings.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "src/libc/convert.h"

namespace {
constexpr u32 kLayoutBase = 0x8007F1E8u;
constexpr s32 kFormatChars = 32;
constexpr f32 kSpeedScale = 2.232f;

// Turns a cart address into an index of kHudLayoutIds, four bytes per entry: 0x8007F224 is 0x3C
// past the base, entry 15. The address must not lie below the base, or the unsigned difference
// wraps.
s32 Layout(u32 addr) { return kHudLayoutIds[(addr - kLayoutBase) / 4]; }

}  // namespace

// Copies a format string from a cart address, checking the address before reading it. On false,
// fmt may be unset or lack its zero, so it may be used only after true.
bool Hud_LoadFormat(u32 addr, char* fmt, s32 n) {
    if (n <= 0 || !Ui_StringInRam(addr)) return false;
    const char* src = reinterpret_cast<const char*>(uintptr_t(addr));
    for (s32 i = 0; i < n; i++) {
        fmt[i] = src[i];
        if (!fmt[i]) return true;
    }
    return false;
}

// Always ends the text with a zero and cuts what does not fit: "1000" into 4 bytes becomes "100".
void Hud_CopyText(char* text, s32 size, const char* from) {
    if (size <= 0) return;
    s32 i = 0;
    for (; i < size - 1 && from[i]; i++) text[i] = from[i];
    text[i] = 0;
}

// Null for a player outside the slots as well as for a slot without a car, so callers need one
// test for both.
Car* Hud_PlayerCar(s32 p) {
    if (p < 0 || p >= kHudPlayers) return nullptr;
    return gPlayerSlots[p].car;
}

void Hud_PrintInt(char* text, s32 size, u32 fmtAddr, s32 value) {
    if (size <= 0) return;
    char fmt[kFormatChars];
    char scratch[kFormatChars];
    // Starts empty, so a format that cannot be loaded prints an empty text instead of stale
    // characters.
    scratch[0] = 0;
    if (Hud_LoadFormat(fmtAddr, fmt, sizeof fmt)) Fmt_Format(scratch, sizeof scratch, "d", fmt, value);
    Hud_CopyText(text, size, scratch);
}

// ---- layouts

void Hud_GetLayoutIds(s32 pair[2]) {
    // Scenes, game types and set-ups without a layout return with the pair untouched, so the
    // caller must have put usable values in it.
    Game* g = gGame;
    switch (g->kind) {
    case kSceneStartup:
        pair[0] = Layout(0x8007F224u), pair[1] = Layout(0x8007F220u);
        return;
    case kSceneMenus:
        pair[0] = Layout(0x8007F214u), pair[1] = Layout(0x8007F210u);
        return;
    case kSceneRace:
        break;
    default:
        return;
    }
    // The title runs in the race scene, so it is tested before the game type, which would
    // otherwise pick a race layout.
    if (g->mode == kModeTitleScreen) {
        pair[0] = Layout(0x8007F21Cu), pair[1] = Layout(0x8007F218u);
        return;
    }
    // The cast makes a negative track a huge number, so it does not count as an arena.
    const bool arena = u32(gRaceSetupTrack) < 4;
    switch (gRaceSetupGameType) {
    case 0:
        pair[0] = Layout(arena ? 0x8007F208u : 0x8007F20Cu), pair[1] = Layout(arena ? 0x8007F200u : 0x8007F204u);
        return;
    case 1:
        pair[0] = Layout(arena ? 0x8007F1F0u : 0x8007F1F4u), pair[1] = Layout(arena ? 0x8007F1E8u : 0x8007F1ECu);
        return;
    case 2:
        pair[0] = Layout(0x8007F1FCu), pair[1] = Layout(0x8007F1F8u);
        return;
    case 3: {
        // Players 2-4 and sub-types 0-3 index entries 8-19 of both tables;
        // other set-ups would read past them.
        s32 players = gRaceSetupPlayers, sub = gRaceSetupSubType;
        if (players < 2 || players > 4 || sub < 0 || sub > 3) return;
        u32 i = u32(4 * players + sub);
        // Two players with sub-type 0 give i = 8 and read entries 28 and 16 of kHudLayoutIds; four
        // players with sub-type 3 give i = 19 and read entries 39 and 27.
        pair[0] = Layout(0x8007F238u + 4 * i), pair[1] = Layout(0x8007F208u + 4 * i);
        return;
    }
    default:
        return;
    }
}

void Hud_InitForMode(Ui* ui, s32 pair[2]) {
    Game* g = gGame;
    // Race state is reset only for a real race; the title shares the scene kind but skips it.
    if (g->kind == kSceneRace && g->mode != kModeTitleScreen) {
        MapUi_Init(ui);
        Hud_ResetTimeStrings();
        Hud_ResetBlinkClock();
        s32 humans = gGameRoot.humanCount;
        for (s32 p = 0; p < humans && p < kHudPlayers; p++) {
            // Clearing the flag makes each bar and counter set itself up anew, so nothing carries
            // over from the previous race.
            gHudHealthBars[p].initialised = 0;
            gHudScoreCounters[p].initialised = 0;
        }
        // All flash slots are reset, whatever the number of humans.
        for (s32 p = 0; p < kHudFlashPlayers; p++)
            for (s32 z = 0; z < kHudZones; z++) {
                gHudDamageFlashes[p][z].shown = -1;
                gHudDamageFlashes[p][z].end = 0;
            }
    }
    if (g->kind >= kSceneStartup && g->kind <= kSceneRace) Hud_GetLayoutIds(pair);
}

// Adds no commands, and returns the list pointer unchanged so that drawing continues where it was.
Gfx* Ui_DrawExtra(Gfx* g) { return g; }
void Ui_FreeExtra(void) {}
u8 Hud_NoOp(UiElement*, s8) { return 0; }

// ---- the small callbacks

u8 Hud_DrawSpeed(UiElement* e, s8 p) {
    Car* car = Hud_PlayerCar(p);
    if (!car) return 0;
    // NaN and the far ends clamp to what the four-byte text can hold.
    s32 v = Math_TruncS32(Car_GetSpeed(car) * kSpeedScale);
    if (v < 0) v = 0;
    if (v > 999) v = 999;
    char* text = gHudSpeedText[p];
    char scratch[kFormatChars];
    Fmt_Format(scratch, sizeof scratch, "d", "%d", v);
    Hud_CopyText(text, sizeof gHudSpeedText[p], scratch);
    // Up to two humans share one centre value; with more, each slot has its own.
    f32 centre = gGameRoot.humanCount <= 2 ? kHudSpeedCentreX : kHudSpeedCentreX4[p];
    // Measured after the new text is in place, since the width changes with the number of digits.
    f32 x = Font_CenterX(text, kStyleSpeed, centre);
    Ui* ui = gUi;
    Ui_SetElementX(ui, kUiKindText, e->id, x);
    return 0;
}

u8 Hud_FormatPosition(UiElement*, s8 p) {
    Car* car = Hud_PlayerCar(p);
    Race* race = Race_Get();
    if (!car || !race) return 0;
    // The place is looked up in the race's score list, so it is as current as that list's order.
    Hud_PrintInt(gHudPlaceText[p], sizeof gHudPlaceText[p], kFmtSeconds, ItemList_IndexOf(&race->scoreList, car));
    return 0;
}

u8 Hud_FormatCarsLeft(UiElement*, s8 p) {
    Race* race = Race_Get();
    if (p < 0 || p >= kHudPlayers || !Hud_PlayerCar(p) || !race) return 0;
    // The player's own car is taken off the count: 8 cars in play show 7. The result is held at 0
    // so that an empty race does not show -1.
    s32 left = race->carsInPlay - 1;
    Hud_PrintInt(gHudCarsLeftText[p], sizeof gHudCarsLeftText[p], kFmtSeconds, left > 0 ? left : 0);
    return 0;
}

u8 Hud_FormatTeamScores(UiElement*, s8) {
    // The order is crossed: the first text shows record 1 and the second record 0. Nothing is
    // written until both exist.
    TeamRecord* t0 = gTeamRecord[1];
    TeamRecord* t1 = gTeamRecord[0];
    if (!t0 || !t1) return 0;
    s32 a = t0->score, b = t1->score;
    u32 fa = a <= 9 ? kFmtTeamNarrow : a <= 999 ? kFmtTeamMid : kFmtTeamWide;
    u32 fb = b <= 9 ? kFmtTeamNarrow : a > 999 ? kFmtTeamWide : kFmtTeamMid;
    Hud_PrintInt(gHudTeamScoreText[0], sizeof gHudTeamScoreText[0], fa, a);
    Hud_PrintInt(gHudTeamScoreText[1], sizeof gHudTeamScoreText[1], fb, b);
    return 0;
}

u8 Hud_PlaceBombIcon(UiElement*, s8) {
    Ui* ui = gUi;
    BombData* bomb = gBombData;
    Car* holder = bomb ? static_cast<Car*>(bomb->holder) : nullptr;
    // The icon marks human holders only; a bomb held by a computer car, or by nobody, falls
    // through to the end.
    if (holder && !holder->computer) {
        PlayerSlot* slot = holder->slot;
        // A holder without a slot is treated as pad 0.
        s32 pad = slot ? slot->padIndex : 0;
        if (gRaceSetupPlayers == 2 && pad >= 0 && pad < 2) {
            Ui_SetElementPos(ui, kUiKindBg, kHudBombIcon, kHudBombIconPos2[pad][0], kHudBombIconPos2[pad][1]);
            return 0;
        }
        if (gRaceSetupPlayers != 2 && pad >= 0 && pad < 4) {
            Ui_SetElementPos(ui, kUiKindBg, kHudBombIcon, kHudBombIconPos4[pad][0], kHudBombIconPos4[pad][1]);
            return 0;
        }
    }
    // The icon is not removed but parked left of the screen, so the next holder only needs a new
    // position.
    Ui_SetElementPos(ui, kUiKindBg, kHudBombIcon, -40.0f, 0.0f);
    return 0;
}

u8 Hud_ShowSlash(UiElement* e, s8) {
    gHudSeparatorText[1] = '/';
    // The character has to be written just once, so the callback takes itself off the element.
    UiElement_ClearCallback(e);
    return 0;
}
