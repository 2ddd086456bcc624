// The frame lock of the program's test builds (tests/kit/frame_lock.cpp)
// seen from outside: the demo program with every game frame slowed to three
// fields, as on a machine that cannot keep the game's pace, shows each
// start-up logo for its own time in frames shown, as at full pace. Unlocked,
// the game's pacer would count three frames for each and the logos would
// pass in a third of the frames.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/frontend.h"

namespace {
// 50 ms: three fields a frame at the game's 60.
constexpr char kSlowed[] = "GMOR_FRAME_DELAY=50";
// The N64 logo's 4 s are 240 frames from power-on; the publisher's logo
// follows once the N64 logo has faded out (some 50 frames).
constexpr int kN64LogoUntil = 225, kPublisherAt = 300;
constexpr int kLast = kPublisherAt + 10;

TEST(FrameLock, AGameSlowedToThreeFieldsAFrameShowsEachLogoForItsFrames) {
    Played run;
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {kSlowed, "GMOR_GFXLOG=1"}, "[game]\nskip_intros = 0\n[saves]\npak_screens = 0\n", "",
                kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t(kPublisherAt / kStep)) << run.log;
    // The game's own pacer saw every frame take three fields or more.
    EXPECT_NE(run.log.find("game frames took 1 field: 0, 2: 0, 3 or more: 120"), std::string::npos) << run.log;
    std::string seen;  // N: the N64 logo, P: the publisher's, .: neither
    for (const Bmp& b : run.shots)
        seen += Logo(b, kCartLogoN64Colour) ? 'N' : Logo(b, kCartLogoPublisherColour) ? 'P' : '.';
    for (int f = kStep; f <= kN64LogoUntil; f += kStep)
        EXPECT_EQ(seen[size_t(f / kStep - 1)], 'N') << "frame " << f << ": " << seen;
    EXPECT_EQ(seen.back(), 'P') << seen;
}
}  // namespace
