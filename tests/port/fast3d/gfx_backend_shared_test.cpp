// What both backends share: the screenshot file (top row first and opaque,
// whatever the image's alpha) and the counter's text.
#include <gtest/gtest.h>

#include <string>

#include "port/fast3d/gfx_backend_shared.h"
#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

TEST(GfxScreenshot, TheFileIsTopRowFirstAndOpaque) {
    TempFolder dir;
    // Bottom row first: red and green (alpha 0 and 128) under blue and
    // white (alpha 255 and 1).
    const u8 px[16] = {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 1};
    const std::string path = dir / "shot.bmp";
    gfx_write_screenshot(path.c_str(), px, 2, 2, "GL: ");
    Bmp bmp;
    ASSERT_TRUE(LoadBmp(path, &bmp));
    ASSERT_EQ(bmp.w, 2);
    ASSERT_EQ(bmp.h, 2);
    const Px want[4] = {{0, 0, 255, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}};
    for (int i = 0; i < 4; i++) {
        Px got = bmp.at(i % 2, i / 2);
        EXPECT_TRUE(Near(got, want[i], 0) && got.a == 255) << i << ": " << Str(got);
    }
}

TEST(GfxScreenshot, AFileThatCannotBeWrittenIsLogged) {
    TempFolder dir;
    const u8 px[4] = {1, 2, 3, 4};
    const std::string path = dir / "no/such/folder/shot.bmp";
    LogCapture log;
    gfx_write_screenshot(path.c_str(), px, 1, 1, "SDL_gpu: ");
    std::string text = log.text();
    EXPECT_NE(text.find("SDL_gpu: screenshot " + path + " not written: "), std::string::npos) << text;
}

TEST(GfxCounter, DigitsOfTheValueANegativeOneShowsAsZero) {
    struct Case {
        int value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {60, "60"}, {1234, "1234"}, {-4, "0"}};
    for (const Case& c : cases) {
        char d[16];
        int n = gfx_counter_digits(c.value, d);
        EXPECT_EQ(std::string(d, size_t(n)), c.text) << c.value;
    }
    // Outside the glyph, or no digit: nothing lit.
    EXPECT_TRUE(gfx_counter_lit('8', 0, 0));
    EXPECT_TRUE(gfx_counter_lit('8', 4, 2));
    for (int rc : {-1, 5}) EXPECT_FALSE(gfx_counter_lit('8', rc, 0)) << rc;
    for (int rc : {-1, 3}) EXPECT_FALSE(gfx_counter_lit('8', 0, rc)) << rc;
    EXPECT_FALSE(gfx_counter_lit('-', 0, 0));
}

}  // namespace
