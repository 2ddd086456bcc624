/*
 * Loops that read, write or copy through memory the caller supplies until a stop word turns
 * non-zero; volatile forces a fresh read of it before each pass.
 */
#include "tests/port/os_turn_game.h"

#include <string.h>

void TurnGame_CountUntil(volatile u32* counter, volatile u32* stop) {
    while (!*stop) *counter = *counter + 1;
}

void TurnGame_Touch(volatile u32* counter) { *counter = *counter + 1; }

void TurnGame_CopyUntil(TurnRec* dst, const TurnRec* src, u32 n, volatile u32* counter,
                        volatile u32* stop) {
    while (!*stop) {
        *dst = *src;
        memcpy(dst + 1, src, n);
        *counter = *counter + 1;
    }
}
