// The audio-task interpreter: runs the synthesizer's command lists against a
// private 4 KiB sample memory with the console signal processor's exact
// integer arithmetic, so the host mixes sample for sample what the console
// mixed. Runs inside the task hand-over on whichever N64 thread submits the
// task; N64 threads run one at a time, so the static state needs no lock.
#include "port/src/audio_rsp.h"

#include <cstring>

#include "port/src/audio.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

namespace {

enum : u32 { kInit = 0x01, kLoop = 0x02, kLeft = 0x02, kVolume = 0x04, kAux = 0x08 };

struct Rsp {
    u16 dmem[2048];
    u16 in, out, count;      // main buffer triple
    u16 dryR, wetL, wetR;    // auxiliary triple
    s16 dry, wet;
    s16 vol[2], target[2];
    s32 rate2[2];
    u32 loop;                // game address of the ADPCM loop state, 0 = none
    s16 table[256];          // ADPCM codebook; also the pole filter's coefficients
    int reported;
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

inline u8& dmem8(u32 a) { return reinterpret_cast<u8*>(S.dmem)[(a & 0xFFF) ^ 1]; }
inline s16& dmem16(u32 a) { return reinterpret_cast<s16*>(S.dmem)[(a & 0xFFE) >> 1]; }

inline s16 clamp16(s32 v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : s16(v); }
inline u32 align(u32 x, u32 n) { return (x + n - 1) & ~(n - 1); }
// Sums the way the console's 32-bit registers do: wrapping.
inline s32 wrap32(s64 v) { return s32(u32(u64(v))); }

u8* ramPtr(u32 addr, u32 len, const char* what) {
    addr |= 0x80000000u;
    if (addr - 0x8007ADD0u <= 0x79522Fu && 0x80810000u - addr >= len)
        return reinterpret_cast<u8*>(uintptr_t(addr));
    if (S.reported < 8)
        Port_Log("audio: %s at %08X (%u bytes) is outside the game's memory", what, addr, len);
    if (S.reported < 0x7FFFFFFF) S.reported++;
    return nullptr;
}

// Copies stop at the end of the 4 KiB rather than wrap, as the console's DMA did.
void loadBuffer(u32 dmem, const u8* src, u32 bytes) {
    u32 n = bytes < 4096 - (dmem & 0xFFF) ? bytes : 4096 - (dmem & 0xFFF);
    u8 tmp[4096];
    Port_ReadN64Bytes(tmp, src, n);
    for (u32 i = 0; i < n; i++) dmem8(dmem + i) = tmp[i];
}

void saveBuffer(u8* dst, u32 dmem, u32 bytes) {
    u32 n = bytes < 4096 - (dmem & 0xFFF) ? bytes : 4096 - (dmem & 0xFFF);
    u8 tmp[4096];
    for (u32 i = 0; i < n; i++) tmp[i] = dmem8(dmem + i);
    Port_WriteN64Bytes(dst, tmp, n);
}

// Console-order 16-bit reads of game data (loop states, codebooks).
inline s16 rd16(const u8* p) { return s16(Port_RdN64(p, 2)); }

void loadSamples(s16* dst, const u8* src, u32 count) {
    for (u32 i = 0; i < count; i++) dst[i] = rd16(src + 2 * i);
}

// State records are the interpreter's own: kept in host order, without the shadow.
void storeState(u8* dst, const void* src, u32 bytes) { memcpy(dst, src, bytes); }

s32 rdot(int n, const s16* a, const s16* b) {
    s64 sum = 0;
    for (int i = 0; i < n; i++) sum += s32(a[i]) * s32(b[n - 1 - i]);
    return wrap32(sum);
}

// Eight outputs of one half frame from their residuals and the two previous outputs.
void adpcmResiduals(s16* out, const s16* r, const s16* book, s16 p2, s16 p1) {
    const s16* a = book;
    const s16* b = book + 8;
    for (int i = 0; i < 8; i++) {
        s64 acc = s64(a[i]) * p2 + s64(b[i]) * p1 + (s64(r[i]) << 11) + rdot(i, b, r);
        out[i] = clamp16(wrap32(acc) >> 11);
    }
}

void cmdAdpcm(u32 flags, u32 w1) {
    u8* st = ramPtr(w1, 32, "ADPCM state");
    if (!st) return;
    s16 h[16];
    if (flags & kInit) {
        memset(h, 0, sizeof h);
    } else if (flags & kLoop) {
        if (!S.loop) return;
        loadSamples(h, reinterpret_cast<const u8*>(uintptr_t(S.loop)), 16);
    } else {
        memcpy(h, st, 32);
    }
    u32 out = S.out;
    for (int i = 0; i < 16; i++) dmem16(out + 2 * i) = h[i];
    out += 32;
    u32 in = S.in;
    u32 frames = (u32(S.count) + 31) >> 5;
    for (u32 f = 0; f < frames; f++) {
        u32 header = dmem8(in++);
        u32 scale = header >> 4;
        int rshift = scale < 12 ? int(12 - scale) : 0;
        const s16* book = S.table + 16 * (header & 0x0F);
        s16 r[16];
        for (int j = 0; j < 8; j++) {
            u32 b = dmem8(in++);
            r[2 * j] = s16(s16((b << 8) & 0xF000) >> rshift);
            r[2 * j + 1] = s16(s16(u16(b << 12)) >> rshift);
        }
        s16 first[8];
        adpcmResiduals(first, r, book, h[14], h[15]);
        memcpy(h, first, sizeof first);
        adpcmResiduals(h + 8, r + 8, book, h[6], h[7]);
        for (int i = 0; i < 16; i++) dmem16(out + 2 * i) = h[i];
        out += 32;
    }
    storeState(st, h, 32);
}

void cmdClear(u32 lo, u32 w1) {
    u32 count = w1 & 0xFFF;
    if (!count) return;
    count = align(count, 16);
    for (u32 i = 0; i < count; i++) dmem8(lo + i) = 0;
}

// One side's ramp toward its target; once there it stays.
struct Ramp {
    s64 value, step, target;
};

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

void cmdEnvMixer(u32 flags, u32 w1) {
    u8* addr = ramPtr(w1, 80, "envelope state");
    if (!addr) return;
    u8 st[80];
    memcpy(st, addr, 80);
    int nOut = (flags & kAux) ? 4 : 2;
    u32 buf[4] = {S.out, S.dryR, S.wetL, S.wetR};
    Ramp ramp[2];
    s32 rate[2], seq[2];
    s16 dry, wet;
    if (flags & kInit) {
        for (int s = 0; s < 2; s++) {
            ramp[s].value = s64(S.vol[s]) << 16;
            ramp[s].target = s64(S.target[s]) << 16;
            rate[s] = S.rate2[s];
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
    for (int s = 0; s < 2; s++) ramp[s].step = ramp[s].target - ramp[s].value;

    u32 in = S.in;
    u32 blocks = (u32(S.count) + 15) / 16;
    for (u32 blk = 0; blk < blocks; blk++) {
        for (int s = 0; s < 2; s++) {
            if (ramp[s].step == 0) continue;
            seq[s] = s32(u32(u64((s64(seq[s]) * rate[s]) >> 16)));
            ramp[s].step = (seq[s] - ramp[s].value) >> 3;
        }
        for (int j = 0; j < 8; j++) {
            rampStep(ramp[0]);
            rampStep(ramp[1]);
            s32 left = s16(ramp[0].value >> 16), right = s16(ramp[1].value >> 16);
            s16 g[4] = {clamp16((left * dry + 0x4000) >> 15), clamp16((right * dry + 0x4000) >> 15),
                        clamp16((left * wet + 0x4000) >> 15), clamp16((right * wet + 0x4000) >> 15)};
            s32 x = dmem16(in);
            for (int k = 0; k < nOut; k++) {
                s16& o = dmem16(buf[k]);
                o = clamp16(o + ((g[k] * x) >> 15));
                buf[k] += 2;
            }
            in += 2;
        }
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

void cmdResample(u32 flags, u32 lo, u32 w1) {
    u8* st = ramPtr(w1, 16, "resampler state");
    if (!st) return;
    u32 step = (lo << 1) & 0x1FFFE;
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
    for (u32 i = 0; i < outputs; i++) {
        const s16* t = sResampleLut.row[phase >> 10];
        s32 acc = w[ipos & 0x7FF] * t[0] + w[(ipos + 1) & 0x7FF] * t[1] +
                  w[(ipos + 2) & 0x7FF] * t[2] + w[(ipos + 3) & 0x7FF] * t[3];
        w[(opos + i) & 0x7FF] = clamp16(acc >> 15);
        phase += step;
        ipos += phase >> 16;
        phase &= 0xFFFF;
    }
    for (u32 i = 0; i < 4; i++) st16(st + 2 * i, w[(ipos + i) & 0x7FF]);
    u16 ph = u16(phase);
    memcpy(st + 8, &ph, 2);
}

void cmdLoadBuffer(u32 w1) {
    u32 count = align(S.count, 8);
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
    u32 count = w1 & 0xFFFF;
    if (!count) return;
    count = align(count, 16);
    u32 dst = w1 >> 16;
    for (u32 i = 0; i < count; i++) dmem8(dst + i) = dmem8(lo + i);
}

void cmdLoadBook(u32 lo, u32 w1) {
    u32 values = align(lo, 8) / 2;
    if (values > 256) values = 256;
    u8* src = ramPtr(w1, 2 * values, "ADPCM book");
    if (!src || !lo) return;
    loadSamples(S.table, src, values);
}

void cmdMixer(u32 lo, u32 w1) {
    if (!S.count) return;
    s32 gain = s16(lo);
    u32 in = w1 >> 16, out = w1 & 0xFFFF;
    u32 n = align(S.count, 32) / 2;
    for (u32 i = 0; i < n; i++) {
        s16& o = dmem16(out + 2 * i);
        o = clamp16(o + ((dmem16(in + 2 * i) * gain) >> 15));
    }
}

void cmdInterleave(u32 w1) {
    if (!S.count) return;
    u32 count = align(S.count, 16);
    u32 l = w1 >> 16, r = w1 & 0xFFFF, out = S.out;
    for (u32 i = 0; i < count / 2; i++) {
        s16 a = dmem16(l + 2 * i), b = dmem16(r + 2 * i);
        dmem16(out + 4 * i) = a;
        dmem16(out + 4 * i + 2) = b;
    }
}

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
    s32 gain = s32(lo & 0xFFFF);
    s16 h1[8], h2[8];
    memcpy(h1, S.table, sizeof h1);
    memcpy(h2, S.table + 8, sizeof h2);
    // The scaled set stays in the table until the next book load.
    for (int i = 0; i < 8; i++) S.table[8 + i] = s16(u32(wrap32(s64(h2[i]) * gain) >> 14));
    const s16* h3 = S.table + 8;
    u32 in = S.in, out = S.out;
    s16 last[8] = {};
    for (u32 blk = 0; blk < count / 16; blk++) {
        s16 f[8];
        for (int i = 0; i < 8; i++) f[i] = dmem16(in + 2 * i);
        for (int i = 0; i < 8; i++) {
            s64 acc = s64(f[i]) * gain + s64(h1[i]) * p2 + s64(h2[i]) * p1 + rdot(i, h3, f);
            last[i] = clamp16(wrap32(acc) >> 14);
        }
        for (int i = 0; i < 8; i++) dmem16(out + 2 * i) = last[i];
        p2 = last[6];
        p1 = last[7];
        in += 16;
        out += 16;
    }
    storeState(st, last + 4, 8);
}

void cmdSetLoop(u32 w1) {
    u8* p = ramPtr(w1, 32, "ADPCM loop state");
    S.loop = p ? u32(uintptr_t(p)) : 0;
}

void runCommand(u32 w0, u32 w1) {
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
    default: Port_Log("audio: unknown command %u", op); break;
    }
}

}  // namespace

void Port_AudioRunTask(const OSTask* task) {
    u32 list = Port_Rd32(&task->data_ptr), size = Port_Rd32(&task->data_size);
    const u8* p = ramPtr(list, size, "command list");
    if (!p) return;
    for (u32 i = 0; i < size / 8; i++, p += 8) runCommand(Port_RdN64(p, 4), Port_RdN64(p + 4, 4));
}

u16* Port_AudioDmem(void) { return S.dmem; }
int Port_AudioReports(void) { return S.reported; }
void Port_AudioRspReset(void) { memset(&S, 0, sizeof S); }
