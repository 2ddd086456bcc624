// The race rules' share of a physics chunk: every one of 24 cars tests the
// trigger lines and props of the object-grid cell under it, 8 of each in
// every cell, while driving across them (no prop is ever launched, so each
// chunk does the same work).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/race/race.h"
#include "game/race/track_object.h"
#include "game/race/triggers.h"
#include "game/vehicle/car.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/race/rules_kit.h"

namespace {
Race* sRace;
std::vector<Car*> sCars;
std::vector<Prop*> sProps;
}  // namespace

static void BM_TriggersAndPickupsChunk24(benchmark::State& st) {
    s32 chunk = 0;
    for (auto _ : st) {
        for (size_t i = 0; i < sCars.size(); i++) {
            Car* c = sCars[i];
            f32 x = -100 + 8.0f * f32(i) + 0.3f * f32(chunk % 20);
            RulesScene_Move(c, x, 4, x + 0.3f, 4);
            Car_CheckTriggersAndPickups(c);
        }
        for (Prop* p : sProps) p->launched = 0;
        chunk++;
    }
}
BENCHMARK(BM_TriggersAndPickupsChunk24)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    GameMemoryReset();
    GameHeapReset();
    sRace = RaceSceneReset();
    RulesSceneReset();
    // 8 x 8 cells of 32 over [-128, 128): 8 lines (kind 0: crossed, then
    // ignored by kind) and 8 props (far above the road) in every cell.
    if (!RulesGridTrack(sRace, 8, 8, -128, -128, 32)) return 1;
    int rc = 0;
    RunOnGameStack([&] {
        PropModel* pm = static_cast<PropModel*>(Mem_Alloc(sizeof(PropModel)));
        std::memset(pm, 0, sizeof *pm);
        pm->radius = 1.0f;
        for (s32 cx = 0; cx < 8; cx++)
            for (s32 cz = 0; cz < 8; cz++) {
                f32 x0 = -128 + 32.0f * f32(cx), z0 = -128 + 32.0f * f32(cz);
                for (s32 k = 0; k < 8; k++) {
                    TriggerLine* l = static_cast<TriggerLine*>(Mem_Alloc(sizeof(TriggerLine)));
                    std::memset(l, 0, sizeof *l);
                    l->type = kObjTypeTriggerLine, l->kind = 0, l->flags = 2 | (k % 2 ? 8 : 0);
                    l->a = {x0 + 4.0f * f32(k), 0, z0}, l->b = {x0 + 4.0f * f32(k), 0, z0 + 31};
                    Grid_AddObjToCellsInRect(l, x0 + 1, z0 + 1, x0 + 31, z0 + 31);
                    Prop* p = static_cast<Prop*>(Mem_Alloc(sizeof(Prop)));
                    std::memset(p, 0, sizeof *p);
                    p->type = kObjTypeProp, p->visible = 1, p->propModel = pm;
                    p->centre = {x0 + 4.0f * f32(k), 50, z0 + 16};
                    Grid_AddObjToCellsInRect(p, x0 + 1, z0 + 1, x0 + 31, z0 + 31);
                    sProps.push_back(p);
                }
            }
        for (s32 i = 0; i < 24; i++) sCars.push_back(RulesBoxCar(sRace, i, 0, 0, i < 4 ? i : -1));
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            rc = 1;
            return;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    });
    return rc;
}
