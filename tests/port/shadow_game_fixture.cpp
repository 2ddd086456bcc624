/*
 * Record copies, byte loops and scalar accesses, each in a function of its own so that a caller
 * can trigger one access pattern at a time. They keep no state and do not check pointers for null.
 */
#include "tests/port/shadow_game_fixture.h"

#include <string.h>

void Fix_AssignRec(FixRec* dst, const FixRec* src) { *dst = *src; }

// noipa: the call must pass the whole record, as a call into another unit would.
__attribute__((noipa)) static u32 sumByValue(FixRec r) { return r.a + r.b + r.c; }

u32 Fix_PassRecByValue(const FixRec* src) { return sumByValue(*src); }

u32 Fix_CopyRecToLocal(const FixRec* src) {
    volatile FixRec local;
    // The volatile local keeps the copy in memory; the cast is needed because a struct has no
    // implicit assignment to a volatile object.
    const_cast<FixRec&>(local) = *src;
    return const_cast<FixRec&>(local).a;
}

void Fix_ByteCopy(u8* d, const u8* s, u32 n) {
    for (u32 i = 0; i < n; i++) d[i] = s[i];
}

void Fix_Memcpy8(void* d, const void* s) { memcpy(d, s, 8); }

void Fix_MemcpyRec(FixRec* d, const FixRec* s) { memcpy(d, s, sizeof *d); }

u32 Fix_Load32(const u32* p) { return *p; }
u16 Fix_Load16(const u16* p) { return *p; }
u8 Fix_Load8(const u8* p) { return *p; }
void Fix_Store32(u32* p, u32 v) { *p = v; }
void Fix_Store8(u8* p, u8 v) { *p = v; }

u64 Fix_Load64(const u64* p) { return *p; }
void Fix_Store64(u64* p, u64 v) { *p = v; }
void Fix_AssignTimed(FixTimed* dst, const FixTimed* src) { *dst = *src; }

// With hi 0x1234 and lo 0x5678 the result is 0x12345678.
u32 Fix_CombineHalves(const FixHalves* p) { return u32(p->hi) << 16 | p->lo; }

u32 Fix_SumWords(const u32* p, u32 n) {
    u32 s = 0;
    for (u32 i = 0; i < n; i++) s += p[i];
    return s;
}
