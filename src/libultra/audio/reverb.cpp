// The reverb on the auxiliary bus: the send folded to mono goes into a
// circular delay line in game memory, and each section reads it at two taps,
// mixes feed-forward and feedback, optionally modulates its output read
// (chorus) and low-passes it, and adds into the wet signal.
#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/libc/convert.h"
#include "src/libultra/audio/abi.h"

namespace {

// Parameter sets in the game's data, by reverb kind.
u32 paramSetFor(const ALSynConfig* c) {
    switch (c->fxType) {
    case 1: return 0x800B6910u;
    case 2: return 0x800B6978u;
    case 3: return 0x800B6A28u;
    case 4: return 0x800B6A50u;
    case 5: return 0x800B6A00u;
    case 6: return c->params.addr;
    default: return 0x800B6A78u;
    }
}

s32 word(u32 set, u32 i) { return s32(Port_Rd32(reinterpret_cast<const void*>(uintptr_t(set + 4 * i)))); }

// The synthesizer's chunk: every pull asks for at most this many samples.
constexpr u32 kChunkSamples = 160;

// True when a transfer of `bytes` at pos (already brought into the line)
// stays inside the delay line, wrapping once at its end. The parameters are
// checked when the reverb is built, but a chorus read drifts with its
// modulation: a transfer that would leave the line is never made.
bool inLine(const ALFx* r, u32 pos, u32 bytes) {
    u32 base = r->base.addr, end = base + 2 * r->length;
    return r->length && bytes <= 2 * r->length && pos >= base && pos <= end;
}

// Delay-line positions are byte addresses; one before the line's start is
// brought into it by adding the line's length once.
Acmd* _loadBuffer(ALFx* r, u32 pos, s16 buf, s32 n, Acmd* p) {
    u32 base = r->base.addr, end = base + 2 * r->length;
    if (pos < base) pos += 2 * r->length;
    u32 bytes = u32(n) << 1;
    if (!inLine(r, pos, bytes)) {
        aClearBuffer(p++, u32(u16(buf)), bytes);
        return p;
    }
    if (pos + bytes > end) {
        u32 before = end - pos, after = bytes - before;
        aSetBuffer(p++, 0, u32(buf), 0, before);
        aLoadBuffer(p++, pos);
        aSetBuffer(p++, 0, u32(buf) + before, 0, after);
        aLoadBuffer(p++, base);
        aSetBuffer(p++, 0, 0, 0, bytes);
    } else {
        aSetBuffer(p++, 0, u32(buf), 0, bytes);
        aLoadBuffer(p++, pos);
    }
    return p;
}

Acmd* _saveBuffer(ALFx* r, u32 pos, s16 buf, s32 n, Acmd* p) {
    u32 base = r->base.addr, end = base + 2 * r->length;
    if (pos < base) pos += 2 * r->length;
    u32 bytes = u32(n) << 1;
    if (!inLine(r, pos, bytes)) return p;
    if (pos + bytes > end) {
        u32 before = end - pos, after = bytes - before;
        aSetBuffer(p++, 0, 0, u32(buf), before);
        aSaveBuffer(p++, pos);
        aSetBuffer(p++, 0, 0, u32(buf) + before, after);
        aSaveBuffer(p++, base);
        aSetBuffer(p++, 0, 0, 0, bytes);
    } else {
        aSetBuffer(p++, 0, 0, u32(buf), bytes);
        aSaveBuffer(p++, pos);
    }
    return p;
}

// The chorus's read offset: a triangle between -rsgain and +rsgain.
f32 _doModFunc(ALDelay* d, s32 n) {
    d->rsval += f32(n) * d->rsinc;
    if (d->rsval > 2.0f) d->rsval -= 4.0f;
    f32 v = d->rsval < 0 ? -d->rsval : d->rsval;
    return (v - 1.0f) * d->rsgain;
}

Acmd* _loadOutputBuffer(ALFx* r, ALDelay* d, s16 buf, s32 n, Acmd* p) {
    if (!d->rs) return _loadBuffer(r, r->input.addr - 2 * d->output, buf, n, p);
    ALResampler* rs = d->rs;
    f32 m = _doModFunc(d, n);
    s32 len = s32(d->output - d->input);
    f32 ratio = 1.0f - f32(Math_TruncS32(m / f32(len) * 32768.0f)) / 32768.0f;
    f32 fin = f32(n) * ratio + rs->delta;
    s32 count = Math_TruncS32(fin);
    rs->delta = fin - f32(count);
    u32 pos = r->input.addr - 2 * (d->output - u32(d->rsdelta));
    u32 a = (pos >> 1) & 3;
    p = _loadBuffer(r, pos - 2 * a, AL_TEMP_2, count + s32(a), p);
    aSetBuffer(p++, 0, u32(AL_TEMP_2) + 2 * a, u32(buf), u32(n << 1));
    aResample(p++, rs->first ? u32(A_INIT) : 0u, u32(Math_TruncS32(ratio * 32768.0f)), rs->state.get());
    rs->first = 0;
    d->rsdelta += count - n;
    return p;
}

Acmd* _filterBuffer(ALLowPass* lp, s16 buf, s32 n, Acmd* p) {
    aSetBuffer(p++, 0, u32(buf), u32(buf), u32(n << 1));
    aLoadADPCM(p++, 32, lp->fccoef);
    aPoleFilter(p++, lp->first ? u32(A_INIT) : 0u, u32(u16(lp->fgain)), lp->fstate.get());
    lp->first = 0;
    return p;
}

f32 chorusStep(s32 rate, s32 outputRate) { return f32(f64(f32(rate) / 1000.0f) * 2.0 / f64(outputRate)); }
f32 chorusGain(s32 depth, const ALDelay* d) {
    return f32(f64(depth) / 173123.404906676 * f64(s32(d->output - d->input)));
}

}  // namespace

void init_lpfilter(ALLowPass* lp) {
    s16 h = s16(lp->fc >> 1);
    lp->fgain = s16(0x4000 - h);
    lp->first = 1;
    for (int i = 0; i < 8; i++) lp->fccoef[i] = 0;
    lp->fccoef[8] = h;
    // The one-pole filter y = G x + u y[-1], unrolled over eight samples.
    f64 u = f64(h) / 16384.0, attn = u;
    for (int k = 0; k < 7; k++) {
        attn *= u;
        lp->fccoef[9 + k] = s16(Math_TruncS32(16384.0 * attn));
    }
}

void alFxNew(ALFx* r, ALSynConfig* c, ALHeap* hp) {
    alFilterNew(&r->filter, alFxPull, alFxParam, 5);
    r->paramHdl = CodeAddr<ALFxParamHdl>::fromHost(alFxParamHdl);
    u32 set = paramSetFor(c);
    r->section_count = 0;
    r->length = 0;
    r->delay = nullptr;
    r->base = nullptr;
    r->input = nullptr;
    // A set of no sections and no line is no reverb. Any other set must hold
    // a chunk and its taps, or its delay-line transfers would run over
    // whatever the heap put after the line. (A line of a million samples is
    // far beyond any audio heap; the bound keeps its byte size in range.)
    s32 count = word(set, 0), length = word(set, 1);
    if (count == 0 && length == 0) return;
    bool fits = count > 0 && count <= 255 && length >= s32(kChunkSamples) && length <= 0x100000;
    for (s32 s = 0; fits && s < count; s++) {
        s32 in = word(set, u32(2 + 8 * s)), out = word(set, u32(3 + 8 * s));
        fits = in >= 0 && out >= 0 && in < length && out < length;
    }
    if (!fits) {
        Port_Log("audio: the reverb's parameters at %08X (%d sections, a delay line of %d samples) do not fit "
                 "their line; no reverb", set, count, length);
        return;
    }
    r->section_count = u8(count);
    r->length = u32(length);
    r->delay = static_cast<ALDelay*>(alHeapAlloc(hp, r->section_count, sizeof(ALDelay)));
    r->base = static_cast<s16*>(alHeapAlloc(hp, s32(r->length), 2));
    r->input = r->base;
    if (!r->delay || !r->base) {
        // The heap refused (counted in it; alInit gives the synthesizer up).
        r->section_count = 0;
        r->length = 0;
        return;
    }
    for (u32 i = 0; i < r->length; i++) r->base.get()[i] = 0;
    for (u32 s = 0; s < r->section_count; s++) {
        ALDelay* d = &r->delay.get()[s];
        u32 w = 2 + 8 * s;
        d->input = u32(word(set, w));
        d->output = u32(word(set, w + 1));
        d->fbcoef = s16(word(set, w + 2));
        d->ffcoef = s16(word(set, w + 3));
        d->gain = s16(word(set, w + 4));
        if (s32 rate = word(set, w + 5)) {
            d->rsinc = chorusStep(rate, c->outputRate);
            d->rsgain = chorusGain(word(set, w + 6), d);
            d->rsval = 1.0f;
            d->rsdelta = 0;
            ALResampler* rs = static_cast<ALResampler*>(alHeapAlloc(hp, 1, sizeof(ALResampler)));
            d->rs = rs;
            if (!rs) continue;
            rs->state = static_cast<u8*>(alHeapAlloc(hp, 1, 32));
            rs->delta = 0.0f;
            rs->first = 1;
            d->rs = rs;
        } else {
            d->rs = nullptr;
        }
        if (s32 fc = word(set, w + 7)) {
            ALLowPass* lp = static_cast<ALLowPass*>(alHeapAlloc(hp, 1, sizeof(ALLowPass)));
            d->lp = lp;
            if (!lp) continue;
            lp->fstate = static_cast<u8*>(alHeapAlloc(hp, 1, 8));
            lp->fc = s16(fc);
            init_lpfilter(lp);
            d->lp = lp;
        } else {
            d->lp = nullptr;
        }
    }
}

s32 alFxParam(ALFilter* f, s32 code, void* param) {
    if (code == AL_FILTER_SET_SOURCE) f->source = static_cast<ALFilter*>(param);
    return 0;
}

s32 alFxParamHdl(ALFx* r, s32 id, void* value) {
    if (id < 2) return 0;
    s32 s = (id - 2) / 8, kind = (id - 2) % 8;
    if (s >= r->section_count) return 0;
    ALDelay* d = &r->delay.get()[s];
    s32 v = *static_cast<s32*>(value);
    switch (kind) {
    case 0: d->input = u32(v) & ~7u; break;
    case 1: d->output = u32(v) & ~7u; break;
    case 2: d->fbcoef = s16(v); break;
    case 3: d->ffcoef = s16(v); break;
    case 4: d->gain = s16(v); break;
    case 5: if (d->rs) d->rsinc = chorusStep(v, alGlobals->drvr.outputRate); break;
    case 6: if (d->rs) d->rsgain = chorusGain(v, d); break;
    case 7:
        if (d->lp) {
            d->lp->fc = s16(v);
            init_lpfilter(d->lp);
        }
        break;
    }
    return 0;
}

Acmd* alFxPull(ALFilter* f, s16* outp, s32 n, s32 sampleOffset, Acmd* p) {
    ALFx* r = reinterpret_cast<ALFx*>(f);
    s16 b1 = AL_TEMP_0, b2 = AL_TEMP_1;
    ALFilter* src = f->source;
    p = src->handler(src, outp, n, sampleOffset, p);
    if (!r->length) {
        // No reverb: the voices' sends still ran, the wet signal is silence.
        aClearBuffer(p++, u32(AL_AUX_L_OUT), u32(n << 1));
        aClearBuffer(p++, u32(AL_AUX_R_OUT), u32(n << 1));
        return p;
    }

    // Fold the send to mono in 0x6C0: left x 0.707 (as x - 0.293 x) + right x 0.707.
    aSetBuffer(p++, 0, 0, 0, u32(n << 1));
    aMix(p++, 0xDA83, u32(AL_AUX_L_OUT), u32(AL_AUX_L_OUT));
    aMix(p++, 0x5A82, u32(AL_AUX_R_OUT), u32(AL_AUX_L_OUT));
    p = _saveBuffer(r, r->input.addr, AL_AUX_L_OUT, n, p);
    aClearBuffer(p++, u32(AL_AUX_R_OUT), u32(n << 1));

    bool havePrev = false;
    u32 prev = 0;
    for (u32 i = 0; i < r->section_count; i++) {
        ALDelay* d = &r->delay.get()[i];
        u32 inPos = r->input.addr - 2 * d->input;
        u32 outPos = r->input.addr - 2 * d->output;
        if (havePrev && inPos == prev) {
            // The previous section's output, still in b2, is this one's input.
            s16 t = b1;
            b1 = b2;
            b2 = t;
        } else {
            p = _loadBuffer(r, inPos, b1, n, p);
        }
        p = _loadOutputBuffer(r, d, b2, n, p);
        if (d->ffcoef) {
            aMix(p++, u32(u16(d->ffcoef)), u32(b1), u32(b2));
            if (!d->rs && !d->lp) p = _saveBuffer(r, outPos, b2, n, p);
        }
        if (d->fbcoef) {
            aMix(p++, u32(u16(d->fbcoef)), u32(b2), u32(b1));
            p = _saveBuffer(r, inPos, b1, n, p);
        }
        if (d->lp) p = _filterBuffer(d->lp, b2, n, p);
        if (!d->rs) p = _saveBuffer(r, outPos, b2, n, p);
        if (d->gain) aMix(p++, u32(u16(d->gain)), u32(b2), u32(AL_AUX_R_OUT));
        prev = outPos;
        havePrev = true;
    }
    u32 next = r->input.addr + u32(n << 1);
    if (next > r->base.addr + 2 * r->length) next -= 2 * r->length;
    r->input.addr = next;
    aDMEMMove(p++, u32(AL_AUX_R_OUT), u32(AL_AUX_L_OUT), u32(n << 1));
    return p;
}
