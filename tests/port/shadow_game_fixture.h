// Game code compiled with the game's own flags, so the tests see the hook
// sequences the compiler really emits for these idioms.
#pragma once
#include "types.h"

// 24 bytes, like a small game record (a vector and three words).
struct FixRec {
    f32 x, y, z;
    u32 a, b, c;
};
static_assert(sizeof(FixRec) == 24);

// *dst = *src (struct assignment, both in RAM).
void Fix_AssignRec(FixRec* dst, const FixRec* src);
// Passes *src by value to a game function; returns that function's sum of a+b+c.
u32 Fix_PassRecByValue(const FixRec* src);
// Copies an aggregate into a local of the game function; returns local.a.
u32 Fix_CopyRecToLocal(const FixRec* src);
// d[i] = s[i] for n bytes, one byte at a time.
void Fix_ByteCopy(u8* d, const u8* s, u32 n);
// memcpy(d, s, 8) with the length known to the compiler.
void Fix_Memcpy8(void* d, const void* s);
// memcpy(d, s, sizeof(FixRec)) with the length known to the compiler.
void Fix_MemcpyRec(FixRec* d, const FixRec* s);
// Plain scalar accesses.
u32 Fix_Load32(const u32* p);
u16 Fix_Load16(const u16* p);
u8 Fix_Load8(const u8* p);
void Fix_Store32(u32* p, u32 v);
void Fix_Store8(u8* p, u8 v);
// Two adjacent 16-bit fields, as many game records hold them.
struct FixHalves {
    u16 lo, hi;
};
// hi << 16 | lo: the compiler may fuse the two loads into one 4-byte load.
u32 Fix_CombineHalves(const FixHalves* p);
// 8-byte scalar accesses (time stamps, doubles).
u64 Fix_Load64(const u64* p);
void Fix_Store64(u64* p, u64 v);
// A record led by an 8-byte time, as the game keeps them on its 4-aligned
// heap (so the time may start at 4 mod 8).
struct FixTimed {
    u64 t;
    u32 a, b;
};
static_assert(sizeof(FixTimed) == 16);
// *dst = *src (struct assignment).
void Fix_AssignTimed(FixTimed* dst, const FixTimed* src);
// Sum of n words (the benchmark's loop body, as game code).
u32 Fix_SumWords(const u32* p, u32 n);
