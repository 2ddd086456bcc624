// The track menu: the list each game type offers from the cup tables, the
// picture swap and its refusals, the lock and the arrows, the records, and
// the car choices prepared on A.
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/car_select.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/ui_helpers.h"
#include "game/vehicle/physics.h"
#include "tests/game/frontend/menus_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"

namespace {

// Exercises the track menu from building its list to leaving it: a test plants the cup tables and
// the race set-up, calls the menu's functions on the game stack, and reads back the list, the
// picture slots and the set-up. The cursor is an index into gTrackList, while the picture and name
// slots are found by track number, so the two must not be mixed. Opening the menu builds on
// gRaceSetupTrack, which has to be planted first; stepping and confirming or going back then write
// the track shown into it.
class TrackMenu : public MenuScreens {
protected:
    // The loop stops at 12 whatever the count says, so a wrong count cannot read past the twelve
    // tracks a list can hold.
    static std::vector<s32> List() {
        std::vector<s32> l;
        s32 n = R32(&gTrackListCount);
        for (s32 i = 0; i < n && i < 12; i++) l.push_back(R32(&gTrackList[i]));
        return l;
    }
    static void Show() {
        InMode(kModeTrackMenu);
        RunOnGameStack([] { TrackMenu_Show(); });
    }
};

// The general order is joined at the entry numbered like the cup's race count, not at its start.
// For {8, 2, 9} the count is 3, so entries 3-11 follow: 6 1 7 8 2 9 10 3 11. The repeated 8, 2 and
// 9 drop out, and 4, 0 and 5 are never reached. Skipped entries still count: {-1, 12, 4} also
// joins at entry 3. With 12 races nothing is joined, so track 11 stays out even though a repeated
// 10 leaves the list at eleven.
TEST_F(TrackMenu, EachGameTypeListsItsTracksOnceFromTheCupThenTheGeneralOrder) {
    struct Case {
        const char* what;
        s32 type, sub, cup, unlocked;
        std::vector<s32> races;  // the cup's list (planted for cup `cup`, or the unlocked one)
        std::vector<s32> want;
    };
    // General order: 4 0 5 6 1 7 8 2 9 10 3 11.
    const Case cases[] = {
        {"cup race: the cup's three, then order 3-11", 0, 0, 0, 0, {4, 0, 5}, {4, 0, 5, 6, 1, 7, 8, 2, 9, 10, 3, 11}},
        {"single race: tracks the order repeats are listed once", 1, 0, 2, 0, {8, 2, 9},
         {8, 2, 9, 6, 1, 7, 10, 3, 11}},
        {"time trial: the unlocked cup's circuits", 2, 0, 0, 1, {6, 1, 7}, {6, 7, 8, 9, 10, 11}},
        {"multiplayer circuit race: circuits only", 3, 3, 0, 0, {4, 0, 5}, {4, 5, 6, 7, 8, 9, 10, 11}},
        {"multiplayer arena game: arenas only", 3, 0, 0, 0, {4, 0, 5}, {0, 1, 2, 3}},
        {"tracks outside 0-11 are skipped", 1, 0, 0, 0, {-1, 12, 4}, {4, 6, 1, 7, 8, 2, 9, 10, 3, 11}},
        {"11 races still take order entry 11", 1, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"12 races take nothing from the order", 1, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CartTrackCarMenus d;
        // A time trial takes its races from the unlocked cup, not the chosen one. Its row plants
        // cup 1 and chooses cup 0, so reading the wrong cup gives another list.
        s32 cup = c.type == 2 ? c.unlocked : c.cup;
        // The unused places hold 0, which is also a valid track, so the count alone marks where
        // the cup's list ends.
        for (s32 i = 0; i < 12; i++) d.cupRaces[cup][i] = i < s32(c.races.size()) ? c.races[i] : 0;
        d.cupCount[cup] = s32(c.races.size());
        Plant(d);
        Setup(c.type, c.sub, 1, c.cup);
        W32(&gSaveBlock.unlockedCup, c.unlocked);
        RunOnGameStack([] { Menu_BuildIdList(); });
        EXPECT_EQ(List(), c.want);
    }
}

TEST_F(TrackMenu, ACupWhoseCountOrNumberIsOutOfRangeListsOnlyTheGeneralOrder) {
    struct Case {
        s32 cup, count;
        bool listed;
    };
    // A cup from 0 to 3 with a count from 1 to 12 is accepted; the rows step just outside each
    // limit.
    const Case cases[] = {{0, 0, false}, {0, 1, true}, {0, 12, true}, {0, 13, false}, {-1, 3, false}, {4, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cup " << c.cup << " count " << c.count);
        CartTrackCarMenus d;
        // With every race set to track 11, which the general order has last, the first entry alone
        // tells whether the cup was used.
        for (s32 i = 0; i < 12; i++) d.cupRaces[0][i] = 11;
        if (c.cup == 0) d.cupCount[0] = c.count;
        Plant(d);
        Setup(1, 0, 1, c.cup);
        LogCapture log;
        RunOnGameStack([] { Menu_BuildIdList(); });
        std::string text = log.text();
        std::vector<s32> l = List();
        // The list must hold something before its first entry is read.
        ASSERT_FALSE(l.empty());
        // A listed cup puts its track 11 first; else the order begins with 4.
        EXPECT_EQ(l[0], c.listed ? 11 : 4);
        EXPECT_EQ(CountOf(text, "menus: cup "), c.listed ? 0u : 1u) << text;
    }
}

TEST_F(TrackMenu, OpeningShowsTheSetUpTrackOrTheFirstEntryWhenTheListLacksIt) {
    struct Case {
        s32 type, sub, track;
        s32 shown, cursor;
    };
    // Track 6 stands at index 3 of the cup race's list. Arenas do not include 11, so arena 0 is
    // shown; circuits do not include 2, so 4 is shown. In both of these the set-up track is
    // replaced by the one shown.
    const Case cases[] = {{0, 0, 6, 6, 3}, {3, 0, 11, 0, 0}, {3, 3, 2, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track);
        Setup(c.type, c.sub, 1);
        W32(&gRaceSetupTrack, c.track);
        Show();
        EXPECT_EQ(R32(&gRaceSetupTrack), c.shown);
        EXPECT_EQ(R32(&gTrackPicTrack), c.shown);
        // All four cursors are placed, although only one player is set up.
        for (s32 i = 0; i < 4; i++) EXPECT_EQ(Cursor(i), c.cursor);
        TexSlot* pic = Slot(kTrackPictureBase + c.shown);
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(FirstTexel(pic), Cart_TrackPicTexel(c.shown));
        ASSERT_NE(Slot(kTrackNameBase + c.shown), nullptr);
        EXPECT_TRUE(Drawn(302));
        EXPECT_TRUE(Drawn(303));
    }
}

TEST_F(TrackMenu, StepsSwapThePicturesInPlaceAndStopAtBothEndsWithoutAClick) {
    Setup(3, 0, 1);  // arenas 0 1 2 3
    W32(&gRaceSetupTrack, 0);
    Show();
    TexSlot* pic = Slot(kTrackPictureBase + 0);
    ASSERT_NE(pic, nullptr);
    // The address of the pixels is kept so that each step can be shown to load into the same
    // buffer and not into a new one.
    u32 pixels = Port_Rd32(&pic->img.image);
    auto arrows = [] {
        return std::vector<s32>{R32(&Bg(159)->x), R32(&Bg(160)->x)};
    };
    // An x of -20 puts an arrow off the screen. On the first entry the left one is hidden and the
    // right one stands at 289; on the last entry the left one stands at 197 and the right one is
    // hidden.
    EXPECT_EQ(arrows(), (std::vector<s32>{-20, 289}));
    // The result starts as the opposite of what is expected, so a call that did not run would
    // show.
    u8 r = 1;
    RunOnGameStack([&] { r = Menu_Prev(P(0)); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Cursor(0), 0);
    for (s32 step = 1; step <= 3; step++) {
        RunOnGameStack([&] { r = Menu_Next(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Cursor(0), step);
        // The same slot and buffer now show the new track under its id.
        EXPECT_EQ(Slot(kTrackPictureBase + step), pic);
        EXPECT_EQ(Port_Rd32(&pic->img.image), pixels);
        EXPECT_EQ(FirstTexel(pic), Cart_TrackPicTexel(step));
        EXPECT_EQ(FirstTexel(Slot(kTrackNameBase + step)), Cart_TrackNameTexel(step));
    }
    EXPECT_EQ(arrows(), (std::vector<s32>{197, -20}));
    RunOnGameStack([&] { r = Menu_Next(P(0)); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Cursor(0), 3);
    // One step back from the last entry lands in the middle of the list, where both arrows are in
    // place.
    RunOnGameStack([&] { r = Menu_Prev(P(0)); });
    EXPECT_EQ(arrows(), (std::vector<s32>{197, 289}));
}

TEST_F(TrackMenu, APictureLargerThanItsSlotIsRefusedAndAMissingSlotSkipsTheSwap) {
    struct Case {
        const char* what;
        s32 slotHeight;  // the picture is 16 x 16 (512 bytes)
        bool shown;
    };
    // A 16 x 16 picture at two bytes a texel takes 512 bytes. A slot of 15 rows holds 480, so the
    // picture does not fit.
    const Case cases[] = {{"same size", 16, true}, {"one row smaller", 15, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setup(3, 0, 1);
        W32(&gRaceSetupTrack, 0);
        Show();
        TexSlot* pic = Slot(kTrackPictureBase + 0);
        ASSERT_NE(pic, nullptr);
        // The slot is made smaller after opening, so the first picture loads normally and the step
        // is what meets the size check.
        W32(&pic->img.height, c.slotHeight);
        LogCapture log;
        RunOnGameStack([] { Menu_Next(P(0)); });
        std::string text = log.text();
        EXPECT_EQ(Slot(kTrackPictureBase + 1), pic);  // renamed either way: the reset releases what was loaded
        // After a refusal the first texel reads 0, and the log names the refused picture once.
        EXPECT_EQ(FirstTexel(pic), c.shown ? Cart_TrackPicTexel(1) : 0) << text;
        EXPECT_EQ(CountOf(text, "menus: picture 70353"), c.shown ? 0u : 1u) << text;
    }
    // The name plate's slot gone: the picture is still swapped, nothing else renamed.
    W32(&Slot(kTrackPictureBase + 1)->img.height, 16);
    // This part goes on from the last row above, where the picture slot already carries the id of
    // track 1 and its full height has just been put back.
    TexSlot* name = Slot(kTrackNameBase + 1);
    ASSERT_NE(name, nullptr);
    // Under id 99 the name slot can no longer be found by its track. The step to track 2 must
    // still swap the picture, and must leave this slot's id alone.
    W32(&name->id, 99);
    RunOnGameStack([] { Menu_Next(P(0)); });
    EXPECT_EQ(FirstTexel(Slot(kTrackPictureBase + 2)), Cart_TrackPicTexel(2));
    EXPECT_EQ(Slot(kTrackNameBase + 2), nullptr);
    EXPECT_EQ(R32(&name->id), 99);
}

TEST_F(TrackMenu, ALockedTrackShowsTheLockAndRefusesA) {
    Setup(1, 0, 1, 0);  // 4 0 5 6 ...
    W32(&gRaceSetupTrack, 4);
    // The index is the track number, not the place in the list: entry 0 locks track 0, which is
    // second in 4 0 5, while track 4 in first place stays open.
    Port_Wr8(&gCupTrackEnabled[0], 0);
    Show();
    // The lock is hidden by moving it far off the screen; on a locked track it stands at 68, 103.
    EXPECT_EQ(R32(&Bg(5)->x), -1000);
    RunOnGameStack([] { Menu_Next(P(0)); });
    EXPECT_EQ(R32(&Bg(5)->x), 68);
    EXPECT_EQ(R32(&Bg(5)->y), 103);
    u8 r = 1;
    RunOnGameStack([&] { r = Menu_ConfirmTrackSelect(P(0)); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Next(), kModeTrackMenu);
    // One step further is track 5, which is open, so the same confirm now goes through.
    RunOnGameStack([&] { Menu_Next(P(0)); });
    RunOnGameStack([&] { r = Menu_ConfirmTrackSelect(P(0)); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Next(), kModeCarSelect);
    EXPECT_EQ(R32(&gRaceSetupTrack), 5);
    // The item count is now that of the car menu, with cars numbered 0-23.
    EXPECT_EQ(R32(&gMenuItemCount), 24);
}

TEST_F(TrackMenu, ConfirmingPreparesEveryPlayersCar) {
    struct Case {
        const char* what;
        s32 sub, players;
        std::vector<s32> cars, want;
        s32 sync;
    };
    // Players are settled in order, each moving on until the car is free. With {3, 3, 4} the
    // second goes to 4, so the third, who had 4, goes to 5. In the team game the second of each
    // pair takes the first one's car: {5, 9, 5, 7} makes team one 5, 5, and team two steps from 5
    // to 6 together.
    const Case cases[] = {
        {"two players on one car: the second moves on", 0, 2, {3, 3}, {3, 4}, kSyncNone},
        {"three: each later one moves past the earlier", 0, 3, {3, 3, 4}, {3, 4, 5}, kSyncNone},
        {"the next car after 23 is 0", 1, 2, {23, 23}, {23, 0}, kSyncNone},
        {"team game: two teams of two", 2, 4, {5, 9, 2, 7}, {5, 5, 2, 2}, kSyncTeammate},
        {"team game: team two moves off team one's car", 2, 4, {5, 9, 5, 7}, {5, 5, 6, 6}, kSyncTeammate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Setup(3, c.sub, c.players);
        Cars(c.cars);
        W32(&gRaceSetupTrack, 0);
        Show();
        // The marks of an earlier car choice are planted so that the confirm has something to
        // clear. A leftover mark would count a player as ready before choosing.
        for (s32 i = 0; i < 4; i++) Port_Wr8(&gCarSelectConfirmed[i], 1);
        u8 r = 0;
        RunOnGameStack([&] { r = Menu_ConfirmTrackSelect(P(0)); });
        ASSERT_EQ(r, 1);
        for (s32 i = 0; i < s32(c.want.size()); i++) {
            EXPECT_EQ(R32(&gRaceSetupCars[i]), c.want[i]) << "player " << i;
            EXPECT_EQ(Cursor(i), c.want[i]) << "player " << i;
            EXPECT_EQ(R32(&P(i)->syncKind), c.sync);
            EXPECT_EQ(Port_Rd8(&gCarSelectConfirmed[i]), 0);
        }
        EXPECT_EQ(R32(&gCarSelectConfirmCount), 0);
    }
}

TEST_F(TrackMenu, RecordsOfTheTrackOrOfTheMultiplayerGameFillTheRows) {
    SaveBlock& s = gSaveBlock;
    W32(&s.tracks[2].bestScore, 31);
    W32(&s.tracks[7].bestScore, 12);
    // 83.25 seconds is one minute, 23 seconds and 25 hundredths, shown as 1:23:25 with colons
    // throughout.
    Port_Wr64(&s.tracks[7].bestLap, 83250000000ull);  // 1:23.25
    Port_Wr64(&s.tracks[7].bestRace, 245500000000ull);  // 4:05.50
    for (s32 i = 0; i < 4; i++) W32(&s.overall[i].value, 40 + i);
    struct Case {
        s32 sub, track;
        const char* rows[3];
    };
    // Sub-types 0 and 3 read the shown track's own records, and only 3 adds the two times.
    // Sub-type 1 shows the first overall value and 2 the next three, whatever the track. The row
    // after the full one expects blanks again, so old times must not stay behind.
    const Case cases[] = {
        {0, 2, {"31", "", ""}},
        {3, 7, {"12", "1:23:25", "4:05:50"}},
        {1, 2, {"40", "", ""}},
        {2, 2, {"41", "42", "43"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub " << c.sub << " track " << c.track);
        Setup(3, c.sub, 2);
        RunOnGameStack([&] { TrackMenu_FormatRecords(c.track); });
        for (s32 r = 0; r < 3; r++) EXPECT_EQ(Row(r), c.rows[r]) << "row " << r;
    }
}

TEST_F(TrackMenu, BackLeavesByTheGameTypeAndTheTrackShownStaysChosen) {
    struct Case {
        s32 type, sub;
        s16 mode;
        s32 cursor;
    };
    // The first three rows come back with the cursor on 2, the cup planted below; the multiplayer
    // row comes back on 3, its sub-type.
    const Case cases[] = {{0, 0, 20, 2}, {1, 0, 20, 2}, {2, 0, 19, 2}, {3, 3, 21, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Setup(c.type, c.sub, 1, 2);
        W32(&gSaveBlock.unlockedCup, 2);
        W32(&gRaceSetupTrack, 9);
        Show();
        // Stepping off track 9 makes the track shown differ from the one planted, so keeping the
        // old choice would be noticed.
        RunOnGameStack([] { Menu_Next(P(0)); });
        // The track is read before going back, because leaving moves the cursor to the next menu's
        // item and it no longer points into this list.
        s32 shown = R32(&gTrackList[Cursor(0)]);
        u8 r = 0;
        RunOnGameStack([&] { r = TrackMenu_Back(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Next(), c.mode);
        EXPECT_EQ(Cursor(0), c.cursor);
        EXPECT_EQ(R32(&gRaceSetupTrack), shown);
        // The picture slot is named after the track loaded on opening again.
        EXPECT_NE(Slot(kTrackPictureBase + R32(&gTrackPicTrack)), nullptr);
        // Coming back highlights the track last shown.
        Show();
        EXPECT_EQ(R32(&gTrackList[Cursor(0)]), shown);
    }
}

}  // namespace
