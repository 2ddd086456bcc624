// The records: the name entry on a turning letter wheel (mode 38), which
// stores every pending record under the name typed; the new-records pages
// (mode 37), which show the records just set and then save; and the records
// pages (mode 39), which list every record, opened from the pause menu or
// shown in the title's attract cycle. Handlers are rows of the cart's mode
// table; game main thread.
#pragma once
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

enum : s32 {
    kNameLetters = 7,       // a name holds at most seven letters
    kWheelLetters = 26,
    kLetterRowBytes = 6,    // a row of the cart's letter table; byte 0 is the letter
    kRecordPageCount = 14,  // 0-11 tracks, 12 bomb tag, 13 team
    kRecordPageTag = 12,
    kRecordPageTeam = 13,
    kRecordKindArena = 0,
    kRecordKindCircuit = 1,
    kRecordKindTag = 2,
    kRecordKindTeam = 3,
};
// kModeNewRecords, kModeNameEntry: game/frontend/tt_results.h;
// kModeRecordPages: game/frontend/title.h

// One row of the record-page table (cart data): word 0 the track.
struct RecordPage {
    s32 track;
    u8 pad04[12];
};
static_assert(sizeof(RecordPage) == 16);

GMOR_DECLARE_GLOBAL(char[9], gNameBuffer);
GMOR_DECLARE_GLOBAL(s32, gNameLastIndex);        // the last letter typed, -1 empty
GMOR_DECLARE_GLOBAL(u8[kWheelLetters][kLetterRowBytes], gLetterTable);  // byte 0 of row i: letter i (cart data)
GMOR_DECLARE_GLOBAL(u64, gRecordsTimeout);       // scene-clock ns
GMOR_DECLARE_GLOBAL(RecordPage[12], gRecordPages);  // cart data
GMOR_DECLARE_GLOBAL(s32, kRecordsArenaValueText);  // the arena page's value and name elements
GMOR_DECLARE_GLOBAL(s32, kRecordsArenaNameText);
GMOR_DECLARE_GLOBAL(f32[6], kLetterWheelPlace);  // position, rotation (degrees)
GMOR_DECLARE_GLOBAL(char[], kNameEntryText1);
GMOR_DECLARE_GLOBAL(char[], kNameEntryText2);
GMOR_DECLARE_GLOBAL(char[], kNameEntryText3);

// The player entering the name: gNameEntryPlayer, 0 when it names no
// player 0-3.
s32 NameEntry_Player(void);
// The wheel's target y angle (degrees) for letter i: 0 for letter 0, else
// (26 - i) 360/26.
f32 LetterWheel_TargetAngle(s32 letter);
// One update's turn of the wheel from angle towards target (degrees), the
// shorter way round.
f32 LetterWheel_Step(f32 angle, f32 target);

// Stores every pending record under gNameBuffer.
void HiScore_ApplyNewEntries(void);
// Forgets the pending records: the tracks', the bomb-tag record and every
// player's team row.
void Records_ClearNew(void);
// Fills rows 10-15 for a page of a kind and swaps the page's textures from
// the previous kind and track (-1: nothing to swap).
void Records_Draw(s32 prevKind, s32 kind, s32 prevTrack, s32 track);
void Records_ShowPage(s32 from, s32 to);
// The next page after track t with a pending record; its track, or -1.
s32 NewRecords_ShowNext(s32 t);
// The two labels of a page kind (backgrounds 12 and 13).
void Ui_AddModeLabels(s32 kind);

// After the records (and the car unlock): with a save note the save
// through the pak screens (mode 11, or 6 without a usable pak), else the
// credits when due, else the title over the attract race.
void Records_SaveOrLeave(PlayerInput* in);

// Mode 37.
void NewRecords_Init(void);
u8 NewRecords_Next(PlayerInput* in);
u8 NewRecords_AutoAdvance(PlayerInput* in);
// Mode 38.
void NameEntry_Init(void);
u8 LetterWheel_Next(PlayerInput* in);
u8 LetterWheel_Prev(PlayerInput* in);
u8 NameEntry_AddLetter(PlayerInput* in);
u8 NameEntry_Backspace(PlayerInput* in);
u8 NameEntry_Confirm(PlayerInput* in);
u8 NameEntry_UpdateCursor(PlayerInput* in);
// Mode 39.
void Records_Init(void);
u8 Records_PrevPage(PlayerInput* in);
u8 Records_NextPage(PlayerInput* in);
u8 Records_Back(PlayerInput* in);
u8 Records_Timeout(PlayerInput* in);
