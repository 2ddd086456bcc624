// The game thread's CPU time per game frame in a 24-car race: the human car
// held on the throttle with a slow weave of the stick by a scripted pad, 23
// computer drivers, on the demo cart, run in process by the test kit's
// DemoRace (tests/kit/demo_race.h: the main loop's own frames on the game's
// main N64 thread, without the window, the clock one 60 Hz frame per
// frame). The developer start, the course intro (ended by A) and the
// countdown run untimed; then 600 race frames are timed one by one with the
// thread's CPU clock: the benchmark's time is their mean, its counters their
// median and slowest, in ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/kit/demo_race.h"
#include "tests/kit/fake_pads.h"

namespace {
constexpr s32 kTimedFrames = 600;

u64 ThreadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

void BM_GameFrame24Cars(benchmark::State& st) {
    std::vector<f64> ms;
    std::string error = DemoRace_Run(kDemoRaceDoubledField, [&](s32 r) {
        if (!st.KeepRunning()) return false;
        FakePads_Set(0, DemoRace_Pad(r));
        u64 t0 = ThreadCpuNs();
        DemoRace_Frame();
        f64 frameMs = f64(ThreadCpuNs() - t0) / 1e6;
        st.SetIterationTime(frameMs / 1e3);
        ms.push_back(frameMs);
        return true;
    });
    if (!error.empty()) {
        st.SkipWithError(error.c_str());
        return;
    }
    std::sort(ms.begin(), ms.end());
    st.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    st.counters["max_ms"] = ms.empty() ? 0 : ms.back();
}
BENCHMARK(BM_GameFrame24Cars)->Iterations(kTimedFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
