// The rolling score: the shown number counts up one point per roll unit to
// the car's total, and a pop-up beside it blinks the size of the gain.
#include "game/core/game.h"
#include "game/frontend/hud.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "src/libc/convert.h"

namespace {
// Counts a player's shown score up to the car's total and blinks a pop-up with the gain beside it.
// Hud_UpdateScoreCounter starts a roll when the total passes the shown number, works out the
// number from the time since the roll began, and hands the pop-up to Blink, which also refreshes
// the gain through UpdateGain. The state lives in gHudScoreCounters and is set up on the first
// call after initialised is cleared.
constexpr f32 kHiddenX = 350.0f;
constexpr s32 kGainCap = 100;

enum { kSpanPopup, kSpanFirstBlink, kSpanGather, kSpanBlink, kSpanLaterGather };

u64 Span(s32 i) { return u64(kHudScoreSpans[i]); }

void PrintScore(char (&text)[5], s32 value) { Hud_PrintInt(text, sizeof text, kFmtScore, value); }

void ShowPopup(Ui* ui, const HudScoreCounter& c, s32 p, bool shown) {
    s32 textId = kHudPopTextIds[p], backId = kHudPopBackIds[p];
    // Hiding moves the two elements sideways and keeps their height, so showing them again needs
    // just the saved x.
    Ui_SetElementPos(ui, kUiKindText, textId, shown ? c.textX : kHiddenX, c.textY);
    Ui_SetElementPos(ui, kUiKindBg, backId, shown ? c.backX : kHiddenX, c.backY);
}

// The pop-up's number follows the gains; those close together add up.
void UpdateGain(HudScoreCounter& c, s32 p, s32 total, u64 now) {
    if (total != c.lastTotal) {
        // The window is not extended by gains inside it: 5 then 3 within it read 8, and a 2 after
        // it starts afresh at 2.
        if (now < c.gatherUntil) {
            c.gain += total - c.lastTotal;
        } else {
            c.gain = total - c.lastTotal;
            c.gatherUntil = now + Span(kSpanLaterGather);
        }
        c.lastTotal = total;
    }
    PrintScore(gHudGainText[p], c.gain);
}

void Blink(Ui* ui, HudScoreCounter& c, s32 p, s32 total, u64 now) {
    if (now >= c.nextBlink) {
        c.popVisible = !c.popVisible;
        ShowPopup(ui, c, p, c.popVisible);
        c.nextBlink = now + Span(kSpanBlink);
    }
    UpdateGain(c, p, total, now);
}
}  // namespace

u8 Hud_UpdateScoreCounter(UiElement*, s8 p) {
    Car* car = Hud_PlayerCar(p);
    if (!car) return 0;
    Ui* ui = gUi;
    HudScoreCounter& c = gHudScoreCounters[p];
    if (!c.initialised) {
        c.shown = car->score;
        c.rolling = 0;
        c.initialised = 1;
        PrintScore(gHudScoreText[p], c.shown);
        c.popEnd = c.nextBlink = c.gatherUntil = 0;
        c.popActive = c.popVisible = 0;
        c.lastTotal = 0;
        // The laid-out places must be read before ShowPopup hides the pair, or the hidden x would
        // be saved as their place.
        Vec3f back = Ui_GetElementPos(ui, kUiKindBg, kHudPopBackIds[p]);
        Vec3f text = Ui_GetElementPos(ui, kUiKindText, kHudPopTextIds[p]);
        c.backX = back.x, c.backY = back.y;
        c.textX = text.x, c.textY = text.y;
        ShowPopup(ui, c, p, false);
        PrintScore(gHudGainText[p], c.lastTotal);
    }
    Race* race = Race_Get();
    s32 total = car->score + (race && race->arena == 1 ? car->counterC : car->counterB);
    u64 now = Game_RaceClockNs();
    if (c.shown < total) {
        if (!c.rolling) {
            c.rolling = 1;
            c.rollStart = now;
            c.rollBase = c.shown;
            c.popEnd = now + Span(kSpanPopup);
            c.nextBlink = now + Span(kSpanFirstBlink);
            c.gatherUntil = now + Span(kSpanGather);
            c.popActive = 1;
            c.popVisible = 0;
            c.lastTotal = total;
            // The cap applies to the opening gain; what UpdateGain adds later is not capped.
            c.gain = total - c.shown < kGainCap ? total - c.shown : kGainCap;
        }
        u64 steps = Math_DivU64(now > c.rollStart ? now - c.rollStart : 0, kHudRollUnit);
        // The 1 makes the number move on the roll's first frame: base 20 after 3 units shows 24,
        // or the total if that is lower.
        s64 rolled = s64(c.rollBase) + 1 + (steps > u64(0x7FFFFFFF) ? s64(0x7FFFFFFF) : s64(steps));
        c.shown = rolled < s64(total) ? s32(rolled) : total;
        PrintScore(gHudScoreText[p], c.shown);
        if (c.shown >= total) {
            c.rolling = 0;
        } else {
            // While the number still rolls, the pop-up goes on blinking even past popEnd.
            if (c.popActive) Blink(ui, c, p, total, now);
            return 0;
        }
    }
    if (!c.popActive) return 0;
    // After the roll the pop-up lives out its remaining time.
    if (c.rolling || now < c.popEnd) {
        Blink(ui, c, p, total, now);
        return 0;
    }
    ShowPopup(ui, c, p, false);
    c.popActive = 0;
    c.lastTotal = 0;
    return 0;
}
