// The time-trial, bomb-tag and team results (see tt_results.h). Every index
// taken from the cart or a result array is held to its range before use:
// a bomb-tag line whose entry is empty is blank, a lap count outside 0-3
// shows no laps, a track outside 0-11 has no pending or stored record.
#include "game/frontend/tt_results.h"

#include <bit>

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/hud.h"
#include "game/frontend/menus.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"

namespace {
// Fills the three results screens and decides where each one leads. Each set-up function resets
// the screen, turns slot scores or times into text rows and right-aligned cells, and starts the
// players' input timers. The bomb-tag and team screens also compare scores with the save and leave
// beaten records pending in globals, with the player who will name them. The continue handlers
// read gNewRecordsPending to choose between the name entry and the next screen. Bomb-tag paging
// relies on gTagOrder, filled on opening and emptied on leaving, and on each player's cursor,
// which holds the first entry shown.
constexpr s32 kNormal = 70134, kHighlight = 70140;
constexpr u64 kSec = 1000000000ull, kPageGate = 300000000ull;
constexpr s32 kGameMulti = 3;
constexpr s32 kMaxLaps = 3;
constexpr s32 kIconBase = 313;
constexpr s32 kPicId = 302, kNameId = 303;

bool IsTrack(s32 t) { return t >= 0 && t < 12; }

// Held to 1-4 because the result bounds loops over the per-player arrays; a set-up count of 0
// still gives one player.
s32 Humans() {
    s32 n = gRaceSetupPlayers;
    return n < 1 ? 1 : n > 4 ? 4 : n;
}

void GateAll(u64 ns, s32 cursor, bool sync) {
    for (PlayerSlot& s : gPlayerSlots) {
        if (sync) s.input.syncKind = kSyncAll;
        s.input.cursor = cursor;
        Timer_Start(&s.input, ns);
    }
}

void Say(s32 line) { Msg_Queue(line, 0, 1, 0); }

// Right-aligns a text element at x and puts it at y in the normal style.
void PlaceRight(s32 id, const char* text, f32 x, f32 y) {
    // The element must be in the draw list first: Ui_SetElementColor searches only that list and
    // leaves an unlisted text as it was.
    Results_Show(kUiKindText, id);
    Ui_SetElementColor(id, kNormal);
    Ui_SetElementPos(gUi, kUiKindText, id, Font_RightAlignX(text, kNormal, x), y);
}

// Cell k of a results line: its text, its element right-aligned at edge k.
void Cell(s32 line, s32 k, s32 value, f32 y, bool blank) {
    // One line's buffer holds its cells end to end, so cell 2 starts at 2 * kResultCellBytes.
    char* cell = &gResultCells[line][k * kResultCellBytes];
    // A blank cell still goes through PlaceRight, so scrolling onto an empty entry replaces the
    // number shown there before.
    if (blank)
        cell[0] = 0;
    else
        Results_FormatInt(cell, kResultCellBytes, GameAddr::kResultNumberFormat, value);
    PlaceRight(gResultCellIds[line][k], cell, kResultCellEdges[k], y);
}

// The player a race slot belongs to (the first slot holding the player's
// car type), -1 for a computer car.
s32 PlayerOfSlot(s32 slot) {
    for (s32 p = 0; p < Humans(); p++)
        if (Race_FindCarSlot(gRaceSetupCars[p]) == slot) return p;
    return -1;
}

// A player's row is 12 bytes, three s32 values, so player 2's begins at byte 24. The column is the
// k of Results_DrawTeamScores: first total, second total, weighted score.
s32* TeamRow(s32 player) { return reinterpret_cast<s32*>(&gPendingTeamRecords[12 * player]); }

UiElemDesc PicDesc(const u32 place[4], s32 res) {
    UiElemDesc d = Results_ReadDesc(kResultsPicTemplate);
    d.id = s32(place[0]);
    d.texId = res;
    d.texRecord = s32(place[1]);
    // Words 2 and 3 hold the bits of a float, so they are reinterpreted; a numeric conversion
    // would give a huge coordinate.
    d.x = std::bit_cast<f32>(place[2]);
    d.y = std::bit_cast<f32>(place[3]);
    return d;
}
}  // namespace

UiElemDesc Results_ReadDesc(const UiElemDesc& t) {
    // Field by field: each cart value converts as it is read.
    UiElemDesc d{};
    d.kind = t.kind;
    d.id = t.id;
    d.elemKind = t.elemKind;
    d.callback = t.callback;
    d.callbackArg = t.callbackArg;
    d.texId = t.texId;
    d.texRecord = t.texRecord;
    d.x = t.x;
    d.y = t.y;
    d.anchorX = t.anchorX;
    d.anchorY = t.anchorY;
    d.scaleX = t.scaleX;
    d.scaleY = t.scaleY;
    d.rotation = t.rotation;
    d.append = t.append;
    d.fixedDepth = t.fixedDepth;
    d.z = t.z;
    d.dz = t.dz;
    return d;
}

void Results_Show(s32 kind, s32 id) {
    Ui* ui = gUi;
    // Paging writes the same cells again and again, so an element already listed is left alone.
    // Kind and id are both compared because ids are unique only within a kind.
    for (UiNode* n = ui->drawList; n; n = n->next)
        if (n->elem->id == id && n->elem->kind == kind) return;
    Ui_AddElement(ui, kind, id);
}

void Results_FormatInt(char* out, s32 n, u32 fmtAddr, s32 value) {
    if (n <= 0) return;
    // Emptied before the format is loaded, so a refused format leaves an empty string instead of
    // old text. With n of 0 or less the buffer is not touched at all.
    out[0] = 0;
    char fmt[kSaveSlotRowBytes];
    if (Hud_LoadFormat(fmtAddr, fmt, sizeof fmt)) Fmt_Format(out, size_t(n), "d", fmt, value);
}

void Results_AddTrackPictures(s32 track) {
    if (track < 0 || track > 12) return;  // 12: the team game's picture
    Ui* ui = gUi;
    UiElemDesc pic = PicDesc(kResultsPicPlace[0], kTrackPictureBase + track);
    Ui_AddSpriteElement(ui, &pic);
    // The element is asked for by fixed id, so the ids in kResultsPicPlace have to be 302 and 303
    // as well.
    Ui_AddElement(ui, kUiKindBg, kPicId);
    UiElemDesc name = PicDesc(kResultsPicPlace[1], kTrackNameBase + track);
    Ui_AddSpriteElement(ui, &name);
    Ui_AddElement(ui, kUiKindBg, kNameId);
}

// ---- mode 42

void Results_ShowLapTimes(void) {
    Ui* ui = gUi;
    Ui_ResetScreen(70390, 70391);
    Ui_AddElement(ui, kUiKindBg, 35);
    Ui_AddElement(ui, kUiKindBg, 64);
    s32 track = gRaceSetupTrack;
    Results_AddTrackPictures(track);
    for (s32 id = 380; id <= 383; id++) Ui_AddElement(ui, kUiKindText, id);
    const NewRecordEntry* pending = IsTrack(track) ? &gNewRecords[track] : nullptr;
    s32 laps = IsTrack(track) ? gLapsPerTrack[track] : 0;
    if (laps < 0 || laps > kMaxLaps) laps = 0;
    const u64* times = gSlotTimes[0];
    bool lapRecord = false;
    for (s32 i = 0; i < laps; i++) {
        u64 t = times[i];
        // Laps take rows from 2 on and the race time follows directly: three laps use rows 2-4 and
        // the race row 5, with element index 3. With no laps the race time moves up to row 2.
        Screen_PrintRowTime(2 + i, t);
        // A lap is lit when it equals the pending best; 0 means no lap record is pending. Two laps
        // with the same best time both light up.
        bool best = pending && pending->bestLap != 0 && t == pending->bestLap;
        lapRecord = lapRecord || best;
        Ui_SetElementColor(kLapTimeElemIds[i], best ? kHighlight : kNormal);
    }
    u64 race = times[kSlotTimeRace];
    Screen_PrintRowTime(2 + laps, race);
    bool raceRecord = pending && pending->bestRace != 0;
    Ui_SetElementColor(kLapTimeElemIds[laps], raceRecord ? kHighlight : kNormal);
    if (raceRecord || lapRecord) {
        const s32 lines[3] = {227, 228, 229};
        Announcer_QueueRandom(lines, 3, 0, 1, 0);
    } else if (IsTrack(track)) {
        // Close to the record (equal to it included): the near-miss line.
        u64 stored = gSaveBlock.tracks[track].bestRace;
        // The times are unsigned, so race >= stored is tested before the subtraction, which would
        // otherwise wrap for a faster race.
        if (race >= stored && f64(race - stored) <= kNearRecordMargin) Say(kMsgNearRecord);
    }
    for (s32 p = 0; p < Humans(); p++) Timer_Start(&gPlayerSlots[p].input, kSec);
}

u8 TTResults_Continue(PlayerInput* in) {
    in->cursor = 0;
    // An unlocked car goes before the name entry. gNewRecordsPending is not cleared here, so it
    // stays set through the unlock screen.
    if (gCarUnlocked) {
        Game_SetNextMode(kModeCarUnlock, 1);
    } else if (gNewRecordsPending) {
        Game_SetNextMode(kModeNameEntry, 1);
    } else {
        Game_RequestScene(kSceneRace);
        Game_SetNextMode(kModeTitleScreen, 1);
    }
    return 1;
}

// ---- mode 43

void Results_Init(void) {
    Ui* ui = gUi;
    Ui_ResetScreen(70392, 70393);
    s32 round = gRaceSetupRound;
    // The banners lie as rounds 3, 1, 2 in the cart.
    const struct {
        s32 record, bg;
    } banners[3] = {{1, 213}, {2, 214}, {0, 209}};
    // Round 1 takes banners[0], which is cart record 1 and background 213. A round outside 1-3
    // gets no banner.
    if (round >= 1 && round <= 3) {
        UiElemDesc d = Results_ReadDesc(kTagBanners[banners[round - 1].record]);
        Ui_AddSpriteElement(ui, &d);
        Ui_AddElement(ui, kUiKindBg, banners[round - 1].bg);
    }
    s32 humans = Humans();
    // Computer cars continue the numbering after the humans: with two humans the first computer
    // car is formatted with 3.
    s32 computer = humans + 1;
    for (s32 s = 0; s < kTagSlots; s++) {
        TagResult& r = gTagResults[s];
        const s32* rounds = Slot_RoundScore(s);
        // A slot without round scores counts as 0, which puts its whole total into rest. With
        // rounds 10, 15 and 5 and a total of 50, roundSum is 30 and rest 20.
        s32 sum = rounds ? rounds[0] + rounds[1] + rounds[2] : 0;
        s32 total = gSlotScoreTotal[s];
        r.roundSum = sum;
        r.total = total;
        r.rest = total - sum;
        r.player = PlayerOfSlot(s);
        char name[kTagNameChars + 1];
        if (r.player >= 0)
            Results_FormatInt(name, sizeof name, GameAddr::kFmtPlayerName, r.player + 1);
        else
            Results_FormatInt(name, sizeof name, GameAddr::kFmtComputerName, computer++);
        for (s32 i = 0; i < 16; i++) r.name[i] = i <= kTagNameChars ? name[i] : 0;
        r.name[kTagNameChars] = 0;
    }
    s32 cars = gRaceCarCount < kTagSlots ? gRaceCarCount : kTagSlots;
    for (s32 f = 0; f < cars; f++) {
        s32 total = gSlotScoreTotal[f];
        // Cars without points are not ranked; their entries stay empty and show as blank lines.
        if (total <= 0) continue;
        // The rank is the number of cars with a strictly higher total, and equal cars then take
        // the next empty entry. Totals 30, 50, 30 put slot 1 in entry 0, slot 0 in entry 1 and
        // slot 2 in entry 2. This needs gTagOrder empty beforehand, since a filled entry is never
        // overwritten.
        s32 rank = 0;
        for (s32 k = 0; k < cars; k++)
            if (gSlotScoreTotal[k] > total) rank++;
        for (s32 e = rank; e < kTagSlots; e++)
            if (gTagOrder[e] < 0 || gTagOrder[e] >= kTagSlots) {
                gTagOrder[e] = f;
                break;
            }
    }
    auto human = [](s32 e) {
        s32 s = gTagOrder[e];
        return s >= 0 && s < kTagSlots && gTagResults[s].player >= 0;
    };
    // The screen opens on entries 4-7 unless a human is among the first four.
    s32 first = 4;
    for (s32 e = 0; e < kTagLines; e++)
        if (human(e)) first = 0;
    Menu_ShowRecordRows(-1, first);
    // Only the leader can set the record, and only as a human with a strictly higher total. It is
    // noted after any round, but BombResults_Continue acts on it only from round 3.
    if (human(0)) {
        const TagResult& top = gTagResults[gTagOrder[0]];
        if (top.total > gSaveBlock.overall[0].value) {
            gPendingTagRecord = top.total;
            gNewRecordsPending = 1;
            gNameEntryPlayer = top.player;
        }
    }
    // The cursor must equal the first entry just shown, because BombResults_Prev and
    // BombResults_Next take it as the page to scroll from.
    GateAll(2 * kSec, first, true);
    if (round != 3) {
        Ui_AddElement(ui, kUiKindText, 382);
        Results_FormatInt(gSaveSlotText[4], kSaveSlotRowBytes, GameAddr::kFmtNextRound, round + 1);
    }
}

void Menu_ShowRecordRows(s32 prevFirst, s32 first) {
    Ui* ui = gUi;
    for (s32 l = 0; l < kTagLines; l++) {
        s32 e = first + l;
        s32 s = e >= 0 && e < kTagSlots ? gTagOrder[e] : -1;
        bool blank = s < 0 || s >= kTagSlots;
        const TagResult* r = blank ? nullptr : &gTagResults[s];
        if (blank)
            Screen_PrintRowText(l, "");
        else {
            char name[kTagNameChars + 1];
            for (s32 i = 0; i < kTagNameChars; i++) name[i] = r->name[i];
            name[kTagNameChars] = 0;
            Screen_PrintRowText(l, name);
        }
        f32 y = kTagLineY[l];
        Cell(l, 0, r ? r->roundSum : 0, y, blank);
        Cell(l, 1, r ? r->rest : 0, y, blank);
        Cell(l, 2, r ? r->total : 0, y, blank);
    }
    // All old icons go before any new one is added, because neighbouring pages share ids.
    // Scrolling from 0 to 1 removes 313-316 and adds 314-317; in a single loop, icon 314 would be
    // added and then removed again.
    for (s32 l = 0; l < kTagLines; l++) {
        if (prevFirst != -1) Ui_RemoveElement(ui, kIconBase + prevFirst + l);
    }
    for (s32 l = 0; l < kTagLines; l++) {
        s32 e = first + l;
        s32 s = e >= 0 && e < kTagSlots ? gTagOrder[e] : -1;
        if (s < 0 || s >= kTagSlots) continue;
        // The icon id follows the entry in the ranking, while its position follows the line, so an
        // entry keeps its icon as it scrolls.
        s32 id = kIconBase + first + l;
        Ui_AddElement(ui, kUiKindBg, id);
        Ui_SetElementPos(ui, kUiKindBg, id, f32(kTagIconPos[l][0]), f32(kTagIconPos[l][1]));
    }
}

u8 BombResults_Prev(PlayerInput* in) {
    s32 n = in->cursor;
    // At the top nothing is redrawn and no timer starts. Otherwise the old and new first entries
    // are both passed on, so that the old page's icons can be removed.
    if (n <= 0) return 0;
    in->cursor = n - 1;
    Menu_ShowRecordRows(n, n - 1);
    Timer_Start(in, kPageGate);
    return 1;
}

u8 BombResults_Next(PlayerInput* in) {
    s32 n = in->cursor;
    if (n >= kTagLastFirst) return 0;
    in->cursor = n + 1;
    Menu_ShowRecordRows(n, n + 1);
    Timer_Start(in, kPageGate);
    return 1;
}

// After a multiplayer game's last page: the name entry when a record waits
// for its name, else the main menu with the multiplayer entry lit.
namespace {
void ToNameEntryOrMenu(PlayerInput* in) {
    if (gNewRecordsPending) {
        in->cursor = 0;
        Game_SetNextMode(kModeNameEntry, 1);
    } else {
        in->cursor = kGameMulti;
        Game_SetNextMode(kModeMainMenu, 1);
    }
}
}  // namespace

u8 BombResults_Continue(PlayerInput* in) {
    if (gRaceSetupRound >= 3) {
        ToNameEntryOrMenu(in);
    } else {
        Game_RequestScene(kSceneRace);
        Game_SetNextMode(kModeCourseIntroScreen, 1);
    }
    // Emptied on both paths: Results_Init fills only empty entries, so a ranking left here would
    // remain in the next round's standings.
    for (s32& e : gTagOrder) e = -1;
    return 1;
}

// ---- mode 44

void Results_DrawTeamScores(void) {
    Ui_ResetScreen(70394, 70395);
    s32 a[4], b[4], c[4];
    for (s32 s = 0; s < 4; s++) {
        a[s] = gSlotScoreTotal[s];
        b[s] = gSlotTotal2[s];
        // The third column weights the first two: totals of 3 and 2 give 10 * 3 + 5 * 2 = 40.
        c[s] = 10 * a[s] + 5 * b[s];
    }
    bool two = gRaceSetupPlayers == 2;
    static const char* const kTwo[4] = {"PLAYER 1", "AI TEAM", "PLAYER 2", "AI TEAM"};
    static const char* const kFour[4] = {"PLAYER 1", "PLAYER 2", "PLAYER 3", "PLAYER 4"};
    for (s32 r = 0; r < 4; r++) Screen_PrintRowText(r, two ? kTwo[r] : kFour[r]);
    const s32* values[3] = {a, b, c};
    s32 best[3], who[3];
    for (s32 k = 0; k < 3; k++) {
        const s32* v = values[k];
        if (two) {
            // The humans drive slots 0 and 2; a tie goes to player 2.
            best[k] = v[0] > v[2] ? v[0] : v[2];
            // This is a player index, not a slot: slot 2 belongs to player index 1. TeamRow and
            // gNameEntryPlayer both expect the player.
            who[k] = v[0] > v[2] ? 0 : 1;
        } else {
            // Here slot and player index are the same. A column without a positive score keeps -1
            // and sets no record, and a tie stays with the lower slot.
            best[k] = 0;
            who[k] = -1;
            for (s32 s = 0; s < 4; s++)
                if (v[s] > 0 && v[s] > best[k]) best[k] = v[s], who[k] = s;
        }
    }
    s32 lowest = -1;
    for (s32 k = 0; k < 3; k++) {
        // Entry 0 of the overall records is the bomb-tag one, so the three team columns compare
        // with entries 1-3. Equalling a record does not beat it.
        if (who[k] < 0 || best[k] <= gSaveBlock.overall[k + 1].value) continue;
        TeamRow(who[k])[k] = best[k];
        gNewRecordsPending = 1;
        if (lowest < 0 || who[k] < lowest) lowest = who[k];
    }
    // Several players may beat records at once, but one enters the name: if players 2 and 0 both
    // do, player 0 is chosen.
    if (lowest >= 0) gNameEntryPlayer = lowest;
    const f32 ys[4] = {92, 111, 155, 175};
    for (s32 l = 0; l < 4; l++) {
        Cell(l, 0, a[l], ys[l], false);
        Cell(l, 1, b[l], ys[l], false);
        Cell(l, 2, c[l], ys[l], false);
    }
    // Slots 0 and 1 form one team, 2 and 3 the other; in a two-player game each human is paired
    // with a computer car.
    s32 team1 = c[0] + c[1], team2 = c[2] + c[3];
    Results_FormatInt(gSaveSlotText[4], kSaveSlotRowBytes, GameAddr::kResultNumberFormat, team1);
    Results_FormatInt(gSaveSlotText[5], kSaveSlotRowBytes, GameAddr::kResultNumberFormat, team2);
    PlaceRight(382, gSaveSlotText[4], kResultCellEdges[2], 129);
    PlaceRight(383, gSaveSlotText[5], kResultCellEdges[2], 191);
    // The highlight has to follow PlaceRight, which sets the normal style. Equal team scores light
    // neither total and queue no message.
    if (team1 > team2) {
        Ui_SetElementColor(382, kHighlight);
        Say(131);
    } else if (team2 > team1) {
        Ui_SetElementColor(383, kHighlight);
        Say(130);
    }
    GateAll(kSec, 0, true);
}

u8 TeamResults_Continue(PlayerInput* in) {
    ToNameEntryOrMenu(in);
    return 1;
}
