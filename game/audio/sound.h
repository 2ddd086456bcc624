// The game's sound driver: a byte-code sequencer of 24 voices, each driving
// one synthesizer voice, that plays effects (a stream per sound id) and music
// (a stream per track of a sequence); sound handles that steer a started
// sound; the three sound banks and the music resources. The player tick runs
// on the audio manager's thread inside the synthesizer's frame; the driver
// calls run on the game's main thread. Both touch the voice records without a
// lock, as the console's threads did: a start writes the stream pointer last.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "src/libultra/audio/synthesizer.h"
#include "types.h"

struct SoundBank;

// The header of a music sequence. Words are offsets from the header until
// the first start relocates them (the note-map entries stay offsets).
struct SeqHdr {
    s32 trackCount;          // 0
    GamePtr<s32> streams;    // 4: per track, its command stream (0 = none)
    GamePtr<s32> volSeqs;    // 8: per track, its volume sub-sequence
    GamePtr<s32> pitchSeqs;  // 12: per track, its pitch sub-sequence
    GamePtr<u8> envelopes;   // 16: 7-byte envelopes
    GamePtr<s32> noteMaps;   // 20: offsets of the note maps from the header
};
static_assert(sizeof(SeqHdr) == 24 && offsetof(SeqHdr, noteMaps) == 20);

// One of the 24 sequencer voices (288 bytes; fields in the console's order).
struct Voice {
    GamePtr<u8> stream;             // 0: null = free
    GamePtr<ALWaveTable> pendingWave;  // 4
    u32 clock;                      // 8: 1/256 ticks
    s32 fadeLeft;                   // 12: -1 = not fading
    u32 volSeqClock;                // 16
    u32 pitchSeqClock;              // 20
    s32 fadeLength;                 // 24
    f32 vibratoDepth;               // 28
    f32 pitchSeqOffset;             // 32
    f32 lastPitch;                  // 36
    f32 notePitch;                  // 40
    f32 basePitch;                  // 44
    GamePtr<u8> pitchSeq;           // 48
    GamePtr<u8> volSeq;             // 52
    u32 noteEnd;                    // 56
    u32 noteStart;                  // 60
    s32 handle;                     // 64
    s32 priority;                   // 68
    f32 glideFrom;                  // 72
    f32 glidePitch;                 // 76
    u32 releaseAt;                  // 80
    f32 attackSlope;                // 84
    f32 decaySlope;                 // 88
    f32 releaseRate;                // 92
    s32 envScale;                   // 96
    f32 vibratoValue;               // 100
    f32 pitchSeqScale;              // 104
    f32 pitchSeqValue;              // 108
    GamePtr<SeqHdr> seq;            // 112
    GamePtr<SoundBank> bank;        // 116
    GamePtr<u8> trackStart;         // 120
    GamePtr<u8> noteMap;            // 124
    GamePtr<u8> pitchSeqStart;      // 128
    GamePtr<u8> volSeqStart;        // 132
    f32 fineTune;                   // 136
    u32 autoPanClock;               // 140
    s16 tempoScale;                 // 144
    s16 noteLength;                 // 146: 0x7FFF holds the stream
    s16 tempoStep;                  // 148
    s16 volume;                     // 150
    s16 lastVolume;                 // 152
    s16 volSeqWait;                 // 154
    s16 pitchSeqWait;               // 156
    s16 soundId;                    // 158: 0 = music
    s16 baseTempoStep;              // 160
    u16 ticksSinceNote;             // 162
    u16 fixedLength;                // 164
    u16 wave;                       // 166
    s16 panScale;                   // 168
    u16 releaseAfterStart;          // 170
    u16 releaseBeforeEnd;           // 172
    u8 vibratoDelay;                // 174
    u8 ownLength;                   // 175
    u8 glideLength;                 // 176
    s8 transpose;                   // 177
    u8 skipTranspose;               // 178
    u8 velocity;                    // 179
    u8 channelVolume;               // 180
    u8 pan;                         // 181
    u8 lastPan;                     // 182
    u8 envStep;                     // 183
    u8 envStart;                    // 184
    u8 envPeak;                     // 185
    u8 envSustain;                  // 186
    u8 envStage;                    // 187: 0 none, 1 attack .. 4 release, 5 done
    u8 envLevel;                    // 188
    u8 envWait;                     // 189
    u8 envAttack;                   // 190
    u8 envDecay;                    // 191
    u8 envRelease;                  // 192
    u8 synthOn;                     // 193: kept across a reset
    u8 fxCommand;                   // 194
    u8 fxSend;                      // 195
    u8 lastFx;                      // 196
    u8 releaseLevel;                // 197
    u8 trillOn;                     // 198
    u8 trillOff;                    // 199
    u8 trillWait;                   // 200
    u8 trillCurrent;                // 201
    u8 velocityMode;                // 202
    u8 fixedVelocity;               // 203
    u8 autoPanSpeed;                // 204
    u8 vibratoSpeed;                // 205
    u8 noEnvelope;                  // 206
    u8 legato;                      // 207
    s8 trillInterval;               // 208
    u8 autoPanPhase;                // 209
    u8 autoPanDown;                 // 210
    u8 loopDepth;                   // 211
    GamePtr<u8> loopReturn[4];      // 212
    GamePtr<u8> loopVolSeq[4];      // 228
    GamePtr<u8> loopPitchSeq[4];    // 244
    s16 loopVolWait[4];             // 260
    s16 loopPitchWait[4];           // 268
    u8 loopCount[4];                // 276: 255 = forever
    u8 loopVolume[4];               // 280
    s8 loopPitchValue[4];           // 284
};
static_assert(sizeof(Voice) == 288);
static_assert(offsetof(Voice, pitchSeq) == 48 && offsetof(Voice, volSeq) == 52 && offsetof(Voice, handle) == 64 &&
              offsetof(Voice, seq) == 112 && offsetof(Voice, soundId) == 158 && offsetof(Voice, tempoScale) == 144 &&
              offsetof(Voice, loopDepth) == 211 && offsetof(Voice, loopReturn) == 212 &&
              offsetof(Voice, loopPitchValue) == 284);

// A sound bank: wave descriptions whose samples stay in the cart image.
// Words are offsets from the bank until it is relocated (flags bit 31).
struct SoundBank {
    u8 unread0[16];
    s32 flags;                                // 16
    u8 unread20[12];
    s32 waveCount;                            // 32
    GamePtr<u8> keys;                         // 36
    GamePtr<u8> tuning;                       // 40: 4-byte slots; f32 semitones once relocated
    GamePtr<GamePtr<ALWaveTable>> waves;      // 44
};
static_assert(sizeof(SoundBank) == 48 && offsetof(SoundBank, waves) == 44);

// A sound request of the sound world, and a slot of its buffer (88 bytes).
struct SndReq {
    s16 kind;             // 0: 1012
    s16 id;               // 2
    u32 self;             // 4
    u8 spare8[4];
    s32 category;         // 12
    u16 soundId;          // 16
    u8 spare18[2];
    s32 volume;           // 20
    f32 pos[3];           // 24
    f32 vel[3];           // 36
    f32 range;            // 48
    f32 pitch;            // 52
    u64 expiry;           // 56: all ones = never
    s32 spare64;          // 64
    u8 active;            // 68
    u8 paused;            // 69
    u8 spare70[2];
    u32 owner;            // 72: Car*
    s32 tempo;            // 76
    u8 priority;          // 80
    u8 spare81[7];
};
static_assert(sizeof(SndReq) == 88 && offsetof(SndReq, expiry) == 56 && offsetof(SndReq, tempo) == 76);

// The start-up record the boot hands the driver (64 bytes).
struct AudioConfig {
    s32 flags;                   // 0: bit 0 = samples in game memory
    s32 numVoices;               // 4
    GamePtr<void> sched;         // 8
    s32 priority;                // 12
    GamePtr<u8> heapBase;        // 16
    s32 heapSize;                // 20
    GamePtr<SoundBank> bank;     // 24
    s32 sampleBase;              // 28
    GamePtr<s32> streams;        // 32
    GamePtr<s32> priorities;     // 36
    s32 maxUpdates;              // 40
    s32 outputRate;              // 44
    s32 acmdSize;                // 48
    s32 framesPerField;          // 52
    s32 dmaBuffers;              // 56
    s32 dmaBufSize;              // 60
};
static_assert(sizeof(AudioConfig) == 64 && offsetof(AudioConfig, dmaBufSize) == 60);

// Driver and player state at its fixed addresses.
GMOR_DECLARE_GLOBAL(GamePtr<Voice>, gVoices);
GMOR_DECLARE_GLOBAL(s32, gNumVoices);
GMOR_DECLARE_GLOBAL(GamePtr<ALVoice>, gSynVoices);
GMOR_DECLARE_GLOBAL(GamePtr<s32>, gSoundStreamTable);
GMOR_DECLARE_GLOBAL(GamePtr<s32>, gSoundPriorityTable);
GMOR_DECLARE_GLOBAL(s32, gSeqFps);
GMOR_DECLARE_GLOBAL(s32, gSeqFramePeriod);
GMOR_DECLARE_GLOBAL(s16, gFxMasterVolume);
GMOR_DECLARE_GLOBAL(s16, gMusicMasterVolume);
GMOR_DECLARE_GLOBAL(s32, gNextSoundHandle);
GMOR_DECLARE_GLOBAL(u32, gAudioSeed);
GMOR_DECLARE_GLOBAL(GamePtr<SoundBank>, gCurrentBank);
GMOR_DECLARE_GLOBAL(GamePtr<SoundBank>, gDefaultBank);
GMOR_DECLARE_GLOBAL(ALHeap, gAudioHeap);
GMOR_DECLARE_GLOBAL(ALPlayer, gSeqPlayer);
GMOR_DECLARE_GLOBAL(ALGlobals, gSynth);
GMOR_DECLARE_GLOBAL(u32, gSoundDriverFlags);
GMOR_DECLARE_GLOBAL(s32, gMusicHandle);

enum : s32 {
    kNumVoices = 24,
    kSoundIds = 248,        // entries of the per-sound-id tables
    kSeqCommandEntries = 44,  // command table entries that name handlers
    kSeqEventCap = 4096,    // events one voice may run in one tick
    kMaskEffects = 1,
    kMaskMusic = 2,
};

// ---- sequencer (player tick) ----
s32 Audio_UpdateVoices(ALPlayer* client);
void Voice_RunCommands(Voice* v, s32 i);
void Voice_StartSynth(Voice* v, s32 i);
void Seq_ResetVoice(Voice* v);
u8* Seq_ReadEnvelope(Voice* v, u8* e);
void Env_Start(Voice* v);
void Env_Update(Voice* v);
void AudioVoice_UpdatePitch(Voice* v, s32 i, f32 pitch);
void Seq_UpdateVolPan(Voice* v, s32 i);
f32 Math_Exp2f(f32 x);
s32 Audio_RandRange(s32 n);
// Log-once state of the sequencer (tests reset it).
void Seq_ResetLogs(void);

// ---- sequencer commands: handler(voice, arguments) -> next position ----
typedef u8* SeqCmd(Voice* v, u8* args);
u8* Seq_CmdSetWave(Voice* v, u8* a);
u8* Seq_CmdGlideOn(Voice* v, u8* a);
u8* Seq_CmdGlideOff(Voice* v, u8* a);
u8* Seq_SetTempo(Voice* v, u8* a);
u8* Seq_CmdReleaseBeforeEnd(Voice* v, u8* a);
u8* Seq_CmdReleaseAfterStart(Voice* v, u8* a);
u8* Seq_CmdVibratoUp(Voice* v, u8* a);
u8* Seq_CmdVibratoDown(Voice* v, u8* a);
u8* Seq_CmdVibratoOff(Voice* v, u8* a);
u8* Seq_CmdSetNoteLength(Voice* v, u8* a);
u8* Seq_CmdNextNoteLength(Voice* v, u8* a);
u8* Seq_CmdSetTranspose(Voice* v, u8* a);
u8* Seq_CmdSkipTranspose(Voice* v, u8* a);
u8* Seq_CmdSetFineTune(Voice* v, u8* a);
u8* Seq_ReadEnvelopeCmd(Voice* v, u8* a);
u8* Seq_CmdNoEnvelope(Voice* v, u8* a);
u8* Seq_CmdUseEnvelope(Voice* v, u8* a);
u8* Seq_CmdLegatoOn(Voice* v, u8* a);
u8* Seq_CmdLegatoOff(Voice* v, u8* a);
u8* Seq_PushCall(Voice* v, u8* a);
u8* Voice_PopEnvelope(Voice* v, u8* a);
u8* Seq_CmdTrillOn(Voice* v, u8* a);
u8* Seq_CmdTrillOff(Voice* v, u8* a);
u8* Seq_CmdVelocityOn(Voice* v, u8* a);
u8* Seq_CmdVelocityOff(Voice* v, u8* a);
u8* Seq_CmdSetVelocity(Voice* v, u8* a);
u8* Seq_CmdSetPan(Voice* v, u8* a);
u8* Seq_CmdSkip2(Voice* v, u8* a);
u8* Seq_CmdSetNoteMap(Voice* v, u8* a);
u8* Seq_CmdNoteMapOff(Voice* v, u8* a);
u8* Seq_CmdSkip1(Voice* v, u8* a);
u8* Seq_SetLoopPoints(Voice* v, u8* a);
u8* Seq_CmdSetFxMix(Voice* v, u8* a);
u8* Seq_CmdRandomTranspose(Voice* v, u8* a);
u8* Seq_CmdRandomVolume(Voice* v, u8* a);
u8* Seq_CmdRandomPan(Voice* v, u8* a);
u8* Seq_CmdSetVolume(Voice* v, u8* a);
u8* Seq_CmdPlaySound(Voice* v, u8* a);
u8* Seq_CmdSetPitchSeqScale(Voice* v, u8* a);
u8* Seq_CmdSetAutoPan(Voice* v, u8* a);
// The host function of a command-table word: one of the 41 handlers, else null.
SeqCmd* Seq_HandlerOf(u32 codeAddr);

// ---- driver ----
s32 Audio_InitSynth(const AudioConfig* c);
// The same; with createThread 0 the audio manager gets no thread (tests and
// benchmarks run its frames themselves).
s32 Audio_Start(const AudioConfig* c, s32 createThread);
s32 Sound_AllocVoice(s32 id, s32 volume, s32 pan, s32 unique, s32 priority);
s32 Sound_StartVoice(Voice* v, s32 id, s32 volume, s32 pan, s32 priority);
s32 Sound_PlayFindVoice(s32 id);
s32 Seq_StartVoices(SeqHdr* h);
// Turns the header's offsets into addresses (the first start does it).
void Seq_Relocate(SeqHdr* h);
s32 Voice_FindFree(SeqHdr* h, s32 track);
void Sound_FadeOutAll(s32 mask, s32 frames);
s32 Sound_CountPlaying(s32 mask);
// Waits (at safe points) until no voice of the mask plays; gives up after a
// second with one "audio: " line naming what still plays.
void Sound_WaitSilent(s32 mask, const char* what);
// Tests: how long Sound_WaitSilent waits (1 s by default).
void Sound_SetSilenceWaitNs(u64 ns);
s32 Sound_FadeOut(s32 handle, s32 frames);
s32 Sound_SetVolume(s32 handle, s32 volume);
s32 Sound_SetPan(s32 handle, s32 pan);
s32 Sound_SetPitch(s32 handle, f32 semitones);
s32 Sound_SetTempoById(s32 handle, s32 scale);
s32 Sound_SetFxMixById(s32 handle, s32 send);
s32 Sound_CountVoices(s32 handle);
SoundBank* Sound_GetBank(s32 handle);
void Sound_SetMasterVolume(s32 mask, s32 value);
s32 Seq_StartWithBank(SoundBank* b, SeqHdr* h);
s32 Sound_PlayWithBank(SoundBank* b, s32 id);
s32 Sound_AllocWithBank(SoundBank* b, s32 id, s32 volume, s32 pan, s32 unique, s32 priority);
void Mem_Fill(u8* p, s32 value, s32 n);
// The voice record of index i (null before start-up).
Voice* Sound_Voice(s32 i);

// ---- banks, music and sound resources ----
enum : u32 {
    kBankASize = 7496,
    kBankBSize = 25000,
    kBankMusicSize = 25000,
    kBankARom = 0x8FC5B0u,
    kBankBRom = 0x9EF540u,
    kBankMusicRom = 0xBD4BA0u,
    kBankASamples = 0x8FE290u,
    kBankBSamples = 0x9F5680u,
    kBankMusicSamples = 0xBDAC70u,
    kMusicBufferSize = 33000,  // up to gMusicHandle
    kSampleBankFF = 0x140000u, // base of samples whose address is tagged 0xFF
};
void Audio_LoadBanks(void);
void Rom_Copy(u32 cartOffset, u8* dst, s32 size);
void Sound_RelocateBank(SoundBank* b, s32 sampleBase);
void Bank_Relocate(SoundBank* b, s32 sampleBase, u32 size);
void Mem_RelocatePtrs(s32* words, s32 base, s32 n);
s32 Res_LoadSoundBank(s32 resourceId);
// One ambient-emitter record (44 bytes, cart order) into a world slot.
SndReq* SoundEmitter_Init(SndReq* slot, const u8* record);
