// The car unlock and the credits on the synthetic cart's front end: the
// credits' pages and fades stepped on an injected scene clock, the button
// in each state, the text's length from its resource size and the text
// resource held and given back once.
#include <string>
#include <vector>

#include "game/core/clock.h"
#include "game/core/gfxtask.h"
#include "game/frontend/credits.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/records.h"
#include "game/frontend/save.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/results.h"
#include "src/res.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tools/mkcart/cart_records.h"

namespace {
constexpr u64 kSec = 1000000000ull;
const u64 kOpen = u64(kCartCreditsOpenNs), kHold = u64(kCartCreditsHoldNs), kStep = u64(kCartCreditsStepNs),
          kClose = u64(kCartCreditsCloseNs);

class Credits : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        SetSceneNs(100 * kSec);
        gCreditsPending = 0;
        gNewRecordsPending = 0;
    }
    static void SetSceneNs(u64 ns) { Port_Wr64(&gGame->sceneClock.total, ns); }
    static u64 SceneNs() { return Rd64(&gGame->sceneClock.total); }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static ResType* Text() { return Res_Find(kCreditsRes); }
    static s32 Held() { return Text() ? s32(Port_Rd32(&Text()->count)) : -1; }
    template <typename F>
    static u8 Call(F f) {
        u8 r = 9;
        RunOnGameStack([&] { r = f(); });
        return r;
    }
    // The update on the first controller once its step is due.
    static u8 StepWhenDue() {
        SetSceneNs(Rd64(&gCreditsNextTime));
        return Call([] { return Credits_Update(P(0)); });
    }
    struct Run {
        s32 pages = 0;
        std::vector<s32> alphas;  // of the first page, step by step
        std::vector<u64> waits;   // between the first page's steps
        std::string lastFirstLine;
    };
    // Steps from the opening picture to the end of the pages.
    static Run RunPages() {
        Run r;
        StepWhenDue();  // the opening picture ends
        s32 shown = 0;
        for (s32 guard = 0; gCreditsState == kCreditsPages && guard < 1000; guard++) {
            StepWhenDue();
            if (gCreditsLinesShown != shown) {
                r.lastFirstLine = gSaveSlotText[0];
                r.pages++;
                shown = gCreditsLinesShown;
            }
            if (r.pages == 1 && r.alphas.size() < 12) {
                r.alphas.push_back(gCreditsAlpha);
                r.waits.push_back(Rd64(&gCreditsNextTime) - SceneNs());
            }
        }
        return r;
    }
};

// Ten lines a page, 190 lines: 19 pages, each fading in by 48, held for
// the hold plus a step at full alpha, and fading out by 48.
TEST_F(Credits, NineteenPagesFadeInHoldAndFadeOut) {
    s32 held = Held();
    Open(kModeCredits);
    EXPECT_EQ(Held(), held + 1) << "the text is held from the enter";
    EXPECT_EQ(Rd64(&gCreditsNextTime), 100 * kSec + kOpen);
    EXPECT_TRUE(IsShown(163) && IsShown(165)) << "the opening picture";
    Run r = RunPages();
    EXPECT_EQ(r.pages, 19);
    EXPECT_EQ(gCreditsLinesShown, 190);
    EXPECT_EQ(r.lastFirstLine, "LINE 180");
    const std::vector<s32> alphas = {48, 96, 144, 192, 240, 255, 207, 159, 111, 63, 15, 0};
    EXPECT_EQ(r.alphas, alphas);
    ASSERT_EQ(r.waits.size(), 12u);
    EXPECT_EQ(r.waits[4], kStep);
    EXPECT_EQ(r.waits[5], kHold + kStep) << "the hold at full alpha";
    EXPECT_EQ(r.waits[6], kStep);
    EXPECT_EQ(gCreditsState, kCreditsFinished);
    // Not pending: the title, and the text given back.
    EXPECT_EQ(StepWhenDue(), 1);
    EXPECT_EQ(Mode(), kModeTitleScreen);
    EXPECT_EQ(Scene(), kSceneRace);
    EXPECT_FALSE(IsShown(166)) << "no closing picture";
    EXPECT_EQ(Held(), held);
}

TEST_F(Credits, PendingCreditsEndOnTheClosingPicture) {
    gCreditsPending = 1;
    Open(kModeCredits);
    RunPages();
    u64 now = Rd64(&gCreditsNextTime);
    EXPECT_EQ(StepWhenDue(), 1);
    EXPECT_TRUE(IsShown(166));
    EXPECT_EQ(gCreditsPending, 0);
    EXPECT_EQ(Rd64(&gCreditsNextTime), now + kClose);
    EXPECT_EQ(Mode(), kModeCredits);
    EXPECT_EQ(StepWhenDue(), 1);
    EXPECT_EQ(Mode(), kModeTitleScreen);
}

// The button: the opening picture ends at once, a page step is cut short,
// after the pages the title comes without the closing picture.
TEST_F(Credits, TheButtonSkipsAheadInEachState) {
    gCreditsPending = 1;
    Open(kModeCredits);
    EXPECT_EQ(Call([] { return Credits_Skip(P(2)); }), 1) << "any player";
    EXPECT_EQ(gCreditsState, kCreditsPages);
    EXPECT_TRUE(IsShown(164));
    EXPECT_FALSE(IsShown(163) || IsShown(165));
    StepWhenDue();
    u64 due = Rd64(&gCreditsNextTime);
    EXPECT_GT(due, SceneNs());
    EXPECT_EQ(Call([] { return Credits_Skip(P(1)); }), 1);
    EXPECT_EQ(Rd64(&gCreditsNextTime), SceneNs()) << "the step is due now";
    RunPages();
    EXPECT_EQ(Call([] { return Credits_Skip(P(0)); }), 1);
    EXPECT_EQ(Mode(), kModeTitleScreen);
    EXPECT_EQ(gCreditsPending, 0);
    EXPECT_FALSE(IsShown(166));
}

// Only the first controller's dispatch steps the credits, and only when due.
TEST_F(Credits, TheUpdateRunsForTheFirstControllerWhenDue) {
    Open(kModeCredits);
    SetSceneNs(100 * kSec + kOpen - 1);
    EXPECT_EQ(Call([] { return Credits_Update(P(0)); }), 0);
    SetSceneNs(100 * kSec + kOpen);
    EXPECT_EQ(Call([] { return Credits_Update(P(1)); }), 0);
    EXPECT_EQ(gCreditsState, kCreditsOpening);
    EXPECT_EQ(Call([] { return Credits_Update(P(0)); }), 1);
    EXPECT_EQ(gCreditsState, kCreditsPages);
}

// The update and the button in one frame after the pages: the text is
// given back once and the button does nothing more.
TEST_F(Credits, TheTextIsReleasedOnceWhenUpdateAndButtonActInOneFrame) {
    // Held elsewhere too, so that a second release would show in the count.
    RunOnGameStack([] { Res_Get(kCreditsRes); });
    s32 held = Held();
    ASSERT_EQ(held, 1);
    Open(kModeCredits);
    RunPages();
    SetSceneNs(Rd64(&gCreditsNextTime));
    Frame({kBtnA});  // the update, then the button, of the first controller
    EXPECT_EQ(Mode(), kModeTitleScreen);
    EXPECT_EQ(Held(), held);
    EXPECT_EQ(Call([] { return Credits_Skip(P(0)); }), 0);
    EXPECT_EQ(Call([] { return Credits_Update(P(0)); }), 0);
    EXPECT_EQ(Held(), held);
}

// The lines shown: min(190, size / 40), never read past the text.
TEST_F(Credits, TheTextSizeBoundsTheLines) {
    struct Case {
        u32 size;
        s32 lines;
    } cases[] = {{0, 0}, {39, 0}, {40, 1}, {4000, 100}, {7599, 189}, {7600, 190}, {7640, 190}, {80000, 190}};
    u32 real = Port_Rd32(&Text()->size);
    for (const Case& c : cases) {
        Port_Wr32(&Text()->size, c.size);
        s32 n = -1;
        RunOnGameStack([&] { n = Credits_LineCount(); });
        EXPECT_EQ(n, c.lines) << c.size;
    }
    Port_Wr32(&Text()->size, 4000);
    Open(kModeCredits);
    Run r = RunPages();
    EXPECT_EQ(r.pages, 10);
    EXPECT_EQ(gCreditsLinesShown, 100);
    EXPECT_EQ(r.lastFirstLine, "LINE 90");
    Port_Wr32(&Text()->size, real);
}

TEST_F(Credits, TheFullAlphaIsHeldWithin0To255) {
    struct Case {
        s32 cart, top;
    } cases[] = {{300, 255}, {256, 255}, {255, 255}, {100, 100}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cart);
        Port_Wr32(&gCreditsMaxAlpha, u32(c.cart));
        Open(kModeCredits);
        StepWhenDue();
        s32 top = 0;
        for (s32 i = 0; i < 12 && !gCreditsFadingOut; i++) {
            StepWhenDue();
            top = gCreditsAlpha;
        }
        EXPECT_EQ(top, c.top);
    }
}

// ---- car unlock

TEST_F(Credits, TheUnlockClearsItsFlagAndLeavesForTheNameEntryCreditsOrTitle) {
    struct Case {
        u8 pending, credits;
        s16 mode, scene;
    } cases[] = {{1, 1, kModeNameEntry, -1}, {0, 1, kModeCredits, -1}, {0, 0, kModeTitleScreen, kSceneRace}};
    for (const Case& c : cases) {
        gCarUnlocked = 1;
        gUnlockedCarIndex = 3;
        Open(kModeCarUnlock);
        EXPECT_EQ(gCarUnlocked, 0);
        EXPECT_EQ(gUnlockedCarIndex, 0);
        EXPECT_TRUE(IsShown(60)) << "the car's name picture";
        bool named = false;
        for (s32 i = 0; i < gUi->slotCount; i++) named = named || gUi->slots[i].id == 70528;
        EXPECT_TRUE(named) << "picture 70525 + 3";
        for (s32 bar : {6, 7, 8, 9}) EXPECT_TRUE(IsShown(bar)) << "the car's stat bar " << bar;
        gNewRecordsPending = c.pending;
        gCreditsPending = c.credits;
        EXPECT_EQ(Call([] { return CarUnlock_Continue(P(0)); }), 1);
        EXPECT_EQ(Mode(), c.mode);
        EXPECT_EQ(Scene(), c.scene);
    }
}

TEST_F(Credits, AnUnlockedIndexOutsideTheBonusCarsShowsNoCar) {
    for (s32 index : {-1, 12}) {
        gUnlockedCarIndex = index;
        Open(kModeCarUnlock);
        EXPECT_FALSE(IsShown(60)) << index;
        EXPECT_EQ(gUnlockedCarIndex, 0);
    }
}

}  // namespace
