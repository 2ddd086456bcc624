// The track menu (mode 23): one track at a time with its picture, its name
// plate, a lock when the running cup does not include it and its records
// from the save; the list depends on the game type. A writes the track into
// the race set-up, prepares every player's car choice and opens the car
// select. Its handlers are the cart's mode row. Game main thread.
#pragma once
#include "game/core/ui_file.h"
#include "game/frontend/menus.h"
#include "game/race/race_setup.h"
#include "game_addr.h"
#include "types.h"

struct PlayerInput;

enum : s32 {
    kTrackListMax = 12,
    kTrackMenuLayoutA = 70328,
    kTrackMenuLayoutB = 70329,
    kBoxArena = 0,
    kBoxCircuit = 1,
    kBoxTeam = 2,
};
// kModeTrackMenu, kModeCarSelect: game/frontend/menus.h

GMOR_DECLARE_GLOBAL(s32, gTrackListCount);
GMOR_DECLARE_GLOBAL(s32[kTrackListMax], gTrackList);
GMOR_DECLARE_GLOBAL(s32, gTrackRecordsBox);
GMOR_DECLARE_GLOBAL(CupEntry[kTrackListMax], kTrackOrder);
GMOR_DECLARE_GLOBAL(UiElemDesc, kTrackPicTemplate);
GMOR_DECLARE_GLOBAL(u32[4], kTrackPicPlace);   // element id, texture record, x, y (f32 bits)
GMOR_DECLARE_GLOBAL(u32[4], kTrackNamePlace);
GMOR_DECLARE_GLOBAL(s32, kTrackMenuExtraId);
GMOR_DECLARE_GLOBAL(s32, kTrackMenuExtraKind);

// The cup's race list when the cup is 0-3, its pointer in RAM and its count
// 1-12; else null with *count 0 (and one "menus: " line).
const CupEntry* Cup_CheckedList(s32 cup, s32* count);
// The track of race `race` of the cup: its entry's word when the list passes
// Cup_CheckedList, the race is one of its entries and the word is 0-11; else
// -1 (with one "menus: " line), and the caller starts no race on it.
s32 Cup_RaceTrack(s32 cup, s32 race);

// Fills gTrackList with the set-up's game type's tracks: 0-11 only, each
// once, at most 12; gTrackListCount is the number listed.
void Menu_BuildIdList(void);
// Shows track (previousTrack -1 on opening): the picture and the name plate
// swapped in place, the records box and texts, the lock and the arrows.
void TrackMenu_Highlight(s32 previousTrack, s32 track);
// The records of the track (or of the multiplayer game) into text rows 0-2.
void TrackMenu_FormatRecords(s32 track);

// Mode 23's handlers.
void TrackMenu_Show(void);
u8 Menu_Prev(PlayerInput* in);
u8 Menu_Next(PlayerInput* in);
u8 Menu_ConfirmTrackSelect(PlayerInput* in);
u8 TrackMenu_Back(PlayerInput* in);
