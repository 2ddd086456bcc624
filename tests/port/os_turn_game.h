// Game-code fixtures for the turn rule: compiled as game code, so every access
// they make passes the shadow hooks (and so the turn check).
#pragma once
#include "types.h"

// Increments *counter until *stop is non-zero.
void TurnGame_CountUntil(volatile u32* counter, volatile u32* stop);
// Increments *counter once.
void TurnGame_Touch(volatile u32* counter);
