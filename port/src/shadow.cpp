// The shadow hooks: lazy conversion of big-endian game data on its first
// load, marks kept across stores and copies, and one report per game code
// site for the accesses the lazy scheme cannot get right.
//
// This file is host code built with -fno-builtin and without loop-pattern
// distribution: the compiler must never turn a loop here into a call of
// memcpy or memset, which the link routes back into these very functions.
#include "port/src/shadow.h"

#include <stddef.h>
#include <stdlib.h>

#include <atomic>

#include "port/src/log.h"
#include "port/src/shadow_reads.h"
#include "port/src/turn.h"

u8 gPortShadow[kRamSize + 16];

extern "C" {
void* __real_memmove(void*, const void*, size_t);
void* __real_memset(void*, int, size_t);
}

namespace {

// Per-thread record of accesses whose meaning depends on the next hook.
// The fast paths test the first 16 bytes as two words: both are zero when no
// hook is pending and the thread keeps its turn, so the turn check costs the
// fast path no test of its own.
struct HookState {
    u32 pendingLen;            // length of the last bulk load not yet paired; 0 = none
    u32 pendingDstLen;         // length of the last bulk store; 0 = none
    u32 pendingSite;           // site of a 1-byte load of a byte of a wider native value; 0 = none
                               // (game code lies below 4 GB, in the image linked at 0x10000000)
    u32 mustWait;              // the turn flag: raised by the thread model from any thread
                               // (atomically), lowered by this thread once it has its turn
    int lastByte;              // mark read by a 1-byte load that was the last hook, else -1
    u32 pendingAddr;           // address of that 1-byte load
    uintptr_t pendingSrc;      // the pending bulk load's address
    uintptr_t pendingDst;      // the bulk store's address (may be a host local)
    uintptr_t pendingSrcSite;  // site of the pending load when it read non-zero big-endian bytes
};
static_assert(offsetof(HookState, mustWait) == 12, "the fast paths test bytes 0-15 as two words");

// Constant-initialised and file-local: the hooks reach it with %fs loads,
// no wrapper call.
thread_local HookState tHook = {0, 0, 0, 0, -1, 0, 0, 0, 0};

enum { kMaxReported = 4096, kReportHash = 8192, kMaxWatchSites = 64 };

// Reported sites: an open-addressed set filled up to kMaxReported entries,
// so a site that keeps misbehaving costs a hash probe, not a scan.
std::atomic<uintptr_t> sReported[kReportHash];
std::atomic<u32> sNumReported;

// 1 while GMOR_WATCH is unread or names an address: the stores' fast path
// tests only this.
std::atomic<int> sWatchMaybe{1};
std::atomic<int> sWatchRead;
u32 sWatch;
std::atomic<uintptr_t> sWatchSites[kMaxWatchSites];
std::atomic<u32> sNumWatchSites;

std::atomic<int> sBeCopies{-1};

inline bool inRam(uintptr_t a, size_t n) { return Port_InRam(a, n); }
inline u8* shadow(uintptr_t a) { return Port_ShadowOf(a); }

// 0x01 repeated n times, 0xw0 repeated n times, as the marks read as one word.
constexpr u64 kRep1 = 0x0101010101010101ull;

u64 marksWord(uintptr_t a, u32 n) {
    u64 w = 0;
    __real_memcpy(&w, shadow(a), n);
    return w;
}
u64 repeated(u8 m, u32 n) { return n == 8 ? kRep1 * m : (kRep1 * m) & ((1ull << (8 * n)) - 1); }

void fillMarks(uintptr_t a, u32 n, u8 m) { __real_memset(shadow(a), m, n); }

// ---- Rewrites in place that readers on other threads may see (shadow.h).

std::atomic<u64> sRetries;
std::atomic<void (*)(uintptr_t, u32)> sRewriteHook;

#if defined(__SANITIZE_THREAD__)
void sharedFill(u8* d, u8 v, size_t n) {
    for (size_t i = 0; i < n; i++) __atomic_store_n(d + i, v, __ATOMIC_SEQ_CST);
}
void sharedPut(u8* d, const u8* s, size_t n) {
    for (size_t i = 0; i < n; i++) __atomic_store_n(d + i, s[i], __ATOMIC_SEQ_CST);
}
#else
void sharedFill(u8* d, u8 v, size_t n) { __real_memset(d, v, n); }
void sharedPut(u8* d, const u8* s, size_t n) { __real_memmove(d, s, n); }
#endif

// Rewrites the n RAM bytes at a (put: the new bytes from src, or the old ones
// reversed when src is null) and gives them the marks `mark`, busy meanwhile.
void rewrite(uintptr_t a, u32 n, const void* src, u8 mark) {
    u8* d = reinterpret_cast<u8*>(a);
    sharedFill(shadow(a), kMarkBusy, n);
    Port_SharedOrder();
    if (src) {
        sharedPut(d, static_cast<const u8*>(src), n);
    } else {
        u8 r[8];
        for (u32 i = 0; i < n; i++) r[i] = d[n - 1 - i];
        sharedPut(d, r, n);
    }
    Port_SharedOrder();
    if (void (*hook)(uintptr_t, u32) = sRewriteHook.load(std::memory_order_relaxed)) hook(a, n);
    sharedFill(shadow(a), mark, n);
}

inline void noteRetry() {
    sRetries.fetch_add(1, std::memory_order_relaxed);
    __builtin_ia32_pause();
}

// Waits until no writer is rewriting the n bytes at a (a host store from
// another thread: the game's own rewrites finish before it goes on).
void waitNotBusy(uintptr_t a, u32 n) {
    for (;;) {
        bool busy = false;
        for (u32 i = 0; i < n; i++) busy |= Port_SharedLoad<u8>(shadow(a + i)) == kMarkBusy;
        if (!busy) return;
        noteRetry();
    }
}

// Width of the native value a mark belongs to; 0 for big-endian and untyped.
inline u32 markWidth(u8 m) { return m >= kMarkW8 ? 8 : m >> 4; }

// Start of the native value of width w (above 1) that holds the byte at a.
inline uintptr_t valueStart(uintptr_t a, u8 m, u32 w) {
    return m == kMarkW8At4 ? ((a - 4) & ~uintptr_t(7)) + 4 : a & ~uintptr_t(w - 1);
}

// The n marks a native n-byte store at a leaves, as one word.
constexpr u64 kW8Marks[2] = {kRep1 * kMarkW8, kRep1 * kMarkW8At4};
inline u64 storeMarks(uintptr_t a, u32 n) {
    if (n == 8) return a & 4 ? kW8Marks[1] : kW8Marks[0];
    return repeated(u8(n << 4), n);
}

// After a copy by an offset of 4 mod 8 every 8-byte value starts in the
// other half of its word: its marks take the other start (0x80 <-> 0x90).
// Other marks have bit 7 clear and stay.
constexpr u64 kWide8Bits = kRep1 * kMarkW8;
static_assert((kMarkW8 >> 3) == (kMarkW8 ^ kMarkW8At4), "the two 8-byte marks differ in one bit");
void restartWide(uintptr_t a, size_t n) {
    u8* m = shadow(a);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 w;
        __builtin_memcpy(&w, m + i, 8);
        w ^= (w & kWide8Bits) >> 3;
        __builtin_memcpy(m + i, &w, 8);
    }
    for (; i < n; i++)
        if (m[i] & kMarkW8) m[i] ^= kMarkW8 >> 3;
}

// Marks moved with a copy from s to d (both in RAM).
void moveMarks(uintptr_t d, uintptr_t s, size_t n) {
    __real_memmove(shadow(d), shadow(s), n);
    if ((d - s) & 4) restartWide(d, n);
}

// True when the site was not reported before (or the table is full).
bool claimSite(uintptr_t site) {
    u32 h = u32((site * 0x9E3779B97F4A7C15ull) >> 51) & (kReportHash - 1);
    for (u32 probe = 0; probe < kReportHash; probe++, h = (h + 1) & (kReportHash - 1)) {
        uintptr_t cur = sReported[h].load(std::memory_order_relaxed);
        if (cur == site) return false;
        if (cur == 0) {
            if (sNumReported.load(std::memory_order_relaxed) >= kMaxReported) return true;
            if (sReported[h].compare_exchange_strong(cur, site)) {
                sNumReported.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            if (cur == site) return false;
        }
    }
    return true;
}

void hex8(char* out, const u8* b) {
    static const char kHex[] = "0123456789ABCDEF";
    int o = 0;
    for (int i = 0; i < 8; i++) {
        if (i == 4) out[o++] = ' ';
        out[o++] = kHex[b[i] >> 4];
        out[o++] = kHex[b[i] & 15];
    }
    out[o] = 0;
}

void report(const char* msg, uintptr_t a, u32 n, uintptr_t site) {
    if (!claimSite(site)) return;
    uintptr_t base = a & ~uintptr_t(3);
    char mem[24] = "?", sh[24] = "?";
    // Data bytes past the end of RAM lie in the guard page: print neither.
    if (inRam(base, 8)) {
        hex8(mem, reinterpret_cast<const u8*>(base));
        hex8(sh, shadow(base));
    }
    Port_Log("shadow: %s, %u bytes at %08X, from code %p [mem %s sh %s]", msg, n, u32(a),
             reinterpret_cast<void*>(site), mem, sh);
}

void watchCheck(uintptr_t a, u32 n, uintptr_t site) {
    if (!sWatchRead.load(std::memory_order_acquire)) {
        const char* env = getenv("GMOR_WATCH");
        sWatch = env ? u32(strtoul(env, nullptr, 16)) : 0;
        sWatchMaybe.store(sWatch != 0, std::memory_order_relaxed);
        sWatchRead.store(1, std::memory_order_release);
    }
    if (!sWatch || sWatch < a || sWatch - a >= n) return;
    u32 known = sNumWatchSites.load(std::memory_order_relaxed);
    for (u32 i = 0; i < known && i < kMaxWatchSites; i++)
        if (sWatchSites[i].load(std::memory_order_relaxed) == site) return;
    if (known < kMaxWatchSites) {
        u32 slot = sNumWatchSites.fetch_add(1, std::memory_order_relaxed);
        if (slot < kMaxWatchSites) sWatchSites[slot].store(site, std::memory_order_relaxed);
    }
    Port_Log("watch: %u-byte store at %08X from code %p", n, u32(a), reinterpret_cast<void*>(site));
}

inline void maybeWatch(uintptr_t a, u32 n, uintptr_t site) {
    if (__builtin_expect(sWatchMaybe.load(std::memory_order_relaxed), 0)) watchCheck(a, n, site);
}

bool beCopies() {
    int v = sBeCopies.load(std::memory_order_relaxed);
    if (v < 0) {
        v = getenv("GMOR_BECOPIES") != nullptr;
        sBeCopies.store(v, std::memory_order_relaxed);
    }
    return v;
}

void widthCheck(const char* msg, uintptr_t a, u32 n, uintptr_t site) {
    // The bytes that decide: the load's own and those of every wider value
    // it touches.
    const u8* m = shadow(a);
    uintptr_t b = a, e = a + n;
    for (u32 i = 0; i < n; i++) {
        u32 w = markWidth(m[i]);
        if (w < 2) continue;
        uintptr_t vs = valueStart(a + i, m[i], w);
        if (vs < b) b = vs;
        if (vs + w > e) e = vs + w;
    }
    if (inRam(b, e - b) && e - b > 1) {
        const u8* d = reinterpret_cast<const u8*>(b);
        for (uintptr_t i = 1; i < e - b; i++) {
            if (d[i] != d[0]) {
                report(msg, a, n, site);
                return;
            }
        }
    }
    // Every byte of the enclosing value is equal: it reads the same either way.
    if (n > 1) fillMarks(a, n, Port_StoreMark(a, n));
}

void resolveUnpaired(HookState& h) {
    if (h.pendingSrcSite)
        report("copy of big-endian data into a local or argument", h.pendingSrc, h.pendingLen, h.pendingSrcSite);
    h.pendingLen = 0;
    h.pendingDstLen = 0;
    h.pendingSrcSite = 0;
}

void resolveByteLoad(HookState& h) {
    if (!h.pendingSite) return;
    uintptr_t site = h.pendingSite;
    h.pendingSite = 0;
    widthCheck("byte load of a wider value", h.pendingAddr, 1, site);
}

// A scalar hook ends any bulk copy in progress.
void endBulk(HookState& h) {
    if (h.pendingLen) resolveUnpaired(h);
    h.pendingLen = 0;
    h.pendingDstLen = 0;
}

// The cart's bytes of [a, a + n) read for the first time (only while the
// cart-reads report is on): noted, and big-endian from now on, as they
// would have been all along without the report.
__attribute__((noinline, cold)) void noteUnread(uintptr_t a, size_t n) {
    u8* m = shadow(a);
    for (size_t i = 0; i < n; i++) {
        if (m[i] != kMarkUnread) continue;
        Port_CartReadsNoteBytes(a + i, 1);
        m[i] = kMarkBE;
    }
}

// The mark a byte store leaves when no byte load handed one over: a
// big-endian byte stays so (a byte reads the same in either order, and the
// value around it may still be the cart's), any other is native width 1.
inline u8 byteStoreMark(u8 old) { return (old | (kMarkUnread & ~kMarkBE)) == kMarkUnread ? kMarkBE : kMarkW1; }

__attribute__((noinline, cold)) void loadSlow(uintptr_t a, u32 n, uintptr_t site) {
    HookState& h = tHook;
    endBulk(h);
    resolveByteLoad(h);
    if (!inRam(a, n)) {
        h.lastByte = -1;
        return;
    }
    waitNotBusy(a, n);
    if (marksWord(a, n) & repeated(kMarkUnread & ~kMarkBE, n)) noteUnread(a, n);
    u8 m0 = *shadow(a);
    if (n == 1) {
        h.lastByte = m0;
        if (m0 >= kMarkW2) {
            h.pendingAddr = u32(a);
            h.pendingSite = u32(site);
        }
        return;
    }
    h.lastByte = -1;
    u64 marks = marksWord(a, n);
    u64 beBits = marks & repeated(kMarkBE, n);
    if (beBits) {
        maybeWatch(a, n, site);
        if (beBits == repeated(kMarkBE, n) && marks == beBits) {
            // The renderer may be reading this value on the main thread.
            rewrite(a, n, nullptr, Port_StoreMark(a, n));
        } else {
            report("load of a partly converted value", a, n, site);
            fillMarks(a, n, Port_StoreMark(a, n));
        }
    } else if (marks == 0 || marks == storeMarks(a, n)) {
        // untyped, or native of this width
    } else {
        widthCheck("load at another width than stored", a, n, site);
    }
}

__attribute__((noinline, cold)) void storeSlow(uintptr_t a, u32 n, uintptr_t site) {
    HookState& h = tHook;
    maybeWatch(a, n, site);
    endBulk(h);
    if (n == 1) {
        // A byte load then a byte store is a byte-wise copy, which keeps the
        // value's layout: no report, and the byte carries its mark along.
        // (A byte of an 8-byte value carried to the other half of a word
        // belongs to a value that starts there.)
        if (inRam(a, 1)) {
            u8* m = shadow(a);
            if (h.lastByte >= 0) *m = u8(h.lastByte);
            else *m = byteStoreMark(*m);
            if (h.lastByte >= 0 && h.pendingSite && (*m & kMarkW8) && ((a - h.pendingAddr) & 4)) *m ^= kMarkW8 >> 3;
        }
        h.pendingSite = 0;
        h.lastByte = -1;
        return;
    }
    resolveByteLoad(h);
    if (inRam(a, n)) fillMarks(a, n, Port_StoreMark(a, n));
    h.lastByte = -1;
}

void tryPair(HookState& h) {
    if (!h.pendingLen || h.pendingDstLen != h.pendingLen) return;
    bool dstInRam = inRam(h.pendingDst, h.pendingLen);
    if (h.pendingSrcSite) {
        if (!dstInRam)
            report("copy of big-endian data into a local or argument", h.pendingSrc, h.pendingLen, h.pendingSrcSite);
        else if (beCopies())
            report("struct copy of big-endian data", h.pendingSrc, h.pendingLen, h.pendingSrcSite);
    }
    // The instrumented code moves the bytes itself after both hooks.
    if (dstInRam) moveMarks(h.pendingDst, h.pendingSrc, h.pendingLen);
    h.pendingLen = 0;
    h.pendingDstLen = 0;
    h.pendingSrcSite = 0;
}

bool anyNonZeroBE(uintptr_t a, u32 n) {
    const u8* m = shadow(a);
    const u8* d = reinterpret_cast<const u8*>(a);
    for (u32 i = 0; i < n; i++)
        if ((m[i] & kMarkBE) && d[i]) return true;
    return false;
}

bool anyMark(uintptr_t a, size_t n, u64 bits) {
    const u8* m = shadow(a);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        u64 w;
        __real_memcpy(&w, m + i, 8);
        if (w & bits) return true;
    }
    for (; i < n; i++)
        if (m[i] & u8(bits)) return true;
    return false;
}

void bulkLoad(uintptr_t a, u32 n, uintptr_t site) {
    HookState& h = tHook;
    h.lastByte = -1;
    if (h.pendingLen) resolveUnpaired(h);
    if (n > 0 && inRam(a, n) && anyMark(a, n, ~0ull)) {
        if (Port_CartReadsOn()) noteUnread(a, n);
        h.pendingSrc = a;
        h.pendingLen = n;
        h.pendingSrcSite = anyNonZeroBE(a, n) ? site : 0;
        // A recorded store of another length cannot be this load's copy.
        if (h.pendingDstLen != n) h.pendingDstLen = 0;
        tryPair(h);
    } else {
        // Nothing to pair: a store recorded before is not this load's copy
        // either, and must not pair with a later load of the same length.
        h.pendingLen = 0;
        h.pendingDstLen = 0;
        h.pendingSrcSite = 0;
    }
}

void bulkStore(uintptr_t a, u32 n, uintptr_t site) {
    HookState& h = tHook;
    (void)site;
    h.lastByte = -1;
    if (h.pendingLen && h.pendingLen != n) resolveUnpaired(h);
    if (n > 0 && inRam(a, n)) fillMarks(a, n, kMarkUntyped);
    h.pendingDst = a;
    h.pendingDstLen = n;
    tryPair(h);
}

// Zero when no hook is pending and the thread keeps its turn. The second
// word holds the turn flag, which other threads store to, so it is read once
// and whole: a volatile aligned 8-byte load, one %fs-relative instruction
// (single-copy atomic on x86, as a relaxed atomic load is; GCC's atomic load
// of a thread-local costs two more instructions to form the address). The
// ThreadSanitizer build, which checks the protocol, reads it as an atomic.
inline u64 pendingWords(const HookState& h) {
    u64 lens;
    __builtin_memcpy(&lens, &h.pendingLen, 8);
#if defined(__SANITIZE_THREAD__)
    return lens | __atomic_load_n(reinterpret_cast<const u64*>(&h.pendingSite), __ATOMIC_RELAXED);
#else
    return lens | *reinterpret_cast<const volatile u64*>(&h.pendingSite);
#endif
}

inline void turnCheck(HookState& h) {
    if (__builtin_expect(__atomic_load_n(&h.mustWait, __ATOMIC_RELAXED), 0)) Port_TurnWait();
}

// The slow paths are entered by a tail jump from the hook, so their own
// return address is the game code site. (Reading the site in the hook itself
// would cost the fast path a saved register.) They look at the turn first,
// as every hook does before it touches marks.
template <u32 N>
__attribute__((noinline, cold)) void loadSlowTail(uintptr_t a) {
    turnCheck(tHook);
    loadSlow(a, N, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}
template <u32 N>
__attribute__((noinline, cold)) void storeSlowTail(uintptr_t a) {
    turnCheck(tHook);
    storeSlow(a, N, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// One test decides the fast path: nothing pending, the turn kept, and the
// marks native of this width or untyped. An address outside RAM reads the
// spare marks past the end of the shadow, which are always zero (untyped),
// so it needs no branch of its own.
template <u32 N>
inline void loadHook(uintptr_t a) {
    HookState& h = tHook;
    u64 pending = pendingWords(h);
    uintptr_t off = a - kRamStart;
    bool in = off <= kRamSize - N;
    uintptr_t at = in ? off : uintptr_t(kRamSize);
    if constexpr (N == 1) {
        u8 m = gPortShadow[at];
        if (__builtin_expect((pending == 0) & Port_PlainByteMark(m), 1)) {
            h.lastByte = in ? int(m) : -1;
            return;
        }
    } else {
        u64 m = 0;
        __builtin_memcpy(&m, gPortShadow + at, N);
        u64 odd = m == storeMarks(a, N) ? 0 : m;  // zero for native of this width or untyped
        if (__builtin_expect((pending | odd) == 0, 1)) {
            h.lastByte = -1;
            return;
        }
    }
    loadSlowTail<N>(a);
}

// A game store's marks, which the renderer reads while game threads run
// (sprite and background records): plain stores, byte atomics under
// ThreadSanitizer, as the readers' loads are (shadow.h).
template <u32 N>
inline void putStoreMarks(u8* d, u64 m) {
#if defined(__SANITIZE_THREAD__)
    u8 bytes[8];
    __builtin_memcpy(bytes, &m, N);
    sharedPut(d, bytes, N);
#else
    __builtin_memcpy(d, &m, N);
#endif
}

template <u32 N>
inline void storeHook(uintptr_t a) {
    HookState& h = tHook;
    if (__builtin_expect((pendingWords(h) | u64(sWatchMaybe.load(std::memory_order_relaxed))) == 0, 1)) {
        uintptr_t off = a - kRamStart;
        if constexpr (N == 1) {
            if (off < kRamSize) {
                u8* m = gPortShadow + off;
                if (h.lastByte >= 0) {
                    putStoreMarks<1>(m, u8(h.lastByte));
                } else if (const u8 mark = Port_SharedLoad<u8>(m); mark != kMarkBE) {
                    // The cart's byte not yet read (the cart-reads report)
                    // stays big-endian: the slow path's byteStoreMark.
                    if (__builtin_expect(mark == kMarkUnread, 0)) return storeSlowTail<N>(a);
                    putStoreMarks<1>(m, kMarkW1);
                }
            }
        } else {
            if (off <= kRamSize - N) putStoreMarks<N>(gPortShadow + off, storeMarks(a, N));
        }
        h.lastByte = -1;
        return;
    }
    storeSlowTail<N>(a);
}

#define SITE reinterpret_cast<uintptr_t>(__builtin_return_address(0))

}  // namespace

extern "C" {
void __asan_load1_noabort(uintptr_t a) { loadHook<1>(a); }
void __asan_load2_noabort(uintptr_t a) { loadHook<2>(a); }
void __asan_load4_noabort(uintptr_t a) { loadHook<4>(a); }
void __asan_load8_noabort(uintptr_t a) { loadHook<8>(a); }
void __asan_load16_noabort(uintptr_t a) {
    turnCheck(tHook);
    bulkLoad(a, 16, SITE);
}
void __asan_loadN_noabort(uintptr_t a, size_t n) {
    turnCheck(tHook);
    bulkLoad(a, u32(n), SITE);
}
void __asan_store1_noabort(uintptr_t a) { storeHook<1>(a); }
void __asan_store2_noabort(uintptr_t a) { storeHook<2>(a); }
void __asan_store4_noabort(uintptr_t a) { storeHook<4>(a); }
void __asan_store8_noabort(uintptr_t a) { storeHook<8>(a); }
void __asan_store16_noabort(uintptr_t a) {
    turnCheck(tHook);
    bulkStore(a, 16, SITE);
}
void __asan_storeN_noabort(uintptr_t a, size_t n) {
    turnCheck(tHook);
    bulkStore(a, u32(n), SITE);
}
void __asan_handle_no_return(void) {}
void __asan_register_globals(void*, size_t) {}
void __asan_unregister_globals(void*, size_t) {}

static void copyMarks(void* d, const void* s, size_t n, uintptr_t site) {
    uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
    if (!n) return;
    bool dIn = inRam(da, n), sIn = inRam(sa, n);
    if (!dIn && sIn && anyMark(sa, n, kRep1)) report("block copy of big-endian data into a local", sa, u32(n), site);
    if (sIn && Port_CartReadsOn()) noteUnread(sa, n);
    if (dIn) {
        if (sIn) moveMarks(da, sa, n);
        else __real_memset(shadow(da), kMarkUntyped, n);
    }
}

void* __wrap_memcpy(void* d, const void* s, size_t n) {
    turnCheck(tHook);  // a copy changes marks: never after a lost turn
    copyMarks(d, s, n, SITE);
    return __real_memcpy(d, s, n);
}
void* __wrap_memmove(void* d, const void* s, size_t n) {
    turnCheck(tHook);  // a copy changes marks: never after a lost turn
    copyMarks(d, s, n, SITE);
    return __real_memmove(d, s, n);
}
void* __wrap_memset(void* d, int v, size_t n) {
    turnCheck(tHook);  // a copy changes marks: never after a lost turn
    // The part of the fill that lies in RAM becomes native untyped.
    uintptr_t a = reinterpret_cast<uintptr_t>(d);
    uintptr_t lo = a < kRamStart ? uintptr_t(kRamStart) : a;
    uintptr_t hi = n > kRamLimit || a > kRamLimit - n ? uintptr_t(kRamLimit) : a + n;
    if (lo < hi) __real_memset(shadow(lo), kMarkUntyped, hi - lo);
    return __real_memset(d, v, n);
}
}

void Port_MarkBE(void* p, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (Port_InRam(a, n)) __real_memset(Port_ShadowOf(a), kMarkBE, n);
}

void Port_MarkNative(void* p, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (Port_InRam(a, n)) __real_memset(Port_ShadowOf(a), kMarkUntyped, n);
}

// The console's byte at a, whose mark is m (native values read mirrored
// within their width).
static inline u8 consoleByteOf(uintptr_t a, u8 m) {
    if (m == kMarkW2 || m == kMarkW4 || m == kMarkW8 || m == kMarkW8At4) {
        u32 w = markWidth(m);
        uintptr_t base = valueStart(a, m, w);
        return Port_SharedLoad<u8>(reinterpret_cast<const u8*>(base + (w - 1 - (a - base))));
    }
    return Port_SharedLoad<u8>(reinterpret_cast<const u8*>(a));
}

// A host reader's read of [a, a + n) with the cart-reads report on: it
// notes the cart's bytes not yet read but leaves their marks (the marks are
// the game's thread's to change; kMarkUnread reads as big-endian). Called
// before the read, out of the readers' loops.
__attribute__((noinline, cold)) static void noteHostReads(uintptr_t a, u32 n) {
    for (u32 i = 0; i < n; i++)
        if (Port_InRam(a + i, 1) && Port_SharedLoad<u8>(Port_ShadowOf(a + i)) == kMarkUnread)
            Port_CartReadsNoteBytes(a + i, 1);
}

// The console's byte at a (in RAM) and its mark, read as one pair: every
// byte of a value is rewritten while all of its marks are busy, so an
// unchanged mark of this byte, before and after, vouches for the byte read
// from anywhere in its value.
static u8 consoleByte(uintptr_t a, u8* markOut = nullptr, u8* rawOut = nullptr) {
    const u8* ms = Port_ShadowOf(a);
    for (;;) {
        const u8 m = Port_SharedLoad<u8>(ms);
        Port_SharedOrder();
        const u8 b = consoleByteOf(a, m);
        const u8 raw = rawOut ? Port_SharedLoad<u8>(reinterpret_cast<const u8*>(a)) : 0;
        Port_SharedOrder();
        if (m != kMarkBusy && Port_SharedLoad<u8>(ms) == m) {
            if (markOut) *markOut = m;
            if (rawOut) *rawOut = raw;
            return b;
        }
        noteRetry();
    }
}

int Port_ReadN64Bytes(void* dst, const void* src, u32 n) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dst);
    uintptr_t a0 = reinterpret_cast<uintptr_t>(src);
    if (__builtin_expect(Port_CartReadsOn(), 0)) noteHostReads(a0, n);
    if (!Port_InRam(a0, n)) {
        // Partly or wholly outside RAM: byte by byte, the bytes outside read as they are.
        int ok = 1;
        for (u32 i = 0; i < n; i++) {
            uintptr_t a = a0 + i;
            if (!Port_InRam(a, 1)) {
                ok = 0;
                d[i] = s[i];
            } else {
                d[i] = consoleByte(a);
            }
        }
        return ok;
    }
    // A word at a time while eight marks allow it: bytes in console order
    // (big-endian, untyped, native of width 1) copy as they are; a whole
    // aligned value of width 2, 4 or 8 reads mirrored (an 8-byte value also
    // from a word at 4 mod 8, where its marks say it starts). Byte by byte
    // only where marks are mixed or values straddle the word.
    constexpr u64 kWide = 0xE0E0E0E0E0E0E0E0ull;  // bits of the marks of widths 2, 4 and 8
    const u8* m = Port_ShadowOf(a0);
    u32 i = 0;
    while (i < n) {
        if (n - i >= 8) {
            u64 mw, v;
            const bool same = Port_SharedReadPair(s + i, m + i, &mw, &v);
            uintptr_t a = a0 + i;
            // Marks that changed while the word was read (busy ones have the
            // wide bits set) go byte by byte.
            if (!same) {
                d[i] = consoleByte(a);
                i++;
                continue;
            }
            if (!(mw & kWide)) {
            } else if ((mw == kRep1 * kMarkW8 && !(a & 7)) || (mw == kRep1 * kMarkW8At4 && (a & 7) == 4)) {
                v = __builtin_bswap64(v);
            } else if (mw == kRep1 * kMarkW4 && !(a & 3)) {
                v = u64(__builtin_bswap32(u32(v))) | u64(__builtin_bswap32(u32(v >> 32))) << 32;
            } else if (mw == kRep1 * kMarkW2 && !(a & 1)) {
                v = (v & 0x00FF00FF00FF00FFull) << 8 | (v >> 8 & 0x00FF00FF00FF00FFull);
            } else {
                d[i] = consoleByte(a);
                i++;
                continue;
            }
            __builtin_memcpy(d + i, &v, 8);
            i += 8;
            continue;
        }
        d[i] = consoleByte(a0 + i);
        i++;
    }
    return 1;
}

int Port_WriteN64Bytes(void* dst, const void* src, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(dst);
    if (!Port_InRam(a, n)) return 0;
    if (dst == src || !n) {
        fillMarks(a, n, kMarkBE);
        return 1;
    }
    // An overlapping source moves first through a bounce buffer of its own.
    u8 bounce[256];
    const u8* from = static_cast<const u8*>(src);
    uintptr_t sa = reinterpret_cast<uintptr_t>(src);
    for (u32 done = 0; done < n;) {
        u32 k = n - done < sizeof bounce ? n - done : u32(sizeof bounce);
        u32 off = sa < a && sa + n > a ? n - done - k : done;  // backwards when the source lies below
        __real_memmove(bounce, from + off, k);
        rewrite(a + off, k, bounce, kMarkBE);
        done += k;
    }
    return 1;
}

// Marks of an n-byte value not read as they are: mixed, partly converted.
// Byte by byte: a mix of untyped bytes and bytes of an n-byte value reads
// plain (a value partly re-stored by a bulk copy); any other mix is
// assembled from the console-order bytes.
static __attribute__((noinline)) u32 rdMixed(const void* p, u32 n) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (__builtin_expect(Port_CartReadsOn(), 0)) noteHostReads(a, n);
    u8 m[4], c[4], b[4];
    for (u32 i = 0; i < n; i++) c[i] = consoleByte(a + i, &m[i], &b[i]);
    bool plain = true;
    for (u32 i = 0; i < n; i++)
        if (m[i] != kMarkUntyped && m[i] != u8(n << 4)) plain = false;
    if (plain) {
        return n == 2 ? u32(b[1]) << 8 | b[0] : u32(b[3]) << 24 | u32(b[2]) << 16 | u32(b[1]) << 8 | b[0];
    }
    return n == 2 ? u32(c[0]) << 8 | c[1] : u32(c[0]) << 24 | u32(c[1]) << 16 | u32(c[2]) << 8 | c[3];
}

u32 Port_RdMixed(const void* p, u32 n) { return rdMixed(p, n); }

u32 Port_RdN64(const void* p, u32 n) {
    if (n == 1) return Port_Rd8(p);
    if (n == 2) return Port_RdValue<u16>(p);
    return Port_RdValue<u32>(p);  // the result holds at most four bytes
}

static void storeMarked(void* p, const void* v, u32 n, u8 mark) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!Port_InRam(a, n)) {
        __real_memcpy(p, v, n);
        return;
    }
    // A block store goes in pieces, each published whole.
    const u8* from = static_cast<const u8*>(v);
    for (u32 done = 0; done < n; done += 256) rewrite(a + done, n - done < 256 ? n - done : 256, from + done, mark);
}
void Port_Wr8(void* p, u8 v) {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!Port_InRam(a, 1)) {
        *static_cast<u8*>(p) = v;
        return;
    }
    // A big-endian byte stays big-endian: the byte alone changes, which a
    // reader sees whole.
    const u8 m = *Port_ShadowOf(a);
    if (m == kMarkBE) sharedPut(static_cast<u8*>(p), &v, 1);
    else rewrite(a, 1, &v, byteStoreMark(m));
}
void Port_Wr16(void* p, u16 v) { storeMarked(p, &v, 2, kMarkW2); }
void Port_Wr32(void* p, u32 v) { storeMarked(p, &v, 4, kMarkW4); }
void Port_Wr64(void* p, u64 v) { storeMarked(p, &v, 8, Port_StoreMark(reinterpret_cast<uintptr_t>(p), 8)); }
void Port_WrBytes(void* p, const void* src, u32 n) { storeMarked(p, src, n, kMarkUntyped); }

u64 Port_ShadowRetries(void) { return sRetries.load(std::memory_order_relaxed); }

void Port_ShadowSetRewriteHook(void (*hook)(uintptr_t, u32)) { sRewriteHook.store(hook, std::memory_order_relaxed); }

void Port_ShadowReset(void) {
    for (auto& s : sReported) s.store(0, std::memory_order_relaxed);
    sNumReported.store(0, std::memory_order_relaxed);
    for (auto& s : sWatchSites) s.store(0, std::memory_order_relaxed);
    sNumWatchSites.store(0, std::memory_order_relaxed);
    sWatch = 0;
    sWatchRead.store(0, std::memory_order_relaxed);
    sWatchMaybe.store(1, std::memory_order_relaxed);
    sBeCopies.store(-1, std::memory_order_relaxed);
    // Field by field: the turn flag is the thread model's, and other threads
    // may store to it meanwhile.
    HookState& h = tHook;
    h.pendingLen = h.pendingDstLen = h.pendingSite = 0;
    h.lastByte = -1;
    h.pendingAddr = 0;
    h.pendingSrc = h.pendingDst = h.pendingSrcSite = 0;
}

u32* Port_TurnFlag(void) { return &tHook.mustWait; }
