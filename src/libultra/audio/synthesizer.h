// The wavetable synthesizer of the console audio library, compiled with the
// game: a driver that maps virtual voices onto physical ones and a chain of
// filters (sample load, resampler, envelope mixer, buses, reverb, output)
// that write audio command lists. Every record lives in game memory with its
// console size: the 220,000-byte audio heap only holds them that way, so
// pointer fields are 32-bit game addresses and callbacks are code addresses.
#pragma once
#include <cstddef>

#include "game_addr.h"
#include "gptr.h"
#include "types.h"

// One audio command: two words, as the console's signal processor read them.
struct Acmd {
    u32 w0, w1;
};
static_assert(sizeof(Acmd) == 8);

struct ALLink {
    GamePtr<ALLink> next;
    GamePtr<ALLink> prev;
};
static_assert(sizeof(ALLink) == 8);

// Audio heap: u8* base, current, length, count (not maintained).
struct ALHeap {
    GamePtr<u8> base;
    GamePtr<u8> cur;
    s32 len;
    s32 count;
};
static_assert(sizeof(ALHeap) == 16);

struct ALFilter;
typedef Acmd* ALFilterPull(ALFilter* f, s16* outp, s32 count, s32 sampleOffset, Acmd* p);
typedef s32 ALFilterParam(ALFilter* f, s32 code, void* param);

// Head of every filter; kinds by `type`: 0 load, 1 resampler, 3 output,
// 4 envelope mixer, 5 reverb, 6 aux bus, 7 main bus.
struct ALFilter {
    GamePtr<ALFilter> source;
    CodeAddr<ALFilterPull> handler;
    CodeAddr<ALFilterParam> setParam;
    s16 inp;
    s16 outp;
    s32 type;
};
static_assert(sizeof(ALFilter) == 20);

enum : s32 {
    AL_FILTER_SET_SOURCE = 1,
    AL_FILTER_ADD_SOURCE = 2,
    AL_FILTER_ADD_UPDATE = 3,
    AL_FILTER_RESET = 4,
    AL_FILTER_SET_WAVETABLE = 5,
    AL_FILTER_SET_DRAM = 6,
    AL_FILTER_SET_PITCH = 7,
    AL_FILTER_SET_UNITY_PITCH = 8,
    AL_FILTER_START = 9,
};

// Update types (they double as envelope-mixer parameter codes).
enum : s16 {
    AL_FILTER_FREE_VOICE = 0,
    AL_FILTER_SET_VOLUME = 11,
    AL_FILTER_SET_PAN = 12,
    AL_FILTER_START_VOICE = 14,
    AL_FILTER_STOP_VOICE = 15,
    AL_FILTER_SET_FXAMT = 16,
};

struct ALADPCMloop {
    s32 start, end, count;  // count -1 = forever
    s16 state[16];          // decoder history at the loop start, console order
};
static_assert(sizeof(ALADPCMloop) == 44);

struct ALRawLoop {
    u32 start, end, count;
};
static_assert(sizeof(ALRawLoop) == 12);

struct ALADPCMBook {
    s32 order;
    s32 npredictors;
    s16 book[1];  // order x npredictors x 8 coefficients
};
static_assert(offsetof(ALADPCMBook, book) == 8);

enum : u8 { AL_ADPCM_WAVE = 0, AL_RAW16_WAVE = 1 };

struct ALWaveTable {
    u32 base;  // sample address as the DMA callback takes it
    s32 len;   // bytes
    u8 type;
    u8 flags;
    u8 pad[2];
    GamePtr<void> loop;  // ALADPCMloop (ADPCM) or ALRawLoop (raw), may be null
    GamePtr<ALADPCMBook> book;
};
static_assert(sizeof(ALWaveTable) == 20 && offsetof(ALWaveTable, loop) == 12 &&
              offsetof(ALWaveTable, book) == 16);

// The DMA callback: a sample address and length in, a game address of the
// bytes out. The factory makes one per load filter with its state.
typedef s32 ALDMAproc(s32 addr, s32 len, void* state);
typedef u32 ALDMANew(GamePtr<void>* state);  // returns a code address of an ALDMAproc

struct ALLoadFilter {
    ALFilter filter;             // 0
    GamePtr<u8> state;           // 20: ADPCM state of the interpreter (32 bytes)
    GamePtr<u8> lstate;          // 24: copy of the loop's state (32 bytes)
    ALRawLoop loop;              // 28
    GamePtr<ALWaveTable> table;  // 40
    s32 bookSize;                // 44
    CodeAddr<ALDMAproc> dma;     // 48
    GamePtr<void> dmaState;      // 52
    s32 sample;                  // 56
    s32 lastsam;                 // 60
    s32 first;                   // 64
    s32 memin;                   // 68
};
static_assert(sizeof(ALLoadFilter) == 72 && offsetof(ALLoadFilter, memin) == 68);

struct ALParam {
    GamePtr<ALParam> next;  // 0
    s32 delta;              // 4: sample time it takes effect
    s16 type;               // 8
    s16 unity;              // 10
    u32 data;               // 12 (wave table of a start, physical voice of a free)
    u32 moredata;           // 16
    u32 stillmoredata;      // 20
    u32 yetstillmoredata;   // 24
};
static_assert(sizeof(ALParam) == 28 && offsetof(ALParam, data) == 12 && offsetof(ALParam, moredata) == 16);

struct ALResampler {
    ALFilter filter;               // 0
    GamePtr<u8> state;             // 20: 32-byte record (the interpreter uses 16)
    f32 ratio;                     // 24
    s32 upitch;                    // 28
    f32 delta;                     // 32
    s32 first;                     // 36
    GamePtr<ALParam> ctrlList;     // 40
    GamePtr<ALParam> ctrlTail;     // 44
    s32 motion;                    // 48
};
static_assert(sizeof(ALResampler) == 52 && offsetof(ALResampler, motion) == 48);

struct ALEnvMixer {
    ALFilter filter;            // 0
    GamePtr<u8> state;          // 20: the interpreter's 80-byte envelope state
    s16 pan;                    // 24
    s16 volume;                 // 26
    s16 cvolL;                  // 28
    s16 cvolR;                  // 30
    s16 dryamt;                 // 32
    s16 wetamt;                 // 34
    u16 lratl;                  // 36
    s16 lratm;                  // 38
    s16 ltgt;                   // 40
    u16 rratl;                  // 42
    s16 rratm;                  // 44
    s16 rtgt;                   // 46
    s32 delta;                  // 48
    s32 segEnd;                 // 52
    s32 first;                  // 56
    GamePtr<ALParam> ctrlList;  // 60
    GamePtr<ALParam> ctrlTail;  // 64
    GamePtr<void> sources;      // 68
    s32 motion;                 // 72
};
static_assert(sizeof(ALEnvMixer) == 76 && offsetof(ALEnvMixer, delta) == 48 && offsetof(ALEnvMixer, motion) == 72);

struct ALAuxBus {
    ALFilter filter;
    s32 sourceCount;
    s32 maxSources;
    GamePtr<GamePtr<ALFilter>> sources;
};
static_assert(sizeof(ALAuxBus) == 32);
typedef ALAuxBus ALMainBus;

struct ALSave {
    ALFilter filter;
    s32 dramout;
    s32 first;
};
static_assert(sizeof(ALSave) == 28);

struct ALLowPass {
    s16 fc;                // 0
    s16 fgain;             // 2
    u8 pad[4];
    s16 fccoef[16];        // 8
    GamePtr<u8> fstate;    // 40: 8-byte pole-filter state
    s32 first;             // 44
};
static_assert(sizeof(ALLowPass) == 48 && offsetof(ALLowPass, fccoef) == 8 && offsetof(ALLowPass, fstate) == 40);

struct ALDelay {
    u32 input;                  // 0: taps, samples behind the write position
    u32 output;                 // 4
    s16 ffcoef;                 // 8
    s16 fbcoef;                 // 10
    s16 gain;                   // 12
    u8 pad[2];
    f32 rsinc;                  // 16
    f32 rsval;                  // 20
    s32 rsdelta;                // 24
    f32 rsgain;                 // 28
    GamePtr<ALLowPass> lp;      // 32
    GamePtr<ALResampler> rs;    // 36
};
static_assert(sizeof(ALDelay) == 40 && offsetof(ALDelay, rs) == 36);

struct ALFx;
typedef s32 ALFxParamHdl(ALFx* r, s32 id, void* value);

struct ALFx {
    ALFilter filter;                    // 0
    GamePtr<s16> base;                  // 20: delay line
    GamePtr<s16> input;                 // 24: write position
    u32 length;                         // 28: samples
    GamePtr<ALDelay> delay;             // 32
    u8 section_count;                   // 36
    u8 pad[3];
    CodeAddr<ALFxParamHdl> paramHdl;    // 40
};
static_assert(sizeof(ALFx) == 44 && offsetof(ALFx, paramHdl) == 40);

struct ALVoice;

struct PVoice {
    ALLink node;                    // 0
    GamePtr<ALVoice> vvoice;        // 8
    GamePtr<ALFilter> channelKnob;  // 12
    ALLoadFilter decoder;           // 16
    ALResampler resampler;          // 88
    ALEnvMixer envmixer;            // 140
    s32 offset;                     // 216: 512 while being stolen
};
static_assert(sizeof(PVoice) == 220 && offsetof(PVoice, resampler) == 88 && offsetof(PVoice, envmixer) == 140);

struct ALVoice {
    ALLink node;                // 0: the client's
    GamePtr<PVoice> pvoice;     // 8
    GamePtr<ALWaveTable> table; // 12
    GamePtr<void> clientPrivate;// 16
    s16 state;                  // 20
    s16 priority;               // 22
    s16 fxBus;                  // 24
    s16 unityPitch;             // 26
};
static_assert(sizeof(ALVoice) == 28);

struct ALVoiceConfig {
    s16 priority;
    s16 fxBus;
    u8 unityPitch;
    u8 pad;
};

struct ALPlayer;
typedef s32 ALVoiceHandler(ALPlayer* client);  // microseconds until its next run

struct ALPlayer {
    GamePtr<ALPlayer> next;           // 0
    GamePtr<void> clientData;         // 4
    CodeAddr<ALVoiceHandler> handler; // 8
    s32 callTime;                     // 12
    s32 samplesLeft;                  // 16: sample time of its next run
};
static_assert(sizeof(ALPlayer) == 20);

struct ALSynConfig {
    s32 maxVVoices;         // not read
    s32 maxPVoices;
    s32 maxUpdates;
    s32 maxFXbusses;        // not read
    CodeAddr<ALDMANew> dmaproc;
    GamePtr<ALHeap> heap;
    s32 outputRate;
    u8 fxType;
    u8 pad[3];
    GamePtr<s32> params;    // reverb parameters for fxType 6
};
static_assert(sizeof(ALSynConfig) == 36);

struct ALSynth {
    GamePtr<ALPlayer> head;         // 0: clients, last added first
    ALLink pFreeList;               // 4
    ALLink pAllocList;              // 12
    ALLink pLameList;               // 20
    s32 paramSamples;               // 28
    s32 curSamples;                 // 32
    CodeAddr<ALDMANew> dma;         // 36
    GamePtr<ALHeap> heap;           // 40
    GamePtr<ALParam> paramList;     // 44
    GamePtr<ALMainBus> mainBus;     // 48
    GamePtr<ALAuxBus> auxBus;       // 52: its 76-byte block holds the reverb at +32
    GamePtr<ALSave> outputFilter;   // 56
    s32 numPVoices;                 // 60
    s32 maxAuxBusses;               // 64
    s32 outputRate;                 // 68
    s32 maxOutSamples;              // 72
};
static_assert(sizeof(ALSynth) == 76 && offsetof(ALSynth, curSamples) == 32 && offsetof(ALSynth, maxOutSamples) == 72);

struct ALGlobals {
    ALSynth drvr;
};

GMOR_DECLARE_GLOBAL(GamePtr<ALGlobals>, alGlobals);

// Game-data tables the synthesizer reads (values come with the cart image).
enum : u32 {
    kAlPanTable = 0x800B6AA0u,     // 128 s16
    kAlUsToSamples = 0x800BC170u,  // f64 divisor, f64 addend (no rounding to 16)
    kAlUsToSamples16 = 0x800BC180u,// f64 divisor, f64 addend (rounded down to 16)
};

// Heap
void alHeapInit(ALHeap* hp, u8* base, s32 len);
void* alHeapDBAlloc(u8* file, s32 line, ALHeap* hp, s32 num, s32 size);
#define alHeapAlloc(hp, num, size) alHeapDBAlloc(nullptr, 0, (hp), (num), (size))

// Driver
void alInit(ALGlobals* glob, ALSynConfig* c);
void alClose(ALGlobals* glob);
void alSynNew(ALSynth* drvr, ALSynConfig* c);
void alSynDelete(ALSynth* drvr);
void alSynAddPlayer(ALSynth* drvr, ALPlayer* client);
s32 alSynAllocVoice(ALSynth* drvr, ALVoice* voice, ALVoiceConfig* vc);
void alSynStartVoice(ALSynth* drvr, ALVoice* v, ALWaveTable* table);
void alSynStopVoice(ALSynth* drvr, ALVoice* v);
void alSynSetPitch(ALSynth* drvr, ALVoice* v, f32 pitch);
void alSynSetVol(ALSynth* drvr, ALVoice* v, s16 vol, s32 us);
void alSynSetPan(ALSynth* drvr, ALVoice* v, u8 pan);
void alSynSetFXMix(ALSynth* drvr, ALVoice* v, u8 fxmix);
Acmd* alAudioFrame(Acmd* cmdList, s32* cmdLen, s16* outBuf, s32 outLen);

ALParam* __allocParam(void);
void __freeParam(ALParam* param);
void _freePVoice(ALSynth* drvr, PVoice* pv);
void _collectPVoices(ALSynth* drvr);
s32 _timeToSamples(ALSynth* drvr, s32 us);
s32 _timeToSamplesNoRound(ALSynth* drvr, s32 us);
void alFilterNew(ALFilter* f, ALFilterPull* pull, ALFilterParam* param, s32 type);
void alLink(ALLink* ln, ALLink* to);
void alUnlink(ALLink* ln);
void alCopy(void* src, void* dest, s32 len);

// Sample load filter
void alLoadNew(ALLoadFilter* f, ALDMANew* dmaNew, ALHeap* hp);
s32 alLoadParam(ALFilter* f, s32 code, void* param);
Acmd* alAdpcmPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
Acmd* alRaw16Pull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);

// Resampler, envelope mixer, buses, output
void alResampleNew(ALResampler* r, ALHeap* hp);
s32 alResampleParam(ALFilter* f, s32 code, void* param);
Acmd* alResamplePull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
void alEnvmixerNew(ALEnvMixer* e, ALHeap* hp);
s32 alEnvmixerParam(ALFilter* f, s32 code, void* param);
Acmd* alEnvmixerPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
void alAuxBusNew(ALAuxBus* m, void* sources, s32 maxSources);
s32 alAuxBusParam(ALFilter* f, s32 code, void* param);
Acmd* alAuxBusPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
void alMainBusNew(ALMainBus* m, void* sources, s32 maxSources);
s32 alMainBusParam(ALFilter* f, s32 code, void* param);
Acmd* alMainBusPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
void alSaveNew(ALSave* f);
s32 alSaveParam(ALFilter* f, s32 code, void* param);
Acmd* alSavePull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
s16 _getRate(f64 vol, f64 tgt, s32 count, u16* ratel);
f32 _getVol(f32 vol, s32 samples, s16 ratm, u16 ratl);

// Reverb
void alFxNew(ALFx* r, ALSynConfig* c, ALHeap* hp);
s32 alFxParam(ALFilter* f, s32 code, void* param);
s32 alFxParamHdl(ALFx* r, s32 id, void* value);
Acmd* alFxPull(ALFilter* f, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p);
void init_lpfilter(ALLowPass* lp);

// Sample times are running counters that wrap: compare them by difference.
inline s32 alSampleDiff(s32 a, s32 b) { return s32(u32(a) - u32(b)); }
inline s32 alSampleAdd(s32 a, s32 b) { return s32(u32(a) + u32(b)); }
// Parameters travel as the console's 32-bit word, whatever they hold.
inline void* alParamWord(u32 v) { return reinterpret_cast<void*>(uintptr_t(v)); }
inline u32 alWordOf(void* p) { return u32(reinterpret_cast<uintptr_t>(p)); }
