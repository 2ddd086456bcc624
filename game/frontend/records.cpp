// The name entry, the new-records pages and the records pages (see
// records.h). Cart values that index are held to their ranges: a record
// page's track word and the bomb-tag record's track outside 0-11 count as
// track 0 (one "records: " line each), the name-entry player outside 0-3
// counts as player 0, and the wheel's letter is the cursor modulo 26.
#include "game/frontend/records.h"

#include <cmath>
#include <initializer_list>

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/objlist.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/core/ui_file.h"
#include "game/core/view.h"
#include "game/frontend/car_select.h"
#include "game/frontend/hud.h"
#include "game/frontend/menus.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/race/track_object.h"
#include "game/vehicle/physics.h"
#include "port/src/log.h"
#include "src/res.h"

namespace {
// Scene-clock times in this code are nanoseconds, so 320 * kMs is 320,000,000.
constexpr u64 kMs = 1000000ull, kSec = 1000000000ull;
constexpr s32 kGameMulti = 3, kSubTag = 1, kSubTeam = 2;
constexpr s32 kValueStyle = 70144;
constexpr f32 kValueX = 299.0f;
constexpr f32 kLetterDegrees = 13.846153846153847f;  // 360 / 26
// A tenth of kLetterDegrees, so the wheel needs ten updates to turn from one letter to its
// neighbour.
constexpr f32 kWheelStep = 1.3846154f;
constexpr s32 kWheelModel = 60220;
// This row shows the name being typed together with its cursor glyph. gNameBuffer holds the same
// letters without the glyph, and that copy is the one stored.
constexpr s32 kNameRow = 4;
constexpr char kCursorGlyph = '_';
constexpr s32 kBgCursor = 4, kBgPrevArrow = 159, kBgNextArrow = 160;
constexpr s32 kLabelA = 12, kLabelB = 13;
// The page-kind labels: first texture and its record, by kind 0-3.
constexpr s32 kLabelTexA[4][2] = {{70502, 70503}, {70500, 70501}, {70502, 70503}, {70596, 70597}};
// Ui_AddModeLabels needs both numbers of a pair, while Records_Draw swaps by the first alone.
constexpr s32 kLabelTexB[4][2] = {{70618, 70619}, {70616, 70617}, {70620, 70621}, {70622, 70623}};

u64 Now() { return Time_Get(&gGame->sceneClock); }
bool Multi() { return gRaceSetupGameType == kGameMulti; }
bool TagGame() { return Multi() && gRaceSetupSubType == kSubTag; }
bool TeamGame() { return Multi() && gRaceSetupSubType == kSubTeam; }
bool IsTrack(s32 t) { return t >= 0 && t < 12; }
// Tracks 0-3 are arenas, which show one score. The higher ones are circuits, which show a score, a
// lap and a race time.
s32 KindOf(s32 track) { return track > 3 ? kRecordKindCircuit : kRecordKindArena; }
// Player p's row starts at element 12 * p, so player 2's starts at 24. It holds three values, and
// -1 in one of them means nothing is pending there.
s32* TeamRow(s32 p) { return reinterpret_cast<s32*>(&gPendingTeamRecords[12 * p]); }

// Keeps the other pads from editing the name while one player types. An input without an owning
// slot is refused as well.
bool Owns(PlayerInput* in) {
    PlayerSlot* s = in->owner;
    return s && s->padIndex == NameEntry_Player();
}
s32 Letter(const PlayerInput* in) {
    // The remainder keeps the sign of the cursor in C++: -1 gives -1, which the next line turns
    // into 25, the last letter.
    s32 i = in->cursor % kWheelLetters;
    return i < 0 ? i + kWheelLetters : i;
}

// Null means either that there is no wheel object or that the object has no data block.
// NameEntry_Init tells the two apart, and the other callers just skip the turn.
SpawnBlock* Wheel() {
    TrackObject* o = static_cast<TrackObject*>(static_cast<void*>(gLetterWheel));
    return o ? static_cast<SpawnBlock*>(static_cast<void*>(o->data)) : nullptr;
}

void CopyName(char* to, s32 n) {
    // With n = 9 the last byte becomes zero. With n = 8 all eight bytes come from the buffer, so a
    // reader of such a field must stop at eight characters by itself, as PrintName does.
    for (s32 i = 0; i < n; i++) to[i] = i < 8 ? gNameBuffer[i] : 0;
}

// A track word of the cart held to 0-11.
s32 CheckedTrack(s32 t, const char* what) {
    if (IsTrack(t)) return t;
    Port_Log("records: %s names track %d; track 0 shown", what, t);
    return 0;
}
s32 TagTrack() { return CheckedTrack(gSaveBlock.overall[0].track, "the bomb-tag record"); }
s32 PageTrack(s32 page) {
    // The cursor is -1 when the race's track is not in the page table. The page then on screen
    // shows the race track, so that is the track to swap away from.
    if (page < 0 || page > 11) return gRaceSetupTrack;
    return CheckedTrack(gRecordPages[page].track, "a record page");
}

// Replaces the texture of the slot holding resource `from` by resource `to`,
// in the slot and in the pictures drawn from it, before `from` is released
// (the same resource on both sides keeps its instance).
void SwapTexture(s32 from, s32 to) {
    TexSlot* s = Ui_FindTexSlot(gUi, from);
    if (!s) return;
    void* data = Res_Get(to);
    // The new texture is fetched before anything changes, so a missing one leaves the old picture,
    // its reference and the slot's id as they were.
    if (!data) {
        Port_Log("records: texture %d is missing; %d stays", to, from);
        return;
    }
    Ui_SetSlotImage(gUi, s, data);
    Res_Release(from);
    // The next swap looks the slot up by this id. Without the update it would not find the slot,
    // and the picture would stay.
    s->id = to;
}

void PrintValue(s32 row, s32 v) {
    char text[kSaveSlotRowBytes];
    Results_FormatInt(text, sizeof text, GameAddr::kResultNumberFormat, v);
    Screen_PrintRowText(row, text);
}
// Copies at most n characters and adds the zero itself, because a stored holder may fill its field
// without one.
void PrintName(s32 row, const char* name, s32 n) {
    char text[10];
    s32 i = 0;
    for (; i < n && i < 9 && name[i]; i++) text[i] = name[i];
    text[i] = 0;
    Screen_PrintRowText(row, text);
}
void PlaceValue(s32 id, s32 row, f32 y) {
    Results_Show(kUiKindText, id);
    Ui_SetElementColor(id, kValueStyle);
    // The x position comes from the text already in the row, so the value must be printed before
    // it is placed.
    Ui_SetElementPos(gUi, kUiKindText, id, Font_RightAlignX(gSaveSlotText[row], kValueStyle, kValueX), y);
}

// An arrow that leads nowhere is moved off the left edge instead of being removed, so a later page
// needs only a new position to show it again.
void PlaceArrows(s32 page) {
    Ui* ui = gUi;
    if (page != 0) Ui_SetElementPos(ui, kUiKindBg, kBgPrevArrow, 197.0f, 73.0f);
    if (page != kRecordPageTeam) Ui_SetElementPos(ui, kUiKindBg, kBgNextArrow, 289.0f, 73.0f);
    if (page == 0) Ui_SetElementPos(ui, kUiKindBg, kBgPrevArrow, -20.0f, 73.0f);
    if (page == kRecordPageTeam) Ui_SetElementPos(ui, kUiKindBg, kBgNextArrow, -20.0f, 73.0f);
}

// True when a player opened the records, false in the title's attract cycle. It decides whether
// pages can be turned, whether the screen times out and where Back leads.
bool InGame() {
    s16 kind = gGame->kind;
    return kind == kSceneRace || (kind == kSceneMenus && gNewRecordsPending);
}

// After the records: save when a note exists, else the credits or the title.
void SaveOrLeave(PlayerInput* in) {
    if (gSaveFileNo == -1) {
        if (gCreditsPending) {
            Game_SetNextMode(kModeCredits, 1);
        } else {
            Game_RequestScene(kSceneRace);
            Game_SetNextMode(kModeTitleScreen, 1);
            in->cursor = 0;
        }
        return;
    }
    // The two requests are set as a pair before the pak is opened: a load request left from
    // earlier must not stand beside the save.
    gPakLoadRequest = 0;
    gPakSaveRequest = 1;
    s32 code = 0;
    // The error check runs only when the open reports success. A failure of either one leads to
    // the no-pak screen.
    if (Pak_Open(&code) && Pak_HandleError(code))
        Game_SetNextMode(kModePakBusy, 1);
    else
        Game_SetNextMode(kModeNoPak, 1);
}
}  // namespace

// Shared with the car unlock, which leaves the same way.
void Records_SaveOrLeave(PlayerInput* in) { SaveOrLeave(in); }

// Records_ClearNew leaves the player at -1, which counts as player 0 here, so callers can index by
// the result without a check.
s32 NameEntry_Player(void) {
    s32 p = gNameEntryPlayer;
    return p >= 0 && p <= 3 ? p : 0;
}

// The angle falls as the letter rises: letter 1 stands at about 346.15 degrees and letter 25 at
// about 13.85. Going on by one letter therefore turns the wheel downwards.
f32 LetterWheel_TargetAngle(s32 letter) { return letter >= 1 ? f32(26 - letter) * kLetterDegrees : 0.0f; }

f32 LetterWheel_Step(f32 angle, f32 target) {
    f32 d = target - angle;
    // At rest on the target: no step, or the wheel would rock about it.
    if (std::fabs(d) <= 0.1f) return target;
    // From 0 to 346.15 the difference is above 180, so the wheel turns down through 360 instead of
    // up the long way. From 346.15 to 0 the difference is about -346, outside the second range, so
    // it turns up.
    bool down = d > 180.0f || (d < 0.0f && d > -180.0f);
    f32 next = down ? angle - kWheelStep : angle + kWheelStep;
    f32 left = target - next;
    // The second test catches an arrival at 0 from below: the last step reaches about 360, which
    // leaves -360 to go although the wheel is already there. It has to come before the wrap below.
    if (std::fabs(left) <= 0.1f || left < -359.9f) return target;
    while (next < 0.0f) next += 360.0f;
    while (next >= 360.0f) next -= 360.0f;
    return next;
}

// ---- storing

void HiScore_ApplyNewEntries(void) {
    SaveBlock& save = gSaveBlock;
    for (s32 t = 0; t < 12; t++) {
        const NewRecordEntry& e = gNewRecords[t];
        TrackRecord& r = save.tracks[t];
        // Zero normally means that no score is pending. The scoreSet flag lets a score of 0 be
        // stored all the same.
        if (e.bestScore != 0 || e.scoreSet) {
            r.bestScore = e.bestScore;
            CopyName(r.holders[0], 9);
        }
        if (e.bestLap != 0) {
            r.bestLap = e.bestLap;
            // Score, lap and race each have their own holder, so a new lap record leaves the names
            // beside the other two alone.
            CopyName(r.holders[1], 9);
        }
        if (e.bestRace != 0) {
            r.bestRace = e.bestRace;
            CopyName(r.holders[2], 9);
        }
    }
    if (gPendingTagRecord != -1) {
        OverallRecord& o = save.overall[0];
        o.value = gPendingTagRecord;
        // The pending tag record carries no track of its own. The race setup must still name the
        // track it was set on when this runs.
        o.track = gRaceSetupTrack;
        CopyName(o.holder, 8);
    }
    // One player's row is stored per call. NameEntry_Confirm returns to the name entry for each
    // later player who has a row.
    const s32* row = TeamRow(NameEntry_Player());
    for (s32 k = 0; k < 3; k++) {
        if (row[k] == -1) continue;
        // Entry 0 is the bomb-tag record, so team values 0-2 go to entries 1-3.
        OverallRecord& o = save.overall[k + 1];
        o.value = row[k];
        CopyName(o.holder, 8);
    }
}

void Records_ClearNew(void) {
    for (NewRecordEntry& e : gNewRecords) {
        e.bestScore = 0;
        e.scoreSet = 0;
        e.bestLap = 0;
        e.bestRace = 0;
    }
    // Here -1 stands for none, which leaves 0 free as a value that can be stored.
    gPendingTagRecord = -1;
    // The team rows too: the next name entry stores its player's row, and a
    // row left from an earlier team game would put that game's values back
    // under another name.
    for (s32 p = 0; p < 4; p++)
        for (s32 k = 0; k < 3; k++) TeamRow(p)[k] = -1;
    gNameEntryPlayer = -1;
}

// ---- mode 38, the name entry

void NameEntry_Init(void) {
    Ui* ui = gUi;
    const f32* w = kLetterWheelPlace;
    // A wheel kept from an earlier name entry is put back to its starting place. A new one is
    // spawned only when there is no object at all.
    if (SpawnBlock* b = Wheel()) {
        b->pos = {w[0], w[1], w[2]};
        b->rot = {w[3], w[4], w[5]};
        // rotStart serves as the angle to turn to. Making it equal to rot leaves the wheel at rest
        // until a letter is chosen.
        b->rotStart = b->rot;
        b->word24 = 0;
    } else if (!gLetterWheel) {
        SpawnEntry rec{};
        rec.kind = kObjTypeBlock;
        rec.modelId = kWheelModel;
        for (s32 i = 0; i < 6; i++) {
            f32 v = w[i];
            u32 bits;
            // The spawn words carry the bit patterns of the floats. A plain conversion would turn
            // each place into a rounded integer.
            __builtin_memcpy(&bits, &v, 4);
            rec.words[i] = bits;
        }
        TrackObject* o = Obj_CreateFromSpawn(&rec);
        if (!o) Port_Log("records: no letter wheel (model %d); the name entry goes without it", kWheelModel);
        gLetterWheel = o;
    }
    if (gLetterWheel) ObjList_Add(gLetterWheel);
    if (void* cam = gPlayerSlots[0].camera) CameraObject_SetEyeTarget(cam, 0, 40, 300, 0, 0, 150);
    Ui_ResetScreen(70382, 70383);
    Ui_AddElement(ui, kUiKindBg, 115);
    Ui_AddElement(ui, kUiKindBg, 66);
    if (Multi()) {
        Ui_AddElement(ui, kUiKindText, 378);
        Results_FormatInt(gSaveSlotText[0], kSaveSlotRowBytes, GameAddr::kFmtPlayerName, NameEntry_Player() + 1);
    }
    Screen_PrintRow(1, GameAddr::kNameEntryText1);
    Screen_PrintRow(2, GameAddr::kNameEntryText2);
    Screen_PrintRow(3, GameAddr::kNameEntryText3);
    char* row = gSaveSlotText[kNameRow];
    // The whole row is cleared so that nothing from its last use shows behind the new name, then
    // the cursor takes the first place.
    for (s32 i = 0; i < kSaveSlotRowBytes; i++) row[i] = 0;
    row[0] = kCursorGlyph;
    for (char& c : gNameBuffer) c = 0;
    for (s32 id = 379; id <= 382; id++) Ui_AddElement(ui, kUiKindText, id);
    // On this screen the value is the time of the next cursor blink, so the first toggle is due at
    // once.
    gRecordsTimeout = Now();
    gMenuItemCount = 0;
    gNameLastIndex = -1;
}

// Sets the letter and the target angle only. NameEntry_UpdateCursor does the turning, a step per
// call, so a letter can be typed before the wheel has come to rest.
static u8 TurnWheel(PlayerInput* in, s32 letter) {
    in->cursor = letter;
    if (SpawnBlock* b = Wheel()) b->rotStart.y = LetterWheel_TargetAngle(letter);
    return 1;
}

u8 LetterWheel_Next(PlayerInput* in) {
    if (!Owns(in)) return 0;
    Timer_Start(in, 320 * kMs);
    s32 i = Letter(in) + 1;
    // Past letter 25 the wheel goes on with letter 0, the neighbour on the ring, so the turn is as
    // short as any other.
    return TurnWheel(in, i > 25 ? 0 : i);
}

u8 LetterWheel_Prev(PlayerInput* in) {
    if (!Owns(in)) return 0;
    s32 i = Letter(in) - 1;
    TurnWheel(in, i < 0 ? 25 : i);
    Timer_Start(in, 320 * kMs);
    return 1;
}

u8 NameEntry_AddLetter(PlayerInput* in) {
    if (!Owns(in)) return 0;
    s32 last = gNameLastIndex;
    // The last index runs from -1 for an empty name to 6 for a full one. An eighth letter is
    // refused.
    if (last >= kNameLetters - 1) return 0;
    s32 at = last < 0 ? 0 : last + 1;
    char c = char(gLetterTable[Letter(in)][0]);
    // A zero in the cart's table would end the name early: it is not typed.
    if (c == 0) return 0;
    gNameLastIndex = at;
    gNameBuffer[at] = c;
    gNameBuffer[at + 1] = 0;
    char* row = gSaveSlotText[kNameRow];
    row[at] = c;
    if (at == kNameLetters - 1) {
        // A full name shows no cursor: the glyph waits behind the zero.
        row[at + 1] = 0;
        row[at + 2] = kCursorGlyph;
    } else {
        // The glyph takes the next free place: after two letters it stands at index 2, with the
        // zero at 3.
        row[at + 1] = kCursorGlyph;
        row[at + 2] = 0;
    }
    return 1;
}

u8 NameEntry_Backspace(PlayerInput* in) {
    Timer_Start(in, 300 * kMs);
    if (!Owns(in)) return 0;
    s32 at = gNameLastIndex;
    if (at < 0) return 0;
    gNameBuffer[at] = 0;
    char* row = gSaveSlotText[kNameRow];
    row[at] = kCursorGlyph;
    row[at + 1] = 0;
    // After a full name the glyph waits at index 8. Deleting letter 6 puts a new glyph at 6 and
    // clears 7 and 8, so the waiting one does not remain as a second cursor.
    row[at + 2] = 0;
    gNameLastIndex = at - 1;
    return 1;
}

u8 NameEntry_Confirm(PlayerInput* in) {
    if (!Owns(in)) return 0;
    s32 player = NameEntry_Player();
    // A name left empty is replaced by the default player text, numbered from 1. This must come
    // before the store, which copies whatever the buffer holds.
    if (gNameLastIndex < 0 || gNameBuffer[0] == 0)
        Results_FormatInt(gNameBuffer, sizeof gNameBuffer, GameAddr::kFmtPlayerName, player + 1);
    HiScore_ApplyNewEntries();
    // The wheel leaves the object list but gLetterWheel keeps pointing to it. NameEntry_Init adds
    // it again, so leaving it in here would list it twice.
    if (gLetterWheel) ObjList_Remove(&gGame->objList, gLetterWheel);
    if (TeamGame()) {
        // Only higher players are searched, so the entries go upwards and end. If player 0
        // confirms and players 1 and 3 have rows, 1 types next and then 3.
        for (s32 q = player + 1; q <= 3; q++) {
            const s32* row = TeamRow(q);
            if (row[0] == -1 && row[1] == -1 && row[2] == -1) continue;
            gNameEntryPlayer = q;
            // The mode asked for below is the one already running, so its entry is also requested
            // by hand.
            gGame->modeEnter = 1;
            gPlayerSlots[q].input.cursor = 0;
            in->cursor = 0;
            Game_SetNextMode(kModeNameEntry, 1);
            Gfx_FlushFrames();
            return 1;
        }
    }
    Game_SetNextMode(kModeNewRecords, 1);
    return 1;
}

u8 NameEntry_UpdateCursor(PlayerInput* in) {
    // The wheel turns before the pad test, so it moves whichever player is typing.
    if (SpawnBlock* b = Wheel()) b->rot.y = LetterWheel_Step(b->rot.y, b->rotStart.y);
    PlayerSlot* s = in->owner;
    // The blink follows pad 0 alone, even when another player types. Otherwise several pads could
    // toggle the glyph at the same moment and cancel each other out.
    if (!s || s->padIndex != 0) return 0;
    if (Now() < gRecordsTimeout) return 0;
    s32 at = gNameLastIndex + 1;
    // With seven letters the glyph is at index 8, behind the zero at 7. Blinking at 7 would
    // overwrite that zero and show a cursor after a full name.
    if (gNameLastIndex >= kNameLetters - 1) at++;
    char* row = gSaveSlotText[kNameRow];
    if (row[at] == kCursorGlyph) {
        row[at] = 0;
        Ui_RemoveElement(gUi, kBgCursor);
    } else {
        row[at] = kCursorGlyph;
        Ui_AddElement(gUi, kUiKindBg, kBgCursor);
    }
    // Half a second is added to the time that was due, not to the present time, so a late update
    // does not slow the rhythm.
    gRecordsTimeout += kSec / 2;
    return 0;
}

// ---- the pages

void Ui_AddModeLabels(s32 kind) {
    Ui* ui = gUi;
    // An unknown kind must not index the texture tables. Its labels get -1 for both texture
    // numbers.
    bool known = kind >= 0 && kind <= 3;
    const struct {
        s32 id;
        const s32 (*tex)[2];
        f32 x, y;
    } labels[2] = {{kLabelA, kLabelTexA, 206, 65}, {kLabelB, kLabelTexB, 10, 20}};
    for (const auto& l : labels) {
        UiElemDesc d{};
        d.id = l.id;
        d.elemKind = kUiKindBg;
        d.texId = known ? l.tex[kind][0] : -1;
        d.texRecord = known ? l.tex[kind][1] : -1;
        d.x = l.x;
        d.y = l.y;
        d.scaleX = d.scaleY = 1.0f;
        Ui_AddSpriteElement(ui, &d);
        Ui_AddElement(ui, kUiKindBg, l.id);
    }
}

void Records_Draw(s32 prevKind, s32 kind, s32 prevTrack, s32 track) {
    const SaveBlock& save = gSaveBlock;
    // The kinds fill different rows: arena and tag use 11 and 14, circuit and team use 10-15.
    // Without the clearing, a circuit's lines would stay behind an arena page.
    for (s32 r = 10; r <= 15; r++) Screen_PrintRow(r, GameAddr::kEmptyText);
    switch (kind) {
    case kRecordKindArena:
    case kRecordKindTag: {
        s32 value = 0;
        const char* name = "";
        s32 chars = 0;
        if (kind == kRecordKindTag) {
            value = save.overall[0].value;
            name = save.overall[0].holder;
            chars = 8;
        } else if (IsTrack(track)) {
            value = save.tracks[track].bestScore;
            name = save.tracks[track].holders[0];
            chars = 8;
        }
        // A number that is no track leaves its rows empty, while the elements below are still
        // shown and placed.
        if (kind == kRecordKindTag || IsTrack(track)) {
            PrintValue(11, value);
            PrintName(14, name, chars);
        }
        Results_Show(kUiKindText, kRecordsArenaNameText);
        PlaceValue(kRecordsArenaValueText, 11, 151);
        break;
    }
    case kRecordKindCircuit:
    case kRecordKindTeam:
        if (kind == kRecordKindTeam) {
            for (s32 k = 0; k < 3; k++) {
                PrintValue(10 + k, save.overall[k + 1].value);
                PrintName(13 + k, save.overall[k + 1].holder, 8);
            }
        } else if (IsTrack(track)) {
            const TrackRecord& r = save.tracks[track];
            PrintValue(10, r.bestScore);
            Screen_PrintRowTime(11, r.bestLap);
            Screen_PrintRowTime(12, r.bestRace);
            for (s32 k = 0; k < 3; k++) PrintName(13 + k, r.holders[k], 8);
        }
        for (s32 k = 0; k < 3; k++) {
            // The three values stand at y 121, 151 and 181. An arena's single value takes the
            // middle height.
            PlaceValue(388 + k, 10 + k, 121.0f + 30.0f * f32(k));
            // The names' rows are shown by the three elements after them.
            Results_Show(kUiKindText, 391 + k);
        }
        break;
    default:
        break;
    }
    if (prevTrack != -1) {
        // The swap finds a picture by its old resource, so prevTrack must be the track really on
        // screen. With a wrong one nothing is found and the old picture stays.
        SwapTexture(kTrackPictureBase + prevTrack, kTrackPictureBase + track);
        SwapTexture(kTrackNameBase + prevTrack, kTrackNameBase + track);
    }
    // Both kinds are held to 0-3 because they index the label tables. An unchanged kind needs no
    // swap.
    if (prevKind != -1 && prevKind != kind && prevKind >= 0 && prevKind <= 3 && kind >= 0 && kind <= 3) {
        SwapTexture(kLabelTexA[prevKind][0], kLabelTexA[kind][0]);
        SwapTexture(kLabelTexB[prevKind][0], kLabelTexB[kind][0]);
    }
}

// Works out from the page numbers which kind and track the screen holds now and which it should
// hold next, then lets Records_Draw exchange the textures. The page `from` must be the one on
// screen.
void Records_ShowPage(s32 from, s32 to) {
    Ui* ui = gUi;
    s32 kind, track, prevKind, prevTrack;
    if (to == kRecordPageTeam) {
        kind = kRecordKindTeam;
        // Number 12, one past the last track, picks the team page's picture and name. IsTrack
        // refuses it, so it never indexes the track records.
        track = 12;
        // Paging moves one step at a time and team is the last page, so the page left can only be
        // bomb tag.
        prevKind = kRecordKindTag;
        prevTrack = TagTrack();
    } else if (to == kRecordPageTag) {
        kind = kRecordKindTag;
        track = TagTrack();
        if (from == kRecordPageTeam) {
            prevKind = kRecordKindTeam;
            prevTrack = 12;
        } else {
            // The page left is a track page: its own kind, arena or circuit.
            prevTrack = PageTrack(from);
            prevKind = KindOf(prevTrack);
        }
    } else {
        track = PageTrack(to);
        kind = KindOf(track);
        // Paging reaches a track page from above only out of bomb tag, as when going from page 12
        // to 11.
        if (from > 11) {
            prevKind = kRecordKindTag;
            prevTrack = TagTrack();
        } else {
            prevTrack = PageTrack(from);
            prevKind = KindOf(prevTrack);
        }
    }
    Ui_ClearDrawList(ui);
    for (s32 id : {kLabelA, kLabelB, 303, 302, 37, 38}) Ui_AddElement(ui, kUiKindBg, id);
    Records_Draw(prevKind, kind, prevTrack, track);
    Ui_AddElement(ui, kUiKindBg, kBgPrevArrow);
    Ui_AddElement(ui, kUiKindBg, kBgNextArrow);
    PlaceArrows(to);
}

void Records_Init(void) {
    Ui* ui = gUi;
    s32 kind, page, track;
    bool inGame = InGame();
    if (inGame) {
        Ui_SaveElements();
        Ui_ResetScreen(70384, 70385);
        if (TagGame()) {
            kind = kRecordKindTag;
            page = kRecordPageTag;
            track = TagTrack();
        } else if (TeamGame()) {
            kind = kRecordKindTeam;
            page = kRecordPageTeam;
            track = 12;
        } else {
            track = gRaceSetupTrack;
            // If the table does not list the race's track, the page stays at -1. Records_NextPage
            // then goes to page 0, and PageTrack still gives the race's track as the one to
            // replace.
            page = -1;
            for (s32 i = 0; i < 12; i++)
                if (gRecordPages[i].track == track) {
                    page = i;
                    break;
                }
            kind = KindOf(track);
        }
        gMenuItemCount = kRecordPageCount;
    } else {
        Ui_ResetScreen(70384, 70385);
        Race_PickRandomTrack();
        gMenuItemCount = 0;
        track = gRaceSetupTrack;
        kind = KindOf(track);
        // The attract cycle shows one randomly picked track. The page number has no effect there,
        // since both page handlers refuse to turn.
        page = 0;
        u64 now = Now();
        gRecordsTimeout = now + 10 * kSec;
        gBlinkStarted = 0;
        gBlinkNextTime = now + 52 * kMs;
    }
    Ui_AddModeLabels(kind);
    Results_AddTrackPictures(track);
    // The labels and pictures have just been added for this very page, so there is nothing to
    // swap.
    Records_Draw(-1, kind, -1, track);
    for (PlayerSlot& s : gPlayerSlots) s.input.cursor = page;
    if (!inGame) {
        Ui_AddElement(ui, kUiKindBg, 36);
        return;
    }
    Ui_AddElement(ui, kUiKindBg, kBgPrevArrow);
    Ui_AddElement(ui, kUiKindBg, kBgNextArrow);
    PlaceArrows(page);
}

u8 Records_PrevPage(PlayerInput* in) {
    Timer_Start(in, 300 * kMs);
    if (!InGame()) return 0;
    s32 page = in->cursor;
    if (page <= 0) return 0;
    // A cursor beyond the last page steps back to the last page itself: 20 becomes 14, and page 13
    // is shown.
    if (page > kRecordPageTeam) page = kRecordPageTeam + 1;
    Records_ShowPage(page, page - 1);
    in->cursor = page - 1;
    return 1;
}

u8 Records_NextPage(PlayerInput* in) {
    Timer_Start(in, 300 * kMs);
    if (!InGame()) return 0;
    s32 page = in->cursor;
    if (page >= kRecordPageTeam) return 0;
    // Anything below -1 counts as -1, so the step leads to page 0 and not to a negative page.
    if (page < -1) page = -1;
    Records_ShowPage(page, page + 1);
    in->cursor = page + 1;
    return 1;
}

u8 Records_Back(PlayerInput* in) {
    if (InGame()) {
        Pause_Return(in, 3);
        return 1;
    }
    // Leaving the attract cycle ends the sound world's attract state too, if there is a sound
    // world.
    if (SoundWorld* w = gSoundWorld) w->attract = 0;
    gRaceSetupFirstStart = 1;
    Game_RequestScene(kSceneMenus);
    Game_SetNextMode(kModeMainMenu, 1);
    return 1;
}

u8 Records_Timeout(PlayerInput*) {
    // A page opened by a player stays until it is left. In the attract cycle the title returns
    // once the ten seconds set by Records_Init have passed.
    if (InGame() || Now() <= gRecordsTimeout) return 0;
    Game_SetNextMode(kModeTitleScreen, 1);
    return 1;
}

// ---- mode 37, the new records

s32 NewRecords_ShowNext(s32 t) {
    s32 kind, track;
    if (!Multi()) {
        track = -1;
        for (s32 n = t + 1; n < 12; n++) {
            if (n < 0) continue;
            const NewRecordEntry& e = gNewRecords[n];
            if (e.bestScore != 0 || e.scoreSet || e.bestLap != 0 || e.bestRace != 0) {
                track = n;
                break;
            }
        }
        if (track < 0) return -1;
        kind = KindOf(track);
    } else if (TagGame()) {
        kind = kRecordKindTag;
        track = gRaceSetupTrack;
    } else if (TeamGame()) {
        kind = kRecordKindTeam;
        track = 12;
    } else {
        return -1;
    }
    // The first page has no pictures to exchange yet, so they are added here. Later pages swap the
    // textures of these same elements.
    if (t == -1) {
        Ui_AddModeLabels(kind);
        Results_AddTrackPictures(track);
    }
    Records_Draw(t == -1 ? -1 : KindOf(t), kind, t, track);
    return track;
}

void NewRecords_Init(void) {
    Ui_ResetScreen(70380, 70381);
    // The cursor keeps the track on show, which NewRecords_Next hands back as the place to search
    // on from.
    gPlayerSlots[0].input.cursor = NewRecords_ShowNext(-1);
    gMenuItemCount = 0;
    gRecordsTimeout = Now() + 5 * kSec;
}

u8 NewRecords_Next(PlayerInput* in) {
    // A multiplayer game has a single page of records, so the first step already leaves.
    if (!Multi()) {
        s32 n = NewRecords_ShowNext(in->cursor);
        if (n >= 0) {
            in->cursor = n;
            return 1;
        }
    }
    in->cursor = 0;
    // InGame reads this flag, so it is cleared before leaving. A records page opened later from
    // the menus scene then counts as part of the attract cycle.
    gNewRecordsPending = 0;
    SaveOrLeave(in);
    gSaveDue = 0;
    return 1;
}

u8 NewRecords_AutoAdvance(PlayerInput* in) {
    if (Now() <= gRecordsTimeout) return 0;
    // Takes the same step as a press, so the pages lead on to the save or the title even when
    // nobody touches a pad.
    NewRecords_Next(in);
    return 1;
}
