// The draining health bar, the damage diagram's zone flashes and the
// low-health blink.
#include "game/core/game.h"
#include "game/frontend/hud.h"
#include "game/frontend/pause.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "src/libc/convert.h"

namespace {
// Shows a human player the damage to their car: a health bar that shrinks pixel by pixel towards
// the car's health, and a diagram whose zones flash when hit. Hud_FlashDamageZone records a hit
// and its times in gHudDamageFlashes, and Hud_UpdateBlinkElements later reads that record to swap,
// blink and retire the zone's overlay. Hud_UpdateHealthBar drains the bar through
// Hud_HealthBarStep and, at the low mark, exchanges it for the warning element and arms the blink
// that Hud_UpdateBlinkElements runs. Times are race-clock nanoseconds.
constexpr u64 kFlashLength = 1000000000ull;
constexpr u64 kFlashFirstChange = 2500000ull;
constexpr u64 kWarnFirstChange = 250000000ull;
constexpr f32 kHiddenY = 350.0f;
constexpr f64 kLowMarkShare = 0.316;

UiBgElem* BgOf(s32 id) { return reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, id)); }

// The pad channel of a human's car; -1 without a slot.
s32 PadOf(const Car* car) {
    const PlayerSlot* slot = car->slot;
    return slot ? slot->padIndex : -1;
}

// The overlay of a state (0 light, 1 heavy) and zone; 0 for any other state.
s32 Overlay(s32 p, s32 state, s32 z) {
    if (state < 0 || state > 1) return 0;
    // Twenty entries a player, ten a state: player 1, heavy, zone 3 is 20 + 10 + 3 = entry 33 of
    // 40.
    return kHudZoneOverlays[20 * p + 10 * state + z];
}
}  // namespace

void Hud_FlashDamageZone(Ui*, Car* car, s32 amount, s32 zone) {
    if (!car || car->computer || gGameRoot.humanCount > 2) return;
    s32 p = PadOf(car);
    // PadOf gives -1 for a car without a slot, which has to be turned away before p indexes the
    // flash table.
    if (p < 0 || p >= kHudFlashPlayers || zone < 0 || zone >= kHudZones) return;
    u64 now = Game_RaceClockNs();
    HudDamageFlash& f = gHudDamageFlashes[p][zone];
    s8 weight = amount > kHudHeavyHit ? 1 : 0;
    // A second report in the same tick can only make the flash heavier.
    if (f.end == now + kFlashLength) {
        if (weight > f.hit) f.hit = weight;
    } else {
        f.hit = weight;
    }
    f.next = now + kFlashFirstChange;
    // A nonzero end marks the flash as live for Hud_UpdateBlinkElements; a repeat hit restarts the
    // full second.
    f.end = now + kFlashLength;
}

// Returns the pixels the bar loses now, for the caller to apply to the element. A gain in health
// gives a negative count, so the bar grows at once: current 10 and target 15 return -5. Heights
// are kept in signed bytes, which limits the bar to 127 pixels.
s32 Hud_HealthBarStep(HudHealthBar* b) {
    u64 now = Game_RaceClockNs();
    u64 unit = kHudDrainUnit;
    u64 steps = Math_DivU64(now > b->drainStart ? now - b->drainStart : 0, unit);
    s32 n = steps > 0x7FFFFFFFull ? 0x7FFFFFFF : s32(steps);
    // The units counted here are used up: the bar drains a pixel per unit,
    // not the whole time since the hit again every frame.
    if (unit) b->drainStart += steps * unit;
    // A maximum of 0 leaves the target at 0 instead of dividing by it. Otherwise the share is cut
    // to whole pixels: 50 of 100 health on a 41-pixel bar is 20.5, so 20.
    s32 target = 0;
    if (b->maxHealth > 0) target = Math_TruncS32(f64(f32(b->lastHealth) / f32(b->maxHealth) * f32(b->fullHeight)));
    // While the car lives the bar keeps a pixel above its minimum, however
    // its share rounds.
    if (b->lastHealth != 0 && target <= b->minHeight) {
        target = b->minHeight + 1;
        if (b->current <= b->minHeight) b->current = s8(b->minHeight + 1);
    }
    // The last step is shortened to land on the target: current 12, n 5 and target 10 drain 2.
    if (b->current - n < target) n = b->current - target;
    b->target = s8(target);
    b->current = s8(b->current - n);
    return n;
}

u8 Hud_UpdateHealthBar(UiElement* e, s8 p) {
    Car* car = Hud_PlayerCar(p);
    UiBgElem* bar = BgOf(e->id);
    if (!car || !bar) return 0;
    Ui* ui = gUi;
    HudHealthBar& b = gHudHealthBars[p];
    const bool flashes = gGameRoot.humanCount <= 2 && p < kHudFlashPlayers;
    u64 now = Game_RaceClockNs();
    if (!b.initialised) {
        if (gGame->mode == kModePauseMenu) {
            // The layout came back under the pause screen: show what was left.
            bar->height = b.target;
            Bg_SetImageOrigin(&bar->bg, 0, b.fullHeight - b.target);
            b.initialised = 1;
            return 0;
        }
        if (flashes) {
            HudBlinkState& s = gHudBlinkStates[p];
            s.next = 0, s.shown = 0, s.active = 0;
            Vec3f at = Ui_GetElementPos(ui, kUiKindBg, kHudBarBg + p);
            s.x = at.x, s.y = at.y;
        }
        b.current = b.target = s8(bar->height);
        b.maxHealth = b.lastHealth = car->health;
        // A 40-pixel bar gives 12.64, so the warning fires at 12 pixels.
        b.lowMark = u8(Math_TruncS32(f64(bar->height) * kLowMarkShare));
        b.width = bar->width;
        b.fullHeight = bar->height;
        b.minHeight = 0;
        b.initialised = 1;
    }
    s32 health = car->health;
    if (health < 0) car->health = health = 0;
    u8 result = 0;
    // The second test keeps the drain going on later frames, when lastHealth already equals the
    // car's health.
    if (health != b.lastHealth || b.target < b.current) {
        if (health != b.lastHealth) {
            b.drainStart = now;
            b.lastHealth = health;
        }
        s32 d = Hud_HealthBarStep(&b);
        // Moving the top down by what the height loses keeps the bottom edge still: y 100, height
        // 40 and d 3 become 103 and 37, both ending at 140.
        bar->y += d;
        bar->height -= d;
        if (bar->height <= 0) {
            Ui_RemoveElement(ui, e->id);
            result = 1;
        } else {
            Bg_SetImageOrigin(&bar->bg, 0, b.fullHeight - b.current);
        }
    }
    // The mark is a signed pixel count: 255 (fired) compares as below every
    // height.
    if (flashes && b.current <= s8(b.lowMark)) {
        Ui_RemoveElement(ui, kHudBarBg + p);
        Ui_PushElementFront(ui, kUiKindBg, kHudWarnBarBg + p);
        HudBlinkState& s = gHudBlinkStates[p];
        s.next = now + kWarnFirstChange;
        s.shown = 1;
        // Blinking overwrites the element's own position, so this copy is what it is restored
        // from.
        Vec3f at = Ui_GetElementPos(ui, kUiKindBg, kHudWarnBarBg + p);
        s.x = at.x, s.y = at.y;
        s.active = 1;
        b.lowMark = 255;
        return 1;
    }
    return result;
}

u8 Hud_UpdateBlinkElements(UiElement* e, s8 p) {
    Car* car = Hud_PlayerCar(p);
    if (!car || p >= kHudFlashPlayers || !BgOf(e->id)) return 0;
    Ui* ui = gUi;
    HudBlinkState& s = gHudBlinkStates[p];
    if (car->wrecked) {
        // The blink may have left the element at the hidden height, so it is put back before its
        // callback goes.
        Ui_SetElementPos(ui, kUiKindBg, e->id, s.x, s.y);
        UiElement_ClearCallback(e);
        return 0;
    }
    u64 now = Game_RaceClockNs();
    if (s.active && now >= s.next) {
        s.shown = !s.shown;
        Ui_SetElementPos(ui, kUiKindBg, e->id, s.x, s.shown ? s.y : kHiddenY);
        // The blink quickens as health falls: 21 and up changes once a second, 15 every half
        // second, 10 every 0.15 seconds.
        f64 period = car->health >= 21 ? 1.0 : car->health >= 11 ? 0.5 : 0.15;
        s.next = now + u64(period * kHudBlinkNsPerSecond);
    }
    Vec3f d = Ui_GetElementPos(ui, kUiKindBg, e->id);
    for (s32 z = 0; z < kHudDrawnZones; z++) {
        HudDamageFlash& f = gHudDamageFlashes[p][z];
        if (f.end == 0) continue;
        // A flash that was never shown is taken up even if its second has run out, so that its
        // overlay's offset gets measured.
        if (now < f.end || f.shown == -1) {
            s32 wanted = Overlay(p, f.hit, z);
            if (f.shown != f.hit) {
                Ui_InsertElementAfter(ui, kUiKindBg, e->id, wanted);
                // On first use the overlay still stands where the layout put it, so its offset
                // from the diagram is read here and kept for later flashes.
                if (f.shown == -1) {
                    Vec3f at = Ui_GetElementPos(ui, kUiKindBg, wanted);
                    f.offX = at.x - d.x, f.offY = at.y - d.y;
                    Ui_SetElementPos(ui, kUiKindBg, wanted, d.x + f.offX, d.y + f.offY);
                } else if (f.shown != 2) {
                    Ui_RemoveElement(ui, Overlay(p, f.shown, z));
                }
                f.shown = f.hit;
            }
            if (now >= f.next) {
                f.visible = !f.visible;
                if (f.visible) Ui_SetElementPos(ui, kUiKindBg, wanted, d.x + f.offX, d.y + f.offY);
                else Ui_SetElementPos(ui, kUiKindBg, wanted, d.x + f32(kHudOverlayHideShift), d.y + f.offY);
                f.next = now + u64(kHudOverlayBlinkPeriod);
            }
        } else {
            if (f.shown == 0 || f.shown == 1) Ui_RemoveElement(ui, Overlay(p, f.shown, z));
            // An end of 0 makes later calls skip the zone. State 2 rather than -1 keeps the offset
            // already measured for the next hit.
            f.next = f.end = 0;
            f.visible = 0;
            f.shown = f.hit = 2;
        }
    }
    return 0;
}
