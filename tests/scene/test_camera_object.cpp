// The camera object: creation by slot, track and players, the view button,
// the per-chunk dispatch, the array of views and the weather query.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "game/vehicle/physics.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/libc/cart_plant.h"
#include "tests/scene/scene_kit.h"

namespace {
f32 len(Vec3f v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Fixture for tests that make the camera object themselves: each test can set the slot, the
// globals and the heap first, because creation reads them.
class CameraObjects : public SceneCameras {
protected:
    // Runs creation on the game stack and brings the result out through the captured pointer. The
    // result is null when the heap has no room, so callers assert on it before use.
    CameraObject* Create(PlayerSlot* slot) {
        CameraObject* c = nullptr;
        RunOnGameStack([&] { c = Obj_Create(slot); });
        return c;
    }
};

// Each row changes a few inputs and lists the whole result. Human counts outside 1 to 4 take the
// nearest field of view: 0 gives 60 like one player, 5 gives 45 like four. Screen mode 25
// overrides the count, so three humans get 60 there and not 50.
TEST_F(CameraObjects, CreationBySlotTypeTrackPlayersAndScreenMode) {
    struct Case {
        s16 slotType;
        s32 track, humans;
        s16 screenMode;
        u8 mode;
        f32 nearPlane, farPlane, fovy;
        u8 tvActive;
    } cases[] = {
        {1, 0, 1, 28, 2, 1.0f, 550.0f, 60.0f, 0},
        {2, 3, 1, 28, 5, 1.0f, 550.0f, 60.0f, 0},
        {7, 2, 1, 28, 8, 1.0f, 550.0f, 60.0f, 0},
        {1, 4, 1, 28, 2, 1.0f, 600.0f, 60.0f, 0},
        {1, 11, 1, 28, 2, 2.75f, 950.0f, 60.0f, 0},
        {1, 12, 1, 28, 2, 1.0f, 550.0f, 60.0f, 0},
        {1, -1, 1, 28, 2, 1.0f, 550.0f, 60.0f, 0},
        {1, 5, 2, 28, 2, 1.25f, 650.0f, 55.0f, 0},
        {1, 0, 3, 28, 2, 1.0f, 550.0f, 50.0f, 0},
        {1, 0, 4, 28, 2, 1.0f, 550.0f, 45.0f, 0},
        {1, 0, 0, 28, 2, 1.0f, 550.0f, 60.0f, 0},
        {1, 0, 5, 28, 2, 1.0f, 550.0f, 45.0f, 0},
        // The attract race starts the TV sequence: far chase, the TV field of view.
        {1, 0, 3, 25, 2, 1.0f, 550.0f, 60.0f, 1},
        {2, 0, 1, 25, 2, 1.0f, 550.0f, 60.0f, 1},
        {1, 0, 1, 26, 2, 1.0f, 550.0f, 60.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.slotType << " track " << c.track << " humans " << c.humans
                                        << " screen " << c.screenMode);
        // A slot without a car, so creation may not depend on one.
        PlayerSlot* slot = HumanSlot(0, false);
        slot->header.type = c.slotType;
        gRaceSetupTrack = c.track;
        gGameRoot.humanCount = u8(c.humans);
        gGame->mode = c.screenMode;
        // Starts at 1 so that the rows expecting 0 prove that creation clears the flag, not that
        // it happened to be clear.
        gTvCamActive = 1;
        // The heap's leftovers must not show through.
        RunOnGameStack([] {
            void* junk = Mem_Alloc(sizeof(CameraObject));
            // A field that creation forgets to set would then read as 0x5A bytes and fail below,
            // where fresh memory might have held a lucky zero. The block has the camera's own size
            // so that the next allocation can reuse it.
            std::memset(junk, 0x5A, sizeof(CameraObject));
            Mem_Free(junk);
        });
        CameraObject* o = Create(slot);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->header.type, 9);
        // The header stores the object's own address, which must be the pointer that creation
        // returned.
        EXPECT_EQ(o->header.self.get(), o);
        EXPECT_EQ(o->mode, c.mode);
        EXPECT_EQ(o->camera.kind, kCameraLookAt);
        EXPECT_EQ(o->camera.scale, 6.5f);
        EXPECT_EQ(o->camera.nearPlane, c.nearPlane);
        EXPECT_EQ(o->camera.farPlane, c.farPlane);
        EXPECT_EQ(o->camera.fovy, c.fovy);
        EXPECT_EQ(gTvCamActive, c.tvActive);
        EXPECT_EQ(o->player.get(), slot);
        EXPECT_EQ(o->forward.x, 1.0f);
        EXPECT_EQ(o->side.z, 1.0f);
        EXPECT_EQ(o->up.y, 1.0f);
        EXPECT_EQ(o->camUp.y, 1.0f);
        EXPECT_EQ(o->eyeVel.x, 0.0f);
        EXPECT_EQ(o->shake, 0.0f);
    }
}

TEST_F(CameraObjects, TwoHumansSetOnlyTheSecondChannelsOrbitAngle) {
    const u32 before[4] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000};
    // Four different words go in first, so a write to the wrong channel, or to more than one,
    // shows up below. The comparison is on raw bits, which makes "unchanged" exact.
    for (s32 i = 0; i < 4; i++) Port_Wr32(At(GameAddr::gOrbitAngles + 4 * i), before[i]);
    gGameRoot.humanCount = 2;
    ASSERT_NE(Create(HumanSlot(0)), nullptr);
    ASSERT_NE(Create(HumanSlot(1)), nullptr);
    EXPECT_EQ(Rd32(GameAddr::gOrbitAngles + 0), before[0]);
    EXPECT_EQ(Rd32(GameAddr::gOrbitAngles + 4), 0xBFC90FDBu);
    EXPECT_EQ(Rd32(GameAddr::gOrbitAngles + 8), before[2]);
    EXPECT_EQ(Rd32(GameAddr::gOrbitAngles + 12), before[3]);
}

// Uses up the heap before asking for a camera, then checks that the failed creation reported
// itself once and touched neither the TV flag nor the orbit angle.
TEST_F(CameraObjects, NoHeapRoomGivesNullOneLineAndChangesNothing) {
    PlayerSlot* slot = HumanSlot(0);
    // Take every block the heap has that could hold a camera.
    RunOnGameStack([] {
        while (Mem_Alloc(4096)) {
        }
        // The first loop stops when no 4096-byte block is left, but smaller gaps could still hold
        // a camera. This one fills those too, until the allocator returns null.
        while (Mem_Alloc(sizeof(CameraObject))) {
        }
    });
    gTvCamActive = 1;
    const u32 orbit = Rd32(GameAddr::gOrbitAngles);
    // The capture begins after the heap is filled, so lines logged during the filling are not in
    // the text.
    LogCapture log;
    CameraObject* o = Create(slot);
    std::string text = log.text();
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(CountOf(text, "camera: "), 1u) << text;
    EXPECT_EQ(gTvCamActive, 1);
    EXPECT_EQ(Rd32(GameAddr::gOrbitAngles), orbit);
}

TEST_F(CameraObjects, FreeReturnsTheBlockToTheHeap) {
    CameraObject* o = Create(HumanSlot(0));
    ASSERT_NE(o, nullptr);
    void* again = nullptr;
    RunOnGameStack([&] {
        CameraObject_Free(o);
        CameraObject_Free(nullptr);
        // Getting the same address back for the same size shows that the block was really
        // released. The null free in between must neither crash nor disturb the heap.
        again = Mem_Alloc(sizeof(CameraObject));
    });
    EXPECT_EQ(again, o);
}

// The two arrays are bounded separately. With views full and two update places left, both cameras
// still go into updates; with one view place left and updates full, only the first camera becomes
// a view.
TEST_F(CameraObjects, AddAllAppendsEachHumansCameraWithinTheArraysRoom) {
    ObjList* list = nullptr;
    RunOnGameStack([&] { list = static_cast<ObjList*>(Mem_Alloc(sizeof(ObjList))); });
    struct Case {
        s32 humans;
        s16 views, updates;   // counts before
        bool noCameraInSlot1;
        s16 viewsAfter, updatesAfter;
    } cases[] = {
        {2, 0, 0, false, 2, 2},
        {3, 0, 5, true, 2, 7},
        {4, 0, 0, false, 4, 4},
        {1, kObjViewMax - 1, kObjUpdateMax - 1, false, kObjViewMax, kObjUpdateMax},
        {2, kObjViewMax - 1, kObjUpdateMax, false, kObjViewMax, kObjUpdateMax},
        {2, kObjViewMax, kObjUpdateMax - 2, false, kObjViewMax, kObjUpdateMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.humans << " humans, " << c.views << " views");
        std::memset(list, 0, sizeof(ObjList));
        list->numViews = c.views;
        list->numUpdate = c.updates;
        gGameRoot.humanCount = u8(c.humans);
        for (s32 i = 0; i < 4; i++) {
            PlayerSlot* s = HumanSlot(i, false);
            // No camera is created at these addresses; they only tell which slot an entry came
            // from, 0x80400200 being slot 2. All four slots are filled again for each case, so a
            // null left by an earlier case is gone, and slots beyond the human count would show up
            // as extra views if they were added.
            s->camera = GamePtr<void>::fromAddr(0x80400000u + 0x100 * u32(i));
        }
        if (c.noCameraInSlot1) gPlayerSlots[1].camera = nullptr;
        RunOnGameStack([&] { CameraObject_AddAll(list); });
        EXPECT_EQ(list->numViews, c.viewsAfter);
        EXPECT_EQ(list->numUpdate, c.updatesAfter);
        // Entries below c.views were zeroed by the memset and never filled, so the check starts at
        // the first appended one.
        for (s32 i = c.views; i < list->numViews; i++) EXPECT_NE(list->views[i].get(), nullptr) << i;
        if (c.views == 0) {
            EXPECT_EQ(GamePtr<void>::toAddr(list->views[0].get()), 0x80400000u);
        }
        if (c.noCameraInSlot1) {
            // A slot without a camera leaves no gap: slot 2 follows slot 0 directly, giving two
            // views, and the updates go from 5 to 7.
            EXPECT_EQ(GamePtr<void>::toAddr(list->views[1].get()), 0x80400200u);
        }
    }
}

// The changed modes fit (mode + 1) % 3: 2 goes to 0, 8 to 0, and 9 to 1. Mode 7 is the exception
// and stays. The last three rows each break one condition, the latch, the scene or the slot type,
// and mode 0 must then remain.
TEST_F(CameraObjects, ViewButtonCyclesTheChaseViewsUnderItsConditions) {
    struct Case {
        u8 mode;
        u8 latch;
        s16 scene, slotType;
        u8 after;
    } cases[] = {
        {0, 1, 2, 1, 1}, {1, 1, 2, 1, 2}, {2, 1, 2, 1, 0}, {8, 1, 2, 1, 0}, {9, 1, 2, 1, 1},
        {7, 1, 2, 1, 7}, {3, 1, 2, 1, 1}, {0, 0, 2, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " latch " << int(c.latch) << " scene " << c.scene
                                        << " type " << c.slotType);
        PlayerSlot* slot = HumanSlot(0);
        CameraObject* o = Create(slot);
        ASSERT_NE(o, nullptr);
        slot->header.type = c.slotType;
        slot->latches[1] = c.latch;
        gGame->kind = c.scene;
        // Set after creation, which picks a mode of its own.
        o->mode = c.mode;
        RunOnGameStack([&] { Camera_CycleView(o); });
        EXPECT_EQ(o->mode, c.after);
        // Put back before the next row, whose slot and camera are set up before it plants its own
        // scene.
        gGame->kind = kSceneRace;
    }
}

// The button reaches the camera only through the cart's type table: the
// camera type's row names the core's entry by its code address, and the
// object list's dispatch runs it once per frame for each camera listed.
TEST_F(CameraObjects, TheViewButtonRunsFromTheCameraTypesRowInTheCart) {
    // One row takes 20 bytes: the type in the first two, two single bytes, then four words at 4,
    // 8, 12 and 16. The view button's entry is the third word, after the add and remove entries.
    const u32 row = GameAddr::gTypeHandlers;
    PlantBE16(row, u16(kObjTypeCamera));
    PlantBE8(row + 2, 0);
    PlantBE8(row + 3, 0);
    PlantBE32(row + 4, GameAddr::ObjAdd_Update);
    PlantBE32(row + 8, GameAddr::ObjRemove_Update);
    PlantBE32(row + 12, GameAddr::Camera_NextView);
    PlantBE32(row + 16, 0);
    PlantBE32(GameAddr::gTypeHandlerCount, 1);
    PlayerSlot* slot = HumanSlot(0);
    CameraObject* o = Create(slot);
    ASSERT_NE(o, nullptr);
    ObjList* list = &gGame->objList;
    RunOnGameStack([&] {
        ObjList_Init(list);
        ObjList_Add(o);
    });
    // If the camera had not been listed, the dispatches below would do nothing and the mode checks
    // would fail for the wrong reason.
    ASSERT_EQ(list->numUpdate, 1);
    o->mode = 2;
    slot->latches[1] = 1;
    u8 seen[3] = {};
    // The latch stays set between dispatches because nothing here clears it, so each frame moves
    // one view on: 2 to 0, 0 to 1, 1 to 2.
    for (u8& m : seen) {
        RunOnGameStack([&] { ObjList_DispatchAll(list); });
        m = o->mode;
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 2);
    slot->latches[1] = 0;
    RunOnGameStack([&] { ObjList_DispatchAll(list); });
    EXPECT_EQ(o->mode, 2) << "without the button the frame leaves the view";
}

// Stepping from mode 0 to 1 places the eye at its resting point at once, as if the car stood
// still, while the car keeps its real velocity and the eye takes that velocity over.
TEST_F(CameraObjects, ArrivingAtTheNearChaseSettlesItBehindTheCar) {
    PlayerSlot* slot = HumanSlot(0);
    Car* car = slot->car;
    BodyState& s = car->rb.body.state;
    // Turned a quarter about y: forward along -z.
    s.rot[0] = {0, 0, -1}, s.rot[1] = {0, 1, 0}, s.rot[2] = {1, 0, 0};
    s.pos = {5, 1, -3};
    car->rb.body.prev = s;
    CameraObject* o = Create(slot);
    ASSERT_NE(o, nullptr);
    o->mode = 0;
    slot->latches[1] = 1;
    // Uneven values, so that a velocity which was recomputed or rounded would differ in its bits;
    // memcmp below catches what a float tolerance would let through.
    const Vec3f vel = {0.1f, -0.25f, 13.3f};
    s.vel = vel;
    RunOnGameStack([&] { Camera_CycleView(o); });
    EXPECT_EQ(o->mode, 1);
    EXPECT_EQ(std::memcmp(&s.vel, &vel, sizeof vel), 0) << "the car's velocity is given back bit for bit";
    EXPECT_EQ(std::memcmp(&o->eyeVel, &vel, sizeof vel), 0);
    // Settled with the car standing: 6 behind, 2 up.
    EXPECT_NEAR(o->eye.x, 5.0f, 0.01f);
    // The car is at (5, 1, -3): two up gives y = 3, and behind a car that faces -z is +z, so z =
    // -3 + 6 = 3.
    EXPECT_NEAR(o->eye.y, 3.0f, 0.01f);
    EXPECT_NEAR(o->eye.z, 3.0f, 0.01f);
}

TEST_F(CameraObjects, ModesAboveNineFreezeStillResetsTheUpVector) {
    PlayerSlot* slot = HumanSlot(0);
    CameraObject* o = Create(slot);
    ASSERT_NE(o, nullptr);
    for (u8 mode : {u8(8), u8(10), u8(200)}) {
        SCOPED_TRACE(int(mode));
        o->mode = mode;
        // The up vector starts tilted but still of unit length, so a reset to (0, 1, 0) is
        // visible. Mode 8 resets it; 10 and 200 leave everything as it was.
        o->eye = {1, 2, 3}, o->target = {4, 5, 6}, o->camUp = {0.6f, 0.8f, 0};
        RunOnGameStack([&] { Camera_Update(o, 0.1f); });
        EXPECT_EQ(o->eye.x, 1.0f);
        EXPECT_EQ(o->target.z, 6.0f);
        EXPECT_EQ(o->camUp.x, mode == 8 ? 0.0f : 0.6f);
        EXPECT_EQ(o->camUp.y, mode == 8 ? 1.0f : 0.8f);
    }
}

TEST_F(CameraObjects, ASlotWithoutACarMovesOnlyTheCarlessModes) {
    PlayerSlot* slot = HumanSlot(0, false);
    CameraObject* o = Create(slot);
    ASSERT_NE(o, nullptr);
    PlantCourseIntro({10, 0, 0}, {20, 0, 0}, {0, 0, 1}, 0.5f);
    gTvCamActive = 1;
    // A running director would add 0.1 to this time with each update. It is still 5 after all ten
    // modes, which shows that the director did not run even with the sequence on.
    Port_Wr32(At(GameAddr::gTvShotTime), std::bit_cast<u32>(5.0f));
    for (u8 mode = 0; mode <= 9; mode++) {
        SCOPED_TRACE(int(mode));
        o->mode = mode;
        o->eye = {1, 2, 3}, o->target = {4, 5, 6};
        RunOnGameStack([&] {
            Camera_Update(o, 0.1f);
            Camera_CollideTrack(o);
        });
        // The path runs from x = 10 to 20 and is half done, so mode 6 puts the eye at x = 15; the
        // other modes must leave it at 1.
        bool moves = mode == 6;  // the free fly needs a pad held; the intro path needs no car
        EXPECT_EQ(o->eye.x != 1.0f, moves);
        EXPECT_EQ(o->mode, mode) << "no director without a car";
        EXPECT_EQ(Camera_HidesWeather(o), 0);
    }
    EXPECT_FLOAT_EQ(o->eye.x, 1.0f);
    EXPECT_FLOAT_EQ(RdF32(GameAddr::gTvShotTime), 5.0f);
}

TEST_F(CameraObjects, IntroPathLerpsTheEyeAndAimsFromIt) {
    PlayerSlot* slot = HumanSlot(0);
    CameraObject* o = Create(slot);
    ASSERT_NE(o, nullptr);
    o->mode = 6;
    PlantCourseIntro({10, 2, 0}, {20, 4, -10}, {0, -1, 3}, 0.25f);
    o->forward = {0.5f, 0.5f, 0.5f};
    RunOnGameStack([&] { Camera_Update(o, 0.1f); });
    // A quarter of the way: x = 10 + 0.25 * 10 = 12.5, y = 2 + 0.25 * 2 = 2.5, z = -2.5. The third
    // vector is an offset from the eye, so the target has y = 2.5 - 1 = 1.5 and z = -2.5 + 3 =
    // 0.5.
    EXPECT_FLOAT_EQ(o->eye.x, 12.5f);
    EXPECT_FLOAT_EQ(o->eye.y, 2.5f);
    EXPECT_FLOAT_EQ(o->eye.z, -2.5f);
    EXPECT_FLOAT_EQ(o->target.y, 1.5f);
    EXPECT_FLOAT_EQ(o->target.z, 0.5f);
    EXPECT_EQ(o->forward.x, 0.5f) << "the intro leaves the basis";
}

TEST_F(CameraObjects, BasisIsOrthonormalFromEyeTargetAndWorldUp) {
    CameraObject* o = Create(HumanSlot(0));
    ASSERT_NE(o, nullptr);
    o->eye = {0, 0, 0}, o->target = {3, 4, 0};
    RunOnGameStack([&] { Camera_UpdateBasis(o); });
    // (3, 4, 0) has length 5, so forward is (0.6, 0.8, 0). Forward cross the world's up, made
    // unit, gives the side (0, 0, 1), and side cross forward gives the up (-0.8, 0.6, 0).
    EXPECT_NEAR(o->forward.x, 0.6f, 1e-6f);
    EXPECT_NEAR(o->forward.y, 0.8f, 1e-6f);
    EXPECT_NEAR(o->side.z, 1.0f, 1e-6f);
    EXPECT_NEAR(o->up.x, -0.8f, 1e-6f);
    EXPECT_NEAR(o->up.y, 0.6f, 1e-6f);
    // Looking straight along the world's up leaves no side: zero, not NaN.
    o->target = {0, 5, 0};
    RunOnGameStack([&] { Camera_UpdateBasis(o); });
    EXPECT_EQ(len(o->side), 0.0f);
    EXPECT_EQ(len(o->up), 0.0f);
}

// With the sequence off nothing hides the weather, not even the car's flag. With it on, the flag
// is enough by itself; a shot's own setting counts only in mode 9 and for the fixed eye, not for
// the following or circling shot.
TEST_F(CameraObjects, WeatherIsHiddenByTheFixedShotOrTheCarsFlag) {
    PlayerSlot* slot = HumanSlot(0);
    CameraObject* o = Create(slot);
    ASSERT_NE(o, nullptr);
    TvShot fixed, follow, circling;
    fixed.hideWeather = 1;
    follow.eyeRule = 1, follow.hideWeather = 1;
    circling.kind = 1, circling.hideWeather = 1;
    u32 list = PlantTvList({fixed, follow, circling});
    struct Case {
        u8 tv;
        u8 mode;
        s32 record;  // -1 none
        u8 carFlag;
        u8 hides;
    } cases[] = {
        {0, 9, 0, 1, 0}, {1, 9, 0, 0, 1}, {1, 2, 0, 0, 0}, {1, 2, 0, 1, 1}, {1, 9, 1, 0, 0},
        {1, 9, 1, 1, 1}, {1, 9, 2, 0, 0}, {1, 9, -1, 1, 1}, {1, 9, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tv " << int(c.tv) << " mode " << int(c.mode) << " record " << c.record
                                        << " flag " << int(c.carFlag));
        gTvCamActive = c.tv;
        o->mode = c.mode;
        // Records start 8 bytes into the list and are 76 bytes each, so record 2 lies at list +
        // 160.
        gTvCamRecord = c.record < 0 ? nullptr : GamePtr<TvCamera>::fromAddr(list + 8 + 76 * u32(c.record));
        slot->car->weather = c.carFlag;
        // Neither valid answer, so a result that was never written would fail the check.
        u8 hides = 2;
        RunOnGameStack([&] { hides = Camera_HidesWeather(o); });
        EXPECT_EQ(hides, c.hides);
    }
    u8 none = 2;
    RunOnGameStack([&] { none = Camera_HidesWeather(nullptr); });
    EXPECT_EQ(none, 0);
}

}  // namespace
