// UI files from the cart: what each kind creates, how textures and fonts are
// shared, and the records that are refused (capacities, record sizes, game
// addresses outside RAM, texture fields out of range).
#include <gtest/gtest.h>

#include <cstring>

#include "game/core/ui_file.h"
#include "port/src/shadow.h"
#include "src/res.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"

namespace {
// These are resource ids, kFontTex included, not addresses. The Rec ids name the records that
// describe a font or texture, and the Tex and Bg ids name the texel data.
enum : s32 { kFile = 10, kFile2 = 11, kFontRec = 30, kTexRec = 40, kBgTexRec = 41, kSpriteTex = 500, kBgTex = 600, kFontTex = 900 };
constexpr u32 kWidths = kUiTestData, kMap = kUiTestData + 0x100;

CartUiFont FontRec(s32 id = kFontTex, u32 map = kMap) { return {id, map, kWidths, 8, 64, 0, 5, 0, 2}; }
// A text names its font twice: by the font's id, under which a loaded font is found again, and by
// the record to load when it is missing.
CartUiText TextRec(s32 id, u8 append = 1) { return {id, kFontTex, kFontRec, 10, 20, 0, append, 0, 0}; }
CartUiElem ElemRec(s32 id, s32 kind, s32 texId, s32 texRecord, u8 append = 1) {
    return {id, kind, texId, texRecord, 5.0f, 6.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, append, 0, 0, 0, 0, 0};
}
CartUiTex TexRec(s32 kind, s32 id, s32 w = 16, s32 h = 8, s32 siz = 2) { return {kind, id, w, h, 0, siz}; }
// Cuts the resource or pads it with zeros to exactly n bytes, for tests at the limits of a
// record's size.
CartBytes Sized(CartBytes b, size_t n) {
    b.resize(n, 0);
    return b;
}

class UiFiles : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        for (u32 i = 0; i < 60; i++) PlantBE8(kWidths + i, 6);
        for (u32 i = 0; i < 5; i++) PlantBE8(kMap + i, u8('A' + i));
        // Guards after the Ui object and after the two scratch records.
        for (u32 i = 0; i < 16; i++) PlantBE8(kUiEnd + i, 0xA5), PlantBE8(kScratchEnd + i, 0xA5);
    }
    static constexpr u32 kUiEnd = GameAddr::sUiObj + sizeof(Ui);
    static constexpr u32 kScratchEnd = GameAddr::gUiFontScratch + kUiScratchBytes;
    // The bytes after the Ui object and after the scratch records must still read 0xA5. A record
    // stored past an array at the object's end, or one larger than the scratch, would change them.
    static void ExpectGuards() {
        for (u32 i = 0; i < 16; i++) {
            EXPECT_EQ(Port_Rd8(reinterpret_cast<void*>(uintptr_t(kUiEnd + i))), 0xA5) << i;
            EXPECT_EQ(Port_Rd8(reinterpret_cast<void*>(uintptr_t(kScratchEnd + i))), 0xA5) << i;
        }
    }
    // The usual resources behind the files: the font and texture records,
    // texel data for the sprite, background and font textures.
    static std::vector<CartUiResource> With(std::vector<CartUiResource> files) {
        // The records carry texture id 0, so one record can serve elements with different
        // textures. Tests that need a different record under one of these ids build their own
        // resource list.
        files.push_back({kFontRec, Cart_UiFontRecord(FontRec())});
        files.push_back({kTexRec, Cart_UiTexRecord(TexRec(1, 0))});
        files.push_back({kBgTexRec, Cart_UiTexRecord(TexRec(2, 0, 64, 32))});
        files.push_back({kSpriteTex, Cart_UiSolidTexels(16, 8, 2, 0xFF0000FF)});
        files.push_back({kBgTex, Cart_UiSolidTexels(64, 32, 2, 0x00FF00FF)});
        files.push_back({kFontTex, Cart_UiSolidTexels(64, 8, 2, 0xFFFFFFFF)});
        return files;
    }
    std::vector<s32> order() {
        std::vector<s32> ids;
        for (UiNode* n = ui()->drawList; n; n = n->next) ids.push_back(n->elem->id);
        return ids;
    }
    // Reads the reference count in the cart's byte order through Port_Rd32. The id must name an
    // existing resource, since the result of Res_Find is used unchecked.
    static s32 refs(s32 id) { return s32(Port_Rd32(&Res_Find(id)->count)); }
    // Returns what was logged during the load. Ui_LoadResourceFile is expected to return 0 even
    // when it refuses records, so tests recognise a refusal by its "ui: " line and by the counts.
    std::string load(s32 id) {
        LogCapture log;
        RunOnGameStack([&] { EXPECT_EQ(Ui_LoadResourceFile(ui(), id), 0); });
        return log.text();
    }
};
}  // namespace

TEST_F(UiFiles, TextFileOfEightyBytesMakesTwoTextsAndLoadsTheirFontOnce) {
    // The texts have to be planted before Ui_Init, because the table is picked up there; text 102
    // then resolves to "CD" when the file is loaded.
    UiPlantTexts({{101, "AB"}, {102, "CD"}});
    UiPlantResources(With({{kFile, Sized(Cart_UiTextFile({TextRec(101), TextRec(102, 0)}), 80)}}));
    RunOnGameStack([&] { Ui_Init(ui()); });  // the text table as planted
    EXPECT_EQ(CountOf(load(kFile), "ui: "), 0u);
    ASSERT_EQ(ui()->textCount, 2);
    EXPECT_EQ(ui()->fontCount, 1);
    // The second text finds the font by its id and takes no further reference, so one release is
    // enough to free the texture.
    EXPECT_EQ(refs(kFontTex), 1);
    EXPECT_EQ(ui()->fonts[0].id, kFontTex);
    EXPECT_EQ(ui()->fonts[0].data.perRow, 64);
    EXPECT_EQ(ui()->texts[0].font.get(), &ui()->fonts[0].data);
    EXPECT_EQ(ui()->texts[1].font.get(), &ui()->fonts[0].data);
    EXPECT_STREQ(ui()->texts[1].text.get(), "CD");
    EXPECT_EQ(ui()->texts[0].x, 10);
    EXPECT_EQ(ui()->texts[0].y, 20);
    EXPECT_EQ(ui()->fonts[0].data.alpha, 255);
    EXPECT_EQ(order(), std::vector<s32>{101});  // only the first has its append byte
}

TEST_F(UiFiles, TextWithoutAPairHasNoTextAndDrawsNothing) {
    UiPlantTexts({{101, "AB"}});
    UiPlantResources(With({{kFile, Cart_UiTextFile({TextRec(103)})}}));
    RunOnGameStack([&] { Ui_Init(ui()); });
    load(kFile);
    ASSERT_EQ(ui()->textCount, 1);
    // Id 103 is not in the table. The text is still created and listed, and the draw below has to
    // cope with its null string.
    EXPECT_EQ(ui()->texts[0].text.get(), nullptr);
    RunOnGameStack([&] {
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        EXPECT_EQ(DlPrinter().only(UiTestList(), end, {"TEXRECT"}), "");
    });
}

TEST_F(UiFiles, SpritesOnOneTextureShareItsSlotAndOneReference) {
    UiPlantResources(With({{kFile, Cart_UiElemFile({ElemRec(1, 1, kSpriteTex, kTexRec), ElemRec(2, 1, kSpriteTex, kTexRec),
                                                    ElemRec(3, 2, kBgTex, kBgTexRec), ElemRec(4, 7, kBgTex, kBgTexRec)})}}));
    EXPECT_EQ(CountOf(load(kFile), "ui: "), 0u);
    EXPECT_EQ(ui()->spriteCount, 2);
    EXPECT_EQ(ui()->bgCount, 1);
    // Two slots serve the three created elements: both sprites use the first and the background
    // the second. The element of kind 7 takes none, although it names a texture.
    EXPECT_EQ(ui()->slotCount, 2);
    EXPECT_EQ(refs(kSpriteTex), 1);
    EXPECT_EQ(ui()->sprites[0].tex.get(), ui()->sprites[1].tex.get());
    // The record's id 0 means the element's texture id.
    EXPECT_EQ(ui()->slots[0].id, kSpriteTex);
    EXPECT_EQ(ui()->slots[0].img.load, s32(kUiSpriteTexLoad));
    EXPECT_EQ(ui()->slots[1].img.load, s32(kUiBgTexLoad));
    // The size comes from the texture record's width of 16 at the element's scale of 1.
    EXPECT_EQ(ui()->sprites[0].sizeX, 16.0f);
    EXPECT_EQ(ui()->sprites[0].sprite->mode, 3);
    EXPECT_EQ(ui()->bgs[0].width, 64);
    // Another kind creates nothing and appends nothing.
    EXPECT_EQ(order(), (std::vector<s32>{1, 2, 3}));
    RunOnGameStack([&] { Ui_EndMode(ui()); });
    // Ending the mode gives back the slot's single reference. The resource entry itself remains,
    // so its count can still be read as 0.
    EXPECT_EQ(Port_Rd32(&Res_Find(kSpriteTex)->count), 0u);
}

TEST_F(UiFiles, TextureListAfterElementsOverwritesFromSlotZeroWhileTheCountGrows) {
    UiPlantResources(With({{kFile, Cart_UiElemFile({ElemRec(1, 1, kSpriteTex, kTexRec), ElemRec(3, 2, kBgTex, kBgTexRec)})},
                           {kFile2, Cart_UiTexFile({TexRec(2, kBgTex, 64, 32), TexRec(9, 777)})}}));
    load(kFile);
    load(kFile2);
    // The two elements made two slots, and the list adds its two records to the count although it
    // writes over slots 0 and 1: 2 + 2 = 4.
    EXPECT_EQ(ui()->slotCount, 4);
    EXPECT_EQ(ui()->slots[0].id, kBgTex);
    EXPECT_EQ(ui()->slots[0].img.load, s32(kUiBgTexLoad));
    EXPECT_EQ(ui()->slots[0].img.width, 64);
    // Texture kind 9 (as a refused record): the image is left as it was, the id is taken.
    EXPECT_EQ(ui()->slots[1].id, 777);
    // Slot 1 held the background made by the first file, so its load type survives while its id
    // changes to 777.
    EXPECT_EQ(ui()->slots[1].img.load, s32(kUiBgTexLoad));
}

// A screen swaps the picture of a slot and releases the old one: every
// background and sprite made on that slot draws the new image, those on
// other slots keep theirs.
TEST_F(UiFiles, ASlotsNewImageIsWhatEveryElementMadeOnItDraws) {
    enum : s32 { kNewSprite = 501, kNewBg = 601, kOtherBg = 602 };
    UiPlantResources(With({{kFile, Cart_UiElemFile({ElemRec(1, 1, kSpriteTex, kTexRec), ElemRec(3, 2, kBgTex, kBgTexRec),
                                                    ElemRec(4, 2, kBgTex, kBgTexRec), ElemRec(5, 2, kOtherBg, kBgTexRec)})},
                           {kNewSprite, Cart_UiSolidTexels(16, 8, 2, 0x0000FFFF)},
                           {kNewBg, Cart_UiSolidTexels(64, 32, 2, 0xFF00FFFF)},
                           {kOtherBg, Cart_UiSolidTexels(64, 32, 2, 0x00FFFFFF)}}));
    load(kFile);
    ASSERT_EQ(ui()->bgCount, 3);
    ASSERT_EQ(ui()->spriteCount, 1);
    u32 newSprite = 0, newBg = 0, other = 0;
    RunOnGameStack([&] {
        newSprite = GamePtr<void>::toAddr(Res_Get(kNewSprite));
        newBg = GamePtr<void>::toAddr(Res_Get(kNewBg));
        // This reference is taken just to learn the address and is given back on the next line.
        // The other two stay with the slots that receive the new images.
        other = GamePtr<void>::toAddr(Res_Get(kOtherBg));
        Res_Release(kOtherBg);
        TexSlot* bgSlot = Ui_FindTexSlot(ui(), kBgTex);
        TexSlot* spriteSlot = Ui_FindTexSlot(ui(), kSpriteTex);
        // A failed assertion here leaves the lambda only, and the checks after it still run.
        ASSERT_TRUE(bgSlot && spriteSlot);
        // The new images go in before the old resources are released, so that no element is left
        // pointing at a released picture.
        Ui_SetSlotImage(ui(), bgSlot, GamePtr<void>::fromAddr(newBg));
        Ui_SetSlotImage(ui(), spriteSlot, GamePtr<void>::fromAddr(newSprite));
        Res_Release(kBgTex);
        Res_Release(kSpriteTex);
    });
    EXPECT_EQ(ui()->bgs[0].bg.bg.imagePtr, newBg);
    // Elements 3 and 4 were made on the same slot, so changing just the first match would leave
    // this one on the old image.
    EXPECT_EQ(ui()->bgs[1].bg.bg.imagePtr, newBg) << "the second background on the slot";
    EXPECT_EQ(ui()->bgs[2].bg.bg.imagePtr, other) << "another slot's background";
    const uObjTxtr* load = ui()->sprites[0].sprite->txtr;
    // The sprite's load block holds the address twice. If flag kept the old value, the renderer
    // would take the texture for one already loaded and go on drawing the old picture.
    EXPECT_EQ(load->image, newSprite);
    EXPECT_EQ(load->flag, newSprite) << "the renderer's key of the loaded texture";
    EXPECT_EQ(load->type, kUiSpriteTexLoad);
    EXPECT_EQ(Ui_FindTexSlot(ui(), kNewBg), nullptr) << "the slot keeps the id its owner gives it";
}

TEST_F(UiFiles, FontFileAddsOnlyMissingFonts) {
    UiPlantResources(With({{kFile, Cart_UiFontFile({FontRec(kFontTex), FontRec(kFontTex), FontRec(kSpriteTex)})}}));
    load(kFile);
    // Three records with two distinct ids make two fonts; the repeated id is skipped without
    // another reference.
    EXPECT_EQ(ui()->fontCount, 2);
    EXPECT_EQ(refs(kFontTex), 1);
}

TEST_F(UiFiles, RecordsPastACapacityAreRefusedWithOneLine) {
    struct Case {
        const char* what;
        CartBytes file;
        // A pointer to the counter lets one loop check five different arrays.
        s16 Ui::*count;
        s16 capacity;
    };
    std::vector<CartUiElem> sprites, bgs;
    std::vector<CartUiText> texts;
    std::vector<CartUiFont> fonts;
    std::vector<CartUiTex> texs;
    for (s32 i = 0; i < 25; i++) sprites.push_back(ElemRec(i + 1, 1, kSpriteTex, kTexRec));
    for (s32 i = 0; i < 181; i++) bgs.push_back(ElemRec(i + 1, 2, kBgTex, kBgTexRec));
    for (s32 i = 0; i < 71; i++) texts.push_back(TextRec(i + 1));
    // The ids must differ, as a repeated font is shared and would never fill the array. The
    // texture list below can repeat one id, because each of its records takes a slot.
    for (s32 i = 0; i < 16; i++) fonts.push_back(FontRec(2000 + i));
    for (s32 i = 0; i < 181; i++) texs.push_back(TexRec(1, kSpriteTex));
    Case cases[] = {
        {"sprites", Cart_UiElemFile(sprites), &Ui::spriteCount, kUiSprites},
        {"backgrounds", Cart_UiElemFile(bgs), &Ui::bgCount, kUiBgs},
        {"texts", Cart_UiTextFile(texts), &Ui::textCount, kUiTexts},
        {"fonts", Cart_UiFontFile(fonts), &Ui::fontCount, kUiFonts},
        {"textures", Cart_UiTexFile(texs), &Ui::slotCount, kUiTexSlots},
    };
    for (Case& c : cases) {
        UiPlantResources(With({{kFile, c.file}}));
        // The counts must start from zero for each kind, or the entries of the previous case would
        // use up room.
        RunOnGameStack([&] { Ui_StartMode(ui()); });
        std::string log = load(kFile);
        EXPECT_EQ(ui()->*c.count, c.capacity) << c.what;
        EXPECT_EQ(CountOf(log, "ui: "), 1u) << c.what << log;
        // The line has to name the array that was full, and it appears once.
        EXPECT_EQ(CountOf(log, c.what), 1u) << c.what << log;
        ExpectGuards();
        RunOnGameStack([&] { Ui_EndMode(ui()); });
    }
    // Exactly at each capacity: nothing refused.
    sprites.pop_back();
    // With one record dropped, 24 sprites fill the array exactly, so the limit is tested from both
    // sides.
    UiPlantResources(With({{kFile, Cart_UiElemFile(sprites)}}));
    RunOnGameStack([&] { Ui_StartMode(ui()); });
    EXPECT_EQ(CountOf(load(kFile), "ui: "), 0u);
    EXPECT_EQ(ui()->spriteCount, kUiSprites);
}

TEST_F(UiFiles, RecordsLoadedByIdMustBeTheirSizeAndFitTheirRoom) {
    struct Case {
        s32 kind;  // 1: sprite texture record into the scratch, 2: background's block, 0: font record
        // A texture record needs at least 28 bytes and a font record 40. Those read into the
        // scratch may have up to 64, so 65 is one byte too many; the background's record gets a
        // block of its own and is taken at 200.
        size_t bytes;
        bool taken;
    } cases[] = {
        {1, 27, false}, {1, 28, true}, {1, 64, true}, {1, 65, false},
        {2, 27, false}, {2, 28, true}, {2, 200, true},
        {0, 39, false}, {0, 40, true}, {0, 64, true}, {0, 65, false},
    };
    for (const Case& c : cases) {
        CartBytes file;
        std::vector<CartUiResource> res;
        if (c.kind == 0) {
            file = Cart_UiTextFile({TextRec(101)});
            res.push_back({kFontRec, Sized(Cart_UiFontRecord(FontRec()), c.bytes)});
        } else {
            file = Cart_UiElemFile({ElemRec(1, c.kind, kSpriteTex, kTexRec)});
            res.push_back({kTexRec, Sized(Cart_UiTexRecord(TexRec(c.kind, 0)), c.bytes)});
        }
        res.push_back({kFile, file});
        res.push_back({kSpriteTex, Cart_UiSolidTexels(16, 8, 2, 0xFF0000FF)});
        res.push_back({kFontTex, Cart_UiSolidTexels(64, 8, 2, 0xFFFFFFFF)});
        UiPlantResources(res);
        RunOnGameStack([&] { Ui_StartMode(ui()); });
        std::string log = load(kFile);
        if (c.kind == 0) {
            EXPECT_EQ(ui()->fontCount, c.taken ? 1 : 0) << c.bytes;
            // Refusing the font record does not refuse the text that asked for it.
            EXPECT_EQ(ui()->textCount, 1);  // the text exists, without a font
        } else {
            EXPECT_EQ(ui()->spriteCount + ui()->bgCount, c.taken ? 1 : 0) << c.kind << " " << c.bytes;
        }
        EXPECT_EQ(CountOf(log, "ui: "), c.taken ? 0u : 1u) << c.kind << " " << c.bytes << log;
        ExpectGuards();
        RunOnGameStack([&] { Ui_EndMode(ui()); });
    }
}

TEST_F(UiFiles, AddressesOutsideRamAndFieldsOutOfRangeAreRefused) {
    struct Case {
        const char* what;
        std::vector<CartUiResource> res;
        // Refused texture records still raise slotCount, so for texture lists the count proves
        // nothing and the image pointer is checked instead.
        s16 Ui::*count;  // null: whether texture slot 0 got an image
        s16 want;
    };
    CartUiFont farMap = FontRec(kFontTex, 0x90000000u);
    // 0x8080FFFF - 4 = 0x8080FFFB, and the five map bytes end on 0x8080FFFF, the last byte of RAM.
    // This is the accepted side of the limit.
    CartUiFont lastMapByte = FontRec(kFontTex, 0x8080FFFFu - 4);  // five bytes up to the end of RAM
    CartUiFont badFmt = FontRec();
    badFmt.fmt = 5;
    CartUiFont nearWidths = FontRec();
    // Just 49 bytes remain before 0x80810000, enough for glyphs 0 to 48. The font has five
    // characters of its own, but the range check must include glyph 49, which stands in for
    // missing ones.
    nearWidths.widths = 0x80810000u - 49;  // one byte short of the fallback glyph's width
    Case cases[] = {
        {"map outside RAM", {{kFile, Cart_UiFontFile({farMap})}}, &Ui::fontCount, 0},
        {"map ends at RAM's end", {{kFile, Cart_UiFontFile({lastMapByte})}}, &Ui::fontCount, 1},
        {"widths short of glyph 49", {{kFile, Cart_UiFontFile({nearWidths})}}, &Ui::fontCount, 0},
        {"font format 5", {{kFile, Cart_UiFontFile({badFmt})}}, &Ui::fontCount, 0},
        {"siz 7", {{kFile, Cart_UiTexFile({TexRec(1, kSpriteTex, 16, 8, 7)})}}, nullptr, 0},
        {"width 0", {{kFile, Cart_UiTexFile({TexRec(1, kSpriteTex, 0, 8)})}}, nullptr, 0},
        {"width 1023", {{kFile, Cart_UiTexFile({TexRec(1, kSpriteTex, 1023, 1)})}}, nullptr, 1},
        {"height 1024", {{kFile, Cart_UiTexFile({TexRec(1, kSpriteTex, 1, 1024)})}}, nullptr, 0},
        {"sprite record siz 7",
         {{kFile, Cart_UiElemFile({ElemRec(1, 1, kSpriteTex, kTexRec)})}, {kTexRec, Cart_UiTexRecord(TexRec(1, 0, 16, 8, 7))}},
         &Ui::spriteCount, 0},
    };
    for (Case& c : cases) {
        c.res.push_back({kSpriteTex, Cart_UiSolidTexels(16, 8, 2, 0xFF0000FF)});
        c.res.push_back({kFontTex, Cart_UiSolidTexels(64, 8, 2, 0xFFFFFFFF)});
        UiPlantResources(c.res);
        RunOnGameStack([&] { Ui_StartMode(ui()); });
        std::string log = load(kFile);
        s16 got = c.count ? ui()->*c.count : s16(ui()->slots[0].img.image.get() != nullptr);
        EXPECT_EQ(got, c.want) << c.what;
        // want also says whether the record is accepted, so a refused one must log exactly one
        // line.
        EXPECT_EQ(CountOf(log, "ui: "), c.want ? 0u : 1u) << c.what << log;
        ExpectGuards();
        // Slot 0 must be empty again before the next case: the texture of width 1023 leaves an
        // image there, and the case after it expects none.
        RunOnGameStack([&] { Ui_EndMode(ui()); });
    }
}

TEST_F(UiFiles, TextOutsideRamIsNotTaken) {
    // A table entry is a pair of big-endian words, the text's id and then the address of its
    // string. The pair is written directly so that the address can lie outside RAM.
    PlantBE32(GameAddr::kUiTextTable, 101);
    PlantBE32(GameAddr::kUiTextTable + 4, 0x90000000u);
    UiPlantResources(With({{kFile, Cart_UiTextFile({TextRec(101)})}}));
    RunOnGameStack([&] { Ui_Init(ui()); });
    EXPECT_EQ(CountOf(load(kFile), "ui: "), 1u);
    EXPECT_EQ(ui()->texts[0].text.get(), nullptr);
}

TEST_F(UiFiles, SizeZeroAndOtherKindsCreateNothing) {
    CartBytes other = Cart_UiTextFile({TextRec(101)});
    other[1] = 0x00;  // kind 0x0300
    UiPlantResources(With({{kFile, other}, {kFile2, Sized(Cart_UiTextFile({TextRec(101)}), 35)}}));
    load(kFile);
    load(kFile2);  // smaller than one record
    // Nothing was planted under this id; the load still returns 0 and leaves the arrays alone.
    load(12345);   // no such resource: size 0
    EXPECT_EQ(ui()->textCount, 0);
    EXPECT_EQ(ui()->fontCount, 0);
}

TEST_F(UiFiles, TextRecordOfAnotherKindStillMakesAText) {
    CartBytes file = Cart_UiTextFile({TextRec(101), TextRec(102)});
    file[0x08 + 3] = 2;  // the first record says "background"
    UiPlantTexts({{101, "AB"}, {102, "CD"}});
    UiPlantResources(With({{kFile, file}}));
    RunOnGameStack([&] { Ui_Init(ui()); });
    load(kFile);
    ASSERT_EQ(ui()->textCount, 2);
    EXPECT_EQ(ui()->texts[0].head.kind, kUiKindText);
    RunOnGameStack([&] {
        Gfx* end = Ui_Draw(ui(), UiTestList(), UiTestListEnd());
        // "AB" and "CD" give two rectangles each. Printed TEXRECT lines have equal length, so
        // comparing the size with four lines counts them without fixing their positions.
        EXPECT_EQ(DlPrinter().only(UiTestList(), end, {"TEXRECT"}).size(), 4 * std::string("TEXRECT E4000000 00000000\n").size());
    });
    EXPECT_STREQ(ui()->texts[1].text.get(), "CD");
}
