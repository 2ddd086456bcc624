// The pause menu and the quit confirmation: what the pause stops and
// resumes, the item cursor, the way out, and the race HUD rebuilt after the
// options or the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/audio/world.h"
#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/hud.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/pause.h"
#include "game/frontend/save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race_setup.h"
#include "port/src/shadow.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/race/race_kit.h"

// The course intro's sprites noted on their way back (a link-time wrap).
extern "C" {
// The linker's wrap option sends calls of a symbol to its __wrap_ name and keeps the original
// under __real_. Both names here carry the mangled C++ name (27 is its length, i its int
// parameter), so renaming the function or changing its parameter type means changing them too.
void __real__Z27CourseIntro_AddTrackSpritesi(s32 track);
void __wrap__Z27CourseIntro_AddTrackSpritesi(s32 track) {
    CallTrace_Notef("CourseIntro_AddTrackSprites(%d)", track);
    __real__Z27CourseIntro_AddTrackSpritesi(track);
}
}

namespace {
constexpr u64 kSec = 1000000000ull;
constexpr s32 kLit = 70132, kNormal = 70136;

// Fixture with a race scene and a hand-built set of UI elements instead of loaded resources. Tests
// call the menu functions on the game stack, then read the draw list, the clocks and the requested
// mode.
class Pause : public UiFixture {
protected:
    Race* race = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        race = RaceSceneReset();
        // One second is 1,000,000,000 ns and one fraction 1,000,000 ns, so the fraction of a split
        // time counts thousandths.
        PlantBE64(GameAddr::kSplitNsPerSecond, kSec);
        PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);
        PlantBEString(kFmtTime8, "%1d:%2d:%3d");
        void* w = nullptr;
        // The block comes from the game's own heap, so the allocation runs on the game stack. It
        // is cleared before gSoundWorld points at it, so the menu finds zeroes there and not old
        // heap contents.
        RunOnGameStack([&] { w = Mem_Alloc(sizeof(SoundWorld)); });
        memset(w, 0, sizeof(SoundWorld));
        gSoundWorld = static_cast<SoundWorld*>(w);
        // The item ids go in as big-endian words 4 bytes apart, in menu order, so cursor value i
        // stands for kItems[i] in the tests.
        for (u32 i = 0; i < 4; i++) PlantBE32(GameAddr::gPauseItemIds + 4 * i, u32(kItems[i]));
        PlantBEDouble(GameAddr::kPauseMusicFactor, 1.0);
        for (s32 id : {56, 57}) bg(id);
        for (s32 id : {423, 422, 432, 433, 378, 380, 381}) text(id);
        // The two styles the items are drawn in, already loaded.
        for (s32 style : {kLit, kNormal}) {
            // Taking the entry also raises fontCount. The id is written after the memset, which
            // would otherwise wipe it.
            Font* f = &ui()->fonts[ui()->fontCount++];
            memset(f, 0, sizeof *f);
            f->id = style;
        }
        Port_Wr8(&gGameRoot.humanCount, 1);
        // 28 is the mode that resuming has to return to, while the game itself is already in mode
        // 31.
        gPausedMode = 28;
        inMode(31);
        for (PlayerSlot& s : gPlayerSlots) s.input.cursor = 0;
        Port_Wr16(&gNextMode, 31);
    }
    static constexpr s32 kItems[4] = {423, 422, 432, 433};
    static void inMode(s16 m) { Port_Wr16(&gGame->mode, u16(m)); }
    static PlayerInput* P0() { return &gPlayerSlots[0].input; }
    UiBgElem* bg(s32 id) {
        UiBgElem* b = &ui()->bgs[ui()->bgCount++];
        memset(b, 0, sizeof *b);
        b->head.id = id;
        b->head.kind = kUiKindBg;
        b->scaleX = b->scaleY = 1.0f;
        return b;
    }
    UiText* text(s32 id) {
        UiText* t = &ui()->texts[ui()->textCount++];
        memset(t, 0, sizeof *t);
        t->head.id = id;
        t->head.kind = kUiKindText;
        return t;
    }
    // Follows the draw list from its head, so a comparison checks the order of the elements as
    // well as their presence.
    std::vector<s32> order() {
        std::vector<s32> ids;
        for (UiNode* n = ui()->drawList; n; n = n->next) ids.push_back(n->elem->id);
        return ids;
    }
    template <typename F>
    void game(F f) {
        RunOnGameStack(f);
    }
    static s32 freeBytes() {
        s32 bytes = 0, blocks = 0;
        Heap_GetFree(gMainHeap.free, &bytes, &blocks);
        return bytes;
    }
};

TEST_F(Pause, EnteringFromTheRaceStopsTheClocksAndShowsTheItems) {
    // The two clocks start in opposite states. Opening the menu must swap them: sceneClock stops
    // and subClocks[0] runs.
    Clock_Resume(&gGame->sceneClock);
    Clock_Pause(&gGame->subClocks[0]);
    ui()->hidden = 1;
    game([] { Pause_Init(); });
    EXPECT_EQ(order(), (std::vector<s32>{57, 56, 423, 422, 432, 433}));
    EXPECT_EQ(gGame->sceneClock.paused, 1);
    EXPECT_EQ(gGame->subClocks[0].paused, 0);
    EXPECT_EQ(gMenuItemCount, 4);
    EXPECT_EQ(gPauseHiddenFlag, 1);
    // Back from the confirmation's first choice the picture is still up.
    game([] { Ui_ClearDrawList(gUi); });
    // The list was just emptied, so the missing 57 shows that entering with cursor 1 does not add
    // that element a second time.
    P0()->cursor = 1;
    game([] { Pause_Init(); });
    EXPECT_EQ(order(), (std::vector<s32>{56, 423, 422, 432, 433}));
}

TEST_F(Pause, TheCursorWrapsBothWaysAndMovesTheHighlight) {
    game([] { Pause_Init(); });
    struct Case {
        s32 from;
        bool next;
        s32 to;
    } cases[] = {{0, true, 1}, {3, true, 0}, {0, false, 3}, {2, false, 1}};
    for (const Case& c : cases) {
        // The cursor is placed by hand without a redraw, so an item from an earlier case may still
        // be lit. That is why only the item left and the item reached are checked.
        P0()->cursor = c.from;
        u8 r = 0;
        game([&] { r = c.next ? Menu_CycleOption(P0()) : Pause_Prev(P0()); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(P0()->cursor, c.to) << c.from << (c.next ? "+" : "-");
        const UiText* lit = reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, kItems[c.to]));
        EXPECT_EQ(lit->fontId, kLit) << c.to;
        const UiText* old = reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, kItems[c.from]));
        EXPECT_EQ(old->fontId, kNormal) << c.from;
    }
}

TEST_F(Pause, ResumingGoesBackWithoutTheModesEnterHandler) {
    game([] { Pause_Init(); });
    P0()->cursor = 0;
    u8 r = 0;
    game([&] { r = Pause_Select(P0()); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Port_Rds16(&gNextMode), 28);
    // Zero here means the paused mode carries on where it was. Running its enter handler would set
    // it up anew.
    EXPECT_EQ(gNextModeEnter, 0);
    EXPECT_EQ(gGame->sceneClock.paused, 0);
    EXPECT_EQ(gGame->subClocks[0].paused, 1);
    EXPECT_TRUE(order().empty());
    EXPECT_EQ(P0()->cursor, 0);
    // The other three items lead to new modes, which do need their enter handler. The cursor must
    // be back at 0 each time, so that the next screen starts on its first item.
    struct Case {
        s32 item;
        s16 mode;
    } cases[] = {{1, 33}, {2, 32}, {3, 39}};
    for (const Case& c : cases) {
        P0()->cursor = c.item;
        game([&] { Pause_Select(P0()); });
        EXPECT_EQ(Port_Rds16(&gNextMode), c.mode) << c.item;
        EXPECT_EQ(gNextModeEnter, 1) << c.item;
        EXPECT_EQ(P0()->cursor, 0);
    }
}

TEST_F(Pause, QuittingDropsThePendingRecordsAndSave) {
    game([] { Pause_Init(); });
    game([] { Menu_ShowExitConfirm(); });
    // The confirmation keeps 57 and replaces the four items with 378, 380 and 381. Only the last
    // two are choices, hence the count of 2.
    EXPECT_EQ(order(), (std::vector<s32>{57, 378, 380, 381}));
    EXPECT_EQ(gMenuItemCount, 2);
    game([] { ExitConfirm_Toggle(P0()); });
    EXPECT_EQ(P0()->cursor, 1);
    EXPECT_EQ(reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, 381))->fontId, kLit);
    game([] { ExitConfirm_Toggle(P0()); });
    EXPECT_EQ(P0()->cursor, 0);
    EXPECT_EQ(reinterpret_cast<const UiText*>(Ui_FindElement(ui(), kUiKindText, 380))->fontId, kLit);
    // The first choice goes back to the pause menu.
    game([] { ExitConfirm_Select(P0()); });
    EXPECT_EQ(Port_Rds16(&gNextMode), 31);
    // Slot 3 is read although player 0 made the choice, which shows that the cursor is set beyond
    // the acting player. Cursor 1 together with the 57 still listed is the state in which
    // Pause_Init leaves that element alone.
    EXPECT_EQ(gPlayerSlots[3].input.cursor, 1);
    EXPECT_EQ(order(), (std::vector<s32>{57}));
    // The second quits the race.
    gNewRecordsPending = 1;
    gSaveDue = 1;
    Port_Wr16(&gRequestedScene, u16(-1));
    P0()->cursor = 1;
    game([] { ExitConfirm_Select(P0()); });
    EXPECT_EQ(gNewRecordsPending, 0);
    EXPECT_EQ(gSaveDue, 0);
    EXPECT_EQ(Port_Rds16(&gRequestedScene), kSceneMenus);
    EXPECT_EQ(Port_Rds16(&gNextMode), 19);
}

TEST_F(Pause, BackFromTheRecordsTheRaceHudReturnsAndThePictureIsItsOwnAgain) {
    // The pause picture's texture slot.
    TexSlot* slot = &ui()->slots[ui()->slotCount++];
    memset(slot, 0, sizeof *slot);
    slot->id = kPausePicture;
    u8* own = reinterpret_cast<u8*>(uintptr_t(0x80420000u));
    // The test only compares this pointer: it must be replaced while the menu is coming back, and
    // the free heap must return to its old size afterwards.
    slot->img.image = own;
    UiPlantResources({{kPausePicture, CartBytes(64, 7)}});
    gRaceSetupGameType = 3;
    gRaceSetupSubType = 2;  // a team game: its time texts are rewritten
    gRaceSetupPlayers = 2;
    Port_Wr8(&gGameRoot.humanCount, 2);
    // 61 s have gone by, and 5:00 less 1:01 gives the 3:59 expected in both time texts.
    Port_Wr64(&gGame->subClocks[1].total, 61 * kSec);
    // Measured before Pause_Return, which allocates the copy of the picture. A later reading would
    // already include the copy and the final comparison would fail.
    s32 before = freeBytes();
    game([] {
        Ui_AddElement(gUi, kUiKindText, 423);
        // The elements are saved before Pause_Return, which leaves only 57 on the list.
        Ui_SaveElements();
        Pause_Return(&gPlayerSlots[0].input, 3);
    });
    EXPECT_EQ(P0()->cursor, 3);
    EXPECT_EQ(Port_Rds16(&gNextMode), 31);
    EXPECT_NE(static_cast<u8*>(slot->img.image), own);
    EXPECT_EQ(order(), (std::vector<s32>{57}));
    // Clearing the trace here means the sprite call found below was made by Pause_Init.
    CallTrace_Clear();
    // Mode 26 is the course intro, so the elements put back must include the intro's track
    // sprites.
    gPausedMode = 26;
    game([] { Pause_Init(); });
    // The copy went back to the heap, and nothing else did.
    EXPECT_EQ(freeBytes(), before);
    EXPECT_EQ(gOptionsPausePicSaved, 0u);
    EXPECT_EQ(std::string(gSaveSlotText[9]), "3:59");
    EXPECT_EQ(std::string(gSaveSlotText[10]), "3:59");
    EXPECT_NE(std::string(CallTrace_Text()).find("CourseIntro_AddTrackSprites(4)"), std::string::npos);
}

}  // namespace
