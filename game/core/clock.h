// Game time: the frame timer paces the main loop at the game rate and
// counts whole game frames; a tree of clocks accumulates the frame step in
// 64-bit nanoseconds, each able to pause itself and, with it, its children.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct FrameTimer {
    s32 rate;              // 0x00 gFrameRate: 60 or 50
    f32 secondsPerFrame;   // 0x04 gSecondsPerFrame
    u64 lastTick;          // 0x08 ns of the last counted tick
    u64 deltaNs;           // 0x10
    f32 deltaSeconds;      // 0x18
    s32 deltaFrames;       // 0x1C gFrameDeltaFrames
};
static_assert(sizeof(FrameTimer) == 32 && offsetof(FrameTimer, lastTick) == 8 &&
              offsetof(FrameTimer, deltaNs) == 0x10 && offsetof(FrameTimer, deltaFrames) == 0x1C);

struct TimeSplit {
    u8 hours;      // 0x00
    u8 minutes;    // 0x01
    u8 seconds;    // 0x02
    u8 zero;       // 0x03
    s32 fraction;  // 0x04 fraction steps of the second
};
static_assert(sizeof(TimeSplit) == 8);

struct Clock {
    u64 total;              // 0x00 ns
    u64 delta;              // 0x08 ns of the last update
    f32 deltaSeconds;       // 0x10
    s32 frames;             // 0x14 whole frames of the last update
    GamePtr<Clock> parent;  // 0x18 null: the frame timer
    u8 paused;              // 0x1C
    u8 pad1D[3];
    TimeSplit split;        // 0x20 of the total
};
static_assert(sizeof(Clock) == 40 && offsetof(Clock, parent) == 0x18 &&
              offsetof(Clock, paused) == 0x1C && offsetof(Clock, split) == 0x20);

GMOR_DECLARE_GLOBAL(FrameTimer, gFrameTimer);
GMOR_DECLARE_GLOBAL(f64, kFrameSeconds);
GMOR_DECLARE_GLOBAL(u64, kSplitNsPerSecond);
GMOR_DECLARE_GLOBAL(u64, kSplitNsPerFraction);

void Timer_InitRate(void);
void Timer_Reset(void);
// One pacing step: waits for the next frame time, then counts the whole
// game frames elapsed since the last tick (rounded to nearest) and sets the
// frame step from them.
void Fps_Update(void);
s32 Timer_GetRate(void);
f32 Timer_GetSecondsPerFrame(void);
u64 Timer_GetDeltaNs(void);
f32 Timer_GetDeltaSeconds(void);
s32 Fps_GetDeltaFrames(void);
u64 Timer_GetLastTime(void);

void Clock_Init(Clock* c, Clock* parent);
// Zeroes the times; the frame count, parent and pause flag stay.
void Clock_Reset(Clock* c);
void Clock_Pause(Clock* c);
void Clock_Resume(Clock* c);
// Takes this frame's step from the parent (updated first) or the frame
// timer; a paused clock, or one under a paused parent, stands still.
void Clock_Update(Clock* c);
void Clock_Step(Clock* c, s32 n);
u64 Time_Get(Clock* c);
f32 Time_ToSeconds(Clock* c);
u64 Clock_GetDelta(Clock* c);
f32 Clock_GetDeltaSeconds(Clock* c);
s32 Clock_GetFrames(Clock* c);
TimeSplit Clock_GetSplit(Clock* c);
TimeSplit Time_Split(u64 ns);
