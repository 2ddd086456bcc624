// The car select and its previews: bars, pictures and panel of one player,
// the cursor's range and "no car", locked bonus cars, confirmations between
// players and teams, the preview's memory over many changes and the stats
// record's room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/core/pads.h"
#include "game/frontend/car_select.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/track_menu.h"
#include "game/frontend/ui_helpers.h"
#include "game/core/model.h"
#include "game/core/model_res.h"
#include "game/core/startup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "game/vehicle/lifecycle.h"
#include "src/res.h"
#include "tests/game/frontend/menus_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"

namespace {

// Exercises the car select by calling its handlers directly instead of playing frames. Enter
// plants the race set-up and cursors, switches to the screen's mode and builds the player views.
// Each test then passes a player's input record to a handler such as Next, Confirm or Update, and
// reads the outcome from its answer, the screen elements, the previews and the next mode. State
// passes through the game's globals, so the set-up must come before the views are built, and game
// code is run on the game stack.
class CarSelect : public MenuScreens {
protected:
    static void Enter(s32 type, s32 sub, s32 players, std::vector<s32> cars) {
        Setup(type, sub, players);
        Cars(cars);
        // Players beyond the end of `cars` get cursor 0: with {3, 3}, players 0 and 1 start on car
        // 3 and the other two on car 0.
        for (s32 i = 0; i < 4; i++) W32(&P(i)->cursor, i < s32(cars.size()) ? cars[i] : 0);
        InMode(kModeCarSelect);
        RunOnGameStack([] { Menu_InitPlayerViews(); });
    }
    // The slot holds a 32-bit address that is widened to a pointer here; a zero word comes back as
    // null, which the tests take as "no preview".
    static CarPreview* Preview(s32 slot) {
        return reinterpret_cast<CarPreview*>(uintptr_t(Port_Rd32(&gCarPreviews[slot])));
    }
    static s32 PreviewCar(s32 slot) {
        // -100 stands for "no preview". It is no car id and also differs from -1, which the tests
        // use as a cursor and a car type.
        CarPreview* p = Preview(slot);
        if (!p) return -100;
        Car* car = reinterpret_cast<Car*>(uintptr_t(Port_Rd32(&p->car)));
        return R32(&car->id);
    }
    // Runs one handler on the game stack and brings its answer out through the captured `r`. In
    // these tests 1 means the handler acted and 0 that it refused or had nothing to do.
    static u8 Call(u8 (*h)(PlayerInput*), s32 player) {
        u8 r = 0;
        RunOnGameStack([&] { r = h(P(player)); });
        return r;
    }
    static s32 BarWidth(s32 id) { return R32(&Bg(id)->width); }
    // The picture slot (background 60's texture).
    static s32 PictureId() {
        // The word four bytes before the texture's address holds the picture's id, so the test can
        // tell which picture is loaded without comparing pixels.
        UiBgElem* b = Bg(60);
        u32 tex = Port_Rd32(&b->tex);
        return s32(Port_Rd32(reinterpret_cast<void*>(uintptr_t(tex - 4))));
    }
};

TEST_F(CarSelect, TheBarsOfACarAreFourTimesItsStatsPlusSixAndNineteenDrawsEightyFour) {
    struct Case {
        s32 car;
        std::vector<s32> widths;
    };
    // The trailing notes are the stats behind the widths: 14 gives 4 x 14 + 6 = 62 and 8 gives 38.
    // A stat of 19 would give 82 by that rule but is drawn as 84.
    const Case cases[] = {
        {0, {62, 42, 84, 50}},   // 14 9 19 11
        {12, {38, 78, 66, 42}},  // 8 18 15 9
        {18, {84, 50, 50, 46}},  // 19 11 11 10
    };
    // Car 12 is locked unless the save or this flag opens it, and a locked car shows the lock
    // picture instead of its own.
    Port_Wr8(&gCheatCars, 1);
    Enter(1, 0, 1, {0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car);
        // The cursor is written only after the call, so the second argument is still the car being
        // left.
        RunOnGameStack([&] { CarSelect_SetCar(c.car, R32(&P(0)->cursor), 0); });
        W32(&P(0)->cursor, c.car);
        EXPECT_EQ((std::vector<s32>{BarWidth(6), BarWidth(7), BarWidth(8), BarWidth(9)}), c.widths);
        EXPECT_EQ(PictureId(), kCarPictureBase + c.car);
    }
}

TEST_F(CarSelect, TheOnePlayerScreenShowsTheSetUpCarItsTextsAndAPreview) {
    Enter(1, 0, 1, {5});
    EXPECT_EQ(PictureId(), kCarPictureBase + 5);
    EXPECT_TRUE(Drawn(59));
    EXPECT_TRUE(Drawn(60));
    EXPECT_EQ(Row(0), "INFO 0 LINE 0");
    EXPECT_EQ(Row(5), "INFO 0 LINE 5");
    EXPECT_EQ(Row(6), "HOLD Z FOR CAR INFO");
    EXPECT_EQ(PreviewCar(0), 5);
    EXPECT_EQ(R32(&gMenuItemCount), 24);
    // The preview turns 0.8 degrees a frame and its slot's pose follows.
    // The preview stands turned 5.6 degrees from its slot's pose; each
    // frame turns it 0.8 degrees more and its slot's pose follows.
    CarPreview* p = Preview(0);
    RunOnGameStack([&] { CarObj_Update(p); });
    // The pose element is read as a raw word and memcpy moves its bits into the float without
    // converting the number. One update takes 5.6 to 6.4 degrees, whose cosine is about 0.9938; at
    // 5.6 it is about 0.9952, so the tolerance tells a missed turn apart.
    u32 bits = Port_Rd32(&gCarPreviewPose[0][0]);
    f32 c;
    memcpy(&c, &bits, 4);
    EXPECT_NEAR(c, std::cos(6.4 * M_PI / 180), 1e-4);
}

TEST_F(CarSelect, CursorStepsWrapAndNoCarShowsTheNonePictureWithoutPreviewOrBars) {
    struct Case {
        s32 from, dir, to;
    };
    // Cars are 0 to 23. Stepping past either end wraps, and a cursor already outside, -1 or 24,
    // comes back into the range: -1 goes down to 23 or up to 0.
    const Case cases[] = {{0, -1, 23}, {23, 1, 0}, {5, 1, 6}, {5, -1, 4}, {-1, -1, 23}, {-1, 1, 0}, {24, 1, 0}};
    Port_Wr8(&gCheatCars, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.dir);
        Enter(1, 0, 1, {c.from});
        bool none = c.from < 0 || c.from > 23;
        EXPECT_EQ(PictureId(), none ? kCarPictureNone : kCarPictureBase + c.from);
        EXPECT_EQ(Preview(0) == nullptr, none);
        if (none) {
            EXPECT_EQ(BarWidth(6), 0);
            EXPECT_EQ(Call(CarSelect_Confirm, 0), 0);
        }
        EXPECT_EQ(Call(c.dir < 0 ? CarSelect_Prev : CarSelect_Next, 0), 1);
        EXPECT_EQ(R32(&P(0)->cursor), c.to);
        EXPECT_EQ(PictureId(), kCarPictureBase + c.to);
        EXPECT_EQ(PreviewCar(0), c.to);
    }
}

TEST_F(CarSelect, ALockedBonusCarIsBlackWithTheLockPictureNoHintNoPanelAndRefusesA) {
    Enter(1, 0, 1, {11});
    // Z stays latched through the steps to car 12, so the later update shows that a held button
    // does not reopen the panel on a locked car.
    Port_Wr32(&gControllersLatched[0].buttons, kBtnZ);
    EXPECT_EQ(Call(CarSelect_Update, 0), 1);  // the panel opens on car 11
    EXPECT_TRUE(Drawn(143));
    EXPECT_EQ(Call(CarSelect_Next, 0), 1);   // to the locked car 12
    EXPECT_EQ(PictureId(), kCarPictureLocked);
    EXPECT_FALSE(Drawn(143));
    EXPECT_EQ(Port_Rd8(&gCarInfoShown), 0);
    EXPECT_EQ(Call(CarSelect_Update, 0), 0);  // Z still held: no panel for it
    EXPECT_FALSE(Drawn(143));
    EXPECT_EQ(Call(CarSelect_Confirm, 0), 0);
    // The body's primitive colour: black.
    Car* car = reinterpret_cast<Car*>(uintptr_t(Port_Rd32(&Preview(0)->car)));
    s32 body = s32(Port_Rd32(&kCarBodyModelIds[12]));
    ModelHeader* h = nullptr;
    // Res_Get takes a hold on the body model, which the release below gives back; the header and
    // its command are read only in between.
    RunOnGameStack([&] { h = static_cast<ModelHeader*>(Res_GetEnd(Res_Get(body))); });
    ASSERT_NE(h, nullptr);
    Gfx* prim = reinterpret_cast<Gfx*>(uintptr_t(Port_Rd32(&h->primCmd)));
    // The first word identifies the command that sets the primitive colour; the second is the
    // colour itself, all zero here.
    EXPECT_EQ(Port_Rd32(&prim->w0), 0xFA000000u);
    EXPECT_EQ(Port_Rd32(&prim->w1), 0u);
    EXPECT_EQ(R32(&car->id), 12);
    RunOnGameStack([&] { Res_Release(body); });
    // Unlocked by the save: its own picture, white-ish body, A accepted.
    Port_Wr32(&gControllersLatched[0].buttons, 0);
    // Flag 0 belongs to car 12, the first bonus car. Stepping away and back makes the screen
    // choose the picture again with the flag set.
    Port_Wr8(&gSaveBlock.bonusCarFlags[0], 1);
    EXPECT_EQ(Call(CarSelect_Prev, 0), 1);
    EXPECT_EQ(Call(CarSelect_Next, 0), 1);
    EXPECT_EQ(PictureId(), kCarPictureBase + 12);
    EXPECT_EQ(Call(CarSelect_Confirm, 0), 1);
    EXPECT_EQ(R32(&gRaceSetupCars[0]), 12);
}

TEST_F(CarSelect, ZHeldOpensThePanelOnceWithASoundAndReleasingClosesIt) {
    Enter(1, 0, 1, {3});
    std::vector<u8> answers;
    // An update answers 1 only when the panel changes: it opens on the first Z, stays as it is on
    // the second, closes on release and then stays closed.
    for (u32 buttons : {0u, u32(kBtnZ), u32(kBtnZ), 0u, 0u}) {
        Port_Wr32(&gControllersLatched[0].buttons, buttons);
        answers.push_back(Call(CarSelect_Update, 0));
        EXPECT_EQ(Drawn(143), buttons != 0);
    }
    EXPECT_EQ(answers, (std::vector<u8>{0, 1, 0, 1, 0}));
}

TEST_F(CarSelect, NoTwoPlayersConfirmOneCarUntilTheFirstWithdraws) {
    Enter(3, 0, 2, {3, 3});
    EXPECT_EQ(PreviewCar(0), 3);
    EXPECT_EQ(PreviewCar(1), 3);
    EXPECT_EQ(Call(CarSelect_Confirm, 0), 1);
    EXPECT_FALSE(Drawn(kCartNotReadyBase + 0));
    // The elements from kCartNotReadyBase are one "not ready" mark per player, with the "ready"
    // marks four further on; confirming swaps the two.
    EXPECT_TRUE(Drawn(kCartNotReadyBase + 4));
    EXPECT_EQ(Call(CarSelect_Confirm, 0), 0);  // once only
    EXPECT_EQ(Call(CarSelect_Confirm, 1), 0);
    EXPECT_EQ(Call(CarSelect_Next, 0), 0);     // a confirmed player does not move
    // B by the unconfirmed player while the other has confirmed: a click, nothing else.
    EXPECT_EQ(Call(CarSelect_Back, 1), 1);
    EXPECT_EQ(Next(), kModeCarSelect);
    EXPECT_EQ(Port_Rd8(&gCarSelectConfirmed[0]), 1);
    EXPECT_EQ(Call(CarSelect_Back, 0), 1);     // withdraws
    EXPECT_TRUE(Drawn(kCartNotReadyBase + 0));
    EXPECT_FALSE(Drawn(kCartNotReadyBase + 4));
    EXPECT_EQ(R32(&gCarSelectConfirmCount), 0);
    EXPECT_EQ(Call(CarSelect_Confirm, 1), 1);
    // With only player 2 confirmed the update must not leave the screen. Player 1 then moves from
    // car 3 to 4, which is free, and the second confirmation lets the update go on to mode 15.
    EXPECT_EQ(Call(CarSelect_Update, 1), 0);
    EXPECT_EQ(Call(CarSelect_Next, 0), 1);
    EXPECT_EQ(Call(CarSelect_Confirm, 0), 1);
    EXPECT_EQ(Call(CarSelect_Update, 0), 1);
    EXPECT_EQ(Next(), 15);
    EXPECT_EQ((std::vector<s32>{R32(&gRaceSetupCars[0]), R32(&gRaceSetupCars[1])}),
              (std::vector<s32>{4, 3}));
    EXPECT_EQ(R32(&gCarSelectConfirmCount), 0);  // the inputs were reset
}

TEST_F(CarSelect, InAFourPlayerTeamGameTeammatesShareTheCarAndTheTeamsCannotTakeTheSame) {
    Enter(3, 2, 4, {5, 5, 6, 6});
    // The teammate link makes one player's choice carry over to the partner; here the pairs are
    // players 1 and 2, and players 3 and 4.
    for (PlayerSlot& s : gPlayerSlots) W32(&s.input.syncKind, kSyncTeammate);
    EXPECT_EQ(Call(CarSelect_Next, 2), 1);  // player 3 to car 7: player 4's preview follows
    EXPECT_EQ(PreviewCar(2), 7);
    EXPECT_EQ(PreviewCar(3), 7);
    EXPECT_EQ(PreviewCar(0), 5);
    EXPECT_EQ(Call(CarSelect_Confirm, 0), 1);
    EXPECT_EQ(Port_Rd8(&gCarSelectConfirmed[1]), 1);
    EXPECT_EQ(R32(&gRaceSetupCars[1]), 5);
    EXPECT_TRUE(Drawn(kCartNotReadyBase + 4 + 1));
    // The cursor is written directly, without Next, so only the check inside Confirm is tested.
    W32(&P(2)->cursor, 5);
    EXPECT_EQ(Call(CarSelect_Confirm, 2), 0);  // team one has car 5
    W32(&P(2)->cursor, 7);
    EXPECT_EQ(Call(CarSelect_Confirm, 2), 1);
    // The count rises once per team, although both teammates are marked as confirmed, so 2 is
    // enough to leave with four players.
    EXPECT_EQ(R32(&gCarSelectConfirmCount), 2);
    EXPECT_EQ(Call(CarSelect_Update, 0), 1);
    EXPECT_EQ(Next(), 15);
}

TEST_F(CarSelect, BackWithNobodyConfirmedReturnsToTheTrackMenuOrTheCupMenu) {
    struct Case {
        s32 type;
        s16 mode;
        s32 cursor;
    };
    // Type 0 goes back to mode 20 with the cursor on the planted cup, 2; types 1 and 3 go back to
    // mode 23 with it on the planted track, 7.
    const Case cases[] = {{0, 20, 2}, {1, 23, 7}, {3, 23, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Enter(c.type, 0, c.type == 3 ? 2 : 1, {4, 9});
        W32(&gRaceSetupCup, 2);
        W32(&gRaceSetupTrack, 7);
        EXPECT_EQ(Call(CarSelect_Next, 0), 1);
        EXPECT_EQ(Call(CarSelect_Back, 0), 1);
        EXPECT_EQ(Next(), c.mode);
        EXPECT_EQ(Cursor(0), c.cursor);
        // Leaving without confirming still keeps the car last shown: 4 plus one step is 5.
        EXPECT_EQ(R32(&gRaceSetupCars[0]), 5);
        EXPECT_EQ(R32(&P(1)->syncKind), kSyncAll);
    }
}

TEST_F(CarSelect, FiftyCarChangesLeaveTheHeapAsTheyFoundIt) {
    Port_Wr8(&gCheatCars, 1);
    s32 objects = Port_Rds16(&gGame->objList.numAll);
    Enter(1, 0, 1, {0});
    // The baseline is taken after an update, the same point in the cycle as the later
    // measurements, so that a retired preview does not distort the comparison.
    Call(CarSelect_Update, 0);
    u32 before = HeapFree();
    for (s32 i = 0; i < 50; i++) {
        ASSERT_EQ(Call(i % 3 == 2 ? CarSelect_Prev : CarSelect_Next, 0), 1);
        Call(CarSelect_Update, 0);
    }
    // Back on car 0 after 34 steps forward and 16 back: 18 further on.
    for (s32 i = 0; i < 18; i++) {
        Call(CarSelect_Prev, 0);
        Call(CarSelect_Update, 0);
    }
    EXPECT_EQ(R32(&P(0)->cursor), 0);
    EXPECT_EQ(HeapFree(), before);
    // Two changes within one frame: the preview retired first is freed, not lost.
    for (s32 i = 0; i < 10; i++) {
        Call(i % 2 ? CarSelect_Prev : CarSelect_Next, 0);
        Call(i % 2 ? CarSelect_Prev : CarSelect_Next, 0);
        Call(CarSelect_Update, 0);
    }
    EXPECT_EQ(R32(&P(0)->cursor), 0);
    EXPECT_EQ(HeapFree(), before);
    // Everything the screen held goes with the previews.
    RunOnGameStack([] { Cars_FreeObjects(); });
    EXPECT_EQ(Preview(0), nullptr);
    EXPECT_EQ(Port_Rds16(&gGame->objList.numAll), objects);
}

// The previews' wheels draw from the one wheel model the race's cars share:
// loaded once for two previews, released by the previews' clean-up, after
// which the next preview loads it again.
TEST_F(CarSelect, PreviewsDrawTheirWheelsFromTheCarsSharedWheelModel) {
    // Starting from zero makes the first preview load the model; the flag staying at 1 with two
    // previews shows that the load is shared.
    gWheelModelLoaded = 0;
    Enter(3, 0, 2, {1, 2});
    EXPECT_EQ(gWheelModelLoaded, 1);
    for (s32 slot = 0; slot < 2; slot++) {
        ASSERT_NE(Preview(slot), nullptr);
        Car* car = reinterpret_cast<Car*>(uintptr_t(Port_Rd32(&Preview(slot)->car)));
        for (auto& w : car->wheelInst)
            EXPECT_EQ(reinterpret_cast<ModelInst*>(w)->model.get(), &gWheelModel) << "slot " << slot;
    }
    RunOnGameStack([] { Cars_FreeObjects(); });
    EXPECT_EQ(gWheelModelLoaded, 0);
    Enter(1, 0, 1, {0});
    EXPECT_EQ(gWheelModelLoaded, 1);
    RunOnGameStack([] { Cars_FreeObjects(); });
}

TEST_F(CarSelect, DuringASceneChangeThePreviewsAreFreedWithoutTouchingTheDepartingList) {
    s32 objects = Port_Rds16(&gGame->objList.numAll);
    u32 before = HeapFree();
    Enter(3, 0, 2, {1, 2});
    EXPECT_EQ(Port_Rds16(&gGame->objList.numAll), objects + 2);
    // The pending scene request is what makes the clean-up leave the object list alone: both
    // entries stay counted while the preview slots are cleared.
    Port_Wr16(&gRequestedScene, u16(kSceneRace));
    RunOnGameStack([] { Cars_FreeObjects(); });
    EXPECT_EQ(Port_Rds16(&gGame->objList.numAll), objects + 2);  // the list goes with the scene
    EXPECT_EQ(Preview(0), nullptr);
    EXPECT_EQ(Preview(1), nullptr);
    // What remains held is the screen's layout, freed by the next screen's reset.
    RunOnGameStack([] { Ui_ResetScreen(0, 0); });
    EXPECT_EQ(HeapFree(), before);
}

TEST_F(CarSelect, AStatsRecordAboveItsRoomOrNamingNoCarTypeGivesNoPreview) {
    struct Case {
        const char* what;
        u32 size;
        s32 type;
        bool preview;
    };
    // The room is 0x2C0 = 704 bytes, so the 688-byte record fits, 704 just fits and 705 is
    // refused. Car types run from 0 to 23, so 24 and -1 are refused.
    const Case cases[] = {
        {"the record", 688, 3, true},
        {"filling its room", 0x2C0, 3, true},
        {"one byte above", 0x2C1, 3, false},
        {"car type 23", 688, 23, true},
        {"car type 24", 688, 24, false},
        {"car type -1", 688, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s32 statsId = s32(Port_Rd32(&kCarStatsIds[3]));
        ResType* row = nullptr;
        RunOnGameStack([&] { row = Res_Find(statsId); });
        ASSERT_NE(row, nullptr);
        // The size is changed in the resource's table row, while the car type is changed in the
        // cart image, four bytes into the record.
        Port_Wr32(&row->size, c.size);
        u32 blob = Port_Rd32(&row->offset);
        ASSERT_EQ(Cart_PutResource32(TestCartImage(), blob + 4, u32(c.type)), 0);
        LogCapture log;
        CarPreview* p = nullptr;
        RunOnGameStack([&] { p = CarObj_Create(3, 0); });
        std::string text = log.text();
        EXPECT_EQ(p != nullptr, c.preview) << text;
        // A refusal must log exactly one line naming the car's stats, and an accepted record none.
        EXPECT_EQ(CountOf(text, "menus: car 3: stats"), c.preview ? 0u : 1u) << text;
        if (p) {
            Car* car = reinterpret_cast<Car*>(uintptr_t(Port_Rd32(&p->car)));
            EXPECT_EQ(R32(&car->id), c.type);
            // This preview was made outside the screen, so the test removes it itself, taking it
            // off the object list before freeing it; otherwise the list would keep a freed object.
            RunOnGameStack([&] {
                ObjList_Remove(&gGame->objList, p);
                CarObj_Free(p);
            });
        }
    }
    s32 statsId = s32(Port_Rd32(&kCarStatsIds[3]));
    ResType* row = nullptr;
    RunOnGameStack([&] { row = Res_Find(statsId); });
    // The last case left car type -1 in the cart image, so the record's own type, 3, is written
    // back.
    Cart_PutResource32(TestCartImage(), Port_Rd32(&row->offset) + 4, 3);
}

}  // namespace
