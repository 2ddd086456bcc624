// The synthesizer driver: start-up from the audio heap, the client list and
// the frame loop, physical voices and their stealing, and the pool of timed
// parameter updates. Runs on the audio manager's thread; clients call the
// voice operations from their handler inside alAudioFrame.
#include <cstring>

#include "port/src/log.h"
#include "port/src/shadow.h"
#include "src/libc/convert.h"
#include "src/libultra/audio/abi.h"

namespace {

// A big-endian f64 of the game's data, read as the console would.
f64 readDataF64(u32 addr) {
    const void* p = reinterpret_cast<const void*>(uintptr_t(addr));
    // The high word is at the lower address, so the halves are joined in that order before the
    // bits become a host double.
    u64 bits = u64(Port_Rd32(p)) << 32 | Port_Rd32(static_cast<const u8*>(p) + 4);
    f64 d;
    memcpy(&d, &bits, 8);
    return d;
}

ALSynth* driver() { return &alGlobals->drvr; }

// Holds only while the link node is the first member of PVoice.
PVoice* voiceOf(ALLink* l) { return reinterpret_cast<PVoice*>(l); }

// Returns 1 only for a stolen voice. With nothing to give it returns 0 and leaves *pvoice
// untouched, so the caller must set it to null beforehand to tell that from a free voice.
s32 _allocatePVoice(ALSynth* drvr, PVoice** pvoice, s16 priority) {
    ALLink* dl;
    if ((dl = drvr->pLameList.next) != nullptr || (dl = drvr->pFreeList.next) != nullptr) {
        *pvoice = voiceOf(dl);
        alUnlink(dl);
        alLink(dl, &drvr->pAllocList);
        return 0;
    }
    // Steal: the last-listed voice of the lowest priority not above the request
    // that is not already being stolen.
    s32 stolen = 0;
    // The bar drops to the priority of each voice taken: a request of 5 over 7, 3, 4, 3 passes the
    // 7, takes the first 3, passes the 4 and ends on the last 3. alLink inserts at the front, so
    // that is the one allocated longest ago.
    for (dl = drvr->pAllocList.next; dl; dl = dl->next) {
        PVoice* pv = voiceOf(dl);
        if (pv->vvoice->priority <= priority && pv->offset == 0) {
            *pvoice = pv;
            priority = pv->vvoice->priority;
            stolen = 1;
        }
    }
    return stolen;
}

// Needs at least one client. Times are compared by their distance from curSamples, and on a tie
// the client nearer the head, which was added later, wins.
s32 __nextSampleTime(ALSynth* drvr, ALPlayer** client) {
    ALPlayer* best = drvr->head;
    s32 bestDelta = alSampleDiff(best->samplesLeft, drvr->curSamples);
    for (ALPlayer* cl = best->next; cl; cl = cl->next) {
        s32 d = alSampleDiff(cl->samplesLeft, drvr->curSamples);
        if (d < bestDelta) {
            best = cl;
            bestDelta = d;
        }
    }
    *client = best;
    return best->samplesLeft;
}

// Hands one update to a voice's envelope mixer.
void queueUpdate(PVoice* pv, s16 type, u32 data, u32 moredata, s16 unity) {
    ALParam* u = __allocParam();
    // With the pool empty the update is dropped and the caller is not told.
    if (!u) return;
    // After a steal the offset is 512, which places the new owner's updates behind the fade and
    // stop already queued.
    u->delta = alSampleAdd(driver()->paramSamples, pv->offset);
    u->next = nullptr;
    u->type = type;
    u->unity = unity;
    u->data = data;
    u->moredata = moredata;
    // The mixer holds the record from here on; alEnvmixerPull gives it back to the pool once
    // applied.
    pv->channelKnob->setParam(pv->channelKnob, AL_FILTER_ADD_UPDATE, u);
}

// The divisor is read at the given address and the addend 8 bytes after it. The product and the
// final sum are both narrowed to f32, so the truncation sees a single-precision value.
s32 usToSamples(ALSynth* drvr, s32 us, u32 constants) {
    f32 prod = f32(drvr->outputRate) * f32(us);
    f64 d = f64(prod) / readDataF64(constants) + readDataF64(constants + 8);
    return Math_TruncS32(f32(d));
}

}  // namespace

void alHeapInit(ALHeap* hp, u8* base, s32 len) {
    // A base of 0x1004 becomes 0x1010. Sizes are rounded up to 16 as well, so each block starts on
    // a 16-byte boundary.
    u32 b = (u32(uintptr_t(base)) + 15) & ~15u;
    hp->base = reinterpret_cast<u8*>(uintptr_t(b));
    hp->cur = hp->base;
    hp->len = len;
    hp->count = 0;
}

void* alHeapDBAlloc(u8* file, s32 line, ALHeap* hp, s32 num, s32 size) {
    (void)file;
    (void)line;
    u32 bytes = (u32(num) * u32(size) + 15) & ~15u;
    u32 cur = hp->cur.addr, end = hp->base.addr + u32(hp->len);
    // A refusal leaves cur where it was, so a later, smaller request can still succeed.
    if (cur + bytes > end) {
        hp->count++;  // refusals, so that a creation can tell it fell short
        return nullptr;
    }
    hp->cur.addr = cur + bytes;
    return reinterpret_cast<void*>(uintptr_t(cur));
}

// Inserts directly after `to`, which must not be null. Given a list head, this makes the node the
// first entry.
void alLink(ALLink* ln, ALLink* to) {
    ln->next = to->next;
    ln->prev = to;
    if (to->next) to->next->prev = ln;
    to->next = ln;
}

// The node keeps its own stale pointers; the callers here relink it at once, which overwrites
// both.
void alUnlink(ALLink* ln) {
    if (ln->next) ln->next->prev = ln->prev;
    if (ln->prev) ln->prev->next = ln->next;
}

// The source comes first, the reverse of memcpy.
void alCopy(void* src, void* dest, s32 len) {
    const u8* s = static_cast<const u8*>(src);
    u8* d = static_cast<u8*>(dest);
    for (s32 i = 0; i < len; i++) d[i] = s[i];
}

void alFilterNew(ALFilter* f, ALFilterPull* pull, ALFilterParam* param, s32 type) {
    f->source = nullptr;
    f->handler = CodeAddr<ALFilterPull>::fromHost(pull);
    f->setParam = CodeAddr<ALFilterParam>::fromHost(param);
    f->inp = 0;
    f->outp = 0;
    f->type = type;
}

void alInit(ALGlobals* glob, ALSynConfig* c) {
    // A second call while a synthesizer is running changes nothing, and its configuration is
    // ignored.
    if (alGlobals) return;
    alGlobals = glob;
    // The heap may already have refused requests before this, so the count is compared with its
    // earlier value and not with zero.
    s32 refused = c->heap->count;
    alSynNew(&glob->drvr, c);
    // A synthesizer the heap could not hold whole is given up: no frames.
    if (c->heap->count != refused) alGlobals = nullptr;
}

void alClose(ALGlobals* glob) {
    (void)glob;
    if (!alGlobals) return;
    alSynDelete(&alGlobals->drvr);
    alGlobals = nullptr;
}

// Without a client alAudioFrame writes no commands. The heap blocks are not given back.
void alSynDelete(ALSynth* drvr) { drvr->head = nullptr; }

// Builds the chain that each frame is pulled through: output filter, main bus, optional effect,
// auxiliary bus, then per voice the envelope mixer, resampler and decoder. The early returns leave
// it half built, which alInit detects by the heap's refusal count.
void alSynNew(ALSynth* drvr, ALSynConfig* c) {
    ALHeap* hp = c->heap;
    drvr->head = nullptr;
    drvr->numPVoices = c->maxPVoices;
    drvr->curSamples = 0;
    drvr->paramSamples = 0;
    drvr->outputRate = c->outputRate;
    drvr->maxOutSamples = 160;
    drvr->dma = c->dmaproc;

    ALSave* save = static_cast<ALSave*>(alHeapAlloc(hp, 1, sizeof(ALSave)));
    // One block holds the auxiliary bus with the effect directly behind it; the effect's address
    // is computed from that below.
    u8* auxBlock = static_cast<u8*>(alHeapAlloc(hp, 1, sizeof(ALAuxBus) + sizeof(ALFx)));
    // Four bytes per entry, because the source arrays hold 32-bit game pointers.
    void* auxSources = alHeapAlloc(hp, c->maxPVoices, 4);
    ALMainBus* main = static_cast<ALMainBus*>(alHeapAlloc(hp, 1, sizeof(ALMainBus)));
    void* mainSources = alHeapAlloc(hp, c->maxPVoices, 4);
    if (!save || !auxBlock || !auxSources || !main || !mainSources) return;
    alSaveNew(save);
    drvr->outputFilter = save;

    ALAuxBus* aux = reinterpret_cast<ALAuxBus*>(auxBlock);
    drvr->auxBus = aux;
    drvr->maxAuxBusses = 1;
    alAuxBusNew(aux, auxSources, c->maxPVoices);

    drvr->mainBus = main;
    alMainBusNew(main, mainSources, c->maxPVoices);

    // With an effect the auxiliary bus feeds it and it feeds the main bus; otherwise the auxiliary
    // bus is a source of the main bus itself.
    if (c->fxType != 0) {
        ALFx* fx = reinterpret_cast<ALFx*>(auxBlock + sizeof(ALAuxBus));
        alFxNew(fx, c, hp);
        fx->filter.setParam(&fx->filter, AL_FILTER_SET_SOURCE, aux);
        main->filter.setParam(&main->filter, AL_FILTER_ADD_SOURCE, fx);
    } else {
        main->filter.setParam(&main->filter, AL_FILTER_ADD_SOURCE, aux);
    }

    drvr->pFreeList.next = drvr->pFreeList.prev = nullptr;
    drvr->pAllocList.next = drvr->pAllocList.prev = nullptr;
    drvr->pLameList.next = drvr->pLameList.prev = nullptr;
    PVoice* pvoices = static_cast<PVoice*>(alHeapAlloc(hp, c->maxPVoices, sizeof(PVoice)));
    if (!pvoices) return;
    ALDMANew* dmaNew = c->dmaproc.fn();
    for (s32 i = 0; i < c->maxPVoices; i++) {
        PVoice* pv = &pvoices[i];
        alLink(&pv->node, &drvr->pFreeList);
        pv->vvoice = nullptr;
        alLoadNew(&pv->decoder, dmaNew, hp);
        // The decoder starts the chain and has no source: alLoadParam ignores this code.
        alLoadParam(&pv->decoder.filter, AL_FILTER_SET_SOURCE, nullptr);
        alResampleNew(&pv->resampler, hp);
        alResampleParam(&pv->resampler.filter, AL_FILTER_SET_SOURCE, &pv->decoder);
        alEnvmixerNew(&pv->envmixer, hp);
        alEnvmixerParam(&pv->envmixer.filter, AL_FILTER_SET_SOURCE, &pv->resampler);
        // The bus was given room for maxPVoices sources, so each voice finds a place.
        aux->filter.setParam(&aux->filter, AL_FILTER_ADD_SOURCE, &pv->envmixer);
        // Updates enter a voice through its envelope mixer, which passes on what it does not
        // handle itself.
        pv->channelKnob = &pv->envmixer.filter;
        pv->offset = 0;
    }
    save->filter.setParam(&save->filter, AL_FILTER_SET_SOURCE, main);

    drvr->paramList = nullptr;
    for (s32 i = 0; i < c->maxUpdates; i++) {
        ALParam* u = static_cast<ALParam*>(alHeapAlloc(hp, 1, sizeof(ALParam)));
        if (!u) return;
        u->next = drvr->paramList;
        drvr->paramList = u;
    }
    drvr->heap = hp;
}

void alSynAddPlayer(ALSynth* drvr, ALPlayer* client) {
    // The console masked interrupts here; the host's N64 threads never preempt this.
    client->samplesLeft = drvr->curSamples;
    client->next = drvr->head;
    drvr->head = client;
}

ALParam* __allocParam(void) {
    ALSynth* drvr = driver();
    ALParam* u = drvr->paramList;
    // Only next is cleared. The other fields keep the values of their last use, so the caller must
    // fill those its update type reads.
    if (u) {
        drvr->paramList = u->next;
        u->next = nullptr;
    }
    return u;
}

void __freeParam(ALParam* param) {
    ALSynth* drvr = driver();
    // This overwrites next, so a record must be off its mixer's list before it comes here.
    param->next = drvr->paramList;
    drvr->paramList = param;
}

// Takes the voice off whichever list it is on. It waits on the lame list until _collectPVoices
// runs at the end of the frame.
void _freePVoice(ALSynth* drvr, PVoice* pv) {
    alUnlink(&pv->node);
    alLink(&pv->node, &drvr->pLameList);
}

void _collectPVoices(ALSynth* drvr) {
    ALLink* dl;
    while ((dl = drvr->pLameList.next) != nullptr) {
        alUnlink(dl);
        alLink(dl, &drvr->pFreeList);
    }
}

// Returns 1 with a physical voice bound, or 0 with voice->pvoice null, in which case the other
// voice operations do nothing.
s32 alSynAllocVoice(ALSynth* drvr, ALVoice* voice, ALVoiceConfig* vc) {
    voice->priority = vc->priority;
    voice->unityPitch = vc->unityPitch;
    voice->table = nullptr;
    voice->fxBus = vc->fxBus;
    voice->state = 0;
    voice->pvoice = nullptr;
    PVoice* pv = nullptr;
    s32 stolen = _allocatePVoice(drvr, &pv, vc->priority);
    if (!pv) return 0;
    if (stolen) {
        // The old sound fades out over 448 samples and stops at 512; the new
        // owner's updates wait for that.
        pv->offset = 512;
        // The old owner loses its voice here, so its later calls no longer reach a sound that
        // belongs to someone else.
        pv->vvoice->pvoice = nullptr;
        ALParam* u = __allocParam();
        if (u) {
            u->delta = drvr->paramSamples;
            u->type = AL_FILTER_SET_VOLUME;
            u->data = 0;
            // The ramp length: 512 - 64 = 448 samples.
            u->moredata = u32(pv->offset - 64);
            pv->channelKnob->setParam(pv->channelKnob, AL_FILTER_ADD_UPDATE, u);
        }
        u = __allocParam();
        if (u) {
            // Queued after the fade and dated later, since the mixer applies its list strictly in
            // order.
            u->delta = alSampleAdd(drvr->paramSamples, pv->offset);
            u->type = AL_FILTER_STOP_VOICE;
            pv->channelKnob->setParam(pv->channelKnob, AL_FILTER_ADD_UPDATE, u);
        }
    } else {
        pv->offset = 0;
    }
    pv->vvoice = voice;
    voice->pvoice = pv;
    return 1;
}

void alSynStartVoice(ALSynth* drvr, ALVoice* v, ALWaveTable* table) {
    (void)drvr;
    // The table travels as a 32-bit address. The unity flag goes with it so that the mixer can set
    // it on the resampler before the start.
    if (v->pvoice) queueUpdate(v->pvoice, AL_FILTER_START_VOICE, GamePtr<void>::toAddr(table), 0, v->unityPitch);
}

void alSynStopVoice(ALSynth* drvr, ALVoice* v) {
    (void)drvr;
    if (v->pvoice) queueUpdate(v->pvoice, AL_FILTER_STOP_VOICE, 0, 0, 0);
}

void alSynSetPitch(ALSynth* drvr, ALVoice* v, f32 pitch) {
    (void)drvr;
    u32 bits;
    // The float's bits are carried unchanged in the integer field; alResampleParam turns them
    // back.
    memcpy(&bits, &pitch, 4);
    if (v->pvoice) queueUpdate(v->pvoice, AL_FILTER_SET_PITCH, bits, 0, 0);
}

void alSynSetVol(ALSynth* drvr, ALVoice* v, s16 vol, s32 us) {
    // The volume is sign-extended into data and the ramp time goes into moredata as a multiple of
    // 16 samples.
    if (v->pvoice) queueUpdate(v->pvoice, AL_FILTER_SET_VOLUME, u32(s32(vol)), u32(_timeToSamples(drvr, us)), 0);
}

void alSynSetPan(ALSynth* drvr, ALVoice* v, u8 pan) {
    (void)drvr;
    // The expected range is 0 to 127, because the mixer looks up its table at pan and at 127 -
    // pan.
    if (v->pvoice) queueUpdate(v->pvoice, AL_FILTER_SET_PAN, pan, 0, 0);
}

void alSynSetFXMix(ALSynth* drvr, ALVoice* v, u8 fxmix) {
    (void)drvr;
    if (v->pvoice) queueUpdate(v->pvoice, AL_FILTER_SET_FXAMT, fxmix, 0, 0);
}

namespace {
void logStallOnce(s32 us, s32 step) {
    static bool sLogged;
    if (sLogged) return;
    sLogged = true;
    Port_Log("audio: a player's next call came %d us (%d samples) ahead; it waits a frame", us, step);
}
}  // namespace

s32 _timeToSamplesNoRound(ALSynth* drvr, s32 us) { return usToSamples(drvr, us, kAlUsToSamples); }

// The mask rounds down to 16 samples: 447 becomes 432.
s32 _timeToSamples(ALSynth* drvr, s32 us) { return usToSamples(drvr, us, kAlUsToSamples16) & ~15; }

Acmd* alAudioFrame(Acmd* cmdList, s32* cmdLen, s16* outBuf, s32 outLen) {
    ALSynth* drvr = driver();
    if (!drvr->head) {
        *cmdLen = 0;
        return cmdList;
    }
    // Every client due inside this frame runs before any sample is made; its
    // updates take effect at its own time rounded down to 16 samples.
    ALPlayer* client;
    drvr->paramSamples = __nextSampleTime(drvr, &client);
    while (alSampleDiff(drvr->paramSamples, drvr->curSamples) < outLen) {
        // Handlers queue their updates at paramSamples, so it must be rounded before the call.
        drvr->paramSamples &= ~15;
        s32 us = client->handler(client);
        s32 step = _timeToSamplesNoRound(drvr, us);
        // A client whose time does not move on (a zero or negative interval,
        // or conversion constants the cart lacks) would be called for ever
        // and the audio thread never finish its frame: it waits until the
        // next frame instead.
        if (step <= 0) {
            logStallOnce(us, step);
            // Moves the client to the end of this frame: at curSamples 1000 with outLen 320, a
            // client due at 1000 gets a step of 320.
            step = alSampleDiff(alSampleAdd(drvr->curSamples, outLen), client->samplesLeft);
            if (step <= 0) step = outLen;
        }
        // Added to the client's own unrounded time, so that rounding to 16 samples does not build
        // up from call to call.
        client->samplesLeft = alSampleAdd(client->samplesLeft, step);
        drvr->paramSamples = __nextSampleTime(drvr, &client);
    }
    drvr->paramSamples &= ~15;

    Acmd* p = cmdList;
    ALSave* out = drvr->outputFilter;
    while (outLen > 0) {
        // A frame of 400 samples is built as chunks of 160, 160 and 80, since the sample memory
        // buffers are reused for each chunk.
        s32 n = outLen < drvr->maxOutSamples ? outLen : drvr->maxOutSamples;
        aSegment(p++);
        out->filter.setParam(&out->filter, AL_FILTER_SET_DRAM, outBuf);
        s16 tmp = 0;
        p = out->filter.handler(&out->filter, &tmp, n, drvr->curSamples, p);
        drvr->curSamples = alSampleAdd(drvr->curSamples, n);
        outLen -= n;
        // Two 16-bit values, left and right, for each sample.
        outBuf += 2 * n;
    }
    *cmdLen = s32(p - cmdList);
    // Runs after the last chunk, because the pulls above are what put freed voices on the lame
    // list.
    _collectPVoices(drvr);
    return p;
}
