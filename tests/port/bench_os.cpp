// Message round trip between two N64 threads, and the video clock's lateness
// and rate. Run: build/tests/bench_os
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "port/src/os_hw.h"
#include "port/src/os_thread.h"
#include "port/src/rcp.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"

namespace {

// The closure sits on the benchmark's stack and is passed by address, so it has to outlive the
// thread that runs it.
void Entry(void* arg) { (*static_cast<std::function<void()>*>(arg))(); }

template <typename T>
T* At(u32 addr) {
    return reinterpret_cast<T*>(uintptr_t(addr));
}

// Both benchmarks run in one process and each calls this, so the static flag makes the second call
// a no-op that leaves the memory and OS state standing.
void Setup() {
    static bool done;
    if (done) return;
    done = true;
    GameMemoryReset();
    Port_OsInit();
    Port_RcpInit();
}

void BM_MessageRoundTrip(benchmark::State& state) {
    Setup();
    const int kTrips = 20000;
    OSThread* ta = At<OSThread>(0x80400000u);
    OSThread* tb = At<OSThread>(0x80400200u);
    OSMesgQueue* qa = At<OSMesgQueue>(0x80400400u);
    OSMesgQueue* qb = At<OSMesgQueue>(0x80400420u);
    // One slot per queue is enough, because only one message is ever in flight: ping sends the
    // next after the echo of the last.
    osCreateMesgQueue(qa, At<OSMesg>(0x80400440u), 1);
    osCreateMesgQueue(qb, At<OSMesg>(0x80400460u), 1);
    std::vector<u64> trips;
    trips.reserve(kTrips);
    for (auto _ : state) {
        // Clearing keeps the reserved capacity, so no push_back allocates while trips are being
        // timed. It also means the counters below describe the last iteration alone.
        trips.clear();
        std::function<void()> echo = [&] {
            OSMesg m;
            for (int i = 0; i < kTrips; i++) {
                osRecvMesg(qb, &m, OS_MESG_BLOCK);
                osSendMesg(qa, m, OS_MESG_BLOCK);
            }
        };
        std::function<void()> ping = [&] {
            OSMesg m;
            for (int i = 0; i < kTrips; i++) {
                u64 t0 = Port_NowNs();
                osSendMesg(qb, u32(i), OS_MESG_BLOCK);
                osRecvMesg(qa, &m, OS_MESG_BLOCK);
                trips.push_back(Port_NowNs() - t0);
            }
        };
        // The echo thread has the higher priority (20 against 10) and is started first.
        osCreateThread(tb, 2, Entry, &echo, nullptr, 20);
        osCreateThread(ta, 1, Entry, &ping, nullptr, 10);
        osStartThread(tb);
        osStartThread(ta);
        // This has to come before the end of the loop body, where echo and ping, which the threads
        // still use, are destroyed.
        if (!Port_OsTestReset(120000)) state.SkipWithError("threads did not end");
    }
    std::sort(trips.begin(), trips.end());
    // With 20000 sorted trips the median is entry 10000 and p99 entry 19800; dividing by 1e3 turns
    // nanoseconds into microseconds.
    state.counters["median_us"] = double(trips[trips.size() / 2]) / 1e3;
    state.counters["p99_us"] = double(trips[trips.size() * 99 / 100]) / 1e3;
    state.SetItemsProcessed(state.iterations() * kTrips);
}
BENCHMARK(BM_MessageRoundTrip)->Iterations(3)->Unit(benchmark::kMillisecond);

// 600 retraces (10 s) of the real clock with GMOR_GFXLOG's statistics, and
// the retrace messages counted over the first whole second.
void BM_RetraceLateness(benchmark::State& state) {
    Setup();
    setenv("GMOR_GFXLOG", "1", 1);
    std::atomic<int> quit{0};
    std::thread loop([&] {
        while (!quit.load()) {
            Port_ViRetrace();
            // The deadline is 1 ms from now.
            Port_RcpWait(Port_NowNs() + 1000000);
        }
    });
    OSMesgQueue* q = At<OSMesgQueue>(0x80400500u);
    // The queue is drained only after the second is over; at about 60 retraces a second, 256 slots
    // hold them all.
    osCreateMesgQueue(q, At<OSMesg>(0x80400600u), 256);
    double perSecond = 0, mean = 0, max = 0;
    for (auto _ : state) {
        Port_ViStart();
        u32 r0 = Port_ViRetraces();
        osViSetEvent(q, 'V', 1);
        struct timespec ts = {1, 0};
        nanosleep(&ts, nullptr);
        // Detaching the queue before the drain keeps later retraces out of the count.
        osViSetEvent(nullptr, 0, 1);
        OSMesg m;
        int n = 0;
        while (osRecvMesg(q, &m, OS_MESG_NOBLOCK) == 0) n++;
        perSecond = n;
        while (Port_ViRetraces() < r0 + 601) {
            ts = {0, 50000000};
            nanosleep(&ts, nullptr);
        }
        Port_ViLastLateness(&mean, &max);
    }
    quit = 1;
    // A std::thread destroyed while joinable terminates the program, and the loop reads quit by
    // reference, so it is joined here.
    loop.join();
    state.counters["retraces_in_1s"] = perSecond;
    state.counters["late_mean_us"] = mean;
    state.counters["late_max_us"] = max;
}
BENCHMARK(BM_RetraceLateness)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
