// The sound driver: start-up of the sequencer and the synthesizer, effect and
// music starts on the 24 voices (effects steal by priority, music never), and
// the per-handle steering of a started sound.
#include <cstring>

#include "game/audio/audiomgr.h"
#include "game/audio/sound.h"
#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "port/src/ram.h"

namespace {

// The two constants name the same point, once in RAM and once on the cart, so an address a in the
// block is read at kBlock2Rom + (a - kBlock2Ram). Change them together.
constexpr u32 kBlock2Ram = 0x80134280u;
constexpr u32 kBlock2Rom = 0xBF790u;

// Null until Audio_Start has finished, and after a start that failed; callers test for that before
// they touch a voice.
Voice* voices() { return gVoices; }

// A nonzero soundId marks an effect, 0 marks music. A freshly reset voice also holds 0 and so
// counts as music here, which is why Sound_CountPlaying tests stream as well.
bool inMask(const Voice* v, s32 mask) { return (v->soundId ? mask & kMaskEffects : mask & kMaskMusic) != 0; }

// The id's stealing priority. The words of ids past the first boot block lie
// in the second, where slot jumps cover some of them: they come from the cart.
s32 tablePriority(s32 id) {
    u32 addr = gSoundPriorityTable.addr + 4 * u32(id);
    if (addr < kBlock2Ram) return gSoundPriorityTable.get()[id];
    u32 word = 0;
    osPiReadIo(kBlock2Rom + (addr - kBlock2Ram), &word);
    return s32(word);
}

// The id's stream, or null for an id or a stream the driver cannot play.
u8* streamOf(s32 id) {
    // Id 0 is refused because soundId 0 is the mark of a music voice.
    if (id < 1 || id >= kSoundIds || !gSoundStreamTable) return nullptr;
    u32 a = u32(gSoundStreamTable.get()[id]);
    if (!Port_InRam(a, 1)) return nullptr;
    return reinterpret_cast<u8*>(uintptr_t(a));
}

bool sLoggedId;

}  // namespace

void Mem_Fill(u8* p, s32 value, s32 n) {
    for (s32 i = 0; i < n; i++) p[i] = u8(value);
}

// Null before a successful start. The index is not checked, so i must lie in 0 to kNumVoices - 1.
Voice* Sound_Voice(s32 i) { return voices() ? &voices()[i] : nullptr; }

s32 Audio_InitSynth(const AudioConfig* c) { return Audio_Start(c, 1); }

// Returns the bytes of the audio heap in use, on failure too, so the result does not tell whether
// the start worked; a null gVoices does. The voice array is published only at the end, and until
// then starts return 0 and the tick does nothing.
s32 Audio_Start(const AudioConfig* c, s32 createThread) {
    gSoundDriverFlags = u32(c->flags);
    gNumVoices = c->numVoices;
    gSoundStreamTable = c->streams;
    gSoundPriorityTable = c->priorities;
    gCurrentBank = c->bank;
    gDefaultBank = c->bank;
    // Type 0 is PAL with 50 fields a second. The period is the same frame in microseconds, 1000000
    // / 50 = 20000 or 1000000 / 60 = 16666, and serves as the volume ramp time and as the tick's
    // interval.
    gSeqFps = osTvType == 0 ? 50 : 60;
    gSeqFramePeriod = osTvType == 0 ? 20000 : 16666;
    // Cleared before the heap is wiped, since pointers left by an earlier start would lead into
    // memory that is about to be reused.
    gVoices = nullptr;
    gSynVoices = nullptr;

    Mem_Fill(c->heapBase, 0, c->heapSize);
    alHeapInit(&gAudioHeap, c->heapBase, c->heapSize);
    ALVoice* syn = static_cast<ALVoice*>(alHeapAlloc(&gAudioHeap, kNumVoices, sizeof(ALVoice)));
    Voice* vs = static_cast<Voice*>(alHeapAlloc(&gAudioHeap, kNumVoices, sizeof(Voice)));
    if (!syn || !vs) {
        Port_Log("audio: the audio heap of %d bytes cannot hold the voices; the game is silent", c->heapSize);
        return s32(gAudioHeap.cur.addr - gAudioHeap.base.addr);
    }
    Sound_RelocateBank(c->bank, c->sampleBase);

    ALSynConfig sc;
    memset(&sc, 0, sizeof sc);
    // As many physical voices as virtual ones, so the synthesizer itself has no need to take a
    // voice from one sound for another; the choice stays with this driver.
    sc.maxVVoices = c->numVoices;
    sc.maxPVoices = c->numVoices;
    sc.maxUpdates = c->maxUpdates;
    sc.heap = &gAudioHeap;
    sc.fxType = 2;
    amConfig amc;
    amc.outputRate = u32(c->outputRate);
    amc.framesPerField = u32(c->framesPerField);
    amc.maxACMDSize = u32(c->acmdSize);
    if (!amCreate(static_cast<OSSched*>(c->sched.get()), &sc, c->priority, &amc, c->dmaBuffers, c->dmaBufSize,
                  gSeqFps, createThread)) {
        // Without a synthesizer the driver finds no voice, as before start-up.
        Port_Log("audio: the audio heap of %d bytes cannot hold the synthesizer; the game is silent", c->heapSize);
        return s32(gAudioHeap.cur.addr - gAudioHeap.base.addr);
    }

    // Full scale: Seq_UpdateVolPan multiplies by this and shifts right by 15, so 0x7FFF leaves a
    // volume almost unchanged.
    gFxMasterVolume = 0x7FFF;
    gMusicMasterVolume = 0x7FFF;
    // Handles begin at 1 because 0 means "nothing started" in the start functions and "no sound"
    // in forHandle.
    gNextSoundHandle = 1;
    // Must not be 0: Audio_RandRange only shifts the seed and feeds back one of its own bits, so a
    // zero seed would stay zero.
    gAudioSeed = 0x12345678u;

    // The synthesizer calls this player's handler to run the sequencer. It can be added before the
    // voices are published because Audio_UpdateVoices skips its loop while gVoices is null.
    gSeqPlayer.next = nullptr;
    gSeqPlayer.clientData = &gSeqPlayer;
    gSeqPlayer.handler = CodeAddr<ALVoiceHandler>::fromHost(Audio_UpdateVoices);
    alSynAddPlayer(&gSynth.drvr, &gSeqPlayer);

    gSynVoices = syn;
    for (s32 i = 0; i < kNumVoices; i++) {
        // Set before the reset, because Seq_ResetVoice carries synthOn over instead of clearing
        // it. The reset also divides by gSeqFps and copies gCurrentBank, so both must be set by
        // now.
        vs[i].synthOn = 0;
        Seq_ResetVoice(&vs[i]);
        ALVoiceConfig vc;
        vc.priority = s16(c->priority);
        vc.fxBus = 0;
        vc.unityPitch = 0;
        vc.pad = 0;
        alSynAllocVoice(&gSynth.drvr, &syn[i], &vc);
    }
    // Published last, when each record is reset and has its synthesizer voice.
    gVoices = vs;
    return s32(gAudioHeap.cur.addr - gAudioHeap.base.addr);
}

// Starts id on v whatever v was playing; the caller has checked that the id has a stream. An old
// wave is not stopped here: synthOn survives the reset, and the first note then ramps that wave
// down before the new one starts.
s32 Sound_StartVoice(Voice* v, s32 id, s32 volume, s32 pan, s32 priority) {
    u8* stream = streamOf(id);
    Seq_ResetVoice(v);
    v->soundId = s16(id);
    v->volume = s16(volume);
    v->panScale = s16(pan);
    s32 h = gNextSoundHandle++;
    v->handle = h;
    v->priority = priority;
    v->trackStart = stream;
    v->stream = stream;  // last: it marks the voice busy for the tick
    return h;
}

// Picks a voice in three steps: the one already holding this id if unique is set, then a free one,
// then the effect with the lowest priority. Returns the new handle, or 0 when nothing was started.
s32 Sound_AllocVoice(s32 id, s32 volume, s32 pan, s32 unique, s32 priority) {
    Voice* vs = voices();
    if (!vs) return 0;
    if (!streamOf(id)) {
        if (!sLoggedId) {
            sLoggedId = true;
            Port_Log("audio: sound %d has no stream to play (ids 1 to %d)", id, kSoundIds - 1);
        }
        return 0;
    }
    // -1 asks for the id's own priority from the table.
    if (priority == -1) priority = tablePriority(id);
    // The restart ignores priority. endStream leaves soundId in place, so a voice that has
    // finished this sound matches too.
    if (unique) {
        for (s32 i = 0; i < kNumVoices; i++)
            if (vs[i].soundId == id) return Sound_StartVoice(&vs[i], id, volume, pan, priority);
    }
    // Music voices have soundId 0 and are passed over. Among equal priorities the first voice is
    // kept.
    Voice* lowest = nullptr;
    for (s32 i = 0; i < kNumVoices; i++) {
        Voice* v = &vs[i];
        if (!v->stream) return Sound_StartVoice(v, id, volume, pan, priority);
        if (v->soundId && (!lowest || v->priority < lowest->priority)) lowest = v;
    }
    // Only a strictly lower priority gives way. With all voices busy and the lowest effect at 3, a
    // request of 3 returns 0 and a request of 4 takes that voice.
    if (lowest && lowest->priority < priority) return Sound_StartVoice(lowest, id, volume, pan, priority);
    return 0;
}

// 128 is the neutral value for both volume and pan: the pan factor is applied as (pan * 128) >> 7,
// which changes nothing.
s32 Sound_PlayFindVoice(s32 id) { return Sound_AllocVoice(id, 128, 128, 0, -1); }

// Finds a voice for a music track and, unlike Sound_AllocVoice, has no refusal: a free voice, then
// an effect, then a voice of another sequence, then one already on this track. Needs the voice
// array to exist.
s32 Voice_FindFree(SeqHdr* h, s32 track) {
    Voice* vs = voices();
    for (s32 i = 0; i < kNumVoices; i++)
        if (!vs[i].stream) return i;
    // Music takes an effect's voice whatever its priority. The <= picks the last of equal
    // priorities, where Sound_AllocVoice picks the first.
    s32 best = -1;
    for (s32 i = 0; i < kNumVoices; i++)
        if (vs[i].soundId && (best < 0 || vs[i].priority <= vs[best].priority)) best = i;
    if (best >= 0) return best;
    for (s32 i = 0; i < kNumVoices; i++)
        if (vs[i].seq != h) return i;
    // By now every voice is busy with this same sequence, so the one that began on the same track
    // is replaced.
    u8* start = reinterpret_cast<u8*>(uintptr_t(u32(h->streams.get()[track])));
    for (s32 i = 0; i < kNumVoices; i++)
        if (vs[i].trackStart.get() == start) return i;
    return track % kNumVoices;
}

// Turns the header's offsets into addresses in place: with the buffer at 0x80200000, offset 0x40
// becomes 0x80200040. A second run would treat addresses as offsets and zero them, so
// Seq_StartVoices calls it only while the streams word is still small.
void Seq_Relocate(SeqHdr* h) {
    // Only what lies inside the sequence's buffer is relocated: a header word
    // or a table entry outside it becomes 0 (no table, no track).
    u32 base = GamePtr<SeqHdr>::toAddr(h);
    const u32 size = kMusicBufferSize;
    u32 n = h->trackCount < 0 ? 0 : u32(h->trackCount);
    GamePtr<s32>* words[] = {&h->streams, &h->volSeqs, &h->pitchSeqs};
    for (GamePtr<s32>* w : words) {
        u32 off = w->addr;
        // Written as a division so that a huge track count cannot overflow. With 40 bytes left
        // after off, 10 entries fit and a count of 11 drops the table.
        if (off && (off >= size || n > (size - off) / 4)) off = 0;
        w->addr = off ? base + off : 0;
        if (!off) continue;
        s32* t = w->get();
        for (u32 i = 0; i < n; i++) {
            u32 e = u32(t[i]);
            t[i] = e && e < size ? s32(base + e) : 0;
        }
    }
    u32 env = h->envelopes.addr;
    h->envelopes.addr = env && env < size ? base + env : 0;
    // Only the table's address is relocated. Its entries stay offsets from the header, and
    // Seq_CmdSetNoteMap adds the base when it reads one.
    u32 maps = h->noteMaps.addr;
    h->noteMaps.addr = maps && maps < size ? base + maps : 0;
}

namespace {
// The first of the three per-track tables of a relocated header that does not
// lie whole inside the sequence's buffer (its word 0, or pointing elsewhere),
// or null when all three do. A voice start reads each of them by track.
const char* misplacedTrackTable(const SeqHdr* h) {
    u32 base = GamePtr<SeqHdr>::toAddr(h);
    const u32 size = kMusicBufferSize;
    u32 n = h->trackCount < 0 ? 0 : u32(h->trackCount);
    const struct {
        u32 addr;
        const char* name;
    } tables[] = {{h->streams.addr, "track"}, {h->volSeqs.addr, "volume sub-sequence"},
                  {h->pitchSeqs.addr, "pitch sub-sequence"}};
    for (const auto& t : tables) {
        // For an address below base this subtraction wraps, so the next line tests t.addr against
        // base itself.
        u32 off = t.addr - base;
        if (!t.addr || t.addr < base || off >= size || n > (size - off) / 4) return t.name;
    }
    return nullptr;
}
}  // namespace

// Starts one voice per nonzero track and gives them all one handle, so a single call steers the
// whole sequence. Returns 0 if it is refused; a sequence whose tracks are all 0 still gets a
// handle, which no voice carries.
s32 Seq_StartVoices(SeqHdr* h) {
    Voice* vs = voices();
    if (!vs) return 0;
    // Compared unsigned: a relocated word (0x80...) is never taken for an offset.
    if (u32(h->streams.addr) < 1024) Seq_Relocate(h);
    if (const char* table = misplacedTrackTable(h)) {
        Port_Log("audio: the music sequence at 0x%08X is refused: its %s table word is 0 or points outside its "
                 "buffer; it is not played",
                 GamePtr<SeqHdr>::toAddr(h), table);
        return 0;
    }
    s32 handle = gNextSoundHandle++;
    for (s32 t = 0; t < h->trackCount; t++) {
        if (!h->streams.get()[t]) continue;
        Voice* v = &vs[Voice_FindFree(h, t)];
        Seq_ResetVoice(v);
        v->seq = h;
        // The start pointers stay fixed while the working ones advance; Seq_SetLoopPoints measures
        // its jumps from the starts.
        v->volSeq = v->volSeqStart = reinterpret_cast<u8*>(uintptr_t(u32(h->volSeqs.get()[t])));
        v->pitchSeq = v->pitchSeqStart = reinterpret_cast<u8*>(uintptr_t(u32(h->pitchSeqs.get()[t])));
        v->handle = handle;
        u8* stream = reinterpret_cast<u8*>(uintptr_t(u32(h->streams.get()[t])));
        v->trackStart = stream;
        // Set after the other fields, since a non-null stream is what makes the tick run the
        // voice.
        v->stream = stream;
    }
    return handle;
}

// The tick counts fadeLeft down and scales the volume by fadeLeft / fadeLength. With frames 30 the
// first tick plays at 29/30, and the tick that finds 0 clears the voice. The length is at least 1
// because it is a divisor.
void Sound_FadeOutAll(s32 mask, s32 frames) {
    Voice* vs = voices();
    if (!vs) return;
    for (s32 i = 0; i < kNumVoices; i++)
        if (inMask(&vs[i], mask)) {
            vs[i].fadeLeft = frames;
            vs[i].fadeLength = frames < 1 ? 1 : frames;
        }
}

s32 Sound_CountPlaying(s32 mask) {
    Voice* vs = voices();
    s32 n = 0;
    for (s32 i = 0; vs && i < kNumVoices; i++)
        if (vs[i].stream && inMask(&vs[i], mask)) n++;
    return n;
}

namespace {
// Applies f to every voice carrying the handle; the number changed.
template <typename F>
s32 forHandle(s32 handle, F f) {
    // Handle 0 matches nothing, as reset voices carry it. Streams are not tested, so a voice that
    // has ended but keeps its handle is still changed and counted.
    Voice* vs = voices();
    if (!handle || !vs) return 0;
    s32 n = 0;
    for (s32 i = 0; i < kNumVoices; i++)
        if (vs[i].handle == handle) {
            f(&vs[i]);
            n++;
        }
    return n;
}
}  // namespace

s32 Sound_FadeOut(s32 handle, s32 frames) {
    return forHandle(handle, [&](Voice* v) {
        v->fadeLeft = frames;
        v->fadeLength = frames < 1 ? 1 : frames;
    });
}
s32 Sound_SetVolume(s32 handle, s32 volume) {
    return forHandle(handle, [&](Voice* v) { v->volume = s16(volume); });
}
s32 Sound_SetPan(s32 handle, s32 pan) {
    return forHandle(handle, [&](Voice* v) {
        v->panScale = s16(pan);
        // Seq_UpdateVolPan looks for a change in v->pan and would not notice a new factor; 255
        // makes it send the pan again.
        v->lastPan = 255;
    });
}
s32 Sound_SetPitch(s32 handle, f32 semitones) {
    // The fine tune is added here because Seq_CmdSetFineTune takes the old one out of basePitch
    // before adding its own.
    return forHandle(handle, [&](Voice* v) { v->basePitch = semitones + v->fineTune; });
}
s32 Sound_SetTempoById(s32 handle, s32 scale) {
    // 128 is normal speed. With a base step of 409, scale 256 gives 818 and scale 64 gives 204.
    // The lower bound keeps the scale from reaching 0.
    s32 s = scale < 1 ? 1 : scale > 256 ? 256 : scale;
    return forHandle(handle, [&](Voice* v) {
        v->tempoScale = s16(s);
        v->tempoStep = s16((s * v->baseTempoStep) >> 7);
    });
}
s32 Sound_SetFxMixById(s32 handle, s32 send) {
    s32 s = send < 0 ? 0 : send > 127 ? 127 : send;
    return forHandle(handle, [&](Voice* v) {
        v->fxSend = u8(s);
        // Makes the next note send the effect mix again; a note already sounding keeps its old
        // mix.
        v->lastFx = 255;
    });
}
s32 Sound_CountVoices(s32 handle) {
    return forHandle(handle, [](Voice*) {});
}
// Takes the bank of the first voice with the handle; null for handle 0, before start-up or when no
// voice carries it.
SoundBank* Sound_GetBank(s32 handle) {
    SoundBank* b = nullptr;
    Voice* vs = voices();
    for (s32 i = 0; handle && vs && i < kNumVoices && !b; i++)
        if (vs[i].handle == handle) b = vs[i].bank;
    return b;
}

void Sound_SetMasterVolume(s32 mask, s32 value) {
    if (mask & kMaskEffects) gFxMasterVolume = s16(value);
    if (mask & kMaskMusic) gMusicMasterVolume = s16(value);
}

namespace {
// Runs a start with b as the current bank when b is relocated.
template <typename F>
s32 withBank(SoundBank* b, F f) {
    // The bank matters only while f runs, since Seq_ResetVoice copies it into each voice it
    // starts. Afterwards the default bank is set again, not whatever was current before.
    if (b && b->flags < 0) gCurrentBank = b;
    s32 h = f();
    gCurrentBank = gDefaultBank;
    return h;
}
}  // namespace

s32 Seq_StartWithBank(SoundBank* b, SeqHdr* h) {
    return withBank(b, [&] { return Seq_StartVoices(h); });
}
s32 Sound_PlayWithBank(SoundBank* b, s32 id) {
    return withBank(b, [&] { return Sound_PlayFindVoice(id); });
}
s32 Sound_AllocWithBank(SoundBank* b, s32 id, s32 volume, s32 pan, s32 unique, s32 priority) {
    return withBank(b, [&] { return Sound_AllocVoice(id, volume, pan, unique, priority); });
}
