// Interpreter throughput: a synthetic list of 100,000 commands (matrices,
// 32-vertex loads, triangles, state changes) into the recording backend with
// recording off, so the figure is the renderer's own cost.
#include <benchmark/benchmark.h>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

constexpr u32 kList = 0x80200000;
constexpr u32 kMtx = 0x80100000;
constexpr u32 kVtx = 0x80110000;
constexpr u32 kCommands = 100000;

struct Built {
    u32 cmds = 0, tris = 0;
};

// Each block is 27 commands (5 of setup, 21 triangle pairs, 1 pop) and 42 triangles. After the 2
// opening commands, 3703 blocks reach 99983; 16 empty commands and the end make exactly 100,000,
// with 155,526 triangles.
Built buildList() {
    // A perspective projection and a modelview that keeps the grid in view.
    const float proj[4][4] = {{0.75f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -2.01f, 0}};
    // The grid spans x -70..70 and y -30..30, so it scales to 0.7 and 0.3 either side of centre at
    // depth 3, well inside the view.
    const float mv[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, -3, 1}};
    GfxPutMatrix(kMtx, proj, Marks::BigEndian);
    GfxPutMatrix(kMtx + 64, mv, Marks::BigEndian);
    std::vector<TestVtx> v;
    for (int i = 0; i < 32; i++)
        v.push_back({s16((i % 8) * 20 - 70), s16((i / 8) * 20 - 30), 0, s16(i * 32), 0,
                     {u8(i * 8), 128, 255, 255}});
    GfxPutVertices(kVtx, v, Marks::BigEndian);
    u32 shade0, shade1, tex0, tex1;
    GfxShadeCombineWords(&shade0, &shade1);
    GfxCombineWords({1, 15, 4, 7, 7, 7, 7, 4, 1, 15, 4, 7, 7, 7, 7, 4}, &tex0, &tex1);

    Built b;
    DlBuilder dl(kList);
    // Counts one command per call, so each lambda must emit exactly one.
    auto add = [&](auto&& f) { f(), b.cmds++; };
    add([&] { dl.mtx(kMtx, 4 | 2); });
    add([&] { dl.geometry(0, G_ZBUFFER); });
    for (int block = 0; b.cmds + 32 < kCommands; block++) {
        add([&] { dl.mtx(kMtx + 64, 1 | 2); });
        add([&] { dl.vtx(32, 0, kVtx); });
        // Combiner, prim colour and render mode vary between blocks, so state changes are part of
        // the measured work.
        if (block & 1) add([&] { dl.cmd(shade0, shade1); });
        else add([&] { dl.cmd(tex0, tex1); });
        add([&] { dl.cmd(0xFA000000, 0x80808080 + u32(block)); });
        add([&] { dl.otherModeL(4, 2, (block & 2) ? 0x30 : 0x10); });
        for (int q = 0; q < 3; q++) {
            for (int r = 0; r < 7; r++) {
                // Upper left corner of a cell in the 8 x 4 grid; the last cell has i = 22 and
                // reaches vertex 31.
                int i = q * 8 + r;
                add([&] { dl.tri2(i, i + 1, i + 8, i + 1, i + 9, i + 8); });
                b.tris += 2;
            }
        }
        // Undoes the block's push, so the matrix stack does not grow over thousands of blocks.
        add([&] { dl.popmtx(1); });
    }
    while (b.cmds + 1 < kCommands) add([&] { dl.cmd(0, 0); });
    add([&] { dl.end(); });
    return b;
}

void BM_InterpretList(benchmark::State& state) {
    GfxTestSetUp();
    Built b = buildList();
    Rec().recording = false;
    const void* list = reinterpret_cast<const void*>(uintptr_t(kList));
    u64 before = Rec().tris_drawn;
    // An untimed first run checks that every triangle reaches the backend, since a culled one
    // would make the figure look better than it is.
    gfx_run(list, 0);
    gfx_end_frame();
    if (Rec().tris_drawn - before != b.tris) state.SkipWithError("triangles were lost or culled");
    for (auto _ : state) {
        gfx_run(list, 0);
        gfx_end_frame();
    }
    // The count is for one iteration; the flag multiplies it by the iterations before dividing by
    // time.
    state.counters["commands/s"] = benchmark::Counter(double(b.cmds), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles/s"] = benchmark::Counter(double(b.tris), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InterpretList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
