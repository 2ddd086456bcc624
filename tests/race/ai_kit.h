// Fixture of the computer drivers' target, lane and steering tests: a race
// scene with the math tables and the angle constants planted (degrees), the lane tables filled
// as the race set-up builds them, and cars given a controller and a control
// record directly.
#pragma once
#include <cstring>

#include "game/race/ai_driver.h"
#include "game/race/modes.h"
#include "game/vehicle/car.h"
#include "src/libc/gmor_math.h"
#include "src/mem/mem.h"
#include "tests/kit/rand_seed.h"
#include "tests/libc/math_tables.h"
#include "tests/race/race_kit.h"

// Row `row` of the lane table for a centre value p, by the set-up's rule:
// lanes 9 and 10 at p, p/9 apart toward edge A, (100 - p)/9 toward B.
inline void AiFillLaneRow(s32 row, s32 p) {
    s32* r = gAiLaneTable[row];
    r[9] = r[10] = p;
    for (s32 i = 8; i >= 0; i--) r[i] = r[i + 1] - p / 9 == 0 ? 1 : r[i + 1] - p / 9;
    for (s32 i = 11; i < 20; i++) r[i] = r[i - 1] + (100 - p) / 9 == 100 ? 99 : r[i - 1] + (100 - p) / 9;
}

class AiScene : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        PlantMathTables();
        PlantBEDouble(GameAddr::kAngleEpsilon, 1e-6);
        PlantBEDouble(GameAddr::kAngleScale, 57.29577951308232);
        PlantBEDouble(GameAddr::kAiBehindEpsilon, 1e-4);
        PlantBEDouble(GameAddr::kAiBehindAngleScale, 57.29577951308232);
        PlantBEDouble(GameAddr::kAiSteerAngleScale, 57.29577951308232);
        PlantBEDouble(GameAddr::kAiSteerDeadband, 1.0);
        PlantBEDouble(GameAddr::kAiSteerReverseLimit, 178.0);
        PlantBEDouble(GameAddr::kAiSteerHalveBelow, 5.0);
        // 50 zeros, 15 of +1, 15 of -1, 10 of +2, 10 of -2.
        for (s32 i = 0; i < 100; i++) gAiLaneJitter[i] = i < 50 ? 0 : i < 65 ? 1 : i < 80 ? -1 : i < 90 ? 2 : -2;
        for (s32 row = 0; row < 9; row++) AiFillLaneRow(row, 50);
    }

    // A car of this id (a computer car unless a pad is given) with a
    // zeroed controller, a control record, health 100 and its heading +x.
    Car* aiCar(s32 id, f32 x = 0, f32 z = 0, s32 pad = -1) {
        Car* car = addCar(id, pad);
        AiController* ai = nullptr;
        CarInput* in = nullptr;
        OnGame([&] {
            ai = static_cast<AiController*>(Mem_Alloc(sizeof(AiController)));
            in = static_cast<CarInput*>(Mem_Alloc(sizeof(CarInput)));
        });
        std::memset(ai, 0, sizeof *ai);
        std::memset(in, 0, sizeof *in);
        ai->header.type = kObjTypeAiDriver;
        ai->driverId = id;
        ai->lane = 10;
        car->driver = ai;
        car->input = in;
        car->health = 100;
        place(car, x, z);
        heading(car, 1, 0);
        return car;
    }
    static AiController* ai(Car* car) { return static_cast<AiController*>(car->driver.get()); }
    static CarInput* in(Car* car) { return car->input.get(); }
    // The frame-start forward row (unit length in x and z).
    static void heading(Car* car, f32 x, f32 z) { car->rb.body.prev.rot[0] = {x, 0, z}; }
    static void velocity(Car* car, f32 x, f32 z) { car->rb.body.prev.vel = {x, 0, z}; }
};
