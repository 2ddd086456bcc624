// The program's test build over the track scene's cart: the sky and the
// ring road drawn by the track scene pass from the track's own display list,
// with its scrolled and animated signs, read back from two screenshots half
// a second apart. On the X display the test command provides (Xvfb), else on
// SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/kit/program_run.h"
#include "tests/kit/track_scene.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {
constexpr int kFirst = 60, kSecond = 90;  // 30 game frames: 0.5 s

bool Near(const Px& p, u32 rgb, int tolerance) {
    return std::abs(p.r - int(rgb >> 16 & 0xFF)) <= tolerance && std::abs(p.g - int(rgb >> 8 & 0xFF)) <= tolerance &&
           std::abs(p.b - int(rgb & 0xFF)) <= tolerance;
}

struct Shots {
    Bmp a, b;
    std::string log;
};

bool RunScene(Shots* s) {
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_TRACK_SCENE_E2E)) return false;
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_TRACK_SCENE_E2E_CART, "GMOR_EXIT_AFTER=" + std::to_string(kSecond),
                                    "GMOR_SHOT=" + std::to_string(kFirst) + "," + std::to_string(kSecond)});
    s->log = ReadFile(dir / "Data/Logs/gmor.log");
    if (rc != 0) return false;
    return LoadBmp(dir / ("shot_" + std::to_string(kFirst) + ".bmp"), &s->a) &&
           LoadBmp(dir / ("shot_" + std::to_string(kSecond) + ".bmp"), &s->b) && s->a.w == 640 && s->a.h == 480 &&
           s->b.w == 640 && s->b.h == 480;
}

// The strongest of the animated sign's three colours in the left half.
int AnimFrame(const Bmp& shot) {
    const u32 colours[3] = {0xFFFF00, 0x00FFFF, 0xFF00FF};
    int n[3] = {};
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 320; x += 2)
            for (int k = 0; k < 3; k++)
                if (Near(shot.at(x, y), colours[k], 40)) n[k]++;
    int best = 0;
    for (int k = 1; k < 3; k++)
        if (n[k] > n[best]) best = k;
    return n[best] > 50 ? best : -1;
}

TEST(TrackSceneE2E, SkyRoadAndMovingSignsFromTheTracksOwnList) {
    Shots s;
    ASSERT_TRUE(RunScene(&s)) << s.log;
    EXPECT_NE(s.log.find("scene: track scene on track 5, its list relocated"), std::string::npos) << s.log;
    EXPECT_EQ(s.log.find("fatal: "), std::string::npos) << s.log;
    EXPECT_EQ(s.log.find("track: "), std::string::npos) << s.log;
    for (const Bmp* shot : {&s.a, &s.b}) {
        // The sky's colour fills the top rows.
        int sky = 0, samples = 0;
        for (int y = 0; y < 40; y += 4)
            for (int x = 0; x < 640; x += 8, samples++)
                if (Near(shot->at(x, y), kTrackSceneSkyRgb, 24)) sky++;
        EXPECT_GT(sky, samples * 9 / 10) << "sky pixels in the top rows";
        // The road in its grey vertex colour below the middle.
        int grey = 0;
        samples = 0;
        for (int y = 400; y < 470; y += 4)
            for (int x = 220; x < 420; x += 8, samples++)
                if (Near(shot->at(x, y), 0x808080, 24)) grey++;
        EXPECT_GT(grey, samples * 9 / 10) << "road pixels below the middle";
    }
    // The animated sign shows another frame half a second later.
    int fa = AnimFrame(s.a), fb = AnimFrame(s.b);
    EXPECT_GE(fa, 0);
    EXPECT_GE(fb, 0);
    EXPECT_NE(fa, fb);
    // The scrolled sign's stripes (right half) have moved.
    int stripes = 0, moved = 0;
    for (int y = 150; y < 330; y += 2)
        for (int x = 320; x < 640; x += 2) {
            Px p = s.a.at(x, y), q = s.b.at(x, y);
            bool bw = (Near(p, 0xFFFFFF, 40) || Near(p, 0x000000, 40));
            if (!bw) continue;
            stripes++;
            if (std::abs(p.r - q.r) > 100) moved++;
        }
    EXPECT_GT(stripes, 200) << "the scrolled sign is in view";
    EXPECT_GT(moved, stripes / 10);
}

}  // namespace
