// Game-code fixtures for the turn rule: compiled as game code, so every access
// they make passes the shadow hooks (and so the turn check).
#pragma once
#include "types.h"

// Increments *counter until *stop is non-zero.
void TurnGame_CountUntil(volatile u32* counter, volatile u32* stop);
// Increments *counter once.
void TurnGame_Touch(volatile u32* counter);

// 24 bytes: a struct assignment of it passes the bulk hooks (a load and a
// store of 24 bytes that the shadow pairs to copy the marks).
struct TurnRec {
    u32 w[6];
};
static_assert(sizeof(TurnRec) == 24);

// Until *stop is non-zero: *dst = *src, then n bytes from src to dst + 1 (a
// length the compiler does not see: a call of the wrapped copy), then
// *counter + 1.
void TurnGame_CopyUntil(TurnRec* dst, const TurnRec* src, u32 n, volatile u32* counter,
                        volatile u32* stop);
