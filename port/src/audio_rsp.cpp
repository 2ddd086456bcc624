// The audio-task interpreter: runs the synthesizer's command lists against a
// private 4 KiB sample memory with the console signal processor's exact
// integer arithmetic, so the host mixes sample for sample what the console
// mixed. Runs inside the task hand-over on whichever N64 thread submits the
// task; N64 threads run one at a time, so the static state needs no lock.
#include "port/src/audio_rsp.h"

#include <emmintrin.h>

#include <cstring>

#include "port/src/audio.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

namespace {

// Bit 0x02 carries two meanings: `cmdAdpcm` reads it as `kLoop`, `cmdSetVolume` as `kLeft`. The
// other bits are also read per command, so a flag counts only where its handler tests it.
enum : u32 { kInit = 0x01, kLoop = 0x02, kLeft = 0x02, kVolume = 0x04, kAux = 0x08 };

// All of this lives on from one command to the next and from one task to the next, so a list may
// rely on buffers, volumes or a codebook set by an earlier one. All-zero is a valid starting
// state.
struct Rsp {
    // Held as host-order 16-bit words, so sample access needs no swap and `dmem8` has to flip the
    // low address bit.
    u16 dmem[2048];
    // `in` and `out` are byte addresses in `dmem` and `count` is in bytes; each command rounds the
    // count up to its own block size.
    u16 in, out, count;      // main buffer triple
    u16 dryR, wetL, wetR;    // auxiliary triple
    s16 dry, wet;
    // Index 0 is the left side and 1 the right, here and in `rate2`.
    s16 vol[2], target[2];
    // 16.16 factor applied once per eight samples: 0x10000 leaves the ramp's sequence as it is,
    // 0x8000 halves it.
    s32 rate2[2];
    u32 loop;                // game address of the ADPCM loop state, 0 = none
    s16 table[256];          // ADPCM codebook; also the pole filter's coefficients
    int reported;
    bool unknownLogged[128];  // by opcode: each is logged once
    // The decoder's eight outputs per predictor as products of coefficient
    // pairs with (p2, p1, r0 .. r7), rebuilt when the table changes.
    u32 tableGen;
    // Holds `tableGen + 1` of the table the entry was built from, so the zero of a cleared state
    // never passes for a built entry.
    u32 predGen[16];
    alignas(16) __m128i pred[16][5][2];
};
Rsp S;

// Resampler taps, rows 0..31; row 63 - i is row i reversed.
const s16 kLutHalf[32][4] = {
    {3129, 26285, 3398, -33}, {2873, 26262, 3679, -40}, {2628, 26217, 3971, -48},
    {2394, 26150, 4276, -56}, {2173, 26061, 4592, -65}, {1963, 25950, 4920, -74},
    {1764, 25817, 5260, -84}, {1576, 25663, 5611, -95}, {1399, 25487, 5974, -106},
    {1233, 25291, 6347, -118}, {1077, 25075, 6732, -130}, {932, 24838, 7127, -143},
    {796, 24583, 7532, -156}, {671, 24309, 7947, -170}, {554, 24016, 8371, -184},
    {446, 23706, 8804, -198}, {347, 23379, 9246, -212}, {257, 23036, 9696, -226},
    {174, 22678, 10153, -240}, {99, 22304, 10618, -254}, {31, 21917, 11088, -268},
    {-30, 21517, 11564, -280}, {-84, 21104, 12045, -293}, {-132, 20679, 12531, -304},
    {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330},
    {-267, 18882, 14501, -336}, {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341},
    {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
};

// Completes the table by symmetry: row 63 is row 0 reversed, {-33, 3398, 26285, 3129}.
// `cmdResample` picks a row with the top six bits of its 16-bit phase.
struct Lut {
    s16 row[64][4];
    Lut() {
        for (int i = 0; i < 32; i++)
            for (int k = 0; k < 4; k++) {
                row[i][k] = kLutHalf[i][k];
                row[63 - i][3 - k] = kLutHalf[i][k];
            }
    }
};
const Lut sResampleLut;

// The host stores the low byte of a word first, the console the high one, so console byte 0 is
// host byte 1. The mask wraps addresses at 4 KiB.
inline u8& dmem8(u32 a) { return reinterpret_cast<u8*>(S.dmem)[(a & 0xFFF) ^ 1]; }
// An odd address is rounded down to its word, so callers that can meet one must go through
// `dmem8`.
inline s16& dmem16(u32 a) { return reinterpret_cast<s16*>(S.dmem)[(a & 0xFFE) >> 1]; }

// A DMEM range as native samples when it is even and does not wrap; the fast
// paths below use it and fall back to the wrapping accessors otherwise.
inline s16* span(u32 a, u32 bytes) {
    // A range ending exactly at 4096 still qualifies. The result is null otherwise, and each
    // caller must then take its wrapping loop.
    if ((a & 1) || (a & 0xFFF) + bytes > 4096) return nullptr;
    return reinterpret_cast<s16*>(S.dmem) + ((a & 0xFFF) >> 1);
}
// Measures the distance both ways round the 4 KiB circle, so overlap across the wrap is found too.
// With 0x100 bytes, 0x100 and 0x000 are apart, 0x080 and 0x000 are not, and equal addresses never
// are.
inline bool apart(u32 a, u32 b, u32 bytes) {
    u32 d = ((a - b) & 0xFFF);
    return d >= bytes && 4096 - d >= bytes;
}

inline s16 clamp16(s32 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : s16(v); }
// Rounds up; the mask works only when n is a power of two. align(100, 16) is 112.
inline u32 align(u32 x, u32 n) { return (x + n - 1) & ~(n - 1); }
// Sums the way the console's 32-bit registers do: wrapping.
inline s32 wrap32(s64 v) { return s32(u32(u64(v))); }

// Turns a game address into a host pointer of the same numeric value, or null when the range does
// not fit. Callers drop their command on null.
u8* ramPtr(u32 addr, u32 len, const char* what) {
    // Physical and 0x80000000-based addresses both occur; setting the top bit makes them one form.
    addr |= 0x80000000u;
    // The unsigned subtraction also rejects addresses below the start, which wrap to huge values.
    // The length is compared with the room left up to 0x80810000 rather than added to the address,
    // so a huge length cannot overflow the test.
    if (addr - 0x8007ADD0u <= 0x79522Fu && 0x80810000u - addr >= len)
        return reinterpret_cast<u8*>(uintptr_t(addr));
    if (S.reported < 8)
        Port_Log("audio: %s at %08X (%u bytes) is outside the game's memory", what, addr, len);
    // Counting goes on after the eighth message, but stops at the largest int so it cannot turn
    // negative and start the logging again.
    if (S.reported < 0x7FFFFFFF) S.reported++;
    return nullptr;
}

// Copies stop at the end of the 4 KiB rather than wrap, as the console's DMA did.
void loadBuffer(u32 dmem, const u8* src, u32 bytes) {
    // At most 4096, so `tmp` always holds it. A copy of 64 bytes to 0xFF0 moves only 16.
    u32 n = bytes < 4096 - (dmem & 0xFFF) ? bytes : 4096 - (dmem & 0xFFF);
    u8 tmp[4096];
    Port_ReadN64Bytes(tmp, src, n);
    u32 i = 0;
    // `dmem16` would round an odd start down by one byte, so such a copy goes byte by byte below,
    // as does an odd last byte.
    if (!(dmem & 1))
        for (; i + 1 < n; i += 2) dmem16(dmem + i) = s16(u16(tmp[i] << 8 | tmp[i + 1]));
    for (; i < n; i++) dmem8(dmem + i) = tmp[i];
}

void saveBuffer(u8* dst, u32 dmem, u32 bytes) {
    u32 n = bytes < 4096 - (dmem & 0xFFF) ? bytes : 4096 - (dmem & 0xFFF);
    u8 tmp[4096];
    u32 i = 0;
    // The same split as in `loadBuffer`, with the high byte first so that `tmp` is in console
    // order.
    if (!(dmem & 1))
        for (; i + 1 < n; i += 2) {
            u16 v = u16(dmem16(dmem + i));
            tmp[i] = u8(v >> 8);
            tmp[i + 1] = u8(v);
        }
    for (; i < n; i++) tmp[i] = dmem8(dmem + i);
    Port_WriteN64Bytes(dst, tmp, n);
}

// Console-order 16-bit reads of game data (loop states, codebooks).
inline s16 rd16(const u8* p) { return s16(Port_RdN64(p, 2)); }

// For console-order data only. State written by `storeState` is in host order and must be read
// with `memcpy` or the `ld` helpers.
void loadSamples(s16* dst, const u8* src, u32 count) {
    for (u32 i = 0; i < count; i++) dst[i] = rd16(src + 2 * i);
}

// State records are the interpreter's own: kept in host order, without the shadow.
void storeState(u8* dst, const void* src, u32 bytes) { memcpy(dst, src, bytes); }

// o[i] = clamp16(o[i] + ((g[i] * x[i]) >> 15)) for n samples, eight at a time:
// the products are formed in 32 bits and the pack saturates, so every value is
// exactly the scalar one.
inline __m128i addSat32(__m128i o, __m128i g, __m128i x) {
    // Interleaving the low and high product halves gives full 32-bit products. With o = 30000, g =
    // 16384 and x = 8000 the product shifts to 4000, and the sum 34000 is packed to 32767.
    __m128i lo = _mm_mullo_epi16(g, x), hi = _mm_mulhi_epi16(g, x);
    __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15);
    __m128i p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15);
    // Doubling each sample into both halves of a lane and shifting right by 16 sign-extends it.
    __m128i o0 = _mm_srai_epi32(_mm_unpacklo_epi16(o, o), 16);
    __m128i o1 = _mm_srai_epi32(_mm_unpackhi_epi16(o, o), 16);
    return _mm_packs_epi32(_mm_add_epi32(o0, p0), _mm_add_epi32(o1, p1));
}
// Eight inputs are read before any output is written, so `o` must not partly overlap `x`; callers
// check this with `apart` first.
void mixVar(s16* o, const s16* g, const s16* x, u32 n) {
    u32 i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = addSat32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), v);
    }
    for (; i < n; i++) o[i] = clamp16(o[i] + ((g[i] * x[i]) >> 15));
}
void mixConst(s16* o, s16 gain, const s16* x, u32 n) {
    __m128i g = _mm_set1_epi16(gain);
    u32 i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i v = addSat32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i)), g,
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), v);
    }
    for (; i < n; i++) o[i] = clamp16(o[i] + ((gain * x[i]) >> 15));
}

// Sums wrap in 32 bits as the console's registers did (unsigned arithmetic).
inline u32 rdot(int n, const s16* a, const s16* b) {
    u32 sum = 0;
    for (int i = 0; i < n; i++) sum += u32(s32(a[i]) * s32(b[n - 1 - i]));
    return sum;
}

// Output i of a half frame is A[i] p2 + B[i] p1 + 2048 r[i] + rdot(i, B, r):
// ten coefficients per output, taken two at a time by the 16-bit multiply-add.
// Every sum wraps in 32 bits, so the grouping changes nothing.
const __m128i* predictor(u32 index) {
    if (S.predGen[index] != S.tableGen + 1) {
        const s16* a = S.table + 16 * index;
        const s16* b = a + 8;
        s16 c[10][8];
        for (int i = 0; i < 8; i++) {
            c[0][i] = a[i];
            c[1][i] = b[i];
            // Column m is residual m's share in each output: none before its own, 2048 at its own,
            // then the `b` values in order. Output 2 thus takes b[1] r0 + b[0] r1 + 2048 r2.
            for (int m = 0; m < 8; m++) c[2 + m][i] = i == m ? 2048 : i > m ? b[i - 1 - m] : 0;
        }
        for (int q = 0; q < 5; q++)
            for (int h = 0; h < 2; h++) {
                const s16* c0 = c[2 * q] + 4 * h;
                const s16* c1 = c[2 * q + 1] + 4 * h;
                // The intrinsic lists the highest lane first. In memory order the pairs are c0[0],
                // c1[0], c0[1], c1[1] and so on, matching the value pairs `adpcmResiduals`
                // multiplies them with.
                S.pred[index][q][h] = _mm_set_epi16(c1[3], c0[3], c1[2], c0[2], c1[1], c0[1], c1[0], c0[0]);
            }
        S.predGen[index] = S.tableGen + 1;
    }
    return &S.pred[index][0][0];
}

// Must follow every write to `S.table`; otherwise `predictor` keeps returning products of the old
// coefficients.
void tableChanged() {
    // At this value the stamp `tableGen + 1` would be 0, the mark of an entry not yet built.
    if (++S.tableGen == 0xFFFFFFFFu) {  // never let a stale generation match again
        S.tableGen = 0;
        memset(S.predGen, 0, sizeof S.predGen);
    }
}

// Eight outputs of one half frame from their residuals and the two previous outputs.
inline void adpcmResiduals(s16* out, const s16* r, const __m128i* pred, s16 p2, s16 p1) {
    // This order must match the coefficient columns laid out in `predictor`.
    const s16 v[10] = {p2, p1, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]};
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    for (int q = 0; q < 5; q++) {
        // Puts one value pair into all four lanes, the first value in the low half, so each
        // multiply-add yields that pair's share of four outputs.
        __m128i x = _mm_set1_epi32(s32(u32(u16(v[2 * q])) | u32(u16(v[2 * q + 1])) << 16));
        lo = _mm_add_epi32(lo, _mm_madd_epi16(pred[2 * q], x));
        hi = _mm_add_epi32(hi, _mm_madd_epi16(pred[2 * q + 1], x));
    }
    // 2048 stands for 1.0, hence the shift by 11: a residual alone comes out unchanged. The pack
    // then clamps to 16 bits.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(_mm_srai_epi32(lo, 11), _mm_srai_epi32(hi, 11)));
}

// Decodes frames of 9 bytes, a header and 16 four-bit residuals, into 16 samples each. `h` always
// holds the latest 16 outputs; its last two feed the next half frame.
void cmdAdpcm(u32 flags, u32 w1) {
    u8* st = ramPtr(w1, 32, "ADPCM state");
    if (!st) return;
    s16 h[16];
    if (flags & kInit) {
        memset(h, 0, sizeof h);
    } else if (flags & kLoop) {
        // Without a valid loop address the whole command is dropped, leaving output and state
        // untouched. The address was range-checked in `cmdSetLoop`.
        if (!S.loop) return;
        loadSamples(h, reinterpret_cast<const u8*>(uintptr_t(S.loop)), 16);
    } else {
        memcpy(h, st, 32);
    }
    u32 out = S.out;
    // The history goes out first, so new samples start 32 bytes past `S.out` and a command writes
    // 32 bytes more than its rounded count.
    for (int i = 0; i < 16; i++) dmem16(out + 2 * i) = h[i];
    out += 32;
    s16* direct = span(out, 32 * ((u32(S.count) + 31) >> 5));
    u32 in = S.in;
    // The count is in output bytes, 32 to a frame: 33 bytes decode two frames, 0 none, in which
    // case just the history is written and saved.
    u32 frames = (u32(S.count) + 31) >> 5;
    for (u32 f = 0; f < frames; f++) {
        // Frames of 9 bytes put every second header on an odd address, so the input is read
        // bytewise.
        u32 header = dmem8(in++);
        u32 scale = header >> 4;
        // The residual sits in the top four bits, so shifting right by 12 - scale multiplies it by
        // 2 to the scale. For header 0x31 the scale is 3 and the predictor 1: residual 0xF becomes
        // -4096 >> 9 = -8. From scale 12 up nothing is shifted.
        int rshift = scale < 12 ? int(12 - scale) : 0;
        const __m128i* pred = predictor(header & 0x0F);
        s16 r[16];
        for (int j = 0; j < 8; j++) {
            u32 b = dmem8(in++);
            r[2 * j] = s16(s16((b << 8) & 0xF000) >> rshift);
            r[2 * j + 1] = s16(s16(u16(b << 12)) >> rshift);
        }
        s16 first[8];
        adpcmResiduals(first, r, pred, h[14], h[15]);
        memcpy(h, first, sizeof first);
        // Runs after the first half is in `h`, because its two previous outputs are that half's
        // last ones.
        adpcmResiduals(h + 8, r + 8, pred, h[6], h[7]);
        if (direct)
            memcpy(direct + 16 * f, h, 32);
        else
            for (int i = 0; i < 16; i++) dmem16(out + 2 * i) = h[i];
        out += 32;
    }
    // The last frame becomes the history of the next command that sets neither `kInit` nor
    // `kLoop`.
    storeState(st, h, 32);
}

void cmdClear(u32 lo, u32 w1) {
    u32 count = w1 & 0xFFF;
    if (!count) return;
    // The 12-bit count rounds up to 4096 at most, the whole sample memory.
    count = align(count, 16);
    if (s16* p = span(lo, count)) {
        memset(p, 0, count);
        return;
    }
    for (u32 i = 0; i < count; i++) dmem8(lo + i) = 0;
}

// One side's ramp toward its target; once there it stays.
struct Ramp {
    // Volumes in 16.16 fixed point, kept in 64 bits so that differences and steps cannot overflow.
    s64 value, step, target;
};

// Lands on the target rather than passing it: from 100 with step 30 and target 120, the value
// becomes 120 and the step 0.
inline void rampStep(Ramp& r) {
    r.value += r.step;
    if ((r.step <= 0 && r.value <= r.target) || (r.step > 0 && r.value >= r.target)) {
        r.value = r.target;
        r.step = 0;
    }
}

inline s32 ld32(const u8* p) { s32 v; memcpy(&v, p, 4); return v; }
inline void st32(u8* p, s32 v) { memcpy(p, &v, 4); }
inline s16 ld16(const u8* p) { s16 v; memcpy(&v, p, 2); return v; }
inline void st16(u8* p, s16 v) { memcpy(p, &v, 2); }

// Mixes the input into two dry and, with `kAux`, two wet buffers, each with a gain made of a
// side's ramped volume and the dry or wet level. The ramp continues across commands through the
// 80-byte state.
void cmdEnvMixer(u32 flags, u32 w1) {
    u8* addr = ramPtr(w1, 80, "envelope state");
    if (!addr) return;
    u8 st[80];
    // The whole record is read and later written back, so bytes without a field below keep their
    // contents.
    memcpy(st, addr, 80);
    int nOut = (flags & kAux) ? 4 : 2;
    u32 buf[4] = {S.out, S.dryR, S.wetL, S.wetR};
    Ramp ramp[2];
    s32 rate[2], seq[2];
    s16 dry, wet;
    if (flags & kInit) {
        // A start takes everything from the volume registers. Later commands use the saved levels,
        // targets and rates, so register changes in between have no effect on them.
        for (int s = 0; s < 2; s++) {
            ramp[s].value = s64(S.vol[s]) << 16;
            ramp[s].target = s64(S.target[s]) << 16;
            rate[s] = S.rate2[s];
            // The sequence starts one factor ahead and is multiplied again before first use:
            // volume 0x1000 with rate 0x8000 starts at 0x08000000, and the first block heads for
            // 0x04000000.
            seq[s] = s32(u32(s32(S.vol[s])) * u32(S.rate2[s]));
        }
        dry = S.dry;
        wet = S.wet;
    } else {
        wet = ld16(st + 0);
        dry = ld16(st + 4);
        for (int s = 0; s < 2; s++) {
            ramp[s].target = ld32(st + 8 + 4 * s);
            rate[s] = ld32(st + 16 + 4 * s);
            seq[s] = ld32(st + 24 + 4 * s);
            ramp[s].value = ld32(st + 32 + 4 * s);
        }
    }
    // Serves at first only to tell whether a side still has to move; when it is not zero, the
    // first block replaces it before it is added.
    for (int s = 0; s < 2; s++) ramp[s].step = ramp[s].target - ramp[s].value;

    u32 in = S.in;
    // Whole blocks of eight samples are mixed: a count of 100 bytes gives 7 blocks, 56 samples.
    u32 blocks = (u32(S.count) + 15) / 16;
    u32 total = blocks * 8;
    // Separate buffers that neither wrap nor overlap take the fast path; any
    // aliasing keeps the console's sample-by-sample order.
    s16* ptr[5] = {span(in, 2 * total)};
    bool fast = ptr[0] != nullptr;
    for (int k = 0; k < nOut && fast; k++) {
        ptr[k + 1] = span(buf[k], 2 * total);
        fast = ptr[k + 1] && apart(buf[k], in, 2 * total);
        for (int j = 0; j < k && fast; j++) fast = apart(buf[k], buf[j], 2 * total);
    }
    // Bounds the gain arrays on the stack. It must stay a multiple of 8 so that pieces begin on a
    // block boundary.
    const u32 kPiece = 256;
    s16 g[4][kPiece];
    for (u32 done = 0; done < total;) {
        u32 piece = total - done < kPiece ? total - done : kPiece;
        // A side at its target stays there: with both settled the gains are fixed.
        bool settled = ramp[0].step == 0 && ramp[0].value == ramp[0].target && ramp[1].step == 0 &&
                       ramp[1].value == ramp[1].target;
        // Tested once per piece, so a ramp that ends inside a piece finishes it sample by sample.
        // The value is compared as well because a step can round to zero away from the target.
        if (settled) {
            s32 left = s16(ramp[0].value >> 16), right = s16(ramp[1].value >> 16);
            // 1.15 multiplication with rounding: 32767 times 16384, plus 0x4000, shifted by 15
            // gives 16384.
            const s16 fixed[4] = {clamp16((left * dry + 0x4000) >> 15), clamp16((right * dry + 0x4000) >> 15),
                                  clamp16((left * wet + 0x4000) >> 15), clamp16((right * wet + 0x4000) >> 15)};
            if (fast) {
                for (int k = 0; k < nOut; k++) mixConst(ptr[k + 1] + done, fixed[k], ptr[0] + done, piece);
                done += piece;
                continue;
            }
            for (int k = 0; k < 4; k++)
                for (u32 j = 0; j < piece; j++) g[k][j] = fixed[k];
        }
        for (u32 j = 0; j < (settled ? 0 : piece); j++) {
            if ((done + j) % 8 == 0) {
                for (int s = 0; s < 2; s++) {
                    if (ramp[s].step == 0) continue;
                    // The sequence moves geometrically from block to block, and the step below
                    // draws a straight line of eight samples to it.
                    seq[s] = s32(u32(u64((s64(seq[s]) * rate[s]) >> 16)));
                    ramp[s].step = (seq[s] - ramp[s].value) >> 3;
                }
            }
            // The step comes before the gain, so a block's first sample is already one step along
            // and its eighth reaches the sequence value.
            rampStep(ramp[0]);
            rampStep(ramp[1]);
            s32 left = s16(ramp[0].value >> 16), right = s16(ramp[1].value >> 16);
            g[0][j] = clamp16((left * dry + 0x4000) >> 15);
            g[1][j] = clamp16((right * dry + 0x4000) >> 15);
            g[2][j] = clamp16((left * wet + 0x4000) >> 15);
            g[3][j] = clamp16((right * wet + 0x4000) >> 15);
        }
        if (fast) {
            for (int k = 0; k < nOut; k++) mixVar(ptr[k + 1] + done, g[k], ptr[0] + done, piece);
        } else {
            // Each sample passes through all outputs before the next is read, so an output that
            // aliases the input or another buffer influences later samples.
            for (u32 j = 0; j < piece; j++) {
                s32 x = dmem16(in + 2 * (done + j));
                for (int k = 0; k < nOut; k++) {
                    s16& o = dmem16(buf[k] + 2 * (done + j));
                    o = clamp16(o + ((g[k][j] * x) >> 15));
                }
            }
        }
        done += piece;
    }
    st16(st + 0, wet);
    st16(st + 4, dry);
    for (int s = 0; s < 2; s++) {
        st32(st + 8 + 4 * s, s32(ramp[s].target));
        st32(st + 16 + 4 * s, rate[s]);
        st32(st + 24 + 4 * s, seq[s]);
        st32(st + 32 + 4 * s, s32(ramp[s].value));
    }
    storeState(addr, st, 80);
}

// Reads the input at a fractional position, four taps per output, and carries that position and
// the last four samples over in the state.
void cmdResample(u32 flags, u32 lo, u32 w1) {
    u8* st = ramPtr(w1, 16, "resampler state");
    if (!st) return;
    // 1.15 ratio turned into 16.16 input samples per output: 0x8000 gives 0x10000, one for one,
    // and the largest stays just below two.
    u32 step = (lo << 1) & 0x1FFFE;
    // The window starts four samples before the input, and the carried samples are written there,
    // so the 8 bytes ahead of `S.in` are overwritten.
    u32 ipos = ((u32(S.in) >> 1) - 4) & 0x7FF;
    u32 opos = u32(S.out) >> 1;
    u32 outputs = align(S.count, 16) / 2;
    s16* w = reinterpret_cast<s16*>(S.dmem);
    u32 phase;
    if (flags & kInit) {
        for (u32 i = 0; i < 4; i++) w[(ipos + i) & 0x7FF] = 0;
        phase = 0;
    } else {
        for (u32 i = 0; i < 4; i++) w[(ipos + i) & 0x7FF] = ld16(st + 2 * i);
        u16 ph;
        memcpy(&ph, st + 8, 2);
        phase = ph;
    }
    // End of the window after the final step, which covers each tap read and the four samples
    // saved at the end.
    u32 last = ipos + u32((u64(outputs) * step + phase) >> 16) + 4;
    if (last <= 2048 && opos + outputs <= 2048) {
        // No wrap on either side: the same steps without the masks.
        for (u32 i = 0; i < outputs; i++) {
            __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sResampleLut.row[phase >> 10]));
            __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + ipos));
            __m128i pr = _mm_madd_epi16(x, t);  // two sums of two products each
            // Swaps the second sum into the lowest lane, so the addition joins all four products.
            s32 acc = _mm_cvtsi128_si32(_mm_add_epi32(pr, _mm_shuffle_epi32(pr, 1)));
            w[opos + i] = clamp16(acc >> 15);
            phase += step;
            // The whole part moves the window and the fraction stays: phase 0x8000 plus step
            // 0x18000 is 0x20000, two samples on with phase 0.
            ipos += phase >> 16;
            phase &= 0xFFFF;
        }
        // Keeps the wrapping loop below from running again over finished output.
        outputs = 0;
    }
    for (u32 i = 0; i < outputs; i++) {
        const s16* t = sResampleLut.row[phase >> 10];
        s32 acc = w[ipos & 0x7FF] * t[0] + w[(ipos + 1) & 0x7FF] * t[1] +
                  w[(ipos + 2) & 0x7FF] * t[2] + w[(ipos + 3) & 0x7FF] * t[3];
        w[(opos + i) & 0x7FF] = clamp16(acc >> 15);
        phase += step;
        ipos += phase >> 16;
        phase &= 0xFFFF;
    }
    // Saved from where the next output would have begun, so the next command continues without a
    // gap.
    for (u32 i = 0; i < 4; i++) st16(st + 2 * i, w[(ipos + i) & 0x7FF]);
    u16 ph = u16(phase);
    memcpy(st + 8, &ph, 2);
}

void cmdLoadBuffer(u32 w1) {
    u32 count = align(S.count, 8);
    // Memory addresses are rounded down and lengths up to 8 bytes. The range is tested before the
    // zero count, so a bad address is reported even when nothing is to be copied.
    u8* src = ramPtr(w1 & ~7u, count, "sample data");
    if (!src || !S.count) return;
    loadBuffer(S.in & ~3u, src, count);
}

void cmdSaveBuffer(u32 w1) {
    u32 count = align(S.count, 8);
    u8* dst = ramPtr(w1 & ~7u, count, "output buffer");
    if (!dst || !S.count) return;
    saveBuffer(dst, S.out & ~3u, count);
}

// Sets one triple and leaves the other alone. Later commands read these registers, so this must
// come before the command it is meant for.
void cmdSetBuffer(u32 flags, u32 lo, u32 w1) {
    if (flags & kAux) {
        S.dryR = u16(lo);
        S.wetL = u16(w1 >> 16);
        S.wetR = u16(w1);
    } else {
        S.in = u16(lo);
        S.out = u16(w1 >> 16);
        S.count = u16(w1);
    }
}

// Three forms: `kAux` sets the dry and wet levels, `kVolume` one side's starting volume, and
// neither of them that side's target and rate. The envelope mixer reads them only on `kInit`.
void cmdSetVolume(u32 flags, u32 lo, u32 w1) {
    if (flags & kAux) {
        S.dry = s16(lo);
        S.wet = s16(w1);
        return;
    }
    int side = (flags & kLeft) ? 0 : 1;
    if (flags & kVolume) {
        S.vol[side] = s16(lo);
    } else {
        S.target[side] = s16(lo);
        S.rate2[side] = s32(w1);
    }
}

// Byte by byte in rising order: an overlapping forward move repeats the leading bytes.
void cmdDmemMove(u32 lo, u32 w1) {
    // Rounded up to 16, so as many as 15 bytes beyond the count are moved. From 0 to 2 with a
    // count of 16, the first two bytes fill the whole destination.
    u32 count = w1 & 0xFFFF;
    if (!count) return;
    count = align(count, 16);
    u32 dst = w1 >> 16;
    s16* d = span(dst, count);
    const s16* src = span(lo, count);
    // Without a forward overlap a rising copy is a plain move.
    if (d && src && (d <= src || d >= src + count / 2)) {
        memmove(d, src, count);
        return;
    }
    for (u32 i = 0; i < count; i++) dmem8(dst + i) = dmem8(lo + i);
}

void cmdLoadBook(u32 lo, u32 w1) {
    // `lo` is a byte length; the cap of 256 values keeps the load inside the table. A shorter book
    // replaces only the first entries and the rest stay.
    u32 values = align(lo, 8) / 2;
    if (values > 256) values = 256;
    u8* src = ramPtr(w1, 2 * values, "ADPCM book");
    if (!src || !lo) return;
    loadSamples(S.table, src, values);
    tableChanged();
}

void cmdMixer(u32 lo, u32 w1) {
    if (!S.count) return;
    s32 gain = s16(lo);
    u32 in = w1 >> 16, out = w1 & 0xFFFF;
    // Whole 32-byte blocks: a count of 100 mixes 64 samples.
    u32 n = align(S.count, 32) / 2;
    s16* po = span(out, 2 * n);
    const s16* pi = span(in, 2 * n);
    // Mixing a buffer into itself is fine without the ordered loop, as each sample depends on
    // itself alone; a partial overlap is not.
    if (po && pi && (in == out || apart(in, out, 2 * n))) {
        if (in == out) {
            for (u32 i = 0; i < n; i++) po[i] = clamp16(po[i] + ((pi[i] * gain) >> 15));
        } else {
            mixConst(po, s16(gain), pi, n);
        }
        return;
    }
    for (u32 i = 0; i < n; i++) {
        s16& o = dmem16(out + 2 * i);
        o = clamp16(o + ((dmem16(in + 2 * i) * gain) >> 15));
    }
}

void cmdInterleave(u32 w1) {
    if (!S.count) return;
    // The count is per side, and the output takes twice as much: 100 becomes 112 bytes from each
    // side and 224 bytes out.
    u32 count = align(S.count, 16);
    u32 l = w1 >> 16, r = w1 & 0xFFFF, out = S.out;
    s16* po = span(out, 2 * count);
    const s16* pl = span(l, count);
    const s16* pr = span(r, count);
    if (po && pl && pr && apart(out, l, 2 * count) && apart(out, r, 2 * count) && apart(l, out, count) &&
        apart(r, out, count)) {
        for (u32 i = 0; i < count / 2; i++) {
            po[2 * i] = pl[i];
            po[2 * i + 1] = pr[i];
        }
        return;
    }
    for (u32 i = 0; i < count / 2; i++) {
        // Both sides are read before either is written, since the output may lie over them.
        s16 a = dmem16(l + 2 * i), b = dmem16(r + 2 * i);
        dmem16(out + 4 * i) = a;
        dmem16(out + 4 * i + 2) = b;
    }
}

// Filters blocks of eight samples, each output built from the block's inputs so far and the two
// last outputs of the block before.
void cmdPoleFilter(u32 flags, u32 lo, u32 w1) {
    if (!S.count) return;
    u8* st = ramPtr(w1, 8, "filter state");
    if (!st) return;
    u32 count = align(S.count, 16);
    s16 p2 = 0, p1 = 0;
    if (!(flags & kInit)) {
        p2 = ld16(st + 4);
        p1 = ld16(st + 6);
    }
    // Unsigned, with 16384 as 1.0 because results are shifted right by 14.
    s32 gain = s32(lo & 0xFFFF);
    s16 h1[8], h2[8];
    // Copied first, because the sum below needs the second set unscaled while the table receives
    // the scaled one.
    memcpy(h1, S.table, sizeof h1);
    memcpy(h2, S.table + 8, sizeof h2);
    // The scaled set stays in the table until the next book load.
    for (int i = 0; i < 8; i++) S.table[8 + i] = s16(u32(wrap32(s64(h2[i]) * gain) >> 14));
    // The scaled values also belong to ADPCM predictor 0, whose cached products must be rebuilt.
    tableChanged();
    const s16* h3 = S.table + 8;
    u32 in = S.in, out = S.out;
    s16 last[8] = {};
    for (u32 blk = 0; blk < count / 16; blk++) {
        s16 f[8];
        // The block is copied before output is written, so filtering in place works.
        for (int i = 0; i < 8; i++) f[i] = dmem16(in + 2 * i);
        for (int i = 0; i < 8; i++) {
            // `rdot` returns an unsigned value, which enters the 64-bit sum without its sign;
            // `wrap32` keeps the low 32 bits, so the result is the same.
            s64 acc = s64(f[i]) * gain + s64(h1[i]) * p2 + s64(h2[i]) * p1 + rdot(i, h3, f);
            last[i] = clamp16(wrap32(acc) >> 14);
        }
        for (int i = 0; i < 8; i++) dmem16(out + 2 * i) = last[i];
        p2 = last[6];
        p1 = last[7];
        in += 16;
        out += 16;
    }
    // The last four outputs; a later command takes the final two, at bytes 4 and 6, as its
    // history. The count is not zero here, so at least one block has filled them.
    storeState(st, last + 4, 8);
}

void cmdSetLoop(u32 w1) {
    u8* p = ramPtr(w1, 32, "ADPCM loop state");
    // The host address equals the game address and fits 32 bits. A refused address clears the
    // loop, and `cmdAdpcm` then skips looped decodes.
    S.loop = p ? u32(uintptr_t(p)) : 0;
}

void runCommand(u32 w0, u32 w1) {
    // The top bit is dropped, so `op` stays below 128 and can index `unknownLogged`.
    u32 op = (w0 >> 24) & 0x7F, flags = (w0 >> 16) & 0xFF, lo = w0 & 0xFFFF;
    switch (op) {
    case 0: case 7: break;
    case 1: cmdAdpcm(flags, w1); break;
    case 2: cmdClear(lo, w1); break;
    case 3: cmdEnvMixer(flags, w1); break;
    case 4: cmdLoadBuffer(w1); break;
    case 5: cmdResample(flags, lo, w1); break;
    case 6: cmdSaveBuffer(w1); break;
    case 8: cmdSetBuffer(flags, lo, w1); break;
    case 9: cmdSetVolume(flags, lo, w1); break;
    case 10: cmdDmemMove(lo, w1); break;
    case 11: cmdLoadBook(lo, w1); break;
    case 12: cmdMixer(lo, w1); break;
    case 13: cmdInterleave(w1); break;
    case 14: cmdPoleFilter(flags, lo, w1); break;
    case 15: cmdSetLoop(w1); break;
    default:
        // Once per opcode: a garbage list would otherwise flood the log.
        if (!S.unknownLogged[op]) Port_Log("audio: unknown command %u", op);
        S.unknownLogged[op] = true;
        break;
    }
}

}  // namespace

void Port_AudioRunTask(const OSTask* task) {
    u32 list = Port_Rd32(&task->data_ptr), size = Port_Rd32(&task->data_size);
    const u8* p = ramPtr(list, size, "command list");
    if (!p) return;
    // Commands are two big-endian words, run in list order; a remainder of less than 8 bytes is
    // ignored.
    for (u32 i = 0; i < size / 8; i++, p += 8) runCommand(Port_RdN64(p, 4), Port_RdN64(p + 4, 4));
}

// Words are in host order, so a console byte address needs its low bit flipped when this is viewed
// as bytes.
u16* Port_AudioDmem(void) { return S.dmem; }
int Port_AudioReports(void) { return S.reported; }
// Also forgets the log limits, the codebook and the loop address; the cleared stamps make
// `predictor` rebuild each entry.
void Port_AudioRspReset(void) { memset(&S, 0, sizeof S); }
