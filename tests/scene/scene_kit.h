// Fixtures of the camera tests: the scene's and the vehicle's cart tables
// planted where the cart puts them, a race scene record, player slots with
// zeroed cars, and TV lists planted in the heap in the cart's byte order.
#pragma once
#include <vector>

#include "game/scene/camera_object.h"
#include "tests/vehicle/vehicle_kit.h"
#include "tools/mkcart/scene.h"

struct Car;
struct Game;
struct PlayerSlot;

// Writes the scene data into the test cart, then plants the vehicle data
// (which copies the whole data segment into RAM). The player slots, the
// human count, the track, the orbit angles and the TV state are then made
// host-writable (their stores need no marking).
void PlantSceneData(const CartSceneData& data);
// A zeroed race scene record (kind 2) named by gGame, in the given screen mode.
Game* PlantRaceScene(s16 mode = 28);

// Slot i as a human's (type 1, pad i) with a car when asked; the car is
// NewTestCar's, its frame-start state a copy of its current one.
PlayerSlot* HumanSlot(s32 i, bool withCar = true);

struct TvShot {
    s32 kind = 0, eyeRule = 0, targetRule = 0;
    Vec3f eye = {0, 0, 0}, target = {0, 0, 0};
    f32 fovy = 30, minTime = 1, maxTime = 0, hold = 10, range = 30;
    Vec3f centre = {0, 0, 0};
    u8 hideWeather = 0;
};
// A list {count, records} in the heap in the cart's byte order; its address.
u32 PlantTvList(const std::vector<TvShot>& shots, s32 count);
u32 PlantTvList(const std::vector<TvShot>& shots);

// The course intro's fly-by for the set-up's track, as the cart holds it
// (its row of the intro table), and the intro's progress t.
void PlantCourseIntro(Vec3f from, Vec3f to, Vec3f aim, f32 t);

// VehicleData with the scene's reference data, a race scene and slot 0.
class SceneCameras : public GameHeap {
protected:
    void SetUp() override;
    CartSceneData data;
};
