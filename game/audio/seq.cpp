// The sequencer: the player tick that advances the 24 voices once per audio
// frame, the note part of the stream format, envelopes, sub-sequences and the
// per-frame pitch, volume and pan sent to the synthesizer; and the command
// handlers the cart's command table names.
#include <cstring>

#include "game/audio/sound.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/libc/convert.h"
#include "src/libultra/gu.h"
#include "src/main/boot.h"

// Code addresses from the cart, indexed by the low seven bits of an opcode. They are not called
// directly: Seq_HandlerOf turns them into the functions of this file.
GMOR_DECLARE_GLOBAL(u32[128], gSeqCmdTable);
GMOR_DECLARE_GLOBAL(f64, kSeqVibratoUpDivisor);
GMOR_DECLARE_GLOBAL(f64, kSeqVibratoDownDivisor);
GMOR_DECLARE_GLOBAL(f64, kSeqFineTuneDivisor);
GMOR_DECLARE_GLOBAL(f64, kSeqPitchSeqFactor);
GMOR_DECLARE_GLOBAL(f64, kSeqPitchFactor);
GMOR_DECLARE_GLOBAL(f64, kSeqPitchLimit);
GMOR_DECLARE_GLOBAL(f64, kSeqVibratoK);

namespace {

// Events (commands and notes) run by the voice being ticked.
s32 sEvents;
// One flag per opcode, so a bad opcode is logged once however often it is met.
bool sLoggedOpcode[128];
bool sLoggedCap;
bool sLoggedOutside;

// A table entry of the sequence's header, where it lies in RAM; else null.
u8* inRam(u8* p, u32 n) { return Port_InRam(GamePtr<u8>::toAddr(p), n) ? p : nullptr; }

ALSynth* synth() { return &gSynth.drvr; }
ALVoice* synVoice(s32 i) { return &gSynVoices.get()[i]; }

u8* readValue(u8* p, s32* out) {
    // Values to 127 take one byte, larger ones two with the top bit set on the first: 0x45 is 69,
    // and 0x81 0x10 is 0x110 = 272. The bytes 0xFF 0xFF give 0x7FFF, the length of a note without
    // end.
    s32 b = p[0];
    if (b & 0x80) {
        *out = (b & 0x7F) << 8 | p[1];
        return p + 2;
    }
    *out = b;
    return p + 1;
}

// Ends the voice's stream: it is free, and a sounding wave ramps out.
void endStream(Voice* v, s32 i) {
    // Only the stream is cleared; soundId and handle stay until the voice is reset for another
    // start.
    v->stream = nullptr;
    if (v->synthOn) {
        v->synthOn = 0;
        alSynSetVol(synth(), synVoice(i), 0, gSeqFramePeriod);
        alSynStopVoice(synth(), synVoice(i));
    }
}

// One sub-sequence entry: its value, and the ticks it holds.
u8* readSubEntry(u8* p, s32* value, s16* wait) {
    // Without the top bit the entry holds for one tick. With it, a wait of one or two bytes
    // follows, counted from 2: 0xC0 0x05 is value 64 for 7 ticks, and 0xC0 0x81 0x00 is value 64
    // for 258.
    s32 b = p[0];
    if (!(b & 0x80)) {
        *value = b;
        *wait = 1;
        return p + 1;
    }
    *value = b & 0x7F;
    s32 h = p[1];
    if (h & 0x80) {
        *wait = s16(((h & 0x7F) << 8 | p[2]) + 2);
        return p + 3;
    }
    *wait = s16(h + 2);
    return p + 2;
}

// Advances the volume sub-sequence to the voice's clock, one tick per 256 clock units, and reads
// the next entry when the wait runs out. Seq_ResetVoice sets the wait to 1 so that the first tick
// reads the first entry.
void Seq_AdvanceDelta(Voice* v) {
    while (v->volSeqClock < v->clock) {
        v->volSeqClock += 256;
        if (v->volSeqWait-- == 1) {
            s32 value;
            v->volSeq = readSubEntry(v->volSeq, &value, &v->volSeqWait);
            v->channelVolume = u8(value);
        }
    }
}

// The same walk for the pitch sub-sequence. Its values are centred on 64: with the reset scale of
// 0.03125, a value of 96 raises the pitch by 32 * 0.03125 = 1 semitone.
void Envelope_Step(Voice* v) {
    while (v->pitchSeqClock < v->clock) {
        v->pitchSeqClock += 256;
        if (v->pitchSeqWait-- == 1) {
            s32 value;
            v->pitchSeq = readSubEntry(v->pitchSeq, &value, &v->pitchSeqWait);
            v->pitchSeqValue = f32(value - 64);
            v->pitchSeqOffset = v->pitchSeqValue * v->pitchSeqScale;
        }
    }
}

f32 Voice_UpdateVibrato(Voice* v) {
    // Until the delay has passed the last value is held. The caller tests vibratoSpeed first,
    // since it is the divisor below.
    if (v->ticksSinceNote <= v->vibratoDelay) return v->vibratoValue;
    f64 phase = f64(s32(v->ticksSinceNote) - v->vibratoDelay) / v->vibratoSpeed * 2 * kSeqVibratoK;
    v->vibratoValue = gmor_sinf(f32(phase)) * v->vibratoDepth;
    return v->vibratoValue;
}

// The offset is a signed interval kept in a byte: every frame reads it back
// signed, or a downward trill would hold +254 semitones between its switches.
f32 Voice_UpdateTrill(Voice* v) {
    // Switches between no offset and the interval, holding the interval for trillOn calls and no
    // offset for trillOff. It counts audio frames, not tempo ticks.
    if (v->trillWait-- != 1) return f32(s8(v->trillCurrent));
    if (v->trillCurrent != 0) {
        v->trillCurrent = 0;
        v->trillWait = v->trillOff;
    } else {
        v->trillCurrent = u8(v->trillInterval);
        v->trillWait = v->trillOn;
    }
    return f32(s8(v->trillCurrent));
}

void Snd_StartAutoPan(Voice* v) {
    v->autoPanPhase = 0;
    v->autoPanClock = v->noteStart;
    // The pan moves down first when it starts at 64 or more, up when it starts below.
    v->autoPanDown = v->pan & 0x40;
}

// Adds autoPanSpeed once per tick in units of 1/64 pan step and keeps the remainder. From phase 0
// a speed of 32 moves one step every second tick; a speed of 100 moves one step and leaves 36. The
// direction turns at the ends, 0 and 127.
void Snd_UpdateAutoPan(Voice* v) {
    while (v->autoPanClock < v->clock) {
        v->autoPanClock += 256;
        s32 a = v->autoPanPhase + v->autoPanSpeed;
        if (a < 64) {
            v->autoPanPhase = u8(a);
            continue;
        }
        v->autoPanPhase = u8(a & 63);
        s32 steps = a >> 6;
        if (v->autoPanDown) {
            s32 p = v->pan - steps;
            if (p <= 0) {
                p = 0;
                v->autoPanDown = 0;
            }
            v->pan = u8(p);
        } else {
            s32 p = v->pan + steps;
            if (p > 127) {
                p = 127;
                v->autoPanDown = 1;
            }
            v->pan = u8(p);
        }
    }
}

void startRelease(Voice* v) {
    v->envStage = 4;
    // The release falls from the level reached so far, which may still be in the attack or decay.
    v->releaseLevel = v->envLevel;
    v->envWait = v->envStep;
}

void releaseStep(Voice* v, u32 t) {
    // Ticks since the release began, scaled to envelope steps: envScale is 1024 / envStep, and the
    // shift by 10 takes the 1024 out again. Since releaseRate is 1 / envRelease, a release of 15
    // from level 120 stands at 80 after 5 steps.
    s32 s = s32(((t - v->releaseAt) / 256 * u32(v->envScale)) >> 10);
    if (s < v->envRelease)
        v->envLevel = u8(v->releaseLevel - Math_TruncS32(f32(s) * v->releaseRate * f32(v->releaseLevel)));
    else {
        // Stage 5 is the finished envelope: level 0, and Env_Update changes nothing more.
        v->envStage = 5;
        v->envLevel = 0;
    }
}

// The command handlers by the code address the cart's table names.
struct HandlerRow {
    u32 addr;
    SeqCmd* fn;
};
#define SEQ_ROW(name) {GameAddr::name, name}
const HandlerRow kHandlers[] = {
    SEQ_ROW(Seq_CmdSetWave), SEQ_ROW(Seq_CmdGlideOn), SEQ_ROW(Seq_CmdGlideOff),
    SEQ_ROW(Seq_ReadEnvelope), SEQ_ROW(Seq_SetTempo),
    SEQ_ROW(Seq_CmdReleaseBeforeEnd), SEQ_ROW(Seq_CmdReleaseAfterStart), SEQ_ROW(Seq_CmdVibratoUp),
    SEQ_ROW(Seq_CmdVibratoDown), SEQ_ROW(Seq_CmdVibratoOff), SEQ_ROW(Seq_CmdSetNoteLength),
    SEQ_ROW(Seq_CmdNextNoteLength), SEQ_ROW(Seq_CmdSetTranspose), SEQ_ROW(Seq_CmdSkipTranspose),
    SEQ_ROW(Seq_CmdSetFineTune), SEQ_ROW(Seq_ReadEnvelopeCmd), SEQ_ROW(Seq_CmdNoEnvelope),
    SEQ_ROW(Seq_CmdUseEnvelope), SEQ_ROW(Seq_CmdLegatoOn), SEQ_ROW(Seq_CmdLegatoOff), SEQ_ROW(Seq_PushCall),
    SEQ_ROW(Voice_PopEnvelope), SEQ_ROW(Seq_CmdTrillOn), SEQ_ROW(Seq_CmdTrillOff), SEQ_ROW(Seq_CmdVelocityOn),
    SEQ_ROW(Seq_CmdVelocityOff), SEQ_ROW(Seq_CmdSetVelocity), SEQ_ROW(Seq_CmdSetPan), SEQ_ROW(Seq_CmdSkip2),
    SEQ_ROW(Seq_CmdSetNoteMap), SEQ_ROW(Seq_CmdNoteMapOff), SEQ_ROW(Seq_CmdSkip1), SEQ_ROW(Seq_SetLoopPoints),
    SEQ_ROW(Seq_CmdSetFxMix), SEQ_ROW(Seq_CmdRandomTranspose), SEQ_ROW(Seq_CmdRandomVolume),
    SEQ_ROW(Seq_CmdRandomPan), SEQ_ROW(Seq_CmdSetVolume), SEQ_ROW(Seq_CmdPlaySound),
    SEQ_ROW(Seq_CmdSetPitchSeqScale), SEQ_ROW(Seq_CmdSetAutoPan),
};
#undef SEQ_ROW
// Catches a row lost or added by accident; a command without a row would end each stream that uses
// it.
static_assert(sizeof kHandlers / sizeof kHandlers[0] == 41);

}  // namespace

void Seq_ResetLogs(void) {
    memset(sLoggedOpcode, 0, sizeof sLoggedOpcode);
    sLoggedCap = false;
    sLoggedOutside = false;
}

// Null for an address not in the list, on which Voice_RunCommands ends the stream.
SeqCmd* Seq_HandlerOf(u32 codeAddr) {
    for (const HandlerRow& r : kHandlers)
        if (r.addr == codeAddr) return r.fn;
    return nullptr;
}

// Puts a voice in its starting state: free, without a sound, sequence or handle. synthOn alone is
// kept, because the synthesizer may still be playing the old wave and the next start has to know
// that.
void Seq_ResetVoice(Voice* v) {
    u8 synthOn = v->synthOn;
    memset(v, 0, sizeof *v);
    v->synthOn = synthOn;
    // The clock counts 256 units to a tick, and 0x6000 / 256 is 96 ticks a second. At 60 frames
    // the step is 409, about 1.6 ticks a frame.
    s16 step = s16(0x6000 / gSeqFps);
    // -1 means no fade; 0 would make the next tick clear the voice.
    v->fadeLeft = -1;
    // A starting value meant to differ from a real pitch, so the first update is sent. lastVolume
    // -1, lastPan 255 and lastFx 255 do the same for their settings.
    v->lastPitch = 99.9f;
    v->attackSlope = 1.0f;
    v->decaySlope = 1.0f / 255;
    v->releaseRate = 1.0f / 15;
    v->pitchSeqScale = 0.03125f;
    v->bank = gCurrentBank;
    v->tempoScale = 128;
    // Anything but 0x7FFF will do here, since the tick reads no events during an endless note.
    // With noteEnd at 0, the first advance of the clock makes the first note due.
    v->noteLength = 1;
    v->tempoStep = step;
    v->baseTempoStep = step;
    v->volume = 128;
    v->lastVolume = -1;
    v->volSeqWait = 1;
    v->pitchSeqWait = 1;
    v->panScale = 128;
    v->channelVolume = 127;
    v->pan = 64;
    v->lastPan = 255;
    v->envStep = 1;
    v->envPeak = 127;
    v->envSustain = 127;
    v->envAttack = 1;
    v->envDecay = 255;
    v->envRelease = 15;
    v->lastFx = 255;
    v->fixedVelocity = 127;
}

u8* Seq_ReadEnvelope(Voice* v, u8* e) {
    // A step of 0 counts as 1, as the step divides 1024 below.
    v->envStep = e[0] ? e[0] : 1;
    v->envStart = e[1];
    v->envAttack = e[2];
    v->envPeak = e[3];
    v->envDecay = e[4];
    v->envSustain = e[5];
    v->envRelease = e[6];
    v->envScale = 1024 / v->envStep;
    // A length of 0 gives an infinite or NaN slope here, and likewise for the decay and release,
    // but it is not used: the step test s < 0 fails at once and the stage jumps to its end level.
    v->attackSlope = f32(f64(s32(v->envPeak) - v->envStart) / v->envAttack);
    v->decaySlope = f32(f64(s32(v->envSustain) - v->envPeak) / v->envDecay);
    v->releaseRate = 1.0f / f32(v->envRelease);
    return e + 7;
}

// Sets when the note's release begins and restarts the attack. noteStart and noteEnd must already
// be those of the new note. A releaseAfterStart of 10 puts it 2560 clock units after the start;
// otherwise it is counted back from the end, and an endless note gets a far-off time.
void Env_Start(Voice* v) {
    if (v->noteLength == 0x7FFF)
        v->releaseAt = 0x7FFFFFFFu;
    else if (v->releaseAfterStart)
        v->releaseAt = v->noteStart + u32(v->releaseAfterStart) * 256;
    else
        v->releaseAt = v->noteEnd - u32(v->releaseBeforeEnd) * 256;
    v->envStage = 1;
    v->envLevel = v->envStart;
    v->envWait = v->envStep;
}

// Stages: 1 attack, 2 decay, 3 sustain, 4 release, 5 finished. Levels are worked out from the
// clock and not added up, so updating only now and then causes no drift.
void Env_Update(Voice* v) {
    u32 t = v->clock;
    // Tested before the wait so that a release starts on time however long the envelope step is.
    if (t >= v->releaseAt && v->envStage <= 3) {
        startRelease(v);
        releaseStep(v, t);
        return;
    }
    // Between releases the level is renewed only every envStep calls.
    if (v->envWait-- != 1) return;
    v->envWait = v->envStep;
    u32 ticks = (t - v->noteStart) / 256;
    switch (v->envStage) {
    case 1: {
        // With envStep 2, envScale is 512 and 10 ticks make 5 steps.
        s32 s = s32((ticks * u32(v->envScale)) >> 10);
        if (s < v->envAttack)
            v->envLevel = u8(v->envStart + Math_TruncS32(f32(s) * v->attackSlope));
        else {
            v->envStage = 2;
            v->envLevel = v->envPeak;
        }
        break;
    }
    case 2: {
        s32 s = s32(((ticks - v->envAttack) * u32(v->envScale)) >> 10);
        if (s < v->envDecay)
            v->envLevel = u8(v->envPeak + Math_TruncS32(f32(s) * v->decaySlope));
        else {
            v->envStage = 3;
            v->envLevel = v->envSustain;
        }
        break;
    }
    case 4: releaseStep(v, t); break;
    default: break;
    }
}

// Approximates 2 to the power x by a series around 0, taking the reciprocal for negative x: 1
// gives about 1.99998. The error grows with the size of x.
f32 Math_Exp2f(f32 x) {
    if (x == 0) return 1.0f;
    f64 a = x < 0 ? -f64(x) : f64(x);
    f64 s = 1 + a * (0.693147180559945 +
                     a * (0.240226506959101 +
                          a * (0.0555041086648216 +
                               a * (0.00961812910762848 + a * (0.00133335581464284 + a * 0.000154035303933816)))));
    return x < 0 ? f32(1 / s) : f32(s);
}

// Adds up the note, glide, pitch sub-sequence, transpose and the caller's offset p in semitones,
// and sends the ratio only when the sum changed.
void AudioVoice_UpdatePitch(Voice* v, s32 i, f32 p) {
    f32 x = v->notePitch;
    if (v->glideLength) {
        // Moves in a straight line: from 60 to 64 with length 8, the pitch after 4 ticks is 62.
        // The point reached is kept in glidePitch, so a following note glides on from there.
        if (v->ticksSinceNote <= v->glideLength)
            x = v->glideFrom + (v->notePitch - v->glideFrom) / f32(v->glideLength) * f32(v->ticksSinceNote);
        v->glidePitch = x;
    }
    f32 total = p + v->pitchSeqOffset;
    if (v->skipTranspose)
        v->skipTranspose = 0;
    else
        total += f32(v->transpose);
    total += x;
    if (total == v->lastPitch) return;
    v->lastPitch = total;
    f32 ratio = Math_Exp2f(f32(f64(total) * kSeqPitchFactor));
    if (f64(ratio) > kSeqPitchLimit) {
        // A pitch above the limit is silenced instead: Seq_UpdateVolPan, called next, multiplies
        // by this velocity.
        v->velocity = 0;
        ratio = 2.0f;
    }
    alSynSetPitch(synth(), synVoice(i), ratio);
}

void Seq_UpdateVolPan(Voice* v, s32 i) {
    // Channel volume, envelope and velocity at 127 with volume 128 give 262193024, and >> 13 makes
    // 32005. Beyond 0x0FFFFFFF the shift would pass 32767, the most that fits the signed 16-bit
    // volume, so the result is held there.
    u32 product = u32(v->channelVolume) * v->envLevel * v->velocity * u32(u16(v->volume));
    s32 scaled = product > 0x0FFFFFFFu ? 0x7FFF : s32(product >> 13);
    s32 master = v->soundId ? gFxMasterVolume : gMusicMasterVolume;
    s32 vol = (scaled * master) >> 15;
    // The fade scales the finished volume and leaves the voice's own settings alone.
    if (v->fadeLeft != -1) vol = vol * v->fadeLeft / (v->fadeLength ? v->fadeLength : 1);
    if (vol != v->lastVolume) {
        v->lastVolume = s16(vol);
        alSynSetVol(synth(), synVoice(i), s16(vol), gSeqFramePeriod);
    }
    if (v->pan != v->lastPan) {
        // A pan factor above 128 would push the value past the pan table's
        // 128 entries (and 64 x 256 would wrap to fully left): held at 127.
        s32 sent = (s32(v->pan) * v->panScale) >> 7;
        if (sent > 127) sent = 127;
        if (sent < 0) sent = 0;
        alSynSetPan(synth(), synVoice(i), u8(sent));
        v->lastPan = u8(sent);
    }
}

// Starts the wave set aside in pendingWave, either straight from a note or one tick later, after
// the old wave has been ramped down.
void Voice_StartSynth(Voice* v, s32 i) {
    if (v->synthOn) alSynStopVoice(synth(), synVoice(i));
    v->synthOn = 1;
    alSynStartVoice(synth(), synVoice(i), v->pendingWave);
    v->pendingWave = nullptr;
}

// Runs commands up to and including one note or rest, then returns. The tick calls it again while
// the voice's clock is past the note's end, so several short notes can pass in one frame.
void Voice_RunCommands(Voice* v, s32 i) {
    u8* p = v->stream;
    for (;;) {
        // The tick zeroes the count for each voice. The cap ends a stream that loops or jumps
        // without reaching a note, which would otherwise hang the audio frame.
        if (++sEvents > kSeqEventCap) {
            if (!sLoggedCap) {
                sLoggedCap = true;
                Port_Log("audio: voice %d ran over %d events in one tick; its stream ends", i, kSeqEventCap);
            }
            endStream(v, i);
            return;
        }
        // A stream (or a jump, a loop return, a note map) of damaged cart data
        // could lead anywhere: it ends where it would leave RAM.
        if (!Port_InRam(GamePtr<u8>::toAddr(p), 8)) {
            if (!sLoggedOutside) {
                sLoggedOutside = true;
                Port_Log("audio: voice %d's stream runs outside RAM (0x%08X); it ends", i, GamePtr<u8>::toAddr(p));
            }
            endStream(v, i);
            return;
        }
        u32 b = p[0];
        if (b >= 0x80) {
            u32 k = b & 0x7F;
            SeqCmd* fn = k < u32(kSeqCommandEntries) ? Seq_HandlerOf(gSeqCmdTable[k]) : nullptr;
            if (!fn) {
                if (!sLoggedOpcode[k]) {
                    sLoggedOpcode[k] = true;
                    Port_Log("audio: sequencer opcode 0x%02X names no command; the stream ends", b);
                }
                endStream(v, i);
                return;
            }
            // A handler gets the position after the opcode and returns where to go on, which is
            // how loops and jumps move the stream.
            p = fn(v, p + 1);
            if (!p) {
                endStream(v, i);
                return;
            }
            v->stream = p;
            continue;
        }
        // A note.
        s32 n = s32(b);
        p++;
        v->glideFrom = v->glidePitch;
        v->velocity = v->velocityMode ? *p++ : v->fixedVelocity;
        s32 length;
        // A note carries its own length unless a fixed one is set. ownLength overrides the fixed
        // length for one note and is then used up.
        if (v->fixedLength == 0 || v->ownLength) {
            p = readValue(p, &length);
            v->ownLength = 0;
        } else {
            length = v->fixedLength;
        }
        v->stream = p;
        v->noteLength = s16(length);
        // Starts at the old end and not at the clock, so rounding to frames does not add up: with
        // an end of 2560 and the clock at 2600, the next note still starts at 2560.
        v->noteStart = v->noteEnd;
        v->ticksSinceNote = 0;
        v->noteEnd += u32(length) * 256;
        v->trillCurrent = 0;
        v->trillWait = v->trillOff;
        // 96 is a rest: it takes up time and starts the release of the sounding note, but starts
        // no wave. A release already running goes on undisturbed.
        if (n == 96) {
            if (v->envStage < 4) {
                v->envStage = 4;
                v->envWait = 1;
                v->releaseAt = v->clock;
                v->releaseLevel = v->envLevel;
            }
            return;
        }
        s32 note = n;
        // A note map entry has four bytes: wave, envelope index, pan from 0 to 255, and the note
        // to play in place of n. An envelope outside RAM is passed over, and the voice keeps the
        // one it has.
        if (u8* e = v->noteMap ? inRam(v->noteMap.get() + 4 * n, 4) : nullptr) {
            v->wave = e[0];
            u8* env = v->seq && v->seq->envelopes ? inRam(v->seq->envelopes.get() + 7 * u32(e[1]), 7) : nullptr;
            if (env) Seq_ReadEnvelope(v, env);
            v->pan = u8(e[2] / 2);
            note = e[3];
        }
        if (!v->noEnvelope) Env_Start(v);
        if (v->autoPanSpeed) Snd_StartAutoPan(v);
        SoundBank* bank = v->bank;
        // A wave past the bank's count (or one its relocation dropped) plays nothing.
        bool known = bank && v->wave < u32(bank->waveCount) && bank->waves.get()[v->wave];
        // With legato on, the sounding wave runs on and only the pitch moves to the new note.
        if (!v->legato && known) {
            v->pendingWave = bank->waves.get()[v->wave];
            // A silent voice can switch waves at once. A sounding one is ramped to 0 over a frame
            // first, and the next tick starts pendingWave; cutting it off directly would click.
            if (!v->synthOn || v->lastVolume == 0) {
                Voice_StartSynth(v, i);
            } else {
                v->lastVolume = 0;
                alSynSetVol(synth(), synVoice(i), 0, gSeqFramePeriod);
            }
        }
        f32 tuning = known ? reinterpret_cast<f32*>(bank->tuning.get())[v->wave] : 0.0f;
        v->notePitch = f32(note) + tuning;
        if (v->fxCommand != v->lastFx) {
            v->lastFx = v->fxCommand;
            // The command's share fills what the send leaves free up to 128: send 64 and command
            // 64 give 64 + 32 = 96. A command of 0 leaves the send as it is.
            s32 mix = (v->fxSend + (((128 - v->fxSend) * v->fxCommand) >> 7)) & 0xFF;
            alSynSetFXMix(synth(), synVoice(i), u8(mix > 127 ? 127 : mix));
        }
        return;
    }
}

// Called by the synthesizer once per audio frame; the result is the time in microseconds until the
// next call. For each busy voice it runs the due events first, then sub-sequences, fade, envelope,
// pitch and volume, so a new note is heard with its own settings.
s32 Audio_UpdateVoices(ALPlayer* client) {
    (void)client;
    Voice* voices = gVoices;
    for (s32 i = 0; i < kNumVoices && voices; i++) {
        Voice* v = &voices[i];
        if (!v->stream) continue;
        // The wave held back last frame starts now that the old one has been ramped to 0.
        if (v->pendingWave) Voice_StartSynth(v, i);
        v->clock += u16(v->tempoStep);
        // An endless note reads no more of its stream; it lasts until a fade ends or the voice is
        // started anew.
        if (v->noteLength != 0x7FFF) {
            sEvents = 0;
            while (v->stream && v->noteEnd < v->clock && v->noteLength != 0x7FFF) Voice_RunCommands(v, i);
            if (!v->stream) continue;
        }
        if (v->volSeq && v->volSeqClock < v->clock) Seq_AdvanceDelta(v);
        if (v->pitchSeq && v->pitchSeqClock < v->clock) Envelope_Step(v);
        if (v->fadeLeft != -1) {
            // Tested before it is counted down, so a fade of 0 frames ends the voice on this tick.
            if (v->fadeLeft-- == 0) {
                // The voice is free: its stream takes the cleared record's null.
                v->stream = static_cast<u8*>(Voice_Clear(v));
                if (v->synthOn) {
                    v->synthOn = 0;
                    alSynStopVoice(synth(), synVoice(i));
                }
                continue;
            }
        }
        if (v->synthOn) {
            if (v->envStage) Env_Update(v);
            if (v->autoPanSpeed && v->autoPanClock < v->clock) Snd_UpdateAutoPan(v);
            f32 pitch = v->basePitch;
            if (v->vibratoSpeed) pitch += Voice_UpdateVibrato(v);
            if (v->trillOn) pitch += Voice_UpdateTrill(v);
            // While a wave is waiting, pitch and volume are not sent: a new volume would undo the
            // ramp to 0.
            if (!v->pendingWave) {
                AudioVoice_UpdatePitch(v, i, pitch);
                Seq_UpdateVolPan(v, i);
            }
        }
        // Set at the end, so vibrato and glide above work with the count from the previous frame,
        // or 0 for a note just read.
        v->ticksSinceNote = u16((v->clock - v->noteStart) / 256);
    }
    return gSeqFramePeriod;
}

// Gives a number centred on 0, from about -n/2 to n/2, because the seed is read as signed: a seed
// of 0x40000000 after the shifts is a quarter, or 25 for n = 100.
s32 Audio_RandRange(s32 n) {
    u32 s = gAudioSeed;
    for (s32 k = 0; k < 8; k++) s = s << 1 | ((s >> 27) & 1);
    gAudioSeed = s;
    return Math_TruncS32(f32(s32(s)) / 4294967296.0f * f32(n));
}

// ---- command handlers ----

u8* Seq_CmdSetWave(Voice* v, u8* a) {
    s32 w;
    a = readValue(a, &w);
    v->wave = u16(w);
    return a;
}
u8* Seq_CmdGlideOn(Voice* v, u8* a) {
    v->glideLength = a[0];
    // The next note glides from the pitch of the current one. Length 0 turns the glide off.
    if (a[0]) v->glidePitch = v->notePitch;
    return a + 1;
}
u8* Seq_CmdGlideOff(Voice* v, u8* a) {
    v->glideLength = 0;
    return a;
}
u8* Seq_SetTempo(Voice* v, u8* a) {
    // An argument of 120 gives 24576 = 0x6000, the same tempo as after a reset.
    s32 step = s32(u16(u32(a[0]) * 2048 / 10)) / gSeqFps;
    if (v->soundId) {
        v->tempoStep = s16(step);
        return a + 1;
    }
    // For music the tempo belongs to the whole sequence, so each of its voices gets the new step,
    // scaled by that voice's own tempoScale. An effect, above, changes only itself.
    Voice* voices = gVoices;
    for (s32 i = 0; i < kNumVoices; i++) {
        Voice* o = &voices[i];
        if (o->seq != v->seq || o->soundId) continue;
        o->baseTempoStep = s16(step);
        o->tempoStep = s16(step * v->tempoScale / 128);
    }
    return a + 1;
}
u8* Seq_CmdReleaseBeforeEnd(Voice* v, u8* a) {
    // Only one of the two release rules holds at a time: each command clears the other's value,
    // and Env_Start tests releaseAfterStart first.
    v->releaseAfterStart = 0;
    v->releaseBeforeEnd = a[0];
    return a + 1;
}
u8* Seq_CmdReleaseAfterStart(Voice* v, u8* a) {
    v->releaseBeforeEnd = 0;
    v->releaseAfterStart = u16(a[0] << 8 | a[1]);
    return a + 2;
}
// The arguments are delay, speed and depth. The depth is positive, so the swing starts upwards;
// Seq_CmdVibratoDown negates it.
u8* Seq_CmdVibratoUp(Voice* v, u8* a) {
    v->vibratoDelay = a[0];
    v->vibratoSpeed = a[1];
    v->vibratoDepth = f32(f64(a[2]) / kSeqVibratoUpDivisor);
    return a + 3;
}
u8* Seq_CmdVibratoDown(Voice* v, u8* a) {
    v->vibratoDelay = a[0];
    v->vibratoSpeed = a[1];
    v->vibratoDepth = f32(-f64(a[2]) / kSeqVibratoDownDivisor);
    return a + 3;
}
u8* Seq_CmdVibratoOff(Voice* v, u8* a) {
    v->vibratoSpeed = 0;
    // Cleared so that a later vibrato does not hold an old offset during its delay.
    v->vibratoValue = 0;
    return a;
}
u8* Seq_CmdSetNoteLength(Voice* v, u8* a) {
    s32 n;
    a = readValue(a, &n);
    v->fixedLength = u16(n);
    return a;
}
u8* Seq_CmdNextNoteLength(Voice* v, u8* a) {
    v->ownLength = 1;
    return a;
}
u8* Seq_CmdSetTranspose(Voice* v, u8* a) {
    v->transpose = s8(a[0]);
    return a + 1;
}
u8* Seq_CmdSkipTranspose(Voice* v, u8* a) {
    v->skipTranspose = 1;
    return a;
}
u8* Seq_CmdSetFineTune(Voice* v, u8* a) {
    f32 f = f32(f64(s8(a[0])) / kSeqFineTuneDivisor);
    // Replaces the old fine tune and keeps the rest of basePitch, which Sound_SetPitch may have
    // set.
    v->basePitch = v->basePitch - v->fineTune + f;
    v->fineTune = f;
    return a + 1;
}
u8* Seq_ReadEnvelopeCmd(Voice* v, u8* a) {
    s32 i;
    a = readValue(a, &i);
    // Seven bytes per envelope. An effect has no sequence and so no envelope table; the index is
    // read past and the current envelope stays.
    u8* env = v->seq && v->seq->envelopes ? inRam(v->seq->envelopes.get() + 7 * u32(i), 7) : nullptr;
    if (env) Seq_ReadEnvelope(v, env);
    return a;
}
u8* Seq_CmdNoEnvelope(Voice* v, u8* a) {
    // New notes then skip Env_Start, so the envelope runs on from where it stands.
    v->noEnvelope = 1;
    return a;
}
u8* Seq_CmdUseEnvelope(Voice* v, u8* a) {
    v->noEnvelope = 0;
    return a;
}
u8* Seq_CmdLegatoOn(Voice* v, u8* a) {
    v->legato = 1;
    return a;
}
u8* Seq_CmdLegatoOff(Voice* v, u8* a) {
    v->legato = 0;
    return a;
}
// Opens a loop. Besides the place to return to, it saves the state of both sub-sequences, so each
// pass repeats the same volume and pitch movements.
u8* Seq_PushCall(Voice* v, u8* a) {
    s32 d = v->loopDepth;
    if (d >= 4) return a + 1;  // a fifth open loop is ignored
    v->loopCount[d] = a[0];
    v->loopReturn[d] = a + 1;
    v->loopVolSeq[d] = v->volSeq;
    v->loopPitchSeq[d] = v->pitchSeq;
    v->loopVolume[d] = v->channelVolume;
    // The value is an entry minus 64, from -64 to 63, and fits a signed byte.
    v->loopPitchValue[d] = s8(Math_TruncS32(v->pitchSeqValue));
    v->loopVolWait[d] = v->volSeqWait;
    v->loopPitchWait[d] = v->pitchSeqWait;
    v->loopDepth = u8(d + 1);
    return a + 1;
}
// Ends one pass of the innermost loop. A count of 3 plays the body three times: two returns, then
// the loop is closed and the stream goes on. 255 repeats without end.
u8* Voice_PopEnvelope(Voice* v, u8* a) {
    if (!v->loopDepth) return a;
    s32 d = v->loopDepth - 1;
    if (v->loopCount[d] != 255) {
        if (v->loopCount[d]-- == 1) {
            v->loopDepth = u8(d);
            return a;
        }
    }
    v->volSeq = v->loopVolSeq[d];
    v->pitchSeq = v->loopPitchSeq[d];
    v->channelVolume = v->loopVolume[d];
    v->pitchSeqValue = f32(v->loopPitchValue[d]);
    v->volSeqWait = v->loopVolWait[d];
    v->pitchSeqWait = v->loopPitchWait[d];
    v->pitchSeqOffset = v->pitchSeqValue * v->pitchSeqScale;
    return v->loopReturn[d];
}
u8* Seq_CmdTrillOn(Voice* v, u8* a) {
    v->trillInterval = s8(a[0]);
    v->trillOn = a[1];
    v->trillOff = a[2];
    return a + 3;
}
u8* Seq_CmdTrillOff(Voice* v, u8* a) {
    v->trillOn = 0;
    return a;
}
u8* Seq_CmdVelocityOn(Voice* v, u8* a) {
    v->velocityMode = 1;
    return a;
}
u8* Seq_CmdVelocityOff(Voice* v, u8* a) {
    v->velocityMode = 0;
    return a;
}
u8* Seq_CmdSetVelocity(Voice* v, u8* a) {
    v->fixedVelocity = a[0];
    // A fixed velocity also ends the mode in which each note carries its own.
    v->velocityMode = 0;
    return a + 1;
}
u8* Seq_CmdSetPan(Voice* v, u8* a) {
    v->pan = u8(a[0] / 2);
    return a + 1;
}
u8* Seq_CmdSkip2(Voice*, u8* a) { return a + 2; }
u8* Seq_CmdSetNoteMap(Voice* v, u8* a) {
    s32* maps = v->seq && v->seq->noteMaps ? reinterpret_cast<s32*>(inRam(reinterpret_cast<u8*>(v->seq->noteMaps.get() + a[0]), 4)) : nullptr;
    // The entry is an offset from the sequence's header, left as it is by Seq_Relocate. When there
    // is no table, the previous map stays in use.
    if (maps) v->noteMap = reinterpret_cast<u8*>(v->seq.get()) + *maps;
    return a + 1;
}
u8* Seq_CmdNoteMapOff(Voice* v, u8* a) {
    v->noteMap = nullptr;
    return a;
}
u8* Seq_CmdSkip1(Voice*, u8* a) { return a + 1; }
// Jumps the stream and both sub-sequences together, by three 16-bit offsets from their starts. The
// waits become 1 so that the next tick reads the entries at the new places.
u8* Seq_SetLoopPoints(Voice* v, u8* a) {
    u32 s = u32(a[0] << 8 | a[1]), va = u32(a[2] << 8 | a[3]), pb = u32(a[4] << 8 | a[5]);
    v->volSeq = v->volSeqStart ? v->volSeqStart.get() + va : nullptr;
    v->pitchSeq = v->pitchSeqStart ? v->pitchSeqStart.get() + pb : nullptr;
    v->volSeqWait = 1;
    v->pitchSeqWait = 1;
    return v->trackStart.get() + s;
}
u8* Seq_CmdSetFxMix(Voice* v, u8* a) {
    // Takes effect at the next note, where Voice_RunCommands compares it with lastFx.
    v->fxCommand = a[0];
    return a + 1;
}
u8* Seq_CmdRandomTranspose(Voice* v, u8* a) {
    // The first argument is the spread and the second the signed centre.
    v->transpose = s8(Audio_RandRange(a[0]) + s8(a[1]));
    return a + 2;
}
u8* Seq_CmdRandomVolume(Voice* v, u8* a) {
    v->channelVolume = u8(Audio_RandRange(a[0]) + s8(a[1]));
    return a + 2;
}
u8* Seq_CmdRandomPan(Voice* v, u8* a) {
    v->pan = u8(Audio_RandRange(a[0]) + s8(a[1]));
    return a + 2;
}
u8* Seq_CmdSetVolume(Voice* v, u8* a) {
    v->channelVolume = a[0];
    return a + 1;
}
// Starts another sound under this voice's handle and bank, so calls on the handle steer both. This
// voice's channel volume and pan become the new sound's volume and pan factor.
u8* Seq_CmdPlaySound(Voice* v, u8* a) {
    s32 id;
    a = readValue(a, &id);
    // The new sound gets one priority more than this voice. Raising this voice too during the call
    // keeps it from being stolen for it, since only strictly lower priorities give way.
    v->priority++;
    s32 h = Sound_AllocVoice(id, v->channelVolume, v->pan, 0, v->priority);
    v->priority--;
    if (h) {
        Voice* voices = gVoices;
        for (s32 i = 0; i < kNumVoices; i++)
            if (voices[i].handle == h) {
                voices[i].handle = v->handle;
                voices[i].bank = v->bank;
            }
    }
    return a;
}
u8* Seq_CmdSetPitchSeqScale(Voice* v, u8* a) {
    v->pitchSeqScale = f32(f64(a[0]) * kSeqPitchSeqFactor);
    // The offset is renewed at once; otherwise the new scale would wait for the next sub-sequence
    // entry.
    v->pitchSeqOffset = v->pitchSeqValue * v->pitchSeqScale;
    return a + 1;
}
u8* Seq_CmdSetAutoPan(Voice* v, u8* a) {
    // In 1/64 pan steps per tick; 0 turns it off. Each new note sets the phase and direction
    // afresh.
    v->autoPanSpeed = a[0];
    return a + 1;
}
