#include <gtest/gtest.h>

#include <vector>

#include "game/core/debug.h"
#include "game/core/gfxtask.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"

namespace {
constexpr u32 kPage = 0x80380000u, kValues = 0x80381000u, kList = 0x80382000u;
constexpr u32 kFont = 0x80383000u, kWidths = 0x80384000u, kIndex = 0x80384100u;
constexpr u32 kImages = 0x80385000u, kFb = 0x80400000u;

class DebugTest : public GameMemory {};
}  // namespace

TEST_F(DebugTest, APageHoldsTwentyItemsAndIgnoresTheRest) {
    DebugMenuPage* p = static_cast<DebugMenuPage*>(At(kPage));
    RunOnGameStack([&] {
        DebugMenu_Init(p);
        for (s32 i = 0; i < 21; i++)
            DebugMenu_AddInt(p, 0x100 + u32(i), static_cast<s32*>(At(kValues + 4 * u32(i))), 0, 9, 0);
        DebugMenu_AddSubmenu(p, 1, p);
        DebugMenu_AddFloat(p, 2, static_cast<f32*>(At(kValues)), 0.5f);
    });
    EXPECT_EQ(Port_Rd32(&p->count), 20u);
    EXPECT_EQ(Port_Rd32(&p->items[19].label), 0x113u);
    EXPECT_EQ(Port_Rd32(&p->items[19].kind), 0u);
    EXPECT_EQ(Port_Rd32(&p->items[19].w16), 9u);
}

TEST_F(DebugTest, MenuStackPushesPopsAndStopsAtTheRoot) {
    DebugMenuPage* root = static_cast<DebugMenuPage*>(At(kPage));
    DebugMenuPage* sub = root + 1;
    u32 after[4] = {};
    RunOnGameStack([&] {
        DebugMenu_Reset(root);
        DebugMenu_Push(sub);
        after[0] = GamePtr<void>::toAddr(DebugMenu_GetCurrent());
        DebugMenu_Pop();
        after[1] = GamePtr<void>::toAddr(DebugMenu_GetCurrent());
        DebugMenu_Pop();  // already at the root: stays
        after[2] = u32(sDebugMenuDepth);
    });
    EXPECT_EQ(after[0], u32(uintptr_t(sub)));
    EXPECT_EQ(after[1], kPage);
    EXPECT_EQ(after[2], 0u);
}

TEST_F(DebugTest, DrawStringSwitchesPaletteAndAdvancesByTheWidthTable) {
    for (u32 c = 0; c < 96; c++) {
        PlantBE8(kWidths + c, 6);
        PlantBE8(kIndex + c, u8(c));
    }
    DebugFont* f = static_cast<DebugFont*>(At(kFont));
    Gfx* end = nullptr;
    RunOnGameStack([&] {
        Font_Init(f, 8, 8, kIndex, kWidths, kImages, 0);
        end = Font_DrawString(f, 0, 0, "A\x01\x05" "B \nC\x02", static_cast<Gfx*>(At(kList)));
    });
    auto cmd = [](u32 i) { return std::vector<u32>{Rd32(kList + 8 * i), Rd32(kList + 8 * i + 4)}; };
    constexpr u32 kFixed = 13, kGlyph = 10;
    EXPECT_EQ(u32(uintptr_t(end)), kList + 8 * (kFixed + 3 * kGlyph)) << "three glyphs drawn";
    // A: palette 0, at 0..8; image of glyph 33 (4 bytes a row, 8 rows).
    EXPECT_EQ(cmd(kFixed), (std::vector<u32>{0xFD480003, kImages + 32 * 33}));
    EXPECT_EQ(cmd(kFixed + 5), (std::vector<u32>{0xF5400200, 0x00000000}));
    EXPECT_EQ(cmd(kFixed + 7), (std::vector<u32>{0xE4020020, 0x00000000}));
    // B: palette 5, at x 6.
    EXPECT_EQ(cmd(kFixed + kGlyph + 5), (std::vector<u32>{0xF5400200, 0x00500000}));
    EXPECT_EQ(cmd(kFixed + kGlyph + 7), (std::vector<u32>{0xE4038020, 0x00018000}));
    // C: the new line returns to x 0 and moves down 9.
    EXPECT_EQ(cmd(kFixed + 2 * kGlyph + 7), (std::vector<u32>{0xE4020044, 0x00000024}));
}

TEST_F(DebugTest, LoadTlutOnlyWithAPalette) {
    DebugFont* f = static_cast<DebugFont*>(At(kFont));
    Gfx* none = nullptr;
    Gfx* with = nullptr;
    RunOnGameStack([&] {
        Font_Init(f, 8, 8, kIndex, kWidths, kImages, 0);
        none = Gfx_LoadTlut(f, static_cast<Gfx*>(At(kList)));
        f->palette = 0x800B0B80;
        with = Gfx_LoadTlut(f, static_cast<Gfx*>(At(kList)));
    });
    EXPECT_EQ(u32(uintptr_t(none)), kList);
    EXPECT_EQ(u32(uintptr_t(with)), kList + 8 * 8);
    EXPECT_EQ(Rd32(kList + 16), 0xFD100000u);
    EXPECT_EQ(Rd32(kList + 20), 0x800B0B80u);
    EXPECT_EQ(Rd32(kList + 48), 0xF0000000u);
    EXPECT_EQ(Rd32(kList + 52), 0x0703C000u);
}

TEST_F(DebugTest, BlitStringCopiesGlyphLinesAndASpaceOnlyAdvances) {
    // Glyphs 0 ('!') and 48 ('Q', the second sheet row): 16 bytes of 0xA1 / 0xB2 per line.
    for (u32 line = 0; line < 11; line++) {
        for (u32 b = 0; b < 16; b++) {
            PlantBE8(GameAddr::kBlitFontSheet + line * 752 + b, 0xA1);
            PlantBE8(GameAddr::kBlitFontSheet + 11 * 752 + line * 752 + 16 + b, 0xB2);
        }
    }
    ViConfig* c = static_cast<ViConfig*>(At(kPage));
    Task* t = static_cast<Task*>(At(kPage + 0x200));
    PlantVideoAndTimerTables();
    RunOnGameStack([&] {
        Video_SetMode(c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
        Fb_InitContext(t, 0, c, At(kFb), nullptr);
        Font_BlitString(t, 0, 0, "! Q");
    });
    auto px = [](u32 x, u32 y) { return Port_Rd8(At(kFb + 640 * y + 2 * x)); };
    EXPECT_EQ(px(0, 0), 0xA1);
    EXPECT_EQ(px(7, 10), 0xA1);
    EXPECT_EQ(px(0, 11), 0x00) << "a glyph is 11 lines";
    EXPECT_EQ(px(8, 0), 0x00) << "the space copied something";
    EXPECT_EQ(px(16, 0), 0xB2) << "the space did not advance 8 pixels";
    EXPECT_EQ(px(23, 10), 0xB2);
}
