// The front end's UI services: the callback walk, the saved draw list,
// highlighting by font style, string widths, the blink, the reveal and the fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/core/game.h"
#include "game/frontend/ui_helpers.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"

namespace {
// Addresses of the planted font widths, the character map and the picture's pixels.
constexpr u32 kWidths = kUiTestData, kMap = kUiTestData + 0x100, kPic = 0x80420000u;
// Two font styles for the texts. Tests that need them make the fonts themselves with font().
constexpr s32 kLit = 70132, kNormal = 70136;

// Ids in the order in which the callbacks ran, which is how the tests see the path of a walk.
std::vector<s32> gVisited;
u8 gStopAt;  // a callback whose argument equals this returns 1

// The argument arrives signed, so it is cast to u8 before the comparison; otherwise values from
// 0x80 up would not match gStopAt.
u8 Visit(UiElement* e, s8 arg) {
    gVisited.push_back(e->id);
    return u8(arg) == gStopAt ? 1 : 0;
}
// Removes its own node and the next one, then allocates a node and more.
u8 RemoveSelfAndNext(UiElement* e, s8) {
    gVisited.push_back(e->id);
    Ui* ui = gUi;
    UiNode* self = ui->drawList;
    while (self && self->elem->id != e->id) self = self->next;
    // The neighbour's id is read before anything is removed, because the node is no longer part of
    // the list afterwards. -1 means there is no neighbour.
    s32 nextId = self && self->next ? self->next->elem->id : -1;
    Ui_RemoveElement(ui, e->id);
    if (nextId >= 0) Ui_RemoveElement(ui, nextId);
    // These blocks and the new node ask the heap for room in the middle of the walk. Had the
    // removed nodes been freed at once, they could be overwritten while the walk still needs their
    // links.
    Mem_Alloc(8);
    Mem_Alloc(8);
    Ui_AddElement(ui, kUiKindBg, 99);
    return 0;
}

// Fixture with builders for fonts, texts and backgrounds. A builder fills the next entry of the
// Ui's own table and raises its count; an element is not drawn or walked until the test also puts
// it in the draw list with Ui_AddElement.
class UiHelpers : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The widths repeat 3, 4, 5, 6, 7.
        for (u32 i = 0; i < 60; i++) PlantBE8(kWidths + i, u8(3 + i % 5));
        for (u32 i = 0; i < 5; i++) PlantBE8(kMap + i, u8('A' + i));  // widths 3 4 5 6 7
        gVisited.clear();
        // No test element carries the argument 0xFF, so no callback stops its walk unless the test
        // sets another value.
        gStopAt = 0xFF;
    }
    // All fonts made here share the planted widths and map. numChars limits how many map entries
    // count, so 0 gives a font that knows no character.
    Font* font(s32 id, u8 numChars = 5) {
        Font* f = &ui()->fonts[ui()->fontCount++];
        memset(f, 0, sizeof *f);
        f->id = id;
        f->data.widths = GamePtr<u8>::fromAddr(kWidths);
        f->data.map = GamePtr<u8>::fromAddr(kMap);
        f->data.height = 8;
        f->data.siz = 2;
        f->data.perRow = 64;
        f->data.numChars = numChars;
        return f;
    }
    // The font is looked up among those already made, so font() has to come first; otherwise the
    // pointer stays null from the memset.
    UiText* text(s32 id, s32 fontId, s16 x, s16 y) {
        UiText* t = &ui()->texts[ui()->textCount++];
        memset(t, 0, sizeof *t);
        t->head.id = id;
        t->head.kind = kUiKindText;
        t->fontId = fontId;
        for (s32 i = 0; i < ui()->fontCount; i++)
            if (ui()->fonts[i].id == fontId) t->font = &ui()->fonts[i].data;
        t->x = x, t->y = y;
        return t;
    }
    // The index in the bgs table is the order of the calls, and many checks below rely on it to
    // find an element again.
    UiBgElem* bg(s32 id, s32 x = 0, s32 y = 0) {
        UiBgElem* b = &ui()->bgs[ui()->bgCount++];
        memset(b, 0, sizeof *b);
        b->head.id = id;
        b->head.kind = kUiKindBg;
        b->x = x, b->y = y;
        b->scaleX = b->scaleY = 1.0f;
        return b;
    }
    // Ids of the draw list from front to back, or of the list set aside by the pause hide when
    // saved is true.
    std::vector<s32> order(bool saved = false) {
        std::vector<s32> ids;
        for (UiNode* n = saved ? ui()->savedList : ui()->drawList; n; n = n->next) ids.push_back(n->elem->id);
        return ids;
    }
    // Sets the scene clock that the blink, the reveal and the fade measure their steps by, so a
    // test can stop one nanosecond short of a step.
    static void SetSceneNs(u64 ns) { Port_Wr64(&gGame->sceneClock.total, ns); }
    // Free bytes of the main heap. Comparing two readings shows what a call took or failed to give
    // back.
    static s32 freeBytes() {
        s32 bytes = 0, blocks = 0;
        Heap_GetFree(gMainHeap.free, &bytes, &blocks);
        return bytes;
    }
};

// ---- the callback walk

TEST_F(UiHelpers, AWalkWhoseCallbacksRemoveNodesAndAllocateVisitsExactlyTheLiveNodes) {
    RunOnGameStack([&] {
        for (s32 id = 1; id <= 6; id++) {
            UiBgElem* b = bg(id);
            // Element 2 removes itself and 3 from the list being walked; the others just note
            // their visit.
            b->head.callback = HostCode(id == 2 ? &RemoveSelfAndNext : &Visit);
        }
        // Element 99 exists but is not in the list yet. The callback of 2 adds it during the walk.
        bg(99)->head.callback = HostCode(&Visit);
        for (s32 id = 1; id <= 6; id++) Ui_AddElement(ui(), kUiKindBg, id);
        s32 before = freeBytes();
        void* probe = Mem_Alloc(8);
        // Measured with the probe still held, so it includes whatever the heap adds to an 8-byte
        // request.
        const s32 node = before - freeBytes();  // what one node takes of the heap
        Mem_Free(probe);
        Ui_UpdateElements(ui());
        // 3 went with 2; 99 came at the end and is live.
        EXPECT_EQ(gVisited, (std::vector<s32>{1, 2, 4, 5, 6, 99}));
        EXPECT_EQ(order(), (std::vector<s32>{1, 4, 5, 6, 99}));
        // The two unlinked nodes were freed when the walk ended: the new
        // node and the two blocks of the callback stand against them.
        EXPECT_EQ(before - freeBytes(), (3 - 2) * node);
    });
}

// One update walks the shown list and then the hidden one. A stop ends just the list it happens
// in.
TEST_F(UiHelpers, ACallbackThatReturnsNonZeroStopsItsOwnListOnly) {
    RunOnGameStack([&] {
        for (s32 id = 1; id <= 6; id++) {
            UiBgElem* b = bg(id);
            b->head.callback = HostCode(&Visit);
            // The argument equals the id, so gStopAt names the element to stop at.
            b->head.callbackArg = u8(id);
        }
        bg(7);  // no callback
        for (s32 id : {4, 5, 6}) Ui_AddElement(ui(), kUiKindBg, id);
        Ui_TogglePauseHide(ui());  // 4 5 6 hidden
        // Added after the hide, these form a new draw list beside the hidden 4 5 6. Element 7
        // stands between 1 and 2 to show that a missing callback is passed over.
        for (s32 id : {1, 7, 2, 3}) Ui_AddElement(ui(), kUiKindBg, id);
        gStopAt = 2;
        Ui_UpdateElements(ui());
        // The stop at 2 keeps 3 from being visited, yet the hidden list still runs in full.
        EXPECT_EQ(gVisited, (std::vector<s32>{1, 2, 4, 5, 6}));
        gVisited.clear();
        gStopAt = 4;
        Ui_UpdateElements(ui());
        // Now the shown list runs through and the hidden one ends at 4, so 5 and 6 are not
        // reached.
        EXPECT_EQ(gVisited, (std::vector<s32>{1, 2, 3, 4}));
        // Stopping a walk does not change what the lists hold.
        EXPECT_EQ(order(), (std::vector<s32>{1, 7, 2, 3}));
        EXPECT_EQ(order(true), (std::vector<s32>{4, 5, 6}));
    });
}

// ---- saving and restoring the draw list

TEST_F(UiHelpers, SavedListsWithAHiddenListComeBackWithIdsPositionsCallbacksAndStyles) {
    RunOnGameStack([&] {
        // kLit becomes font 0 and kNormal font 1. The pointer checks after the restore depend on
        // this order.
        font(kLit);
        font(kNormal);
        // The hidden race UI: 150 nodes (120 backgrounds, 30 texts).
        for (s32 i = 0; i < 120; i++) {
            UiBgElem* b = bg(1000 + i, i, 2 * i);
            // Every third element has a callback: 0x80001000 for i = 0, 0x80001018 for i = 3. They
            // are compared as numbers and not run in this test.
            b->head.callback = i % 3 ? 0 : 0x80001000u + 8 * u32(i);
        }
        // Odd texts are kLit and even ones kNormal, and the negative y shows that the sign
        // survives.
        for (s32 i = 0; i < 30; i++) text(2000 + i, i % 2 ? kLit : kNormal, s16(i), s16(-i));
        for (s32 i = 0; i < 120; i++) Ui_AddElement(ui(), kUiKindBg, 1000 + i);
        for (s32 i = 0; i < 30; i++) Ui_AddElement(ui(), kUiKindText, 2000 + i);
        // Moves the 150 nodes to the saved list, so that the overlay starts an empty draw list.
        Ui_TogglePauseHide(ui());
        // The overlay over it: 20 backgrounds.
        for (s32 i = 0; i < 20; i++) bg(3000 + i, 300 - i, 5);
        for (s32 i = 0; i < 20; i++) Ui_AddElement(ui(), kUiKindBg, 3000 + i);
        // Both orders are noted before the save, as the reference for the restore.
        std::vector<s32> hidden = order(true), shown = order();

        Ui_SaveElements();
        EXPECT_EQ(gUiSavedCount, 20);
        EXPECT_EQ(gUiSavedHiddenCount, 150);
        // A saved record takes 24 bytes, so the hidden list needs 150 * 24 = 3600.
        EXPECT_EQ(HeapBlock_Size(&gUiSavedHidden), 150u * 24);
        // Everything moves and changes before the restore.
        for (s32 i = 0; i < ui()->bgCount; i++) {
            // Overwrites what the save recorded, in shown and hidden elements alike, so values
            // that read right afterwards can only come from the saved records.
            ui()->bgs[i].x = -7;
            ui()->bgs[i].head.callback = 0x80007770u;
        }
        for (s32 i = 0; i < ui()->textCount; i++) {
            ui()->texts[i].x = 99;
            ui()->texts[i].fontId = kLit;
            ui()->texts[i].font = &ui()->fonts[0].data;
        }
        Ui_ClearDrawList(ui());
        Ui_RestoreElements();
        EXPECT_EQ(order(), shown);
        EXPECT_EQ(order(true), hidden);
        // The flag reads 0 even though the hidden list is filled again.
        EXPECT_EQ(ui()->hidden, 0);
        for (s32 i = 0; i < 120; i++) {
            UiBgElem* b = &ui()->bgs[i];
            EXPECT_EQ(b->x, i);
            EXPECT_EQ(b->y, 2 * i);
            EXPECT_EQ(b->head.callback, i % 3 ? 0u : 0x80001000u + 8 * u32(i)) << i;
        }
        for (s32 i = 0; i < 30; i++) {
            UiText* t = &ui()->texts[i];
            EXPECT_EQ(t->x, i);
            EXPECT_EQ(t->y, -i);
            s32 style = i % 2 ? kLit : kNormal;
            EXPECT_EQ(t->fontId, style);
            // The font pointer has to follow the restored style; with the id alone put back, the
            // text would still be drawn with font 0.
            EXPECT_EQ(static_cast<FontData*>(t->font), &ui()->fonts[i % 2 ? 0 : 1].data);
        }
        // The overlay's elements come after the 120 race backgrounds in the table, hence the
        // offset.
        for (s32 i = 0; i < 20; i++) EXPECT_EQ(ui()->bgs[120 + i].x, 300 - i);

        // A second save frees the blocks the first still held.
        Ui_TogglePauseHide(ui());
        // After the two toggles the 20 overlay elements are the shown list again, as the count at
        // the end confirms.
        Ui_TogglePauseHide(ui());
        Ui_SaveElements();
        // Taken with one set of saved blocks held. A second save that kept the old blocks would
        // leave less free.
        s32 afterOne = freeBytes();
        Ui_SaveElements();
        EXPECT_EQ(freeBytes(), afterOne);
        EXPECT_EQ(gUiSavedCount, 20);
    });
}

TEST_F(UiHelpers, SavingAnEmptyListSavesNothing) {
    RunOnGameStack([&] {
        // Stale counts, so that the zeros below must have been written by the save.
        gUiSavedCount = 5;
        gUiSavedHiddenCount = 5;
        Ui_SaveElements();
        EXPECT_EQ(gUiSavedCount, 0);
        EXPECT_EQ(gUiSavedHiddenCount, 0);
        EXPECT_EQ(HeapBlock_Ptr(&gUiSaved), nullptr);
    });
}

// ---- font styles and widths

TEST_F(UiHelpers, StringWidthsCountTheKnownCharactersOnly) {
    RunOnGameStack([&] {
        font(kNormal);
        font(kLit, 0);  // no characters
        struct Case {
            const char* s;
            s32 style;
            s32 width;
        };
        // In AxB? the x and the question mark are not in the map and add nothing, which leaves 3 +
        // 4 = 7. The kLit font has no characters, so even ABC is 0 wide.
        for (const Case& c : {Case{"", kNormal, 0}, Case{"A", kNormal, 3}, Case{"ABE", kNormal, 3 + 4 + 7},
                              Case{"AxB?", kNormal, 7}, Case{"zz", kNormal, 0}, Case{"ABC", kLit, 0}}) {
            EXPECT_EQ(Font_GetStringWidth(c.s, c.style), c.width) << c.s;
        }
        // ABE is 14 wide. Centred on 100 it starts at 100 - 14 * 0.5 = 93, and right-aligned at
        // 100 - 14 = 86.
        PlantBEDouble(GameAddr::kFontCenterFactor, 0.5);
        EXPECT_FLOAT_EQ(Font_CenterX("ABE", kNormal, 100.0f), 93.0f);
        EXPECT_FLOAT_EQ(Font_RightAlignX("ABE", kNormal, 100.0f), 86.0f);
        EXPECT_FLOAT_EQ(Font_CenterX("", kNormal, 100.0f), 100.0f);
    });
}

TEST_F(UiHelpers, AStyleIsLoadedOnceFromItsRecordAndARecordAboveItsRoomIsRefused) {
    // Font records as resources; 70144's is 65 bytes, past its 64-byte room.
    CartUiFont rec{70142, kMap, kWidths, 8, 64, 0, 5, 0, 2};
    CartBytes ok = Cart_UiFontRecord(rec);
    CartUiFont big = rec;
    big.fontId = 70144;
    CartBytes tooBig = Cart_UiFontRecord(big);
    // One byte more than the room, while the record of 64 bytes below fills it exactly: the two
    // sides of the limit.
    tooBig.resize(65);
    CartBytes fits = Cart_UiFontRecord(big);
    fits.resize(64);
    UiPlantResources({{5001, ok}, {5002, tooBig}, {5003, fits}, {70142, CartBytes(64, 0)}, {70144, CartBytes(64, 0)}});
    // The table holds pairs of record resource and style, and a pair of zeros ends it. Style 70142
    // thus leads to record 5001 and 70144 to 5002.
    const u32 styles[] = {5001, 70142, 5002, 70144, 0, 0};
    for (u32 i = 0; i < 6; i++) PlantBE32(GameAddr::kUiFontStyles + 4 * i, styles[i]);
    RunOnGameStack([&] {
        EXPECT_EQ(Ui_GetStyleRes(70142), 5001);
        EXPECT_EQ(Ui_GetStyleRes(70144), 5002);
        // A style that is not in the table gives 0.
        EXPECT_EQ(Ui_GetStyleRes(70146), 0);
        font(kNormal);
        text(378, kNormal, 0, 0);
        Ui_AddElement(ui(), kUiKindText, 378);
        Ui_SetElementColor(378, 70142);
        // The first use of the style loads its font behind the one made by hand, and the text's
        // pointer moves to that new entry.
        EXPECT_EQ(ui()->fontCount, 2);
        EXPECT_EQ(ui()->texts[0].fontId, 70142);
        EXPECT_EQ(static_cast<FontData*>(ui()->texts[0].font), &ui()->fonts[1].data);
        // Switching away and back must find the font already loaded; a second load would raise the
        // count to 3.
        Ui_SetElementColor(378, kNormal);
        Ui_SetElementColor(378, 70142);
        EXPECT_EQ(ui()->fontCount, 2) << "loaded once";
        // A 3 and B 4: the loaded record leads to the planted widths and map.
        EXPECT_EQ(Font_GetStringWidth("AB", 70142), 7);
        {
            LogCapture log;
            Ui_SetElementColor(378, 70144);
            std::string t = log.text();
            EXPECT_EQ(CountOf(t, "ui: font style 70144: record 5002 of 65 bytes does not fit its 64-byte room; refused"), 1u)
                << t;
        }
        {
            // Asked for again (as the HUD asks every frame): refused, not logged again.
            LogCapture log;
            Ui_SetElementColor(378, 70144);
            EXPECT_EQ(CountOf(log.text(), "ui: font style 70144"), 0u) << log.text();
        }
        EXPECT_EQ(ui()->texts[0].fontId, 70142) << "the text keeps its font";
        EXPECT_EQ(ui()->fontCount, 2);
        // An unknown style keeps the font too.
        Ui_SetElementColor(378, 70146);
        EXPECT_EQ(ui()->texts[0].fontId, 70142);
        // 64 bytes fit.
        PlantBE32(GameAddr::kUiFontStyles + 8, 5003);
        // The third word of the table now names the 64-byte record, so the same style loads. An
        // earlier refusal does not bar a style whose record has changed.
        Ui_SetElementColor(378, 70144);
        EXPECT_EQ(ui()->texts[0].fontId, 70144);
    });
}

// Ids are per kind: a picture with the text's id ahead of it in the draw
// list is passed over, and only the text takes the style.
TEST_F(UiHelpers, AStyleGoesToTheTextPastAPictureOfTheSameId) {
    RunOnGameStack([&] {
        font(kNormal);
        font(70142);
        // The picture is added before the text, so a search by id alone would meet it first.
        UiBgElem* b = bg(380);
        text(380, kNormal, 0, 0);
        Ui_AddElement(ui(), kUiKindBg, 380);
        Ui_AddElement(ui(), kUiKindText, 380);
        // A copy of the whole element, because a style written into the wrong kind could land in
        // any of its fields.
        const std::vector<u8> picture(reinterpret_cast<u8*>(b), reinterpret_cast<u8*>(b) + sizeof *b);
        Ui_SetElementColor(380, 70142);
        EXPECT_EQ(ui()->texts[0].fontId, 70142);
        EXPECT_EQ(static_cast<FontData*>(ui()->texts[0].font), &ui()->fonts[1].data);
        EXPECT_TRUE(std::equal(picture.begin(), picture.end(), reinterpret_cast<u8*>(b))) << "the picture is untouched";
        // With only the picture in the list nothing changes.
        Ui_RemoveElement(ui(), 380);
        // Picture and text share the id, so it takes two calls to empty the list before the
        // picture goes back in alone.
        Ui_RemoveElement(ui(), 380);
        Ui_AddElement(ui(), kUiKindBg, 380);
        EXPECT_EQ(order(), (std::vector<s32>{380}));
        Ui_SetElementColor(380, kNormal);
        EXPECT_EQ(ui()->texts[0].fontId, 70142);
    });
}

TEST_F(UiHelpers, TextIdsAreLookedUpInTheTableAndTrackPicturesRetargeted) {
    for (u32 i = 0; i < 148; i++) {
        // An entry is 8 bytes: the text id, then the address of the string. The ids count up from
        // 378 and the strings lie 50 bytes apart.
        PlantBE32(GameAddr::kUiTextTable + 8 * i, 378 + i);
        PlantBE32(GameAddr::kUiTextTable + 8 * i + 4, 0x80123BC0u + 50 * i);
    }
    RunOnGameStack([&] {
        EXPECT_EQ(Ui_GetTextIdCount(), 148);
        EXPECT_EQ(Ui_LookupTextId(0x80123BC0u), 378);
        // The last entry, index 147, has id 378 + 147 = 525.
        EXPECT_EQ(Ui_LookupTextId(0x80123BC0u + 50 * 147), 378 + 147);
        EXPECT_EQ(Ui_LookupTextId(0x80123BC0u + 50 * 148), -1) << "past the table";
        gRaceSetupTrack = 3;
        // Going from track 3 to track 7 shifts the matching picture ids by 4: 70355 becomes 70359
        // and 70368 becomes 70372. The other three ids are not track 3's and must stay.
        gTrackPicTrack = 7;
        const s32 ids[] = {70355, 70368, 70352, 70356, 5};
        for (s32 id : ids) ui()->slots[ui()->slotCount++].id = id;
        Ui_RemapTextures();
        const s32 want[] = {70359, 70372, 70352, 70356, 5};
        for (s32 i = 0; i < 5; i++) EXPECT_EQ(ui()->slots[i].id, want[i]) << i;
    });
}

// ---- the blink

TEST_F(UiHelpers, TheBlinkFallsAndRisesBy48AndHoldsAtFull) {
    RunOnGameStack([&] {
        bg(40);
        UiElement* e = &ui()->bgs[0].head;
        gBlinkStarted = 0;
        // A next time of 0 is already due, so the first call both starts the blink at 255 and
        // takes a step, to 255 - 48 = 207.
        gBlinkNextTime = 0;
        SetSceneNs(1000);
        Ui_UpdateFadeBlink(e, 0);
        EXPECT_EQ(ui()->bgs[0].bg.alpha, 207);
        EXPECT_EQ(gBlinkNextTime, 1000u + 52000000u);
        // Before the next step nothing changes.
        SetSceneNs(1000 + 52000000 - 1);
        Ui_UpdateFadeBlink(e, 0);
        EXPECT_EQ(ui()->bgs[0].bg.alpha, 207);
        std::vector<s32> alphas;
        u64 t = 1000 + 52000000;
        for (int i = 0; i < 12; i++) {
            SetSceneNs(t);
            Ui_UpdateFadeBlink(e, 0);
            alphas.push_back(ui()->bgs[0].bg.alpha);
            // Each call is made exactly when the blink says its next step is due, so every turn of
            // the loop is one step.
            t = gBlinkNextTime;
        }
        // The ends are clamped: 15 - 48 becomes 0 and 240 + 48 becomes 255. From each end the
        // direction turns, so 255 is followed by 207.
        EXPECT_EQ(alphas, (std::vector<s32>{159, 111, 63, 15, 0, 48, 96, 144, 192, 240, 255, 207}));
    });
}

TEST_F(UiHelpers, TheBlinkWaitsForItsFirstTimeAtFullAlpha) {
    RunOnGameStack([&] {
        bg(40);
        gBlinkStarted = 0;
        // The first step is due one nanosecond after the clock's time. The call may mark the blink
        // as started and set full alpha, but must not step or move the time.
        gBlinkNextTime = 5000;
        SetSceneNs(4999);
        Ui_UpdateFadeBlink(&ui()->bgs[0].head, 0);
        EXPECT_EQ(ui()->bgs[0].bg.alpha, 255);
        EXPECT_EQ(gBlinkNextTime, 5000u);
        EXPECT_EQ(gBlinkStarted, 1);
    });
}

// ---- the reveal and the fade

class Wipe : public UiHelpers {
protected:
    // A small picture of 120 pixels. That is not a multiple of 11, so the reveal's last pass
    // uncovers fewer pixels than the others.
    static constexpr s32 kW = 20, kH = 6;
    // Builds the element with its picture and puts it in the draw list. resBytes is the size of
    // the resource, which may be larger than the picture itself. The closing element is created as
    // well but left out of the list, so its appearance there can be seen.
    void picture(s32 id, s32 res, u32 resBytes) {
        // Every pixel has its own value from 0x100 to 0x177, so a covered or misplaced pixel can
        // be told from the right one.
        for (s32 i = 0; i < kW * kH; i++) Port_Wr16(At16(kPic + 2 * u32(i)), u16(0x100 + i));
        UiPlantResources({{res, CartBytes(resBytes, 0)}});
        RunOnGameStack([&] {
            TexSlot* s = &ui()->slots[ui()->slotCount++];
            s->id = res;
            Tex_Init(&s->img, reinterpret_cast<void*>(uintptr_t(kPic)), 0, 2, kW, kH, s32(kUiBgTexLoad));
            UiBgElem* b = bg(id);
            b->tex = &s->img;
            b->width = kW;
            b->height = kH;
            bg(kRevealCloseElement);
            Ui_AddElement(ui(), kUiKindBg, id);
        });
    }
    static void* At16(u32 a) { return reinterpret_cast<void*>(uintptr_t(a)); }
    // Reads through bgs[0], so the element being wiped must be the first background made.
    u16 shown(s32 i) const { return Port_Rd16(static_cast<u8*>(ui()->bgs[0].tex->image) + 2 * i); }
    // Counts the pixels that already show the picture's own value in its own place.
    s32 uncovered() const {
        s32 n = 0;
        for (s32 i = 0; i < kW * kH; i++) n += shown(i) == u16(0x100 + i);
        return n;
    }
};

TEST_F(Wipe, ElevenRevealPassesShowEveryPixelAndAppendTheClosingElementOnce) {
    picture(kRevealElement, kRevealPicture, kW * kH * 2);
    PlantBEDouble(GameAddr::kRevealStartDelay, 500000000.0);
    RunOnGameStack([&] {
        SetSceneNs(1000);
        Ui_RevealInit();
        // The reveal works in a buffer of its own and leaves the source pixels alone.
        ASSERT_NE(static_cast<u8*>(ui()->bgs[0].tex->image), reinterpret_cast<u8*>(uintptr_t(kPic)));
        // The element keeps the image twice, as a pointer and as a cart address. Both must name
        // the new buffer, or the drawing would use the old picture.
        EXPECT_EQ(ui()->bgs[0].bg.bg.imagePtr, GamePtr<u8>::toAddr(ui()->bgs[0].tex->image));
        EXPECT_EQ(uncovered(), 0);
        EXPECT_EQ(shown(0), 1u) << "opaque black";
        UiElement* e = &ui()->bgs[0].head;
        SetSceneNs(1000 + 500000000 - 1);
        Ui_RevealStep(e, 0);
        EXPECT_EQ(uncovered(), 0) << "the start delay";
        u64 t = 1000 + 500000000;
        for (s32 pass = 1; pass <= 11; pass++) {
            SetSceneNs(t);
            Ui_RevealStep(e, 0);
            Ui_RevealStep(e, 0);  // one pass per period
            s32 want = 0;
            // Pass n uncovers the pixels whose index leaves n - 1 when divided by 11. The first
            // shows 0, 11, 22 up to 110, which is 11 pixels, and after the eleventh all 120 are
            // there.
            for (s32 i = 0; i < kW * kH; i++) want += i % 11 < pass;
            EXPECT_EQ(uncovered(), want) << pass;
            // The closing element joins the list with the eleventh pass, not before.
            EXPECT_EQ(order().size(), pass < 11 ? 1u : 2u) << pass;
            t += 75000000;
        }
        // Further calls after the end must neither append the closing element again nor disturb
        // the picture.
        for (int i = 0; i < 5; i++, t += 75000000) {
            SetSceneNs(t);
            Ui_RevealStep(e, 0);
        }
        EXPECT_EQ(order(), (std::vector<s32>{kRevealElement, kRevealCloseElement}));
        EXPECT_EQ(uncovered(), kW * kH);
        // Freeing also clears the done flag and both pointers, so neither the element nor the wipe
        // is left pointing at the released buffer.
        Ui_RevealFree();
        EXPECT_EQ(gRevealDone, 0);
        EXPECT_EQ(static_cast<u8*>(ui()->bgs[0].tex->image), nullptr);
        EXPECT_EQ(static_cast<u16*>(gWipeSource), nullptr);
    });
}

TEST_F(Wipe, AWipeCopiesNoMoreThanTheElementsOwnPixels) {
    // The picture resource is twice the element's picture.
    picture(kRevealElement, kRevealPicture, kW * kH * 4);
    RunOnGameStack([&] {
        SetSceneNs(0);
        Ui_RevealInit();
        // The resource has room for 240 pixels, but the count comes from the element's 20 by 6.
        // Copying by the resource size would read beyond the picture.
        EXPECT_EQ(gWipePixelCount, kW * kH);
        Ui_RevealFree();
    });
}

TEST_F(Wipe, WithoutTheElementNothingIsRevealed) {
    RunOnGameStack([&] {
        // The closing element is the only background here, so bgs[0] below is that one and the
        // reveal finds nothing to work on.
        bg(kRevealCloseElement);
        s32 before = freeBytes();
        SetSceneNs(0);
        Ui_RevealInit();
        for (int i = 0; i < 20; i++) {
            // The clock runs on to 1.9 s, so the list does not stay empty merely because time
            // stands still.
            SetSceneNs(u64(i) * 100000000);
            Ui_RevealStep(&ui()->bgs[0].head, 0);
        }
        EXPECT_EQ(order().size(), 0u);
        // No buffer was taken for a picture that is not there.
        EXPECT_EQ(freeBytes(), before);
        Ui_RevealFree();
    });
}

TEST_F(Wipe, TheFadeUncoversOneColumnAPassFromTheLeft) {
    // Same picture as for the reveal, but under the fade's own element and resource ids.
    picture(kFadeElement, kFadePicture, kW * kH * 2);
    RunOnGameStack([&] {
        SetSceneNs(1000);
        Fade_Init();
        UiElement* e = &ui()->bgs[0].head;
        u64 t = 1000;
        // Runs three passes past the width, to show that the fade stops at the last column. Its
        // first pass comes at once, with no start delay.
        for (s32 pass = 1; pass <= kW + 3; pass++, t += 100000) {
            SetSceneNs(t);
            Fade_Step(e, 0);
            s32 cols = pass < kW ? pass : kW;
            // Looks at the bottom row, the last one written in a column: a column counts as
            // uncovered only when it is so down to its end.
            for (s32 x = 0; x < kW; x++)
                ASSERT_EQ(shown(x + kW * (kH - 1)) == u16(0x100 + x + kW * (kH - 1)), x < cols) << pass << " " << x;
        }
        EXPECT_EQ(uncovered(), kW * kH);
        EXPECT_EQ(order().size(), 1u) << "no closing element";
        Fade_Free();
    });
}

}  // namespace
