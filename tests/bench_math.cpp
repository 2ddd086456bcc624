// Game math and heap speed, instrumented as game code and run on a game stack.
#include <benchmark/benchmark.h>

#include "port/src/ram.h"
#include "src/libc/vec3f.h"
#include "src/libultra/gu.h"
#include "src/mem/mem.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

static void BM_gmor_sinf(benchmark::State& st) {
    f32 x = 0.1f;
    for (auto _ : st) {
        benchmark::DoNotOptimize(gmor_sinf(x));
        x += 0.37f;
        if (x > 50.0f) x = -50.0f;
    }
}
BENCHMARK(BM_gmor_sinf);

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

// One allocation and its free on a heap that already holds 64 blocks.
static void BM_MemAllocFree(benchmark::State& st) {
    Heap_Init(&gMainHeap, reinterpret_cast<void*>(uintptr_t(kHeapStart)), kRamEnd - kHeapStart);
    void* held[64];
    for (void*& p : held) p = Mem_Alloc(48);
    for (int i = 0; i < 64; i += 2) Mem_Free(held[i]);
    for (auto _ : st) {
        void* p = Mem_Alloc(64);
        benchmark::DoNotOptimize(p);
        Mem_Free(p);
    }
}
BENCHMARK(BM_MemAllocFree);

int main(int argc, char** argv) {
    GameMemoryReset();
    PlantMathTables();
    int rc = 0;
    RunOnGameStack([&] {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) { rc = 1; return; }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    return rc;
}
