#include "src/inflate.h"

#include <cstring>

#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/romfile/romfile.h"

// The decoding loops touch only the decoder's own window, tables and input
// buffer, and hand every output byte to the game through
// Inflate_FlushWindow, which copies and marks it big-endian in one pass. The
// shadow has nothing to convert in those private buffers, so the loops run
// without the per-access hooks (the flush at least every 32 KB still reads
// the decoder's state through them, and with it checks the turn). The
// decoder's fixed state is touched only outside these loops.
#define INFLATE_HOT __attribute__((no_sanitize("kernel-address")))

namespace game {
namespace {

// RFC 1951, 3.2.5: bases and extra bits of length codes 257..285 and of
// distance codes 0..29; 3.2.7: the order of the code-length code lengths.
constexpr u16 kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr u8 kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr u16 kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr u8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr u8 kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// First-level bits of dynamic literal/length and distance tables.
constexpr s32 kLitBits = 9, kDistBits = 6;
constexpr u32 kWinMask = kInflateWindow - 1;

// The working state of one decode, held in registers by the loops. The bit
// buffer may hold bytes loaded ahead that are not counted yet: they are the
// very bytes at in[inPos...], so counting them later changes no bit.
struct Inflater {
    u64 bb;     // bit buffer, next bit lowest
    u32 bk;     // bits in bb, padding included
    u32 pad;    // zero bits added past the end of the input (never consumable)
    u8* in;
    u32 inPos;
    u32 inFill;
    u8* win;
    u32 wp;
    u32 out;    // window bytes [out, wp) are not in the output yet
    u32 total;  // bytes decoded so far
};

// Reads the stream's next chunk into the input buffer: its length, or 0 at
// the end of the compressed bytes or when the read falls short (error flag
// set). Takes no pointer to the working state, which stays in registers.
__attribute__((noinline)) u32 readChunk(void) {
    InflateState& s = gInflateState;
    if (!s.file || s.inRead >= s.inSize) return 0;
    u32 n = s.inSize - s.inRead;
    if (n > kInflateInChunk) n = kInflateInChunk;
    if (RomFile_Read(s.inBuf, 1, n, s.file) != n) {
        gInflateError = 1;
        s.file = nullptr;
        return 0;
    }
    s.inRead += n;
    return n;
}

INFLATE_HOT inline __attribute__((always_inline)) bool refill(Inflater& z) {
    u32 n = readChunk();
    if (!n) return false;
    z.inPos = 0;
    z.inFill = n;
    return true;
}

// Hands n window bytes to the output; false once the output has overflowed.
__attribute__((noinline)) bool emit(const u8* p, u32 n) {
    Inflate_FlushWindow(p, n);
    return gInflateError == 0;
}

// Hands the window bytes not yet output to the output (a full window starts
// over at 0); false once the output has overflowed.
INFLATE_HOT inline __attribute__((always_inline)) bool flush(Inflater& z) {
    bool ok = emit(z.win + z.out, z.wp - z.out);
    z.out = z.wp;
    if (z.wp == kInflateWindow) z.wp = z.out = 0;
    return ok;
}

INFLATE_HOT inline __attribute__((always_inline)) void need(Inflater& z, u32 n) {
    while (z.bk < n) {
        if (z.inFill - z.inPos >= 8) {
            u64 w;
            memcpy(&w, z.in + z.inPos, 8);
            z.bb |= w << z.bk;
            z.inPos += (63 - z.bk) >> 3;
            z.bk |= 56;
        } else if (z.inPos < z.inFill || refill(z)) {
            z.bb |= u64(z.in[z.inPos++]) << z.bk;
            z.bk += 8;
        } else {
            z.pad += 8;  // zeros: a code may be looked up near the end, not consumed past it
            z.bk += 8;
        }
    }
}

INFLATE_HOT inline __attribute__((always_inline)) bool dump(Inflater& z, u32 n) {
    if (n > z.bk - z.pad) return false;
    z.bb >>= n;
    z.bk -= n;
    return true;
}

// n (at most 16) bits, or -1 when the input ends first.
INFLATE_HOT inline __attribute__((always_inline)) s32 bits(Inflater& z, u32 n) {
    need(z, n);
    u32 v = u32(z.bb) & ((1u << n) - 1);
    return dump(z, n) ? s32(v) : -1;
}

// The entry of the next code, consumed; an invalid entry is returned
// unconsumed; null when the input ends inside the code.
INFLATE_HOT inline __attribute__((always_inline)) const huft* decode(Inflater& z, const huft* t, u32 bl) {
    need(z, bl);
    const huft* h = t + (u32(z.bb) & ((1u << bl) - 1));
    if (h->e > kHuftLit && h->e != kHuftBad) {
        u32 e = h->e - kHuftLit;
        if (!dump(z, h->b)) return nullptr;
        need(z, e);
        // The link read here, not through huft::sub(): an instrumented
        // function is never inlined into these loops, so it would cost a call
        // and a hook per long code.
        h = reinterpret_cast<const huft*>(uintptr_t(h->v)) + (u32(z.bb) & ((1u << e) - 1));
    }
    if (h->e == kHuftBad) return h;
    return dump(z, h->b) ? h : nullptr;
}

// Copies a match of n bytes from s to d inside the window, as the byte-wise
// forward copy would (a source that overlaps the destination repeats its
// first d - s bytes). Never writes past d + n: the bytes there are the oldest
// of the window, which a later match at a distance near 32 KB still reads.
INFLATE_HOT inline __attribute__((always_inline)) void copyMatch(u8* d, const u8* s, u32 n) {
    u32 i = 0;
    uintptr_t dist = uintptr_t(d - s);  // huge when the source lies ahead (wrapped window)
    if (dist >= 8 && s < d) {
        // Source bytes at least 8 behind: final, whatever order they are
        // copied in, so the last step may overlap the one before it.
        if (n >= 8) {
            for (; i + 8 < n; i += 8) {
                u64 t;
                memcpy(&t, s + i, 8);
                memcpy(d + i, &t, 8);
            }
            u64 t;
            memcpy(&t, s + n - 8, 8);
            memcpy(d + n - 8, &t, 8);
        } else if (n >= 4) {
            u32 t, u;
            memcpy(&t, s, 4);
            memcpy(&u, s + n - 4, 4);
            memcpy(d, &t, 4);
            memcpy(d + n - 4, &u, 4);
        } else {
            for (; i < n; i++) d[i] = s[i];
        }
        return;
    }
    if (dist >= 8) {
        // Each step reads bytes at least 8 behind its writes: already final
        // (or, with the source ahead, not yet overwritten).
        for (; i + 8 <= n; i += 8) {
            u64 t;
            memcpy(&t, s + i, 8);
            memcpy(d + i, &t, 8);
        }
    } else if (dist == 1) {
        u64 t = u64(s[0]) * 0x0101010101010101ull;  // a run of one byte
        for (; i + 8 <= n; i += 8) memcpy(d + i, &t, 8);
    } else if (dist) {
        // The first dist bytes repeat: eight of them, stored at steps of the
        // largest multiple of dist that fits in eight.
        u8 p[8];
        for (u32 k = 0; k < 8; k++) p[k] = s[k % dist];
        u64 t;
        memcpy(&t, p, 8);
        u32 step = 8 - 8 % u32(dist);
        for (; i + 8 <= n; i += step) memcpy(d + i, &t, 8);
    }
    for (; i < n; i++) d[i] = s[i];
}

// Copies n bytes between buffers that do not overlap, a word at a time.
INFLATE_HOT inline __attribute__((always_inline)) void copyBytes(u8* d, const u8* s, u32 n) {
    u32 i = 0;
    for (; i + 16 <= n; i += 16) {
        u64 a, b;
        memcpy(&a, s + i, 8);
        memcpy(&b, s + i + 8, 8);
        memcpy(d + i, &a, 8);
        memcpy(d + i + 8, &b, 8);
    }
    for (; i < n; i++) d[i] = s[i];
}

INFLATE_HOT inline __attribute__((always_inline)) s32 codes(Inflater& z, const huft* tl, const huft* td, u32 bl,
                                                            u32 bd) {
    u8* win = z.win;
    for (;;) {
        if (z.bk < 48) need(z, 48);  // enough for a whole length/distance pair
        const huft* h = decode(z, tl, bl);
        if (!h) return 1;
        u32 e = h->e;
        if (e == kHuftLit) {
            win[z.wp++] = u8(h->v);
            z.total++;
            if (z.wp == kInflateWindow && !flush(z)) return 1;
            continue;
        }
        if (e == kHuftEob) return 0;
        if (e > 5) return 1;  // invalid code
        s32 x = bits(z, e);
        if (x < 0 || !td) return 1;
        u32 len = h->v + u32(x);
        const huft* hd = decode(z, td, bd);
        if (!hd || hd->e > 13) return 1;
        x = bits(z, hd->e);
        if (x < 0) return 1;
        u32 dist = hd->v + u32(x);
        if (dist > z.total) return 1;  // reaches before the first byte of the stream
        z.total += len;
        u32 src = (z.wp - dist) & kWinMask;
        while (len) {
            // A piece in which neither the source nor the destination wraps.
            u32 n = len;
            if (n > kInflateWindow - z.wp) n = kInflateWindow - z.wp;
            if (n > kInflateWindow - src) n = kInflateWindow - src;
            copyMatch(win + z.wp, win + src, n);
            z.wp += n;
            src = (src + n) & kWinMask;
            len -= n;
            if (z.wp == kInflateWindow && !flush(z)) return 1;
        }
    }
}

// The decoding loop on a local copy of the working state: its address never
// leaves the function, so the state lives in registers (through a reference
// every byte stored to the window could alias it and force a reload).
INFLATE_HOT s32 inflate_codes(Inflater& z, const huft* tl, const huft* td, u32 bl, u32 bd) {
    Inflater l = z;
    s32 r = codes(l, tl, td, bl, bd);
    z = l;
    return r;
}

INFLATE_HOT s32 Inflate_Stored(Inflater& z) {
    dump(z, z.bk & 7);  // to the byte boundary (padding comes in whole bytes)
    s32 len = bits(z, 16);
    s32 nlen = bits(z, 16);
    if (len < 0 || nlen < 0 || u32(len) != (~u32(nlen) & 0xFFFF)) return 1;
    z.total += u32(len);
    while (len && z.bk >= 8) {  // whole bytes already in the bit buffer
        s32 c = bits(z, 8);
        if (c < 0) return 1;
        z.win[z.wp++] = u8(c);
        len--;
        if (z.wp == kInflateWindow && !flush(z)) return 1;
    }
    if (z.bk == 0) z.bb = 0;  // drop look-ahead: the rest is copied from the input directly
    // The rest goes from the input straight to the output, after the window
    // bytes still pending; the window keeps only what a later match can
    // reach, the block's last 32 KB, at the positions it would have had.
    if (len && z.wp != z.out && !flush(z)) return 1;
    while (len) {
        if (z.inPos == z.inFill && !refill(z)) return 1;
        u32 n = z.inFill - z.inPos;
        if (n > u32(len)) n = u32(len);
        const u8* p = z.in + z.inPos;
        Inflate_FlushWindow(p, n);
        if (gInflateError) return 1;
        z.inPos += n;
        len -= s32(n);
        u32 keep = u32(len) >= kInflateWindow ? 0 : n < kInflateWindow - u32(len) ? n : kInflateWindow - u32(len);
        z.wp = (z.wp + n - keep) & kWinMask;
        p += n - keep;
        while (keep) {
            u32 k = keep < kInflateWindow - z.wp ? keep : kInflateWindow - z.wp;
            copyBytes(z.win + z.wp, p, k);
            p += k;
            keep -= k;
            z.wp = (z.wp + k) & kWinMask;
        }
        z.out = z.wp;
    }
    return 0;
}

void newBlock(void) { gInflateState.hufts = 0; }

// The fixed tables, built on first use and kept for the rest of the run.
s32 fixedTables(huft** tl, huft** td, s32* bl, s32* bd) {
    InflateState& s = gInflateState;
    if (!s.fixedTl) {
        u8 l[288];
        u32 i = 0;
        for (; i < 144; i++) l[i] = 8;
        for (; i < 256; i++) l[i] = 9;
        for (; i < 280; i++) l[i] = 7;
        for (; i < 288; i++) l[i] = 8;
        huft* t = nullptr;
        s32 b = 7;
        s32 r = huft_build(l, 288, 257, kLenBase, kLenExtra, 29, &t, &b);
        if (r != 0) {
            if (t) huft_free(t);
            return r;
        }
        u8 d[30];
        for (i = 0; i < 30; i++) d[i] = 5;
        huft* u = nullptr;
        s32 c = 5;
        r = huft_build(d, 30, 0, kDistBase, kDistExtra, 30, &u, &c);
        if (r > 1) {
            huft_free(t);
            return r;
        }
        s.fixedTl = t;
        s.fixedTd = u;
        s.fixedBl = b;
        s.fixedBd = c;
    }
    *tl = s.fixedTl;
    *td = s.fixedTd;
    *bl = s.fixedBl;
    *bd = s.fixedBd;
    return 0;
}

INFLATE_HOT s32 inflate_fixed(Inflater& z) {
    huft *tl, *td;
    s32 bl, bd;
    s32 r = fixedTables(&tl, &td, &bl, &bd);
    if (r) return r;
    return inflate_codes(z, tl, td, u32(bl), u32(bd));
}

INFLATE_HOT s32 inflate_dynamic(Inflater& z) {
    s32 nl = bits(z, 5), nd = bits(z, 5), nb = bits(z, 4);
    if (nl < 0 || nd < 0 || nb < 0) return 1;
    nl += 257;
    nd += 1;
    nb += 4;
    u8 ll[320] = {};
    for (s32 j = 0; j < nb; j++) {
        s32 v = bits(z, 3);
        if (v < 0) return 1;
        ll[kClOrder[j]] = u8(v);
    }
    huft* tl = nullptr;
    s32 bl = 7;
    s32 r = huft_build(ll, 19, 19, nullptr, nullptr, 0, &tl, &bl);
    if (r != 0 || bl == 0) {
        if (tl) huft_free(tl);
        return r == 0 || r == 1 ? 1 : r;
    }
    u32 n = u32(nl + nd), i = 0;
    u8 prev = 0;
    while (i < n) {
        const huft* h = decode(z, tl, u32(bl));
        if (!h || h->e != kHuftLit) {
            huft_free(tl);
            return 1;
        }
        u32 sym = h->v, rep;
        u8 v;
        s32 x;
        if (sym < 16) {
            ll[i++] = prev = u8(sym);
            continue;
        }
        if (sym == 16) x = bits(z, 2), rep = 3, v = prev;
        else if (sym == 17) x = bits(z, 3), rep = 3, v = prev = 0;
        else x = bits(z, 7), rep = 11, v = prev = 0;
        if (x < 0 || i + rep + u32(x) > n) {
            huft_free(tl);
            return 1;
        }
        for (rep += u32(x); rep; rep--) ll[i++] = v;
    }
    huft_free(tl);
    tl = nullptr;
    bl = kLitBits;
    r = huft_build(ll, u32(nl), 257, kLenBase, kLenExtra, 29, &tl, &bl);
    if (r != 0 || bl == 0) {
        if (tl) huft_free(tl);
        return r == 0 || r == 1 ? 1 : r;
    }
    huft* td = nullptr;
    s32 bd = kDistBits;
    r = huft_build(ll + nl, u32(nd), 0, kDistBase, kDistExtra, 30, &td, &bd);
    if (r > 1 || (bd == 0 && nl > 257)) {  // an incomplete distance set is accepted
        huft_free(tl);
        if (td) huft_free(td);
        return r > 1 ? r : 1;
    }
    r = inflate_codes(z, tl, td, u32(bl), u32(bd));
    huft_free(tl);
    if (td) huft_free(td);
    return r;
}

INFLATE_HOT s32 blocks(Inflater& z) {
    for (;;) {
        s32 last = bits(z, 1), type = bits(z, 2);
        if (last < 0 || type < 0) return 1;
        newBlock();
        s32 r = type == 0 ? Inflate_Stored(z) : type == 1 ? inflate_fixed(z) : type == 2 ? inflate_dynamic(z) : 2;
        if (r) return r;
        if (last) return 0;
    }
}

u32 reverse(u32 code, u32 len) {
    u32 r = 0;
    for (u32 i = 0; i < len; i++, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

}  // namespace

s32 huft_build(const u8* b, u32 n, u32 s, const u16* d, const u8* e, u32 nde, huft** t, s32* m) {
    u32 c[16] = {};
    for (u32 i = 0; i < n; i++) {
        if (b[i] > 15) return 2;
        c[b[i]]++;
    }
    *t = nullptr;
    if (c[0] == n) {
        *m = 0;
        return 0;
    }
    u32 minl = 1, maxl = 15;
    while (!c[minl]) minl++;
    while (!c[maxl]) maxl--;
    u32 bl = *m < 1 ? 1 : u32(*m);
    if (bl < minl) bl = minl;
    if (bl > maxl) bl = maxl;
    s32 left = 1;
    for (u32 l = 1; l <= 15; l++) {
        left = (left << 1) - s32(c[l]);
        if (left < 0) return 2;
    }
    // Canonical codes (RFC 1951, 3.2.2), symbols in code order.
    u32 next[16], offs[16];
    next[1] = 0;
    offs[1] = 0;
    for (u32 l = 1; l < 15; l++) {
        next[l + 1] = (next[l] + c[l]) << 1;
        offs[l + 1] = offs[l] + c[l];
    }
    u16 sym[320];
    for (u32 i = 0; i < n; i++)
        if (b[i]) sym[offs[b[i]]++] = u16(i);
    u32 used = n - c[0];
    // Codes longer than bl share a sub-table per first-level prefix, sized
    // for the longest code of its prefix (the last one in code order).
    static u8 grp[1u << 15];
    u32 top = 1u << bl;
    memset(grp, 0, top);
    u32 code[16];
    memcpy(code, next, sizeof code);
    for (u32 k = 0; k < used; k++) {
        u32 len = b[sym[k]];
        u32 cv = code[len]++;
        if (len > bl) grp[cv >> (len - bl)] = u8(len);
    }
    u32 total = top;
    for (u32 k = 0; k < top; k++)
        if (grp[k]) total += 1u << (grp[k] - bl);
    huft* blk = static_cast<huft*>(Mem_AllocAlt((total + 1) * sizeof(huft)));
    if (!blk) return 3;
    blk[0] = huft{0, 0, 0, 0};  // chain link: one block per build
    huft* t0 = blk + 1;
    for (u32 k = 0; k < top; k++) t0[k] = huft{kHuftBad, u8(bl), 0, 0};
    static GamePtr<huft> sub[1u << 15];
    huft* p = t0 + top;
    for (u32 k = 0; k < top; k++) {
        if (!grp[k]) continue;
        u32 sb = grp[k] - bl;
        sub[k] = p;
        for (u32 j = 0; j < (1u << sb); j++) p[j] = huft{kHuftBad, u8(sb), 0, 0};
        t0[reverse(k, bl)] = huft{u8(kHuftLit + sb), u8(bl), 0, GamePtr<huft>::toAddr(p)};
        p += 1u << sb;
    }
    memcpy(code, next, sizeof code);
    for (u32 k = 0; k < used; k++) {
        u32 i = sym[k], len = b[i];
        u32 cv = code[len]++;
        huft h{kHuftBad, 0, 0, 0};
        if (i < s) {
            h.e = i < 256 ? kHuftLit : kHuftEob;
            h.v = i;
        } else if (d && i - s < nde) {
            h.e = e[i - s];
            h.v = d[i - s];
        }
        if (len <= bl) {
            h.b = u8(len);
            for (u32 j = reverse(cv, len); j < top; j += 1u << len) t0[j] = h;
        } else {
            u32 key = cv >> (len - bl), lo = len - bl, sb = grp[key] - bl;
            huft* st = sub[key];
            h.b = u8(lo);
            for (u32 j = reverse(cv & ((1u << lo) - 1), lo); j < (1u << sb); j += 1u << lo) st[j] = h;
        }
    }
    gInflateState.hufts += total;
    *t = t0;
    *m = s32(bl);
    return left > 0 && maxl > 1 ? 1 : 0;
}

void huft_free(huft* t) {
    // Walk the chain of blocks through the link entry in front of each.
    while (t) {
        huft* blk = t - 1;
        t = const_cast<huft*>(blk->sub());
        Mem_Free(blk);
    }
}

void inflate_free(void) {
    InflateState& s = gInflateState;
    if (s.fixedTl) huft_free(s.fixedTl);
    if (s.fixedTd) huft_free(s.fixedTd);
    s.fixedTl = nullptr;
    s.fixedTd = nullptr;
}

void Inflate_FlushWindow(const u8* src, u32 n) {
    InflateState& s = gInflateState;
    if (n == 0) return;
    if (n > s.outCap - s.outCount) {
        gInflateError = 1;
        return;
    }
    u8* dst = s.out.get() + s.outCount;
    // One pass that copies and marks the bytes big-endian; an output outside
    // RAM has no marks to keep.
    if (!Port_WriteN64Bytes(dst, src, n)) memcpy(dst, src, n);
    s.outCount += n;
}

s32 inflate(void) {
    InflateState& s = gInflateState;
    Inflater z{};
    z.in = s.inBuf;
    z.inPos = s.inPos;
    z.inFill = s.inFill;
    z.win = s.window;
    s32 r = blocks(z);
    s.inPos = z.inPos;
    s.inFill = z.inFill;
    s.bb = u32(z.bb);
    s.bk = z.bk - z.pad;  // real bits left: whole bytes among them were never needed
    s.wp = z.wp;
    if (r == 0) flush(z);
    return r;
}

}  // namespace game

using namespace game;

static s32 decodeAll(s32 size) {
    InflateState& s = gInflateState;
    s.window = static_cast<u8*>(Mem_AllocAlt(kInflateWindow));
    if (!s.window) return -1;
    gInflateError = 0;
    s32 r = inflate();
    Mem_Free(s.window);
    s.window = nullptr;
    bool ok = r == 0 && gInflateError == 0 && s.outCount == u32(size) && s.inRead == s.inSize &&
              s.inPos == s.inFill && s.bk < 8;
    return ok ? 0 : -1;
}

static void startOutput(void* dst, s32 size) {
    InflateState& s = gInflateState;
    s.out = static_cast<u8*>(dst);
    s.outCount = 0;
    s.outCap = u32(size);
    s.wp = s.bb = s.bk = 0;
}

s32 Decompress_Stream(RomFile* file, s32 csize, void* dst, s32 size) {
    if (csize < 0 || size < 0) return -1;
    InflateState& s = gInflateState;
    u8* in = static_cast<u8*>(Mem_AllocAlt(kInflateInChunk));
    if (!in) return -1;
    s.inBuf = in;
    s.inPos = s.inFill = 0;
    s.inRead = 0;
    s.inSize = u32(csize);
    s.file = file;
    startOutput(dst, size);
    s32 r = decodeAll(size);
    Mem_Free(in);
    s.inBuf = nullptr;
    s.file = nullptr;
    return r;
}

s32 Decompress_ToBuffer(const void* src, s32 srcLen, void* dst, s32 size) {
    if (srcLen < 0 || size < 0) return -1;
    InflateState& s = gInflateState;
    s.inBuf = static_cast<u8*>(const_cast<void*>(src));
    s.inPos = 0;
    s.inFill = u32(srcLen);
    s.inRead = s.inSize = 0;
    s.file = nullptr;
    startOutput(dst, size);
    s32 r = decodeAll(size);
    s.inBuf = nullptr;
    return r;
}
