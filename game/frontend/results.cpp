// The results table and the race results screens (see results.h). Every
// text reaches its field through the bounded copies of the HUD, and every
// cart word that indexes something is held to its range first: a name part
// without its zero, a car id outside the name table or a row past the table
// never reads or writes beyond its field.
#include "game/frontend/results.h"

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/player_input.h"
#include "game/core/ui.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/slots.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"

namespace {

constexpr u64 kOpenGate = 1000000000;
constexpr u64 kScrollGate = 200000000;
constexpr s32 kGameCup = 0, kGameSingle = 1, kGameMulti = 3;
constexpr s32 kMultiMenuItem = 3;
constexpr s32 kNameChars = 19, kColumnChars = 9;
constexpr f32 kHiddenX = 25.0f, kHiddenY = -20.0f;

// The race score that ranks the table, per slot (slots 12 on are the
// host's, as for every per-slot array).
s32 sRaceScore[kRaceMaxCars];
// Rows taken while the table is built. Kept apart from the names, so that a
// car whose cart name is empty still holds its row.
bool sRowTaken[kResultRowCount];

s32 Players() {
    s32 n = gRaceSetupPlayers;
    return n < 0 ? 0 : n > 4 ? 4 : n;
}

// A cart text copied whole into `out` (n bytes), or empty when it is not a
// text in RAM or does not fit.
void CartText(u32 addr, char* out, s32 n) {
    if (!Hud_LoadFormat(addr, out, n)) out[0] = 0;
}

// Appends `from` to the zero-ended text of an n-byte field, cutting it.
void Append(char* text, s32 n, const char* from) {
    s32 i = 0;
    while (i < n - 1 && text[i]) i++;
    for (s32 k = 0; i < n - 1 && from[k]; k++) text[i++] = from[k];
    text[i] = 0;
}

// A name part: at most its 11 bytes, whether or not it has its zero.
void AppendPart(char* text, s32 n, const char* part) {
    char p[kCarNamePart + 1];
    s32 k = 0;
    for (; k < kCarNamePart && part[k]; k++) p[k] = part[k];
    p[k] = 0;
    Append(text, n, p);
}

bool HumanRow(s32 r) { return gResultRows[r].player != kResultNoPlayer; }

// The two columns' right edges a redraw after a scroll uses in this mode.
void Redraw(s32 firstRow) {
    if (gGame->mode == kModeCircuitTable)
        HiScore_DrawTable(gResultColX2, 2, firstRow);
    else
        HiScore_DrawTable(gResultColX3, 3, firstRow);
    Menu_LayoutResultRows(26.0f, gResultIconY, firstRow);
}

void CopyIcons(const s32* table) {
    for (s32 i = 0; i < kResultRowCount; i++) gResultIconIds[i] = table[i];
}

// Modes 34 and 35: the same table from different totals and columns.
struct StandingsScreen {
    s32 layoutA, layoutB;
    const s32* icons;
    s32 bgA, bgB;
    bool arena;
    f32 iconX;
};

void BuildStandings(const StandingsScreen& s) {
    Ui* ui = gUi;
    Ui_ResetScreen(s.layoutA, s.layoutB);
    CopyIcons(s.icons);
    Ui_AddElement(ui, kUiKindBg, s.bgA);
    Ui_AddElement(ui, kUiKindBg, s.bgB);
    s32 players = Players();
    Results_AddElements(3, players);

    s32 n = Results_SlotCount();
    for (s32 k = 0; k < n; k++) {
        s32 total = *Slot_ScoreTotal(k);
        s32 other = s.arena ? *Slot_Total2(k) : *Slot_Total3(k);
        sRaceScore[k] = s32(u32(total) + u32(other));
    }
    Results_ClearRows();
    bool cup = gRaceSetupGameType == kGameCup;
    for (s32 i = 0; i < n; i++) {
        s32 v = sRaceScore[i];
        if (v < 0) {
            // Left out of the table: in a cup it earns nothing this race
            // (its points of an earlier race must not be added again).
            if (cup) *Slot_RacePoints(i) = 0;
            continue;
        }
        s32 rank = 0;
        for (s32 k = 0; k < n; k++)
            if (k != i && sRaceScore[k] > v) rank++;
        s32 r = Results_TakeFreeRow(rank);
        if (r < 0) {
            if (cup) *Slot_RacePoints(i) = 0;
            continue;
        }
        if (cup) *Slot_RacePoints(i) = gRacePointsByPlace[r];
        ResultRow* row = &gResultRows[r];
        row->player = Results_PlayerOfSlot(i);
        Results_FormatName(row, i, row->player);
        s32 a = *Slot_ScoreTotal(i), b = s.arena ? *Slot_Total2(i) : *Slot_Total3(i);
        Results_FormatNumber(row->col[0], s.arena ? a : b);
        Results_FormatNumber(row->col[1], s.arena ? b : a);
        Results_FormatNumber(row->col[2], v);
    }
    s32 raced = gRaceCarCount;
    if (raced < kResultRowCount) Results_FillRows(raced < 0 ? 0 : raced);

    s32 track = gRaceSetupTrack;
    if (players == 1 && track >= 0 && track < kTrackCount) {
        s32 me = Results_PlayerSlot(0);
        if (me < n) {
            s32 score = sRaceScore[me];
            if (score > gSaveBlock.tracks[track].bestScore && HumanRow(0)) {
                gNewRecords[track].bestScore = score;
                gNewRecords[track].scoreSet = 1;
                gNewRecordsPending = 1;
                gNameEntryPlayer = 0;
            }
        }
    }
    HiScore_DrawTable(gResultColX3, 3, 1);
    Menu_LayoutResultRows(s.iconX, gResultIconY, 1);
    Results_ResetInputs();
}

u8 Continue(PlayerInput* in) {
    switch (gRaceSetupGameType) {
    case kGameSingle:
        if (gNewRecordsPending) {
            in->cursor = 0;
            Game_SetNextMode(kModeNameEntry, 1);
        } else {
            Game_RequestScene(kSceneRace);
            Game_SetNextMode(kModeTitleScreen, 1);
            in->cursor = 0;
        }
        break;
    case kGameCup:
        Game_SetNextMode(kModeCircuitTable, 1);
        break;
    case kGameMulti:
        in->cursor = kMultiMenuItem;
        Game_SetNextMode(kModeMainMenu, 1);
        break;
    default:
        break;
    }
    return 1;
}

}  // namespace

s32 Results_SlotCount(void) {
    s32 n = gRaceCarCount;
    if (n < kRaceConsoleCars) n = kRaceConsoleCars;
    return n > kRaceMaxCars ? kRaceMaxCars : n;
}

s32 Results_PlayerSlot(s32 p) {
    if (p < 0 || p >= 4) return kRaceSlotNone;
    // While the race runs its car knows its slot (a doubled field's slots
    // 12 on included); the results screens run after the race is freed,
    // where the first slot of the player's car type is the player's.
    Car* car = gPlayerSlots[p].car;
    if (Race_Get() && car) return Race_CarSlot(car);
    return Race_FindCarSlot(gRaceSetupCars[p]);
}

u8 Results_PlayerOfSlot(s32 slot) {
    // Only the human's own slot is marked: a computer car of the same type
    // in a doubled field is not.
    s32 n = Players();
    for (s32 p = 0; p < n; p++)
        if (Results_PlayerSlot(p) == slot) return u8(p);
    return kResultNoPlayer;
}

s32 Results_LineCount(void) {
    s32 track = gRaceSetupTrack;
    if (track < 0 || track >= kTrackCount) return 0;
    s32 n = kFieldSizePerTrack[track];
    return n < 0 ? 0 : n > kResultLines ? kResultLines : n;
}

void Results_FormatName(ResultRow* row, s32 slot, u8 player) {
    char* name = row->name;
    name[0] = 0;
    if (gRaceSetupGameType == kGameMulti && player != kResultNoPlayer) {
        char fmt[kNameChars + 1], number[8];
        CartText(GameAddr::kResultPlayerFormat, fmt, sizeof fmt);
        Append(name, kNameChars + 1, fmt);
        Hud_PrintInt(number, sizeof number, GameAddr::kResultNumberFormat, player + 1);
        Append(name, kNameChars + 1, number);
        return;
    }
    s32 car = Race_GetSlotCarId(slot);
    if (car < 0 || car >= kCarNameCount) return;
    char sep[4];
    CartText(GameAddr::kResultNameSep, sep, sizeof sep);
    AppendPart(name, kNameChars + 1, gCarNames[car]);
    Append(name, kNameChars + 1, sep);
    AppendPart(name, kNameChars + 1, gCarNames[car] + kCarNamePart);
}

void Results_FormatNumber(char* col, s32 value) {
    Hud_PrintInt(col, kColumnChars + 1, GameAddr::kResultNumberFormat, value);
}

void Results_ClearRows(void) {
    // The whole row, not only its first byte: a row no car takes must not
    // show an earlier table's columns or mark a player.
    for (ResultRow& r : gResultRows) {
        r.name[0] = 0;
        for (auto& c : r.col) c[0] = 0;
        r.player = kResultNoPlayer;
    }
    for (bool& t : sRowTaken) t = false;
}

void Results_FillRows(s32 from) {
    char filler[kColumnChars + 1];
    CartText(GameAddr::kResultFiller, filler, sizeof filler);
    for (s32 r = from < 0 ? 0 : from; r < kResultRowCount; r++) {
        ResultRow& row = gResultRows[r];
        Hud_CopyText(row.name, sizeof row.name, filler);
        for (auto& c : row.col) Hud_CopyText(c, sizeof c, filler);
        row.player = kResultNoPlayer;
    }
}

s32 Results_TakeFreeRow(s32 from) {
    for (s32 r = from < 0 ? 0 : from; r < kResultRowCount; r++)
        if (!sRowTaken[r]) {
            sRowTaken[r] = true;
            return r;
        }
    return -1;
}

void Results_AddElements(s32 ncols, s32 players) {
    Ui* ui = gUi;
    s32 lines = Results_LineCount();
    for (s32 l = 0; l < lines; l++) {
        Ui_AddElement(ui, kUiKindText, gResultNameIds[l]);
        for (s32 c = 0; c < ncols; c++) Ui_AddElement(ui, kUiKindText, gResultCellIds[l][c]);
    }
    for (s32 i = 0; i < kResultRowCount; i++) Ui_AddElement(ui, kUiKindBg, gResultIconIds[i]);
    for (s32 p = 0; p < players && p < 4; p++) Ui_AddElement(ui, kUiKindBg, kResultMarkerBase + p);
}

void Results_ResetInputs(void) {
    for (PlayerSlot& s : gPlayerSlots) {
        s.input.syncKind = kSyncAll;
        s.input.cursor = 0;
        Timer_Start(&s.input, kOpenGate);
    }
}

s32 Results_WindowRows(s32 firstRow, s32 rows[kResultLines]) {
    s32 f = firstRow - 1;
    if (f < 0) f = 0;
    if (f >= kResultRowCount) f = kResultRowCount - 1;
    s32 n = Results_LineCount();
    s32 humans = 0;
    for (s32 r = f; r < kResultRowCount; r++)
        if (HumanRow(r)) humans++;
    s32 block = n - humans;
    if (block < 0) block = 0;
    s32 lines = 0;
    for (; lines < block; lines++) rows[lines] = f + lines;
    s32 next = f + block;
    for (s32 r = f; r < kResultRowCount && lines < n; r++) {
        if (!HumanRow(r)) continue;
        // A human row beyond the block is shown itself; one inside it
        // pulls in the next row after the block instead.
        rows[lines++] = r >= next ? r : next++;
    }
    return lines;
}

void HiScore_DrawTable(const f32* colRight, s32 ncols, s32 firstRow) {
    Ui* ui = gUi;
    s32 rows[kResultLines];
    s32 lines = Results_WindowRows(firstRow, rows);
    if (ncols > 3) ncols = 3;
    for (s32 l = 0; l < lines; l++) {
        s32 r = rows[l];
        bool inTable = r >= 0 && r < kResultRowCount;
        Screen_PrintRowText(l, inTable ? gResultRows[r].name : "");
        for (s32 c = 0; c < 3; c++) {
            char* cell = gResultCells[l] + kResultCellBytes * c;
            Hud_CopyText(cell, kResultCellBytes, inTable ? gResultRows[r].col[c] : "");
            if (c < ncols)
                Ui_SetElementPos(ui, kUiKindText, gResultCellIds[l][c],
                                 Font_RightAlignX(cell, kResultColumnStyle, colRight[c]), gResultLineY[l]);
        }
    }
}

void Menu_LayoutResultRows(f32 x, const f32* iconY, s32 firstRow) {
    Ui* ui = gUi;
    for (s32 i = 0; i < kResultRowCount; i++) Ui_SetElementPos(ui, kUiKindBg, gResultIconIds[i], kHiddenX, kHiddenY);
    for (s32 p = 0; p < 4; p++) Ui_SetElementPos(ui, kUiKindBg, kResultMarkerBase + p, kHiddenX, kHiddenY);
    s32 rows[kResultLines];
    s32 lines = Results_WindowRows(firstRow, rows);
    for (s32 l = 0; l < lines; l++) {
        s32 r = rows[l];
        if (r < 0 || r >= kResultRowCount) continue;
        f32 y = iconY[l];
        Ui_SetElementPos(ui, kUiKindBg, gResultIconIds[r], x, y);
        u8 p = gResultRows[r].player;
        if (p < 4) Ui_SetElementPos(ui, kUiKindBg, kResultMarkerBase + p, x - 7.0f, y - 3.0f);
    }
}

void Results_DrawStandings(void) {
    BuildStandings({70444, 70445, kResultIcons34, 122, 189, true, 26.0f});
}

void Results_BuildStandings(void) {
    BuildStandings({70446, 70447, kResultIcons35, 191, 190, false, 25.0f});
}

u8 SmashbowlResults_Continue(PlayerInput* in) { return Continue(in); }
u8 RaceResults_Continue(PlayerInput* in) { return Continue(in); }

u8 Results_ScrollUp(PlayerInput* in) {
    Timer_Start(in, kScrollGate);
    if (in->cursor <= 0) return 0;
    in->cursor -= 1;
    Redraw(in->cursor + 1);
    return 1;
}

u8 Menu_IncrementCount(PlayerInput* in) {
    Timer_Start(in, kScrollGate);
    s32 track = gRaceSetupTrack;
    s32 field = track >= 0 && track < kTrackCount ? kFieldSizePerTrack[track] : 0;
    s32 s = in->cursor;
    bool room = field > kResultLines ? s <= 5 : s < field;
    if (!room) return 0;
    in->cursor = s + 1;
    Redraw(s + 2);
    return 1;
}
