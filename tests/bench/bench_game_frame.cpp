// The game thread's CPU time per game frame in a 24-car race: the human car
// held on the throttle with a slow weave of the stick by a scripted pad, 23
// computer drivers, on the demo cart (Cart_PutDemo). Each frame
// is the main loop's own: the pads' latch, the clock, and Game_Frame (the
// race's update, the display list of the scene and the HUD with its task's
// submission, the sound world's frame), on the game's main N64 thread.
// Without the window: a stand-in scheduler answers each graphics task at
// once (drawing it is the host main thread's work, not the game's), and the
// clock moves one 60 Hz frame per frame, so the frames are those of a player
// at full rate whatever the machine. The developer start, the course intro
// (ended by A) and the countdown run untimed; then 600 race frames are timed
// one by one with the thread's CPU clock: the benchmark's time is their
// mean, its counters their median, 99th percentile and slowest, in ms.
// On a loaded machine the slowest frame is the machine's, not the game's
// (a virtual machine's CPU clock runs on while the host has the processor
// elsewhere): the counters say what the thread met in the timed frames, the
// page faults in all of them ("faults") and, for the slowest, its faults
// and the times the kernel took the processor from it ("slowest_faults",
// "slowest_preempted"), and which frame it was ("slowest_frame", from 0): a
// slowest frame of the machine's falls on a different frame each run.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/core/sched.h"
#include "game/race/race.h"
#include "port/game/hooks.h"
#include "port/src/config.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "src/main/boot.h"
#include "src/res.h"
#include "tools/mkcart/demo.h"
#include "tests/core/core_kit.h"
#include "tests/kit/fake_pads.h"
#include "tests/kit/game_memory.h"
#include "tests/libc/math_tables.h"

namespace {
// The developer start of the race: one human player in car 0 on circuit 4,
// whose field of 12 the doubled field makes 24.
constexpr const char* kGameFrameBoot = "type=1,track=4,players=1,car=0";

constexpr s32 kTimedFrames = 600;
// Past this many frames without reaching the race something is wrong.
constexpr s32 kMaxLeadIn = 1200;
// One 60 Hz frame of the N64 count (46.875 MHz).
constexpr u64 kCountsPerFrame = 46875000 / 60;
constexpr s32 kMaxWaitMs = 300000;

OSThread sGameThread, sSchedThread;
std::atomic<bool> sDone;
u64 sClock;

u64 ThreadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}

// The scheduler's place: every graphics task is done as soon as it arrives.
void SchedStandIn(void*) {
    for (;;) {
        OSMesg m;
        osRecvMesg(&gSched.cmdQ, &m, OS_MESG_BLOCK);
        if (!m) continue;
        OSScTask* t = reinterpret_cast<OSScTask*>(uintptr_t(m));
        osSendMesg(t->msgQ, t->msg, OS_MESG_NOBLOCK);
    }
}

// The human's pad at frame f of the race: A held, the stick swept slowly
// from side to side so the car keeps to the ring road's curve and its walls.
FakePad RacePad(s32 f) {
    s8 x = s8(std::lround(40.0 * std::sin(f / 90.0)));
    return FakePad{true, kBtnA, x, 0, false};
}

// One frame of the main loop, the clock one frame on.
void Frame() {
    sClock += kCountsPerFrame;
    FakeClock_Set(sClock);
    Pad_LatchAll();
    Clock_Update(&gGameRoot.gameTime);
    Game_Frame(&gGameRoot);
}

bool Racing() {
    Game* g = gGame;
    Race* r = g ? g->race.get() : nullptr;
    return g && g->kind == kSceneRace && g->mode == kModeRace && r && r->carCount == 24;
}

// What the game thread met in one timed frame.
struct FrameLoad {
    long faults;
    long preempted;
};

FrameLoad LoadBetween(const rusage& a, const rusage& b) {
    return FrameLoad{(b.ru_minflt - a.ru_minflt) + (b.ru_majflt - a.ru_majflt), b.ru_nivcsw - a.ru_nivcsw};
}

struct Run {
    benchmark::State* st;
    std::vector<f64> ms;
    std::vector<FrameLoad> load;
    const char* error = nullptr;
};

void GameMain(void* arg) {
    Run* run = static_cast<Run*>(arg);
    Dma_InitPiManager();
    CoreSystemsWithoutSchedulerThread();
    Pad_InitAll();
    osStartThread(&sSchedThread);
    Game_Init(&gGameRoot);
    Boot_LoadBlocks();
    Port_DevBoot();
    Game_MainLoopStart(&gGameRoot);
    // The course intro waits for a press of A: pressed and let go in turn
    // until the countdown starts; the throttle is held from then on.
    s32 f = 0;
    for (; f < kMaxLeadIn && !Racing(); f++) {
        FakePads_Set(0, FakePad{true, u16(f % 12 < 6 ? u16(kBtnA) : u16(0)), 0, 0, false});
        Frame();
    }
    if (!Racing()) {
        run->error = "the race of 24 cars did not start";
    } else {
        s32 r = 0;
        for (auto _ : *run->st) {
            FakePads_Set(0, RacePad(r++));
            rusage before, after;
            getrusage(RUSAGE_THREAD, &before);
            u64 t0 = ThreadCpuNs();
            Frame();
            f64 ms = f64(ThreadCpuNs() - t0) / 1e6;
            getrusage(RUSAGE_THREAD, &after);
            run->st->SetIterationTime(ms / 1e3);
            run->ms.push_back(ms);
            run->load.push_back(LoadBetween(before, after));
        }
    }
    sDone = true;
    for (;;) osStopThread(nullptr);
}

void BM_GameFrame24Cars(benchmark::State& st) {
    static bool ran = false;
    if (ran) {
        st.SkipWithError("the game runs once per process");
        return;
    }
    ran = true;
    GameMemoryReset();
    if (Cart_PutDemo(TestCartImage()) != 0) {
        st.SkipWithError("the cart could not be built");
        return;
    }
    PlantFromCart(kRamStart, kDataSegEnd - kRamStart);
    PlantMathTables();
    FakePads_Reset();
    FakePads_Set(0, FakePad{true, 0, 0, 0, false});
    gPortConfig.doubleField = 1;
    setenv("GMOR_BOOT", kGameFrameBoot, 1);
    Port_OsInit();
    Port_RcpInit();
    Run run{&st, {}, {}, nullptr};
    osCreateThread(&sSchedThread, 5, SchedStandIn, nullptr, nullptr, 120);
    osCreateThread(&sGameThread, 4, GameMain, &run, nullptr, 10);
    osStartThread(&sGameThread);
    // A game that stops answering is a fault, not a slow run.
    for (s32 waited = 0; !sDone; waited++) {
        if (waited > kMaxWaitMs) {
            fprintf(stderr, "bench_game_frame: the game thread made no progress in %d s\n", kMaxWaitMs / 1000);
            _exit(1);
        }
        timespec ts{0, 1000000};
        nanosleep(&ts, nullptr);
    }
    if (run.error) {
        st.SkipWithError(run.error);
        return;
    }
    std::vector<f64> ms = run.ms;
    std::sort(ms.begin(), ms.end());
    st.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    st.counters["max_ms"] = ms.empty() ? 0 : ms.back();
    // Nearest rank: the frame that 99% of the frames are no slower than.
    st.counters["p99_ms"] = ms.empty() ? 0 : ms[(ms.size() * 99 + 99) / 100 - 1];
    long faults = 0;
    for (const FrameLoad& l : run.load) faults += l.faults;
    st.counters["faults"] = f64(faults);
    size_t slowest = size_t(std::max_element(run.ms.begin(), run.ms.end()) - run.ms.begin());
    st.counters["slowest_frame"] = f64(slowest);
    st.counters["slowest_faults"] = run.load.empty() ? 0 : f64(run.load[slowest].faults);
    st.counters["slowest_preempted"] = run.load.empty() ? 0 : f64(run.load[slowest].preempted);
}
BENCHMARK(BM_GameFrame24Cars)->Iterations(kTimedFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
