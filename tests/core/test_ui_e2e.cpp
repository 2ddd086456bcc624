// The test build of the program on the UI scene's cart: every mode's enter
// handler loads a texture list, fonts, texts, sprites and backgrounds from
// the cart, and the screenshot shows each where its records put it (the
// 320 x 240 screen drawn at 640 x 480: two window pixels per screen pixel).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/kit/program_run.h"
#include "tests/port/src/temp_folder.h"

TEST(UiEndToEnd, SceneShowsItsSpriteBackgroundsAndText) {
    TempFolder dir;
    ASSERT_TRUE(PlaceProgram(dir, GMOR_UI_E2E));
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_UI_E2E_CART, "GMOR_EXIT_AFTER=60", "GMOR_SHOT=60"});
    std::string log = ReadFile(dir / "Data/Logs/gmor.log");
    ASSERT_NE(rc, -1) << log;
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(log.find("ui: "), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;

    Bmp shot;
    ASSERT_TRUE(LoadBmp(dir / "shot_60.bmp", &shot)) << log;
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    const Px red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
        yellow{255, 255, 0, 255}, black{0, 0, 0, 255};
    struct Probe {
        int x, y;  // screen pixels (320 x 240)
        Px want;
        const char* what;
    } probes[] = {
        // The sprite: 16 x 16 centred on (80, 60) by its anchor.
        {80, 60, red, "sprite centre"},
        {73, 53, red, "sprite top-left corner"},
        {86, 66, red, "sprite bottom-right corner"},
        {70, 60, black, "left of the sprite"},
        {90, 60, black, "right of the sprite"},
        {80, 50, black, "above the sprite"},
        // The copied background: 32 x 32 from (200, 40).
        {216, 56, green, "copied background"},
        {201, 41, green, "copied background's corner"},
        {198, 56, black, "left of the copied background"},
        {216, 74, black, "below the copied background"},
        // The scaled background: 16 x 16 texels drawn 32 x 32 from (200, 150).
        {216, 166, blue, "scaled background"},
        {230, 180, blue, "scaled background's far corner"},
        {234, 166, black, "right of the scaled background"},
        // Glyph A at (40, 160), glyph B a line (8 pixels) lower at the same x.
        {44, 164, white, "glyph A"},
        {44, 172, yellow, "glyph B"},
        {52, 164, black, "no second glyph on A's line"},
        {160, 120, black, "the middle of the screen"},
        {300, 220, black, "the bottom right"},
    };
    for (const Probe& p : probes) {
        Px got = shot.at(2 * p.x + 1, 2 * p.y + 1);
        EXPECT_TRUE(Near(got, p.want)) << p.what << " at " << p.x << "," << p.y << ": " << Str(got);
    }
}
