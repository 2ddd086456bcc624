// Per voice: the resampler (pitch) and the envelope mixer, which applies the
// driver's timed updates at their exact sample and mixes the voice into the
// main (dry) and auxiliary (reverb send) buses. Then the buses and the output
// filter that interleaves and stores each chunk of the frame.
#include "port/src/shadow.h"
#include "src/libc/convert.h"
#include "src/libultra/audio/abi.h"

namespace {

// The pan table is game data from the cart: read as the console would.
s16 panGain(s32 i) { return Port_Rds16(reinterpret_cast<const void*>(uintptr_t(kAlPanTable + 2 * u32(i)))); }

f32 floatOf(u32 bits) {
    f32 f;
    // Undoes the bit copy made in alSynSetPitch.
    __builtin_memcpy(&f, &bits, 4);
    return f;
}

ALFilter* sourceOf(ALFilter* f) { return f->source.get(); }

// The source must be set, as it is not checked here; alSynNew connects the chain before any pull.
Acmd* pullSource(ALFilter* f, s16* outp, s32 n, s32 sampleOffset, Acmd* p) {
    ALFilter* s = sourceOf(f);
    return s->handler(s, outp, n, sampleOffset, p);
}

s32 passOn(ALFilter* f, s32 code, void* param) {
    ALFilter* s = sourceOf(f);
    // A filter without a source ends the chain, and the code is dropped there.
    return s ? s->setParam(s, code, param) : 0;
}

// Renders outCount samples with the present settings. *inp and *outp are byte offsets; only *inp
// is advanced here, while the caller advances *outp. A voice that is not in motion writes no
// commands and its ramp does not move.
Acmd* _pullSubFrame(ALEnvMixer* e, s16* inp, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    if (e->motion != 1 || outCount == 0) return p;
    ALFilter* src = sourceOf(&e->filter);
    p = src->handler(src, inp, outCount, sampleOffset, p);
    aSetBuffer(p++, 0, u32(*inp), u32(AL_MAIN_L_OUT + *outp), u32(outCount << 1));
    aSetBuffer(p++, A_AUX, u32(AL_MAIN_R_OUT + *outp), u32(AL_AUX_L_OUT + *outp), u32(AL_AUX_R_OUT + *outp));
    // Set when a volume, pan or effect update, or a reset, has changed the settings: both ramps
    // are worked out again and loaded before mixing goes on.
    if (e->first) {
        e->first = 0;
        // A 1.15 product: volume 0x4000 with gain 0x4000 gives 0x2000. The right side uses the
        // mirrored table entry, 127 - pan.
        e->ltgt = s16((e->volume * panGain(e->pan)) >> 15);
        e->lratm = _getRate(f64(e->cvolL), f64(e->ltgt), e->segEnd, &e->lratl);
        e->rtgt = s16((e->volume * panGain(127 - e->pan)) >> 15);
        e->rratm = _getRate(f64(e->cvolR), f64(e->rtgt), e->segEnd, &e->rratl);
        aSetVolume(p++, A_LEFT | A_VOL, u32(u16(e->cvolL)), 0);
        aSetVolume(p++, A_RIGHT | A_VOL, u32(u16(e->cvolR)), 0);
        aSetVolume(p++, A_LEFT | A_RATE, u32(u16(e->ltgt)), (u32(u16(e->lratm)) << 16) | e->lratl);
        aSetVolume(p++, A_RIGHT | A_RATE, u32(u16(e->rtgt)), (u32(u16(e->rratm)) << 16) | e->rratl);
        aSetVolume(p++, A_AUX, u32(u16(e->dryamt)), u32(u16(e->wetamt)));
        // With A_INIT the mixer starts from the volumes just set; without it, it continues from
        // the saved state.
        aEnvMixer(p++, A_INIT | A_AUX, e->state.get());
    } else {
        aEnvMixer(p++, A_AUX, e->state.get());
    }
    *inp += s16(outCount << 1);
    // Counts how far the ramp has run; alEnvmixerPull compares it with segEnd.
    e->delta += outCount;
    return p;
}

}  // namespace

// Gives the factor by which the volume changes every 8 samples to go from vol to tgt in count
// samples, as a whole part and a 16-bit fraction. From 1000 to 2000 in 160 samples, the coarse
// logarithm gives about 1.038 per step.
s16 _getRate(f64 vol, f64 tgt, s32 count, u16* ratel) {
    // log2 of the mantissa bins' middles, (i + 8.5) / 16.
    static const f64 kLog2[8] = {-0.912537, -0.752072, -0.607683, -0.476438,
                                 -0.356144, -0.245112, -0.142019, -0.045804};
    // With no ramp time the rate is the largest when rising and 0 when falling, so the target is
    // reached at once.
    if (count == 0) {
        if (tgt >= vol) {
            *ratel = 0xFFFF;
            return 0x7FFF;
        }
        *ratel = 0;
        return 0;
    }
    // A target of at least 1 keeps the ratio above zero; with zero the doubling loop below would
    // never end.
    f64 a = tgt >= 1.0 ? tgt : 1.0;
    if (vol > 0) a /= vol;
    s32 k = s32(0x40000000 / count);
    s32 e = 0;
    // Brings the ratio into 0.5 to 1 and keeps the power of two in e. A ratio of 2 becomes 0.5
    // with e = 2, which selects entry 0 of the table.
    while (a >= 1.0) { a *= 0.5; e++; }
    while (a < 0.5) { a *= 2.0; e--; }
    s32 i = Math_TruncS32(16.0 * a - 8.0);
    // Close to the 2^30th root of the ratio, taken as 1 + ln(ratio) / 2^30.
    f64 fs = 1.0 + (f64(e) + kLog2[i]) * 0.6931471805599453 * (1.0 / 1073741824.0);
    if (k == 0) {
        *ratel = 0;
        return 1;
    }
    f64 eps = 1.0;
    // Raises fs to the power k by repeated squaring. As k is 2^30 / count, the result is the
    // change per sample.
    for (s32 kk = k; kk; kk >>= 1) {
        if (kk & 1) eps *= fs;
        fs *= fs;
    }
    // Three squarings make the eighth power, since the rate applies to 8 samples at a time.
    f64 r = eps * eps;
    r *= r;
    r *= r;
    s16 whole = s16(Math_TruncS32(r));
    *ratel = u16(Math_TruncS32((r - f64(whole)) * 65535.0));
    return whole;
}

// The level a ramp has reached after the given samples: vol times the rate to the power samples /
// 8. An unfinished group of 8 is not counted, so 20 samples make 2 steps.
f32 _getVol(f32 vol, s32 samples, s16 ratm, u16 ratl) {
    if (samples < 8) return vol;
    f32 f = f32(ratm) + f32(ratl) / 65536.0f;
    f32 g = 1.0f;
    for (s32 n = samples >> 3; n; n >>= 1) {
        if (n & 1) g *= f;
        f *= f;
    }
    return vol * g;
}

void alResampleNew(ALResampler* r, ALHeap* hp) {
    alFilterNew(&r->filter, alResamplePull, alResampleParam, 1);
    r->state = static_cast<u8*>(alHeapAlloc(hp, 1, 32));
    r->delta = 0.0f;
    r->first = 1;
    r->motion = 0;
    r->ratio = 1.0f;
    r->upitch = 0;
    r->ctrlList = nullptr;
    r->ctrlTail = nullptr;
}

// Keeps pitch and motion for itself and passes the rest, such as a new wave table, on to the
// decoder.
s32 alResampleParam(ALFilter* f, s32 code, void* param) {
    ALResampler* r = reinterpret_cast<ALResampler*>(f);
    switch (code) {
    case AL_FILTER_SET_SOURCE: f->source = static_cast<ALFilter*>(param); break;
    case AL_FILTER_RESET:
        r->delta = 0.0f;
        r->first = 1;
        r->motion = 0;
        // Unity pitch ends with a reset, so each start has to ask for it again. The ratio is kept.
        r->upitch = 0;
        passOn(f, code, param);
        break;
    case AL_FILTER_SET_PITCH: r->ratio = floatOf(alWordOf(param)); break;
    case AL_FILTER_SET_UNITY_PITCH: r->upitch = 1; break;
    case AL_FILTER_START:
        r->motion = 1;
        passOn(f, code, param);
        break;
    default: passOn(f, code, param); break;
    }
    return 0;
}

Acmd* alResamplePull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALResampler* r = reinterpret_cast<ALResampler*>(f);
    if (outCount == 0) return p;
    s16 inp = AL_DECODER_OUT;
    // At unity pitch input and output counts are equal, so the samples are copied and the ratio is
    // not used.
    if (r->upitch) {
        p = pullSource(f, &inp, outCount, sampleOffset, p);
        aDMEMMove(p++, u32(inp), u32(*outp), u32(outCount << 1));
        return p;
    }
    // The interpreter's pitch is unsigned 1.15: just below 2 at most.
    if (f64(r->ratio) > 1.99996)
        r->ratio = 1.99993896484375f;
    else
        r->ratio = f32(Math_TruncS32(r->ratio * 32768.0f)) / 32768.0f;
    // The fraction of an input sample left over is carried to the next pull, so the pitch does not
    // drift: 160 samples at 1.5 with 0.25 carried need 240.25, so 240 are pulled and 0.25 stays.
    f32 fin = r->delta + f32(outCount) * r->ratio;
    s32 inCount = Math_TruncS32(fin);
    r->delta = fin - f32(inCount);
    p = pullSource(f, &inp, inCount, sampleOffset, p);
    aSetBuffer(p++, 0, u32(inp), u32(*outp), u32(outCount << 1));
    // Sends the same quantized ratio that inCount was computed from; otherwise the two would
    // slowly part.
    aResample(p++, r->first ? u32(A_INIT) : 0u, u32(Math_TruncS32(r->ratio * 32768.0f)), r->state.get());
    r->first = 0;
    return p;
}

void alEnvmixerNew(ALEnvMixer* e, ALHeap* hp) {
    alFilterNew(&e->filter, alEnvmixerPull, alEnvmixerParam, 4);
    e->state = static_cast<u8*>(alHeapAlloc(hp, 1, 80));
    e->first = 1;
    e->motion = 0;
    e->volume = 1;
    e->ltgt = e->rtgt = 1;
    // Levels start at 1 and not 0, because a ramp that multiplies could never leave zero.
    e->cvolL = e->cvolR = 1;
    e->dryamt = e->wetamt = 0;
    e->lratm = e->rratm = 1;
    e->lratl = e->rratl = 0;
    e->delta = 0;
    e->segEnd = 0;
    e->pan = 0;
    e->ctrlList = nullptr;
    e->ctrlTail = nullptr;
    e->sources = nullptr;
}

s32 alEnvmixerParam(ALFilter* f, s32 code, void* param) {
    ALEnvMixer* e = reinterpret_cast<ALEnvMixer*>(f);
    switch (code) {
    case AL_FILTER_SET_SOURCE: f->source = static_cast<ALFilter*>(param); break;
    // Updates are appended and never sorted, so they must arrive in time order. The record's next
    // must already be null, because it becomes the tail.
    case AL_FILTER_ADD_UPDATE: {
        ALParam* u = static_cast<ALParam*>(param);
        if (e->ctrlTail)
            e->ctrlTail->next = u;
        else
            e->ctrlList = u;
        e->ctrlTail = u;
        break;
    }
    // Stops the voice and resets the filters below it. Updates still queued stay on the list,
    // among them the start of a new owner.
    case AL_FILTER_RESET:
        e->first = 1;
        e->motion = 0;
        e->volume = 1;
        passOn(f, code, param);
        break;
    case AL_FILTER_START:
        e->motion = 1;
        passOn(f, code, param);
        break;
    default: passOn(f, code, param); break;
    }
    return 0;
}

// Splits the chunk at each update that is due. For a chunk of 160 at time 1000 and an update at
// 1064, 64 samples are rendered with the old settings, the update is applied, and 96 remain.
Acmd* alEnvmixerPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    (void)outp;
    ALEnvMixer* e = reinterpret_cast<ALEnvMixer*>(f);
    s16 inp = AL_RESAMPLER_OUT, out = 0;
    s32 t = sampleOffset;
    while (ALParam* u = e->ctrlList) {
        s32 samples = alSampleDiff(u->delta, t);
        // An update exactly at the chunk's end is still applied here. The first one that is later
        // ends the search, which relies on the list being in time order.
        if (samples > outCount) break;
        // An update dated before this chunk takes effect at its start.
        if (samples < 0) samples = 0;
        t = alSampleAdd(t, samples);
        switch (u->type) {
        case AL_FILTER_FREE_VOICE: {
            PVoice* pv = reinterpret_cast<PVoice*>(uintptr_t(u->data));
            // With the offset back at 0 the voice can be stolen again and its updates are no
            // longer delayed.
            pv->offset = 0;
            _freePVoice(&alGlobals->drvr, pv);
            break;
        }
        case AL_FILTER_SET_VOLUME:
        case AL_FILTER_SET_PAN:
        case AL_FILTER_SET_FXAMT:
            // The samples before the update are made first, so that they still have the old
            // settings.
            p = _pullSubFrame(e, &inp, &out, samples, sampleOffset, p);
            // In the middle of a ramp the level reached so far is computed, because the new ramp
            // must start there to avoid a jump.
            if (e->delta < e->segEnd) {
                e->cvolL = s16(Math_TruncS32(_getVol(f32(e->cvolL), e->delta, e->lratm, e->lratl)));
                e->cvolR = s16(Math_TruncS32(_getVol(f32(e->cvolR), e->delta, e->rratm, e->rratl)));
            } else {
                // The ramp has ended, so both levels are set to their exact targets, free of the
                // rate's rounding.
                e->ltgt = e->cvolL = s16((e->volume * panGain(e->pan)) >> 15);
                e->rtgt = e->cvolR = s16((e->volume * panGain(127 - e->pan)) >> 15);
                e->delta = e->segEnd;
            }
            // A zero level would stay zero however large the ramp's factor is.
            if (e->cvolL == 0) e->cvolL = 1;
            if (e->cvolR == 0) e->cvolR = 1;
            if (u->type == AL_FILTER_SET_PAN) {
                e->pan = s16(u->data);
            } else if (u->type == AL_FILTER_SET_VOLUME) {
                // Only a volume update starts the ramp count afresh.
                e->delta = 0;
                s32 v = s16(u->data);
                // The volume is squared, so half of full scale, 0x4000, becomes a quarter, 0x2000.
                e->volume = s16((v * v) >> 15);
                e->segEnd = s32(u->moredata);
            } else {
                // Dry and wet gains are mirrored entries of the pan table: 0 takes entry 0 for dry
                // and entry 127 for wet.
                e->dryamt = panGain(s32(u->data));
                e->wetamt = panGain(127 - s32(u->data));
            }
            e->first = 1;
            break;
        // The samples before the start are passed over without a pull, as a stopped voice has none
        // to give. The wave table must be set before START puts the chain in motion.
        case AL_FILTER_START_VOICE: {
            ALFilter* rs = sourceOf(f);
            if (u->unity) rs->setParam(rs, AL_FILTER_SET_UNITY_PITCH, nullptr);
            alEnvmixerParam(f, AL_FILTER_SET_WAVETABLE, alParamWord(u->data));
            alEnvmixerParam(f, AL_FILTER_START, nullptr);
            break;
        }
        // The reset goes through the resampler to the decoder, which rewinds its sample.
        case AL_FILTER_STOP_VOICE:
            p = _pullSubFrame(e, &inp, &out, samples, sampleOffset, p);
            alEnvmixerParam(f, AL_FILTER_RESET, nullptr);
            break;
        default:
            p = _pullSubFrame(e, &inp, &out, samples, sampleOffset, p);
            alEnvmixerParam(f, u->type, alParamWord(u->data));
            break;
        }
        out += s16(samples << 1);
        outCount -= samples;
        // The list must move on before __freeParam, which reuses the record's next for the pool.
        e->ctrlList = u->next;
        // Without this the next update would be linked to a record that is already back in the
        // pool.
        if (!e->ctrlList) e->ctrlTail = nullptr;
        __freeParam(u);
    }
    p = _pullSubFrame(e, &inp, &out, outCount, sampleOffset, p);
    // Holds the count at the ramp's end so that it does not grow while the level is steady.
    if (e->segEnd < e->delta) e->delta = e->segEnd;
    return p;
}

static void busNew(ALAuxBus* m, ALFilterPull* pull, ALFilterParam* param, s32 type, void* sources, s32 max) {
    alFilterNew(&m->filter, pull, param, type);
    m->sourceCount = 0;
    m->maxSources = max;
    m->sources = static_cast<GamePtr<ALFilter>*>(sources);
}

static s32 busParam(ALFilter* f, s32 code, void* param) {
    ALAuxBus* m = reinterpret_cast<ALAuxBus*>(f);
    // A source beyond the array's size is ignored.
    if (code == AL_FILTER_ADD_SOURCE && m->sourceCount < m->maxSources)
        m->sources.get()[m->sourceCount++] = static_cast<ALFilter*>(param);
    return 0;
}

void alAuxBusNew(ALAuxBus* m, void* sources, s32 maxSources) {
    busNew(m, alAuxBusPull, alAuxBusParam, 6, sources, maxSources);
}
s32 alAuxBusParam(ALFilter* f, s32 code, void* param) { return busParam(f, code, param); }

// Clears the bus's two outputs, then pulls each source; the main bus mixes
// the aux outputs into its own after every source.
static Acmd* busPull(ALAuxBus* m, s16 left, s16 right, bool mixAux, s16* outp, s32 outCount, s32 sampleOffset,
                     Acmd* p) {
    // The envelope mixers add into these buffers, so they must be cleared first. The main bus does
    // so before it pulls the auxiliary bus, because the voices below write their dry sound
    // straight into the main buffers.
    aClearBuffer(p++, u32(left), u32(outCount << 1));
    aClearBuffer(p++, u32(right), u32(outCount << 1));
    GamePtr<ALFilter>* src = m->sources;
    for (s32 i = 0; i < m->sourceCount; i++) {
        ALFilter* s = src[i];
        p = s->handler(s, outp, outCount, sampleOffset, p);
        if (!mixAux) continue;
        // Sets the byte count for the two mixes; their addresses are given in the commands
        // themselves.
        aSetBuffer(p++, 0, 0, 0, u32(outCount << 1));
        // 0x7FFF is just below 1.0 in 1.15 format, so the auxiliary sound is added at practically
        // full level.
        aMix(p++, 0x7FFF, u32(AL_AUX_L_OUT), u32(AL_MAIN_L_OUT));
        aMix(p++, 0x7FFF, u32(AL_AUX_R_OUT), u32(AL_MAIN_R_OUT));
    }
    return p;
}

Acmd* alAuxBusPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    return busPull(reinterpret_cast<ALAuxBus*>(f), AL_AUX_L_OUT, AL_AUX_R_OUT, false, outp, outCount, sampleOffset, p);
}

void alMainBusNew(ALMainBus* m, void* sources, s32 maxSources) {
    busNew(m, alMainBusPull, alMainBusParam, 7, sources, maxSources);
}
s32 alMainBusParam(ALFilter* f, s32 code, void* param) { return busParam(f, code, param); }

Acmd* alMainBusPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    return busPull(reinterpret_cast<ALMainBus*>(f), AL_MAIN_L_OUT, AL_MAIN_R_OUT, true, outp, outCount, sampleOffset, p);
}

void alSaveNew(ALSave* f) {
    alFilterNew(&f->filter, alSavePull, alSaveParam, 3);
    f->dramout = 0;
    f->first = 1;
}

s32 alSaveParam(ALFilter* f, s32 code, void* param) {
    ALSave* s = reinterpret_cast<ALSave*>(f);
    if (code == AL_FILTER_SET_SOURCE) f->source = static_cast<ALFilter*>(param);
    else if (code == AL_FILTER_SET_DRAM) s->dramout = s32(alWordOf(param));
    return 0;
}

Acmd* alSavePull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALSave* s = reinterpret_cast<ALSave*>(f);
    // The pull must come first, as it fills the two main buffers that are interleaved next.
    p = pullSource(f, outp, outCount, sampleOffset, p);
    aSetBuffer(p++, 0, 0, 0, u32(outCount << 1));
    aInterleave(p++, u32(AL_MAIN_L_OUT), u32(AL_MAIN_R_OUT));
    // Both channels together take four bytes per sample: 160 samples store 640 bytes, which
    // matches the step of outBuf in alAudioFrame.
    aSetBuffer(p++, 0, 0, 0, u32(outCount << 2));
    aSaveBuffer(p++, u32(s->dramout));
    return p;
}
