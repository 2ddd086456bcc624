// The synthetic voice that gmor_synth_wav plays: a square wave of +-16384
// (16 samples each way) at unity pitch, ramped to its volume and panned,
// fully dry. The test of the tool computes the level it must reach.
#pragma once
#include "types.h"

enum : s32 {
    kSynthWavAmp = 16384,
    kSynthWavHalfPeriod = 16,
    kSynthWavVolume = 0x5A82,
    kSynthWavPan = 40,
    kSynthWavSend = 127,       // dry entry 127, wet entry 0
    kSynthWavRampUs = 50000,   // the ramp to the volume
    kSynthWavFrame = 368,      // samples per audio frame
};
