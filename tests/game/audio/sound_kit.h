// The synthetic cart's sound in the mapped image, for the sound driver's
// tests: the cart bytes (Cart_PutSound) and what the boot copies of them into
// RAM, voices of the driver in RAM, and a builder of command streams.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "game/audio/sound.h"
#include "game/core/sched.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"

namespace soundkit {

enum : u32 {
    kVoices = 0x80400000u,     // 24 Voice records
    kSynVoices = 0x80402000u,  // 24 ALVoice records
    kStreams = 0x80410000u,    // test streams
    kSeqHdr = 0x80420000u,     // a test sequence header
};

template <typename T>
T* at(u32 addr) { return reinterpret_cast<T*>(uintptr_t(addr)); }

// The synthetic sound in the test cart (once per process) and its RAM parts:
// the data segment and both boot blocks, in cart order.
// The driver's start-up record as the boot gives it for the synthetic banks:
// 24 voices on the scheduler, the audio heap area, bank A, the stream and
// priority tables, 22,050 Hz output.
inline AudioConfig SoundKit_BootConfig() {
    AudioConfig c{};
    c.numVoices = 24;
    c.sched = &gSched;
    c.priority = 12;
    c.heapBase = reinterpret_cast<u8*>(uintptr_t(GameAddr::gAudioHeapArea));
    c.heapSize = 220000;
    c.bank = reinterpret_cast<SoundBank*>(uintptr_t(GameAddr::gBankA));
    c.sampleBase = s32(kBankASamples);
    c.streams = reinterpret_cast<s32*>(uintptr_t(GameAddr::gSoundStreams));
    c.priorities = reinterpret_cast<s32*>(uintptr_t(GameAddr::gSoundPriorities));
    c.maxUpdates = 256;
    c.outputRate = 22050;
    c.acmdSize = 6144;
    c.framesPerField = 1;
    c.dmaBuffers = 36;
    c.dmaBufSize = 2048;
    return c;
}

inline void PlantSound() {
    static bool put = (Cart_PutSound(TestCartImage()), true);
    (void)put;
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    PlantBEBytes(0x80131F90u, TestCart() + Cart_GameOffset(0x80131F90u), 8944);
    PlantBEBytes(0x80134280u, TestCart() + Cart_GameOffset(0x80134280u), 12016);
}

// The player's state without a synthesizer: 24 reset voices, synthesizer
// voices without physical voices, 60 frames per second, full masters.
inline Voice* PlantVoices() {
    Wr32(GameAddr::gSeqFps, 60);
    Wr32(GameAddr::gSeqFramePeriod, 16666);
    Port_Wr16(At(GameAddr::gFxMasterVolume), 0x7FFF);
    Port_Wr16(At(GameAddr::gMusicMasterVolume), 0x7FFF);
    Wr32(GameAddr::gNextSoundHandle, 1);
    Wr32(GameAddr::gAudioSeed, 0x12345678u);
    Wr32(GameAddr::gVoices, kVoices);
    Wr32(GameAddr::gSynVoices, kSynVoices);
    Voice* v = at<Voice>(kVoices);
    RunOnGameStack([&] {
        for (s32 i = 0; i < kNumVoices; i++) Seq_ResetVoice(&v[i]);
    });
    return v;
}

// The bank the synthetic cart's bank A is, copied and relocated as the boot does.
inline SoundBank* RelocatedBankA() {
    PlantBEBytes(GameAddr::gBankA, TestCart() + kBankARom, kBankASize);
    SoundBank* b = at<SoundBank>(GameAddr::gBankA);
    RunOnGameStack([&] { Sound_RelocateBank(b, s32(kBankASamples)); });
    Wr32(GameAddr::gCurrentBank, GameAddr::gBankA);
    Wr32(GameAddr::gDefaultBank, GameAddr::gBankA);
    return b;
}

// Command streams: opcodes by handler, values as the stream format encodes them.
struct Stream {
    std::vector<u8> b;
    Stream& cmd(u32 handler) {
        b.push_back(Cart_SoundOpcode(handler));
        return *this;
    }
    Stream& byte(u32 v) {
        b.push_back(u8(v));
        return *this;
    }
    Stream& value(u32 v) {
        if (v < 0x80) return byte(v);
        return byte(0x80 | v >> 8).byte(v & 0xFF);
    }
    Stream& note(u32 n, u32 ticks) { return byte(n).value(ticks); }
    Stream& end() { return byte(kCartSoundEndOpcode); }
    // An envelope at full level that releases within a tick.
    Stream& fullEnvelope() { return cmd(GameAddr::Seq_ReadEnvelope).byte(1).byte(127).byte(1).byte(127).byte(1).byte(127).byte(1); }
    u32 plant(u32 addr) const {
        PlantBEBytes(addr, b.data(), u32(b.size()));
        return addr;
    }
};

// Starts voice i on a stream as an effect (sound id 1) or a music track.
inline void StartOn(Voice* v, u32 stream, s16 soundId = 1) {
    RunOnGameStack([&] {
        Seq_ResetVoice(v);
        v->soundId = soundId;
        v->handle = 1;
        v->trackStart = reinterpret_cast<u8*>(uintptr_t(stream));
        v->stream = reinterpret_cast<u8*>(uintptr_t(stream));
    });
}

inline void Tick(s32 n = 1) {
    RunOnGameStack([&] {
        for (s32 k = 0; k < n; k++) Audio_UpdateVoices(nullptr);
    });
}

}  // namespace soundkit
