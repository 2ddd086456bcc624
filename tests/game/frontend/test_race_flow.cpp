// The race flow screens on a planted race record (no physics): when the
// intro ends, the countdown's steps, when a race is decided and over, the
// place player 1 is shown and when, and which results screen follows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/pads.h"
#include "game/frontend/hud.h"
#include "game/frontend/pause.h"
#include "game/frontend/race_flow.h"
#include "game/frontend/save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/ai_controller.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "game/race/slots.h"
#include "game/scene/camera_object.h"
#include "game/vehicle/car.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "game/frontend/title.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/frontend.h"

// Race_AwardPot noted on its way (the pot itself is the race rules').
extern "C" {
void __real__Z13Race_AwardPotv(void);
// Notes the call and then runs the real function, so the race rules still take effect while Count
// can tell how often the pot was paid.
void __wrap__Z13Race_AwardPotv(void) {
    CallTrace_Note("Race_AwardPot");
    __real__Z13Race_AwardPotv();
}
}

namespace {
constexpr u64 kSec = 1000000000ull;

// Fixture for the screens around a race. Each test plants the car counts, score totals and clock
// times that the flow functions read, runs one of them on the game stack, and checks the requested
// mode and scene, the draw list, the text rows and the call trace.
class RaceFlow : public UiFixture {
protected:
    Race* race = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        race = RaceSceneReset();
        // The HUD data must be in the cart image before the PlantFromCart calls below copy ranges
        // out of it. A failed assertion ends SetUp at this point.
        ASSERT_EQ(Cart_PutHud(TestCartImage()), 0);
        PlantFromCart(0x8007EED0u, 0x8007F84Cu - 0x8007EED0u);
        PlantFromCart(0x800B8184u, 0x800B8348u - 0x800B8184u);
        PlantFromCart(0x800AC000u, 0x40);
        PlantFromCart(0x800BA7C8u, 0x800BAC98u - 0x800BA7C8u);
        PlantFromCart(GameAddr::gNeededPlacePoints, 32);
        PlantFromCart(GameAddr::gTrackIntro, 12 * 44);
        // gDemoTrackShown is left out so that the cart data does not overwrite those flags; the
        // intro test checks which entry gets marked.
        for (const CartPlacement& p : Cart_FrontEndData())
            if (p.addr != GameAddr::gDemoTrackShown) PlantBEBytes(p.addr, p.bytes.data(), u32(p.bytes.size()));
        PlantBE64(GameAddr::kSplitNsPerSecond, kSec);
        PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);
        // HUD and front-end resources are joined in one list and planted together. They have to be
        // in place before the two files are loaded into the UI below.
        std::vector<CartUiResource> res = Cart_HudResources();
        CartFrontEnd small;
        // Small pictures are enough, since the tests look at one texel to tell which picture was
        // chosen.
        small.picWidth = small.picHeight = 8;
        for (CartUiResource& r : Cart_FrontEndResources(small)) res.push_back(r);
        UiPlantResources(res);
        Port_Wr16(&gGame->kind, u16(kSceneRace));
        game([&] {
            Ui_LoadResourceFile(gUi, kCartHudElems);
            Ui_LoadResourceFile(gUi, kCartHudTexts);
        });
        Port_Wr8(&gGameRoot.humanCount, 1);
        // Cars and cameras are cleared so that no slot points into an earlier test's scene, and
        // player p reads pad p until a test adds cars.
        for (s32 p = 0; p < 4; p++) {
            gPlayerSlots[p].car = nullptr;
            gPlayerSlots[p].camera = nullptr;
            Port_Wr8(&gPlayerSlots[p].padIndex, u8(p));
        }
        // The default race is type 1 on track 5 with 3 laps. Tests change only what their case
        // depends on.
        gRaceSetupGameType = 1;
        gRaceSetupSubType = 0;
        gRaceSetupTrack = 5;
        gRaceSetupRound = 0;
        gRaceSetupCup = 0;
        gCupRaceIndex = 0;
        gLapsPerTrack[5] = 3;
        // Zero means the race is not decided yet; Race_CheckFinishHud stores the end time here
        // once it is.
        gRaceEndTime = 0;
        gTvCamActive = 0;
        gNewRecordsPending = 0;
        gAnnCount = 0;
        gAnnBusyUntil = 0;
        gRaceCarCount = 0;
        for (s32 k = 0; k < 25; k++) setSum(k, 0);
        Port_Wr16(&gNextMode, 28);
        // -1 stands for no scene requested, so a test can tell a request from the starting state.
        Port_Wr16(&gRequestedScene, u16(-1));
        inMode(28);
        setNow(10 * kSec);
        // Cleared last, so calls made during set-up do not show up in a test's trace.
        CallTrace_Clear();
    }
    // Sets the race clock (subClocks[1]) and the scene clock to the same time. Use setScene where
    // the two must differ, as on the finish screen and in the intro, which are timed by the scene
    // clock.
    static void setNow(u64 ns) {
        Port_Wr64(&gGame->subClocks[1].total, ns);
        Port_Wr64(&gGame->sceneClock.total, ns);
    }
    static void setScene(u64 ns) { Port_Wr64(&gGame->sceneClock.total, ns); }
    static void inMode(s16 m) { Port_Wr16(&gGame->mode, u16(m)); }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static s16 Next() { return Port_Rds16(&gNextMode); }
    static s16 Scene() { return Port_Rds16(&gRequestedScene); }
    // A car of this id in the next race slot; a human's on pad `pad`.
    Car* car(s32 id, s32 pad = -1) { return RaceAddCar(race, id, pad); }
    // Score total of the race slot (the other two totals 0).
    static void setSum(s32 slot, s32 v) {
        *Slot_ScoreTotal(slot) = v;
        *Slot_Total2(slot) = 0;
        *Slot_Total3(slot) = 0;
    }
    std::vector<s32> order() {
        std::vector<s32> ids;
        for (UiNode* n = ui()->drawList; n; n = n->next) ids.push_back(n->elem->id);
        return ids;
    }
    bool listed(s32 id) {
        for (s32 v : order())
            if (v == id) return true;
        return false;
    }
    static std::string Row(s32 r) {
        // One byte more than a row, all zero, so a row that fills its full width still ends in a
        // terminator.
        char t[kSaveSlotRowBytes + 1] = {};
        Port_ReadN64Bytes(t, At(u32(GameAddr::gSaveSlotText) + u32(kSaveSlotRowBytes * r)), kSaveSlotRowBytes);
        return t;
    }
    static std::string Trace() { return CallTrace_Text(); }
    static s32 Count(const std::string& what) {
        s32 n = 0;
        std::string t = Trace();
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
        return n;
    }
    template <typename F>
    void game(F f) {
        RunOnGameStack(f);
    }
    // Runs one frame's finish check for player p. The result is 1 in the frame that requests the
    // next screen and 0 otherwise.
    u8 update(s32 p = 0) {
        u8 r = 0;
        game([&] { r = Race_CheckFinishHud(P(p)); });
        return r;
    }
};

// ---- when a race is decided

TEST_F(RaceFlow, TheDecisionTableByHumansComputerCarsAndLaps) {
    // The four numbers are the humans who started, the humans and computer cars still in play, and
    // the human laps summed over all players. That sum is why two humans on 3 laps need 6: 5 goes
    // on, 6 decides.
    struct Case {
        s32 arena, humans, humansIn, computersIn, laps;
        bool decided;
    } cases[] = {
        // Arena: one human left with a computer car still in play goes on.
        {1, 2, 2, 3, 0, false},
        {1, 2, 1, 3, 0, false},
        {1, 2, 1, 0, 0, true},
        {1, 2, 0, 3, 0, true},
        {1, 1, 1, 1, 0, false},
        {1, 1, 1, 0, 0, true},
        // Circuit of 3 laps: twice the laps with two humans, or nobody left.
        {0, 2, 2, 5, 5, false},
        {0, 2, 2, 5, 6, true},
        {0, 2, 0, 5, 3, true},
        {0, 2, 1, 0, 3, false},
        {0, 1, 1, 5, 2, false},
        {0, 1, 1, 5, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arena << " " << c.humans << " " << c.humansIn << " " << c.computersIn
                                        << " " << c.laps);
        // An end time left from the previous case would make this race count as decided already,
        // and its pot as paid.
        gRaceEndTime = 0;
        CallTrace_Clear();
        race->arena = c.arena;
        Port_Wr8(&gGameRoot.humanCount, u8(c.humans));
        race->humansInPlay = c.humansIn;
        race->computersInPlay = c.computersIn;
        race->humanLaps = c.laps;
        // The clock stays at 10 s, before the end time of a decided race, so both calls test the
        // decision alone. The second one shows that a decided race does not pay again.
        update();
        update();
        EXPECT_EQ(gRaceEndTime != 0, c.decided);
        EXPECT_EQ(Count("Race_AwardPot"), c.decided ? 1 : 0) << "the pot is paid once";
    }
}

TEST_F(RaceFlow, TheRaceOverScreenFollowsTheCartsDelayExceptInBombTag) {
    struct Case {
        s32 type, sub;
        u64 delay;
    } cases[] = {{1, 0, 2 * kSec}, {3, 0, 2 * kSec}, {3, 1, 0}};
    // The last row is the bomb-tag game, type 3 with sub-type 1, which has no delay. The other two
    // wait 2 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.sub);
        gRaceSetupGameType = c.type;
        gRaceSetupSubType = c.sub;
        gRaceEndTime = 0;
        Port_Wr16(&gNextMode, 28);
        race->arena = 1;
        race->humansInPlay = 0;
        setNow(10 * kSec);
        // The deciding call only stores the end time and returns 0, even when the delay is zero.
        // The screen can change in a later call at the earliest.
        EXPECT_EQ(update(), 0);
        EXPECT_EQ(gRaceEndTime, 10 * kSec + c.delay);
        // At the end time itself the race still runs; just past it, it is over.
        setNow(10 * kSec + c.delay);
        EXPECT_EQ(update(), 0);
        EXPECT_EQ(Next(), 28);
        // With a 2 s delay the end time is 12 s: a clock of exactly 12 s still returns 0, and one
        // nanosecond more returns 1.
        setNow(10 * kSec + c.delay + 1);
        P(0)->cursor = 0;
        EXPECT_EQ(update(), 1);
        EXPECT_EQ(Next(), kFlowModeRaceOver);
        EXPECT_EQ(P(0)->cursor, 1);
        EXPECT_EQ(update(), 0) << "requested once";
    }
}

TEST_F(RaceFlow, ATimeTrialFinishHandsTheCarToItsDriver) {
    gRaceSetupGameType = 2;
    Car* h = car(3, 0);
    race->arena = 0;
    race->humansInPlay = 1;
    // Three laps by the one human meet the 3 laps set for track 5, so this single update decides
    // the race. The car must then be marked as computer driven.
    race->humanLaps = 3;
    update();
    EXPECT_EQ(h->computer, 1);
}

TEST_F(RaceFlow, ATeamGameTiedAtFiveMinutesGetsOvertimeOnce) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 2;
    race->arena = 1;
    race->humansInPlay = 1;
    race->computersInPlay = 3;
    void* blocks[2] = {};
    // The records come from the game's heap, as the game's own would, and are cleared before the
    // scores are set level at 2 each.
    game([&] {
        for (void*& b : blocks) b = Mem_Alloc(sizeof(TeamRecord));
    });
    for (s32 i = 0; i < 2; i++) {
        memset(blocks[i], 0, sizeof(TeamRecord));
        gTeamRecord[i] = static_cast<TeamRecord*>(blocks[i]);
        gTeamRecord[i]->score = 2;
    }
    gOvertimeShown = 0;
    // The split is worked out again with every change of the total. Setting the total alone would
    // leave minutes and seconds from the earlier time, and the overtime texts go by the seconds.
    auto at = [&](u64 ns) {
        Clock* c = &gGame->subClocks[1];
        c->total = ns;
        c->split = Time_Split(ns);
    };
    at(299 * kSec);
    update();
    EXPECT_EQ(gOvertimeShown, 0);
    at(300 * kSec);
    EXPECT_EQ(update(), 0);
    EXPECT_EQ(gOvertimeShown, 1);
    // 300 s less 30 s of overtime gives 270 s, so the tie can be played on for half a minute.
    EXPECT_EQ(gGame->subClocks[1].total, 270 * kSec) << "the clock goes back by the overtime";
    EXPECT_TRUE(listed(385));
    EXPECT_TRUE(listed(386));
    EXPECT_EQ(Row(7), "OVERTIME");
    update();
    EXPECT_EQ(gGame->subClocks[1].total, 270 * kSec) << "once per tie";
    // The texts stay up through 5:00 and leave when the seconds read 3.
    at(302 * kSec);
    update();
    EXPECT_TRUE(listed(385));
    EXPECT_EQ(Next(), 28);
    at(303 * kSec);
    update();
    EXPECT_EQ(gOvertimeShown, 0);
    EXPECT_FALSE(listed(385));
    EXPECT_FALSE(listed(386));
    EXPECT_EQ(Next(), 28);
    // Scores apart at 5:00: the team results at once.
    gTeamRecord[0]->score = 3;
    // With 3 against 2 the same 5:00 now ends the game. The trace was not cleared in this test, so
    // a count of 1 also shows that the tied updates paid nothing.
    at(300 * kSec);
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(Scene(), kSceneMenus);
    EXPECT_EQ(Next(), kFlowModeTeamResults);
    EXPECT_EQ(Count("Race_AwardPot"), 1);
    // The globals still point at this test's blocks. They are cleared so that a later test does
    // not follow them into a heap that has been set up again.
    gTeamRecord[0] = nullptr;
    gTeamRecord[1] = nullptr;
}

// ---- the race over screen

TEST_F(RaceFlow, TheResultsModeByGameTypeSubTypeAndTrack) {
    // Time trial, bomb tag and the team game have a results mode of their own. For the other rows
    // the track decides: tracks up to 3 lead to 34, tracks from 4 to 35.
    struct Case {
        s32 type, sub, track, mode;
    } cases[] = {
        {2, 0, 6, 42}, {3, 0, 1, 34}, {3, 1, 2, 43}, {3, 2, 0, 44}, {3, 3, 7, 35},
        {0, 0, 3, 34}, {0, 0, 4, 35}, {1, 0, 0, 34}, {1, 0, 11, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.sub << " track " << c.track);
        gRaceSetupGameType = c.type;
        gRaceSetupSubType = c.sub;
        gRaceSetupTrack = c.track;
        gRaceSetupRound = 1;
        Port_Wr16(&gNextMode, 29);
        Port_Wr16(&gRequestedScene, u16(-1));
        // Both gates are opened by hand: no place waiting to be shown, and the screen confirmed.
        // The first call can then request the results.
        gFinishPlace = kFinishNone;
        gFinishContinue = 1;
        // Every player's input runs the update in a frame.
        for (s32 p = 0; p < 4; p++) game([&] { Race_UpdateFinish(P(p)); });
        EXPECT_EQ(Scene(), kSceneMenus);
        EXPECT_EQ(Next(), c.mode);
        EXPECT_EQ(gRaceSetupRound, c.mode == 43 ? 2 : 1) << "a bomb-tag round counts once";
    }
}

TEST_F(RaceFlow, TheResultsWaitForTheConfirmAndTheAnnouncer) {
    gFinishPlace = kFinishNone;
    // The three conditions are released one at a time: first the confirm is missing, then the
    // announcer is busy, and only the last update may leave the screen.
    gFinishContinue = 0;
    game([&] { Race_UpdateFinish(P(0)); });
    EXPECT_EQ(Scene(), -1);
    u8 took = 0;
    game([&] { took = RaceFinish_Continue(P(0)); });
    EXPECT_EQ(took, 1);
    game([&] { took = RaceFinish_Continue(P(0)); });
    EXPECT_EQ(took, 0) << "confirmed once";
    // The largest 64-bit time lies beyond any clock value, so the announcer counts as speaking for
    // as long as this is set.
    gAnnBusyUntil = ~0ull;
    game([&] { Race_UpdateFinish(P(0)); });
    EXPECT_EQ(Scene(), -1) << "the announcer is still speaking";
    gAnnBusyUntil = 0;
    game([&] { Race_UpdateFinish(P(0)); });
    EXPECT_EQ(Scene(), kSceneMenus);
    EXPECT_EQ(Next(), kFlowModeCircuitResults);
}

TEST_F(RaceFlow, TiedCarsShareTheBetterPlaceAcrossTheWholeField) {
    gRaceCarCount = 24;
    for (s32 k = 0; k < 24; k++) setSum(k, 100 - k);  // slot k is place k
    setSum(20, 95);                                   // level with slot 5
    *Slot_Total2(21) = 1, *Slot_Total3(21) = 2;       // 79 + 3 = 82, level with slot 18
    struct Case {
        s32 slot, place;
    } cases[] = {{0, 0}, {5, 5}, {20, 5}, {6, 7}, {18, 19}, {21, 19}, {23, 23}};
    // A place is the number of slots with a higher sum, counted from 0. Slot 6 has 94 and is
    // beaten by slots 0 to 5 and by slot 20, so it is 7. Slots 18 and 21 both have 82, with slots
    // 0 to 17 and slot 20 ahead, so both get 19 and place 20 is not given.
    for (const Case& c : cases) {
        s32 got = -1;
        game([&] { got = Race_PlaceOfSlot(c.slot); });
        EXPECT_EQ(got, c.place) << "slot " << c.slot;
    }
    // A field of 12 or fewer still ranks against the console's 12 slots;
    // slots past the field are not counted.
    gRaceCarCount = 6;
    setSum(11, 200);
    setSum(12, 300);
    s32 got = -1;
    game([&] { got = Race_PlaceOfSlot(0); });
    EXPECT_EQ(got, 1);
}

TEST_F(RaceFlow, ThePlaceIsShownThreeSecondsLateWhileComputerCarsRun) {
    Car* h = car(3, 0);
    car(4);
    s32 slot = 0;
    game([&] { slot = Race_CarSlot(h); });
    // The human's 5 points against 9 put him second, which is place 1 counted from 0.
    setSum(slot, 5);
    setSum(1, 9);
    gRaceCarCount = 2;
    race->arena = 0;
    // A computer car still running is what delays the place. With none left it is shown at once,
    // as the next test checks.
    race->computersInPlay = 1;
    setNow(20 * kSec);
    game([] { Race_WaitForOthers(); });
    EXPECT_EQ(gFinishPlace, 1);
    EXPECT_EQ(gPlaceRevealTime, 23 * kSec);
    EXPECT_EQ(Row(1), "WAIT FOR THE OTHERS");
    EXPECT_TRUE(listed(379));
    EXPECT_TRUE(listed(527)) << "the banner";
    EXPECT_EQ(order()[0], 527) << "in front";
    // Starts at 1 so that the refusal has to be written by the call and is not just the initial
    // value.
    u8 took = 1;
    game([&] { took = RaceFinish_Continue(P(0)); });
    EXPECT_EQ(took, 0) << "refused before the place is shown";
    // Only the scene clock moves, since the wait for the place is measured on it: 20 s plus 3 s
    // gives 23 s, and the place comes only after that.
    setScene(23 * kSec);
    game([&] { Race_UpdateFinish(P(0)); });
    EXPECT_EQ(gFinishPlace, 1) << "at 3 s exactly it still waits";
    game([&] { took = RaceFinish_Continue(P(0)); });
    EXPECT_EQ(took, 0);
    setScene(23 * kSec + 1);
    // Cleared so that the announcer line found below was queued by the reveal itself.
    CallTrace_Clear();
    game([&] { Race_UpdateFinish(P(0)); });
    EXPECT_EQ(gFinishPlace, kFinishNone);
    EXPECT_EQ(Row(0), "YOUR PLACE");
    EXPECT_FALSE(listed(379));
    EXPECT_TRUE(listed(528));
    UiBgElem* place = reinterpret_cast<UiBgElem*>(Ui_FindElement(ui(), kUiKindBg, 528));
    ASSERT_NE(place, nullptr);
    // The texture's first texel tells which place picture was loaded. The two expected bytes are
    // joined high byte first, the order in which the cart stores them.
    EXPECT_EQ(Port_Rd16(place->tex->image), u16(Cart_UiSolidTexels(1, 1, 2, Cart_PlaceColour(1))[0] << 8 |
                                                           Cart_UiSolidTexels(1, 1, 2, Cart_PlaceColour(1))[1]));
    EXPECT_NE(Trace().find("Msg_Queue:191"), std::string::npos) << Trace();
    game([&] { took = RaceFinish_Continue(P(0)); });
    EXPECT_EQ(took, 1);
}

TEST_F(RaceFlow, WithNoComputerCarLeftThePlaceAndItsLineComeAtOnce) {
    // The line and the banner depend on the place and on the kind of track. Only place 0 gets the
    // winner's banner.
    struct Case {
        s32 arena, others, place;
        const char* line;
        u32 banner;
    } cases[] = {
        {0, 0, 0, "Announcer_QueueRandom:210,211,212", kCartWinBannerColour},
        {1, 1, 1, "Msg_Queue:171", kCartDoneBannerColour},
        {0, 11, 11, "Msg_Queue:201", kCartDoneBannerColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // Each case needs an empty car list and draw list, otherwise a 528 from the case before
        // would still be found. The reset makes it necessary to load the elements again.
        race = RaceSceneReset();
        game([&] {
            Ui_LoadResourceFile(gUi, kCartHudElems);
            Ui_LoadResourceFile(gUi, kCartHudTexts);
        });
        Car* h = car(3, 0);
        race->arena = c.arena;
        race->computersInPlay = 0;
        gRaceCarCount = 12;
        for (s32 k = 0; k < 25; k++) setSum(k, 0);
        // The human stays at 0 while slots 1 to c.others get 10, so exactly that many cars are
        // ahead and his place equals c.others.
        for (s32 k = 1; k <= c.others; k++) setSum(k, 10);
        (void)h;
        CallTrace_Clear();
        game([] { Race_WaitForOthers(); });
        EXPECT_EQ(gFinishPlace, kFinishNone);
        EXPECT_TRUE(listed(528));
        EXPECT_NE(Trace().find(c.line), std::string::npos) << Trace();
        UiBgElem* b = reinterpret_cast<UiBgElem*>(Ui_FindElement(ui(), kUiKindBg, 527));
        ASSERT_NE(b, nullptr);
        CartBytes want = Cart_UiSolidTexels(1, 1, 2, c.banner);
        EXPECT_EQ(Port_Rd16(b->tex->image), u16(want[0] << 8 | want[1]));
    }
}

TEST_F(RaceFlow, PlacesThirteenOnAreShownByTheHostsPlaceDisplay) {
    // Places count from 0, so 11 is the twelfth and last one with a picture. 12 is written out as
    // 13TH, and 23, the last of a full field of 24, as 24TH.
    struct Case {
        s32 place;
        bool sprite;
        const char* text;
    } cases[] = {{11, true, ""}, {12, false, "13TH"}, {23, false, "24TH"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        race = RaceSceneReset();
        game([&] {
            Ui_LoadResourceFile(gUi, kCartHudElems);
            Ui_LoadResourceFile(gUi, kCartHudTexts);
        });
        car(3, 0);
        race->computersInPlay = 0;
        gRaceCarCount = 24;
        for (s32 k = 0; k < 25; k++) setSum(k, k >= 1 && k <= c.place ? 10 : 0);
        // Row 1 is emptied first, so a text from the previous case cannot satisfy the check.
        Port_WriteN64Bytes(At(u32(GameAddr::gSaveSlotText) + kSaveSlotRowBytes), "", 1);
        game([] { Race_WaitForOthers(); });
        EXPECT_EQ(listed(528), c.sprite);
        // Exactly one of the two may be up: the picture 528 or the text element 379.
        EXPECT_EQ(listed(379), !c.sprite);
        if (!c.sprite) EXPECT_EQ(Row(1), c.text);
    }
}

TEST_F(RaceFlow, TheTimeTrialBannerShowsTheNewRecordsLabel) {
    gRaceSetupGameType = 2;
    gRaceSetupTrack = 6;
    car(3, 0);
    race->computersInPlay = 0;
    // A best race time shows label 146, a best lap 152. The last row has both times but nothing
    // pending, so they count as old records: no label and the plain banner.
    struct Case {
        u8 pending;
        u64 race, lap;
        u32 banner;
        s32 label;
    } cases[] = {{1, 5, 0, kCartWinBannerColour, 146}, {1, 0, 5, kCartWinBannerColour, 152},
                 {0, 5, 5, kCartDoneBannerColour, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gNewRecordsPending = c.pending;
        gNewRecords[6].bestRace = c.race;
        gNewRecords[6].bestLap = c.lap;
        // The scene is not reset between cases, so the checks also show that the label of the
        // previous case has gone.
        game([] { Race_WaitForOthers(); });
        EXPECT_EQ(listed(146), c.label == 146);
        EXPECT_EQ(listed(152), c.label == 152);
        UiBgElem* b = reinterpret_cast<UiBgElem*>(Ui_FindElement(ui(), kUiKindBg, 527));
        ASSERT_NE(b, nullptr);
        CartBytes want = Cart_UiSolidTexels(1, 1, 2, c.banner);
        EXPECT_EQ(Port_Rd16(b->tex->image), u16(want[0] << 8 | want[1]));
        EXPECT_FALSE(listed(528)) << "no place in a time trial";
    }
}

TEST_F(RaceFlow, TheDriversTakeOverAndACarWithoutADriverIsSkipped) {
    void* blocks[2] = {};
    // Both controllers start with state 0, so the expected 12 or 6 must have been written by
    // Race_WaitForOthers.
    game([&] {
        for (void*& b : blocks) b = Mem_Alloc(sizeof(AiController));
    });
    Car* h = car(3, 0);  // a human's car: no driver
    Car* a = car(4);
    Car* b = car(5);
    memset(blocks[0], 0, sizeof(AiController));
    memset(blocks[1], 0, sizeof(AiController));
    a->driver = blocks[0];
    b->driver = blocks[1];
    // The human's car comes first in the field. Its null driver must be stepped over without
    // ending the loop, or the two cars behind it would keep their old state.
    h->driver = nullptr;
    gRaceCarCount = 3;
    // The state depends on the kind of track: 12 on a circuit, 6 in an arena. The second pass must
    // overwrite what the first one set.
    for (s32 arena : {0, 1}) {
        race->arena = arena;
        game([] { Race_WaitForOthers(); });
        EXPECT_EQ(static_cast<AiController*>(blocks[0])->state, arena ? 6 : 12);
        EXPECT_EQ(static_cast<AiController*>(blocks[1])->state, arena ? 6 : 12);
    }
    EXPECT_EQ(gRaceEndTime, 0u);
    EXPECT_EQ(gFinishContinue, 0);
}

TEST_F(RaceFlow, BombTagNamesTheFirstHumanStillInTheGame) {
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 1;
    Port_Wr8(&gGameRoot.humanCount, 3);
    Car* c0 = car(3, 0);
    car(4, 1);
    car(5, 2);
    // With the car on pad 0 wrecked, pads 1 and 2 are still in the game. Only the first of them
    // may be named, so 215 is queued and 216 is not.
    c0->wrecked = 1;
    game([] { Race_WaitForOthers(); });
    EXPECT_NE(Trace().find("Msg_Queue:215"), std::string::npos) << Trace();
    EXPECT_EQ(Trace().find("Msg_Queue:216"), std::string::npos) << "one line";
    EXPECT_FALSE(listed(528)) << "no place in multiplayer";
}

// ---- the course intro

TEST_F(RaceFlow, TheIntroForbidsTheRumbleRetryAndShowsItsTrack) {
    // Set beforehand so that the zero below proves the intro cleared it.
    gRumbleRetry = 1;
    gRaceSetupTrack = 7;
    inMode(26);
    game([] { CourseIntro_Init(); });
    EXPECT_EQ(gRumbleRetry, 0);
    EXPECT_TRUE(listed(222));
    EXPECT_TRUE(listed(223));
    UiBgElem* name = reinterpret_cast<UiBgElem*>(Ui_FindElement(ui(), kUiKindBg, 222));
    ASSERT_NE(name, nullptr);
    CartBytes want = Cart_UiSolidTexels(1, 1, 2, Cart_IntroNameColour(7));
    EXPECT_EQ(Port_Rd16(name->tex->image), u16(want[0] << 8 | want[1]));
    EXPECT_NE(Trace().find("Msg_Queue:157"), std::string::npos) << Trace();
    EXPECT_EQ(Row(0), "GET READY");
    // Track 7 marks entry 3, so these flags are not indexed by the plain track number.
    EXPECT_EQ(gDemoTrackShown[3], 1);
    EXPECT_EQ(gDemoTrackShown[4], 0);
    // The camera's path is the track's row of the intro table.
    Vec3f from, to, aim;
    // An impossible progress, so the 0.25 read back must have come from the call.
    f32 t = -1;
    gIntroProgress = 0.25f;
    game([&] { CourseIntro_GetCamera(&from, &to, &aim, &t); });
    EXPECT_EQ(t, 0.25f);
    // Every track's row holds the synthetic cart's own fly-by: 60 behind
    // and 30 above the start line to 20 above it, aimed down the road.
    EXPECT_EQ(from.x, -60.0f);
    EXPECT_EQ(from.y, 30.0f);
    EXPECT_EQ(to.y, 20.0f);
    EXPECT_EQ(aim.x, 10.0f);
    EXPECT_EQ(aim.y, -5.0f);
}

TEST_F(RaceFlow, TheIntroEndsOnlyOnAPressOnceTheAnnouncerIsSilent) {
    gRaceSetupGameType = 1;
    inMode(26);
    Port_Wr16(&gNextMode, 26);
    setNow(10 * kSec);
    game([] { CourseIntro_Init(); });
    EXPECT_EQ(gIntroStartSeconds, 10.0f);
    gAnnCount = 0;
    // Long after the fly-by's end and without a press: still the intro.
    setScene(100 * kSec);
    game([&] { CourseIntro_Update(P(0)); });
    EXPECT_EQ(gIntroProgress, 1.0f);
    EXPECT_EQ(Next(), 26);
    // The clock may be moved back because progress is worked out from the time since the start,
    // not added up per frame. 2 s give 0.5, so the fly-by takes 4 s.
    setScene(12 * kSec);
    game([&] { CourseIntro_Update(P(0)); });
    EXPECT_EQ(gIntroProgress, 0.5f);
    // A press during the line waits for it.
    u8 took = 0;
    // The press is accepted once and remembered. The updates below act on it when the announcer is
    // done, without another press.
    game([&] { took = CourseIntro_Skip(P(0)); });
    EXPECT_EQ(took, 1);
    game([&] { took = CourseIntro_Skip(P(0)); });
    EXPECT_EQ(took, 0);
    // First a line waiting in the queue, then one being spoken: each alone must hold the intro, so
    // both have to be checked before the countdown starts.
    gAnnCount = 1;
    game([&] { CourseIntro_Update(P(0)); });
    EXPECT_EQ(Next(), 26);
    gAnnCount = 0;
    gAnnBusyUntil = ~0ull;
    game([&] { CourseIntro_Update(P(0)); });
    EXPECT_EQ(Next(), 26);
    gAnnBusyUntil = 0;
    game([&] { CourseIntro_Update(P(0)); });
    EXPECT_EQ(Next(), kFlowModeCountdown);
}

TEST_F(RaceFlow, TheCupLinePhrasesThePlaceStillNeeded) {
    gRaceSetupGameType = 0;
    Car* h = car(3, 0);
    s32 slot = 0;
    game([&] { slot = Race_CarSlot(h); });
    // Needed 12 points in race 0 of cup 0 (of 3); the table holds the points of
    // places 2 to 9: 8 6 5 4 3 2 1 0.
    u32 entries = Port_Rd32(At(GameAddr::gCupEntries));
    Port_Wr32(At(entries + offsetof(CupEntry, pointsNeeded)), 12);
    // The rest is 12 less the total, and the answer is the lowest place whose points still cover
    // it. For a total of 5 the rest is 7: third place gives 6, too few, second gives 8, so 2ND. A
    // rest of 6 is met exactly by third place.
    struct Case {
        s32 index, total;
        s32 needed;
        const char* row7;
    } cases[] = {
        {0, 12, 12, "POINTS IN"},  // rest 0
        {0, 13, 12, "POINTS IN"},  // rest -1
        {0, 2, 1, "1ST"},          // rest 10: more than a second place's 8
        {0, 3, 1, "1ST"},          // rest 9
        {0, 4, 2, "2ND"},          // rest 8
        {0, 5, 2, "2ND"},          // rest 7
        {0, 6, 3, "3RD"},          // rest 6
        {0, 11, 8, "8TH"},         // rest 1: an eighth place's point does
        {2, 0, -1, "LAST RACE"},   // the cup's last race
        {3, 0, 12, ""},            // past the cup's races: no line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.total);
        gCupRaceIndex = c.index;
        *Slot_CupTotal(slot) = c.total;
        // -1 marks the value as not written. It must survive in the cup's last race, while the row
        // past the last race still expects 12 although no line is shown.
        gNeededPlace = -1;
        Port_WriteN64Bytes(At(u32(GameAddr::gSaveSlotText) + 7 * kSaveSlotRowBytes), "", 1);
        game([] { CourseIntro_Init(); });
        EXPECT_EQ(Row(7), c.row7);
        EXPECT_EQ(gNeededPlace, c.needed);
        // Row 8 gives the target itself, not the rest, so it reads the same for every total in the
        // first race.
        if (c.index == 0) EXPECT_EQ(Row(8), "12 POINTS");
    }
}

// ---- the countdown and the start

TEST_F(RaceFlow, TheCountdownStartsAtOneSecondAndTheRaceAfterStepThree) {
    inMode(27);
    Port_Wr16(&gNextMode, 27);
    // Both clocks stand at 50 s, but Countdown_Init sets only the race clock back to zero. The
    // difference matters below, where the steps are timed partly on one and partly on the other.
    setNow(50 * kSec);
    game([] { Countdown_Init(); });
    EXPECT_EQ(gGame->subClocks[1].total, 0u) << "the race clock restarts";
    EXPECT_EQ(gCountdownStep, 0);
    // 10 ms short of the first second, so the step must not move yet.
    Port_Wr64(&gGame->subClocks[1].total, kSec - 10000000);
    game([&] { Countdown_Update(P(0)); });
    EXPECT_EQ(gCountdownStep, 0);
    Port_Wr64(&gGame->subClocks[1].total, kSec);
    game([&] { Countdown_Update(P(0)); });
    EXPECT_EQ(gCountdownStep, 1);
    EXPECT_TRUE(listed(260));
    EXPECT_TRUE(listed(263));
    // The scene clock still reads 50 s, and one second on from there gives 51.
    EXPECT_EQ(gUiPauseTime, 51.0f);
    // The HUD's start pictures take steps 2 and 3.
    gCountdownStep = 3;
    gUiPauseTime = 53.0f;
    setScene(53 * kSec - 10000000);
    u8 r = 0;
    game([&] { r = Countdown_Update(P(0)); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Next(), 27);
    setScene(53 * kSec);
    // The race clock gets 4 s so that the zero after the update shows a second restart: the race
    // is timed from the start signal, not from the countdown.
    Port_Wr64(&gGame->subClocks[1].total, 4 * kSec);
    game([&] { r = Countdown_Update(P(0)); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Next(), kFlowModeRace);
    EXPECT_EQ(gGame->subClocks[1].total, 0u);
    // Half a second is added to the 53 s at which the race began.
    EXPECT_EQ(gUiPauseTime, 53.5f);
    // The race's enter shows GO.
    game([] { Ui_AddElement(gUi, kUiKindBg, 261); });
    game([] { Race_ShowGo(); });
    EXPECT_FALSE(listed(261));
    EXPECT_TRUE(listed(262));
    EXPECT_TRUE(listed(265));
    EXPECT_EQ(gCountdownStep, 4);
}

TEST_F(RaceFlow, StartInTheCountdownOrTheRacePausesAndRemembersTheMode) {
    // The game's mode stays at 28 from the set-up in both rows. The 27 expected for the countdown
    // therefore comes from the handler itself, not from the current mode.
    struct Case {
        s16 mode;
        u8 (*start)(PlayerInput*);
    } cases[] = {{27, Countdown_Pause}, {28, Race_Pause}};
    for (const Case& c : cases) {
        // Any value but 0 will do; the pause menu must open on its first item.
        P(0)->cursor = 5;
        u8 r = 0;
        game([&] { r = c.start(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(gPausedMode, c.mode);
        EXPECT_EQ(Next(), kModePauseMenu);
        EXPECT_EQ(P(0)->cursor, 0);
    }
}

}  // namespace
