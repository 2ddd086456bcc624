// The cameras, instrumented as game code and run on a game stack: a chunk of
// four far-chase cameras on the loop whose eyes sit behind its outer wall
// (motion and pull-in), and the TV director's search of a 64-shot list that
// finds nothing (the whole list every call).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "game/core/game.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "tests/kit/bench_main.h"
#include "tests/kit/game_thread.h"
#include "tests/scene/scene_kit.h"

namespace {
CameraObject* sCams[4];
Car* sCars[4];

// Car i near the outer wall (radius 100) heading for the centre, so its
// chase eye lies behind the wall.
void PlaceCars(void) {
    gGameRoot.humanCount = 4;
    for (s32 i = 0; i < 4; i++) {
        PlayerSlot* slot = HumanSlot(i);
        sCars[i] = slot->car;
        f32 a = 0.4f + 1.5707963f * f32(i);
        BodyState& s = sCars[i]->rb.body.state;
        Vec3f out = {std::cos(a), 0, std::sin(a)};
        s.pos = {95 * out.x, 0.5f, 95 * out.z};
        s.rot[0] = {-out.x, 0, -out.z}, s.rot[1] = {0, 1, 0}, s.rot[2] = {out.z, 0, -out.x};
        s.vel = {-10 * out.x, 0, -10 * out.z};
        sCars[i]->rb.body.prev = s;
        RunOnGameStack([&] { sCams[i] = Obj_Create(slot); });
        sCams[i]->mode = 2;
        sCams[i]->eye = {105 * out.x, 3, 105 * out.z};
        sCams[i]->target = {s.pos.x, 2.5f, s.pos.z};
    }
}
}  // namespace

static void BM_Camera_FourChaseCamerasAChunk(benchmark::State& st) {
    for (auto _ : st) {
        for (s32 i = 0; i < 4; i++) {
            Camera_Update(sCams[i], 0.1f);
            Camera_CollideTrack(sCams[i]);
        }
    }
    benchmark::DoNotOptimize(sCams[0]->eye.x);
}
BENCHMARK(BM_Camera_FourChaseCamerasAChunk);

static void BM_Camera_DirectorSearch64(benchmark::State& st) {
    CameraObject* cam = sCams[0];
    Car* car = sCars[0];
    for (auto _ : st) {
        gTvShotActive = 0;
        gTvShotTime = 10;
        Camera_UpdateCheckpointCam(cam, car, 0.1f);
    }
    benchmark::DoNotOptimize(gTvShotTime);
}
BENCHMARK(BM_Camera_DirectorSearch64);

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    PlantSceneData(Cart_DefaultSceneData());
    if (PlaceMesh(Mesh_Loop()).checked != 0) return 1;
    PlaceCars();
    std::vector<TvShot> shots(64);
    for (s32 i = 0; i < 64; i++) shots[i].centre = {1000.0f + 10 * f32(i), 0, 0};
    PlantBE32(GameAddr::gTvCamLists + 4 * 5, PlantTvList(shots));
    gRaceSetupTrack = 5;
    RunOnGameStack([] {
        Camera_StartTv(sCams[0]);
        gTvCamActive = 0;  // the director runs only where the benchmark calls it
    });
    // The set-up must reach the wall: one chunk pulls every eye inside it.
    bool pulled = true;
    RunOnGameStack([&] {
        for (s32 i = 0; i < 4; i++) {
            Camera_Update(sCams[i], 0.1f);
            Camera_CollideTrack(sCams[i]);
            Vec3f e = sCams[i]->eye;
            pulled = pulled && e.x * e.x + e.z * e.z < 100.0f * 100.0f;
        }
    });
    if (!pulled) {
        fprintf(stderr, "bench_camera: the eyes do not reach the wall\n");
        return 1;
    }
    return RunBenchmarksOnGameStack(argc, argv);
}
