// The car select's test build, started as a player would: the developer
// start opens mode 24 directly for one player and for four, and the
// screenshot shows the screen's own full-screen colour at a probe pixel
// (a corner nothing else covers); the previews are made without a fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_track_car_menus.h"

namespace {

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba) {
    auto ch = [&](int shift) {
        int v = int(rgba >> shift & 0xFF) >> 3;
        return u8(v << 3 | v >> 2);
    };
    return Px{ch(24), ch(16), ch(8), 255};
}

TEST(CarSelectEndToEnd, TheCarSelectOpensInItsOwnColourForOneAndFourPlayers) {
    const CartTrackCarMenus d;
    struct Case {
        const char* boot;
        u32 colour;
    };
    const Case cases[] = {
        {"GMOR_BOOT=menu=24,players=1,type=1,car=5", d.carSelectColour[0]},
        {"GMOR_BOOT=menu=24,players=4,type=3,sub=0,track=0", d.carSelectColour[3]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boot);
        TempFolder dir;
        ASSERT_TRUE(PlaceProgram(dir, GMOR_CAR_SELECT_E2E));
        int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_CAR_SELECT_E2E_CART, c.boot, "GMOR_EXIT_AFTER=40",
                                        "GMOR_SHOT=30"});
        std::string log = ReadFile(dir / "Data/Logs/gmor.log");
        ASSERT_NE(rc, -1) << log;
        EXPECT_EQ(rc, 0) << log;
        EXPECT_NE(log.find("devboot: menu mode 24"), std::string::npos) << log;
        EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
        EXPECT_EQ(log.find("menus: "), std::string::npos) << log;
        Bmp shot;
        ASSERT_TRUE(LoadBmp(dir / "shot_30.bmp", &shot)) << log;
        Px probe = shot.at(2 * 4 + 1, 2 * 4 + 1);
        EXPECT_TRUE(Near(probe, Shown(c.colour), 8)) << Str(probe) << " want " << Str(Shown(c.colour));
    }
}

}  // namespace
