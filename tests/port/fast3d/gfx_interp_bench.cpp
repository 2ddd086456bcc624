// Interpolation cost: a 500-object frame interpreted with recording off
// against presenting the same frame recorded, at t = 0.5 (matrices, vertex
// rewrite, replay into the recording backend); and slot matching in its two
// hard cases.
#include <benchmark/benchmark.h>

#include <random>

#include "port/fast3d/gfx_state.h"
#include "port/src/os.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

constexpr u32 kList = 0x80200000;
constexpr u32 kMtx = 0x80100000;  // projection, then one per object
constexpr u32 kVtx = 0x80300000;  // 32 vertices (512 bytes) per object
constexpr int kObjects = 500;

u64 sNow;
u64 benchClock() { return sNow; }

void buildFrame(float shift) {
    const float proj[4][4] = {{0.75f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -2.01f, 0}};
    GfxPutMatrix(kMtx, proj, Marks::BigEndian);
    u32 w0, w1;
    GfxShadeCombineWords(&w0, &w1);
    DlBuilder dl(kList);
    dl.mtx(kMtx, 4 | 2).geometry(0xFFFFFFFF, 0).combine(w0, w1);
    for (int o = 0; o < kObjects; o++) {
        float x = float(o % 25) * 8 - 100 + shift, y = float(o / 25) * 8 - 80;
        const float mv[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, -300, 1}};
        u32 m = kMtx + 64 * u32(o + 1), v = kVtx + 512 * u32(o);
        GfxPutMatrix(m, mv, Marks::BigEndian);
        std::vector<TestVtx> vs;
        for (int i = 0; i < 32; i++) vs.push_back({s16(i % 8), s16(i / 8), 0, 0, 0, {u8(i * 8), 128, 255, 255}});
        GfxPutVertices(v, vs, Marks::BigEndian);
        dl.mtx(m, 2).vtx(32, 0, v);
        for (int q = 0; q < 8; q++) dl.tri2(q * 4, q * 4 + 1, q * 4 + 2, q * 4, q * 4 + 2, q * 4 + 3);
    }
    dl.end();
}

void runFrame() {
    gfx_run(reinterpret_cast<const void*>(uintptr_t(kList)), 0);
    gfx_end_frame();
}

void BM_InterpretedFrame(benchmark::State& state) {
    GfxTestSetUp();
    Rec().recording = false;
    buildFrame(0);
    for (auto _ : state) runFrame();
}
BENCHMARK(BM_InterpretedFrame)->Unit(benchmark::kMillisecond);

// Reports the present's time as a fraction of one interpreted frame.
void BM_PresentAtHalf(benchmark::State& state) {
    GfxTestSetUp();
    Rec().recording = false;
    buildFrame(0);
    u64 t0 = Port_NowNs();
    for (int i = 0; i < 20; i++) runFrame();
    double frameNs = double(Port_NowNs() - t0) / 20;

    gfx_interp_set_mode(1);
    g_gfx.interp.clock = benchClock;
    sNow = 1000000000;
    runFrame();
    buildFrame(5);
    sNow += 16000000;
    runFrame();
    sNow += 8000000;
    u64 spent = 0;
    for (auto _ : state) {
        u64 a = Port_NowNs();
        gfx_interp_present(false);
        spent += Port_NowNs() - a;
    }
    state.counters["present/frame"] = double(spent) / double(state.iterations()) / frameNs;
}
BENCHMARK(BM_PresentAtHalf)->Unit(benchmark::kMillisecond);

InterpSlot slotAt(u32 addr, u16 n, float x, float y, float z) {
    InterpSlot s{};
    for (int i = 0; i < 4; i++) s.mv[i][i] = s.p[i][i] = 1.0f;
    s.mv[3][0] = x, s.mv[3][1] = y, s.mv[3][2] = z;
    s.key = (u64(addr) << 16) + n;
    s.pkey = 1;
    return s;
}

void matchBench(benchmark::State& state, bool oneAddress) {
    GfxTestSetUp();
    InterpFrame cur, prev;
    std::mt19937 rng(7);
    int n = oneAddress ? 2000 : 4000;
    std::uniform_real_distribution<float> box(0.0f, oneAddress ? 35.0f : 20000.0f);
    for (int i = 0; i < n; i++) {
        float x = box(rng), y = box(rng), z = box(rng);
        u32 addr = oneAddress ? 0x80300000u : 0x80300000u + 16u * u32(i);
        prev.slots.push_back(slotAt(addr, u16(i), x, y, z));
        // Moved beyond 50 units, or within the cloud.
        cur.slots.push_back(oneAddress ? slotAt(addr, u16(i), box(rng), box(rng), box(rng))
                                       : slotAt(addr, 0, x + 60.0f, y, z));
    }
    for (auto _ : state) interp_match(cur, prev);
}
void BM_Match4000Moved(benchmark::State& state) { matchBench(state, false); }
void BM_Match2000OneAddress(benchmark::State& state) { matchBench(state, true); }
BENCHMARK(BM_Match4000Moved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Match2000OneAddress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
