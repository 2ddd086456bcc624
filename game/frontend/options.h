// The game's sound options screen (mode 32), opened with Z from the main
// menu or from the pause menu over a race: music, announcer and effects
// volume factors (0 to 2), the music number (0-13, wrapping) and pan by
// direction. While the cursor is on the music volume or the music number the
// chosen music plays. Handlers are rows of the cart's mode table; game main
// thread.
#pragma once
#include "game_addr.h"
#include "src/heap/heap.h"
#include "types.h"

struct PlayerInput;

enum : s32 { kOptionsItems = 5, kOptionsVolumes = 3, kOptionsMusicCount = 14 };
// kModePauseMenu: game/frontend/pause.h

GMOR_DECLARE_GLOBAL(s32, gOptionsMusic);
GMOR_DECLARE_GLOBAL(u8, gOptionsMusicRestart);
GMOR_DECLARE_GLOBAL(f32, kVolumeStep);
GMOR_DECLARE_GLOBAL(HeapBlock, gOptionsPausePic);
GMOR_DECLARE_GLOBAL(u32, gOptionsPausePicSaved);
GMOR_DECLARE_GLOBAL(s32[kOptionsVolumes], kOptionsBarIds);
GMOR_DECLARE_GLOBAL(s32[kOptionsVolumes], kOptionsZeroIds);
GMOR_DECLARE_GLOBAL(s32[kOptionsVolumes], kOptionsFullIds);
GMOR_DECLARE_GLOBAL(char[], kOptionsMusicFormat);
GMOR_DECLARE_GLOBAL(f64, kOptionsMenuMusicFactor);

// A volume bar's drawn length for a factor of 0 to 2.
s32 Options_BarLength(f32 value);

void OptionsMenu_Init(void);
// The cursor from item `from` to item `to` (0-4) as Prev and Next move it:
// the gate, the markers, the music stopped or restarted when the cursor
// leaves or reaches the music's items. A `to` outside the items changes
// nothing, not even the gate (0); a `from` outside them has no marker to
// take down.
u8 OptionsMenu_MoveCursor(PlayerInput* in, s32 from, s32 to);
u8 OptionsMenu_Prev(PlayerInput* in);
u8 OptionsMenu_Next(PlayerInput* in);
u8 OptionsMenu_Left(PlayerInput* in);
u8 OptionsMenu_Right(PlayerInput* in);
u8 OptionsMenu_Back(PlayerInput* in);
u8 OptionsMenu_Update(PlayerInput* in);
