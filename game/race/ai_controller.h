// The states the race set-up gives computer drivers (the record,
// AiController, is in game/race/modes.h).
#pragma once
#include <cstddef>

#include "game/race/modes.h"
#include "types.h"

// The team game's roles.
enum : s32 { kAiStateDefend = 13, kAiStateAttack = 14 };
