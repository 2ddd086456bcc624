// The world update's order and its physics catch-up, and the draw dispatch.
// The two physics passes are wrapped at link time (tests/CMakeLists.txt) to
// note each chunk's dt in the call trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/core/clock.h"
#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/race/slots.h"
#include "game/race/world.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/race/race_kit.h"

extern "C" {
// Six decimals are enough to tell chunks of one, two and three frames apart in the trace.
void __wrap__Z19World_UpdateEffectsP7ObjListf(ObjList*, f32 dt) { CallTrace_Notef("fx:%.6f", f64(dt)); }
void __wrap__Z15Car_PhysicsStepP7ObjListf(ObjList*, f32 dt) { CallTrace_Notef("step:%.6f", f64(dt)); }
}

namespace {

// Moves the display list on by one command, so the returned pointer tells how many draw functions
// ran.
Gfx* DrawA(void*, Gfx* dl, Camera*, void*) {
    CallTrace_Note("drawA");
    return dl + 1;
}
Gfx* DrawB(void*, Gfx* dl, Camera*, void*) {
    CallTrace_Note("drawB");
    return dl + 1;
}

class World : public RaceScene {
protected:
    void SetUp() override {
        RaceScene::SetUp();
        OnGame([] { ObjList_Init(&sGameRecord.objList); });
        Game& g = sGameRecord;
        // The clocks form a chain: game time drives the scene clock, which drives sub-clock 1.
        // Pausing the scene clock therefore holds the race clock too.
        g.sceneClock.parent = &gGameRoot.gameTime;
        g.sceneClock.paused = 0;
        g.subClocks[1].parent = &g.sceneClock;
        g.subClocks[1].paused = 0;
        g.numSubClocks = 2;
        // With no humans no buttons are read; a test that needs them calls pressStart().
        gGameRoot.humanCount = 0;
        gFrameTimer.secondsPerFrame = 1.0f / 60.0f;
        Port_Wr32(&gDoPhysics, 1);
        CallTrace_Clear();
    }
    // Runs one update in which n frames have passed and returns only that update's calls. Frame
    // count and time delta are set together so that the clocks and the physics see the same step.
    std::string frame(s32 n) {
        gGameRoot.gameTime.frames = n;
        gGameRoot.gameTime.delta = u64(n) * 16'666'666ull;
        CallTrace_Clear();
        OnGame([] { World_Update(&sGameRecord); });
        return CallTrace_Text();
    }
    // The text expected for k frames in one chunk. It uses the same single-precision product and
    // format as the trace, and its trailing space joins it to the next note.
    static std::string chunk(s32 k) {
        char text[64];
        f32 dt = f32(k) * (1.0f / 60.0f);
        snprintf(text, sizeof text, "fx:%.6f step:%.6f ", f64(dt), f64(dt));
        return text;
    }
    // The latch starts at 0, so a later 1 means that the update read the pad.
    void pressStart() {
        gGameRoot.humanCount = 1;
        gPlayerSlots[0].padIndex = 0;
        gPlayerSlots[0].inputOff = 0;
        gPlayerSlots[0].latches[0] = 0;
        gControllersLatched[0].type = 1;
        gControllersLatched[0].pressed = kBtnStart;
    }
};

TEST_F(World, ThePhysicsCatchesUpInChunksOfAtMostThreeFrames) {
    struct Row {
        s32 n;
        std::vector<s32> chunks;
    } rows[] = {
        {0, {}},     {1, {1}},    {2, {2}},     {3, {3}},     {4, {3, 1}},  {5, {3, 2}},
        {6, {3, 3}}, {7, {3, 3}}, {20, {3, 3}}, {21, {2}},    {99, {2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        std::string want;
        for (s32 k : r.chunks) want += chunk(k);
        want += "Announcer_UpdateRace Anim_UpdateTimers";
        EXPECT_EQ(frame(r.n), want);
        // The race clock takes all n frames, even where the physics drops some.
        EXPECT_EQ(sGameRecord.subClocks[1].frames, r.n);
    }
}

TEST_F(World, WhilePausedOnlyTheClocksHandlersAndButtonsRun) {
    pressStart();
    sGameRecord.sceneClock.paused = 1;
    EXPECT_EQ(frame(3), "");
    EXPECT_EQ(gPlayerSlots[0].latches[0], 1) << "the buttons are still read";
    sGameRecord.sceneClock.paused = 0;
}

TEST_F(World, WithoutPhysicsTheCommentaryAndTextureTimersStillRun) {
    Port_Wr32(&gDoPhysics, 0);
    EXPECT_EQ(frame(3), "Announcer_UpdateRace Anim_UpdateTimers");
    // Any mode but the running race will do; the texture timers go on without the commentary.
    sGameRecord.mode = 26;
    EXPECT_EQ(frame(3), "Anim_UpdateTimers") << "commentary only while the race runs";
}

TEST_F(World, FrontEndScenesRunOnlyTheClocksAndHandlers) {
    for (s16 kind : {kSceneStartup, kSceneMenus}) {
        SCOPED_TRACE(kind);
        pressStart();
        sGameRecord.kind = kind;
        u64 before = sGameRecord.sceneClock.total;
        EXPECT_EQ(frame(3), "");
        // The scene clock still advances by three frames' worth, 49,999,998, though nothing is
        // noted in the trace.
        EXPECT_EQ(sGameRecord.sceneClock.total, before + 3 * 16'666'666ull);
        EXPECT_EQ(gPlayerSlots[0].latches[0], 0) << "menus read the screen inputs instead";
    }
    sGameRecord.kind = kSceneRace;
}

TEST_F(World, AtMostTheRecordsThreeSubClocksAdvance) {
    Game& g = sGameRecord;
    for (s32 i = 0; i < 3; i++) {
        g.subClocks[i].parent = &g.sceneClock;
        g.subClocks[i].total = 0;
        g.subClocks[i].paused = 0;
    }
    // The count claims five, but the record has room for three clocks, so the update has to limit
    // the loop itself.
    g.numSubClocks = 5;
    // The word after the three clocks is the count itself: it must stay.
    frame(1);
    for (s32 i = 0; i < 3; i++) EXPECT_EQ(g.subClocks[i].total, 16'666'666ull) << i;
    EXPECT_EQ(g.numSubClocks, 5);
    g.numSubClocks = 2;
}

TEST_F(World, DrawRunsTheHandlersInListOrderAndSkipsTypesWithoutOne) {
    // In each row the type comes first and the draw function last; a zero there means the type
    // draws nothing.
    PlantTypeTable({{3, 0, 0, 0, 0, HostCode(DrawA)}, {5, 0, 0, 0, 0, 0}, {9, 0, 0, 0, 0, HostCode(DrawB)}});
    ObjList& l = sGameRecord.objList;
    Gfx* dl = reinterpret_cast<Gfx*>(MakeObj(40, 1));  // any game address
    Gfx* out = nullptr;
    OnGame([&] { out = World_DrawObjects(dl, nullptr, nullptr); });
    EXPECT_EQ(out, dl) << "an empty list returns the pointer";
    // The list holds type 9 before type 3, the reverse of the table, so the order of the notes
    // shows which of the two is followed.
    l.all[0] = MakeObj(0, 9);
    l.all[1] = MakeObj(1, 7);  // no row
    l.all[2] = MakeObj(2, 5);  // a row without a draw function
    l.all[3] = MakeObj(3, 3);
    l.numAll = 4;
    CallTrace_Clear();
    OnGame([&] { out = World_DrawObjects(dl, nullptr, nullptr); });
    EXPECT_EQ(std::string(CallTrace_Text()), "drawB drawA");
    // Four objects but two commands: the type without a row and the one without a function leave
    // the pointer where it was.
    EXPECT_EQ(out, dl + 2);
    l.numAll = 0;
}

}  // namespace
