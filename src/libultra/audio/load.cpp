// The sample load filter: asked for n samples of the voice's wave table, it
// writes the commands that fetch the ADPCM or raw data into sample memory,
// decode it and follow the sample's loop. Past the sample's end it gives
// silence, never bytes beyond `len`.
#include "src/libultra/audio/abi.h"

namespace {

// The address returned need not be aligned; callers load from the 8-byte boundary below it and
// skip the low three bits.
s32 callDma(ALLoadFilter* f, s32 addr, s32 len) { return f->dma(addr, len, f->dmaState.get()); }

// One decode of tsam samples from nbytes of compressed data; the decoder's
// output starts with 16 history samples.
Acmd* _decodeChunk(Acmd* p, ALLoadFilter* f, s32 tsam, s32 nbytes, s16 outp, s16 inp, u32 flags) {
    s32 dramLoc = 0;  // nothing loaded: the input starts where it is
    if (nbytes > 0) {
        dramLoc = callDma(f, f->memin, nbytes);
        // The load covers whole 8-byte units with room for the misaligned start: 90 bytes at an
        // address ending in 2 give (92 & ~7) + 8 = 96.
        aSetBuffer(p++, 0, u32(inp), 0, u32(((nbytes + (dramLoc & 7)) & ~7) + 8));
        aLoadBuffer(p++, u32(dramLoc) & ~7u);
    }
    if (flags & A_LOOP) aSetLoop(p++, f->lstate.get());
    // The input begins behind the alignment bytes, and the count is in bytes of output, two per
    // sample.
    aSetBuffer(p++, 0, u32(inp + (dramLoc & 7)), u32(outp), u32(tsam << 1));
    aADPCMdec(p++, flags, f->state.get());
    // Callers pass this field as the command's init flag, so only the first decode after a reset
    // starts with fresh history.
    f->first = 0;
    return p;
}

}  // namespace

void alLoadNew(ALLoadFilter* f, ALDMANew* dmaNew, ALHeap* hp) {
    alFilterNew(&f->filter, alAdpcmPull, alLoadParam, 0);
    f->state = static_cast<u8*>(alHeapAlloc(hp, 1, 32));
    f->lstate = static_cast<u8*>(alHeapAlloc(hp, 1, 32));
    // The maker fills in dmaState, which callDma then hands back with each request.
    f->dma = CodeAddr<ALDMAproc>::fromAddr(dmaNew(&f->dmaState));
    f->lastsam = 0;
    f->first = 1;
    f->memin = 0;
}

s32 alLoadParam(ALFilter* filter, s32 code, void* param) {
    ALLoadFilter* f = reinterpret_cast<ALLoadFilter*>(filter);
    switch (code) {
    // Rewinds to the start of the current table. The loop count is read again because countWrap
    // uses it up; the loop's start and end are still valid.
    case AL_FILTER_RESET:
        f->lastsam = 0;
        f->first = 1;
        f->sample = 0;
        if (ALWaveTable* t = f->table) {
            f->memin = s32(t->base);
            if (t->type == AL_ADPCM_WAVE) {
                if (ALADPCMloop* l = static_cast<ALADPCMloop*>(t->loop.get())) f->loop.count = u32(l->count);
            } else if (t->type == AL_RAW16_WAVE) {
                if (ALRawLoop* l = static_cast<ALRawLoop*>(t->loop.get())) f->loop.count = l->count;
            }
        }
        break;
    // Selects the pull routine by the table's type. lastsam and first are not touched here: they
    // come from alLoadNew or the last reset.
    case AL_FILTER_SET_WAVETABLE: {
        ALWaveTable* t = static_cast<ALWaveTable*>(param);
        f->table = t;
        f->memin = s32(t->base);
        f->sample = 0;
        if (t->type == AL_ADPCM_WAVE) {
            f->filter.handler = CodeAddr<ALFilterPull>::fromHost(alAdpcmPull);
            // A frame is 9 bytes, so 100 becomes 99. This changes the table itself, but doing it
            // again has no further effect.
            t->len = (t->len / 9) * 9;  // whole frames only
            ALADPCMBook* b = t->book;
            // Size in bytes: order 2 with 4 predictors gives 128.
            f->bookSize = b->order * b->npredictors * 16;
            if (ALADPCMloop* l = static_cast<ALADPCMloop*>(t->loop.get())) {
                f->loop.start = u32(l->start);
                f->loop.end = u32(l->end);
                f->loop.count = u32(l->count);
                // The decoder's history at the loop start, needed because a wrap jumps into the
                // middle of the stream.
                alCopy(l->state, f->lstate.get(), 32);
            } else {
                // A count of 0 keeps the pulls out of their loop branch.
                f->loop.start = f->loop.end = f->loop.count = 0;
            }
        } else if (t->type == AL_RAW16_WAVE) {
            f->filter.handler = CodeAddr<ALFilterPull>::fromHost(alRaw16Pull);
            if (ALRawLoop* l = static_cast<ALRawLoop*>(t->loop.get())) {
                f->loop.start = l->start;
                f->loop.end = l->end;
                f->loop.count = l->count;
            } else {
                f->loop.start = f->loop.end = f->loop.count = 0;
            }
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// A loop count of -1 plays forever; others count down per wrap, never below 0.
static void countWrap(ALRawLoop& l) {
    // Once the count reaches 0, later pulls take the plain path and run on to the sample's end.
    if (l.count != 0 && l.count != 0xFFFFFFFFu) l.count--;
}

// Between calls, memin is the next compressed byte to fetch and lastsam the number of samples
// already used from the last decoded frame, 0 when none of it is left over. On return *outp points
// at the first wanted sample.
Acmd* alAdpcmPull(ALFilter* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    (void)sampleOffset;
    ALLoadFilter* f = reinterpret_cast<ALLoadFilter*>(filter);
    if (outCount == 0) return p;
    ALWaveTable* t = f->table;
    aLoadADPCM(p++, u32(f->bookSize), t->book->book);

    // Ending exactly on the loop end does not wrap yet; the next pull then begins with nSam = 0.
    if (s64(f->sample) + outCount > s64(f->loop.end) && f->loop.count != 0) {
        s32 nSam = s32(f->loop.end) - f->sample;
        // The 16 - lastsam samples left from the last frame return as history and need no
        // decoding: with lastsam 5 and nSam 40, 29 samples are decoded from 2 frames, 18 bytes.
        s32 tsam = f->lastsam ? nSam + f->lastsam - 16 : nSam;
        if (tsam < 0) tsam = 0;
        s32 nframes = (tsam + 15) >> 4;
        p = _decodeChunk(p, f, tsam, nframes * 9, *outp, 0, u32(f->first));
        *outp += f->lastsam ? s16(f->lastsam << 1) : 32;
        s32 start = *outp;
        // Where the samples after the wrap must go so that the output is continuous.
        s32 dst = start + (nSam << 1);
        s32 frames = nframes;
        f->lastsam = s32(f->loop.start & 15);
        // Points at the frame after the one holding the loop start, whose samples come from the
        // saved loop state. A start of 40 lies in frame 2, so lastsam is 8 and memin is base + 27.
        f->memin = s32(t->base + 9 * (f->loop.start >> 4) + 9);
        f->sample = s32(f->loop.start);
        while (nSam < outCount) {
            countWrap(f->loop);
            outCount -= nSam;
            s32 body = s32(f->loop.end - f->loop.start);
            // A loop shorter than the request is played several times, one pass of this block for
            // each.
            nSam = outCount < body ? outCount : body;
            tsam = f->lastsam + nSam - 16;
            if (tsam < 0) tsam = 0;
            // Each pass decodes to a 32-byte boundary of its own: start 10 with 2 frames gives
            // 106, rounded down to 96.
            s32 op = (start + 32 * frames + 32) & ~31;
            frames = (tsam + 15) >> 4;
            p = _decodeChunk(p, f, tsam, frames * 9, s16(op), 0, u32(f->first) | A_LOOP);
            // Moves the wanted samples up against the earlier ones, leaving out the history before
            // the loop start.
            aDMEMMove(p++, u32(op + (f->lastsam << 1)), u32(dst), u32(nSam << 1));
            start = dst;
            dst += nSam << 1;
        }
        f->lastsam = (outCount + f->lastsam) & 15;
        // outCount is now only what the last pass took, counted from the loop start.
        f->sample += outCount;
        f->memin += 9 * frames;
        return p;
    }

    s32 tsam = f->lastsam ? outCount - 16 + f->lastsam : outCount;
    // A request covered by the leftover samples makes tsam zero or negative; the floor of 15 then
    // gives 0 frames.
    s32 nframes = (tsam + 15 > 15 ? tsam + 15 : 15) >> 4;
    s32 nbytes = 9 * nframes;
    s32 nAvail = nframes * 16 + (f->lastsam ? 16 - f->lastsam : 0);
    // Bytes this request would read past the end. With 45 bytes left and 160 samples wanted from a
    // frame boundary, nbytes is 90, overflow 45 and nOver 80: 80 samples are decoded and 80
    // cleared.
    s32 overflow = f->memin + nbytes - s32(t->base + u32(t->len));
    if (overflow < 0) overflow = 0;
    s32 nOver = (overflow / 9) * 16;
    // memin goes on growing past the end, so the excess can be larger than this request.
    if (nOver > nAvail) nOver = nAvail;
    s32 startZero;
    if ((nOver & ~15) < outCount) {
        p = _decodeChunk(p, f, nframes * 16 - nOver, nbytes - overflow, *outp, 0, u32(f->first));
        *outp += f->lastsam ? s16(f->lastsam << 1) : 32;
        f->lastsam = (outCount + f->lastsam) & 15;
        f->sample += outCount;
        // Advances by the full request even when less was read, so that the next pull finds itself
        // past the end and gives silence.
        f->memin += nbytes;
        if (nOver == 0) return p;
        f->lastsam = 0;
        startZero = (nAvail - nOver) << 1;
    } else {
        f->lastsam = 0;
        f->memin += nbytes;
        startZero = 0;
        if (nOver == 0) return p;
    }
    aClearBuffer(p++, u32(*outp + startZero), u32(nOver << 1));
    return p;
}

Acmd* alRaw16Pull(ALFilter* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    (void)sampleOffset;
    ALLoadFilter* f = reinterpret_cast<ALLoadFilter*>(filter);
    if (outCount == 0) return p;
    ALWaveTable* t = f->table;

    if (s64(f->sample) + outCount > s64(f->loop.end) && f->loop.count != 0) {
        s32 nSam = s32(f->loop.end) - f->sample;
        // Nothing is loaded when the previous pull stopped exactly at the loop end.
        if (nSam > 0) {
            s32 dramLoc = callDma(f, f->memin, nSam << 1);
            aSetBuffer(p++, 0, u32(*outp), 0, u32((((nSam << 1) + (dramLoc & 7)) & ~7) + 8));
            aLoadBuffer(p++, u32(dramLoc) & ~7u);
            *outp += s16(dramLoc & 7);
        }
        // Raw samples are two bytes each, so the loop start converts directly to an address.
        f->memin = s32(t->base + 2 * f->loop.start);
        f->sample = s32(f->loop.start);
        s32 bEnd = *outp;
        while (nSam < outCount) {
            countWrap(f->loop);
            outCount -= nSam;
            s32 body = s32(f->loop.end - f->loop.start);
            s32 n = outCount < body ? outCount : body;
            s32 dramLoc = callDma(f, f->memin, n << 1);
            bEnd += nSam << 1;
            s32 a = dramLoc & 7;
            // Loads go to an 8-byte boundary. With bEnd at 20 and data misaligned by 2, the load
            // goes to 24, the samples begin at 26 and are then moved down to 20.
            s32 pad = (bEnd & 7) ? 8 - (bEnd & 7) : 0;
            aSetBuffer(p++, 0, u32(bEnd + pad), 0, u32((((n << 1) + a) & ~7) + 8));
            aLoadBuffer(p++, u32(dramLoc - a));
            if (pad || a) aDMEMMove(p++, u32(bEnd + a + pad), u32(bEnd), u32(n << 1));
            nSam = n;
        }
        f->sample = s32(f->loop.start) + outCount;
        f->memin += 2 * outCount;
        return p;
    }

    s32 nbytes = outCount << 1;
    s32 overflow = f->memin + nbytes - s32(t->base) - t->len;
    if (overflow < 0) overflow = 0;
    s32 nOver = nbytes < overflow ? nbytes : overflow;
    s32 keep = nbytes - nOver;
    // False once the whole request lies past the end: no transfer is made and the output is all
    // zeros.
    if (overflow < nbytes) {
        s32 dramLoc = callDma(f, f->memin, keep);
        aSetBuffer(p++, 0, u32(*outp), 0, u32(((keep + (dramLoc & 7)) & ~7) + 8));
        aLoadBuffer(p++, u32(dramLoc) & ~7u);
        *outp += s16(dramLoc & 7);
        f->sample += outCount;
    }
    f->memin += nbytes;
    if (nOver) aClearBuffer(p++, u32(*outp + keep), u32(nOver));
    return p;
}
