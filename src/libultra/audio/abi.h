// Writers of the audio commands, packed as the console's signal processor
// expected them. Game addresses of state records go out with their top three
// bits cleared, as the console's library sent physical addresses.
#pragma once
#include "src/libultra/audio/synthesizer.h"

enum : u32 {
    // Bit values repeat because their meaning depends on the command: 0x02 is A_LOOP for one and
    // A_LEFT for another.
    A_INIT = 0x01, A_LOOP = 0x02, A_LEFT = 0x02, A_RIGHT = 0x00, A_VOL = 0x04, A_RATE = 0x00,
    A_AUX = 0x08, A_MAIN = 0x00,
};
enum : u32 {
    A_SPNOOP = 0, A_ADPCM = 1, A_CLEARBUFF = 2, A_ENVMIXER = 3, A_LOADBUFF = 4, A_RESAMPLE = 5,
    A_SAVEBUFF = 6, A_SEGMENT = 7, A_SETBUFF = 8, A_SETVOL = 9, A_DMEMMOVE = 10, A_LOADADPCM = 11,
    A_MIXER = 12, A_INTERLEAVE = 13, A_POLEF = 14, A_SETLOOP = 15,
};

// Sample memory map of the synthesizer.
enum : s16 {
    // Regions share offsets on purpose: decoder input, resampler output and AL_TEMP_0 all start at
    // 0, so a stage's data must be used before another overwrites it. The four main and auxiliary
    // outputs lie 0x140 bytes apart.
    AL_DECODER_IN = 0x000, AL_RESAMPLER_OUT = 0x000, AL_DECODER_OUT = 0x140, AL_TEMP_0 = 0x000,
    AL_TEMP_1 = 0x140, AL_TEMP_2 = 0x280, AL_MAIN_L_OUT = 0x440, AL_MAIN_R_OUT = 0x580,
    AL_AUX_L_OUT = 0x6C0, AL_AUX_R_OUT = 0x800,
};

// 0x80123456 becomes 0x00123456.
inline u32 alPhys(const void* p) { return u32(reinterpret_cast<uintptr_t>(p)) & 0x1FFFFFFFu; }

inline void alCmd(Acmd* p, u32 op, u32 flags, u32 lo, u32 w1) {
    // The masks keep a negative or oversized argument from spilling into neighbouring fields; op
    // is not masked and must fit in 8 bits. aSetBuffer with flags 0, in 0, out 0x140 and count
    // 0x280 packs to 0x08000000, 0x01400280.
    p->w0 = (op << 24) | ((flags & 0xFF) << 16) | (lo & 0xFFFF);
    p->w1 = w1;
}
inline void aSegment(Acmd* p) { alCmd(p, A_SEGMENT, 0, 0, 0); }
inline void aSetBuffer(Acmd* p, u32 flags, u32 in, u32 out, u32 count) {
    alCmd(p, A_SETBUFF, flags, in, ((out & 0xFFFF) << 16) | (count & 0xFFFF));
}
// Carries no size or sample-memory offset: those come from the preceding aSetBuffer. addr goes out
// unchanged, so the caller must already have made it physical, here and in aSaveBuffer.
inline void aLoadBuffer(Acmd* p, u32 addr) { alCmd(p, A_LOADBUFF, 0, 0, addr); }
inline void aSaveBuffer(Acmd* p, u32 addr) { alCmd(p, A_SAVEBUFF, 0, 0, addr); }
inline void aClearBuffer(Acmd* p, u32 dmem, u32 count) { alCmd(p, A_CLEARBUFF, 0, dmem, count); }
inline void aADPCMdec(Acmd* p, u32 flags, const void* state) { alCmd(p, A_ADPCM, flags, 0, alPhys(state)); }
inline void aLoadADPCM(Acmd* p, u32 count, const void* book) { alCmd(p, A_LOADADPCM, 0, count, alPhys(book)); }
inline void aSetLoop(Acmd* p, const void* state) { alCmd(p, A_SETLOOP, 0, 0, alPhys(state)); }
inline void aDMEMMove(Acmd* p, u32 in, u32 out, u32 count) {
    alCmd(p, A_DMEMMOVE, 0, in, ((out & 0xFFFF) << 16) | (count & 0xFFFF));
}
inline void aResample(Acmd* p, u32 flags, u32 pitch, const void* state) {
    alCmd(p, A_RESAMPLE, flags, pitch, alPhys(state));
}
inline void aSetVolume(Acmd* p, u32 flags, u32 vol, u32 w1) { alCmd(p, A_SETVOL, flags, vol, w1); }
inline void aEnvMixer(Acmd* p, u32 flags, const void* state) { alCmd(p, A_ENVMIXER, flags, 0, alPhys(state)); }
// A negative gain travels as its low 16 bits: -0x4000 is sent as 0xC000.
inline void aMix(Acmd* p, u32 gain, u32 in, u32 out) {
    alCmd(p, A_MIXER, 0, gain, ((in & 0xFFFF) << 16) | (out & 0xFFFF));
}
inline void aInterleave(Acmd* p, u32 l, u32 r) { alCmd(p, A_INTERLEAVE, 0, 0, ((l & 0xFFFF) << 16) | (r & 0xFFFF)); }
inline void aPoleFilter(Acmd* p, u32 flags, u32 gain, const void* state) {
    alCmd(p, A_POLEF, flags, gain, alPhys(state));
}
