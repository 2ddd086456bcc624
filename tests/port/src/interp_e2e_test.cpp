// Frame interpolation in the program: a display faster than the game's
// 60 Hz gets presents between game frames, blended where an object moved and
// cut where it jumped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {

// The red quad's centre in a shot, in pixels; false when none is shown.
bool RedCentre(const Bmp& b, double* cx, double* cy) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            Px p = b.at(x, y);
            if (p.r > 128 && p.g < 64 && p.b < 64) sx += x, sy += y, n++;
        }
    if (n < 20) return false;
    *cx = sx / n, *cy = sy / n;
    return true;
}

// The feeder's program placed in dir with interpolation on at 144 presents
// a second (no vsync; neither SDL's offscreen driver nor Xvfb reports a
// display rate) and `more` settings, run with `env` added until a shot of
// each of presents kFirst .. kFirst + kCount - 1 is written; its log.
constexpr int kFirst = 30, kCount = 40;
std::string Run144(const TempFolder& dir, const std::string& more, std::vector<std::string> env) {
    WriteFile(dir / "gmor", ReadFile(GMOR_PROGRAM_E2E_INTERP));
    EXPECT_EQ(chmod((dir / "gmor").c_str(), 0755), 0);
    EXPECT_EQ(mkdir((dir / "rt").c_str(), 0700), 0);
    WriteFile(dir / "gmor.ini",
              "[video]\nwindow_width = 320\nwindow_height = 240\nwidescreen = 0\nshow_fps = 0\n"
              "interpolation = 1\nvsync = 0\nmax_fps = 144\nmsaa = 1\nn64_aa = 0\n" + more);
    std::string shots;
    for (int k = kFirst; k < kFirst + kCount; k++) shots += (shots.empty() ? "" : ",") + std::to_string(k);
    env.insert(env.end(), {"GMOR_ROM=" GMOR_E2E_CART, "SDL_AUDIODRIVER=dummy", "MESA_SHADER_CACHE_DISABLE=true",
                           "HOME=/nonexistent", "XDG_RUNTIME_DIR=" + (dir / "rt"), "GMOR_SHOT=" + shots,
                           "GMOR_EXIT_AFTER=" + std::to_string(kFirst + kCount - 1)});
    EXPECT_EQ(RunProgram(dir / "gmor", env, dir.path().c_str()), 0);
    return ReadFile(dir / "Data/Logs/gmor.log");
}

// The feeder's quad moves 10 units (16 px at 320 x 240) a game frame along
// a row and jumps to the other row every 8 frames: in every one of the
// shots it sits on a row, never on the way from one to the other, moves only
// right along a row, and in some it stands between two game frames' places.
// The program counts time in presents (a game frame is due every 2.4), so
// the 40 shots span some sixteen game frames however busy the machine is:
// the quad is seen in more than two places.
void ExpectBlendedAndCut(const TempFolder& dir, const std::string& log) {
    EXPECT_NE(log.find("\nvideo: frames shown at up to 144 Hz; interpolation on\n"), std::string::npos) << log;
    // Game-frame positions in pixels: x of the 8 steps of a row, y of the rows.
    auto pxX = [](double units) { return (units + 100.0) * 320.0 / 200.0; };
    auto pxY = [](double units) { return (100.0 - units) * 240.0 / 200.0; };
    int between = 0, shown = 0;
    double lastX = 0, lastY = -1;
    std::vector<std::pair<double, double>> places;
    for (int k = kFirst; k < kFirst + kCount; k++) {
        Bmp shot;
        ASSERT_TRUE(LoadBmp(dir / ("shot_" + std::to_string(k) + ".bmp"), &shot)) << k << "\n" << log;
        double cx, cy;
        ASSERT_TRUE(RedCentre(shot, &cx, &cy)) << "no quad in shot " << k;
        shown++;
        // On one of the rows, never on the way from one to the other.
        double dRow = std::min(std::fabs(cy - pxY(40)), std::fabs(cy - pxY(-40)));
        EXPECT_LT(dRow, 3.0) << "shot " << k << " at y " << cy;
        double dStep = 1e9;
        for (int s = 0; s < 8; s++) dStep = std::min(dStep, std::fabs(cx - pxX(-70 + 10 * s)));
        if (dStep > 3.0) between++;
        bool seen = false;
        for (const auto& p : places) seen |= std::fabs(p.first - cx) < 3.0 && std::fabs(p.second - cy) < 3.0;
        if (!seen) places.push_back({cx, cy});
        // Along a row it only moves right.
        if (lastY >= 0 && std::fabs(cy - lastY) < 3.0 && cx < lastX - 1.0 && cx > pxX(-70) + 3.0)
            ADD_FAILURE() << "shot " << k << " at x " << cx << " after " << lastX;
        lastX = cx, lastY = cy;
    }
    EXPECT_EQ(shown, kCount);
    EXPECT_GT(between, 0) << "no present showed the quad between two game frames";
    EXPECT_GT(places.size(), 2u) << "the quad did not move";
}

TEST(InterpolationEndToEnd, At144HzPresentsBlendBetweenGameFramesAndCutTheJump) {
    TempFolder dir;
    std::string log = Run144(dir, "", {"SDL_VIDEODRIVER=offscreen"});
    ExpectBlendedAndCut(dir, log);
}

// The same on Vulkan (lavapipe on the X display, the validation layer on):
// the recorded frames replayed through the Vulkan backend's uploaded
// vertices, with no validation line.
TEST(InterpolationEndToEnd, OnVulkanAt144HzPresentsBlendBetweenGameFramesAndCutTheJump) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (DISPLAY unset): run under xvfb-run";
    TempFolder dir;
    std::vector<std::string> env = {"SDL_VIDEODRIVER=x11", std::string("DISPLAY=") + display,
                                    "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
                                    "GMOR_DEBUG_GPU=1"};
    // xvfb-run's display admits only holders of its cookie.
    if (const char* xa = getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + xa);
    std::string log = Run144(dir, "renderer = sdlgpu\n", env);
    ASSERT_NE(log.find("\nvideo: the SDL_gpu renderer (Vulkan)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("SDL_gpu: validation: "), std::string::npos) << log;
    ExpectBlendedAndCut(dir, log);
}

}  // namespace
