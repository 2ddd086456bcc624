// The program's test build over the model scene's cart: a model resource
// loaded through the resource table, drawn through the frame's views with
// their projections, viewports and scissors, and read back from the
// screenshot. One run per layout, on the X display the test command
// provides (Xvfb), else on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/kit/program_run.h"
#include "tests/port/src/temp_folder.h"

namespace {
constexpr int kFrames = 60;
const Px kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// Runs the scene for kFrames frames in a 640 x 480 window and loads its last
// frame's screenshot. The log is kept for messages.
bool RunScene(int views, bool mirror, Bmp* shot, std::string* log, const char* scale = "1") {
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_MODEL_SCENE)) return false;
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_MODEL_SCENE_CART,
                                    "GMOR_EXIT_AFTER=" + std::to_string(kFrames),
                                    "GMOR_SHOT=" + std::to_string(kFrames),
                                    "GMOR_SCENE_VIEWS=" + std::to_string(views),
                                    std::string("GMOR_SCENE_MIRROR=") + (mirror ? "1" : "0"),
                                    std::string("GMOR_SCENE_SCALE=") + scale});
    *log = ReadFile(dir / "Data/Logs/gmor.log");
    if (rc != 0) return false;
    return LoadBmp(dir / ("shot_" + std::to_string(kFrames) + ".bmp"), shot) && shot->w == 640 && shot->h == 480;
}

struct Probe {
    int x, y;
    Px want;
};

void Expect(const Bmp& shot, const std::vector<Probe>& probes, const std::string& log) {
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(shot.at(p.x, p.y), p.want, 8))
            << p.x << "," << p.y << ": " << Str(shot.at(p.x, p.y)) << " not " << Str(p.want);
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    EXPECT_EQ(log.find("res: "), std::string::npos) << log;
}

// The picture of one view centred at (cx, cy) at the whole screen's scale:
// 257 x 144 pixels, red left of the centre and blue right (or mirrored).
std::vector<Probe> Picture(int cx, int cy, bool mirror) {
    Px left = mirror ? kBlue : kRed, right = mirror ? kRed : kBlue;
    return {{cx - 64, cy, left},       {cx + 64, cy, right},      {cx - 120, cy - 64, left},
            {cx + 120, cy + 64, right}, {cx - 8, cy, left},        {cx + 8, cy, right},
            {cx - 140, cy, kBlack},     {cx + 140, cy, kBlack},    {cx, cy - 84, kBlack},
            {cx, cy + 84, kBlack}};
}

std::vector<Probe> Join(std::vector<std::vector<Probe>> parts) {
    std::vector<Probe> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ModelScene, OneViewRedLeftBlueRightBlackCorners) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(1, false, &shot, &log)) << log;
    EXPECT_NE(log.find("scene: model scene with 1 views"), std::string::npos) << log;
    Expect(shot, Join({Picture(320, 240, false), {{5, 5, kBlack}, {634, 5, kBlack}, {5, 474, kBlack}, {634, 474, kBlack}}}),
           log);
}

TEST(ModelScene, TwoViewsTheSamePictureCentredInEachHalf) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(2, false, &shot, &log)) << log;
    std::vector<Probe> edge;
    for (int x : {200, 260, 320, 380, 440})
        for (int y : {236, 240, 244}) edge.push_back({x, y, kBlack});
    Expect(shot, Join({Picture(320, 120, false), Picture(320, 360, false), edge}), log);
}

TEST(ModelScene, FourViewsOneInEachQuadrant) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(4, false, &shot, &log)) << log;
    std::vector<Probe> edges;
    for (int y : {60, 120, 180, 300, 360, 420}) edges.push_back({320, y, kBlack});
    for (int x : {60, 160, 260, 380, 480, 580}) edges.push_back({x, 240, kBlack});
    Expect(shot,
           Join({Picture(160, 120, false), Picture(480, 120, false), Picture(160, 360, false), Picture(480, 360, false),
                 edges}),
           log);
}

TEST(ModelScene, FourViewsCutALargePictureAtEachViewsEdge) {
    // At 2.2 times the size every view's picture is wider than its quarter:
    // the right view, drawn later, would cover the left view's blue with its
    // red if it were not cut at the edge.
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(4, false, &shot, &log, "2.2")) << log;
    std::vector<Probe> probes;
    for (int y : {120, 360})
        probes.insert(probes.end(), {{20, y, kRed}, {140, y, kRed}, {180, y, kBlue}, {316, y, kBlue}, {324, y, kRed},
                                     {460, y, kRed}, {500, y, kBlue}, {620, y, kBlue}});
    Expect(shot, probes, log);
}

TEST(ModelScene, ThreeViewsLeaveTheFourthQuadrantEmpty) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(3, false, &shot, &log)) << log;
    Expect(shot,
           Join({Picture(160, 120, false), Picture(480, 120, false), Picture(160, 360, false),
                 {{416, 360, kBlack}, {544, 360, kBlack}, {480, 330, kBlack}}}),
           log);
}

TEST(ModelScene, MirroredViewBlueLeftRedRightNothingCulled) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(1, true, &shot, &log)) << log;
    Expect(shot, Join({Picture(320, 240, true), {{5, 5, kBlack}, {634, 474, kBlack}}}), log);
}

}  // namespace
