#include "tests/port/os_turn_game.h"

void TurnGame_CountUntil(volatile u32* counter, volatile u32* stop) {
    while (!*stop) *counter = *counter + 1;
}

void TurnGame_Touch(volatile u32* counter) { *counter = *counter + 1; }
