/*
 * Drives the frame timer and the clocks fed by it in emulated game memory, then compares the
 * fields and getters they leave behind. Timer tests put the last tick a known distance in the past
 * and let Fps_Update derive the step, so they depend on host time. Clock tests write the step
 * straight into the timer, so their totals are exact. Each test initialises the clock records it
 * uses, and a chain of clocks is updated parent first.
 */
#include <gtest/gtest.h>

#include "game/core/clock.h"
#include "port/src/os.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"

namespace {
constexpr u32 kTimer = GameAddr::gFrameTimer;
constexpr u32 kClocks = 0x80100000;  // clock records, 40 bytes apart

Clock* clockAt(int i) { return static_cast<Clock*>(At(kClocks + 40 * i)); }
// One count of the 46.875 MHz counter is 64/3 ns. Multiplying before dividing keeps the fraction:
// 3 counts give 64 ns, where 3 * 21 would give 63.
u64 nowNs() { return osGetTime() * 64 / 3; }

class ClockTest : public GameMemory {
protected:
    // The base set-up has to come first, since the constants are planted into the memory it
    // prepares.
    void SetUp() override {
        GameMemory::SetUp();
        PlantBEDouble(GameAddr::kFrameSeconds, 1.0);
        // These two are divisors in whole nanoseconds: half a second left over is 500,000,000 /
        // 10,000,000 = 50 hundredths.
        PlantBE64(GameAddr::kSplitNsPerSecond, 1000000000ull);
        PlantBE64(GameAddr::kSplitNsPerFraction, 10000000ull);  // hundredths
        // Room below the clock for the ticks the tests place in the past.
        if (nowNs() < 200000000ull) Port_WaitUntilNs(200000000ull);
    }
    // Bypasses Fps_Update and sets only the nanosecond step and the frame count. The values stay
    // until written again, so every later Clock_Update in the test sees the same step.
    void frameStep(u64 deltaNs, s32 frames) {
        Port_Wr64(At(kTimer + 0x10), deltaNs);
        Wr32(kTimer + 0x1C, u32(frames));
    }
    // One pacing step with the last tick placed `ago` ns before now.
    void paceFrom(s32 rate, u64 ago, u64* lastBefore) {
        Wr32(kTimer, u32(rate));
        RunOnGameStack([&] {
            // The step counts from the clock read inside Fps_Update: a run
            // delayed by a busy machine (over 1 ms) is taken again.
            for (int attempt = 0; attempt < 20; attempt++) {
                u64 t0 = nowNs();
                *lastBefore = t0 - ago;
                // Planted afresh on each attempt, because the previous Fps_Update has already
                // moved the tick forward.
                Port_Wr64(At(kTimer + 8), *lastBefore);
                Fps_Update();
                // A delay under 1 ms can't change the rounding: the 1.4 frame case is 23,333,332
                // ns, and 1 ms more makes 1.46 frames, still nearest to 1. If all twenty attempts
                // are slow, the last one stands.
                if (nowNs() - t0 < 1000000) break;
            }
        });
    }
};

struct Got { s32 frames; u64 deltaNs, tick; f32 seconds; };
Got timerNow() {
    Got g{};
    RunOnGameStack([&] {
        g = {Fps_GetDeltaFrames(), Timer_GetDeltaNs(), Timer_GetLastTime(), Timer_GetDeltaSeconds()};
    });
    return g;
}
}  // namespace

TEST_F(ClockTest, InitRateFromTheVideoMode) {
    // The rate held before the call matters only for mode 7, which selects none: 60 is kept, and 0
    // has to yield 1.0 rather than a division by zero.
    struct Case { s32 mode, before, rate; f32 spf; } cases[] = {
        {0, 0, 60, f32(1.0 / 60)}, {1, 0, 50, 0.02f}, {2, 0, 50, 0.02f},
        {7, 60, 60, f32(1.0 / 60)},  // unknown mode: the rate stays
        {7, 0, 0, 1.0f},             // no rate: one second a frame
    };
    for (const Case& c : cases) {
        Wr32(GameAddr::gInitConfig + 8, u32(c.mode));
        Wr32(kTimer, u32(c.before));
        // A stale step, so that the zero read below can only come from Timer_InitRate.
        Port_Wr64(At(kTimer + 0x10), 123);
        RunOnGameStack([&] {
            Timer_InitRate();
            EXPECT_EQ(Timer_GetRate(), c.rate) << c.mode;
            EXPECT_EQ(Timer_GetSecondsPerFrame(), c.spf) << c.mode;
            EXPECT_EQ(Timer_GetLastTime(), 0u);
            EXPECT_EQ(Timer_GetDeltaNs(), 0u);
        });
    }
}

// The last tick moves by whole frames of integer nanoseconds; the step in
// nanoseconds passes through the f32 seconds, so one 60 Hz frame is
// 16,666,667 ns while the tick moves 16,666,666.
TEST_F(ClockTest, WholeFramesRoundToNearest) {
    // The tick advance is worked out for the whole step, not per frame: two frames at 60 Hz move
    // it 2,000,000,000 / 60 = 33,333,333, not twice 16,666,666. At 50 Hz, 0.02f lies slightly
    // below 0.02, so the step is 19,999,999 ns.
    struct Case { s32 rate; u64 ago; s32 frames; u64 deltaNs, advance; f32 seconds; } cases[] = {
        {60, 16666666 * 14 / 10, 1, 16666667, 16666666, f32(1.0 / 60)},  // 1.4 frames
        {60, 25000000, 2, 33333335, 33333333, f32(2.0 / 60)},            // 1.5 frames (2/60 in f32 is 0.033333335)
        {60, 50000000, 3, 50000000, 50000000, 0.05f},
        {50, 20000000, 1, 19999999, 20000000, 0.02f},
    };
    for (const Case& c : cases) {
        u64 before = 0;
        paceFrom(c.rate, c.ago, &before);
        Got g = timerNow();
        EXPECT_EQ(g.frames, c.frames) << c.ago;
        EXPECT_EQ(g.deltaNs, c.deltaNs) << c.ago;
        // Compared as a distance from the planted tick, since the absolute time differs from run
        // to run.
        EXPECT_EQ(g.tick - before, c.advance) << c.ago;
        EXPECT_EQ(g.seconds, c.seconds) << c.ago;
    }
}

TEST_F(ClockTest, ResetZeroesTheStepButKeepsTheTick) {
    u64 before = 0;
    paceFrom(60, 50000000, &before);
    RunOnGameStack([] { Timer_Reset(); });
    Got g = timerNow();
    EXPECT_EQ(g.frames, 0);
    EXPECT_EQ(g.deltaNs, 0u);
    EXPECT_EQ(g.seconds, 0.0f);
    EXPECT_EQ(g.tick, before + 50000000);
}

TEST_F(ClockTest, PausedClockStandsStillAndResumesFromItsTotal) {
    frameStep(16666667, 1);
    RunOnGameStack([] {
        Clock* c = clockAt(0);
        Clock_Init(c, nullptr);
        Clock_Update(c);
        EXPECT_EQ(Time_Get(c), 16666667u);
        EXPECT_EQ(Clock_GetFrames(c), 1);
        Clock_Pause(c);
        // The timer still offers a full frame here, so the unchanged total and the zero step come
        // from the pause alone.
        Clock_Update(c);
        EXPECT_EQ(Time_Get(c), 16666667u);
        EXPECT_EQ(Clock_GetFrames(c), 0);
        EXPECT_EQ(Clock_GetDelta(c), 0u);
        EXPECT_EQ(Clock_GetDeltaSeconds(c), 0.0f);
        Clock_Resume(c);
        Clock_Update(c);
        EXPECT_EQ(Time_Get(c), 33333334u);
        EXPECT_EQ(Clock_GetFrames(c), 1);
        EXPECT_FLOAT_EQ(Clock_GetDeltaSeconds(c), 0.016666667f);
    });
}

TEST_F(ClockTest, PausingAParentStopsItsChildren) {
    frameStep(50000000, 3);
    RunOnGameStack([] {
        Clock *master = clockAt(0), *scene = clockAt(1), *race = clockAt(2);
        Clock_Init(master, nullptr);
        Clock_Init(scene, master);
        Clock_Init(race, scene);
        // Parent before child matters: each clock takes its step from the one above, so a pause of
        // the master reaches the race clock within the same round.
        Clock_Update(master);
        Clock_Update(scene);
        Clock_Update(race);
        EXPECT_EQ(Time_Get(race), 50000000u);
        EXPECT_EQ(Clock_GetFrames(race), 3);
        Clock_Pause(master);
        Clock_Update(master);
        Clock_Update(scene);
        Clock_Update(race);
        EXPECT_EQ(Port_Rd8(&scene->paused), 0);  // not paused itself
        EXPECT_EQ(Clock_GetDelta(scene), 0u);
        EXPECT_EQ(Clock_GetFrames(race), 0);
        EXPECT_EQ(Time_Get(race), 50000000u);
        // The pause moves from the top to the middle of the chain: the master gains a second 50 ms
        // while the race clock stays at its first.
        Clock_Resume(master);
        Clock_Pause(scene);
        Clock_Update(master);
        Clock_Update(scene);
        Clock_Update(race);
        EXPECT_EQ(Time_Get(master), 100000000u);  // two of its three updates ran
        EXPECT_EQ(Time_Get(race), 50000000u);
    });
}

TEST_F(ClockTest, ResetKeepsTheFrameCount) {
    frameStep(50000000, 3);
    RunOnGameStack([] {
        Clock* c = clockAt(0);
        Clock_Init(c, nullptr);
        Clock_Update(c);
        Clock_Reset(c);
        EXPECT_EQ(Time_Get(c), 0u);
        EXPECT_EQ(Clock_GetDelta(c), 0u);
        EXPECT_EQ(Clock_GetFrames(c), 3);
        EXPECT_EQ(Clock_GetSplit(c).seconds, 0);
    });
}

TEST_F(ClockTest, SplitIntoHoursMinutesSecondsAndFraction) {
    // The first case is 3,600 + 120 + 3 + 0.5 seconds. The second sits one hundredth below a
    // minute and must not carry into the minutes.
    struct Case { u64 ns; u8 h, m, s; s32 frac; } cases[] = {
        {3723500000000ull, 1, 2, 3, 50},   // 3,723.5 s
        {59990000000ull, 0, 0, 59, 99},
        {0, 0, 0, 0, 0},
        {36000000000000ull, 10, 0, 0, 0},
    };
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            TimeSplit t = Time_Split(c.ns);
            EXPECT_EQ(t.hours, c.h);
            EXPECT_EQ(t.minutes, c.m);
            EXPECT_EQ(t.seconds, c.s);
            EXPECT_EQ(t.zero, 0);
            EXPECT_EQ(t.fraction, c.frac);
        }
    });
}

TEST_F(ClockTest, UpdateKeepsTheSplitOfTheTotalAndSecondsFollow) {
    frameStep(3723500000000ull, 1);
    RunOnGameStack([] {
        Clock* c = clockAt(0);
        Clock_Init(c, nullptr);
        Clock_Update(c);
        TimeSplit t = Clock_GetSplit(c);
        EXPECT_EQ(t.hours, 1);
        EXPECT_EQ(t.minutes, 2);
        EXPECT_EQ(t.seconds, 3);
        EXPECT_EQ(t.fraction, 50);
        EXPECT_FLOAT_EQ(Time_ToSeconds(c), 3723.5f);
    });
}

TEST_F(ClockTest, StepAdvancesByWholeFixedFrames) {
    // Mode 0 selects 60 Hz, and Timer_InitRate must run before Clock_Step, which multiplies the
    // frame count by the seconds per frame set there.
    Wr32(GameAddr::gInitConfig + 8, 0);
    RunOnGameStack([] {
        Timer_InitRate();
        Clock* c = clockAt(0);
        Clock_Init(c, nullptr);
        Clock_Step(c, 3);
        EXPECT_EQ(Clock_GetFrames(c), 3);
        // 3 x 0.016666668f is 0.050000004f: the f32 seconds per frame show.
        EXPECT_EQ(Time_Get(c), 50000004u);
        EXPECT_EQ(Clock_GetDeltaSeconds(c), 0.050000004f);
    });
}
