// The big-endian shadow: one mark per RAM byte saying whether it is still in
// the console's byte order or, once converted, the width of the native value
// it belongs to. Game code reaches it through the instrumentation hooks; host
// code uses the readers and writers below and never reads game records with a
// plain load.
#pragma once
#include <cstddef>
#include <cstring>
#include "port/src/ram.h"
#include "types.h"

enum : u8 {
    kMarkUntyped = 0x00,  // native, no known width (filled, allocated, bulk-stored)
    kMarkBE = 0x01,       // still in the console's byte order
    // Still in the console's byte order, as the cart holds it, and not yet
    // read: only while a test build reports what a run read of the cart's
    // data (port/src/shadow_reads.h). Its bit 0 makes it big-endian to
    // every reader; the hooks' fast paths refuse it, so the first load
    // takes the slow path, which notes the read and leaves kMarkBE.
    kMarkUnread = 0x03,
    kMarkW1 = 0x10,
    kMarkW2 = 0x20,
    kMarkW4 = 0x40,
    kMarkW8 = 0x80,       // an 8-byte value that starts 8-aligned
    // An 8-byte value that starts at 4 mod 8: records are only 4-aligned,
    // and the console keeps such a value as two big-endian words there.
    // Its own mark says where the value starts, which the width alone
    // cannot once two values share an 8-byte word.
    kMarkW8At4 = 0x90,
    // A value being rewritten in place (its bytes and marks change together):
    // readers on other threads wait until it has its new marks.
    kMarkBusy = 0xFF,
};

// Another thread may rewrite a value in place while a reader looks at it (the
// game converting a value at its first load while the renderer reads the
// same record). The writer turns the value's marks busy, rewrites its bytes,
// then gives the marks their new value; a reader takes the marks, the bytes,
// then the marks again, and keeps the pair only when both reads of the marks
// agree and neither is busy. The loads and stores of that protocol: plain
// ones kept in program order by the compiler barrier (x86 orders loads with
// loads and stores with stores), atomics under ThreadSanitizer, which checks
// the protocol.
extern "C" void* __real_memcpy(void*, const void*, size_t);
#if defined(__SANITIZE_THREAD__)
template <typename T>
inline T Port_SharedLoad(const void* p) {
    T v;
    u8* o = reinterpret_cast<u8*>(&v);
    for (size_t i = 0; i < sizeof(T); i++) o[i] = __atomic_load_n(static_cast<const u8*>(p) + i, __ATOMIC_SEQ_CST);
    return v;
}
inline void Port_SharedCopy(void* d, const void* s, size_t n) {
    for (size_t i = 0; i < n; i++)
        static_cast<u8*>(d)[i] = __atomic_load_n(static_cast<const u8*>(s) + i, __ATOMIC_SEQ_CST);
}
#else
template <typename T>
inline T Port_SharedLoad(const void* p) {
    T v;
    __builtin_memcpy(&v, p, sizeof(T));
    return v;
}
inline void Port_SharedCopy(void* d, const void* s, size_t n) { __real_memcpy(d, s, n); }
#endif
inline void Port_SharedOrder(void) { __asm__ __volatile__("" ::: "memory"); }

// The reader's half of that protocol for a T-sized value at p in RAM: its
// marks into *marks and its bytes into *value, read marks, value, marks.
// True when both reads of the marks agree (the pair is one state of it);
// the caller still tells busy or mixed marks apart.
template <typename T>
inline bool Port_SharedReadPair(const void* p, const u8* marksAt, T* marks, T* value) {
    *marks = Port_SharedLoad<T>(marksAt);
    Port_SharedOrder();
    *value = Port_SharedLoad<T>(p);
    Port_SharedOrder();
    return Port_SharedLoad<T>(marksAt) == *marks;
}

// The mark a native store of n bytes (1, 2, 4 or 8) at address a leaves.
inline u8 Port_StoreMark(uintptr_t a, u32 n) {
    return n == 8 ? u8(kMarkW8 | ((a & 4) << 2)) : u8(n << 4);
}
static_assert((kMarkW8 | (4 << 2)) == kMarkW8At4, "the start's bit 2 selects the 8-byte mark");

// kRamSize + 16 spare bytes; mark of RAM address A at A - kRamStart.
extern u8 gPortShadow[];

inline u8* Port_ShadowOf(uintptr_t addr) { return gPortShadow + (addr - kRamStart); }

// Marks [p, p + n) big-endian / native untyped when it lies wholly in RAM.
void Port_MarkBE(void* p, u32 n);
void Port_MarkNative(void* p, u32 n);

// Copies n game bytes in the console's byte order (converted values read back
// mirrored). 1 when every source byte was in RAM, else 0.
int Port_ReadN64Bytes(void* dst, const void* src, u32 n);
// Copies n bytes in the console's order into RAM and marks them big-endian;
// outside RAM copies nothing and returns 0.
int Port_WriteN64Bytes(void* dst, const void* src, u32 n);

// The n-byte (1, 2 or 4) value at p as the console would read it, whatever
// the state of its marks; addresses outside RAM are read natively.
u32 Port_RdN64(const void* p, u32 n);
// The same for a value whose marks are mixed, partly converted, or changed
// while it was read: byte by byte, waiting out a rewrite in progress.
u32 Port_RdMixed(const void* p, u32 n);

// The n-byte value (2 or 4) at p, decided inline when its marks read the
// same before and after the value (all native or untyped: as it is; all
// big-endian: swapped); anything else goes to Port_RdMixed. The one reader
// behind Port_RdN64 and the renderer's readers, so that a value the game or
// a host store rewrites on another thread is never paired with stale marks.
template <typename T>
inline u32 Port_RdValue(const void* p) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "a 2- or 4-byte value");
    constexpr u32 n = sizeof(T);
    constexpr T kBigEndian = T(0x0101010101010101ull);
    constexpr T kNative = T(kBigEndian * u8(n << 4));
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!Port_InRam(a, n)) {
        T v;
        __builtin_memcpy(&v, p, n);
        return v;
    }
    T m, v;
    if (Port_SharedReadPair(p, Port_ShadowOf(a), &m, &v)) {
        if (m == 0 || m == kNative) return v;
        if (m == kBigEndian) return n == 2 ? u32(__builtin_bswap16(u16(v))) : __builtin_bswap32(u32(v));
    }
    return Port_RdMixed(p, n);
}

// True for the marks a byte reads as it is stored, one byte alone: untyped,
// big-endian and native of width 1 (not kMarkUnread, whose read is noted).
inline bool Port_PlainByteMark(u8 m) { return (m & u8(~(kMarkBE | kMarkW1))) == 0; }

// Host-side readers of game memory (console meaning of the bytes).
inline u8 Port_Rd8(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!Port_InRam(a, 1)) return *static_cast<const u8*>(p);
    u8 m, v;
    if (Port_SharedReadPair(p, Port_ShadowOf(a), &m, &v) && Port_PlainByteMark(m)) return v;
    u8 b;
    Port_ReadN64Bytes(&b, p, 1);
    return b;
}
inline u16 Port_Rd16(const void* p) { return static_cast<u16>(Port_RdN64(p, 2)); }
inline s16 Port_Rds16(const void* p) { return static_cast<s16>(Port_RdN64(p, 2)); }
inline u32 Port_Rd32(const void* p) { return Port_RdN64(p, 4); }
// The 8-byte value at p as the console would read it (a stored native value
// whole, one still in console order assembled from its bytes); addresses
// outside RAM are read natively.
inline u64 Port_Rd64(const void* p) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    u64 v;
    if (Port_InRam(a, 8)) {
        u64 mw;
        bool plain = Port_SharedReadPair(p, Port_ShadowOf(a), &mw, &v);
        const u8 stored = Port_StoreMark(a, 8);
        for (int i = 0; i < 8 && plain; i++) {
            const u8 m = u8(mw >> (8 * i));
            plain = m == stored || m == kMarkUntyped;
        }
        if (plain) return v;
        u8 b[8];
        Port_ReadN64Bytes(b, p, 8);
        v = 0;
        for (u8 x : b) v = v << 8 | x;
        return v;
    }
    __builtin_memcpy(&v, p, 8);
    return v;
}

// Host-side stores into game memory: the value is stored natively and its
// bytes marked as a game store of that width would leave them (Port_Wr8: a
// big-endian byte stays big-endian, any other becomes native width 1).
void Port_Wr8(void* p, u8 v);
void Port_Wr16(void* p, u16 v);
void Port_Wr32(void* p, u32 v);
void Port_Wr64(void* p, u64 v);
// A host block store (untyped native bytes), e.g. filling a record the game reads bytewise.
void Port_WrBytes(void* p, const void* src, u32 n);

// Test support: the reader retries counted so far (a reader found a value
// being rewritten, or its marks changed while it read), and a hook run by
// every writer after a value's bytes are rewritten and before its new marks
// (null: none).
u64 Port_ShadowRetries(void);
void Port_ShadowSetRewriteHook(void (*hook)(uintptr_t a, u32 n));

// Forgets every reported site and watch site, reads GMOR_WATCH and
// GMOR_BECOPIES again at their next use, and clears the calling thread's
// pending hook state. For tests that start from a clean image.
void Port_ShadowReset(void);
