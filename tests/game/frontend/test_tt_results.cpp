// The time-trial, bomb-tag and team results on the synthetic cart's front
// end, over results planted as the race tally leaves them (no physics): the
// highlights and the announcer's lines, the bomb-tag ranking, pages and
// blank lines, the records they note and the way on from each screen.
#include <string>
#include <vector>

#include "game/core/clock.h"
#include "game/core/gfxtask.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/hud.h"
#include "game/frontend/records.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/race/results.h"
#include "game/race/slots.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"
#include "tools/mkcart/cart_records.h"

namespace {
// Times are planted in nanoseconds. The ull suffix keeps products such as 180 * kSec (1.8e11) in
// 64 bits, where 32 would overflow.
constexpr u64 kSec = 1000000000ull;
// The font styles a result text can end up in. Style() reads them back from the text's fontId.
constexpr s32 kNormal = 70134, kHighlight = 70140;

// Fixture for the three result screens. SetUp leaves the scores, the order and the pending records
// empty, so a test plants just the slots it is about and then opens the screen.
class OtherResults : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        // Time split divisors: 1e9 ns to the second and 1e6 ns to the fraction, so whole seconds
        // leave a fraction of zero.
        PlantBE64(GameAddr::kSplitNsPerSecond, kSec);
        PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);
        PlantBEString(kFmtTime8, "%1d:%2d:%3d");
        for (s32 s = 0; s < 24; s++) gFieldCarIds[s] = s;  // slot s holds car type s
        // The scores are globals that outlive a test. A slot left over from an earlier one would
        // enter the ranking, so the totals and the three round scores go back to 0.
        for (s32 s = 0; s < 12; s++) {
            gSlotScoreTotal[s] = 0;
            gSlotTotal2[s] = 0;
            for (s32 r = 0; r < 3; r++) Slot_RoundScore(s)[r] = 0;
        }
        // -1 marks an empty entry of the order.
        for (s32& e : gTagOrder) e = -1;
        RunOnGameStack([] { Records_ClearNew(); });
        gNewRecordsPending = 0;
        gCarUnlocked = 0;
        // Filling the bytes with 0xFF makes each 32-bit value in the pending rows read as -1,
        // which the team tests take as no record.
        for (u8& b : gPendingTeamRecords) b = 0xFF;
        gRaceCarCount = 12;
    }
    // Sets up the game type, the sub type and the number of humans. Four cars are assigned
    // whatever the number of players, with car p for player p.
    static void Players(s32 type, s32 sub, s32 players) {
        gRaceSetupGameType = type;
        gRaceSetupSubType = sub;
        gRaceSetupPlayers = players;
        for (s32 p = 0; p < 4; p++) gRaceSetupCars[p] = p;
    }
    // Returns -1 when no text has the id. That matches neither style, so a missing text fails the
    // comparison instead of passing as normal.
    static s32 Style(s32 textId) {
        const UiText* t = reinterpret_cast<const UiText*>(Ui_FindElement(gUi, kUiKindText, textId));
        return t ? t->fontId : -1;
    }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static std::string Row(s32 r) { return std::string(gSaveSlotText[r]); }
    // A result line is one buffer of fixed-size cells, so cell k starts k * kResultCellBytes
    // characters in.
    static std::string CellText(s32 line, s32 k) { return std::string(&gResultCells[line][k * kResultCellBytes]); }
};

// ---- time trial

TEST_F(OtherResults, TimeTrialHighlightsTheLapEqualToThePendingRecordAndTheRaceTimeOnlyWithItsRecord) {
    Players(2, 0, 1);
    gRaceSetupTrack = 6;
    gLapsPerTrack[6] = 3;
    // The three laps add up to the 180 s planted as the race time, and all differ, so at most one
    // can equal the pending lap.
    const u64 laps[3] = {61 * kSec, 59 * kSec, 60 * kSec};
    // A pending time of 0 stands for no pending record, and a null line means that no random
    // announcer line may be queued at all.
    struct Case {
        const char* what;
        u64 pendingLap, pendingRace;
        s32 lapStyles[3];
        s32 raceStyle;
        const char* line;
    } cases[] = {
        {"lap 2 is the pending lap record", 59 * kSec, 0, {kNormal, kHighlight, kNormal}, kNormal,
         "Announcer_QueueRandom(3:227,228,0,1,0)"},
        {"a pending race record", 0, 180 * kSec, {kNormal, kNormal, kNormal}, kHighlight,
         "Announcer_QueueRandom(3:227,228,0,1,0)"},
        {"a pending lap no lap equals", 58 * kSec, 0, {kNormal, kNormal, kNormal}, kNormal, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The times and records are planted again for each case, before Open, because the screen
        // picks its highlights while it opens.
        for (s32 i = 0; i < 3; i++) gSlotTimes[0][i] = laps[i];
        gSlotTimes[0][kSlotTimeRace] = 180 * kSec;
        gNewRecords[6].bestLap = c.pendingLap;
        gNewRecords[6].bestRace = c.pendingRace;
        Port_Wr64(&gSaveBlock.tracks[6].bestRace, 100 * kSec);  // far faster: no near miss
        CallTrace_Clear();
        Open(kModeTimeTrialResults);
        // Texts 380 to 382 are the laps and 383 is the race time.
        for (s32 i = 0; i < 3; i++) EXPECT_EQ(Style(380 + i), c.lapStyles[i]) << "lap " << i;
        EXPECT_EQ(Style(383), c.raceStyle);
        // 59 s prints as 0:59:00 and 180 s as 3:00:00, whichever text is highlighted.
        EXPECT_EQ(Row(3), "0:59:00");
        EXPECT_EQ(Row(5), "3:00:00");
        if (c.line)
            EXPECT_NE(Trace().find(c.line), std::string::npos) << Trace();
        else
            EXPECT_EQ(Trace().find("Announcer_QueueRandom"), std::string::npos) << Trace();
        EXPECT_TRUE(IsShown(302) && IsShown(303)) << "the track's two pictures";
    }
}

// A race time equal to the stored record is no record: the near-miss line,
// which the margin bounds on both sides.
TEST_F(OtherResults, ARaceTimeCloseToTheStoredRecordGetsTheNearMissLine) {
    Players(2, 0, 1);
    gRaceSetupTrack = 4;
    gLapsPerTrack[4] = 3;
    // The margin counts as near: stored + margin still gets the line, and one nanosecond more does
    // not.
    const u64 stored = 150 * kSec, margin = u64(kCartNearRecordNs);
    struct Case {
        u64 race;
        bool line;
    } cases[] = {{stored, true}, {stored + margin, true}, {stored + margin + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "race " << c.race);
        // The stored record is written before each opening, so that every case is measured against
        // the same 150 s.
        Port_Wr64(&gSaveBlock.tracks[4].bestRace, stored);
        gSlotTimes[0][kSlotTimeRace] = c.race;
        CallTrace_Clear();
        Open(kModeTimeTrialResults);
        EXPECT_EQ(CountOf(Trace(), "Msg_Queue(226,0,1,0)"), c.line ? 1u : 0u) << "[" << Trace() << "]";
    }
}

// The cases also fix the precedence: with both flags set the car unlock comes before the name
// entry, and the title screen is reached when neither is set.
TEST_F(OtherResults, TimeTrialGoesOnToTheUnlockTheNameEntryOrTheTitle) {
    Players(2, 0, 1);
    struct Case {
        u8 unlocked, pending;
        s16 mode, scene;
    } cases[] = {{1, 1, kModeCarUnlock, -1}, {0, 1, kModeNameEntry, -1}, {0, 0, kModeTitleScreen, kSceneRace}};
    for (const Case& c : cases) {
        Open(kModeTimeTrialResults);
        // Set after Open, so that Continue sees the case's flags whatever the opening left in
        // them.
        gCarUnlocked = c.unlocked;
        gNewRecordsPending = c.pending;
        // A cursor other than 0, so that the 0 expected below shows that Continue reset it.
        P(0)->cursor = 5;
        u8 r = 0;
        RunOnGameStack([&] { r = TTResults_Continue(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(Scene(), c.scene);
        EXPECT_EQ(Cursor(0), 0);
    }
}

// ---- bomb tag

// Two humans (slots 0 and 1) outside the top four: the list opens on its
// second page, whose entries 6 and 7 are empty: blank lines, no cells, no
// icons. Cars that scored nothing are not listed; equal totals follow in
// slot order.
TEST_F(OtherResults, BombTagOpensOnTheSecondPageWithBlankLinesForEmptyEntries) {
    Players(3, 1, 2);
    gRaceSetupRound = 1;
    // Ranked by total this gives slot 2 (40), 3 and 4 (30 each), 5 (20), 8 (10), 0 (5) and 1 (3).
    // Slot 7 with -4 is left out like the zeros.
    const s32 totals[12] = {5, 3, 40, 30, 30, 20, 0, -4, 10, 0, 0, 0};
    for (s32 s = 0; s < 12; s++) gSlotScoreTotal[s] = totals[s];
    // Round scores of 10 and 5 make a round sum of 15, and the rest is what remains of the total:
    // 40 - 15 = 25.
    Slot_RoundScore(2)[0] = 10;
    Slot_RoundScore(2)[2] = 5;
    Open(kModeBombResults);
    const s32 order[12] = {2, 3, 4, 5, 8, 0, 1, -1, -1, -1, -1, -1};
    for (s32 e = 0; e < 12; e++) EXPECT_EQ(gTagOrder[e], order[e]) << "entry " << e;
    // The cursor is the index of the first entry shown, so 4 means entries 4 to 7.
    EXPECT_EQ(Cursor(0), 4);
    // Page 4: entries 4-7 = slot 8, slot 0 (player 1), slot 1 (player 2), empty.
    EXPECT_EQ(Row(0), "CPU 9");
    EXPECT_EQ(Row(1), "PLAYER 1");
    EXPECT_EQ(Row(2), "PLAYER 2");
    EXPECT_EQ(Row(3), "");
    EXPECT_EQ(CellText(3, 0), "");
    EXPECT_EQ(CellText(3, 2), "");
    EXPECT_EQ(CellText(1, 2), "5");
    // The icon ids run from 313 for entry 0 to 320 for entry 7, so entries 4 to 6 show 317 to 319.
    for (s32 id : {317, 318, 319}) EXPECT_TRUE(IsShown(id)) << id;
    EXPECT_FALSE(IsShown(320)) << "no icon for an empty entry";
    EXPECT_EQ(std::string(gTagResults[2].name), "CPU 3") << "computer cars count on from the humans";
    EXPECT_EQ(gTagResults[2].roundSum, 15);
    EXPECT_EQ(gTagResults[2].rest, 25);
    // The result of a human's slot carries the player index, that of a computer car -1.
    EXPECT_EQ(gTagResults[0].player, 0);
    EXPECT_EQ(gTagResults[2].player, -1);
    EXPECT_EQ(gPendingTagRecord, -1) << "a computer car leads: no record";
}

TEST_F(OtherResults, BombTagFirstPageAndPagingWithinItsBounds) {
    Players(3, 1, 2);
    gRaceSetupRound = 2;
    // Only two cars scored: a human among the first four, so page 0, whose
    // lines 2 and 3 are blank.
    gSlotScoreTotal[5] = 9;
    gSlotScoreTotal[1] = 7;
    Open(kModeBombResults);
    EXPECT_EQ(Cursor(0), 0);
    EXPECT_EQ(Row(0), "CPU 6");
    EXPECT_EQ(Row(1), "PLAYER 2");
    EXPECT_EQ(Row(2), "");
    EXPECT_EQ(Row(3), "");
    EXPECT_TRUE(IsShown(313) && IsShown(314));
    EXPECT_FALSE(IsShown(315) || IsShown(316));
    EXPECT_EQ(Row(4), "ROUND 3") << "before the last round the next is announced";
    // Starts at 1, so that the 0 expected below must come from the call.
    u8 r = 1;
    RunOnGameStack([&] { r = BombResults_Prev(P(0)); });
    EXPECT_EQ(r, 0) << "page 0 is the first";
    // Next moves the window by one entry, not by a whole page: four steps lead from entries 0-3 to
    // entries 4-7.
    for (s32 n = 1; n <= 4; n++) {
        RunOnGameStack([&] { r = BombResults_Next(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Cursor(0), n);
    }
    RunOnGameStack([&] { r = BombResults_Next(P(0)); });
    EXPECT_EQ(r, 0) << "entries 4-7 are the last page";
    EXPECT_EQ(Cursor(0), 4);
    // With two cars listed, entries 4 to 7 are all empty: four blank lines and no icon.
    for (s32 l = 0; l < 4; l++) EXPECT_EQ(Row(l), "");
    for (s32 id = 313; id <= 320; id++) EXPECT_FALSE(IsShown(id)) << id;
}

// The record goes to a human at the top whose total beats the stored one
// (10 in the cart); the name entry is that player's.
TEST_F(OtherResults, BombTagRecordOnlyForAHumanAtTheTopAboveTheStoredRecord) {
    // 11 leads and beats 10; 10 equals the record and does not count; 20 would beat it but 30
    // leads.
    struct Case {
        s32 human, other;
        s32 pending;
    } cases[] = {{11, 3, 11}, {10, 3, -1}, {20, 30, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.human << " vs " << c.other);
        Players(3, 1, 2);
        gRaceSetupRound = 3;
        // An earlier case may have noted a record, so the order, the pending values and the name
        // entry player are put back before each opening.
        for (s32& e : gTagOrder) e = -1;
        gPendingTagRecord = -1;
        gNewRecordsPending = 0;
        gNameEntryPlayer = -1;
        gSlotScoreTotal[1] = c.human;
        gSlotScoreTotal[6] = c.other;
        Open(kModeBombResults);
        EXPECT_EQ(gPendingTagRecord, c.pending);
        EXPECT_EQ(gNewRecordsPending, c.pending > 0 ? 1 : 0);
        // The human is slot 1, so the 1 expected here is a player index, while the 1 above is a
        // flag.
        EXPECT_EQ(gNameEntryPlayer, c.pending > 0 ? 1 : -1);
    }
}

// Round 3 is the last. Before it Continue goes to the next race and leaves the cursor at 4; after
// it the pending flag decides between the name entry and the menu.
TEST_F(OtherResults, BombTagGoesOnToTheNextRoundTheNameEntryOrTheMenuAndEmptiesTheOrder) {
    Players(3, 1, 2);
    struct Case {
        s32 round;
        u8 pending;
        s16 mode, scene;
        s32 cursor;
    } cases[] = {{1, 0, kModeCourseIntroScreen, kSceneRace, 4},
                 {3, 1, kModeNameEntry, -1, 0},
                 {3, 0, kModeMainMenu, -1, 3}};
    for (const Case& c : cases) {
        gRaceSetupRound = c.round;
        // Slot 2 is a computer car with two players, so the opening itself notes no record and the
        // flag can be planted afterwards.
        gSlotScoreTotal[2] = 9;
        Open(kModeBombResults);
        gNewRecordsPending = c.pending;
        P(0)->cursor = 4;
        u8 r = 0;
        RunOnGameStack([&] { r = BombResults_Continue(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Mode(), c.mode) << c.round;
        EXPECT_EQ(Scene(), c.scene);
        EXPECT_EQ(Cursor(0), c.cursor);
        for (s32 e : gTagOrder) EXPECT_EQ(e, -1);
    }
}

// ---- team game

TEST_F(OtherResults, TeamGameWithTwoPlayersGivesATiedRecordToPlayerTwo) {
    // With two players the humans are slots 0 and 2, each with a computer partner in the next
    // slot.
    Players(3, 2, 2);
    // a: both 25 (above the record 20): the tie goes to player 2 (row 1).
    // b: slot 0 ahead, 31 > 30: player 1. c = 10 a + 5 b.
    gSlotScoreTotal[0] = 25, gSlotTotal2[0] = 31;
    gSlotScoreTotal[2] = 25, gSlotTotal2[2] = 2;
    // The partners add 10 each to their team: 405 + 10 = 415 for the first, 260 + 10 = 270 for the
    // second.
    gSlotScoreTotal[1] = 1, gSlotScoreTotal[3] = 1;
    Open(kModeTeamResults);
    EXPECT_EQ(Row(0), "PLAYER 1");
    EXPECT_EQ(Row(1), "AI TEAM");
    EXPECT_EQ(Row(2), "PLAYER 2");
    EXPECT_EQ(Row(3), "AI TEAM");
    // Read as 32-bit values, the pending records are rows of three, one row to a player: value v
    // of player p is at 3 * p + v.
    const s32* rows = reinterpret_cast<const s32*>(&gPendingTeamRecords[0]);
    EXPECT_EQ(rows[3 * 1 + 0], 25) << "the tie on a: player 2";
    EXPECT_EQ(rows[3 * 0 + 0], -1);
    EXPECT_EQ(rows[3 * 0 + 1], 31);
    EXPECT_EQ(rows[3 * 0 + 2], 405) << "c: 250 + 155";
    EXPECT_EQ(gNameEntryPlayer, 0) << "the lower player enters first";
    EXPECT_EQ(gNewRecordsPending, 1);
    EXPECT_EQ(CellText(0, 2), "405");
    EXPECT_EQ(Row(4), "415");
    EXPECT_EQ(Row(5), "270");
    EXPECT_EQ(Style(382), kHighlight);
    EXPECT_EQ(Style(383), kNormal);
    EXPECT_EQ(CountOf(Trace(), "Msg_Queue(131,0,1,0)"), 1u);
}

TEST_F(OtherResults, EqualTeamTotalsHaveNoHighlightAndNoLine) {
    Players(3, 2, 4);
    // Both teams come to 4 points, which is 40 at 10 each.
    gSlotScoreTotal[0] = 3, gSlotScoreTotal[1] = 1;
    gSlotScoreTotal[2] = 2, gSlotScoreTotal[3] = 2;
    Open(kModeTeamResults);
    EXPECT_EQ(Row(1), "PLAYER 2");
    EXPECT_EQ(Row(4), "40");
    EXPECT_EQ(Row(5), "40");
    EXPECT_EQ(Style(382), kNormal);
    EXPECT_EQ(Style(383), kNormal);
    // The shortened name matches both team lines, 130 and 131, so neither may have been queued.
    EXPECT_EQ(Trace().find("Msg_Queue(13"), std::string::npos) << Trace();
    EXPECT_EQ(gNewRecordsPending, 0) << "nothing above the records";
}

// Four players: the first slot with the highest value above 0 holds it.
TEST_F(OtherResults, TeamGameWithFourPlayersTakesTheFirstHighestSlotAndOnlyAboveTheRecord) {
    Players(3, 2, 4);
    // Slots 1 and 3 tie at 21, above the record of 20, and the lower slot takes it. That is unlike
    // the two-player game, where a tie goes to player 2.
    gSlotScoreTotal[1] = 21, gSlotScoreTotal[3] = 21;
    gSlotTotal2[2] = 30;  // equal to the record: none
    Open(kModeTeamResults);
    // With four players the row index is the slot itself, so slot 3 has row 3.
    const s32* rows = reinterpret_cast<const s32*>(&gPendingTeamRecords[0]);
    EXPECT_EQ(rows[3 * 1 + 0], 21);
    EXPECT_EQ(rows[3 * 3 + 0], -1);
    EXPECT_EQ(rows[3 * 2 + 1], -1);
    EXPECT_EQ(rows[3 * 1 + 2], 210) << "c of slot 1 (210) beats 150 of slot 2 and the record 40";
    EXPECT_EQ(gNameEntryPlayer, 1);
    EXPECT_EQ(Style(383), kHighlight);
    EXPECT_EQ(CountOf(Trace(), "Msg_Queue(130,0,1,0)"), 1u);
    u8 r = 0;
    RunOnGameStack([&] { r = TeamResults_Continue(P(0)); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Mode(), kModeNameEntry);
}

}  // namespace
