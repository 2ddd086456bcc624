// The game thread's CPU time per game frame in a 24-car race: the human car
// held on the throttle with a slow weave of the stick by a scripted pad, 23
// computer drivers, on the demo cart, run in process by the test kit's
// DemoRace (tests/kit/demo_race.h: the main loop's own frames on the game's
// main N64 thread, without the window, the clock one 60 Hz frame per
// frame). The developer start, the course intro (ended by A) and the
// countdown run untimed; then 600 race frames are timed one by one with the
// thread's CPU clock: the benchmark's time is their mean, its counters their
// median, 99th percentile and slowest, in ms.
// On a loaded machine the slowest frame is the machine's, not the game's
// (a virtual machine's CPU clock runs on while the host has the processor
// elsewhere): the counters say what the thread met in the timed frames, the
// page faults in all of them ("faults") and, for the slowest, its faults
// and the times the kernel took the processor from it ("slowest_faults",
// "slowest_preempted"), and which frame it was ("slowest_frame", from 0): a
// slowest frame of the machine's falls on a different frame each run.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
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

// What the game thread met in one timed frame.
struct FrameLoad {
    long faults;
    long preempted;
};

FrameLoad LoadBetween(const rusage& a, const rusage& b) {
    return FrameLoad{(b.ru_minflt - a.ru_minflt) + (b.ru_majflt - a.ru_majflt), b.ru_nivcsw - a.ru_nivcsw};
}

void BM_GameFrame24Cars(benchmark::State& st) {
    std::vector<f64> ms;
    std::vector<FrameLoad> load;
    std::string error = DemoRace_Run(kDemoRaceDoubledField, [&](s32 r) {
        if (!st.KeepRunning()) return false;
        FakePads_Set(0, DemoRace_Pad(r));
        rusage before, after;
        getrusage(RUSAGE_THREAD, &before);
        u64 t0 = ThreadCpuNs();
        DemoRace_Frame();
        f64 frameMs = f64(ThreadCpuNs() - t0) / 1e6;
        getrusage(RUSAGE_THREAD, &after);
        st.SetIterationTime(frameMs / 1e3);
        ms.push_back(frameMs);
        load.push_back(LoadBetween(before, after));
        return true;
    });
    if (!error.empty()) {
        st.SkipWithError(error.c_str());
        return;
    }
    size_t slowest = size_t(std::max_element(ms.begin(), ms.end()) - ms.begin());
    long faults = 0;
    for (const FrameLoad& l : load) faults += l.faults;
    st.counters["faults"] = f64(faults);
    st.counters["slowest_frame"] = f64(slowest);
    st.counters["slowest_faults"] = load.empty() ? 0 : f64(load[slowest].faults);
    st.counters["slowest_preempted"] = load.empty() ? 0 : f64(load[slowest].preempted);
    std::sort(ms.begin(), ms.end());
    st.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    st.counters["max_ms"] = ms.empty() ? 0 : ms.back();
    // Nearest rank: the frame that 99% of the frames are no slower than.
    st.counters["p99_ms"] = ms.empty() ? 0 : ms[(ms.size() * 99 + 99) / 100 - 1];
}
BENCHMARK(BM_GameFrame24Cars)->Iterations(kTimedFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
