// The sound output's internals, for tests: the device callback, the clock and
// a view of the ring's counters.
#pragma once
#include <SDL.h>

#include "types.h"

// SDL's pull callback (SDL's audio thread): fills len bytes from the ring,
// then silence.
void pullFromRing(void* userdata, Uint8* stream, int len);

// Replaces the nanosecond clock the output reads (null: Port_NowNs).
void Port_AudioSetClock(u64 (*now)(void));

struct AudioOutStats {
    u32 fill, latencyBytes, rate, dmaCount, underruns, wavBytes;
    u64 queued, taken;
    int primed, deviceOpen, capturing;
};
AudioOutStats Port_AudioStats(void);

// Closes the device and the capture and clears every counter, as before
// Port_AudioInit; the next Port_AudioInit starts afresh.
void Port_AudioOutReset(void);
// Sets the capture's byte count (tests of the 4 GB limit).
void Port_AudioSetWavBytes(u32 bytes);
