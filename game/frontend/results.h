// The standings after a race: the results table of all cars ranked by the
// per-slot totals the race tallied, the cup's race points by place, a lone
// player's new best score, and the scrolling display of the table that
// always keeps the human players' rows on screen. Modes 34 (arena battle)
// and 35 (race) build it; the circuit table (mode 36, cup.h) fills the same
// table from the cup totals. Handlers are rows of the cart's mode table.
// Game main thread.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "types.h"

struct PlayerInput;

// One row of the table, first place first (console layout).
struct ResultRow {
    char name[20];     // 0x00 zero-ended; a zero first byte marks a free row while the table is built
    char col[3][10];   // 0x14 the three column texts
    u8 player;         // 0x32 the human player 0-3 whose row this is, 255 otherwise
};
static_assert(sizeof(ResultRow) == 51 && offsetof(ResultRow, col) == 20 && offsetof(ResultRow, col[1]) == 30 &&
              offsetof(ResultRow, col[2]) == 40 && offsetof(ResultRow, player) == 50);

enum : s32 {
    kResultRowCount = 12,
    kResultLines = 6,         // visible lines at most
    kResultCellBytes = 9,     // a visible cell: 8 characters and the zero
    kResultLineBytes = 27,
    kCarNameBytes = 22,       // two 11-byte parts
    kCarNamePart = 11,
    kCarNameCount = 24,       // car ids 0-23: the twelve cars and the bonus cars
    kResultColumnStyle = 70134,
    kResultMarkerBase = 193,  // + player: the marker beside a human's row
};
enum : u8 { kResultNoPlayer = 255 };
enum : s16 { kModeArenaResults = 34, kModeRaceResults = 35, kModeCircuitTable = 36 };

GMOR_DECLARE_GLOBAL(ResultRow[kResultRowCount], gResultRows);
GMOR_DECLARE_GLOBAL(char[kResultLines][kResultLineBytes], gResultCells);
GMOR_DECLARE_GLOBAL(s32[kResultLines], gResultNameIds);
GMOR_DECLARE_GLOBAL(s32[kResultLines][3], gResultCellIds);
GMOR_DECLARE_GLOBAL(f32[kResultLines], gResultLineY);
GMOR_DECLARE_GLOBAL(f32[3], gResultColX3);
GMOR_DECLARE_GLOBAL(f32[2], gResultColX2);
GMOR_DECLARE_GLOBAL(f32[kResultLines], gResultIconY);
GMOR_DECLARE_GLOBAL(s32[kResultRowCount], gResultIconIds);
GMOR_DECLARE_GLOBAL(char[kCarNameCount][kCarNameBytes], gCarNames);
GMOR_DECLARE_GLOBAL(s32[kResultRowCount], gRacePointsByPlace);
GMOR_DECLARE_GLOBAL(s32[kResultRowCount], kResultIcons34);
GMOR_DECLARE_GLOBAL(s32[kResultRowCount], kResultIcons35);
GMOR_DECLARE_GLOBAL(s32[kResultRowCount], kResultIcons36);
// kResultFiller, kResultNameSep, kResultNumberFormat, kResultPlayerFormat:
// cart texts read through their addresses (GameAddr), each only when it ends
// inside RAM.

// The per-slot loops' end: max(gRaceCarCount, 12), at most 24.
s32 Results_SlotCount(void);
// The race slot of human player p (0-3); 24 when it holds none.
s32 Results_PlayerSlot(s32 p);
// The player (0-3) whose slot `slot` is, 255 for a computer car.
u8 Results_PlayerOfSlot(s32 slot);
// Visible lines: min(field size of the set-up track, 6).
s32 Results_LineCount(void);
// The row's name: the car's two name parts joined by the separator (a
// human's "PLAYER n" in multiplayer), at most 19 characters.
void Results_FormatName(ResultRow* row, s32 slot, u8 player);
// A column text in the cart's number format, at most 9 characters.
void Results_FormatNumber(char* col, s32 value);
// Every row free: name and columns empty, no player.
void Results_ClearRows(void);
// The filler text in all four fields of rows from..11, no player.
void Results_FillRows(s32 from);
// Takes the first free row at or after `from`; -1 when none is left.
s32 Results_TakeFreeRow(s32 from);
// Adds the visible lines' name and column texts (ncols each), the 12 row
// icons and the given players' markers to the draw list.
void Results_AddElements(s32 ncols, s32 players);
// Every player's input: all in step, cursor 0, 1 s gate.
void Results_ResetInputs(void);

// The rows of the window starting at 1-based row firstRow: rows from there
// on and every human row below them; returns the line count (at most 6).
s32 Results_WindowRows(s32 firstRow, s32 rows[kResultLines]);
void HiScore_DrawTable(const f32* colRight, s32 ncols, s32 firstRow);
void Menu_LayoutResultRows(f32 x, const f32* iconY, s32 firstRow);

// Mode 34 and 35 handlers (Results_ScrollUp and Menu_IncrementCount also
// scroll the circuit table, mode 36).
void Results_DrawStandings(void);
void Results_BuildStandings(void);
u8 SmashbowlResults_Continue(PlayerInput* in);
u8 RaceResults_Continue(PlayerInput* in);
u8 Results_ScrollUp(PlayerInput* in);
u8 Menu_IncrementCount(PlayerInput* in);
