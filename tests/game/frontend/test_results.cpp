// The results table and the race results screens on a planted race record
// (per-slot totals, the field's car ids, the set-up words; no physics): the
// ranking with ties, the cup's points by place, rows left out and filler,
// the window that keeps the humans on screen, the scroll bounds, bounded
// names, the lone player's best score and where confirm goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/gfxtask.h"
#include "game/frontend/results.h"
#include "game/frontend/save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race_setup.h"
#include "game/race/slots.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tests/game/frontend/results_kit.h"
#include "tools/mkcart/cart_results.h"

namespace {

using Rows = std::vector<s32>;

class Results : public ResultsScreens {};

TEST_F(Results, TwentyFourTiedCarsFillTwelveRowsInSlotOrderAndTheRestEarnNothing) {
    // Scores 50, 40, 30, 20, 10, 0 by slot mod 6: four cars on each; car
    // types repeat every 12 slots, so slot 17 shares the human's type 5.
    Field(24);
    for (s32 k = 0; k < 24; k++) {
        Score(k, 10 * (k % 6), 0);
        CarId(k, k % 12);
        // A leftover 99 in any checked slot would show that the screen failed to write that slot's
        // points, whether an award or a 0.
        W(Slot_RacePoints(k), 99);
    }
    Human(0, 5);
    Open(kModeRaceResults);
    // Slots 5, 11, 17 and 23 tie on 50, then four tie on 40 and four on 30; within each tie the
    // lower slot comes first. That fills the twelve rows exactly.
    const s32 slots[12] = {5, 11, 17, 23, 4, 10, 16, 22, 3, 9, 15, 21};
    for (s32 r = 0; r < 12; r++) {
        SCOPED_TRACE(r);
        s32 k = slots[r];
        EXPECT_EQ(RowName(r), Name(k % 12));
        EXPECT_EQ(RowCol(r, 2), std::to_string(10 * (k % 6)));
        EXPECT_EQ(R(Slot_RacePoints(k)), kCartRacePoints[r]);
        EXPECT_EQ(RowPlayer(r), k == 5 ? 0 : 255) << "only the human's own slot is marked";
    }
    // These slots have k mod 6 of 0, 1 or 2 and so score 0, 10 or 20, below the twelve listed
    // cars.
    for (s32 k : {0, 1, 2, 6, 7, 8, 12, 18, 19, 20})
        EXPECT_EQ(R(Slot_RacePoints(k)), 0) << "slot " << k << " is below 12th";
}

TEST_F(Results, ColumnsFollowTheScreen) {
    Field(12);
    // The values 7, 3 and 5 differ, as do their sums, so a swapped column or a wrong addend shows:
    // the race screen adds 5 + 7 = 12, the arena screen 7 + 3 = 10.
    Score(0, 7, 0);
    W(Slot_Total2(0), 3);
    W(Slot_Total3(0), 5);
    Human(0, 0);
    Open(kModeRaceResults);  // total 3, score total, race score
    EXPECT_EQ(RowCol(0, 0), "5");
    EXPECT_EQ(RowCol(0, 1), "7");
    EXPECT_EQ(RowCol(0, 2), "12");
    Open(kModeArenaResults);  // score total, total 2, race score
    EXPECT_EQ(RowCol(0, 0), "7");
    EXPECT_EQ(RowCol(0, 1), "3");
    EXPECT_EQ(RowCol(0, 2), "10");
}

TEST_F(Results, NegativeTotalsAreLeftOutAndRowsAfterTheFieldShowTheFiller) {
    Field(8);
    for (s32 k = 0; k < 8; k++) Score(k, 80 - k, 0);
    // A negative score drops slot 3 from the ranking, so slot 4 moves up to row 3 and only rows 0
    // to 6 hold cars.
    Score(3, -1, 0);
    W(Slot_RacePoints(3), 99);
    Human(0, 0);
    // A stale table: a player byte left over must not mark the free row.
    for (s32 r = 0; r < 12; r++) Port_Wr8(&gResultRows[r].player, 0);
    Open(kModeRaceResults);
    const s32 slots[7] = {0, 1, 2, 4, 5, 6, 7};
    for (s32 r = 0; r < 7; r++) EXPECT_EQ(RowName(r), Name(slots[r])) << r;
    EXPECT_EQ(RowName(7), "") << "seven cars listed: row 8 stays free";
    EXPECT_EQ(RowPlayer(7), 255);
    // The filler starts at the field size of 8, not at the count of listed cars, which is why row
    // 7 above is blank rather than a dash.
    for (s32 r = 8; r < 12; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(RowName(r), "-");
        for (s32 c = 0; c < 3; c++) EXPECT_EQ(RowCol(r, c), "-");
        EXPECT_EQ(RowPlayer(r), 255);
    }
    EXPECT_EQ(R(Slot_RacePoints(3)), 0) << "a car left out earns nothing in a cup";
}

TEST_F(Results, FieldBoundsOfTheFiller) {
    struct Case {
        s32 cars;
        s32 firstFiller;  // 12: none
    };
    // Eleven cars leave only the last row to the filler and twelve leave none. With thirteen the
    // field is larger than the table, and 12 as first filler row means no row may show a dash.
    for (Case c : {Case{11, 11}, Case{12, 12}, Case{13, 12}}) {
        SCOPED_TRACE(c.cars);
        Field(c.cars);
        // Slots past the field get -1, which keeps them out of the ranking whatever they held in
        // the previous case.
        for (s32 k = 0; k < 24; k++) Score(k, k < c.cars ? 100 - k : -1, 0);
        Human(0, 0);
        Open(kModeRaceResults);
        for (s32 r = 0; r < 12; r++) EXPECT_EQ(RowName(r) == "-", r >= c.firstFiller) << r;
    }
}

TEST_F(Results, WindowKeepsEveryHumanRowOnScreen) {
    struct Case {
        const char* what;
        std::vector<s32> humanRows;
        s32 firstRow;
        Rows want;
    };
    // Human rows and wanted rows count from 0, but firstRow counts from 1, so 7 starts the window
    // at row 6. Humans below the window take its last lines: with humans in rows 10 and 11, rows 0
    // to 3 fill the first four lines and 10 and 11 the last two.
    const Case cases[] = {
        {"no human", {}, 1, {0, 1, 2, 3, 4, 5}},
        {"a human 9th below rows 1-5", {8}, 1, {0, 1, 2, 3, 4, 8}},
        {"a human inside the block pulls the next row in", {2}, 1, {0, 1, 2, 3, 4, 5}},
        {"a human on the last line of the block", {5}, 1, {0, 1, 2, 3, 4, 5}},
        {"one inside, one below", {3, 8}, 1, {0, 1, 2, 3, 4, 8}},
        {"two at the bottom", {10, 11}, 1, {0, 1, 2, 3, 10, 11}},
        {"a human above the window is not shown", {0}, 7, {6, 7, 8, 9, 10, 11}},
        {"scrolled: a human below", {11}, 3, {2, 3, 4, 5, 6, 11}},
    };
    Field(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 255 marks a row without a human; the previous case's markers must go first or they would
        // pull extra rows into the window.
        for (s32 r = 0; r < 12; r++) Port_Wr8(&gResultRows[r].player, 255);
        for (s32 r : c.humanRows) Port_Wr8(&gResultRows[r].player, 0);
        s32 rows[6] = {};
        s32 n = 0;
        RunOnGameStack([&] { n = Results_WindowRows(c.firstRow, rows); });
        EXPECT_EQ(Rows(rows, rows + n), c.want);
    }
}

TEST_F(Results, AHumanNinthIsDrawnOnTheLastLineWithItsMarker) {
    Field(12);
    for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
    // Slot 8 scores 100 - 8 = 92 and ranks ninth, in row 8, just outside the first six rows.
    Human(0, 8);
    Open(kModeRaceResults);
    EXPECT_EQ(RowPlayer(8), 0);
    const s32 shown[6] = {0, 1, 2, 3, 4, 8};
    for (s32 l = 0; l < 6; l++) {
        SCOPED_TRACE(l);
        EXPECT_EQ(Row(l), Name(shown[l]));
        EXPECT_EQ(Cell(l, 2), std::to_string(100 - shown[l]));
        // The line's name stands on it, left of its cells.
        const UiText* name = reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, 378 + l));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->x, kCartResultNameX);
        EXPECT_EQ(name->y, kCartResultLineY + kCartResultLineStep * l);
        Vec3f icon = BgPos(kCartResultIconBase + shown[l]);
        EXPECT_EQ(icon.x, 25.0f);
        EXPECT_EQ(icon.y, f32(kCartResultLineY - 2 + kCartResultLineStep * l));
    }
    Vec3f hidden = BgPos(kCartResultIconBase + 5);
    EXPECT_EQ(hidden.y, -20.0f) << "row 6 is off screen";
    Vec3f marker = BgPos(193);
    EXPECT_EQ(marker.x, 18.0f);
    EXPECT_EQ(marker.y, f32(kCartResultLineY - 2 + kCartResultLineStep * 5) - 3.0f);
    // The cells of the last line are right-aligned on their columns.
    const UiText* t = reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, kCartResultCellBase + 15 + 2));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->y, kCartResultLineY + kCartResultLineStep * 5);
    EXPECT_EQ(t->x, 300 - 8 * 2) << "two 8-pixel glyphs end at the column's edge";
}

TEST_F(Results, ScrollStopsAtTheEndOfTheField) {
    struct Case {
        s32 field;
        s32 from;
        bool down;
        bool moves;
    };
    // Down stops at cursor 6 for fields of 12, 8 and 6, but already at 4 for a field of 4; up
    // stops at 0. Pairs on either side of a limit catch an error of one.
    const Case cases[] = {
        {12, 5, true, true},  {12, 6, true, false}, {8, 6, true, false},  {6, 5, true, true},
        {6, 6, true, false},  {4, 3, true, true},   {4, 4, true, false},  {12, 0, false, false},
        {12, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " from " << c.from << (c.down ? " down" : " up"));
        Field(12, c.field);
        for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
        Human(0, 0);
        Open(kModeRaceResults);
        // The cursor is set after Open because entering the screen resets it to 0.
        Port_Wr32(&gPlayerSlots[0].input.cursor, u32(c.from));
        u8 r = 0;
        RunOnGameStack([&] { r = c.down ? Menu_IncrementCount(&gPlayerSlots[0].input) : Results_ScrollUp(&gPlayerSlots[0].input); });
        s32 want = c.moves ? c.from + (c.down ? 1 : -1) : c.from;
        EXPECT_EQ(r, c.moves ? 1 : 0);
        EXPECT_EQ(Cursor(0), want);
    }
}

TEST_F(Results, ScrolledToTheEndTheLastSixRowsShow) {
    Field(12);
    for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
    Human(0, 0);
    Open(kModeRaceResults);
    // Six steps reach the end from cursor 0; the two further presses must change nothing.
    for (s32 i = 0; i < 8; i++) Frame({kBtnDDown});
    EXPECT_EQ(Cursor(0), 6);
    // Cursor 6 puts row 6 on the first line. The human in row 0 is above the window and is not
    // pulled into it.
    for (s32 l = 0; l < 6; l++) EXPECT_EQ(Row(l), Name(6 + l)) << l;
}

TEST_F(Results, LongNamesAreCutAndLeaveTheColumnsIntact) {
    Field(12);
    PlantName(0, "ABCDEFGHIJ", "KLMNOPQRST");    // 10 + 1 + 10 = 21 characters
    PlantName(1, "ABCDEFGHIJK", "LMNOPQRSTUV");  // 11-byte parts without their zero
    Score(0, 20, 0);
    Score(1, 10, 0);
    Human(0, 0);
    Open(kModeRaceResults);
    // Names are cut at 19 characters: here 10 + 1 leaves 8 for the second part, and in the next
    // row 11 + 1 leaves 7. The 11-byte parts also show that reading stops at the part's end when
    // no zero is there.
    EXPECT_EQ(RowName(0), "ABCDEFGHIJ KLMNOPQR");
    EXPECT_EQ(RowName(1), "ABCDEFGHIJK LMNOPQR");
    EXPECT_EQ(RowCol(0, 0), "0");
    EXPECT_EQ(RowCol(0, 2), "20");
    EXPECT_EQ(RowCol(1, 2), "10");
    EXPECT_EQ(Row(0), "ABCDEFGHIJ KLMNOPQR");
}

TEST_F(Results, ACarWithoutANameStillHoldsItsRow) {
    Field(12);
    // Id 24 yields an empty name, yet the car keeps its rank and score; id 23 must still find its
    // name, which fixes the table's bound from both sides.
    CarId(0, 24);  // the first id past the name table
    CarId(2, 23);  // its last entry: the last bonus car
    Score(0, 20, 0);
    Score(1, 10, 0);
    Score(2, 5, 0);
    Human(0, 1);
    Open(kModeRaceResults);
    EXPECT_EQ(RowName(0), "");
    EXPECT_EQ(RowCol(0, 2), "20");
    EXPECT_EQ(RowName(1), Name(1)) << "the next car does not take the nameless car's row";
    EXPECT_EQ(RowPlayer(1), 0);
    EXPECT_EQ(RowName(2), Name(23));
}

TEST_F(Results, MultiplayerHumansAreNamedByPlayer) {
    Setup(3, 3, 0, 4, 2);
    Field(12);
    for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
    // Player 0 drives the car in third place and player 1 the winner, so the labels, which count
    // from 1, must follow the player and not the rank.
    Human(0, 2);
    Human(1, 0);
    Open(kModeRaceResults);
    EXPECT_EQ(RowName(0), "PLAYER 2");
    EXPECT_EQ(RowName(2), "PLAYER 1");
    EXPECT_EQ(RowName(1), Name(1));
    EXPECT_EQ(RowPlayer(0), 1);
    EXPECT_EQ(RowPlayer(2), 0);
}

TEST_F(Results, ALoneWinnerBeatingTheBestScoreIsPending) {
    struct Case {
        const char* what;
        s32 players, humanSlot, score, best;
        bool pending;
    };
    const Case cases[] = {
        {"wins above the record", 1, 0, 1501, 1500, true},
        {"equal to the record", 1, 0, 1500, 1500, false},
        {"second place", 1, 1, 1501, 100, false},
        {"two players", 2, 0, 1501, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setup(1, 0, 0, 4, c.players);
        Field(12);
        // In the second-place case slot 0 gets 1600 and beats the human's 1501. Otherwise slot 0
        // is the human and the rest score below 10, so in the two-player case only the number of
        // players stands in the way of a record.
        for (s32 k = 0; k < 12; k++) Score(k, k == c.humanSlot ? c.score : (k == 0 ? 1600 : 10 - k), 0);
        if (c.humanSlot == 0) Score(1, 5, 0);
        Human(0, c.humanSlot);
        if (c.players == 2) Human(1, 11);
        W(&gSaveBlock.tracks[4].bestScore, c.best);
        W(&gNewRecords[4].bestScore, 0);
        gNewRecords[4].scoreSet = 0;
        // The first case leaves a pending record behind, so the flag, the stored score and the
        // entry player are reset before each Open.
        Port_Wr8(&gNewRecordsPending, 0);
        W(&gNameEntryPlayer, -1);
        Open(kModeRaceResults);
        EXPECT_EQ(Port_Rd8(&gNewRecordsPending), c.pending ? 1 : 0);
        EXPECT_EQ(R(&gNewRecords[4].bestScore), c.pending ? c.score : 0);
        EXPECT_EQ(gNewRecords[4].scoreSet, c.pending ? 1 : 0) << "a pending 0 is told from none";
        EXPECT_EQ(R(&gNameEntryPlayer), c.pending ? 0 : -1);
    }
}

TEST_F(Results, ConfirmGoesOnByGameType) {
    struct Case {
        const char* what;
        s32 type;
        u8 pending;
        s16 mode, scene;
        s32 cursor;
    };
    // A scene of -1 means none is requested. The cursor starts at 4, so the cup's 4 means it is
    // left alone, while the other cases move it to 0 or 3.
    const Case cases[] = {
        {"single race with a new record: name entry", 1, 1, 38, -1, 0},
        {"single race: the title over the attract race", 1, 0, 25, 2, 0},
        {"cup: the circuit table", 0, 0, 36, -1, 4},
        {"multiplayer: the main menu on its multiplayer item", 3, 0, 19, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setup(c.type, 3, 0, 4, 1);
        Field(12);
        for (s32 k = 0; k < 12; k++) Score(k, 100 - k, 0);
        Human(0, 0);
        Open(kModeRaceResults);
        // Set after Open, since opening the results can itself mark a record as pending when a
        // lone human wins.
        Port_Wr8(&gNewRecordsPending, c.pending);
        Port_Wr32(&gPlayerSlots[0].input.cursor, 4);
        Port_Wr16(&gRequestedScene, u16(-1));
        u8 r = 0;
        RunOnGameStack([&] { r = RaceResults_Continue(&gPlayerSlots[0].input); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(Scene(), c.scene);
        EXPECT_EQ(Cursor(0), c.cursor);
    }
}

TEST_F(Results, EnterHoldsEveryPlayerForASecond) {
    Field(12);
    Human(0, 0);
    // All four players get a stale cursor though only player 0 has a car, since entering must
    // reset and hold the unused ones too.
    for (s32 i = 0; i < 4; i++) Port_Wr32(&gPlayerSlots[i].input.cursor, 5);
    Open(kModeRaceResults);
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(Cursor(i), 0);
        EXPECT_EQ(R(&gPlayerSlots[i].input.syncKind), kSyncAll);
    }
}

}  // namespace
