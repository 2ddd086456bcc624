// The results screens that do not rank the whole field: the time trial's
// lap and race times (mode 42), the bomb-tag standings after each of the
// three rounds (mode 43) and the team game's scores (mode 44). They also
// note the bomb-tag and team records a player has just beaten and name the
// player who will enter a name (mode 38). Handlers are rows of the cart's
// mode table; game main thread.
#pragma once
#include "game/frontend/results.h"  // the table's cells (gResultCells, gResultCellIds), kResultNumberFormat
#include <cstddef>

#include "game/core/ui_file.h"
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

enum : s32 {
    kTagSlots = 12,
    kTagLines = 4,         // lines a bomb-tag page shows
    kTagLastFirst = 4,     // the list scrolls to entries 4-7 at most
    kTagNameChars = 15,    // a bomb-tag name as shown
    kResultCellLines = 6,
    kResultCellCols = 3,
};
enum : s16 {
    kModeNewRecords = 37,
    kModeNameEntry = 38,
    kModeTimeTrialResults = 42,
    kModeBombResults = 43,
    kModeTeamResults = 44,
    kModeCarUnlock = 45,
    // kModeCredits (46): game/core/startup.h
};

// One bomb-tag line, by race slot.
struct TagResult {
    char name[16];  // 0x00
    s32 roundSum;   // 0x10 the slot's three round scores
    s32 rest;       // 0x14 score total - roundSum
    s32 total;      // 0x18 score total
    s32 player;     // 0x1C player index, -1 for a computer car
};
static_assert(sizeof(TagResult) == 32 && offsetof(TagResult, roundSum) == 0x10 &&
              offsetof(TagResult, total) == 0x18 && offsetof(TagResult, player) == 0x1C);

GMOR_DECLARE_GLOBAL(TagResult[kTagSlots], gTagResults);
GMOR_DECLARE_GLOBAL(s32[kTagSlots], gTagOrder);       // slots in ranking order, -1 empty (cart data)
GMOR_DECLARE_GLOBAL(s32, gPendingTagRecord);          // -1 none
GMOR_DECLARE_GLOBAL(s32[12], kLapTimeElemIds);        // lap i's text element, then the race time's
GMOR_DECLARE_GLOBAL(UiElemDesc, kResultsPicTemplate);  // the two track pictures' template
GMOR_DECLARE_GLOBAL(u32[2][4], kResultsPicPlace);     // per picture: element id, texture record, x, y (f32 bits)
GMOR_DECLARE_GLOBAL(UiElemDesc[3], kTagBanners);      // rounds 3, 1 and 2
GMOR_DECLARE_GLOBAL(f32[3], kResultCellEdges);        // the cells' right edges
GMOR_DECLARE_GLOBAL(f32[kTagLines], kTagLineY);
GMOR_DECLARE_GLOBAL(s32[kTagLines][2], kTagIconPos);
GMOR_DECLARE_GLOBAL(f64, kNearRecordMargin);          // ns: slower than the record by at most this
GMOR_DECLARE_GLOBAL(char[], kFmtPlayerName);          // "PLAYER %d"-like, with player + 1
GMOR_DECLARE_GLOBAL(char[], kFmtComputerName);
GMOR_DECLARE_GLOBAL(char[], kFmtNextRound);
GMOR_DECLARE_GLOBAL(char[], kEmptyText);

// Shared by the records screens: the track's two pictures (backgrounds 302
// and 303) from the results' template; 12 gives the team game's pictures,
// a track outside 0-12 none.
void Results_AddTrackPictures(s32 track);
// A cart format with one integer, at most n - 1 characters; an unusable
// format prints an empty text.
void Results_FormatInt(char* out, s32 n, u32 fmtAddr, s32 value);
// A sprite record of the cart, read field by field.
UiElemDesc Results_ReadDesc(const UiElemDesc& cartRecord);
// Adds the element to the draw list unless it is already there.
void Results_Show(s32 kind, s32 id);

// Mode 42.
void Results_ShowLapTimes(void);
u8 TTResults_Continue(PlayerInput* in);
// Mode 43.
void Results_Init(void);
// The four lines from entry `first` of gTagOrder; prevFirst is the page
// shown before, -1 on the first call. An empty entry shows a blank line
// without an icon.
void Menu_ShowRecordRows(s32 prevFirst, s32 first);
u8 BombResults_Prev(PlayerInput* in);
u8 BombResults_Next(PlayerInput* in);
u8 BombResults_Continue(PlayerInput* in);
// Mode 44.
void Results_DrawTeamScores(void);
u8 TeamResults_Continue(PlayerInput* in);
