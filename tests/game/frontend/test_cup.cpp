// Cup progression on a planted race record: the circuit table from the race
// points and the cup totals, the decision its confirm makes (next race, cup
// won with its unlocks, retry), the retry screen and the podium.
#include <gtest/gtest.h>

#include <string>

#include "game/frontend/cup.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/menus.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/save.h"
#include "game/race/results.h"
#include "tests/game/frontend/results_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"

namespace {

// Plants a small cup in game memory, runs the handlers behind the circuit table, the retry screen
// and the podium, and checks the mode, scene, totals, unlocks and messages they leave. The fixture
// gives the four cups the same three races; a test that needs others plants over them. Cup totals
// and race points are set per player slot, and Confirm hands them to Race_ProcessResult, which
// moves on to the next race, the retry screen, the podium or the title. All of this state is
// global, so loops over cases write back what an earlier case may have changed.
constexpr u32 kCupList = 0x800A9600u;  // the test's cup tables, 16 bytes an entry

// Adds planted cup tables and a one-call confirm to the results-screen fixture. SetUp clears
// unlocks, due saves and pending flags, so a test sets up just what it is about.
class Cup : public ResultsScreens {
protected:
    void SetUp() override {
        ResultsScreens::SetUp();
        // Tracks 4, 5 and 6 need 10, 20 and 30 points and a final place of 3 or better. Many
        // expected values below come from these numbers.
        for (s32 c = 0; c < 4; c++) Races(c, {{4, 10, 3}, {5, 20, 3}, {6, 30, 3}});
        W(&gCupRaceIndex, 0);
        W(&gSaveBlock.unlockedCup, 0);
        for (s32 b = 0; b < 12; b++) Port_Wr8(&gSaveBlock.bonusCarFlags[b], 0);
        Port_Wr8(&gCarUnlocked, 0);
        // -1 stands for no car unlocked yet, since 0 is a valid car index.
        W(&gUnlockedCarIndex, -1);
        Port_Wr8(&gSaveDue, 0);
        Port_Wr8(&gCreditsPending, 0);
        Port_Wr8(&gNewRecordsPending, 0);
        Human(0, 0);
    }
    struct Race {
        s32 track, points, places;
    };
    // Cup c's races: track, points needed after it, final places needed.
    static void Races(s32 c, std::vector<Race> races) {
        // Each cup has room for 12 entries of 16 bytes, so cup 1 starts 192 bytes in, at
        // 0x800A96C0. A list of more than 12 races would run into the next cup's.
        u32 at = kCupList + 12 * 16 * u32(c);
        PlantBE32(GameAddr::gCupEntries + 4 * u32(c), at);
        // The count goes in with the list; it decides which race index is the last one and which
        // is out of range.
        PlantBE32(GameAddr::gCupEntryCount + 4 * u32(c), u32(races.size()));
        for (const Race& r : races) {
            PlantBE32(at, u32(r.track));
            PlantBE32(at + 4, 0);
            PlantBE32(at + 8, u32(r.points));
            PlantBE32(at + 12, u32(r.places));
            at += 16;
        }
    }
    // Writes only the slots given. Slots past the end of the list keep their old totals, so a
    // short list does not reset the field.
    static void CupTotals(std::vector<s32> totals) {
        for (s32 k = 0; k < s32(totals.size()); k++) W(Slot_CupTotal(k), totals[k]);
    }
    static void Points(std::vector<s32> points) {
        for (s32 k = 0; k < s32(points.size()); k++) W(Slot_RacePoints(k), points[k]);
    }
    // Runs the confirm on the game stack for player 0 and returns the handler's result; the tests
    // read its effects from the globals.
    u8 Confirm() {
        u8 r = 0;
        // The requested scene is set to -1 first, so a -1 read afterwards means that the confirm
        // asked for no scene change.
        Port_Wr16(&gRequestedScene, u16(-1));
        RunOnGameStack([&] { r = Race_ProcessResult(&gPlayerSlots[0].input); });
        return r;
    }
    static s32 Unlocked() { return R(&gSaveBlock.unlockedCup); }
    // Searches the whole call trace, so a test that loops over cases has to clear the trace before
    // each one.
    static bool Said(const std::string& call) { return Trace().find(call) != std::string::npos; }
};

TEST_F(Cup, TheCircuitTableRanksTheNewTotalsAndShowsTheRacePoints) {
    Field(12, 8);
    // Only slots 0 to 3 score. Slot 3 has 20 + 5 = 25 and leads, and slot 1 with 5 + 8 = 13 passes
    // slot 0 with 10.
    Points({10, 8, 6, 5});
    CupTotals({0, 5, 0, 20});
    Open(kModeCircuitTable);
    // New totals: 10, 13, 6, 25 and 0 for the other eight.
    EXPECT_EQ(RowName(0), Name(3));
    // The first column is the points of this race, the second the total with them added: 5 and 20
    // + 5 for slot 3.
    EXPECT_EQ(RowCol(0, 0), "5");
    EXPECT_EQ(RowCol(0, 1), "25");
    EXPECT_EQ(RowName(1), Name(1));
    EXPECT_EQ(RowName(2), Name(0));
    EXPECT_EQ(RowPlayer(2), 0);
    EXPECT_EQ(RowName(3), Name(2));
    EXPECT_EQ(RowName(4), Name(4)) << "ties in slot order";
    for (s32 r = 8; r < 12; r++) EXPECT_EQ(RowName(r), "-") << "rows past the track's field of 8";
    // The 25 on screen is worked out for display; the stored total stays 20 until the confirm, or
    // going back and forth would add the points again.
    EXPECT_EQ(R(Slot_CupTotal(3)), 20) << "nothing is added before the table is confirmed";
}

TEST_F(Cup, BackAndConfirmAgainAddTheRacePointsOnce) {
    Field(12);
    // Falling scores put the slots in finishing order: slot 0 is first with 10 points, slot 1
    // second with 8, slot 11 last with none.
    for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
    Open(kModeRaceResults);
    EXPECT_EQ(R(Slot_RacePoints(0)), 10);
    Open(kModeCircuitTable);
    Frame({});  // the table holds the buttons for a second
    Frame({kBtnB});
    // B leaves without confirming, so the results can be opened again and will work out the same
    // race points a second time.
    EXPECT_EQ(Mode(), kModeRaceResults);
    Open(kModeRaceResults);
    Open(kModeCircuitTable);
    Frame({});
    Frame({kBtnA});
    // 10 and not 20: the race was scored twice and the table shown twice, but only the A press
    // adds to the totals.
    EXPECT_EQ(R(Slot_CupTotal(0)), 10);
    EXPECT_EQ(R(Slot_CupTotal(1)), 8);
    EXPECT_EQ(R(Slot_CupTotal(11)), 0);
}

TEST_F(Cup, BackGoesToTheResultsOfTheTracksKind) {
    // Track 3 goes back to the arena results and track 4 to the race results, so the handler has
    // to look at the track and not at the screen it came from.
    for (s32 track : {3, 4}) {
        W(&gRaceSetupTrack, track);
        u8 r = 0;
        RunOnGameStack([&] { r = CircuitTable_Back(&gPlayerSlots[0].input); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Mode(), track == 3 ? kModeArenaResults : kModeRaceResults);
    }
}

TEST_F(Cup, PointsNeededDecideTheNextRace) {
    struct Case {
        const char* what;
        s32 index, points;
        s16 mode;
        s32 track, nextIndex;
    };
    const Case cases[] = {
        {"points equal to those needed: the next race", 0, 10, kModeCourseIntro, 5, 1},
        {"one short: retry", 0, 9, kModeRetry, 4, 0},
        {"the second race to the third", 1, 20, kModeCourseIntro, 6, 2},
    };
    // The need is read from the race just run: index 0 asks for 10 points, so 10 goes on to track
    // 5 and 9 goes to the retry; index 1 asks for 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W(&gCupRaceIndex, c.index);
        // Track 4 is set even for the second race, so the 6 expected there can only come from the
        // cup's list.
        W(&gRaceSetupTrack, 4);
        // With a total of 0 the sum that is compared with the need equals the race points of the
        // case.
        CupTotals({0});
        Points({c.points});
        // Without this the message of an earlier case would still be in the trace and satisfy the
        // check.
        CallTrace_Clear();
        EXPECT_EQ(Confirm(), 1);
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(R(&gRaceSetupTrack), c.track);
        EXPECT_EQ(R(&gCupRaceIndex), c.nextIndex);
        // The next race asks for the race scene; the retry screen asks for no scene at all.
        EXPECT_EQ(Scene(), c.mode == kModeCourseIntro ? kSceneRace : -1);
        EXPECT_TRUE(Said(c.mode == kModeRetry ? "Msg_Queue(203,100,1,0)" : "Msg_Queue(233,100,1,0)")) << Trace();
    }
}

TEST_F(Cup, LastRaceShortOfThePlaceRetriesWithTheCupsPlace) {
    const s32 places[4] = {3, 2, 1, 1};
    for (s32 cup = 0; cup < 4; cup++) {
        SCOPED_TRACE(cup);
        W(&gRaceSetupCup, cup);
        // Two races that need no points, so that the place in the last one is all that decides.
        // The list has to belong to the cup chosen above.
        Races(cup, {{4, 0, 0}, {5, 0, places[cup]}});
        W(&gCupRaceIndex, 1);
        // The human is fourth on cup totals (three cars ahead).
        CupTotals({40, 50, 60, 70});
        Points({0});
        Confirm();
        EXPECT_EQ(Mode(), kModeRetry);
        // The index has moved past the last of the two races. The retry screen takes that as a cup
        // lost on its standings and words its text so.
        EXPECT_EQ(R(&gCupRaceIndex), 2);
        Open(kModeRetry);
        EXPECT_EQ(Row(2), "YOU HAD TO PLACE");
        // Builds the expected ordinal: 3 gives 3RD, 2 gives 2ND, and the two cups that need a win
        // give 1ST.
        EXPECT_EQ(Row(3), std::string(1, char('0' + places[cup])) + (places[cup] == 3 ? "RD" : places[cup] == 2 ? "ND" : "ST"));
        EXPECT_EQ(Row(4), "OR BETTER IN CIRCUIT STANDINGS");
        EXPECT_EQ(Row(5), "TO ADVANCE");
    }
}

TEST_F(Cup, RetryBeforeTheLastRaceShowsTheNeededPlace) {
    struct Case {
        s32 needed;
        const char* text;
    };
    // Places 1 to 8 are shown as they are. 0 and 12 lie outside that range and both read 8TH.
    for (Case c : {Case{1, "1ST"}, Case{2, "2ND"}, Case{3, "3RD"}, Case{7, "7TH"}, Case{8, "8TH"}, Case{0, "8TH"},
                   Case{12, "8TH"}}) {
        SCOPED_TRACE(c.needed);
        W(&gCupRaceIndex, 2);  // the last of three races not yet run
        W(&gNeededPlace, c.needed);
        Open(kModeRetry);
        EXPECT_EQ(Row(3), c.text);
        // The index is still inside the cup here, so the text speaks of the race and not of the
        // circuit standings.
        EXPECT_EQ(Row(4), "OR BETTER IN RACE STANDINGS");
        EXPECT_EQ(Row(0), "TRY AGAIN");
        EXPECT_EQ(Row(1), "QUIT");
    }
}

TEST_F(Cup, WinningTheLastRaceUnlocksOnlyTheNextCup) {
    struct Case {
        const char* what;
        s32 cup, unlocked;
        s32 wantUnlocked;
        u8 saveDue, credits;
    };
    const Case cases[] = {
        {"the highest unlocked cup opens the next", 1, 1, 2, 1, 0},
        {"a lower cup unlocks nothing", 0, 2, 2, 0, 0},
        {"the last cup: the credits, nothing to store", 3, 3, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        W(&gRaceSetupCup, c.cup);
        W(&gSaveBlock.unlockedCup, c.unlocked);
        Port_Wr8(&gSaveDue, 0);
        // Starts at 1 so that the two cases expecting 0 show that the win clears the flag, not
        // merely that it leaves it alone.
        Port_Wr8(&gCreditsPending, 1);
        // Index 2 is the last race. A total of 100 meets its 30 points, and first place is inside
        // the 3 it needs.
        W(&gCupRaceIndex, 2);
        CupTotals({100, 50});
        Points({0});
        Confirm();
        EXPECT_EQ(Mode(), kModePodium);
        EXPECT_EQ(Unlocked(), c.wantUnlocked);
        EXPECT_EQ(Port_Rd8(&gSaveDue), c.saveDue);
        EXPECT_EQ(Port_Rd8(&gCreditsPending), c.credits);
        // A win resets the run as well: index and totals go back to 0, even when no further cup
        // was opened.
        EXPECT_EQ(R(&gCupRaceIndex), 0) << "the unlocked cup begins";
        EXPECT_EQ(R(Slot_CupTotal(0)), 0);
    }
}

TEST_F(Cup, AFirstPlaceWinsTheBonusCarOnce) {
    // The bonus table holds one word per cup, so offset 4 is cup 1 and its car is 7.
    PlantBE32(GameAddr::gCupBonusCars + 4, 7);
    W(&gRaceSetupCup, 1);
    // With the later cups already open, winning cup 1 changes no cup unlock and leaves the car as
    // the only prize.
    W(&gSaveBlock.unlockedCup, 3);
    for (s32 round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // Cleared before each round, but the owned flag is kept. In round 1 the flag is already 1,
        // so the same win reports no new car.
        Port_Wr8(&gCarUnlocked, 0);
        W(&gCupRaceIndex, 2);
        CupTotals({100, 50});
        Points({0});
        Confirm();
        EXPECT_EQ(Port_Rd8(&gSaveBlock.bonusCarFlags[7]), 1);
        EXPECT_EQ(Port_Rd8(&gCarUnlocked), round == 0 ? 1 : 0);
    }
    EXPECT_EQ(R(&gUnlockedCarIndex), 7);
}

TEST_F(Cup, ASecondPlaceWinsNoBonusCar) {
    W(&gRaceSetupCup, 0);
    W(&gCupRaceIndex, 2);
    // 50 against 100 makes the human second: good enough for the cup's place of 3, but not the
    // first place a bonus car asks for.
    CupTotals({50, 100});
    Points({0});
    Confirm();
    EXPECT_EQ(Mode(), kModePodium) << "two places win cup 0";
    EXPECT_EQ(Port_Rd8(&gCarUnlocked), 0);
}

TEST_F(Cup, ABonusCarOutsideTheTableIsRefused) {
    struct Case {
        s32 bonus;
        bool unlocks;
    };
    // The flags have 12 entries, so 0 and 11 are the edges that count; -1 and 12 must write no
    // flag and log one line.
    for (Case c : {Case{-1, false}, Case{0, true}, Case{11, true}, Case{12, false}}) {
        SCOPED_TRACE(c.bonus);
        PlantBE32(GameAddr::gCupBonusCars, u32(c.bonus));
        // A car already owned is not reported as new, so flags left from the case before would
        // hide an unlock.
        for (s32 b = 0; b < 12; b++) Port_Wr8(&gSaveBlock.bonusCarFlags[b], 0);
        Port_Wr8(&gCarUnlocked, 0);
        W(&gRaceSetupCup, 0);
        W(&gCupRaceIndex, 2);
        CupTotals({100});
        Points({0});
        LogCapture log;
        Confirm();
        EXPECT_EQ(Port_Rd8(&gCarUnlocked), c.unlocks ? 1 : 0);
        EXPECT_EQ(CountOf(log.text(), "is not 0-11; none unlocked"), c.unlocks ? 0 : 1);
    }
}

TEST_F(Cup, ARaceIndexOutsideTheCupGoesToTheTitle) {
    struct Case {
        s32 index;
        bool valid;
    };
    // The cup has three races, so 0 and 2 are its ends. With no points both valid indexes fail
    // their need and give the retry screen; the others go to mode 25.
    for (Case c : {Case{-1, false}, Case{0, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.index);
        W(&gCupRaceIndex, c.index);
        CupTotals({0});
        Points({0});
        LogCapture log;
        Confirm();
        EXPECT_EQ(Mode(), c.valid ? kModeRetry : 25);
        EXPECT_EQ(CountOf(log.text(), "is not one of its 3 races"), c.valid ? 0 : 1);
    }
}

// A cup race on a track word outside 0-11 would stop the race start: the
// retry and the next race go to the title instead, with one line.
TEST_F(Cup, NoCupRaceStartsOnATrackOutside0To11) {
    struct Case {
        s32 word;
        bool valid;
    };
    for (Case c : {Case{-1, false}, Case{0, true}, Case{11, true}, Case{12, false}}) {
        SCOPED_TRACE(c.word);
        // The first two races carry the word under test: the retry starts race 0 and the next race
        // is race 1, so both paths meet it.
        Races(0, {{c.word, 10, 3}, {c.word, 20, 3}, {6, 30, 3}});
        char line[80];
        for (s32 race : {0, 1}) {
            SCOPED_TRACE(race == 0 ? "the retry" : "the next race");
            // Track 7 is in neither path's list, so finding it afterwards shows that a refused
            // start left the set-up untouched.
            W(&gRaceSetupTrack, 7);
            W(&gCupRaceIndex, 0);
            Port_Wr16(&gRequestedScene, u16(-1));
            LogCapture log;
            if (race == 0) {
                Port_Wr32(&gPlayerSlots[0].input.cursor, 0);
                RunOnGameStack([] { RetryMenu_Select(&gPlayerSlots[0].input); });
            } else {
                // A total of 10 with no new points just meets the need of race 0, so the confirm
                // tries to start race 1.
                CupTotals({10});
                Points({0});
                Confirm();
            }
            EXPECT_EQ(Mode(), c.valid ? kModeCourseIntro : 25);
            // Title and course intro both run in the race scene, so the mode is what tells a
            // refusal from a start.
            EXPECT_EQ(Scene(), kSceneRace);
            EXPECT_EQ(R(&gRaceSetupTrack), c.valid ? c.word : 7);
            snprintf(line, sizeof line, "menus: race %d of cup 0 names track %d, not 0-11", race, c.word);
            EXPECT_EQ(CountOf(log.text(), line), c.valid ? 0u : 1u) << log.text();
        }
    }
}

TEST_F(Cup, RetryStartsOnTryAgainWhateverTheTableScrolled) {
    Field(12);
    for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
    Open(kModeCircuitTable);
    Frame({});
    for (s32 i = 0; i < 4; i++) Frame({kBtnDDown});
    // If the table had not scrolled, the zero cursors below would prove nothing.
    ASSERT_EQ(Cursor(0), 4);
    Open(kModeRetry);
    for (s32 p = 0; p < 4; p++) EXPECT_EQ(Cursor(p), 0);
    // Looks the element up again on each call, so it reads the style of the moment. Text 378 is
    // TRY AGAIN and 379 is QUIT.
    auto style = [&](s32 id) { return reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, id))->fontId; };
    EXPECT_EQ(style(378), kRetryLitStyle);
    EXPECT_EQ(style(379), kRetryNormalStyle);
    Frame({kBtnDDown});
    EXPECT_EQ(Cursor(0), 1);
    EXPECT_EQ(style(378), kRetryNormalStyle);
    EXPECT_EQ(style(379), kRetryLitStyle);
    Frame({kBtnDUp});
    EXPECT_EQ(Cursor(0), 0);
    EXPECT_EQ(style(378), kRetryLitStyle);
}

TEST_F(Cup, RetryRestartsTheWholeCup) {
    // The cup stands at its third race with points scored. Trying again goes back to track 4 at
    // index 0 with zero totals, not to the race that was lost.
    W(&gCupRaceIndex, 2);
    W(&gRaceSetupTrack, 6);
    CupTotals({30, 40, 50});
    Open(kModeRetry);
    Frame({kBtnA});
    EXPECT_EQ(Mode(), kModeCourseIntro);
    EXPECT_EQ(Scene(), kSceneRace);
    EXPECT_EQ(R(&gRaceSetupTrack), 4) << "the cup's first race";
    EXPECT_EQ(R(&gCupRaceIndex), 0);
    for (s32 k = 0; k < 3; k++) EXPECT_EQ(R(Slot_CupTotal(k)), 0);
    EXPECT_EQ(Cursor(0), 0);
}

TEST_F(Cup, RetryChoicesGoOn) {
    struct Case {
        const char* what;
        s32 cursor;
        u8 pending;
        s16 mode;
    };
    const Case cases[] = {
        {"quit: the title", 1, 0, 25},
        {"quit with a new record: name entry", 1, 1, 38},
        {"retry with a new record: name entry", 0, 1, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port_Wr8(&gNewRecordsPending, c.pending);
        // Cursor 0 tries again and 1 quits, but a pending record sends both to name entry first.
        Port_Wr32(&gPlayerSlots[0].input.cursor, u32(c.cursor));
        u8 r = 0;
        RunOnGameStack([&] { r = RetryMenu_Select(&gPlayerSlots[0].input); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Mode(), c.mode);
        // The quit cases start at cursor 1, so the next screen must not inherit it.
        EXPECT_EQ(Cursor(0), 0);
    }
}

TEST_F(Cup, ThePodiumShowsThePlayersPlace) {
    struct Case {
        s32 row;
        s32 label;  // 0: none
        const char* line;
    };
    // The messages do not run in the order of the places: first is 234, second 236 and third 235.
    for (Case c : {Case{0, 104, "Msg_Queue(234,0,1,0)"}, Case{1, 105, "Msg_Queue(236,0,1,0)"},
                   Case{2, 106, "Msg_Queue(235,0,1,0)"}, Case{3, 0, nullptr}}) {
        SCOPED_TRACE(c.row);
        W(&gRaceSetupCup, 0);  // cup 0 has no second prop
        // 255 marks a row that has no human player, so player 0 stands only in the row under test.
        for (s32 r = 0; r < 12; r++) Port_Wr8(&gResultRows[r].player, r == c.row ? 0 : 255);
        CallTrace_Clear();
        LogCapture log;
        Open(kModePodium);
        EXPECT_EQ(Row(0), "NOVICE CIRCUIT");
        for (s32 id : {104, 105, 106}) EXPECT_EQ(IsShown(id), id == c.label) << id;
        if (c.line) {
            EXPECT_TRUE(Said(c.line)) << Trace();
        }
        // The shortened text matches messages 230 to 239, so the fourth row shows that no podium
        // line was queued, not just that one is absent.
        EXPECT_EQ(Trace().find("Msg_Queue(23") != std::string::npos, c.line != nullptr);
        EXPECT_EQ(CountOf(log.text(), "podium place 3 is not 0-2"), c.row == 3 ? 1 : 0);
    }
}

TEST_F(Cup, PodiumConfirmGoesOnToWhatIsDue) {
    struct Case {
        const char* what;
        u8 unlocked, pending, saveDue, credits;
        s32 note;
        s16 mode, scene;
        s32 cursor;
    };
    const Case cases[] = {
        {"a bonus car: the unlock", 1, 1, 1, 1, 0, kModeCarUnlock, -1, 0},
        {"a new record: name entry", 0, 1, 1, 1, 0, 38, -1, 0},
        {"a save due without a note, credits pending", 0, 0, 1, 1, -1, 46, -1, 0},
        {"a save due without a note: the title", 0, 0, 1, 0, -1, 25, kSceneRace, 0},
        {"nothing due, credits pending", 0, 0, 0, 1, 0, 46, -1, -1},
        {"nothing due: the title", 0, 0, 0, 0, 0, 25, kSceneRace, 0},
    };
    // The cases go down the order of priority: a new car, then a record, then a due save, then the
    // credits, then the title. The first case sets all the flags and still goes to the car.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port_Wr8(&gCarUnlocked, c.unlocked);
        Port_Wr8(&gNewRecordsPending, c.pending);
        Port_Wr8(&gSaveDue, c.saveDue);
        Port_Wr8(&gCreditsPending, c.credits);
        W(&gSaveFileNo, c.note);
        Port_Wr16(&gRequestedScene, u16(-1));
        // Starts at 5 so that a cursor written by the handler can be told from one it left alone.
        Port_Wr32(&gPlayerSlots[0].input.cursor, 5);
        u8 r = 0;
        RunOnGameStack([&] { r = Podium_Continue(&gPlayerSlots[0].input); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(Scene(), c.scene);
        EXPECT_EQ(Cursor(0), c.cursor);
    }
}

}  // namespace
