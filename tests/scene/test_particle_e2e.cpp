// The program's test build over the particle scene's cart: a track emitter
// ten units ahead of the start line puffs above the road, read back from the
// screenshot. On the X display the test command provides (Xvfb), else on
// SDL's offscreen driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {
constexpr int kFrames = 40;

bool RunScene(int track, Bmp* shot, std::string* log) {
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_PARTICLE_E2E)) return false;
    int rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_PARTICLE_E2E_CART, "GMOR_EXIT_AFTER=" + std::to_string(kFrames),
                                    "GMOR_SHOT=" + std::to_string(kFrames),
                                    "GMOR_PARTICLE_TRACK=" + std::to_string(track)});
    *log = ReadFile(dir / "Data/Logs/gmor.log");
    if (rc != 0) return false;
    return LoadBmp(dir / ("shot_" + std::to_string(kFrames) + ".bmp"), shot) && shot->w == 640 && shot->h == 480;
}

struct Blob {
    int n = 0;
    double x = 0, y = 0;
};

Blob Find(const Bmp& shot, bool (*match)(Px)) {
    Blob b;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++)
            if (match(shot.at(x, y))) b.n++, b.x += x, b.y += y;
    if (b.n) b.x /= b.n, b.y /= b.n;
    return b;
}

// Strip A's frame 2 (80, 220, 255), whole or faded over the black sky.
bool Puff(Px p) { return p.b > 120 && p.g > p.r + 40 && p.b >= p.g && std::abs(p.g * 255 - p.b * 220) < 20 * 255; }
bool Road(Px p) { return std::abs(p.r - 128) < 12 && std::abs(p.g - 128) < 12 && std::abs(p.b - 128) < 12; }

TEST(ParticleE2E, AnEmitterAheadOfTheStartPuffsAboveTheRoad) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(5, &shot, &log)) << log;
    EXPECT_NE(log.find("scene: particle scene, emitters of track 5"), std::string::npos) << log;
    EXPECT_EQ(log.find("fatal: "), std::string::npos) << log;
    Blob puff = Find(shot, Puff), road = Find(shot, Road);
    ASSERT_GT(road.n, 5000) << "the road is in view";
    ASSERT_GT(puff.n, 2000) << "the puffs are in view";
    EXPECT_LT(std::abs(puff.x - 320), 0.1 * 640) << puff.x;
    EXPECT_LT(puff.y, road.y) << "above the road";
    // Straight above the road's middle, at the emitter, the puff colour.
    int column = 0;
    for (int y = 0; y < 240; y++) column += Puff(shot.at(320, y));
    EXPECT_GT(column, 20);
}

TEST(ParticleE2E, AnotherTracksEmittersStayQuiet) {
    Bmp shot;
    std::string log;
    ASSERT_TRUE(RunScene(6, &shot, &log)) << log;
    EXPECT_GT(Find(shot, Road).n, 5000);
    EXPECT_EQ(Find(shot, Puff).n, 0);
}
}  // namespace
