// The name entry, the new-records pages and the records pages on the
// synthetic cart's front end: typing on the letter wheel from key presses,
// the name's bounds, who may type, the wheel's turn, storing the records,
// the team players one after another, the 14 pages with their arrows and
// the attract page's time-out on an injected scene clock.
#include <cstring>
#include <string>
#include <vector>

#include "game/core/clock.h"
#include "game/core/gfxtask.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/records.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/race_setup.h"
#include "game/vehicle/physics.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tools/mkcart/cart_records.h"

namespace {
// The scene clock counts nanoseconds, so the tests give their times in seconds as multiples of
// this.
constexpr u64 kSec = 1000000000ull;

// Fixture for the name entry, the new-records pages and the records pages. Each test fills the
// race setup and pending-record globals, opens a mode, then drives it either with whole frames of
// button presses or by calling a handler directly through Call.
class Records : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        // A split second is 1,000,000,000 ns and a fraction 1,000,000 ns, so the fractions are
        // milliseconds and fit the three-digit last field of the format below.
        PlantBE64(GameAddr::kSplitNsPerSecond, kSec);
        PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);
        PlantBEString(kFmtTime8, "%1d:%2d:%3d");
        RunOnGameStack([] { Records_ClearNew(); });
        // With all bytes 0xFF every 32-bit word of the team rows reads -1, the value for no
        // pending record. A word left at 0 would differ from that mark.
        for (u8& b : gPendingTeamRecords) b = 0xFF;
        gNewRecordsPending = 0;
        // Modes opened by a test start at 50 s, so the time-outs further down fall at 55 s for a
        // new-records page and 60 s for the attract page.
        SetSceneNs(50 * kSec);
    }
    // Call this before Open. The type, subtype, player count and track decide which saved record a
    // name goes to and on which page the records open.
    static void Game(s32 type, s32 sub, s32 players, s32 track) {
        gRaceSetupGameType = type;
        gRaceSetupSubType = sub;
        gRaceSetupPlayers = players;
        gRaceSetupTrack = track;
    }
    // Sets the clock's total outright instead of advancing it, so a test can stand exactly on a
    // time limit and then one nanosecond past it.
    static void SetSceneNs(u64 ns) { Port_Wr64(&gGame->sceneClock.total, ns); }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static std::string Row(s32 r) { return std::string(gSaveSlotText[r]); }
    // A holder may fill its whole field with no closing zero, as the eight characters of "PLAYER
    // 3" do, so the copy stops at n characters or at the first zero, whichever comes first.
    static std::string Holder(const char* h, s32 n) {
        std::string s;
        for (s32 i = 0; i < n && h[i]; i++) s += h[i];
        return s;
    }
    // Each player has 12 bytes, which is three 32-bit words. Word 2 of player index 3 therefore
    // starts at byte 12 * 3 + 8 = 44.
    static s32* TeamRow(s32 p) { return reinterpret_cast<s32*>(&gPendingTeamRecords[12 * p]); }
    static UiBgElem* Bg(s32 id) { return reinterpret_cast<UiBgElem*>(Ui_FindElement(gUi, kUiKindBg, id)); }
    // Looks through the loaded texture slots, not the elements on the page. It tells that a
    // picture is loaded, while Stale checks that the elements really draw what their slots hold.
    static bool HasTexture(s32 res) {
        for (s32 i = 0; i < gUi->slotCount; i++)
            if (gUi->slots[i].id == res) return true;
        return false;
    }
    // The page's pictures (the kind's labels 12 and 13, the track's picture
    // 302 and name plate 303) that draw anything but what their slots hold
    // after the page turns.
    static std::string Stale() {
        std::string out;
        for (s32 id : {12, 13, 302, 303})
            if (!UiDrawsItsSlot(id)) out += std::to_string(id) + " ";
        // An empty string means that all four elements match their slots; otherwise the failed
        // comparison prints the ids at fault.
        return out;
    }
    template <typename F>
    static u8 Call(F f) {
        // The handlers answer 0 or 1, so starting from 9 keeps an answer that was never written
        // from passing as either.
        u8 r = 9;
        RunOnGameStack([&] { r = f(); });
        return r;
    }
};

// ---- name entry

// A, right, A, right, A, Start on the first controller: "ABC" is the
// track's best-score holder, and the new-records pages follow.
TEST_F(Records, AKeyScriptStoresTheNameTypedAsTheHolderOfThePendingRecord) {
    Game(1, 0, 1, 4);
    // A score other than 0 counts as pending without scoreSet. The flag matters for a score of 0,
    // which the next test covers.
    gNewRecords[4].bestScore = 2345;
    gNewRecordsPending = 1;
    gNameEntryPlayer = 0;
    Open(kModeNameEntry);
    EXPECT_EQ(Row(1), "ENTER YOUR NAME");
    // The wheel starts on A and each press to the right moves it one letter, so the three A
    // presses type A, B and C.
    for (u32 keys : {kBtnA, kBtnDRight, kBtnA, kBtnDRight, kBtnA}) Frame({keys});
    EXPECT_EQ(std::string(gNameBuffer), "ABC");
    // Only three characters are compared because a name with room left is followed by the cursor
    // mark.
    EXPECT_EQ(Row(4).substr(0, 3), "ABC");
    Frame({kBtnStart});
    EXPECT_EQ(Holder(gSaveBlock.tracks[4].holders[0], 9), "ABC");
    EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.tracks[4].bestScore)), 2345);
    EXPECT_EQ(Holder(gSaveBlock.tracks[4].holders[1], 9), "LAPS") << "only the pending record's holder";
    EXPECT_EQ(Mode(), kModeNewRecords);
}

// A best score of 0 over a negative best is a record like any other: named,
// stored and shown; an entry of 0 that was never set stores nothing.
TEST_F(Records, APendingScoreOfZeroIsStoredAndShown) {
    struct Case {
        const char* what;
        u8 set;
        s32 stored;
        const char* holder;
        s32 page;
    };
    // Both cases hold a score of 0 and differ in scoreSet alone. With the flag, 0 replaces the
    // stored -1 and "A" replaces "ACE"; without it the save keeps both and no page has anything to
    // show.
    const Case cases[] = {{"pending 0", 1, 0, "A", 0}, {"no record", 0, -1, "ACE", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOnGameStack([] { Records_ClearNew(); });
        Game(1, 0, 1, 0);
        Port_Wr32(&gSaveBlock.tracks[0].bestScore, u32(-1));
        // Put back for each case, since the first one overwrites the holder with "A".
        for (s32 i = 0; i < 3; i++) gSaveBlock.tracks[0].holders[0][i] = "ACE"[i];
        gNewRecords[0].scoreSet = c.set;
        gNewRecordsPending = 1;
        gNameEntryPlayer = 0;
        Open(kModeNameEntry);
        Frame({kBtnA});
        Frame({kBtnStart});
        EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.tracks[0].bestScore)), c.stored);
        EXPECT_EQ(Holder(gSaveBlock.tracks[0].holders[0], 9), c.holder);
        ASSERT_EQ(Mode(), kModeNewRecords);
        // Opening the mode runs its entry, which puts the cursor on the first track with a pending
        // record, or on -1 when there is none.
        Open(kModeNewRecords);
        EXPECT_EQ(Cursor(0), c.page);
        if (c.page == 0) EXPECT_EQ(Row(11), "0") << "arena 0's best score";
    }
}

// Covers both ends of the name's length. A refused letter or backspace returns 0 and leaves the
// name as it was.
TEST_F(Records, SevenLettersAtMostAndNoBackspaceOnAnEmptyName) {
    Game(1, 0, 1, 4);
    gNameEntryPlayer = 0;
    Open(kModeNameEntry);
    // The handlers read the letter from the player's cursor, so setting it replaces turning the
    // wheel.
    P(0)->cursor = 2;  // C
    EXPECT_EQ(Call([] { return NameEntry_Backspace(P(0)); }), 0) << "nothing to erase";
    for (s32 i = 0; i < 7; i++) EXPECT_EQ(Call([] { return NameEntry_AddLetter(P(0)); }), 1) << "letter " << i + 1;
    EXPECT_EQ(Call([] { return NameEntry_AddLetter(P(0)); }), 0) << "an eighth letter";
    EXPECT_EQ(std::string(gNameBuffer), "CCCCCCC");
    EXPECT_EQ(Row(4), "CCCCCCC") << "a full name shows no cursor";
    // This is the index of the last letter, not the length: 6 for seven letters and -1 for an
    // empty name.
    EXPECT_EQ(gNameLastIndex, 6);
    EXPECT_EQ(Call([] { return NameEntry_Backspace(P(0)); }), 1);
    // The cursor mark comes back as soon as there is room for another letter.
    EXPECT_EQ(Row(4), "CCCCCC_");
    EXPECT_EQ(std::string(gNameBuffer), "CCCCCC");
    for (s32 i = 0; i < 6; i++) EXPECT_EQ(Call([] { return NameEntry_Backspace(P(0)); }), 1);
    EXPECT_EQ(Call([] { return NameEntry_Backspace(P(0)); }), 0);
    EXPECT_EQ(Row(4), "_");
    EXPECT_EQ(gNameLastIndex, -1);
}

// The wheel holds the whole alphabet of the cart's table: turned back from
// A on the first controller it types Z, then Y.
TEST_F(Records, TheWheelTurnedBackFromATypesZAndY) {
    Game(1, 0, 1, 4);
    gNameEntryPlayer = 0;
    Open(kModeNameEntry);
    for (u32 keys : {kBtnDLeft, kBtnA, kBtnDLeft, kBtnA}) Frame({keys});
    EXPECT_EQ(std::string(gNameBuffer), "ZY");
    EXPECT_EQ(Row(4).substr(0, 3), "ZY_");
}

// A zero in the cart's table is not typed: it would cut the name short.
TEST_F(Records, TheLetterIsTheCursorModulo26AndAZeroLetterIsNotTyped) {
    Game(1, 0, 1, 4);
    gNameEntryPlayer = 0;
    Open(kModeNameEntry);
    // 27 modulo 26 is 1, the letter B. The -1 below must wrap to 25, the letter Z, where a plain
    // C++ remainder would stay at -1 and index before the table.
    P(0)->cursor = 27;  // B
    EXPECT_EQ(Call([] { return NameEntry_AddLetter(P(0)); }), 1);
    P(0)->cursor = -1;  // Z
    EXPECT_EQ(Call([] { return NameEntry_AddLetter(P(0)); }), 1);
    // Blanks the entry for D. The refusal must leave "BZ" whole, with no zero added to it.
    gLetterTable[3][0] = 0;
    P(0)->cursor = 3;
    EXPECT_EQ(Call([] { return NameEntry_AddLetter(P(0)); }), 0);
    EXPECT_EQ(std::string(gNameBuffer), "BZ");
}

// Confirming with no letters typed puts "PLAYER" and the player's number, index plus one, into the
// name buffer and from there into the record. In this game type the pending tag record goes to
// overall entry 0, together with the track it was set on.
TEST_F(Records, AnEmptyNameStoresTheDefaultNameOfThePlayer) {
    Game(3, 1, 3, 2);
    gPendingTagRecord = 77;
    gNameEntryPlayer = 2;
    gNewRecordsPending = 1;
    Open(kModeNameEntry);
    EXPECT_EQ(Row(0), "PLAYER 3");
    EXPECT_EQ(Call([] { return NameEntry_Confirm(P(2)); }), 1);
    EXPECT_EQ(std::string(gNameBuffer), "PLAYER 3");
    EXPECT_EQ(Holder(gSaveBlock.overall[0].holder, 8), "PLAYER 3");
    EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.overall[0].value)), 77);
    EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.overall[0].track)), 2);
}

// Only the named player (a value outside 0-3 names player 1) turns the
// wheel, types or accepts; the others' backspace still starts their gate.
TEST_F(Records, OnlyTheNamedPlayerActs) {
    Game(3, 1, 4, 1);
    struct Case {
        s32 named;
        s32 pad;
        bool acts;
    } cases[] = {{2, 2, true}, {2, 0, false}, {2, 3, false}, {7, 0, true}, {-1, 0, true}, {-1, 1, false}, {4, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "named " << c.named << ", pad " << c.pad);
        gNameEntryPlayer = c.named;
        Open(kModeNameEntry);
        PlayerInput* in = P(c.pad);
        in->cursor = 0;
        // Next followed by Prev brings the cursor back to 0, so the letter added afterwards is the
        // same in every case.
        EXPECT_EQ(Call([&] { return LetterWheel_Next(in); }), c.acts ? 1 : 0);
        EXPECT_EQ(Call([&] { return LetterWheel_Prev(in); }), c.acts ? 1 : 0);
        EXPECT_EQ(Call([&] { return NameEntry_AddLetter(in); }), c.acts ? 1 : 0);
        // Cleared first, so a gate that is not 0 afterwards can only have been started by this
        // backspace.
        Port_Wr64(&in->gate, 0);
        EXPECT_EQ(Call([&] { return NameEntry_Backspace(in); }), c.acts ? 1 : 0);
        EXPECT_NE(Rd64(&in->gate), 0u) << "backspace starts the gate for anyone";
        // Confirm comes last because it stores the name and may change the mode; the next case
        // opens the name entry afresh.
        EXPECT_EQ(Call([&] { return NameEntry_Confirm(in); }), c.acts ? 1 : 0);
    }
}

// Letter 0 at angle 0, letter i at (26 - i) 360/26; ten updates of
// 360/260 turn by one letter, the shorter way, and a wheel at rest stays.
TEST_F(Records, TheWheelTurnsTheShortWayRound) {
    EXPECT_FLOAT_EQ(LetterWheel_TargetAngle(0), 0.0f);
    EXPECT_FLOAT_EQ(LetterWheel_TargetAngle(1), 25 * 360.0f / 26);
    EXPECT_FLOAT_EQ(LetterWheel_TargetAngle(25), 360.0f / 26);
    struct Case {
        s32 from, to;
        f32 firstStep;  // the angle after one update
    } cases[] = {{0, 25, 1.3846154f}, {25, 0, 360.0f / 26 - 1.3846154f}, {0, 1, 360.0f - 1.3846154f},
                 {1, 0, 25 * 360.0f / 26 + 1.3846154f}, {3, 3, 23 * 360.0f / 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        f32 angle = LetterWheel_TargetAngle(c.from), target = LetterWheel_TargetAngle(c.to);
        s32 steps = 0;
        RunOnGameStack([&] {
            angle = LetterWheel_Step(angle, target);
            // The first update is counted here, which is why a wheel already at rest ends with 1
            // step and not 0.
            steps = 1;
        });
        EXPECT_NEAR(angle, c.firstStep, 1e-3);
        RunOnGameStack([&] {
            // The bound of 100 ends the loop if the angle keeps missing its target; the checks
            // below then fail instead of the test hanging.
            while (angle != target && steps < 100) {
                angle = LetterWheel_Step(angle, target);
                steps++;
            }
        });
        // The comparison is exact, so the last update has to land on the target itself. An angle
        // that is merely close would keep the wheel turning.
        EXPECT_EQ(angle, target);
        EXPECT_EQ(steps, c.from == c.to ? 1 : 10);
    }
}

// A player has a turn when any of the three words in his row is set. Here index 1 has 25 in word 0
// and index 3 has 300 in word 2, while the rows of 0 and 2 are still at -1 from SetUp. Each
// confirm stores the value and name in the overall entry of the player's own index.
TEST_F(Records, TeamPlayersEnterTheirNamesInOrder) {
    Game(3, 2, 4, 12);
    Port_Wr32(&TeamRow(1)[0], 25);
    Port_Wr32(&TeamRow(3)[2], 300);
    gNameEntryPlayer = 1;
    gNewRecordsPending = 1;
    Open(kModeNameEntry);
    P(1)->cursor = 1;
    EXPECT_EQ(Call([] { return NameEntry_AddLetter(P(1)); }), 1);
    EXPECT_EQ(Call([] { return NameEntry_Confirm(P(1)); }), 1);
    EXPECT_EQ(gNameEntryPlayer, 3) << "player 3 has no row; player 4 is next";
    EXPECT_EQ(Mode(), kModeNameEntry);
    EXPECT_EQ(gGame->modeEnter, 1) << "the entry starts again";
    EXPECT_EQ(Holder(gSaveBlock.overall[1].holder, 8), "B");
    EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.overall[1].value)), 25);
    // Confirm merely asks for the mode to be entered again. This frame carries that out and clears
    // the name; otherwise player 4 would start with player 2's "B" instead of getting his default
    // name.
    Frame({});
    EXPECT_EQ(gNameBuffer[0], 0) << "a fresh name";
    EXPECT_EQ(Call([] { return NameEntry_Confirm(P(3)); }), 1);
    EXPECT_EQ(Holder(gSaveBlock.overall[3].holder, 8), "PLAYER 4");
    EXPECT_EQ(s32(Port_Rd32(&gSaveBlock.overall[3].value)), 300);
    EXPECT_EQ(Holder(gSaveBlock.overall[1].holder, 8), "B") << "player 2's record stays his";
    EXPECT_EQ(Mode(), kModeNewRecords);
}

// Every kind of pending record is dirtied first. Track entries go back to 0, but the tag record,
// the team words and the named player go back to -1, so code testing for a pending record must use
// the right empty value for each kind.
TEST_F(Records, ClearingForgetsThePendingRecords) {
    gNewRecords[3].bestScore = 5;
    gNewRecords[9].bestRace = 7;
    gNewRecords[5].scoreSet = 1;
    gPendingTagRecord = 40;
    // Writes 0, 7, 14 and so on up to 77, so none of the twelve words starts out at the expected
    // -1.
    for (s32 i = 0; i < 12; i++) TeamRow(i / 3)[i % 3] = 7 * i;
    gNameEntryPlayer = 2;
    RunOnGameStack([] { Records_ClearNew(); });
    for (s32 i = 0; i < 12; i++) EXPECT_EQ(TeamRow(i / 3)[i % 3], -1) << "team word " << i;
    for (const NewRecordEntry& e : gNewRecords) {
        EXPECT_EQ(e.bestScore, 0);
        EXPECT_EQ(e.scoreSet, 0);
        EXPECT_EQ(e.bestLap, 0u);
        EXPECT_EQ(e.bestRace, 0u);
    }
    EXPECT_EQ(gPendingTagRecord, -1);
    EXPECT_EQ(gNameEntryPlayer, -1);
}

// ---- new-records pages

TEST_F(Records, TheNewRecordsPagesShowEachTrackWithARecordThenLeave) {
    Game(0, 0, 1, 7);
    // The pending values 1 and 2 just mark tracks 0 and 7 as having a record. The numbers on the
    // pages, 1000 and 1700, come from the save, which the name entry has normally updated by then.
    gNewRecords[0].bestScore = 1;
    gNewRecords[7].bestLap = 2;
    gNewRecordsPending = 1;
    gSaveDue = 1;
    Open(kModeNewRecords);
    EXPECT_EQ(Cursor(0), 0);
    EXPECT_EQ(Row(11), "1000") << "arena 0's best score";
    EXPECT_EQ(Row(14), "ACE");
    EXPECT_TRUE(HasTexture(70502) && HasTexture(70352)) << "the arena label and track 0's picture";
    // Tracks 1 to 6 have no pending record, so the page goes straight from 0 to 7.
    EXPECT_EQ(Call([] { return NewRecords_Next(P(0)); }), 1);
    EXPECT_EQ(Cursor(0), 7);
    EXPECT_EQ(Row(10), "1700");
    EXPECT_EQ(Row(15), "PACE");
    EXPECT_TRUE(HasTexture(70500) && HasTexture(70359)) << "swapped to the circuit label and track 7";
    EXPECT_FALSE(HasTexture(70502) || HasTexture(70352));
    EXPECT_EQ(gNewRecordsPending, 1);
    // No track after 7 has a record, so this call leaves the pages. The pending flag, still 1
    // until now, and the due save are both cleared on the way out.
    EXPECT_EQ(Call([] { return NewRecords_Next(P(0)); }), 1);
    EXPECT_EQ(gNewRecordsPending, 0);
    EXPECT_EQ(gSaveDue, 0);
    EXPECT_EQ(Mode(), kModeTitleScreen) << "no save note, no credits";
    EXPECT_EQ(Scene(), kSceneRace);
}

// The page advances by itself once the scene clock passes 5 s.
TEST_F(Records, TheNewRecordsPageAdvancesAfterFiveSeconds) {
    Game(1, 0, 1, 4);
    gNewRecords[4].bestRace = 3;
    gNewRecordsPending = 1;
    gCreditsPending = 1;
    Open(kModeNewRecords);
    // The page was opened at 50 s. Exactly 5 s later it must still stand; one nanosecond more
    // turns it.
    SetSceneNs(55 * kSec);
    EXPECT_EQ(Call([] { return NewRecords_AutoAdvance(P(0)); }), 0);
    SetSceneNs(55 * kSec + 1);
    EXPECT_EQ(Call([] { return NewRecords_AutoAdvance(P(0)); }), 1);
    EXPECT_EQ(Mode(), kModeCredits) << "the credits are due";
}

// ---- records pages

TEST_F(Records, FourteenPagesWithTheirArrowsFromThePauseMenu) {
    // The scene kind decides how the records pages behave. In a race they have arrows and Back
    // returns to the pause menu; in the menus scene the same mode is the attract page.
    Port_Wr16(&gGame->kind, u16(kSceneRace));
    Game(1, 0, 1, 4);
    Open(kModeRecordPages);
    EXPECT_EQ(Cursor(0), 0) << "track 4 is the first page";
    EXPECT_EQ(Stale(), "");
    EXPECT_EQ(gMenuItemCount, 14);
    EXPECT_EQ(Row(10), "1400");
    EXPECT_EQ(Row(13), "ACE");
    // An arrow with nowhere to go is kept on the page but moved off the left edge, to x = -20.
    EXPECT_EQ(Bg(159)->x, -20) << "no previous page";
    EXPECT_EQ(Bg(160)->x, 289);
    EXPECT_EQ(Call([] { return Records_PrevPage(P(0)); }), 0);
    for (s32 page = 1; page <= 13; page++) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        EXPECT_EQ(Call([] { return Records_NextPage(P(0)); }), 1);
        EXPECT_EQ(Cursor(0), page);
        // Pages 0 to 11 are tracks, in the order of the cart's table. Pages 12 and 13 are the
        // bomb-tag and team records and are checked after the loop.
        if (page < 12) {
            s32 track = kCartRecordPageTracks[page];
            EXPECT_TRUE(HasTexture(70352 + track));
            // Tracks 0 to 3 are the arenas and have their own label; higher tracks show the
            // circuit label.
            EXPECT_TRUE(HasTexture(track > 3 ? 70500 : 70502));
        }
        EXPECT_EQ(Stale(), "");
        EXPECT_EQ(Bg(159)->x, 197);
        EXPECT_EQ(Bg(160)->x, page == 13 ? -20 : 289);
    }
    EXPECT_EQ(Call([] { return Records_NextPage(P(0)); }), 0) << "page 13 is the last";
    EXPECT_EQ(Row(10), "20");
    EXPECT_EQ(Row(12), "40");
    EXPECT_EQ(Row(15), "CHAMP");
    EXPECT_TRUE(HasTexture(70596) && HasTexture(70352 + 12)) << "the team label and picture";
    EXPECT_EQ(Call([] { return Records_PrevPage(P(0)); }), 1);
    EXPECT_EQ(Row(11), "10") << "the bomb-tag record";
    // Page 13 had "20" in this row, so the turn must also empty rows that the new page doesn't
    // use.
    EXPECT_EQ(Row(10), "");
    EXPECT_TRUE(HasTexture(70502) && HasTexture(70352 + 1)) << "the record was set on track 1";
    EXPECT_EQ(Stale(), "");
    // Paging back is checked as well, since each turn swaps textures and an element could go on
    // drawing the one it had before.
    for (s32 page = 11; page >= 0; page--) {
        EXPECT_EQ(Call([] { return Records_PrevPage(P(0)); }), 1);
        EXPECT_EQ(Stale(), "") << "back to page " << page;
    }
    EXPECT_EQ(Cursor(0), 0);
    EXPECT_EQ(Call([] { return Records_PrevPage(P(0)); }), 0);
    EXPECT_EQ(Bg(159)->x, -20);
    EXPECT_EQ(Call([] { return Records_Back(P(0)); }), 1);
    EXPECT_EQ(Mode(), kModePauseMenu) << "back to the pause menu";
}

// Bomb tag opens directly on page 12. The saved track 12 is one past the twelve tracks, and its
// picture belongs to the team page, so the page falls back to track 0.
TEST_F(Records, ABombTagRecordOnAnUnknownTrackShowsTrackZero) {
    Port_Wr16(&gGame->kind, u16(kSceneRace));
    Game(3, 1, 2, 2);
    Port_Wr32(&gSaveBlock.overall[0].track, 12);
    Open(kModeRecordPages);
    EXPECT_EQ(Cursor(0), 12);
    EXPECT_TRUE(HasTexture(70352)) << "track 0's picture";
}

// The attract page: no arrows, no paging, and back to the title once the
// scene clock passes 10 s from its entry.
TEST_F(Records, TheAttractPageLeavesAfterTenSeconds) {
    Port_Wr16(&gGame->kind, u16(kSceneMenus));
    Game(1, 0, 1, 4);
    Open(kModeRecordPages);
    EXPECT_EQ(gMenuItemCount, 0);
    EXPECT_TRUE(IsShown(36));
    EXPECT_FALSE(IsShown(159) || IsShown(160));
    EXPECT_EQ(Call([] { return Records_NextPage(P(0)); }), 0);
    // The page was entered at 50 s, so this is exactly the limit and it must stay. The limit has
    // to be passed, not just reached.
    SetSceneNs(60 * kSec);
    EXPECT_EQ(Call([] { return Records_Timeout(P(0)); }), 0);
    EXPECT_EQ(Mode(), kModeRecordPages);
    SetSceneNs(60 * kSec + 1);
    EXPECT_EQ(Call([] { return Records_Timeout(P(0)); }), 1);
    EXPECT_EQ(Mode(), kModeTitleScreen);
}

TEST_F(Records, BackFromTheAttractPageOpensTheMainMenu) {
    Port_Wr16(&gGame->kind, u16(kSceneMenus));
    Game(1, 0, 1, 4);
    Open(kModeRecordPages);
    // Set after opening, so that the check below shows Back itself clearing the flag. Back also
    // sets gRaceSetupFirstStart and stays in the menus scene, unlike the return to the pause menu
    // from a race.
    Port_Wr8(&World()->attract, 1);
    EXPECT_EQ(Call([] { return Records_Back(P(0)); }), 1);
    EXPECT_EQ(Mode(), kModeMainMenu);
    EXPECT_EQ(Scene(), kSceneMenus);
    EXPECT_EQ(Port_Rd8(&World()->attract), 0);
    EXPECT_EQ(gRaceSetupFirstStart, 1);
}

}  // namespace
