// The props' test build booted straight into a cup race on circuit 4 by
// GMOR_BOOT: the track load builds the circuit's three spawned objects and
// two props, and the still camera 400 above the centre sees each box in
// its colour where it projects; with props hidden (GMOR_PROPS_SHOWN=0) the
// spawned objects stay and no prop colour is left where the props stood.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tests/race/prop_scene_cart.h"

namespace {
constexpr int kFrames = 40;

struct SceneRun {
    std::string log;
    Bmp shot;
    bool shotOk = false;
    int rc = -1;
};

SceneRun RunScene(int propsShown) {
    SceneRun r;
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_PROP_SCENE)) return r;
    r.rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_PROP_SCENE_CART, "GMOR_EXIT_AFTER=" + std::to_string(kFrames),
                                  "GMOR_SHOT=" + std::to_string(kFrames), "GMOR_BOOT=type=0,track=4",
                                  "GMOR_PROPS_SHOWN=" + std::to_string(propsShown)});
    r.log = ReadFile(dir / "Data/Logs/gmor.log");
    r.shotOk = LoadBmp(dir / ("shot_" + std::to_string(kFrames) + ".bmp"), &r.shot) && r.shot.w == 640 &&
               r.shot.h == 480;
    return r;
}

Px Colour(u32 rgba) { return {int(rgba >> 24), int((rgba >> 16) & 0xFF), int((rgba >> 8) & 0xFF), 255}; }

// Where a point of the ground projects in the 640 x 480 window: the camera
// stands 400 above the origin looking down (60 degree field, 4:3), world +z
// up the screen and +x to its left.
void Project(f32 x, f32 z, int* px, int* py) {
    const double k = 240.0 / (400.0 * std::tan(30.0 * 3.14159265358979 / 180.0));
    *px = int(std::lround(320 - x * k));
    *py = int(std::lround(240 - z * k));
}

// The pixels of colour `want` in the shot, or only within `r` pixels of
// (cx, cy) when r > 0.
int Count(const Bmp& shot, Px want, int cx = 0, int cy = 0, int r = 0) {
    int n = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if (r <= 0 || (std::abs(x - cx) <= r && std::abs(y - cy) <= r)) n += Near(shot.at(x, y), want, 24);
    return n;
}

TEST(PropScene, EachSpawnedObjectAndPropShowsItsColourWhereItProjects) {
    SceneRun r = RunScene(1);
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(r.log.find("fatal: "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("prop-scene: 2 props, 3 track objects, props shown 1"), std::string::npos) << r.log;
    ASSERT_TRUE(r.shotOk) << r.log;
    for (const PropSceneThing& t : kPropSceneThings) {
        SCOPED_TRACE(t.what);
        int px, py;
        Project(t.x, t.z, &px, &py);
        // The box covers about 10 pixels round its centre: the centre and
        // four points 5 pixels off it.
        const int offsets[5][2] = {{0, 0}, {5, 0}, {-5, 0}, {0, 5}, {0, -5}};
        for (const auto& d : offsets)
            EXPECT_TRUE(Near(r.shot.at(px + d[0], py + d[1]), Colour(t.rgba), 24))
                << px + d[0] << "," << py + d[1] << ": " << Str(r.shot.at(px + d[0], py + d[1]));
        // And nowhere 20 pixels beyond the box.
        EXPECT_FALSE(Near(r.shot.at(px + 20, py), Colour(t.rgba), 24));
        EXPECT_FALSE(Near(r.shot.at(px, py + 20), Colour(t.rgba), 24));
    }
}

TEST(PropScene, HiddenPropsLeaveNoPropColourAndTheObjectsStay) {
    SceneRun r = RunScene(0);
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_NE(r.log.find("prop-scene: 2 props, 3 track objects, props shown 0"), std::string::npos) << r.log;
    ASSERT_TRUE(r.shotOk) << r.log;
    for (const PropSceneThing& t : kPropSceneThings) {
        SCOPED_TRACE(t.what);
        if (t.kind == 31) {
            // Nothing of the prop's colour where it would show, 20 pixels
            // round (the box covers about 10): a car's lights elsewhere on
            // the ring may be white as prop A.
            int px, py;
            Project(t.x, t.z, &px, &py);
            EXPECT_EQ(Count(r.shot, Colour(t.rgba), px, py, 20), 0);
        } else {
            EXPECT_GT(Count(r.shot, Colour(t.rgba)), 50);
        }
    }
}

}  // namespace
