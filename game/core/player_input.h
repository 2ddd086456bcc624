// The screen input controller: each human player's latched controller turned
// into navigation flags, and the current screen mode's handlers called for
// that player (enter once after a mode change, update every frame, at most
// one button handler per frame behind the player's input gate), with the menu
// sound of an accepted button and the copy of cursor, gate and sync kind to
// the other players. Also the readers that fill a car's controls and a
// slot's in-race button latches from the same latched controllers.
#pragma once
#include <cstddef>
#include "game/core/objlist.h"
#include "game/core/pads.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct PlayerSlot;
struct CarInput;

struct PlayerInput {
    ObjHeader header;          // 0x00 type 20
    u8 pad08[4];
    s32 syncKind;              // 0x0C 2 copy to all, 1 copy to the teammate
    s32 cursor;                // 0x10 the screen's current item or value
    u8 pad14[4];
    u64 gate;                  // 0x18 master-clock ns before which no button handler runs
    u8 start;                  // 0x20 newly pressed
    u8 b;                      // 0x21 newly pressed
    u8 a;                      // 0x22 newly pressed
    u8 up;                     // 0x23 levels: repeat while held
    u8 down;                   // 0x24
    u8 left;                   // 0x25
    u8 right;                  // 0x26
    u8 l;                      // 0x27 newly pressed
    GamePtr<PlayerSlot> owner; // 0x28
    u8 pad2C[0x34 - 0x2C];
    s32 reverbWanted;          // 0x34 the listener's reverb send the sound world is to apply
    s32 reverbApplied;         // 0x38 the send it applied last
    u8 pad3C[0x40 - 0x3C];
};
static_assert(sizeof(PlayerInput) == 64 && offsetof(PlayerInput, syncKind) == 0x0C &&
              offsetof(PlayerInput, gate) == 0x18 && offsetof(PlayerInput, start) == 0x20 &&
              offsetof(PlayerInput, l) == 0x27 && offsetof(PlayerInput, owner) == 0x28 &&
              offsetof(PlayerInput, reverbWanted) == 0x34 && offsetof(PlayerInput, reverbApplied) == 0x38);

enum : s16 { kObjTypePlayerInput = 20 };
enum : s32 { kSyncNone = 0, kSyncTeammate = 1, kSyncAll = 2 };
// Menu sound kinds by button.
enum : s32 { kSoundMenuA = 5, kSoundMenuB = 6, kSoundMenuMove = 7, kSoundMenuStart = 8 };

GMOR_DECLARE_GLOBAL(s32, gCarSelectConfirmCount);
GMOR_DECLARE_GLOBAL(u8[4], gCarSelectConfirmed);
GMOR_DECLARE_GLOBAL(Vec3f, kMenuSoundPos);
GMOR_DECLARE_GLOBAL(Vec3f, kMenuSoundVel);
GMOR_DECLARE_GLOBAL(f64, kReverseAngleScale);
GMOR_DECLARE_GLOBAL(f32, kReverseAngleMin);
GMOR_DECLARE_GLOBAL(u64, gLastButtonTime);

// A menu's one-shot sound of that kind, at the place and velocity the cart's
// data gives every menu sound (the screen handlers', the sound options' and
// the PC options menu's).
void PlayerInput_PlayMenuSound(s32 kind);

// The type-20 update handler: one frame of screen input for the input's player.
void Rules_UpdatePlayer(void* input);
void PlayerInput_ReadNav(PlayerSlot* slot);
void PlayerInput_Init(PlayerSlot* slot);
void Players_SyncAll(PlayerInput* src);
void Players_SyncTeammate(PlayerInput* src);
void Players_Reset(void);
// gate = master-clock total + delay.
void Timer_Start(PlayerInput* in, u64 delayNs);

// Car controls from a latched controller: dead zone, clamp to +-61, reverse
// by B with the stick pulled back far enough, throttle A, brake B, handbrake R.
void Input_ReadWheel(const Controller* pads, s32 padIndex, CarInput* c);
// Once per frame per car (until the read byte is cleared), mirrored when the
// race is.
void CarInput_ReadPad(CarInput* c, PlayerSlot* slot);
void Player_ReadButtons(PlayerSlot* slot);
void Player_ReadButtonLatches(const Controller* pads, PlayerSlot* slot, u8* latches);
void Player_ClearCarInputLatch(PlayerSlot* slot);
