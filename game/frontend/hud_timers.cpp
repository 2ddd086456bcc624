// HUD times: the time limit, the race time, the lap list, the best lap, the
// racers' gate timers, the bomb fuse and the race-start pictures.
#include <cstring>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "src/libc/convert.h"

namespace {
// Fills the HUD's time texts and picks their colours from the race clock, the cars' lap data and
// the bomb. The element callbacks work out a span, split it with Time_Split and print it through
// Time_Format or PrintSeconds into fixed buffers; text elements are found again by their buffer's
// address when a colour changes. Times counting down are clamped at 0, and most callbacks leave
// their text alone under the pause menu. The racer timers and the bomb share gHudBlinkFlags, the
// bomb using entry 0. Intro_StepMessages separately steps the start pictures through
// gCountdownStep.
constexpr u64 kNsPerSecond = 1000000000ull;
constexpr u64 kTimeLimit = 300 * kNsPerSecond;
constexpr u64 kTitleAfter = 11280 * kNsPerSecond;
constexpr u64 kBlinkSpacing = 33333332ull;
constexpr s32 kScratch = 32;
const char kUnsetTime[] = "--:--:--";
const char kUnsetBest[] = "-:--:--";
const char kTwoSpaces[] = "  ";

// Race-clock time of the last colour change, by player; the racer timers space their blinking from
// it.
u64 sLastFlip[4];

s16 Mode() { return gGame->mode; }
bool InRaceScene() { return gGame->kind == kSceneRace; }

s32 TrackLaps() {
    s32 t = gRaceSetupTrack;
    // An unknown track counts as 0 laps, so the race time adds no running lap and the lap list
    // stops updating once lapsDone is 0 or more.
    return t >= 0 && t < 12 ? gLapsPerTrack[t] : 0;
}
const NewRecordEntry* NewRecordEntryOfTrack() {
    s32 t = gRaceSetupTrack;
    return t >= 0 && t < 12 ? &gNewRecords[t] : nullptr;
}

// The car holds three lap times; later laps read 0.
u64 LapTime(const Car* car, s32 n) { return n >= 1 && n <= 3 ? car->laps[n - 1] : 0; }

// Clamped at 0, because the unsigned difference would wrap to a huge time if start lay ahead of
// now.
u64 Since(u64 now, u64 start) { return now > start ? now - start : 0; }

// Two characters of a seconds count, "0" in front below ten.
void PrintSeconds(char* text, s32 size, s32 value) {
    // Taking the last character works whether the format pads or not: both \" 7\" and \"7\" become
    // \"07\". The text has room for two digits, so values up to 99 read in full.
    char scratch[kScratch];
    Hud_PrintInt(scratch, sizeof scratch, kFmtSeconds, value);
    if (value >= 0 && value < 10) {
        size_t n = strlen(scratch);
        char digit = n ? scratch[n - 1] : char('0' + value);
        scratch[0] = '0', scratch[1] = digit, scratch[2] = 0;
    }
    scratch[2] = 0;
    Hud_CopyText(text, size, scratch);
}

// The element is looked up by the buffer it shows, so the address passed must be the start of that
// buffer.
void SetTextStyle(u32 textAddr, s32 style) { Ui_SetElementColor(Ui_LookupTextId(textAddr), style); }
u32 AddrOf(const void* p) { return GamePtr<const void>::toAddr(p); }
}  // namespace

void Hud_ResetBlinkClock(void) {
    for (u64& t : sLastFlip) t = 0;
}

// Writes len bytes including the zero, so buf must hold that many; lengths other than 8 and 9 give
// an empty text.
void Time_Format(TimeSplit split, char* buf, s32 len) {
    if (len != 8 && len != 9) {
        if (len > 0) buf[0] = 0;
        return;
    }
    char fmt[kScratch];
    char scratch[kScratch];
    memset(scratch, 0, sizeof scratch);
    s32 m = split.minutes, s = split.seconds, f = split.fraction;
    if (Hud_LoadFormat(len == 8 ? kFmtTime8 : kFmtTime9, fmt, sizeof fmt))
        Fmt_Format(scratch, sizeof scratch, "ddd", fmt, m, s, f);
    // The zeros go to fixed columns counted from the end, which relies on the format giving its
    // numbers fixed widths. With len 9, 5 seconds puts a zero in column 3 and a fraction of 42 one
    // in column 6; the terminator in column 8 cuts the fraction to two digits, 04.
    if (len == 9 && m < 10) scratch[len - 9] = '0';
    if (s < 10) scratch[len - 6] = '0';
    if (f < 100) scratch[len - 3] = '0';
    if (f < 10) scratch[len - 2] = '0';
    scratch[len - 1] = 0;
    memcpy(buf, scratch, size_t(len));
}

void Hud_ResetTimeStrings(void) {
    for (s32 p = 0; p < 2; p++)
        for (s32 r = 0; r < 3; r++) Hud_CopyText(gHudLapText[p][r], sizeof gHudLapText[p][r], kUnsetTime);
    for (s32 p = 0; p < kHudPlayers; p++) Hud_CopyText(gHudBestLapText[p], sizeof gHudBestLapText[p], kUnsetTime);
    Hud_CopyText(gHudRaceTimeText, sizeof gHudRaceTimeText, kUnsetTime);
    Hud_CopyText(gHudBombText, sizeof gHudBombText, kTwoSpaces);
    for (s32 p = 0; p < 2; p++) Hud_CopyText(gHudRacerTimerText[p], sizeof gHudRacerTimerText[p], kTwoSpaces);
    // Just the terminator is written; the separator character itself is left as it stands.
    gHudSeparatorText[1] = 0;
}

u8 Hud_FormatTimeLimit(UiElement*, s8 p) {
    if (!Hud_PlayerCar(p) || Mode() == kModePauseMenu) return 0;
    u64 now = Game_RaceClockNs();
    // The full 300 seconds stand during the countdown. Past the limit the result is 0, as the
    // unsigned subtraction would wrap.
    u64 left = Mode() == kModeCountdown ? kTimeLimit : now >= kTimeLimit ? 0 : kTimeLimit - now;
    TimeSplit t = Time_Split(left);
    char fmt[kScratch];
    char scratch[kScratch];
    memset(scratch, 0, sizeof scratch);
    if (Hud_LoadFormat(kFmtTime8, fmt, sizeof fmt))
        Fmt_Format(scratch, sizeof scratch, "ddd", fmt, s32(t.minutes), s32(t.seconds), s32(t.fraction));
    char* row = gSaveSlotText[9 + p];
    // The first four characters are kept, minutes to seconds, and the fraction is dropped: 65
    // seconds left shows minute 1 and seconds 05.
    row[0] = scratch[0];
    row[1] = scratch[1];
    row[2] = t.seconds < 10 ? '0' : scratch[2];
    row[3] = scratch[3];
    row[4] = 0;
    return 0;
}

u8 Hud_UpdateRaceTime(UiElement*, s8 p) {
    Car* car = Hud_PlayerCar(p);
    if (!car || !InRaceScene() || Mode() == kModePauseMenu || Mode() == kModeQuitConfirm) return 0;
    u64 t = 0;
    if (Mode() != kModeCountdown) {
        s32 n = car->lapsDone > 0 ? car->lapsDone : 0;
        // Finished laps are summed from the car and the running lap is added from raceTime, its
        // start. Once all the track's laps are done nothing more is added, so the time stands
        // still.
        for (s32 i = 1; i <= n; i++) t += LapTime(car, i);
        if (n < TrackLaps()) t += Since(Game_RaceClockNs(), car->raceTime);
    }
    // After 11280 seconds, 188 minutes, the race is given up for the title screen.
    if (t >= kTitleAfter) {
        Game_RequestScene(kSceneRace);
        Game_SetNextMode(kModeTitleScreen, 1);
        gPlayerSlots[0].input.cursor = 0;
    }
    Time_Format(Time_Split(t), gHudRaceTimeText, sizeof gHudRaceTimeText);
    const NewRecordEntry* rec = NewRecordEntryOfTrack();
    if (gNewRecordsPending && rec && rec->bestRace != 0) Ui_SetElementColor(kHudRaceTimeElement, kStyleLapBest);
    return 0;
}

u8 Hud_UpdateLapTimes(UiElement* e, s8 p) {
    Car* car = Hud_PlayerCar(p);
    // The lap rows exist for players 0 and 1.
    if (!car || p > 1 || !InRaceScene() || Mode() == kModePauseMenu || Mode() == kModeQuitConfirm) return 0;
    Ui* ui = gUi;
    u64 now = Game_RaceClockNs();
    // c is the lap being driven, counted from 1, and d the laps finished. A negative lapsDone
    // means none has begun, so the list goes back to its first row.
    s32 c = 1, d = 0;
    if (car->lapsDone < 0) {
        gHudRowShown[0] = 1, gHudRowShown[1] = 0, gHudRowShown[2] = 0;
    } else {
        c = car->lapsDone + 1, d = car->lapsDone;
    }
    const NewRecordEntry* rec = NewRecordEntryOfTrack();
    for (s32 r = 0; r < 3; r++) {
        // Up to two finished laps, the rows are laps 1 to 3. From three on they are the latest
        // finished ones: d = 3 and c = 4 give 1, 2, 3.
        s32 n = d > 2 ? c - 3 + r : r + 1;
        char label[kScratch];
        Fmt_Format(label, sizeof label, "d", "%1d.", n);
        Hud_CopyText(gHudLapLabel[p][r], sizeof gHudLapLabel[p][r], label);
        char* row = gHudLapText[p][r];
        u64 t = LapTime(car, n);
        s32 style = 0;
        // A lap time of 0 means not finished: the current lap runs here, and rows of laps still to
        // come are emptied below.
        if (t == 0 && n == c) {
            u64 elapsed = Mode() == kModeCountdown ? 0 : Since(now, car->raceTime);
            Time_Format(Time_Split(elapsed), row, 9);
            style = kStyleLapRunning;
        } else if (t == 0) {
            if (n > c) row[0] = 0;
        } else {
            style = kStyleLapDone;
            if (gNewRecordsPending && rec && rec->bestLap != 0) {
                bool fastest = true;
                s32 humans = gGameRoot.humanCount;
                for (s32 h = 0; h < humans && h < kHudPlayers; h++) {
                    Car* other = gPlayerSlots[h].car;
                    // A strict comparison, so a lap that equals the best time still counts as
                    // fastest.
                    if (other && other->bestTime != 0 && other->bestTime < t) fastest = false;
                }
                if (fastest) {
                    // Rows run from top to bottom, so with two equal best laps the later one takes
                    // the highlight and the earlier loses it.
                    for (s32 k = r - 1; k >= 0; k--) SetTextStyle(AddrOf(gHudLapText[p][k]), kStyleLapDone);
                    style = kStyleLapBest;
                }
            }
            // A finished lap brings in the row below it; gHudRowShown keeps its elements from
            // being added again on later frames.
            if (r < 2 && !gHudRowShown[r + 1]) {
                Ui_AddElement(ui, kUiKindBg, kHudLapRowBg + r);
                Ui_AddElement(ui, kUiKindText, Ui_LookupTextId(AddrOf(gHudLapLabel[p][r + 1])));
                Ui_AddElement(ui, kUiKindText, Ui_LookupTextId(AddrOf(gHudLapText[p][r + 1])));
                gHudRowShown[r + 1] = 1;
            }
            Time_Format(Time_Split(t), row, 9);
        }
        // Rows not yet added to the layout are left uncoloured.
        if (gHudRowShown[r] && style) SetTextStyle(AddrOf(row), style);
    }
    // With all laps done the list no longer changes, so the callback is taken off.
    if (car->lapsDone >= TrackLaps()) UiElement_ClearCallback(e);
    return 0;
}

u8 Hud_FormatLapTime(UiElement*, s8 p) {
    Car* car = Hud_PlayerCar(p);
    if (!car) return 0;
    if (car->bestTime == 0) Hud_CopyText(gHudBestLapText[p], sizeof gHudBestLapText[p], kUnsetBest);
    else Time_Format(Time_Split(car->bestTime), gHudBestLapText[p], 9);
    return 0;
}

u8 Hud_UpdateRacerTimers(UiElement*, s8 p) {
    Car* car = Hud_PlayerCar(p);
    // The gate timer texts exist for players 0 and 1.
    if (!car || p > 1) return 0;
    if (Mode() == kModeCountdown) gHudBlinkFlags[p] = 0;
    if (Mode() == kModePauseMenu) return 0;
    u64 now = Game_RaceClockNs();
    u64 gate = car->cutoffTime;
    u64 left = 0;
    // cutoffTime is a point on the race clock, but during the countdown it is shown whole. A
    // wrecked car or a passed gate reads 0.
    if (now < gate && !car->wrecked) left = Mode() == kModeCountdown ? gate : gate - now;
    u64 shown = left;
    if (f64(now) + kHudGateCapTest < f64(left)) {
        // An overlong gate time is cut back on the car itself, not just in the text, so later
        // frames count from the shortened time.
        car->cutoffTime = now + u64(kHudGateCap);
        shown = car->cutoffTime;
    }
    TimeSplit t = Time_Split(shown);
    PrintSeconds(gHudRacerTimerText[p], sizeof gHudRacerTimerText[p], s32(t.minutes) * 60 + s32(t.seconds));
    u64& last = sLastFlip[p & 3];
    if (shown != 0 && f64(shown) < kHudRacerBlinkLimit) {
        // Colour changes are at least about 33 ms apart. The second test covers a race clock that
        // has gone back below last.
        if (now - last >= kBlinkSpacing || now < last) {
            gHudBlinkFlags[p] = !gHudBlinkFlags[p];
            Ui_SetElementColor(kHudRacerTimerElement + p, gHudBlinkFlags[p] ? kStyleBlinkOn : kStyleBlinkOff);
            last = now;
        }
    } else {
        // Kept current while not blinking, so the first change comes a full spacing after the time
        // drops under the limit.
        last = now;
        // The plain colour is set once, when a blink ends, and not on later frames.
        if (gHudBlinkFlags[p]) {
            gHudBlinkFlags[p] = 0;
            Ui_SetElementColor(kHudRacerTimerElement + p, kStyleBlinkOff);
        }
    }
    return 0;
}

u8 Hud_UpdateCountdown(UiElement* e, s8 p) {
    if (Mode() == kModeCourseIntroScreen) {
        gHudBlinkFlags[0] = 0;
        return 0;
    }
    if (Mode() == kModePauseMenu) return 0;
    BombData* bomb = gBombData;
    Car* holder = bomb ? static_cast<Car*>(bomb->holder) : nullptr;
    if (!holder) return 0;
    u64 now = Game_RaceClockNs();
    // A fuse already passed reads as none left, never as a huge unsigned span.
    s64 left = Mode() == kModeCountdown ? s64(bomb->fuse) : s64(bomb->fuse) - s64(now);
    if (left < 0) left = 0;
    PlayerSlot* slot = holder->slot;
    s32 style = kStyleBlinkOff;
    // The blink is for the human holding the bomb, on that player's own element. The seconds are
    // cut to whole ones, so it starts below 6: 5.9 gives 5. Here the colour changes on each call,
    // with no spacing.
    if (!holder->computer && slot && slot->padIndex == u8(p) && Math_TruncS32(f64(left) * kHudFuseSecondsPerNs) < 6) {
        gHudBlinkFlags[0] = !gHudBlinkFlags[0];
        style = gHudBlinkFlags[0] ? kStyleBlinkOn : kStyleBlinkOff;
    }
    Ui_SetElementColor(e->id, style);
    if (u64(left) < kNsPerSecond) left = 0;
    PrintSeconds(gHudBombText, sizeof gHudBombText, Time_Split(u64(left)).seconds);
    return 0;
}

namespace {
// One step of the start pictures: two pictures go, two come, a line is
// said, and the next step is due a second later.
void StartPictures(s32 goneA, s32 goneB, s32 shownA, s32 shownB, s32 line, f32 now, s32 next) {
    Ui* ui = gUi;
    Ui_RemoveElement(ui, goneA);
    Ui_RemoveElement(ui, goneB);
    Ui_AddElement(ui, kUiKindBg, shownA);
    Ui_AddElement(ui, kUiKindBg, shownB);
    Msg_Queue(line, 0, 1, 0);
    // This also holds back whichever step follows, since Intro_StepMessages returns early until
    // that time.
    gUiPauseTime = now + 1.0f;
    gCountdownStep = next;
}
}  // namespace

// Steps 1 and 2 hand the pictures on: 260 and 263 give way to 161 and 162, and those to 261 and
// 264. Step 3 has no case, so nothing happens here until gCountdownStep is set to 4, which clears
// the last pair and returns 1.
u8 Intro_StepMessages(UiElement*, s8) {
    f32 now = Ui_SceneSeconds();
    if (now < gUiPauseTime) return 0;
    switch (gCountdownStep) {
    case 1:
        StartPictures(260, 263, 161, 162, 245, now, 2);
        return 0;
    case 2:
        StartPictures(161, 162, 261, 264, 246, now, 3);
        return 0;
    case 4:
        Ui_RemoveElement(gUi, 262);
        Ui_RemoveElement(gUi, 265);
        gCountdownStep = 5;
        return 1;
    default:
        return 0;
    }
}
