#include "game/core/clock.h"

#include "port/src/os.h"
#include "src/libc/convert.h"
#include "src/main/boot.h"

namespace {
// N64 counts (46.875 MHz) to nanoseconds, rounded down.
inline u64 countsToNs(OSTime c) { return c * 64 / 3; }

// Field by field: the split is four bytes and a word, never one 8-byte value
// in the shadow's eyes.
void storeSplit(Clock* c, TimeSplit t) {
    c->split.hours = t.hours;
    c->split.minutes = t.minutes;
    c->split.seconds = t.seconds;
    c->split.zero = t.zero;
    c->split.fraction = t.fraction;
}
}  // namespace

void Timer_InitRate(void) {
    s32 mode = gInitConfig.videoMode;
    if (mode == 0) gFrameTimer.rate = 60;
    else if (mode == 1 || mode == 2) gFrameTimer.rate = 50;
    s32 rate = gFrameTimer.rate;
    gFrameTimer.secondsPerFrame = rate < 1 ? 1.0f : static_cast<f32>(kFrameSeconds / rate);
    gFrameTimer.lastTick = 0;
    Timer_Reset();
}

void Timer_Reset(void) {
    (void)osGetTime();
    gFrameTimer.deltaNs = 0;
    gFrameTimer.deltaSeconds = 0.0f;
    gFrameTimer.deltaFrames = 0;
}

void Fps_Update(void) {
    s32 rate = gFrameTimer.rate;
    u64 last = gFrameTimer.lastTick;
    if (rate > 0) Port_WaitUntilNs(last + Port_FrameIntervalNs(static_cast<u32>(rate)));
    u64 now = countsToNs(osGetTime());
    // Rounding to nearest can put the last tick up to half a frame ahead of
    // the clock: an earlier wake-up counts no frame instead of wrapping.
    u64 elapsed = now > last ? now - last : 0;
    s32 frames = Math_TruncS32(static_cast<f64>(elapsed * static_cast<u64>(static_cast<s64>(rate))) * 1e-9 + 0.5);
    f32 seconds = rate > 0 ? static_cast<f32>(frames) / static_cast<f32>(rate) : 0.0f;
    Port_NoteGameFrame(frames);
    if (rate > 0) gFrameTimer.lastTick = last + static_cast<u64>(static_cast<s64>(frames)) * 1000000000ull / static_cast<u64>(rate);
    else gFrameTimer.lastTick = now;
    gFrameTimer.deltaFrames = frames;
    gFrameTimer.deltaSeconds = seconds;
    // Through the f32 seconds and a double product: one 60 Hz frame is
    // 16,666,667 ns here (and 19,999,999 at 50 Hz), as on the console.
    gFrameTimer.deltaNs = Math_TruncU64(static_cast<f64>(seconds) * 1e9);
}

s32 Timer_GetRate(void) { return gFrameTimer.rate; }
f32 Timer_GetSecondsPerFrame(void) { return gFrameTimer.secondsPerFrame; }
u64 Timer_GetDeltaNs(void) { return gFrameTimer.deltaNs; }
f32 Timer_GetDeltaSeconds(void) { return gFrameTimer.deltaSeconds; }
s32 Fps_GetDeltaFrames(void) { return gFrameTimer.deltaFrames; }
u64 Timer_GetLastTime(void) { return gFrameTimer.lastTick; }

void Clock_Init(Clock* c, Clock* parent) {
    c->paused = 0;
    c->parent = parent;
    Clock_Reset(c);
}

void Clock_Reset(Clock* c) {
    c->total = 0;
    c->delta = 0;
    c->deltaSeconds = 0.0f;
    storeSplit(c, TimeSplit{0, 0, 0, 0, 0});
}

void Clock_Pause(Clock* c) { c->paused = 1; }
void Clock_Resume(Clock* c) { c->paused = 0; }

void Clock_Update(Clock* c) {
    u64 delta;
    s32 frames;
    if (c->parent) {
        delta = c->parent->delta;
        frames = c->parent->frames;
    } else {
        delta = gFrameTimer.deltaNs;
        frames = gFrameTimer.deltaFrames;
    }
    c->frames = frames;
    f32 seconds;
    if (c->paused) {
        c->frames = 0;
        delta = 0;
        seconds = 0.0f;
    } else {
        seconds = static_cast<f32>(static_cast<f32>(delta) * 1e-9);
    }
    c->delta = delta;
    c->total += delta;
    c->deltaSeconds = seconds;
    storeSplit(c, Time_Split(c->total));
}

void Clock_Step(Clock* c, s32 n) {
    f32 seconds = static_cast<f32>(n) * gFrameTimer.secondsPerFrame;
    u64 delta = Math_TruncU64(static_cast<f64>(seconds) * 1e9);
    c->frames = n;
    c->deltaSeconds = seconds;
    c->delta = delta;
    c->total += delta;
    storeSplit(c, Time_Split(c->total));
}

u64 Time_Get(Clock* c) { return c->total; }
f32 Time_ToSeconds(Clock* c) { return static_cast<f32>(static_cast<f32>(c->total) * 1e-9); }
u64 Clock_GetDelta(Clock* c) { return c->delta; }
f32 Clock_GetDeltaSeconds(Clock* c) { return c->deltaSeconds; }
s32 Clock_GetFrames(Clock* c) { return c->frames; }
TimeSplit Clock_GetSplit(Clock* c) {
    TimeSplit t;
    t.hours = c->split.hours;
    t.minutes = c->split.minutes;
    t.seconds = c->split.seconds;
    t.zero = c->split.zero;
    t.fraction = c->split.fraction;
    return t;
}

TimeSplit Time_Split(u64 ns) {
    u64 d1 = kSplitNsPerSecond, d2 = kSplitNsPerFraction;
    // A zero divisor leaves the quotient all ones and the remainder the
    // dividend, as the console's divider does (x86 would trap).
    s32 secs = static_cast<s32>(d1 ? ns / d1 : ~0ull);
    u64 rem = d1 ? ns % d1 : ns;
    u64 frac = static_cast<u64>(static_cast<s64>(static_cast<s32>(rem)));
    s32 fraction = static_cast<s32>(d2 ? frac / d2 : ~0ull);
    s8 hours = static_cast<s8>(secs / 3600);
    s32 rest = secs - hours * 3600;
    TimeSplit t;
    t.hours = static_cast<u8>(hours);
    t.minutes = static_cast<u8>(rest / 60);
    t.seconds = static_cast<u8>(rest % 60);
    t.zero = 0;
    t.fraction = fraction;
    return t;
}
