// Game math and heap speed, instrumented as game code and run on a game stack.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "port/src/ram.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/bench_main.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

// The argument changes on every call, climbing by 0.37 and wrapping from 50 to -50, about 270
// calls a sweep.
static void BM_gmor_sinf(benchmark::State& st) {
    f32 x = 0.1f;
    for (auto _ : st) {
        benchmark::DoNotOptimize(gmor_sinf(x));
        x += 0.37f;
        if (x > 50.0f) x = -50.0f;
    }
}
BENCHMARK(BM_gmor_sinf);

// The first argument sweeps from -3 to 3 in about 460 calls while the second stays at 1.7, so both
// signs of y are timed.
static void BM_Math_Atan2(benchmark::State& st) {
    f32 y = -3.0f;
    for (auto _ : st) {
        benchmark::DoNotOptimize(Math_Atan2(y, 1.7f));
        y += 0.013f;
        if (y > 3.0f) y = -3.0f;
    }
}
BENCHMARK(BM_Math_Atan2);

static void BM_guMtxCatF(benchmark::State& st) {
    MtxF a, b, out;
    guRotateF(a, 30.0f, 0.0f, 1.0f, 0.0f);
    guTranslateF(b, 1.0f, 2.0f, 3.0f);
    for (auto _ : st) {
        guMtxCatF(a, b, out);
        benchmark::DoNotOptimize(out[3][0]);
    }
}
BENCHMARK(BM_guMtxCatF);

// guMtxCatF's twin compiled as host code (no hooks): the yardstick of the
// game build's cost in float code.
__attribute__((noinline)) static void hostMtxCatF(MtxF a, MtxF b, MtxF out) {
    // Both inputs are copied, row by row, before out is written, so out may be the same array as a
    // or b. Element k = 6 is row 1, column 2.
    f32 x[16], y[16], t[16];
#pragma GCC unroll 16
    for (int k = 0; k < 16; k++) {
        x[k] = a[k / 4][k % 4];
        y[k] = b[k / 4][k % 4];
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++)
#pragma GCC unroll 4
        for (int j = 0; j < 4; j++)
            t[i * 4 + j] = x[i * 4] * y[j] + x[i * 4 + 1] * y[4 + j] + x[i * 4 + 2] * y[8 + j] +
                           x[i * 4 + 3] * y[12 + j];
#pragma GCC unroll 16
    for (int k = 0; k < 16; k++) out[k / 4][k % 4] = t[k];
}

// Uses the same two matrices as BM_guMtxCatF, so the ratio printed at the end compares equal work.
static void BM_guMtxCatFHost(benchmark::State& st) {
    MtxF a, b, out;
    guRotateF(a, 30.0f, 0.0f, 1.0f, 0.0f);
    guTranslateF(b, 1.0f, 2.0f, 3.0f);
    for (auto _ : st) {
        hostMtxCatF(a, b, out);
        benchmark::DoNotOptimize(out[3][0]);
    }
}
BENCHMARK(BM_guMtxCatFHost);

// One allocation and its free on a heap that already holds 64 blocks.
static void BM_MemAllocFree(benchmark::State& st) {
    // The heap starts afresh on each run, which also reclaims the blocks an earlier run left held.
    Heap_Init(&gMainHeap, reinterpret_cast<void*>(uintptr_t(kHeapStart)), kRamEnd - kHeapStart);
    void* held[64];
    for (void*& p : held) p = Mem_Alloc(48);
    // Every second block goes back, leaving 32 held; the freed ones were requested at 48 bytes,
    // less than the 64 the loop asks for.
    for (int i = 0; i < 64; i += 2) Mem_Free(held[i]);
    for (auto _ : st) {
        void* p = Mem_Alloc(64);
        benchmark::DoNotOptimize(p);
        Mem_Free(p);
    }
}
BENCHMARK(BM_MemAllocFree);

// Prints guMtxCatF's game-to-host ratio after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps single runs and medians, skipping other aggregates such as the mean. A later entry
    // replaces an earlier one, so with repetitions the median, reported after the single runs, is
    // what stays.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name.empty() || r.aggregate_name == "median")
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // A filter may leave out either benchmark, and then no ratio is printed; the test for a
        // positive host time guards the division. Times of 30 and 20 would print 1.50x.
        auto g = times_.find("BM_guMtxCatF"), h = times_.find("BM_guMtxCatFHost");
        if (g != times_.end() && h != times_.end() && h->second > 0)
            printf("guMtxCatF, game code / host code: %.2fx\n", g->second / h->second);
    }

private:
    std::map<std::string, double> times_;
};

int main(int argc, char** argv) {
    // The tables are planted after the reset, so that it cannot undo them.
    GameMemoryReset();
    PlantMathTables();
    RatioReporter reporter;
    return RunBenchmarksOnGameStack(argc, argv, &reporter);
}
