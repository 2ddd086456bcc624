// The hooks' fast paths (ns per access), and a loop over a 64 KB game array
// compiled as game code against the same loop compiled as host code.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "port/src/os_thread.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/port/shadow_game_fixture.h"

extern "C" {
void __asan_load1_noabort(uintptr_t);
void __asan_store1_noabort(uintptr_t);
void __asan_load4_noabort(uintptr_t);
void __asan_store4_noabort(uintptr_t);
void __asan_load8_noabort(uintptr_t);
void __asan_store8_noabort(uintptr_t);
}

namespace {

constexpr u32 kArray = 0x80200000;
constexpr u32 kWords = 65536 / 4;
constexpr u32 kAccesses = 1024;  // per benchmark iteration, over 4 KB

u32* array() { return reinterpret_cast<u32*>(uintptr_t(kArray)); }

void fillConverted() {
    GameMemoryReset();
    for (u32 i = 0; i < kWords; i++) Port_Wr32(array() + i, i);
}

void BM_Load4Converted(benchmark::State& state) {
    fillConverted();
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_load4_noabort(kArray + 4 * i);
    state.SetItemsProcessed(state.iterations() * kAccesses);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Load4Untyped(benchmark::State& state) {
    GameMemoryReset();
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_load4_noabort(kArray + 4 * i);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Store4(benchmark::State& state) {
    GameMemoryReset();
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_store4_noabort(kArray + 4 * i);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Bytes of both kinds a byte access meets: native bytes (kind 0, a game
// record's u8 fields) and big-endian ones (kind 1, the cart's data as the
// boot copies it).
void fillBytes(u32 kind) {
    GameMemoryReset();
    u8* p = reinterpret_cast<u8*>(uintptr_t(kArray));
    for (u32 i = 0; i < kAccesses; i++) Port_Wr8(p + i, u8(i));
    if (kind == 1) Port_MarkBE(p, kAccesses);
}

void BM_Load1(benchmark::State& state) {
    fillBytes(u32(state.range(0)));
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_load1_noabort(kArray + i);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Store1(benchmark::State& state) {
    fillBytes(u32(state.range(0)));
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_store1_noabort(kArray + i);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 8-byte values at both starts a 4-aligned record gives them: `offset` 0
// puts them at 0 mod 8, 4 at 4 mod 8.
void fillWide(u32 offset) {
    GameMemoryReset();
    for (u32 i = 0; i < kAccesses; i++) Port_Wr64(reinterpret_cast<u8*>(uintptr_t(kArray + offset + 8 * i)), i);
}

void BM_Load8Converted(benchmark::State& state) {
    u32 offset = u32(state.range(0));
    fillWide(offset);
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_load8_noabort(kArray + offset + 8 * i);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Store8(benchmark::State& state) {
    u32 offset = u32(state.range(0));
    GameMemoryReset();
    for (auto _ : state)
        for (u32 i = 0; i < kAccesses; i++) __asan_store8_noabort(kArray + offset + 8 * i);
    state.counters["ns_per_access"] =
        benchmark::Counter(double(state.iterations()) * kAccesses, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The console-order reader over 8 KB of converted values: 4-byte ones
// (kind 4), 8-byte ones at 0 mod 8 (kind 8) and at 4 mod 8 (kind 12, read
// from the first value's start).
void BM_ReadN64Bytes(benchmark::State& state) {
    u32 kind = u32(state.range(0));
    GameMemoryReset();
    u32 offset = kind == 12 ? 4 : 0;
    for (u32 i = 0; i < 1024; i++) {
        u8* p = reinterpret_cast<u8*>(uintptr_t(kArray + offset + 8 * i));
        if (kind == 4) Port_Wr32(p, i), Port_Wr32(p + 4, i);
        else Port_Wr64(p, i);
    }
    static u8 out[8192];
    for (auto _ : state) {
        Port_ReadN64Bytes(out, reinterpret_cast<u8*>(uintptr_t(kArray + offset)), 8192);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * 8192);
}

// The wrapped memcpy of 8 KB of 8-byte values within RAM, to a destination
// at the same start mod 8 (shift 0) or moved by 4.
void BM_MemcpyWide(benchmark::State& state) {
    u32 shift = u32(state.range(0));
    fillWide(0);
    volatile size_t n = 8192;  // keeps the compiler from inlining the copy
    u8* src = reinterpret_cast<u8*>(uintptr_t(kArray));
    u8* dst = reinterpret_cast<u8*>(uintptr_t(kArray + 0x10000 + shift));
    for (auto _ : state) {
        memcpy(dst, src, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 8192);
}

// The game loop's twin, compiled as host code (no hooks).
__attribute__((noinline)) u32 hostSumWords(const u32* p, u32 n) {
    u32 s = 0;
    for (u32 i = 0; i < n; i++) s += p[i];
    return s;
}

void BM_Loop64KGame(benchmark::State& state) {
    fillConverted();
    for (auto _ : state) benchmark::DoNotOptimize(Fix_SumWords(array(), kWords));
}

void BM_Loop64KHost(benchmark::State& state) {
    fillConverted();
    for (auto _ : state) benchmark::DoNotOptimize(hostSumWords(array(), kWords));
}

// The same pair on an N64 thread, where game code really runs: the hooks'
// turn check there finds a turn flag to test.
struct OnN64Thread {
    benchmark::State* state;
    u32 (*loop)(const u32*, u32);
};

void n64Loop(void* arg) {
    OnN64Thread* r = static_cast<OnN64Thread*>(arg);
    for (auto _ : *r->state) benchmark::DoNotOptimize(r->loop(array(), kWords));
}

void runOnN64Thread(benchmark::State& state, u32 (*loop)(const u32*, u32)) {
    fillConverted();
    Port_OsInit();
    OSThread* t = reinterpret_cast<OSThread*>(uintptr_t(kArray + 0x10000));
    OnN64Thread r{&state, loop};
    osCreateThread(t, 1, n64Loop, &r, nullptr, 10);
    osStartThread(t);
    if (!Port_OsTestReset(600000)) state.SkipWithError("the N64 thread did not end");
}

void BM_Loop64KGameN64Thread(benchmark::State& state) { runOnN64Thread(state, Fix_SumWords); }
void BM_Loop64KHostN64Thread(benchmark::State& state) { runOnN64Thread(state, hostSumWords); }

BENCHMARK(BM_Load4Converted);
BENCHMARK(BM_Load4Untyped);
BENCHMARK(BM_Store4);
BENCHMARK(BM_Load1)->Arg(0)->Arg(1);
BENCHMARK(BM_Store1)->Arg(0)->Arg(1);
BENCHMARK(BM_Load8Converted)->Arg(0)->Arg(4);
BENCHMARK(BM_Store8)->Arg(0)->Arg(4);
BENCHMARK(BM_ReadN64Bytes)->Arg(4)->Arg(8)->Arg(12);
BENCHMARK(BM_MemcpyWide)->Arg(0)->Arg(4);
BENCHMARK(BM_Loop64KGame);
BENCHMARK(BM_Loop64KHost);
BENCHMARK(BM_Loop64KGameN64Thread)->UseRealTime();
BENCHMARK(BM_Loop64KHostN64Thread)->UseRealTime();

// Prints the game-to-host ratio of the two loops after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the median stands for the benchmark.
        for (const Run& r : runs)
            if (r.aggregate_name.empty() || r.aggregate_name == "median")
                sTimes[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto g = sTimes.find("BM_Loop64KGame"), h = sTimes.find("BM_Loop64KHost");
        if (g != sTimes.end() && h != sTimes.end() && h->second > 0)
            printf("64 KB loop, game code / host code: %.2fx\n", g->second / h->second);
        g = sTimes.find("BM_Loop64KGameN64Thread"), h = sTimes.find("BM_Loop64KHostN64Thread");
        if (g != sTimes.end() && h != sTimes.end() && h->second > 0)
            printf("64 KB loop on an N64 thread, game code / host code: %.2fx\n", g->second / h->second);
    }

private:
    std::map<std::string, double> sTimes;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
