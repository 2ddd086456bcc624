// A synthesizer in the mapped image, as the sound driver and the audio manager
// set it up: heap, configuration, DMA callback, the game-data tables it reads
// (planted in cart order), and frames run through the interpreter.
#pragma once
#include <cstring>
#include <vector>

#include "port/src/audio.h"
#include "port/src/shadow.h"
#include "src/libultra/audio/abi.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "ultra64.h"

namespace synthfx {

enum : u32 {
    kGlobals = 0x8011F2B8u,
    kConfig = 0x80398000u,
    kHeapRec = 0x80398100u,
    kHeap = 0x80400000u,
    kHeapLen = 220000u,
    kData = 0x80480000u,    // wave tables, loops, books
    kSamples = 0x80500000u, // sample bytes
    kCmds = 0x80600000u,    // 6144 commands
    kOut = 0x80610000u,     // frame output
};

template <typename T>
T* at(u32 addr) { return reinterpret_cast<T*>(uintptr_t(addr)); }

inline s32 dmaIdentity(s32 addr, s32 len, void* state) {
    (void)len;
    (void)state;
    return addr;
}
inline u32 dmaNew(GamePtr<void>* state) {
    *state = nullptr;
    return CodeAddr<ALDMAproc>::fromHost(dmaIdentity).addr;
}

inline void plantF64(u32 addr, f64 v) {
    u64 bits;
    memcpy(&bits, &v, 8);
    PlantBE32(addr, u32(bits >> 32));
    PlantBE32(addr + 4, u32(bits));
}

// The pan table the tests plant: entry i = 32767 * i / 127 (a straight line).
inline s16 panEntry(int i) { return s16(32767 * i / 127); }

inline void plantTables() {
    for (int i = 0; i < 128; i++) PlantBE16(kAlPanTable + 2 * i, u16(panEntry(i)));
    // Microseconds to samples: rate x us / 1e6, rounded.
    plantF64(kAlUsToSamples, 1000000.0);
    plantF64(kAlUsToSamples + 8, 0.5);
    plantF64(kAlUsToSamples16, 1000000.0);
    plantF64(kAlUsToSamples16 + 8, 0.5);
}

// Builds the synthesizer (alInit) with the given configuration; tables planted first.
inline ALSynth* start(s32 pvoices, s32 updates, s32 rate, u8 fxType = 0, u32 params = 0) {
    plantTables();
    ALSynConfig* c = at<ALSynConfig>(kConfig);
    memset(c, 0, sizeof *c);
    c->maxVVoices = pvoices;
    c->maxPVoices = pvoices;
    c->maxUpdates = updates;
    c->dmaproc = CodeAddr<ALDMANew>::fromHost(dmaNew);
    c->heap = at<ALHeap>(kHeapRec);
    c->outputRate = rate;
    c->fxType = fxType;
    c->params = GamePtr<s32>::fromAddr(params);
    RunOnGameStack([&] {
        alHeapInit(at<ALHeap>(kHeapRec), at<u8>(kHeap), s32(kHeapLen));
        alInit(at<ALGlobals>(kGlobals), c);
    });
    return &at<ALGlobals>(kGlobals)->drvr;
}

inline void runList(u32 list, u32 commands) {
    OSTask t{};
    t.type = M_AUDTASK;
    t.data_ptr = list;
    t.data_size = commands * 8;
    Port_AudioRunTask(&t);
}

// One frame of outLen stereo samples into kOut, interpreted. Returns the command count.
inline s32 frame(s32 outLen, bool interpret = true) {
    s32 len = 0;
    RunOnGameStack([&] { alAudioFrame(at<Acmd>(kCmds), &len, at<s16>(kOut), outLen); });
    if (interpret) runList(kCmds, u32(len));
    return len;
}

// Output sample i of the last frame (channel 0 left, 1 right), console order.
inline s16 outSample(s32 i, int ch) { return s16(Port_RdN64(at<u8>(kOut + 4 * u32(i) + 2 * u32(ch)), 2)); }

inline u32 opOf(const Acmd& c) { return (c.w0 >> 24) & 0x7F; }

}  // namespace synthfx
