// Ui_Draw of a HUD-sized list: 24 sprites, 4 backgrounds (one a full-screen
// 32-bit picture drawn as tiles), 10 texts of 12 characters.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/core/ui_file.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/libc/math_tables.h"

namespace {
constexpr u32 kWidths = kUiTestData, kMap = kUiTestData + 0x100, kText = kUiTestData + 0x400;

// Builds the scene once, outside the timing. The returned pointer stays good after the function
// ends because the Ui sits at a fixed game address, not on the game stack that the lambda ran on.
Ui* HudScene() {
    GameMemoryReset();
    GameHeapReset();
    PlantMathTables();
    PlantBEDouble(GameAddr::kBgUnitScale, 1.0);
    for (u32 i = 0; i < 64; i++) PlantBE8(kWidths + i, 7);
    // Entry i holds the character '0' + i, so 40 entries run from '0' to 'W' and take in the
    // digits and capitals of the text; the space has no entry.
    for (u32 i = 0; i < 40; i++) PlantBE8(kMap + i, u8('0' + i));
    PlantBEString(kText, "SCORE 012345");
    Ui* ui = reinterpret_cast<Ui*>(uintptr_t(GameAddr::sUiObj));
    RunOnGameStack([&] {
        // Runs before any slot, font or text is added, since those below are appended at the
        // counts held in the Ui.
        Ui_StartMode(ui);
        // Textures: a sprite picture, three small backgrounds, a full-screen one.
        auto slot = [&](s32 id, s32 siz, s32 w, s32 h, u32 load) {
            TexSlot* s = &ui->slots[ui->slotCount++];
            s->id = id;
            Tex_Init(&s->img, reinterpret_cast<void*>(uintptr_t(0x80400000u)), 0, siz, w, h, s32(load));
        };
        slot(500, 2, 32, 32, kUiSpriteTexLoad);
        slot(600, 2, 64, 32, kUiBgTexLoad);
        slot(601, 3, 320, 240, kUiBgTexLoad);
        UiElemDesc d;
        memset(&d, 0, sizeof d);
        d.scaleX = d.scaleY = 1.0f;
        d.anchorX = d.anchorY = 0.5f;
        // Ids 1 to 24 stand at x 20 to 296 in steps of 12. Odd entries are rotated, so the run has
        // 12 upright and 12 turned sprites.
        for (s32 i = 0; i < 24; i++) {
            d.id = 1 + i, d.elemKind = 1, d.texId = 500;
            d.x = f32(20 + 12 * i), d.y = 200.0f;
            d.rotation = i % 2 ? 0.3f : 0.0f;
            Ui_AddSprite(ui, &d);
            Ui_AddElement(ui, kUiKindSprite, d.id);
        }
        // The descriptor is reused, and the last sprite (i = 23) left a rotation of 0.3 and
        // centred anchors in it; without this reset the backgrounds would inherit both.
        d.anchorX = d.anchorY = 0.0f;
        d.rotation = 0.0f;
        for (s32 i = 0; i < 4; i++) {
            // Entry 0 is the 320 x 240 picture at the origin. Entries 1 to 3 are small ones at x
            // 80, 150 and 220, the last at twice its size, so scaled and unscaled drawing are both
            // timed.
            d.id = 100 + i, d.elemKind = 2, d.texId = i == 0 ? 601 : 600;
            d.x = i == 0 ? 0.0f : f32(10 + 70 * i), d.y = i == 0 ? 0.0f : 10.0f;
            d.scaleX = d.scaleY = i == 3 ? 2.0f : 1.0f;
            Ui_AddSpriteElement(ui, &d);
            Ui_AddElement(ui, kUiKindBg, d.id);
        }
        Font* f = &ui->fonts[ui->fontCount++];
        f->id = 900;
        f->data.widths = GamePtr<u8>::fromAddr(kWidths);
        f->data.map = GamePtr<u8>::fromAddr(kMap);
        f->data.height = 8, f->data.siz = 2, f->data.perRow = 256, f->data.numChars = 40;
        f->data.tex = GamePtr<u8>::fromAddr(0x80410000u);
        for (s32 i = 0; i < 10; i++) {
            UiText* t = &ui->texts[ui->textCount++];
            t->head.id = 200 + i;
            t->font = &f->data;
            t->text = GamePtr<const char>::fromAddr(kText);
            t->x = 10, t->y = s16(20 + 10 * i);
            Ui_AddElement(ui, kUiKindText, t->head.id);
        }
    });
    return ui;
}

void BM_UiDrawHud(benchmark::State& state) {
    Ui* ui = HudScene();
    u32 commands = 0;
    RunOnGameStack([&] {
        for (auto _ : state) {
            Gfx* end = Ui_Draw(ui, UiTestList(), UiTestListEnd());
            // Overwritten on each pass, so the value left after the loop is the last list's
            // length; the item count below multiplies it by the iterations.
            commands = u32(end - UiTestList());
            benchmark::DoNotOptimize(end);
        }
    });
    state.counters["commands"] = commands;
    state.SetItemsProcessed(state.iterations() * commands);
}
BENCHMARK(BM_UiDrawHud)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
