// The four human player slots and the race set-up words the core reads.
// A slot names its controller, its car and embeds the player's screen input
// (type 20), which the race start puts into the scene's update array.
#pragma once
#include <cstddef>
#include "game/core/objlist.h"
#include "game/core/player_input.h"
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct Car;

struct PlayerSlot {
    ObjHeader header;        // 0x00 type 1
    u8 pad08[4];
    GamePtr<void> camera;    // 0x0C camera object
    u8 padIndex;             // 0x10 controller 0-3; any other value: none
    u8 pad11[3];
    s32 inputOff;            // 0x14
    u8 latches[5];           // 0x18 Start pressed, view pressed, Z held, 0, 0
    u8 pad1D[3];
    GamePtr<Car> car;        // 0x20
    u8 pad24[4];
    PlayerInput input;       // 0x28
};
static_assert(sizeof(PlayerSlot) == 104 && offsetof(PlayerSlot, padIndex) == 0x10 &&
              offsetof(PlayerSlot, inputOff) == 0x14 && offsetof(PlayerSlot, latches) == 0x18 &&
              offsetof(PlayerSlot, car) == 0x20 && offsetof(PlayerSlot, input) == 0x28 &&
              offsetof(PlayerSlot, input.reverbWanted) == 0x5C && offsetof(PlayerSlot, input.reverbApplied) == 0x60);

enum : s16 { kObjTypePlayerSlot = 1 };

GMOR_DECLARE_GLOBAL(PlayerSlot[4], gPlayerSlots);
GMOR_DECLARE_GLOBAL(u8, gRaceSetupMirror);
GMOR_DECLARE_GLOBAL(s32, gRaceSetupPlayers);  // 1 to 4
GMOR_DECLARE_GLOBAL(s32[4], gRaceSetupCars);
