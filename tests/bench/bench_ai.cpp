// The computer drivers' cost in a frame: 24 cars on the loop (the attract
// race) and on the arena (a battle), race_sim's set-up over the synthetic
// cart. Per frame the 23 computer drivers' steps (every car but the first)
// are timed one by one; counters in µs: the mean and the slowest frame (the
// sum of its 23 steps), the mean and the slowest single step. The slowest
// values are wall-clock maxima: on a loaded machine a step that the
// scheduler preempts counts its time slice (the same race is stepped
// alike in every run, so a slow path of the game would come back at the
// same frame and car; a preempted step does not). Then a whole World_Update
// frame of the loop's 24 cars (drivers, rules and physics). Between timed
// frames the world moves on one frame, untimed, so the drivers see a running
// race.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "game/core/game.h"
#include "game/race/ai_think.h"
#include "game/race/race.h"
#include "game/vehicle/car.h"
#include "port/src/shadow.h"
#include "tests/kit/bench_main.h"
#include "tests/kit/game_thread.h"
#include "tools/race_sim/race_sim.h"

namespace {
using Clock = std::chrono::steady_clock;

s32 carsOf(Race* race) { return race ? s32(Port_Rd32(&race->carCount)) : 0; }
Car* carAt(Race* race, s32 i) { return GamePtr<Car>::fromAddr(Port_Rd32(&race->cars[i])); }

Race* start(SimGame game) {
    SimOptions o;
    o.game = game;
    o.cars = 24;
    FILE* devnull = fopen("/dev/null", "w");
    Race* race = Sim_StartRace(o, devnull);
    fclose(devnull);
    // A few seconds in, so the drivers have targets and speed.
    for (s32 f = 0; race && f < 180; f++) Sim_StepFrame();
    return race;
}

void driverSteps(benchmark::State& st, SimGame game) {
    Race* race = start(game);
    if (carsOf(race) != 24) {
        st.SkipWithError("no race of 24 cars");
        return;
    }
    f64 sumUs = 0, slowestUs = 0, slowestFrameUs = 0;
    s64 steps = 0, frames = 0;
    for (auto _ : st) {
        f64 frameUs = 0;
        for (s32 i = 1; i < 24; i++) {
            Car* car = carAt(race, i);
            auto t0 = Clock::now();
            Ai_UpdateDriver(car);
            f64 us = std::chrono::duration<f64, std::micro>(Clock::now() - t0).count();
            sumUs += us;
            frameUs += us;
            if (us > slowestUs) slowestUs = us;
            steps++;
        }
        if (frameUs > slowestFrameUs) slowestFrameUs = frameUs;
        frames++;
        st.PauseTiming();
        Sim_StepFrame();
        st.ResumeTiming();
    }
    st.counters["mean_frame_us"] = frames ? sumUs / f64(frames) : 0;
    st.counters["slowest_frame_us"] = slowestFrameUs;
    st.counters["mean_step_us"] = steps ? sumUs / f64(steps) : 0;
    st.counters["slowest_step_us"] = slowestUs;
}
}  // namespace

static void BM_AiDriverSteps23Loop(benchmark::State& st) { driverSteps(st, SimGame::Loop); }
BENCHMARK(BM_AiDriverSteps23Loop)->Unit(benchmark::kMicrosecond);

static void BM_AiDriverSteps23Arena(benchmark::State& st) { driverSteps(st, SimGame::Battle); }
BENCHMARK(BM_AiDriverSteps23Arena)->Unit(benchmark::kMicrosecond);

static void BM_WorldUpdate24Loop(benchmark::State& st) {
    Race* race = start(SimGame::Loop);
    if (carsOf(race) != 24) {
        st.SkipWithError("no race of 24 cars");
        return;
    }
    for (auto _ : st) {
        Sim_StepFrame();
        st.PauseTiming();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_WorldUpdate24Loop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return RunBenchmarksOnGameStack(argc, argv); }
