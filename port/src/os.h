// Host services that game code and other host modules call by name: N64 time,
// the preemption safe point, precise waits, and the video glue's pacing calls.
#pragma once
#include "types.h"

typedef u64 OSTime;  // N64 counts of 46.875 MHz (host ns × 3 / 64)

// N64 time since start-up in counts; also a preemption safe point.
OSTime osGetTime(void);
// Host monotonic time in nanoseconds.
u64 Port_NowNs(void);
// Blocks the calling N64 thread until the N64 clock reaches the deadline (ns);
// returns at once when it already has.
void Port_WaitUntilNs(u64 deadlineNs);
// A point where a pending thread switch may take place. Busy-waits in game
// code must call it (or osYieldThread) on every turn of their loop.
void Port_SafePoint(void);

// The game frame interval at a rate in Hz, lowered to max_fps when
// interpolation is off (video glue).
u64 Port_FrameIntervalNs(u32 rateHz);
// Reports how many fields the last game frame took (video glue statistics).
void Port_NoteGameFrame(s32 fields);
