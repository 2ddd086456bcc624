// The race HUD: the layout pair each scene loads, the state reset at a race
// start, and the element callbacks the layouts name (speed, place, cars
// left, team scores, the bomb icon, times, the health bar and damage
// diagram, the rolling score, the track map and its car markers). The
// callbacks fill fixed text buffers that the layouts' text elements show.
// Game main thread.
#pragma once
#include <cstddef>

#include "game/core/clock.h"
#include "game/core/ui.h"
#include "game_addr.h"
#include "types.h"

struct Car;

enum : s32 {
    kHudPlayers = 4,
    kHudFlashPlayers = 2,
    kHudZones = 10,
    kHudDrawnZones = 8,  // zones 8 and 9 are recorded, never drawn
    kHudMapRecordBytes = 72,
    kHudMapScratchBytes = 1856,  // 0x80802000 up to the archive header at 0x80802740
    kHudComputerMarkerCount = 11,
    kHudMarkerIdBase = 512,
    kHudMapElement = 14,
    kHudBombIcon = 224,
    kHudRaceTimeElement = 511,
    kHudRacerTimerElement = 512,
    kHudLapRowBg = 170,
    kHudBarBg = 52,
    kHudWarnBarBg = 54,
    kHudMarkerRes = 70300,
    kHudMapRes = 70301,
    kHudTeamMarkerA = 70416,
    kHudTeamMarkerB = 70417,
};
enum : s32 {
    kStyleLapRunning = 70134,
    kStyleLapDone = 70136,
    kStyleLapBest = 70140,
    kStyleBlinkOn = 70100,
    kStyleBlinkOff = 70102,
    kStyleSpeed = 70124,
};

// The drained health bar of one player.
struct HudHealthBar {
    s32 fullHeight;   // 0x00 pixels
    s32 width;        // 0x04
    s32 maxHealth;    // 0x08
    s32 lastHealth;   // 0x0C
    s8 minHeight;     // 0x10
    s8 current;       // 0x11
    s8 target;        // 0x12
    u8 lowMark;       // 0x13 255 once the warning has fired
    u8 pad14[4];
    u64 drainStart;   // 0x18 race-clock ns
    u8 initialised;   // 0x20
    u8 pad21[7];
};
static_assert(sizeof(HudHealthBar) == 40 && offsetof(HudHealthBar, minHeight) == 0x10 &&
              offsetof(HudHealthBar, drainStart) == 0x18 && offsetof(HudHealthBar, initialised) == 0x20);

// The low-health blink of a player's damage diagram.
struct HudBlinkState {
    u64 next;  // 0x00
    u8 shown;  // 0x08
    u8 pad09[3];
    f32 x, y;  // 0x0C
    u8 active; // 0x14
    u8 pad15[3];
};
static_assert(sizeof(HudBlinkState) == 24 && offsetof(HudBlinkState, x) == 0x0C &&
              offsetof(HudBlinkState, active) == 0x14);

// One zone's flash on a player's damage diagram.
struct HudDamageFlash {
    u64 next;       // 0x00
    u64 end;        // 0x08 0 = idle
    u8 visible;     // 0x10
    u8 pad11[3];
    f32 offX, offY; // 0x14 the overlay's place relative to the diagram
    s8 shown;       // 0x1C -1 never shown, 0 light, 1 heavy, 2 none
    s8 hit;         // 0x1D 0 light, 1 heavy, 2 none
    u8 pad1E[2];
};
static_assert(sizeof(HudDamageFlash) == 32 && offsetof(HudDamageFlash, offX) == 0x14 &&
              offsetof(HudDamageFlash, shown) == 0x1C && offsetof(HudDamageFlash, hit) == 0x1D);

// The rolling score of one player.
struct HudScoreCounter {
    s32 shown;        // 0x00
    s32 rollBase;     // 0x04
    u8 rolling;       // 0x08
    u8 initialised;   // 0x09
    u8 pad0A[6];
    u64 rollStart;    // 0x10
    u8 popActive;     // 0x18
    u8 popVisible;    // 0x19
    u8 pad1A[2];
    f32 textX, textY; // 0x1C the pop-up text's laid-out place
    f32 backX, backY; // 0x24 the pop-up background's
    u8 pad2C[4];
    u64 popEnd;       // 0x30
    u64 nextBlink;    // 0x38
    s32 lastTotal;    // 0x40
    s32 gain;         // 0x44
    u64 gatherUntil;  // 0x48
};
static_assert(sizeof(HudScoreCounter) == 80 && offsetof(HudScoreCounter, initialised) == 9 &&
              offsetof(HudScoreCounter, rollStart) == 0x10 && offsetof(HudScoreCounter, textX) == 0x1C &&
              offsetof(HudScoreCounter, popEnd) == 0x30 && offsetof(HudScoreCounter, gatherUntil) == 0x48);

// A track's map on the HUD (cart data).
struct HudMapRecord {
    s32 picture;        // 0x00
    s32 second;         // 0x04
    f32 spanX, spanZ;   // 0x08
    f32 topZ;           // 0x10 subtracted
    f32 shiftX;         // 0x14 added
    f32 width, height;  // 0x18 on screen
    f32 offX, offY;     // 0x20 of the markers
    f32 pos[4][2];      // 0x28 the map's place for 1-4 humans
};
static_assert(sizeof(HudMapRecord) == kHudMapRecordBytes && offsetof(HudMapRecord, offX) == 0x20 &&
              offsetof(HudMapRecord, pos) == 0x28);

// Layout ids (cart data) from 0x8007F1E8 up to the human marker ids.
GMOR_DECLARE_GLOBAL(s32[40], kHudLayoutIds);
// Text buffers the layouts' text elements show.
GMOR_DECLARE_GLOBAL(char[kHudPlayers][4], gHudSpeedText);
GMOR_DECLARE_GLOBAL(char[kHudPlayers][3], gHudPlaceText);
GMOR_DECLARE_GLOBAL(char[kHudPlayers][5], gHudCarsLeftText);
GMOR_DECLARE_GLOBAL(char[2][6], gHudTeamScoreText);
GMOR_DECLARE_GLOBAL(char[2], gHudSeparatorText);
GMOR_DECLARE_GLOBAL(char[2][3][9], gHudLapText);
GMOR_DECLARE_GLOBAL(char[2][3][3], gHudLapLabel);
GMOR_DECLARE_GLOBAL(char[kHudPlayers][9], gHudBestLapText);
GMOR_DECLARE_GLOBAL(char[9], gHudRaceTimeText);
GMOR_DECLARE_GLOBAL(char[2][3], gHudRacerTimerText);
GMOR_DECLARE_GLOBAL(char[3], gHudBombText);
GMOR_DECLARE_GLOBAL(char[kHudPlayers][5], gHudScoreText);
GMOR_DECLARE_GLOBAL(char[kHudPlayers][5], gHudGainText);
// State.
GMOR_DECLARE_GLOBAL(u8[3], gHudRowShown);
GMOR_DECLARE_GLOBAL(u8[kHudPlayers], gHudBlinkFlags);
GMOR_DECLARE_GLOBAL(s32, gCountdownStep);
GMOR_DECLARE_GLOBAL(HudHealthBar[kHudPlayers], gHudHealthBars);
GMOR_DECLARE_GLOBAL(HudBlinkState[kHudFlashPlayers], gHudBlinkStates);
GMOR_DECLARE_GLOBAL(HudDamageFlash[kHudFlashPlayers][kHudZones], gHudDamageFlashes);
GMOR_DECLARE_GLOBAL(HudScoreCounter[kHudPlayers], gHudScoreCounters);
GMOR_DECLARE_GLOBAL(u8[kHudMapScratchBytes], gHudMapScratch);
// Cart data.
GMOR_DECLARE_GLOBAL(f32, kHudSpeedCentreX);             // one or two players
GMOR_DECLARE_GLOBAL(f32[kHudPlayers], kHudSpeedCentreX4);  // three or four
GMOR_DECLARE_GLOBAL(f32[2][2], kHudBombIconPos2);
GMOR_DECLARE_GLOBAL(f32[4][2], kHudBombIconPos4);
GMOR_DECLARE_GLOBAL(f64, kHudFuseSecondsPerNs);
GMOR_DECLARE_GLOBAL(f64, kHudGateCapTest);
GMOR_DECLARE_GLOBAL(f64, kHudGateCap);
GMOR_DECLARE_GLOBAL(f64, kHudRacerBlinkLimit);
GMOR_DECLARE_GLOBAL(u64, kHudDrainUnit);
GMOR_DECLARE_GLOBAL(s32, kHudHeavyHit);
GMOR_DECLARE_GLOBAL(s32[40], kHudZoneOverlays);
GMOR_DECLARE_GLOBAL(f64, kHudBlinkNsPerSecond);
GMOR_DECLARE_GLOBAL(f64, kHudOverlayHideShift);
GMOR_DECLARE_GLOBAL(f64, kHudOverlayBlinkPeriod);
GMOR_DECLARE_GLOBAL(u64, kHudRollUnit);
GMOR_DECLARE_GLOBAL(s32[kHudPlayers], kHudPopTextIds);
GMOR_DECLARE_GLOBAL(s32[kHudPlayers], kHudPopBackIds);
GMOR_DECLARE_GLOBAL(f64[5], kHudScoreSpans);  // pop-up, first blink, gather, blink period, later gather
GMOR_DECLARE_GLOBAL(HudMapRecord[12], kHudMapRecords);
GMOR_DECLARE_GLOBAL(f32[12], kHudMirrorMarkerX);
GMOR_DECLARE_GLOBAL(s32[kHudPlayers], kHudHumanMarkers);
GMOR_DECLARE_GLOBAL(s32[kHudComputerMarkerCount], kHudComputerMarkers);

// Cart formats the HUD prints with.
enum : u32 {
    kFmtSeconds = 0x800B81A0u,
    kFmtTeamNarrow = 0x800B8230u,
    kFmtTeamMid = 0x800B8238u,
    kFmtTeamWide = 0x800B8184u,
    kFmtScore = 0x800B81C4u,
    kFmtTime8 = 0x800B8270u,
    kFmtTime9 = 0x800B827Cu,
};

// ---- layouts and the small callbacks
void Hud_InitForMode(Ui* ui, s32 pair[2]);
void Hud_GetLayoutIds(s32 pair[2]);
Gfx* Ui_DrawExtra(Gfx* g);
void Ui_FreeExtra(void);
u8 Hud_NoOp(UiElement* e, s8 p);
u8 Hud_DrawSpeed(UiElement* e, s8 p);
u8 Hud_FormatPosition(UiElement* e, s8 p);
u8 Hud_FormatCarsLeft(UiElement* e, s8 p);
u8 Hud_FormatTeamScores(UiElement* e, s8 p);
u8 Hud_PlaceBombIcon(UiElement* e, s8 p);
u8 Hud_ShowSlash(UiElement* e, s8 p);
// Prints one value with a cart format into a HUD text of size bytes: at
// most size - 1 characters and the zero; a format outside RAM empties the
// text, one whose conversion does not fit the value is shown as it stands.
void Hud_PrintInt(char* text, s32 size, u32 fmtAddr, s32 value);
// Copies a cart format (at most n bytes with its zero) through the game's
// loads; false when it is not a text in RAM or does not fit.
bool Hud_LoadFormat(u32 addr, char* fmt, s32 n);
// At most size - 1 characters of from and the zero.
void Hud_CopyText(char* text, s32 size, const char* from);
// The slot's car; null for a player outside 0-3 or a slot without one.
Car* Hud_PlayerCar(s32 p);

// ---- times
void Time_Format(TimeSplit split, char* buf, s32 len);
void Hud_ResetTimeStrings(void);
u8 Hud_FormatTimeLimit(UiElement* e, s8 p);
u8 Hud_UpdateRaceTime(UiElement* e, s8 p);
u8 Hud_UpdateLapTimes(UiElement* e, s8 p);
u8 Hud_FormatLapTime(UiElement* e, s8 p);
u8 Hud_UpdateRacerTimers(UiElement* e, s8 p);
u8 Hud_UpdateCountdown(UiElement* e, s8 p);
u8 Intro_StepMessages(UiElement* e, s8 p);
// Forgets the racer timers' last blink changes (a new race).
void Hud_ResetBlinkClock(void);

// ---- health bar and damage diagram
void Hud_FlashDamageZone(Ui* ui, Car* car, s32 amount, s32 zone);
s32 Hud_HealthBarStep(HudHealthBar* b);
u8 Hud_UpdateHealthBar(UiElement* e, s8 p);
u8 Hud_UpdateBlinkElements(UiElement* e, s8 p);

// ---- score counter
u8 Hud_UpdateScoreCounter(UiElement* e, s8 p);

// ---- track map
void MapUi_Init(Ui* ui);
u8 MapMarker_Update(UiElement* marker, s8 p);
