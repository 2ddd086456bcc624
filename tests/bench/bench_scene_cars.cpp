// The cars' part of a race frame's drawing, instrumented as game code on a
// game stack: 24 builder cars drawn into one view and into four, two of
// them human with headlights over a 20,000-vertex track grid (lit on the
// first view), their matrices rebuilt and released as a frame does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/scene/camera_object.h"
#include "game/scene/car_draw.h"
#include "game/scene/car_light.h"
#include "game/scene/track_display.h"
#include "game/scene/vertex_grid.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/scene/car_scene_kit.h"

namespace {
// Overriding TestBody lets the fixture be created without a test runner, and the using lines make
// the members that Build and Frame call public here.
struct Scene : CarScene {
    void TestBody() override {}
    using CarScene::SetUp;
    using CarScene::NewCar;
    using CarScene::List;
};
Scene* sScene;
Car* sCars[24];
CameraObject* sCam;

// Builds the track first, then the cars, then the camera. Each Mem_Alloc is wrapped in its own
// RunOnGameStack, so call this from the ordinary stack, as main does.
void Build(void) {
    sScene = new Scene;
    sScene->SetUp();
    gRaceSetupTrack = 11;
    gGameRoot.humanCount = 2;
    // The track: a 100 x 200 lattice at 2 units, grey.
    const s32 n = 20000;
    TrackVtx* verts = nullptr;
    GamePtr<VertexGrid> grid;
    RunOnGameStack([&] { verts = static_cast<TrackVtx*>(Mem_Alloc(16 * n)); });
    // The index runs along x first, 100 vertices to a row: vertex 12345 lands at x = 90, z = 246.
    // The whole lattice spans 0 to 198 in x and 0 to 398 in z.
    for (s32 i = 0; i < n; i++) verts[i] = {s16(2 * (i % 100)), 0, s16(2 * (i / 100)), 0, 0, 0, 60, 60, 60, 255};
    RunOnGameStack([&] {
        Grid_Create(&grid, n, 100, 100);
        // The grid takes 16-bit indices, so n must stay at or below 65536.
        for (s32 i = 0; i < n; i++) Grid_AddItem(grid, u16(i));
        Grid_BuildCellsXZ(grid, verts);
    });
    TrackDlHeader* header = nullptr;
    RunOnGameStack([&] { header = static_cast<TrackDlHeader*>(Mem_Alloc(sizeof(TrackDlHeader))); });
    std::memset(header, 0, sizeof *header);
    header->vertices = verts;
    gTrackDisplay.grid = grid;
    gTrackDisplay.header = header;
    for (s32 i = 0; i < 24; i++) {
        sCars[i] = sScene->NewCar(i, i < 2);
        BodyState& s = sCars[i]->rb.body.state;
        // Four cars to a row, 6 apart in x and 16 in z: car 23 stands at x = 38, z = 100, so the
        // field stays over the lattice.
        s.pos = {20.0f + 6 * f32(i % 4), 0.5f, 20.0f + 16 * f32(i / 4)};
        // The previous state equals the current one, so the two hold the same pose.
        sCars[i]->rb.body.prev = s;
        if (i < 2) {
            sCars[i]->slot = HumanSlot(i, false);
            RunOnGameStack([&] { CarLight_Create(&sCars[i]->headlight); });
        }
    }
    RunOnGameStack([&] { sCam = static_cast<CameraObject*>(Mem_Alloc(sizeof(CameraObject))); });
    std::memset(sCam, 0, sizeof(CameraObject));
    sCam->mode = kCamModeFarChase;
}

void Frame(s32 views) {
    for (s32 v = 0; v < views; v++) {
        gViewIndex = u8(v);
        Gfx* g = sScene->List();
        for (Car* car : sCars) g = Car_Draw(car, g, nullptr, sCam);
        benchmark::DoNotOptimize(g);
    }
    // Released once, after the last view, since every view's draws come before it. Clearing the
    // pointer keeps the next frame from freeing the same list again.
    Emitter* fl = gFreeAfterFrame;
    if (fl) PtrList_FreeAll(fl, &gParticlePool);
    gFreeAfterFrame = nullptr;
    CallTrace_Clear();
}
}  // namespace

static void BM_SceneCars_OneView(benchmark::State& st) {
    for (auto _ : st) Frame(1);
}
BENCHMARK(BM_SceneCars_OneView)->Unit(benchmark::kMicrosecond);

// Each iteration makes 96 Car_Draw calls, and the time is for the whole frame, not for one view.
static void BM_SceneCars_FourViews(benchmark::State& st) {
    for (auto _ : st) Frame(4);
}
BENCHMARK(BM_SceneCars_FourViews)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    GameMemoryReset();
    Build();
    int rc = 0;
    RunOnGameStack([&] {
        // One untimed frame, so that first-draw work stays out of the measurements.
        Frame(1);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            // The return leaves only the lambda, so rc carries the failure out to main's exit
            // code.
            rc = 1;
            return;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    return rc;
}
