// Start-up logos, the title and its attract cycle, and the attract race's
// set-up, on the synthetic cart's front end.
#include <set>

#include "game/audio/world.h"
#include "game/core/clock.h"
#include "game/core/gfxtask.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/title.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "src/libc/gmor_math.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tests/kit/call_trace.h"

namespace {

// Drives the start-up logos, the title screen and the attract race's track pick by planting state
// in the game's memory, running one game function or a frame on the game stack, and reading the
// state back. Time is written, not waited for: the logos and the attract cycle run on the race
// clock, while the title's input gate runs on the game time. The base fixture loads the start-up
// layouts; the derived one moves on to the race scene with the title's layouts. A mode's enter
// puts the race clock back to zero, so a test must set the clock after entering.
class Title : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        Port_Wr16(&gGame->kind, u16(kSceneStartup));
        // The start-up scene's layouts, as the scene start loads them.
        RunOnGameStack([] {
            Ui_LoadResourceFile(gUi, kCartStartupLayoutA);
            Ui_LoadResourceFile(gUi, kCartStartupLayoutB);
        });
    }
    // The race clock is the second sub-clock and its total is in nanoseconds: 4000000000 is four
    // seconds.
    static void SetRaceNs(u64 ns) { Port_Wr64(&gGame->subClocks[1].total, ns); }
    static u64 RaceNs() { return Rd64(&gGame->subClocks[1].total); }
    // The reference to an array of twelve makes a longer list fail to compile, while a shorter one
    // would be filled up with zeros. The index is the track number: 0-3 are the arenas, 4-11 the
    // circuits.
    static void Flags(const u8 (&f)[12]) {
        for (s32 t = 0; t < 12; t++) Port_Wr8(&gDemoTrackShown[t], f[t]);
    }
    static std::vector<u8> FlagsNow() {
        std::vector<u8> v;
        for (s32 t = 0; t < 12; t++) v.push_back(Port_Rd8(&gDemoTrackShown[t]));
        return v;
    }
};

// Each logo lasts until the race clock reaches its time, counted from its
// own entry: one nanosecond short keeps it, the time itself ends it.
TEST_F(Title, EachLogoEndsWhenTheRaceClockReachesItsTime) {
    struct Case {
        s16 mode;
        u64 ns;
        bool ends;
        s16 next;
    };
    // The modes follow each other as 2, 0, 1 and then the pak check, lasting 4, 4 and 6 seconds.
    // Each pair of rows sits on both sides of one limit, so a comparison that is off by one
    // nanosecond fails.
    const Case cases[] = {
        {2, 3999999999ull, false, 2}, {2, 4000000000ull, true, 0},  {0, 3999999999ull, false, 0},
        {0, 4000000000ull, true, 1},  {1, 5999999999ull, false, 1}, {1, 6000000000ull, true, kModePakCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.ns);
        Port_Wr16(&gGame->kind, u16(kSceneStartup));
        // The clock starts from a value other than zero, so the zero read after Open can come only
        // from the mode's enter.
        SetRaceNs(123456789);
        Open(c.mode);
        EXPECT_EQ(RaceNs(), 0u) << "the enter restarts the race clock";
        SetRaceNs(c.ns);
        Port_Wr64(&gGameRoot.gameTime.total, 0);  // no frame time passes on the race clock here
        RunOnGameStack([] { Rules_UpdatePlayer(&gPlayerSlots[0].input); });
        EXPECT_EQ(Mode(), c.next);
        // Ending mode 1 is the one step here that also asks for a new scene; -1 is the reading
        // when no scene is asked for.
        EXPECT_EQ(Scene(), c.ends && c.mode == 1 ? kSceneMenus : -1);
        // The last logo also prepares what comes after it: the pak is to be loaded and not saved,
        // the title picture and its spoken line are due, and the attract cycle begins at step 0.
        if (c.ends && c.mode == 1) {
            EXPECT_EQ(Port_Rd8(&gPakLoadRequest), 1);
            EXPECT_EQ(Port_Rd8(&gPakSaveRequest), 0);
            EXPECT_EQ(Port_Rd8(&gShowTitle), 1);
            EXPECT_EQ(Port_Rd8(&gTitleLinePending), 1);
            EXPECT_EQ(Port_Rd32(&gAttractStep), 0u);
        }
        if (c.ends) EXPECT_TRUE(Shown().empty()) << "the logo's pictures go with it";
    }
}

// Skipped intros: the three logos follow each other on consecutive frames,
// and only the first player slot of a frame acts.
TEST_F(Title, WithIntrosSkippedTheLogosFollowOnConsecutiveFrames) {
    // This setting is global and is put back by hand at the end. The checks in between are
    // EXPECTs, which do not return on failure, so the last line is reached; an ASSERT here could
    // leak the setting into later tests.
    gPortConfig.skipIntros = 1;
    // With four players a frame updates more than one slot. If each of them acted, one frame could
    // run past more than one logo.
    Port_Wr32(&gRaceSetupPlayers, 4);
    Open(2);
    EXPECT_EQ(Mode(), 0);
    Frame({});
    // Mode() runs one step ahead of the game's own mode field: after this frame mode 0 has been
    // entered and, with intros skipped, has already asked for mode 1.
    EXPECT_EQ(Port_Rds16(&gGame->mode), 0);
    EXPECT_EQ(Mode(), 1);
    Frame({});
    EXPECT_EQ(Port_Rds16(&gGame->mode), 1);
    EXPECT_EQ(Mode(), kModePakCheck);
    EXPECT_EQ(Scene(), kSceneMenus);
    gPortConfig.skipIntros = 0;
}

TEST_F(Title, TheLogoPicturesAreTheOnesOfTheirScreens) {
    Open(2);
    EXPECT_EQ(Shown(), (std::vector<s32>{176, 197}));
    SetRaceNs(4000000000ull);
    Frame({});  // ends mode 2, requests 0
    Frame({});  // enters mode 0
    EXPECT_EQ(Shown(), (std::vector<s32>{30}));
    // Entering mode 0 restarted the race clock, so the four seconds have to be planted again
    // before the next logo can end.
    SetRaceNs(4000000000ull);
    Frame({});
    Frame({});
    EXPECT_EQ(Shown(), (std::vector<s32>{31}));
}

class TitleScreen : public Title {
protected:
    void SetUp() override {
        Title::SetUp();
        Port_Wr16(&gGame->kind, u16(kSceneRace));
        RunOnGameStack([] {
            Ui_ResetScreen(kCartTitleLayoutA, kCartTitleLayoutB);
        });
        // Both flags are planted as the end of the last logo leaves them: picture and line still
        // due.
        Port_Wr8(&gShowTitle, 1);
        Port_Wr8(&gTitleLinePending, 1);
    }
};

// The title's input gate: Start in its first second does nothing, at one
// second it leads to the main menu with the click.
TEST_F(TitleScreen, StartIsRefusedForTheFirstSecond) {
    // The title is set up at game time 0, so the gate's second counts from there: 999999999 ns is
    // still refused and 1000000000 ns is let through.
    Port_Wr64(&gGameRoot.gameTime.total, 0);
    RunOnGameStack([] { TitleScreen_Init(); });
    EXPECT_EQ(Port_Rd32(&gRaceSetupPlayers), 4u);
    InMode(kModeTitleScreen);
    // Both presses act on the same opened title, with no new set-up between them. The early one
    // has to come first, since the accepted one leaves for the main menu.
    for (u64 t : {999999999ull, 1000000000ull}) {
        SCOPED_TRACE(t);
        Port_Wr64(&gGameRoot.gameTime.total, t);
        Port_Wr32(&gControllersLatched[0].pressed, kBtnStart);
        Port_Wr32(&gControllersLatched[0].buttons, kBtnStart);
        RunOnGameStack([] { Rules_UpdatePlayer(&gPlayerSlots[0].input); });
        bool open = t >= 1000000000ull;
        EXPECT_EQ(Mode(), open ? kModeMainMenu : kModeTitleScreen);
        EXPECT_EQ(Scene(), open ? kSceneMenus : -1);
        EXPECT_EQ(Port_Rd8(&gRaceSetupFirstStart), open ? 1 : 0);
    }
}

// Picture 36 is there both times, while 32 depends on gShowTitle. The first init queues the line
// and clears its flag, so the second one has nothing to say.
TEST_F(TitleScreen, TheTitlePictureIsShownOnlyWithItsFlagAndTheLineOnce) {
    RunOnGameStack([] { TitleScreen_Init(); });
    EXPECT_EQ(Shown(), (std::vector<s32>{32, 36}));
    EXPECT_NE(Trace().find("Msg_Queue(210,500,1,0)"), std::string::npos) << Trace();
    EXPECT_EQ(Port_Rd8(&gTitleLinePending), 0);
    // The draw list is emptied so that the second list of pictures comes from the second init
    // alone.
    RunOnGameStack([] { Ui_ClearDrawList(gUi); });
    Port_Wr8(&gShowTitle, 0);
    CallTrace_Clear();
    RunOnGameStack([] { TitleScreen_Init(); });
    EXPECT_EQ(Shown(), (std::vector<s32>{36}));
    EXPECT_EQ(Trace().find("Msg_Queue"), std::string::npos);
}

// The attract cycle: nothing before 30 s; then one step per 30 s.
TEST_F(TitleScreen, TheAttractCycleStepsEveryThirtySeconds) {
    struct Case {
        s32 step, rounds;
        u64 ns;
        u8 acts;
        u8 title;
        s32 nextStep, nextRounds;
        s16 scene, mode;
        bool flagsReset;
    };
    // Steps 0, 1 and 3 ask for a race, step 2 for the record pages. The title picture is hidden
    // after steps 0 and 2 and shown after 1 and 3. Step 3 wraps to 0 and counts a round: rounds 0
    // becomes 1, but rounds 1 goes back to 0 and clears the circuits' marks.
    const Case cases[] = {
        {0, 0, 29999999999ull, 0, 1, 0, 0, -1, kModeTitleScreen, false},
        {0, 0, 30000000000ull, 1, 0, 1, 0, kSceneRace, kModeTitleScreen, false},
        {1, 0, 30000000000ull, 1, 1, 2, 0, kSceneRace, kModeTitleScreen, false},
        {2, 0, 30000000000ull, 1, 0, 3, 0, kSceneMenus, kModeRecordPages, false},
        {3, 0, 30000000000ull, 1, 1, 0, 1, kSceneRace, kModeTitleScreen, false},
        {3, 1, 30000000000ull, 1, 1, 0, 0, kSceneRace, kModeTitleScreen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " rounds " << c.rounds << " at " << c.ns);
        InMode(kModeTitleScreen);
        Port_Wr8(&gShowTitle, 1);
        Port_Wr32(&gAttractStep, u32(c.step));
        Port_Wr32(&gAttractRounds, u32(c.rounds));
        // Circuits 4, 5, 6 and 11 are marked so that a reset shows: it leaves the arenas' four
        // marks and clears all the circuits.
        Flags({1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1});
        SetRaceNs(c.ns);
        // 9 is neither of the expected answers, so the check cannot pass on the starting value.
        u8 r = 9;
        RunOnGameStack([&] { r = TitleScreen_Update(&gPlayerSlots[0].input); });
        EXPECT_EQ(r, c.acts);
        EXPECT_EQ(Port_Rd8(&gShowTitle), c.title);
        EXPECT_EQ(s32(Port_Rd32(&gAttractStep)), c.nextStep);
        EXPECT_EQ(s32(Port_Rd32(&gAttractRounds)), c.nextRounds);
        EXPECT_EQ(Scene(), c.scene);
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(FlagsNow(), c.flagsReset ? (std::vector<u8>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0})
                                           : (std::vector<u8>{1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1}));
    }
}

TEST_F(TitleScreen, StartResetsTheCycleAndLetsTheAttractMusicFade) {
    // The sound world's pointer is planted for this test and set back to 0 at its end.
    Port_Wr32(&gSoundWorld, GameAddr::sSoundWorldObj);
    Port_Wr8(&reinterpret_cast<SoundWorld*>(At(GameAddr::sSoundWorldObj))->attract, 1);
    Port_Wr8(&gShowTitle, 0);
    Port_Wr32(&gAttractStep, 2);
    Port_Wr32(&gAttractRounds, 1);
    Flags({1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0});
    u8 r = 0;
    RunOnGameStack([&] { r = TitleScreen_Start(&gPlayerSlots[0].input); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Port_Rd8(&reinterpret_cast<SoundWorld*>(At(GameAddr::sSoundWorldObj))->attract), 0);
    EXPECT_EQ(Port_Rd8(&gShowTitle), 1);
    EXPECT_EQ(Port_Rd32(&gAttractStep), 0u);
    EXPECT_EQ(Port_Rd32(&gAttractRounds), 0u);
    EXPECT_EQ(FlagsNow(), (std::vector<u8>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Mode(), kModeMainMenu);
    EXPECT_EQ(Scene(), kSceneMenus);
    Port_Wr32(&gSoundWorld, 0);
}

// From freshly reset flags, eight attract races use the eight circuits,
// each once, whatever the generator's seed; no arena ever hosts one.
TEST_F(Title, EightAttractRacesUseTheEightCircuitsOnce) {
    // The ASSERTs sit in the lambda, so a failure leaves the lambda and ends the run at the first
    // bad seed, which the trace names.
    RunOnGameStack([] {
        for (s32 seed = 1; seed <= 1000; seed++) {
            SCOPED_TRACE(seed);
            Port_Wr32(&gRandSeed, u32(seed));
            // The reset marks arenas 0-3 as used, and that keeps them out of the draw. Each pick
            // marks its circuit, so eight picks in a row must give eight different numbers from 4
            // to 11.
            Title_ResetShownTracks();
            std::set<s32> seen;
            for (s32 i = 0; i < 8; i++) {
                Race_PickRandomTrack();
                s32 t = s32(Port_Rd32(&gRaceSetupTrack));
                ASSERT_GE(t, 4);
                ASSERT_LE(t, 11);
                seen.insert(t);
                s32 car = s32(Port_Rd32(&gRaceSetupCars[0]));
                ASSERT_GE(car, 0);
                ASSERT_LT(car, 12);
            }
            ASSERT_EQ(seen.size(), 8u);
            ASSERT_EQ(Port_Rd32(&gRaceSetupPlayers), 1u);
            ASSERT_EQ(Port_Rd32(&gRaceSetupGameType), 1u);
        }
    });
}

// With every track marked the pick starts the circuits afresh instead of
// searching for ever.
TEST_F(Title, WithEveryTrackMarkedThePickClearsTheCircuitsFirst) {
    Flags({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // A fixed seed keeps the pick the same from run to run; the checks accept any circuit.
    Wr32(GameAddr::gRandSeed, 7);
    RunOnGameStack([] { Race_PickRandomTrack(); });
    s32 t = s32(Port_Rd32(&gRaceSetupTrack));
    EXPECT_GE(t, 4);
    EXPECT_LE(t, 11);
    std::vector<u8> f = FlagsNow();
    // The count starts at circuit 4 because the arenas keep their marks. A sum of 1 together with
    // the mark at the picked track shows that the old marks went before the new one was set.
    s32 marked = 0;
    for (s32 i = 4; i < 12; i++) marked += f[size_t(i)];
    EXPECT_EQ(marked, 1) << "only the chosen circuit is marked";
    EXPECT_EQ(f[size_t(t)], 1);
}

TEST_F(Title, TheNoticesShowTheirTextsAndNoItems) {
    RunOnGameStack([] { Menu_ShowWrongTvSystem(); });
    EXPECT_STREQ(gSaveSlotText[0], "TV SYSTEM");
    EXPECT_STREQ(gSaveSlotText[1], "NOT SUPPORTED");
    EXPECT_TRUE(IsShown(34) && IsShown(33));
    EXPECT_EQ(Port_Rd32(&gMenuItemCount), 0u);
    // The second notice is shown straight over the first, so text slot 0 must be overwritten.
    RunOnGameStack([] { Menu_ShowNoController(); });
    EXPECT_STREQ(gSaveSlotText[0], "NO CONTROLLER");
    UiText* t = nullptr;
    RunOnGameStack([&] { t = reinterpret_cast<UiText*>(Ui_FindElement(gUi, kUiKindText, 378)); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Port_Rds16(&t->x), 114);
    EXPECT_EQ(Port_Rds16(&t->y), 104);
}

}  // namespace
