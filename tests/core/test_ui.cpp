// The UI element engine: the draw list's order and its operations, text
// drawing (wrapping, missing glyphs, shared font alpha), sprite sizing, the
// pause toggle and the display list's room.
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/core/ui_file.h"
#include "port/src/shadow.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"

namespace {
// The tests plant no texels at the font and slot images: they compare the addresses that appear in
// display commands, not the pictures behind them.
constexpr u32 kWidths = kUiTestData, kMap = kUiTestData + 0x100, kFontTex = 0x80400000u, kSlotImage = 0x80410000u;
constexpr u8 kGlyphW = 6, kGlyphH = 8;

// Builds fonts, texts and slots straight in the Ui arrays, without a UI file, so that a test
// controls their fields. The helpers take the next entry and raise its count without a capacity
// check, and a text or sprite is drawn only once Ui_AddElement has listed it.
class UiEngine : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Glyphs for "ABCDE", each 6 pixels wide; 60 width entries so that
        // the fallback glyph 49 has one.
        for (u32 i = 0; i < 60; i++) PlantBE8(kWidths + i, kGlyphW);
        // The position in the map is the glyph number: A is 0, B is 1, up to E as 4. A character
        // that is not among these five falls back to glyph 49.
        for (u32 i = 0; i < 5; i++) PlantBE8(kMap + i, u8('A' + i));
        RunOnGameStack([] { Gfx_SetUcodeSwap(0); });
    }
    // A font at the next index (no resource behind its texture).
    FontData* font(s32 id, u16 perRow = 64) {
        Font* f = &ui()->fonts[ui()->fontCount++];
        memset(f, 0, sizeof *f);
        f->id = id;
        f->data.widths = GamePtr<u8>::fromAddr(kWidths);
        f->data.map = GamePtr<u8>::fromAddr(kMap);
        f->data.height = kGlyphH;
        // Size 2 means 16-bit texels, so a byte offset into the font texture is twice the texel
        // offset: glyph 1 starts at texel 6, byte 12.
        f->data.siz = 2;
        f->data.tex = GamePtr<u8>::fromAddr(kFontTex);
        f->data.perRow = perRow;
        f->data.numChars = 5;
        f->data.alpha = 255;
        // Texts keep this pointer into the fonts array, so texts given the same pointer share one
        // alpha and one set of flags.
        return &f->data;
    }
    UiText* text(s32 id, FontData* f, const char* s, s16 x, s16 y, s8 perLine = 0) {
        UiText* t = &ui()->texts[ui()->textCount++];
        memset(t, 0, sizeof *t);
        t->head.id = id;
        t->head.kind = kUiKindText;
        t->font = f;
        // textCount is already raised here, so the first string lands at kUiTestData + 0x440 and
        // the second at + 0x480. A string and its terminator must fit in 64 bytes, or the next
        // text overwrites its tail.
        u32 at = kUiTestData + 0x400 + 0x40 * u32(ui()->textCount);
        PlantBEString(at, s);
        t->text = GamePtr<const char>::fromAddr(at);
        t->x = x, t->y = y, t->perLine = perLine;
        return t;
    }
    // A texture slot for sprites and backgrounds, found by id.
    void slot(s32 id, s32 w, s32 h, u32 load) {
        TexSlot* s = &ui()->slots[ui()->slotCount++];
        s->id = id;
        Tex_Init(&s->img, reinterpret_cast<void*>(uintptr_t(kSlotImage)), 0, 2, w, h, s32(load));
    }
    static UiElemDesc elem(s32 id, s32 kind, s32 texId) {
        UiElemDesc d;
        memset(&d, 0, sizeof d);
        d.id = id;
        d.elemKind = kind;
        d.texId = texId;
        d.scaleX = d.scaleY = 1.0f;
        return d;
    }
    // The element ids of the draw list, in order.
    std::vector<s32> order(bool saved = false) {
        std::vector<s32> ids;
        for (UiNode* n = saved ? ui()->savedList : ui()->drawList; n; n = n->next) ids.push_back(n->elem->id);
        return ids;
    }
    // Tests compare this total before and after an operation: an equal value shows that the nodes
    // taken from the main heap were given back, or that none were taken.
    static s32 freeBytes() {
        s32 bytes = 0, blocks = 0;
        Heap_GetFree(gMainHeap.free, &bytes, &blocks);
        return bytes;
    }
};
}  // namespace

// Ui_Draw returns the position after its last command, so getting the start back proves that not
// even the set-up commands were written.
TEST_F(UiEngine, EmptyListWritesNothing) {
    RunOnGameStack([&] {
        EXPECT_EQ(Ui_Draw(ui(), UiTestList(), UiTestListEnd()), UiTestList());
        // Elements that exist but are not listed are not drawn either.
        text(5, font(900), "AB", 0, 0);
        EXPECT_EQ(Ui_Frame(ui(), UiTestList(), UiTestListEnd()), UiTestList());
    });
}

// Rectangle corners are in quarter pixels, lower right first. E4040070 00028050 holds (64, 112)
// and (40, 80), that is (16, 28) and (10, 20): one glyph 6 wide and 8 high at the text's position.
// The next starts at 0x040 / 4 = 16, one glyph width further.
TEST_F(UiEngine, TextDrawsItsGlyphsAfterTheSetUpAndBeforeTheRestore) {
    RunOnGameStack([&] {
        text(5, font(900), "BA", 10, 20);
        Ui_AddElement(ui(), kUiKindText, 5);
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        DlPrinter p;
        // B is glyph 1 and comes first in the string, so the offset address is expected before the
        // bare one.
        p.name(kFontTex, "tex").name(kFontTex + 2 * kGlyphW, "tex+glyph1");
        EXPECT_EQ(p.text(UiTestList() + kSetupRenderModesCommands, end),
                  "SETSCISSOR ED000000 005003C0\n"
                  "SETOTHERMODE_L E200001C 00503048\n"
                  "SETOTHERMODE_H E3000A01 00000000\n"
                  "SETOTHERMODE_H E3001201 00002000\n"
                  "SETCOMBINE FCFFFFFF FFFCF279\n"
                  "SETTIMG FD10003F tex+glyph1\n"
                  "SETTILE F5101200 07080200\n"
                  "LOADSYNC E6000000 00000000\n"
                  "LOADTILE F4000000 07080080\n"
                  "PIPESYNC E7000000 00000000\n"
                  "SETTILE F5101200 00080200\n"
                  "SETTILESIZE F2000000 00080080\n"
                  "TEXRECT E4040070 00028050\n"
                  "RDPHALF_1 E1000000 00000000\n"
                  "RDPHALF_2 F1000000 04000400\n"
                  "SETTIMG FD10003F tex\n"
                  "SETTILE F5101200 07080200\n"
                  "LOADSYNC E6000000 00000000\n"
                  "LOADTILE F4000000 07080080\n"
                  "PIPESYNC E7000000 00000000\n"
                  "SETTILE F5101200 00080200\n"
                  "SETTILESIZE F2000000 00080080\n"
                  "TEXRECT E4058070 00040050\n"
                  "RDPHALF_1 E1000000 00000000\n"
                  "RDPHALF_2 F1000000 04000400\n"
                  "RDPHALF_1 E1000000 000B7560\n"
                  "LOAD_UCODE DD0007FF 0007BCC0\n");
        // The list opens with a microcode load from another address than the load at its end, so
        // the elements are drawn under one microcode and a different one is in place afterwards.
        // RDPHALF_1 carries half of the load's operands and must directly precede LOAD_UCODE.
        EXPECT_EQ(DlPrinter().text(UiTestList(), UiTestList() + 3),
                  "PIPESYNC E7000000 00000000\nRDPHALF_1 E1000000 000B7980\nLOAD_UCODE DD0007FF 0007D050\n");
    });
}

TEST_F(UiEngine, TextWrapsAfterItsCharactersPerLine) {
    RunOnGameStack([&] {
        // With perLine 3 the fourth glyph returns to the text's x and moves down by the font
        // height: 20 + 8 = 28, which is 0x070 in quarter pixels. The default of 0 keeps a text on
        // one line.
        text(5, font(900), "ABCDE", 10, 20, 3);
        Ui_AddElement(ui(), kUiKindText, 5);
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        // Three glyphs at x 10, 16, 22 on y 20; two at x 10, 16 on y 28.
        EXPECT_EQ(DlPrinter().only(UiTestList(), end, {"TEXRECT"}),
                  "TEXRECT E4040070 00028050\n"
                  "TEXRECT E4058070 00040050\n"
                  "TEXRECT E4070070 00058050\n"
                  "TEXRECT E4040090 00028070\n"
                  "TEXRECT E4058090 00040070\n");
    });
}

TEST_F(UiEngine, MissingCharacterDrawsGlyph49AndPerRowZeroBecomesOne) {
    RunOnGameStack([&] {
        // The draw writes the replacement 1 into the shared FontData, not into a local copy, so
        // the second draw below already starts from 1.
        FontData* f = font(900, 0);
        text(5, f, "Z", 0, 0);
        Ui_AddElement(ui(), kUiKindText, 5);
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        EXPECT_EQ(f->perRow, 1);
        // Glyph 49 starts 49 x 6 texels in; one texel per row, 8 rows per
        // glyph row: texel 294 x 8.
        DlPrinter p;
        // Two bytes per texel make this 2 x 2352 = 4704 bytes from the start of the texture. The
        // zero width field in FD100000 means one texel per row, since the command stores the width
        // minus one.
        p.name(kFontTex + 2 * 49 * kGlyphW * kGlyphH, "glyph49");
        EXPECT_EQ(p.only(UiTestList(), end, {"SETTIMG"}), "SETTIMG FD100000 glyph49\n");
        Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        EXPECT_EQ(f->perRow, 1);
    });
}

TEST_F(UiEngine, FadingOneTextFadesEveryTextOfItsFont) {
    RunOnGameStack([&] {
        FontData* shared = font(900);
        FontData* other = font(901);
        text(5, shared, "A", 0, 0);
        text(6, shared, "B", 0, 10);
        text(7, other, "C", 0, 20);
        Ui_AddElement(ui(), kUiKindText, 6);
        Ui_AddElement(ui(), kUiKindText, 7);
        // Text 5 is not in the draw list, yet fading it is enough: the call reaches its font and
        // changes alpha there, so text 6 comes out at 0x40.
        Ui_EnableElementAlpha(ui(), kUiKindText, 5, 0x40);
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        // Text 6 gets a combiner that uses the primitive colour, whose last byte is the alpha.
        // Text 7 has an opaque font and sets the plain combiner again; without that it would
        // inherit the fade of the text before it.
        EXPECT_EQ(DlPrinter().only(UiTestList(), end, {"SETPRIMCOLOR", "SETCOMBINE"}),
                  "SETCOMBINE FCFFFFFF FFFCF279\n"  // the set-up's
                  "SETCOMBINE FC119623 FF2FFFFF\n"
                  "SETPRIMCOLOR FA000000 FFFFFF40\n"
                  "SETCOMBINE FCFFFFFF FFFCF279\n");
        // The value is not cut to 8 bits when stored: 0x1FF stays 511 in the font.
        Ui_SetElementAlphaValue(ui(), kUiKindText, 6, 0x1FF);
        EXPECT_EQ(shared->alpha, 0x1FF);
        Ui_DisableElementAlpha(ui(), kUiKindText, 6);
        EXPECT_EQ(shared->alpha, 255);
        EXPECT_EQ(shared->flags & kFontAlpha, 0u);
    });
}

TEST_F(UiEngine, SpriteSizeIsAMagnificationOnlyWhenItDiffersFromTheTexture) {
    RunOnGameStack([&] {
        slot(500, 16, 8, kUiSpriteTexLoad);
        UiElemDesc d = elem(11, kUiKindSprite, 500);
        d.x = 100.0f, d.y = 50.0f;
        SpriteEnt* e = Ui_AddSprite(ui(), &d);
        ASSERT_NE(e, nullptr);
        Ui_AddElement(ui(), kUiKindSprite, 11);
        Sprite* s = e->sprite;
        Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        // 1024 stands for a scale of one. The field counts texels per pixel, so a larger picture
        // has a smaller value.
        EXPECT_EQ(s->obj->scaleW, 1024);
        EXPECT_EQ(s->obj->scaleH, 1024);
        // The position is stored in quarter pixels: 100 x 4 and 50 x 4.
        EXPECT_EQ(s->mtx->X, 400);
        EXPECT_EQ(s->mtx->Y, 200);
        // A size other than the texture's 16 x 8 is taken as a factor, so 2.0 gives 1024 / 2 = 512
        // and not a sprite two pixels wide.
        e->sizeX = e->sizeY = 2.0f;
        Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        EXPECT_EQ(s->obj->scaleW, 512);  // twice as wide and high
        EXPECT_EQ(s->obj->scaleH, 512);
        // Anchor 0.5 centres the (now doubled) picture on the position.
        e->anchorX = e->anchorY = 0.5f;
        Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        // The doubled picture is 32 x 16 pixels. Half of that is 16 x 8, or 64 and 32 in quarter
        // pixels, negative because the corner lies above and left of the position.
        EXPECT_EQ(s->obj->objX, -4 * 16);
        EXPECT_EQ(s->obj->objY, -4 * 8);
    });
}

TEST_F(UiEngine, BackgroundFrameFollowsPositionAndScale) {
    RunOnGameStack([&] {
        slot(600, 64, 32, kUiBgTexLoad);
        UiElemDesc d = elem(21, kUiKindBg, 600);
        // Both coordinates are cut toward zero, so -3.2 becomes -3 and not -4.
        d.x = 12.7f, d.y = -3.2f;
        UiBgElem* e = Ui_AddSpriteElement(ui(), &d);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->x, 12);
        EXPECT_EQ(e->y, -3);
        EXPECT_EQ(e->bg.objRenderMode, 8);
        EXPECT_EQ(e->bg.texFilter, 0x2000);
        Ui_AddElement(ui(), kUiKindBg, 21);
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        EXPECT_EQ(DlPrinter().only(UiTestList(), end, {"BG_COPY"}).substr(0, 7), "BG_COPY");
        e->scaleX = e->scaleY = 2.0f;
        end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        // The draw recomputes the frame from the scale: 64 x 32 doubled is 128 x 64 pixels, stored
        // in quarter pixels. BG_COPY cannot scale, so it must be absent from this second list.
        EXPECT_EQ(e->bg.bg.frameW, 128 * 4);
        EXPECT_EQ(e->bg.bg.frameH, 64 * 4);
        EXPECT_EQ(DlPrinter().only(UiTestList(), end, {"BG_COPY"}), "");
    });
}

TEST_F(UiEngine, ListOperationsKeepTheirOrder) {
    RunOnGameStack([&] {
        FontData* f = font(900);
        for (s32 id = 1; id <= 5; id++) text(id, f, "A", 0, 0);
        Ui_AddElement(ui(), kUiKindText, 1);
        Ui_AddElement(ui(), kUiKindText, 2);
        Ui_InsertElementBefore(ui(), kUiKindText, 2, 3);  // before the second node
        EXPECT_EQ(order(), (std::vector<s32>{1, 3, 2}));
        Ui_InsertElementBefore(ui(), kUiKindText, 1, 4);  // before the head
        Ui_InsertElementAfter(ui(), kUiKindText, 3, 5);
        EXPECT_EQ(order(), (std::vector<s32>{4, 1, 3, 5, 2}));
        // Element 2 is already at the tail. Pushing it makes a second node, so one element can
        // stand in the list twice.
        Ui_PushElementFront(ui(), kUiKindText, 2);
        Ui_RemoveElement(ui(), 3);
        EXPECT_EQ(order(), (std::vector<s32>{2, 4, 1, 5, 2}));
        // Ids that are not listed: insertions append, removal does nothing.
        Ui_InsertElementAfter(ui(), kUiKindText, 77, 3);
        Ui_InsertElementBefore(ui(), kUiKindText, 78, 3);
        Ui_RemoveElement(ui(), 79);
        EXPECT_EQ(order(), (std::vector<s32>{2, 4, 1, 5, 2, 3, 3}));
        // A (kind, id) that names nothing makes no node.
        s32 before = freeBytes();
        // The heap total is checked along with the order, because a node allocated before a failed
        // lookup would leak without showing in the list.
        Ui_AddElement(ui(), kUiKindText, 99);
        // Id 1 exists as a text, but the kind has to match too.
        Ui_AddElement(ui(), kUiKindSprite, 1);
        Ui_PushElementFront(ui(), 5, 1);
        Ui_InsertElementAfter(ui(), kUiKindBg, 1, 1);
        EXPECT_EQ(order(), (std::vector<s32>{2, 4, 1, 5, 2, 3, 3}));
        EXPECT_EQ(freeBytes(), before);
        Ui_ClearDrawList(ui());
        EXPECT_TRUE(order().empty());
        // Into an empty list, insertions go at the head.
        Ui_InsertElementAfter(ui(), kUiKindText, 4, 1);
        EXPECT_EQ(order(), (std::vector<s32>{1}));
    });
}

TEST_F(UiEngine, TwoPauseTogglesRestoreTheParkedListAndFreeWhatWasAdded) {
    RunOnGameStack([&] {
        FontData* f = font(900);
        for (s32 id = 1; id <= 3; id++) text(id, f, "A", 0, 0);
        Ui_AddElement(ui(), kUiKindText, 1);
        Ui_AddElement(ui(), kUiKindText, 2);
        UiNode* head = ui()->drawList;
        s32 before = freeBytes();
        Ui_TogglePauseHide(ui());
        EXPECT_EQ(ui()->hidden, 1);
        EXPECT_TRUE(order().empty());
        EXPECT_EQ(order(true), (std::vector<s32>{1, 2}));
        EXPECT_EQ(Ui_Draw(ui(), UiTestList(), UiTestListEnd()), UiTestList());  // nothing while hidden
        Ui_AddElement(ui(), kUiKindText, 3);  // the pause screen's own
        Ui_TogglePauseHide(ui());
        EXPECT_EQ(ui()->hidden, 0);
        // The same head pointer shows that the parked nodes themselves come back, not copies of
        // them.
        EXPECT_EQ(ui()->drawList.get(), head);
        EXPECT_EQ(order(), (std::vector<s32>{1, 2}));
        EXPECT_TRUE(order(true).empty());
        // The total was taken with two nodes listed, so equality means those two survived and the
        // node for text 3 was freed.
        EXPECT_EQ(freeBytes(), before);
    });
}

TEST_F(UiEngine, PositionsByKind) {
    RunOnGameStack([&] {
        text(5, font(900), "A", 0, 0);
        slot(500, 16, 8, kUiSpriteTexLoad);
        UiElemDesc d = elem(11, kUiKindSprite, 500);
        Ui_AddSprite(ui(), &d);
        // A text keeps 16-bit whole coordinates: 70000 - 65536 = 4464, and -2.5 loses its
        // fraction. The sprite below keeps its fractions.
        Ui_SetElementPos(ui(), kUiKindText, 5, 70000.9f, -2.5f);
        Vec3f p = Ui_GetElementPos(ui(), kUiKindText, 5);
        EXPECT_EQ(p.x, f32(s16(70000)));  // truncated to 16 bits
        EXPECT_EQ(p.y, -2.0f);
        Ui_SetElementPos(ui(), kUiKindSprite, 11, 1.5f, 2.5f);
        Ui_SetElementY(ui(), kUiKindSprite, 11, 9.25f);
        p = Ui_GetElementPos(ui(), kUiKindSprite, 11);
        EXPECT_EQ(p.x, 1.5f);
        EXPECT_EQ(p.y, 9.25f);
        Ui_SetElementPos(ui(), 5, 11, 3.0f, 3.0f);
        p = Ui_GetElementPos(ui(), 5, 11);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    });
}

TEST_F(UiEngine, DrawStopsBeforeAnElementThatDoesNotFit) {
    // One text of one glyph: set-up 10 + scissor 1 + 3 modes + combiner 2
    // (counted at its larger size) + 10 glyph commands + restore 2 = 28.
    struct Case {
        // 28 fits exactly and 27 is one short, which pins the comparison at its boundary. 12
        // equals the set-up and the restore alone (10 + 2), and 13 leaves a single command more.
        u32 room;
        bool drawn;
    } cases[] = {{28, true}, {27, false}, {13, false}, {12, false}};
    for (const Case& c : cases) {
        LogCapture log;
        RunOnGameStack([&] {
            // Zeroing the counts makes the text and font take entry 0 again in every case;
            // otherwise id 5 would exist several times.
            ui()->textCount = ui()->fontCount = 0;
            Ui_ClearDrawList(ui());
            Ui_StartMode(ui());
            text(5, font(900), "A", 0, 0);
            Ui_AddElement(ui(), kUiKindText, 5);
            Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestList() + c.room);
            EXPECT_LE(end, UiTestList() + c.room) << c.room;
            std::string rects = DlPrinter().only(UiTestList(), end, {"TEXRECT"});
            EXPECT_EQ(!rects.empty(), c.drawn) << c.room;
            // A second frame logs nothing more.
            Ui_Draw(ui(), UiTestList(), UiTestList() + c.room);
        });
        EXPECT_EQ(CountOf(log.text(), "ui: "), c.drawn ? 0u : 1u) << c.room;
    }
}

TEST_F(UiEngine, FreeAllReleasesEverythingAndZeroesTheCounts) {
    RunOnGameStack([&] {
        s32 before = freeBytes();
        slot(500, 16, 8, kUiSpriteTexLoad);
        UiElemDesc d = elem(11, kUiKindSprite, 500);
        Ui_AddSprite(ui(), &d);
        Ui_AddElement(ui(), kUiKindSprite, 11);
        // Hiding first moves the node to savedList, so Ui_EndMode has to free the parked list as
        // well as the live one.
        Ui_TogglePauseHide(ui());
        Ui_EndMode(ui());
        EXPECT_EQ(freeBytes(), before);
        EXPECT_EQ(ui()->spriteCount, 0);
        EXPECT_EQ(ui()->slotCount, 0);
        EXPECT_EQ(ui()->hidden, 0);
        EXPECT_EQ(ui()->drawList.get(), nullptr);
        EXPECT_EQ(ui()->savedList.get(), nullptr);
    });
}
