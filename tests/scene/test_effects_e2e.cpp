// The program's test build over the effects scene's cart: one car drawn by
// the car drawing on the tracks' own lists through the track pass, with its
// shadow, its skid marks and its headlight, the rain of track 10 and the sun's
// flare, read back from screenshots. On the X display the test command
// provides (Xvfb), else on SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/effects_scene.h"
#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {
constexpr u32 kSkyRgb = 0x4090E0;  // the cart's sky of tracks 5 and 10
constexpr int kStill = 10;           // a shot of the standing car

struct EffRun {
    std::vector<Bmp> shots;
    std::string log;
};

// Runs the scene with `more` in its environment and reads the shots of
// `frames` (the last one ends the run).
bool RunScene(const std::vector<int>& frames, const std::vector<std::string>& more, EffRun* r) {
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_EFFECTS_E2E)) return false;
    std::string list;
    for (int f : frames) list += (list.empty() ? "" : ",") + std::to_string(f);
    std::vector<std::string> env = {"GMOR_ROM=" GMOR_EFFECTS_E2E_CART,
                                    "GMOR_EXIT_AFTER=" + std::to_string(frames.back()), "GMOR_SHOT=" + list};
    env.insert(env.end(), more.begin(), more.end());
    int rc = RunPlacedProgram(dir, env);
    r->log = ReadFile(dir / "Data/Logs/gmor.log");
    if (rc != 0) return false;
    r->shots.resize(frames.size());
    for (size_t i = 0; i < frames.size(); i++)
        if (!LoadBmp(dir / ("shot_" + std::to_string(frames[i]) + ".bmp"), &r->shots[i]) || r->shots[i].w != 640 ||
            r->shots[i].h != 480)
            return false;
    return true;
}

bool Near(const Px& p, u32 rgb, int tolerance) {
    return std::abs(p.r - int(rgb >> 16 & 0xFF)) <= tolerance && std::abs(p.g - int(rgb >> 8 & 0xFF)) <= tolerance &&
           std::abs(p.b - int(rgb & 0xFF)) <= tolerance;
}
bool Grey(const Px& p) { return p.r == p.g && p.g == p.b; }
int Luma(const Px& p) { return p.r + p.g + p.b; }

struct Blob {
    int n = 0, x0 = 640, x1 = -1, y0 = 480, y1 = -1;
    double x = 0, y = 0;
};

// The car's red body.
Blob FindRed(const Bmp& shot) {
    Blob b;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            Px p = shot.at(x, y);
            if (!(p.r > 180 && p.g < 60 && p.b < 60)) continue;
            b.n++, b.x += x, b.y += y;
            b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x), b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        }
    if (b.n) b.x /= b.n, b.y /= b.n;
    return b;
}

// How much darker than the grey road the grey pixels of rows y0..y1 are, summed.
long Darkness(const Bmp& shot, int y0, int y1) {
    long sum = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < shot.w; x++) {
            Px p = shot.at(x, y);
            if (Grey(p) && p.r < 0x80) sum += 0x80 - p.r;
        }
    return sum;
}

TEST(EffectsE2E, TheCarStandsRedWithDarkWheelsOnTheGreyRoadUnderTheSkyWithItsShadow) {
    EffRun r;
    ASSERT_TRUE(RunScene({kStill}, {}, &r)) << r.log;
    EXPECT_NE(r.log.find("scene: effects scene on track 5"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("fatal: "), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("could not be set up"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("without wheels"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("ui: "), std::string::npos) << r.log;
    const Bmp& shot = r.shots[0];
    // The sky's colour fills the top rows.
    int sky = 0, samples = 0;
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 640; x += 8, samples++) sky += Near(shot.at(x, y), kSkyRgb, 24);
    EXPECT_GT(sky, samples * 9 / 10);
    // The body at the centre, below the middle.
    Blob red = FindRed(shot);
    ASSERT_GT(red.n, 200) << "the body is drawn";
    EXPECT_LT(std::abs(red.x - 320), 0.04 * 640) << red.x;
    EXPECT_GT(red.y, 240);
    // Dark wheels beside the body.
    int wheel = 0;
    for (int y = red.y0; y <= red.y1 + 20; y++)
        for (int x = red.x0 - 30; x <= red.x1 + 30; x++)
            if (x >= 0 && x < 640 && y < 480 && Near(shot.at(x, y), 0x505050, 8) && (x < red.x0 || x > red.x1)) wheel++;
    EXPECT_GT(wheel, 40) << "dark wheels next to the body";
    // Grey road on both sides of the car and below it.
    int road = 0;
    samples = 0;
    for (int y = red.y0; y < 480; y += 4)
        for (int x : {red.x0 - 80, red.x1 + 80}) samples++, road += Near(shot.at(x, y), 0x808080, 8);
    EXPECT_GT(road, samples * 9 / 10) << "the car stands on the road";
    // The shadow: just behind the body (towards the eye) the road is darker
    // than 80 pixels beside it, on the same rows.
    int under = 0, beside = 0, rows = 0;
    for (int y = red.y1 + 8; y < red.y1 + 24; y++, rows++) {
        under += Luma(shot.at(int(red.x), y));
        beside += Luma(shot.at(red.x1 + 80, y));
    }
    ASSERT_GT(rows, 0);
    EXPECT_LT(under, beside * 3 / 4) << "a shadow under the car";
    EXPECT_NEAR(beside / rows, 3 * 0x80, 24) << "the road beside it keeps its grey";
}

TEST(EffectsE2E, AHandbrakeSlideLeavesDarkStripsBehindTheCarThatFade) {
    // Shots 1, 5 and 9 frames after the slide's end.
    const int end = kEffSceneSlideEnd;
    EffRun slide, still;
    ASSERT_TRUE(RunScene({end + 1, end + 5, end + 9}, {"GMOR_EFFECTS_SLIDE=1"}, &slide)) << slide.log;
    EXPECT_NE(slide.log.find("effects scene on track 5, a slide"), std::string::npos) << slide.log;
    ASSERT_TRUE(RunScene({end + 1}, {}, &still)) << still.log;
    Blob car = FindRed(slide.shots[0]);
    ASSERT_GT(car.n, 200);
    EXPECT_LT(std::abs(car.x - 320), 0.04 * 640) << "the slide ends at the line";
    // Rows well behind the car, past its shadow: the road between car and eye.
    const int y0 = car.y1 + 40;
    ASSERT_LT(y0, 440);
    long marks[3];
    for (int i = 0; i < 3; i++) marks[i] = Darkness(slide.shots[i], y0, 480);
    EXPECT_EQ(Darkness(still.shots[0], y0, 480), 0) << "no marks without a slide";
    EXPECT_GT(marks[0], 2000) << "dark strips behind the car";
    EXPECT_LT(marks[1], marks[0]) << "fainter later";
    EXPECT_LT(marks[2], marks[1]) << "fainter still";
    // Strips, not a patch: columns of unmarked road between them.
    int columns = 0, clear = 0;
    for (int x = 0; x < 640; x++) {
        Px p = slide.shots[0].at(x, (y0 + 480) / 2);
        if (Grey(p) && p.r < 0x7C) columns++;
        else if (Near(p, 0x808080, 0) && x > car.x0 && x < car.x1) clear++;
    }
    EXPECT_GT(columns, 8);
    EXPECT_GT(clear, 8);
}

// Drop-coloured pixels (the drop texture's A0C8FF, faded over the sky) in
// the rows of sky above the signs (whose white edges blend with the sky).
constexpr int kSkyRows = 110;
int Drops(const Bmp& shot) {
    int n = 0;
    for (int y = 0; y < kSkyRows; y++)
        for (int x = 0; x < shot.w; x++) {
            Px p = shot.at(x, y);
            if (p.r >= 80 && p.r <= 170 && p.g >= 155 && p.b >= 230) n++;
        }
    return n;
}

TEST(EffectsE2E, OnTrackTenDropsFallOverTheSkyAndOnlyThere) {
    EffRun rain, dry;
    ASSERT_TRUE(RunScene({kStill, kStill + 20}, {"GMOR_EFFECTS_TRACK=10"}, &rain)) << rain.log;
    EXPECT_NE(rain.log.find("effects scene on track 10"), std::string::npos) << rain.log;
    ASSERT_TRUE(RunScene({kStill}, {}, &dry)) << dry.log;
    EXPECT_GT(Drops(rain.shots[0]), 200);
    EXPECT_GT(Drops(rain.shots[1]), 200);
    EXPECT_EQ(Drops(dry.shots[0]), 0);
    // The drops fall: the two shots differ over the sky.
    int moved = 0;
    for (int y = 0; y < kSkyRows; y++)
        for (int x = 0; x < 640; x++) moved += Luma(rain.shots[0].at(x, y)) != Luma(rain.shots[1].at(x, y));
    EXPECT_GT(moved, 100);
}

long MeanLuma(const Bmp& shot) {
    long sum = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) sum += Luma(shot.at(x, y));
    return sum / (shot.w * shot.h);
}

TEST(EffectsE2E, TheSunAheadFlaresAndTheSunBehindDoesNot) {
    EffRun ahead, behind, none;
    ASSERT_TRUE(RunScene({kStill}, {"GMOR_EFFECTS_SUN=ahead"}, &ahead)) << ahead.log;
    ASSERT_TRUE(RunScene({kStill}, {"GMOR_EFFECTS_SUN=behind"}, &behind)) << behind.log;
    ASSERT_TRUE(RunScene({kStill}, {}, &none)) << none.log;
    EXPECT_EQ(ahead.log.find("flare: "), std::string::npos) << ahead.log;
    EXPECT_GT(MeanLuma(ahead.shots[0]), MeanLuma(behind.shots[0]) + 40);
    EXPECT_EQ(MeanLuma(behind.shots[0]), MeanLuma(none.shots[0])) << "a sun behind the eye adds nothing";
    // The brightest sprite stands on the line from the sun to the centre,
    // above the horizon: white-yellow pixels in the upper middle.
    int glare = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 200; x < 440; x++) glare += Near(ahead.shots[0].at(x, y), 0xFFFFE0, 32);
    EXPECT_GT(glare, 2000);
}

TEST(EffectsE2E, OnTheNightTrackTheHeadlightLightsTheRoadAheadOnly) {
    EffRun night;
    ASSERT_TRUE(RunScene({kStill}, {"GMOR_EFFECTS_TRACK=11"}, &night)) << night.log;
    EXPECT_NE(night.log.find("effects scene on track 11"), std::string::npos) << night.log;
    const Bmp& shot = night.shots[0];
    Blob car = FindRed(shot);
    ASSERT_GT(car.n, 200);
    // The road 5 ahead of the car, just past the top of the body, against
    // the road by the eye, out of the light's reach, in its dark colour.
    Px ahead = shot.at(int(car.x), car.y0 - 12);
    Px near = shot.at(int(car.x), 470);
    EXPECT_TRUE(Near(near, 0x202020, 4)) << near.r;
    EXPECT_GT(ahead.r, near.r + 40) << "lit ahead";
    // Across the lit stretch the light fades to the sides.
    Px side = shot.at(40, car.y0 - 12);
    EXPECT_GT(ahead.r, side.r);
}
}  // namespace
