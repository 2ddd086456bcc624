// The race flow screens (see race_flow.h).
#include "game/frontend/race_flow.h"

#include <initializer_list>
#include <utility>

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/core/ui_file.h"
#include "game/core/view.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/progress.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "port/src/log.h"

namespace {
// Runs the race-scene screens as a chain of modes: intro, countdown, race, race over, then a
// results screen, with a replay exit to the same results modes. Init functions build a screen from
// texts and sprites, update functions poll clocks and flags, and a change of screen is requested
// through Game_SetNextMode. The scene clock times what is shown, while the race clock, restarted
// for the countdown and again for the race, times the contest. Shared globals carry the rest:
// gCountdownStep, gRaceEndTime, gFinishPlace and gFinishContinue each gate a later step, so they
// must be set and cleared in order.
constexpr s32 kLineArg = 500;
// Three seconds in nanoseconds, added to the scene clock when the place is held back while
// computer cars are still in play.
constexpr u64 kRevealDelayNs = 3000000000ull;
constexpr s32 kStyleRacerTimer = 70102;
constexpr s32 kAiStateArenaEnd = 6, kAiStateCircuitEnd = 12;
constexpr s32 kTextRow0 = 378;
constexpr s32 kLineBytes = kSaveSlotRowBytes;
constexpr s32 kHolderChars = 8;

// A null race counts as not an arena, so callers may pass Race_Get() unchecked.
bool Arena(const Race* race) { return race && race->arena == 1; }
// The clamp to 0-4 keeps every loop over the players inside the four player slots; a count of 6
// reads as 4, a negative one as 0.
s32 Humans() {
    s32 n = gGameRoot.humanCount;
    return n < 0 ? 0 : n > 4 ? 4 : n;
}
bool BombTag() { return gRaceSetupGameType == 3 && gRaceSetupSubType == 1; }
bool ValidTrack(s32 t) { return t >= 0 && t < kTrackCount; }

Clock* SceneClock() { return &gGame->sceneClock; }
Clock* RaceClock() { return &gGame->subClocks[1]; }
u64 SceneNs() { return Time_Get(SceneClock()); }
u64 RaceNs() { return Time_Get(RaceClock()); }

// Called at the start of the countdown and again when the race starts. Countdown_Update's
// one-second wait and the team game's five-minute limit both rely on the clock starting from zero.
void RestartRaceClock() {
    Clock* c = RaceClock();
    Clock_Pause(c);
    Clock_Reset(c);
    Clock_Resume(c);
}

CameraObject* CameraOf(s32 p) { return static_cast<CameraObject*>(static_cast<void*>(gPlayerSlots[p].camera)); }

void Texts(std::initializer_list<s32> ids) {
    for (s32 id : ids) Ui_AddElement(gUi, kUiKindText, id);
}
void Rows(std::initializer_list<std::pair<s32, u32>> rows) {
    for (const auto& r : rows) Screen_PrintRow(r.first, r.second);
}

// A line under construction: at most kLineBytes - 1 characters.
struct Line {
    char text[kLineBytes];
    s32 len = 0;
    Line() { text[0] = 0; }
    // Stops at whichever comes first: the terminator, max characters, or the last free byte. The
    // max argument lets a fixed-width field without a terminator be added directly.
    void add(const char* s, s32 max = kLineBytes) {
        for (s32 i = 0; s[i] && i < max && len < kLineBytes - 1; i++) text[len++] = s[i];
        text[len] = 0;
    }
    void addCart(u32 addr) {
        char t[kLineBytes];
        if (Hud_LoadFormat(addr, t, sizeof t)) add(t);
    }
};

// A cart format with one integer, through the shared formatter.
void PrintInt(Line* l, u32 fmtAddr, s32 value) {
    char fmt[kLineBytes], out[kLineBytes];
    if (!Hud_LoadFormat(fmtAddr, fmt, sizeof fmt)) return;
    Fmt_Format(out, sizeof out, "d", fmt, value);
    l->add(out);
}

// "value separator holder" of a multiplayer record.
void PrintOverall(s32 row, s32 k) {
    const OverallRecord& r = gSaveBlock.overall[k];
    Line l;
    PrintInt(&l, kFmtRecordValue, r.value);
    l.addCart(kTextRecordSeparator);
    // The holder field is treated as eight characters that may all be used, so it is copied into
    // nine bytes and terminated. A shorter name ends at its own zero when added.
    char name[kHolderChars + 1];
    for (s32 i = 0; i < kHolderChars; i++) name[i] = r.holder[i];
    name[kHolderChars] = 0;
    l.add(name);
    Screen_PrintRowText(row, l.text);
}

// "time separator holder" of a track record: holders[1] the lap's, [2] the race's.
void PrintTrackTime(s32 row, u64 ns, s32 holder) {
    const TrackRecord& r = gSaveBlock.tracks[gRaceSetupTrack];
    char time[9];
    Time_Format(Time_Split(ns), time, 8);
    Line l;
    l.add(time);
    l.addCart(kTextRecordSeparator);
    // The limit of eight characters does here what the terminated copy does in PrintOverall: a
    // name filling its field stops at the field's end.
    l.add(r.holders[holder], kHolderChars);
    Screen_PrintRowText(row, l.text);
}

// The cup's current entry, or null when the cup or the race index is not
// one the cart's tables hold.
const CupEntry* CurrentCupEntry() {
    s32 cup = gRaceSetupCup;
    if (cup < 0 || cup >= kCupCount) return nullptr;
    s32 n = gCupEntryCount[cup], i = gCupRaceIndex;
    CupEntry* entries = gCupEntries[cup];
    // The index is checked against the cup's own entry count, and that count against kTrackCount,
    // so a damaged count can't lead past the table.
    if (!entries || n < 1 || n > kTrackCount || i < 0 || i >= n) return nullptr;
    return &entries[i];
}

// Prints what player 1 still needs to get through the cup race and leaves the matching place in
// gNeededPlace. A missing cup entry or points already in hand both store kNeededPlaceReached.
void CupLine() {
    const CupEntry* entry = CurrentCupEntry();
    if (!entry) {
        Port_Log("race flow: cup %d race %d is not in the cup's table; no points line", s32(gRaceSetupCup),
                 s32(gCupRaceIndex));
        gNeededPlace = kNeededPlaceReached;
        return;
    }
    Car* car = gPlayerSlots[0].car;
    // Without a car there is no total to read; the null pointer then counts as 0 points below.
    s32* total = car ? Slot_CupTotal(Race_CarSlot(car)) : nullptr;
    // The last race of the cup has a text of its own and skips the points sum.
    if (gCupEntryCount[gRaceSetupCup] - 1 == gCupRaceIndex) {
        Screen_PrintRow(7, kTextCupLast);
        return;
    }
    Texts({386});
    s32 needed = entry->pointsNeeded;
    Line points;
    if (needed == 1) PrintInt(&points, kFmtNeededOne, 1);
    else PrintInt(&points, kFmtNeeded, needed);
    Screen_PrintRowText(8, points.text);
    // With 20 points needed and 14 in hand, rest is 6; with 20 or more in hand it is 0 or less and
    // the "already in" branch is taken.
    s32 rest = needed - (total ? *total : 0);
    if (rest <= 0) {
        Screen_PrintRow(1, kTextCup1);
        Screen_PrintRow(7, kTextPointsIn);
        gNeededPlace = kNeededPlaceReached;
        return;
    }
    // Counts past the leading table entries that cover the rest. If the table began 10, 8, 4 and
    // rest were 6, i would stop at 3. It stays 1 when even the first entry is too small and
    // reaches 9 when all eight cover it; the bound also keeps the index within the table.
    s32 i = 1;
    while (i < 9 && gNeededPlacePoints[i - 1] >= rest) i++;
    const u32 suffixes[4] = {kTextSuffix1, kTextSuffix2, kTextSuffix3, kTextSuffixN};
    char fmt[kLineBytes], suffix[kLineBytes], out[kLineBytes];
    out[0] = 0;
    // Places 1 to 3 have their own suffix and all later ones share the fourth. A suffix that fails
    // to load becomes empty text, and the place number is still printed.
    if (!Hud_LoadFormat(suffixes[i <= 3 ? i - 1 : 3], suffix, sizeof suffix)) suffix[0] = 0;
    if (Hud_LoadFormat(kFmtNeededPlace, fmt, sizeof fmt)) Fmt_Format(out, sizeof out, "ds", fmt, i, suffix);
    Screen_PrintRowText(7, out);
    gNeededPlace = i;
}

// Text elements are added by id, then their rows are filled, with the set chosen by game type and
// subtype. Type 3 returns from its own branch; the other types also set the intro's start time,
// which CourseIntro_Update measures progress from.
void IntroTexts() {
    s32 type = gRaceSetupGameType, sub = gRaceSetupSubType;
    bool circuit = !Arena(Race_Get());
    if (type == 3) {
        switch (sub) {
        case 2:
            Texts({378, 379, 380, 381, 382, 383, 385, 386});
            Rows({{0, kTextIntroTitle}, {1, kTextTeam1}, {2, kTextTeam2}, {3, kTextTeam3}, {4, kTextTeam4},
                  {5, kTextTeam5}});
            PrintOverall(7, 1);
            PrintOverall(8, 2);
            break;
        case 1:
            Texts({378});
            // Later bomb-tag rounds show just the round number, counted from 1: gRaceSetupRound 1
            // prints as 2. The first round shows the full text and the record instead.
            if (gRaceSetupRound > 0) {
                Line l;
                PrintInt(&l, kFmtBombRound, gRaceSetupRound + 1);
                Screen_PrintRowText(0, l.text);
            } else {
                Texts({379, 381, 382, 383, 385});
                Rows({{0, kTextIntroTitle}, {1, kTextBomb1}, {3, kTextBomb3}, {4, kTextBomb4}, {5, kTextBomb5}});
                PrintOverall(7, 0);
            }
            break;
        case 0:
            Texts({378, 381, 382});
            Rows({{0, kTextIntroTitle}, {3, kTextArena3}, {4, kTextArena4}});
            break;
        case 3:
            Texts({378, 381, 382, 383, 384});
            Rows({{0, kTextIntroTitle}, {3, kTextArena3}, {4, kTextArena4}, {5, kTextCircuit5}, {6, kTextCircuit6}});
            break;
        default:
            break;
        }
        return;
    }
    f32 now = Ui_SceneSeconds();
    gIntroStartSeconds = now;
    gIntroLastSeconds = now;
    if (type == 2) {
        Texts({378, 379, 380, 381});
        Rows({{0, kTextTrial0}, {1, kTextTrial1}});
        const TrackRecord& r = gSaveBlock.tracks[gRaceSetupTrack];
        PrintTrackTime(2, r.bestRace, 2);
        PrintTrackTime(3, r.bestLap, 1);
        return;
    }
    if (type == 1) Texts({378, 381, 382});
    else Texts({378, 379, 381, 382, 385});
    Rows({{0, kTextIntroTitle}, {3, kTextArena3}, {4, kTextArena4}});
    if (type == 0) Screen_PrintRow(1, kTextCup1);
    if (circuit) {
        Texts({383, 384});
        Rows({{5, kTextCircuit5}, {6, kTextCircuit6}});
    }
    if (type == 0) CupLine();
}

// A 72-byte sprite record of the cart, copied field by field (a block copy
// would carry console-order values), with its two texture ids replaced.
void AddSprite(const u8* record, s32 texA, s32 texB, bool keep) {
    UiElemDesc d = Results_ReadDesc(*reinterpret_cast<const UiElemDesc*>(record));
    if (!keep) d.texId = texA, d.texRecord = texB;
    Ui_AddSpriteElement(gUi, &d);
}

void ResetAttract() {
    Title_ResetShownTracks();
    gAttractRounds = 0;
    gShowTitle = 1;
    gAttractStep = 0;
}

void ChaseCameras() {
    for (s32 p = 0; p < Humans(); p++)
        if (CameraObject* c = CameraOf(p)) {
            // The mode is set before the update, so the camera is already placed for the chase
            // when the countdown is requested.
            c->mode = kCamModeFarChase;
            Camera_UpdateChase(c);
        }
}

// An arena is decided when no human is left, or one human with no computer car. A circuit is
// decided when the humans' laps together reach the target, or no human is left: 3 laps with 2
// humans makes 6.
bool Decided(const Race* race) {
    if (Arena(race)) return race->humansInPlay == 0 || (race->humansInPlay == 1 && race->computersInPlay == 0);
    s32 t = gRaceSetupTrack;
    s32 laps = ValidTrack(t) ? gLapsPerTrack[t] : 0;
    // Lap completions count up to the whole field's laps; "at least" keeps
    // the decision should one ever be counted past them.
    return race->humanLaps >= laps * Humans() || race->humansInPlay == 0;
}

// Reveals player 1's place, 0 being first, and clears gFinishPlace, which ends the waiting state
// and lets RaceFinish_Continue accept a press. The announcer queue is emptied first so that the
// place line isn't held up behind older ones.
void ShowPlaceNow(s32 p, bool line) {
    Ui* ui = gUi;
    const Race* race = Race_Get();
    Screen_PrintRow(0, kTextYourPlace);
    Texts({kTextRow0});
    if (p >= 0 && p < kPlaceSprites) {
        // Each place owns two consecutive textures: p = 2 gives 70988 and 70989.
        AddSprite(kPlaceSpriteRecord, kPlaceTexBase + 2 * p, kPlaceTexBase + 2 * p + 1, false);
        Ui_AddElement(ui, kUiKindBg, 528);
    } else {
        Port_FieldShowPlace(p);
    }
    gPlaceRevealTime = SceneNs();
    gFinishPlace = kFinishNone;
    Announcer_ClearQueue();
    if (!line) return;
    if (p == 0) {
        Announcer_QueueRandom(gWinLines, 3, kLineArg, 1, 0);
    } else {
        // The line tables have twelve entries, so places beyond them reuse the last line; p = 14
        // reads index 11.
        s32 k = p < 0 ? 0 : p >= kPlaceSprites ? kPlaceSprites - 1 : p;
        Msg_Queue(Arena(race) ? gFinishLinesArena[k] : gFinishLinesCircuit[k], kLineArg, 1, 0);
    }
}

// Team banners, flag markers and wrong-way signs are taken off before the toggle and put back
// after it, so the toggle works on a list without them. Their conditions are read once at the top,
// which keeps removal and re-adding in step.
void HudToggle(PlayerInput* in) {
    Ui* ui = gUi;
    // The suffixes run opposite to the indexes: names ending in 1 read index 0 and names ending in
    // 0 read index 1.
    bool banner1 = gTeamBannerTimers[0] != 0, banner0 = gTeamBannerTimers[1] != 0;
    FlagData* flag1 = gFlagData[0];
    FlagData* flag0 = gFlagData[1];
    TeamRecord* team1 = gTeamRecord[0];
    TeamRecord* team0 = gTeamRecord[1];
    Car* carrier1 = flag1 ? static_cast<Car*>(flag1->carrier) : nullptr;
    Car* carrier0 = flag0 ? static_cast<Car*>(flag0->carrier) : nullptr;
    // A marker is due when a flag's carrier belongs to the other team: element 309 for flag 0 held
    // by a member of team 1, element 308 for the reverse.
    bool marker309 = carrier1 && team0 && Obj_HasValue(team0, carrier1);
    bool marker308 = carrier0 && team1 && Obj_HasValue(team1, carrier0);
    s32 humans = Humans();
    if (banner1) Ui_RemoveElement(ui, 308), Ui_RemoveElement(ui, 310);
    if (banner0) Ui_RemoveElement(ui, 309), Ui_RemoveElement(ui, 312);
    if (marker309) Ui_RemoveElement(ui, 309);
    if (marker308) Ui_RemoveElement(ui, 308);
    for (s32 p = 0; p < 4; p++)
        if (gWrongWayShown[p]) Ui_RemoveElement(ui, 226 + p);
    Ui_TogglePauseHide(ui);
    if (banner1) {
        Ui_AddElement(ui, kUiKindBg, 310);
        Ui_AddElement(ui, kUiKindBg, 308);
        Ui_SetElementPos(ui, kUiKindBg, 308, 143, 20);
    }
    if (banner0) {
        Ui_AddElement(ui, kUiKindBg, 312);
        Ui_AddElement(ui, kUiKindBg, 309);
        Ui_SetElementPos(ui, kUiKindBg, 309, 143, 133);
    }
    // With two humans the marker sits at a fixed x. Otherwise the carrier is compared with the car
    // of the given player slot, which picks the left (125) or right (170) position.
    auto markerX = [&](Car* carrier, s32 slot) -> f32 {
        if (humans == 2) return 28;
        return carrier == static_cast<Car*>(gPlayerSlots[slot].car) ? 125 : 170;
    };
    if (marker309) {
        Ui_AddElement(ui, kUiKindBg, 309);
        Ui_SetElementPos(ui, kUiKindBg, 309, markerX(carrier1, 2), 200);
    }
    if (marker308) {
        Ui_AddElement(ui, kUiKindBg, 308);
        Ui_SetElementPos(ui, kUiKindBg, 308, markerX(carrier0, 0), 20);
    }
    for (s32 p = 0; p < 4; p++)
        if (gWrongWayShown[p]) Ui_AddElement(ui, kUiKindBg, 226 + p);
    (void)in;
}

// Team game: at 5:00 the better team wins; a tie plays on for the overtime.
u8 TeamTimeLimit() {
    Ui* ui = gUi;
    TimeSplit now = Clock_GetSplit(RaceClock());
    if (now.minutes == 5 && !gOvertimeShown) {
        TeamRecord* a = gTeamRecord[0];
        TeamRecord* b = gTeamRecord[1];
        s32 sa = a ? a->score : 0, sb = b ? b->score : 0;
        if (sa != sb) {
            Race_AwardPot();
            Game_RequestScene(kSceneMenus);
            Game_SetNextMode(kFlowModeTeamResults, 1);
            return 1;
        }
        Clock* c = RaceClock();
        u64 back = u64(kOvertimeNs);
        // The clock's total is unsigned, so going back further than it has run is held at 0
        // instead of wrapping to a huge time. The split is rebuilt at once to agree with the new
        // total.
        c->total = c->total > back ? c->total - back : 0;
        c->split = Time_Split(c->total);
        Texts({385, 386});
        Screen_PrintRow(7, kTextOvertime1);
        Screen_PrintRow(8, kTextOvertime2);
        Ui_SetElementPos(ui, kUiKindText, 385, 126, 104);
        Ui_SetElementPos(ui, kUiKindText, 386, 122, 123);
        gOvertimeShown = 1;
        return 0;
    }
    // The overtime text goes when the seconds of the rewound clock read 3, whatever the minute.
    // Clearing the flag makes this run once per overtime.
    if (gOvertimeShown && now.seconds == 3) {
        gOvertimeShown = 0;
        Ui_SetElementPos(ui, kUiKindText, 385, -126, -104);
        Ui_SetElementPos(ui, kUiKindText, 386, -122, -123);
        Ui_RemoveElement(ui, 385);
        Ui_RemoveElement(ui, 386);
    }
    return 0;
}

// A slot without one of the three totals counts it as 0.
s32 SlotSum(s32 k) {
    s32* a = Slot_ScoreTotal(k);
    s32* b = Slot_Total2(k);
    s32* c = Slot_Total3(k);
    return (a ? *a : 0) + (b ? *b : 0) + (c ? *c : 0);
}

// At least kRaceConsoleCars slots are compared even when fewer cars race, and never more than
// kRaceMaxCars.
s32 FieldSlots() {
    s32 n = gRaceCarCount;
    if (n < kRaceConsoleCars) n = kRaceConsoleCars;
    return n > kRaceMaxCars ? kRaceMaxCars : n;
}
}  // namespace

// ---- course intro, mode 26

void CourseIntro_GetCamera(Vec3f* from, Vec3f* to, Vec3f* aim, f32* t) {
    *t = gIntroProgress;
    // The progress is written before this check, so all four outputs are set even for an invalid
    // track.
    s32 track = gRaceSetupTrack;
    if (!ValidTrack(track)) {
        *from = *to = *aim = Vec3f{0, 0, 0};
        return;
    }
    const TrackIntro& r = gTrackIntro[track];
    *from = Vec3f{r.from.x, r.from.y, r.from.z};
    *to = Vec3f{r.to.x, r.to.y, r.to.z};
    *aim = Vec3f{r.aim.x, r.aim.y, r.aim.z};
}

void CourseIntro_AddTrackSprites(s32 track) {
    AddSprite(kIntroPictureRecord, 0, 0, true);
    if (!ValidTrack(track)) return;
    const TrackIntro& r = gTrackIntro[track];
    AddSprite(kIntroBannerRecord, r.nameTex[0], r.nameTex[1], false);
}

// Cameras go into intro mode and are stepped once here, before the first update. Texts and the
// announcer line index the track tables, so they are skipped for an invalid track while the rest
// of the screen still appears.
void CourseIntro_Init(void) {
    Ui* ui = gUi;
    Rumble_DisallowRetry();
    for (s32 p = 0; p < Humans(); p++)
        if (CameraObject* c = CameraOf(p)) {
            c->mode = kCamModeIntro;
            Camera_StepChase(c);
        }
    CourseIntro_AddTrackSprites(gRaceSetupTrack);
    Ui_AddElement(ui, kUiKindBg, 223);
    Ui_AddElement(ui, kUiKindBg, 222);
    gIntroSkipped = 0;
    if (ValidTrack(gRaceSetupTrack)) {
        IntroTexts();
        Msg_Queue(gTrackIntroLines[gRaceSetupTrack], kLineArg, 1, 0);
    }
    ResetAttract();
}

// Just records the request; CourseIntro_Update makes the change once its other conditions hold. A
// second press returns 0.
u8 CourseIntro_Skip(PlayerInput*) {
    if (gIntroSkipped) return 0;
    gIntroSkipped = 1;
    return 1;
}

u8 CourseIntro_Update(PlayerInput*) {
    f32 now = Ui_SceneSeconds();
    // Progress comes from the elapsed scene time, not from a step per call, so the number of calls
    // per frame doesn't alter the fly-by's speed.
    f32 progress = f32(f64(now - gIntroStartSeconds) * kIntroSpeed);
    if (f64(progress) >= kIntroEnd) progress = 1.0f;
    gIntroProgress = progress;
    gIntroLastSeconds = now;
    // The fly-by reaching its end doesn't leave the screen: a skip must be recorded, the announcer
    // queue empty and Game_TimeBefore false. The next test keeps the countdown from being
    // requested twice.
    if (!gIntroSkipped || Announcer_GetQueueCount() != 0 || Game_TimeBefore()) return 0;
    if (gNextMode == kFlowModeCountdown) return 0;
    ChaseCameras();
    Game_SetNextMode(kFlowModeCountdown, 1);
    return 1;
}

// ---- countdown, mode 27

void Countdown_Init(void) {
    Ui* ui = gUi;
    RestartRaceClock();
    gCountdownStep = 0;
    s32 humans = Humans();
    s32 views = humans < 1 ? 1 : humans;
    if (s32(gViewCount) != humans) {
        gViewCount = u8(views);
        if (Renderer* r = gRenderer) View_SetupSplitScreen(r, views, gRaceSetupMirror);
    }
    Ui_TogglePauseHide(ui);
    // The racer timers are restyled on circuits alone, and not in game type 2.
    if (gRaceSetupTrack >= kArenaCount && gRaceSetupGameType != 2)
        for (s32 p = 0; p < humans; p++) Ui_SetElementColor(kHudRacerTimerElement + p, kStyleRacerTimer);
}

// Handles the first and last steps: step 0 becomes 1 after one second of race clock, and step 3
// starts the race once gUiPauseTime has passed. The steps between are advanced elsewhere, one of
// them by Race_ShowGo.
u8 Countdown_Update(PlayerInput*) {
    f32 scene = Ui_SceneSeconds();
    if (gCountdownStep == 0 && Time_ToSeconds(RaceClock()) >= 1.0f) {
        gUiPauseTime = scene + 1.0f;
        Ui_AddElement(gUi, kUiKindBg, 260);
        Ui_AddElement(gUi, kUiKindBg, 263);
        Msg_Queue(223, 0, 1, 0);
        gCountdownStep = 1;
    }
    if (gCountdownStep == 3 && scene >= gUiPauseTime) {
        Game_SetNextMode(kFlowModeRace, 1);
        // The countdown has been using the race clock, so it is zeroed again here; otherwise the
        // race would begin with the countdown's time on it.
        RestartRaceClock();
        gUiPauseTime += 0.5f;
        return 1;
    }
    return 0;
}

u8 Countdown_Pause(PlayerInput* in) {
    in->cursor = 0;
    // Records which mode was interrupted. Race_Pause stores its own mode in the same global, and
    // that is the sole difference between the two.
    gPausedMode = kFlowModeCountdown;
    Game_SetNextMode(kModePauseMenu, 1);
    return 1;
}

// ---- the race, mode 28

void Race_ShowGo(void) {
    Ui* ui = gUi;
    Ui_RemoveElement(ui, 261);
    Ui_RemoveElement(ui, 264);
    Ui_AddElement(ui, kUiKindBg, 262);
    Ui_AddElement(ui, kUiKindBg, 265);
    if (Humans() == 3) Ui_PushElementFront(ui, kUiKindBg, 37);
    Msg_Queue(247, 0, 1, 0);
    // Sets the moment one second ahead that Countdown_Update waits for. When the increment below
    // takes the step from 2 to 3, the race starts as that second ends.
    gUiPauseTime = Ui_SceneSeconds() + 1.0f;
    gCountdownStep += 1;
}

u8 Race_Pause(PlayerInput* in) {
    in->cursor = 0;
    gPausedMode = kFlowModeRace;
    Game_SetNextMode(kModePauseMenu, 1);
    return 1;
}

// Works in two stages: the decision stores an end time on the race clock, and passing that time
// requests the race-over screen. The HUD toggle and the team time limit are handled on the same
// call.
u8 Race_CheckFinishHud(PlayerInput* in) {
    Race* race = Race_Get();
    if (!race) return 0;
    u8 result = 0;
    // A non-zero gRaceEndTime marks the decision as taken, so the pot is awarded once however
    // often this runs. It stays set until Race_WaitForOthers clears it.
    if (Decided(race) && gRaceEndTime == 0) {
        Race_AwardPot();
        if (!Arena(race) && gRaceSetupGameType == 2)
            if (Car* first = race->cars[0]) first->computer = 1;
        u64 at = RaceNs() + (BombTag() ? 0 : u64(kRaceEndDelay));
        // 0 means "not decided": a decision at the clock's very start still counts.
        gRaceEndTime = at ? at : 1;
    }
    // The comparison is strict. Bomb tag adds no delay, so its end time equals the current one and
    // the screen follows as soon as the clock has moved on. The gNextMode test stops repeated
    // requests.
    if (gRaceEndTime != 0 && gNextMode != kFlowModeRaceOver && RaceNs() > gRaceEndTime) {
        in->cursor = 1;
        Game_SetNextMode(kFlowModeRaceOver, 1);
        result = 1;
    }
    if (in->l) HudToggle(in);
    if (Race_IsTeamGame() && TeamTimeLimit()) return 1;
    return result;
}

// ---- race over, mode 29

s32 Race_PlaceOfSlot(s32 slot) {
    s32 own = SlotSum(slot);
    s32 place = 0;
    for (s32 k = 0; k < FieldSlots(); k++)
        if (k != slot && SlotSum(k) > own) place++;
    return place;
}

// With bumpRound false this is a plain lookup that can be repeated freely. Types other than 2 and
// 3 are split by track: those below kArenaCount use the arena results, the others the circuit
// results.
s32 Race_ResultsMode(bool bumpRound) {
    switch (gRaceSetupGameType) {
    case 2:
        return kFlowModeTimeTrialResults;
    case 3:
        switch (gRaceSetupSubType) {
        case 0:
            return kFlowModeResults;
        case 1:
            if (bumpRound) gRaceSetupRound += 1;
            return kFlowModeBombResults;
        case 2:
            return kFlowModeTeamResults;
        case 3:
            return kFlowModeCircuitResults;
        default:
            return -1;
        }
    default:
        return gRaceSetupTrack < kArenaCount ? kFlowModeResults : kFlowModeCircuitResults;
    }
}

// Sets up the race-over screen: clears the end time and the continue flag, hands computer drivers
// their end state, stops rumble, orbits the cameras, then picks the banner. Player 1's place is
// shown at once or held in gFinishPlace for Race_UpdateFinish.
void Race_WaitForOthers(void) {
    Ui_ResetScreen(kRaceOverLayoutA, kRaceOverLayoutB);
    Ui* ui = gUi;
    gRaceEndTime = 0;
    gFinishContinue = 0;
    Race* race = Race_Get();
    s32 humans = Humans();
    if (BombTag()) {
        for (s32 p = 0; p < humans; p++) {
            Car* car = gPlayerSlots[p].car;
            // The first human whose car isn't wrecked gets the survivor line; the break keeps it
            // to one line.
            if (car && !car->wrecked) {
                Msg_Queue(gSurvivorLines[p], kLineArg, 1, 0);
                break;
            }
        }
    }
    if (race) {
        s32 n = gRaceCarCount;
        if (n > kRaceMaxCars) n = kRaceMaxCars;
        for (s32 k = 0; k < n; k++) {
            Car* car = race->cars[k];
            // A car without a computer driver (a human's never had one) has no
            // state to hand over.
            AiController* driver = car ? static_cast<AiController*>(static_cast<void*>(car->driver)) : nullptr;
            if (driver) driver->state = Arena(race) ? kAiStateArenaEnd : kAiStateCircuitEnd;
        }
    }
    for (s32 p = 0; p < humans; p++) Rumble_Stop(gPlayerSlots[p].padIndex);
    s32 place0 = 0;
    for (s32 p = 0; p < humans; p++) {
        Car* car = gPlayerSlots[p].car;
        s32 place = car ? Race_PlaceOfSlot(Race_CarSlot(car)) : 0;
        if (p == 0) place0 = place;
        if (!gTvCamActive)
            if (CameraObject* c = CameraOf(p)) c->mode = kCamModeOrbit;
    }
    s32 type = gRaceSetupGameType;
    bool computersLeft = race && race->computersInPlay > 0;
    bool win = false;
    if (type == 2) {
        s32 t = gRaceSetupTrack;
        win = gNewRecordsPending != 0;
        if (win && ValidTrack(t)) {
            // A new race record takes precedence, so when both were beaten the lap record's sprite
            // isn't added.
            if (gNewRecords[t].bestRace != 0) Ui_AddElement(ui, kUiKindBg, 146);
            else if (gNewRecords[t].bestLap != 0) Ui_AddElement(ui, kUiKindBg, 152);
        }
    } else if (type != 3) {
        // First place alone isn't enough for the win banner: computer cars still in play leave it
        // at the other one.
        win = place0 == 0 && !computersLeft;
    }
    s32 tex = win ? kBannerWinTex : kBannerDoneTex;
    AddSprite(kFinishBannerRecord, tex, tex + 1, false);
    Ui_PushElementFront(ui, kUiKindBg, 527);
    // Game types 2 and 3 end with the banner and show no place.
    if (type == 2 || type == 3) return;
    if (computersLeft) {
        Screen_PrintRow(0, kTextWaiting0);
        Screen_PrintRow(1, kTextWaiting1);
        Texts({378, 379});
        gPlaceRevealTime = SceneNs() + kRevealDelayNs;
        // The place is fixed now and shown three seconds later; score changes during the wait
        // don't alter it.
        gFinishPlace = place0;
    } else {
        ShowPlaceNow(place0, true);
    }
}

// First reveals a held place once its time is past, then leaves for the results after the player
// has continued. ShowPlaceNow resets gFinishPlace, so the reveal happens once and the second test
// can pass.
u8 Race_UpdateFinish(PlayerInput*) {
    if (gFinishPlace != kFinishNone && SceneNs() > gPlaceRevealTime) {
        Ui_RemoveElement(gUi, 379);
        ShowPlaceNow(gFinishPlace, gRaceSetupGameType != 3);
    }
    if (gFinishPlace == kFinishNone && gFinishContinue && !Game_TimeBefore()) {
        // Looked up without counting the round, so the mode can be compared with what is already
        // requested. The call with true follows only when the request is new; a mode of -1 stays
        // on this screen.
        s32 mode = Race_ResultsMode(false);
        // Every player's input runs this update: the request, and with it a
        // bomb-tag round, counts once.
        if (mode < 0 || (gRequestedScene == kSceneMenus && gNextMode == mode)) return 1;
        Race_ResultsMode(true);
        Game_RequestScene(kSceneMenus);
        Game_SetNextMode(s16(mode), 1);
    }
    return 1;
}

// A press is refused while a place is still waiting to be revealed, so it can't cut the reveal
// short, and once accepted further presses return 0.
u8 RaceFinish_Continue(PlayerInput*) {
    if (gFinishPlace != kFinishNone || gFinishContinue) return 0;
    gFinishContinue = 1;
    return 1;
}

// ---- replay, mode 30

void Replay_Init(void) {
    Ui_ClearDrawList(gUi);
    Screen_PrintRowText(0, "REPLAY");
    Texts({kTextRow0});
}

u8 Replay_Exit(PlayerInput*) {
    // The round isn't counted on when leaving from here, and a race type with no results mode
    // requests nothing.
    s32 mode = Race_ResultsMode(false);
    if (mode >= 0) {
        Game_RequestScene(kSceneMenus);
        Game_SetNextMode(s16(mode), 1);
    }
    return 1;
}
