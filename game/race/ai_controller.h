// A car's computer driver (object type 7): only the fields the race set-up
// writes so far; the computer drivers complete it.
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "types.h"

struct AiController {
    ObjHeader header;   // 0x00 type 7
    u32 spare08;        // 0x08
    s32 driverId;       // 0x0C
    s32 state;          // 0x10 the driving state machine's state
};
static_assert(offsetof(AiController, state) == 0x10);

// The team game's roles.
enum : s32 { kAiStateDefend = 13, kAiStateAttack = 14 };
