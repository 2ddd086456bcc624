// The program's test build over the camera scene's cart: cars accelerating
// on the loop track seen through their players' chase cameras, read back
// from the screenshot. On the X display the test command provides (Xvfb),
// else on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {
constexpr int kFrames = 90;

bool RunScene(int players, Bmp* shot, std::string* log, bool arena = false, const std::vector<std::string>& more = {}) {
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_SCENE_E2E)) return false;
    std::vector<std::string> env = {"GMOR_ROM=" GMOR_SCENE_E2E_CART, "GMOR_EXIT_AFTER=" + std::to_string(kFrames),
                                    "GMOR_SHOT=" + std::to_string(kFrames),
                                    "GMOR_SCENE_PLAYERS=" + std::to_string(players),
                                    std::string("GMOR_SCENE_ARENA=") + (arena ? "1" : "0")};
    env.insert(env.end(), more.begin(), more.end());
    int rc = RunPlacedProgram(dir, env);
    *log = ReadFile(dir / "Data/Logs/gmor.log");
    if (rc != 0) return false;
    return LoadBmp(dir / ("shot_" + std::to_string(kFrames) + ".bmp"), shot) && shot->w == 640 && shot->h == 480;
}

struct Blob {
    int n = 0;
    double x = 0, y = 0;
};

// The pixels of one strong colour (0 red, 2 blue) inside rows y0..y1.
Blob Find(const Bmp& shot, int channel, int y0, int y1) {
    Blob b;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < shot.w; x++) {
            Px p = shot.at(x, y);
            int c[3] = {p.r, p.g, p.b};
            bool strong = c[channel] > 180;
            for (int k = 0; k < 3; k++)
                if (k != channel && c[k] > 60) strong = false;
            if (!strong) continue;
            b.n++, b.x += x, b.y += y;
        }
    if (b.n) b.x /= b.n, b.y /= b.n;
    return b;
}

TEST(SceneE2E, OnePlayerSeesTheCarCentredBelowTheMiddleFromBehind) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(1, &shot, &log)) << log;
    EXPECT_NE(log.find("scene: camera scene with 1 players"), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    Blob red = Find(shot, 0, 0, 480);
    ASSERT_GT(red.n, 200) << "the car is in view";
    EXPECT_LT(std::abs(red.x - 320), 0.04 * 640) << red.x;
    EXPECT_GT(red.y, 240) << "the chase camera looks down past the car";
}

TEST(SceneE2E, TwoPlayersEachHalfShowsItsOwnCar) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(2, &shot, &log)) << log;
    EXPECT_NE(log.find("scene: camera scene with 2 players"), std::string::npos) << log;
    Blob topRed = Find(shot, 0, 0, 240), topBlue = Find(shot, 2, 0, 240);
    Blob lowRed = Find(shot, 0, 240, 480), lowBlue = Find(shot, 2, 240, 480);
    ASSERT_GT(topRed.n, 50);
    ASSERT_GT(lowBlue.n, 50);
    EXPECT_EQ(topBlue.n, 0);
    EXPECT_EQ(lowRed.n, 0);
    EXPECT_LT(std::abs(topRed.x - 320), 0.04 * 640) << topRed.x;
    EXPECT_LT(std::abs(lowBlue.x - 320), 0.04 * 640) << lowBlue.x;
    EXPECT_GT(topRed.y, 120);
    EXPECT_GT(lowBlue.y, 360);
}

TEST(SceneE2E, BeforeAWallTheEyeIsPulledInAndTheCarStaysInView) {
    // The chase eye would stand 6 units behind the wall, which would then
    // fill the view: pulled in before it, the camera sees the car.
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(1, &shot, &log, true)) << log;
    EXPECT_NE(log.find("on the arena"), std::string::npos) << log;
    Blob red = Find(shot, 0, 0, 480);
    int white = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            Px p = shot.at(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) white++;
        }
    EXPECT_GT(red.n, 200);
    EXPECT_LT(std::abs(red.x - 320), 0.04 * 640) << red.x;
    EXPECT_LT(white, 160 * 120 / 10) << "the wall is not between eye and car";
}

// Car 0 drawn by the car drawing: its red body with four dark grey wheels
// from the chase; after one press of the view button (far chase to the view
// from the car) the car is left out of its own view.
// Disabled while the camera scene, once it calls itself a race, has its
// enter handler run again every frame under the race rules; the car drawing
// is shown end to end by the race's own test build meanwhile.
TEST(SceneE2E, TheCarDrawingShowsBodyAndWheelsAndLeavesTheCarOutFromInside) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(1, &shot, &log, false, {"GMOR_SCENE_CARDRAW=1"})) << log;
    EXPECT_EQ(log.find("could not be set up"), std::string::npos) << log;
    Blob red = Find(shot, 0, 0, 480);
    ASSERT_GT(red.n, 200) << "the body is drawn";
    EXPECT_LT(std::abs(red.x - 320), 0.04 * 640) << red.x;
    int wheel = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            Px p = shot.at(x, y);
            if (std::abs(p.r - 0x50) < 16 && std::abs(p.g - 0x50) < 16 && std::abs(p.b - 0x50) < 16 &&
                std::abs(x - red.x) < 120 && std::abs(y - red.y) < 80)
                wheel++;
        }
    EXPECT_GT(wheel, 20) << "dark wheels next to the body";

    ASSERT_TRUE(RunScene(1, &shot, &log, false, {"GMOR_SCENE_CARDRAW=1", "GMOR_SCENE_VIEWPRESS=1"})) << log;
    Blob centre = Find(shot, 0, 140, 340);
    int inMiddle = 0;
    for (int y = 140; y < 340; y++)
        for (int x = 220; x < 420; x++) {
            Px p = shot.at(x, y);
            if (p.r > 180 && p.g < 60 && p.b < 60) inMiddle++;
        }
    EXPECT_EQ(inMiddle, 0) << "no red at the centre: " << centre.n;
}

}  // namespace
