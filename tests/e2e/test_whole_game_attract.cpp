// The title's attract races on the demo cart, left to run from power-on
// with no press, on the program's test build gmor_demo_players (the game's
// clock one frame a game frame; a log line at each cut of the TV director
// and for each car that goes over to kinematic driving). The first attract
// race runs under the title's picture; the second, from about frame 1570,
// is on the screen: the director cuts between the track's TV shots, each
// framing the car it follows at the view's middle, the far fixed eyes
// small, the shots beside the car large, and the far chase between the
// crane's short shot and the next range; while only a far fixed eye looks
// on, the cars on the ring's far side are out of every camera's reach and
// drive kinematically.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/demo.h"

namespace {
// One cut of the director: the present it came on, the shot (-1: the far
// chase it falls back on), the car type it follows, and the ids of the cars
// that went kinematic after it and before the next cut.
struct Cut {
    int present, shot, carType;
    std::vector<int> kinematic;
};
std::vector<Cut> Cuts(const std::string& log) {
    std::vector<Cut> cuts;
    for (const std::string& line : LogLines(log)) {
        Cut c{};
        const size_t tv = line.find("tv: present ");
        const size_t k = line.find("kinematic: car ");
        if (tv != std::string::npos &&
            sscanf(line.c_str() + tv, "tv: present %d shot %d car type %d", &c.present, &c.shot, &c.carType) == 3)
            cuts.push_back(c);
        else if (k != std::string::npos && !cuts.empty())
            cuts.back().kinematic.push_back(atoi(line.c_str() + k + 15));
    }
    return cuts;
}

// The present each followed car was wrecked on, by its car type.
std::map<int, int> Wrecks(const std::string& log) {
    std::map<int, int> wrecks;
    for (size_t at = log.find("tv: present "); at != std::string::npos; at = log.find("tv: present ", at + 1)) {
        int present = 0, type = 0;
        if (sscanf(log.c_str() + at, "tv: present %d car type %d wrecked", &present, &type) == 2) wrecks[type] = present;
    }
    return wrecks;
}

// The cuts as "present:shot" and, after a cut, the ids of the cars that
// went kinematic under it in brackets.
std::string Trace(const std::vector<Cut>& cuts) {
    std::string s;
    for (const Cut& c : cuts) {
        s += std::to_string(c.present) + ":" + std::to_string(c.shot);
        if (!c.kinematic.empty()) {
            s += "[";
            for (size_t i = 0; i < c.kinematic.size(); i++) s += (i ? " " : "") + std::to_string(c.kinematic[i]);
            s += "]";
        }
        s += " ";
    }
    return s;
}

// The title's attract races from power-on, no press, shot at `frames`; the
// director's cuts read back from the log.
void PlayAttract(Played* run, int last, const std::vector<int>& frames, std::vector<Cut>* cuts) {
    PlayProgramAt(run, GMOR_DEMO_PLAYERS, {}, kQuietStart, "1:none ", last, frames);
    *cuts = Cuts(run->log);
}

// The cut in force over frames [f - 10, f + 5] (-1 when one came in
// between: the view changing its place), its index in cuts.
int SteadyCutAt(const std::vector<Cut>& cuts, int f) {
    int in = -1;
    for (size_t i = 0; i < cuts.size(); i++)
        if (cuts[i].present <= f + 5) in = int(i);
    if (in < 0 || cuts[size_t(in)].present > f - 10) return -1;
    return in;
}

// A pixel in a shade of the body colour rgba (damage darkens a car's body):
// each channel k times the body's, one k from a quarter to one.
bool ShadeOf(const Px& p, u32 rgba) {
    const int body[3] = {int(rgba >> 24), int(rgba >> 16 & 0xFF), int(rgba >> 8 & 0xFF)}, seen[3] = {p.r, p.g, p.b};
    const int m = int(std::max_element(body, body + 3) - body);
    const double k = seen[m] / double(body[m]);
    if (k < 0.25 || k > 1.05) return false;
    for (int c = 0; c < 3; c++)
        if (std::abs(seen[c] - k * body[c]) > 12) return false;
    return true;
}

// The followed car's body pixels in the view and their centre.
struct Seen {
    int n = 0;
    double x = 0, y = 0;
};
Seen CarSeen(const Bmp& b, s32 carType) {
    const u32 rgba = Cart_DemoBodyColour(carType);
    Seen s;
    for (int y = 0; y < 236; y++)
        for (int x = 40; x < 270; x++)
            if (ShadeOf(ScreenPx(b, x, y), rgba)) s.n++, s.x += x, s.y += y;
    if (s.n) s.x /= s.n, s.y /= s.n;
    return s;
}

// The demo's shots round the ring (Cart_DemoTvShots): 0 and 3 the far fixed
// eyes outside the ring, 1 circling the car, 4 beside it in its frame.
constexpr int kShots = 6;
bool FarEye(int shot) { return shot == 0 || shot == 3; }
bool BesideTheCar(int shot) { return shot == 1 || shot == 4; }

// The second attract race, on the screen from frame 1600 on, a shot a
// second apart until the director has come through every shot of the ring.
TEST(WholeGameAttract, TheDirectorCutsBetweenTheTracksShotsEachFramingItsCarAtTheViewsMiddle) {
    constexpr int kFirstShot = 1600, kLast = 3000;
    const std::vector<int> frames = FramesFrom(kFirstShot, kLast - 25, 25);
    Played run;
    std::vector<Cut> cuts;
    PlayAttract(&run, kLast, frames, &cuts);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), frames.size()) << run.log;
    EXPECT_EQ(run.log.find("has no TV list"), std::string::npos) << run.log;
    ASSERT_FALSE(cuts.empty()) << run.log;
    // Every cut names a shot of the list; the second race goes through
    // most of them.
    std::set<int> used;
    for (const Cut& c : cuts) {
        EXPECT_GE(c.shot, -1) << Trace(cuts);
        EXPECT_LT(c.shot, kShots) << Trace(cuts);
        if (c.present >= kFirstShot && c.shot >= 0) used.insert(c.shot);
    }
    EXPECT_GE(used.size(), 4u) << Trace(cuts);
    // The crane (shot 2) runs out a second after its cut: once its car is
    // past the hold, short of shot 3's range, the director falls back on the
    // far chase, which looks for a shot again a second later (60 presents)
    // and finds 3.
    int fallBacks = 0;
    for (size_t i = 1; i + 1 < cuts.size(); i++) {
        const int chase = cuts[i + 1].present - cuts[i].present;
        fallBacks += cuts[i - 1].shot == 2 && cuts[i].shot == -1 && cuts[i + 1].shot == 3 && chase >= 55 && chase <= 90;
    }
    EXPECT_GE(fallBacks, 1) << Trace(cuts);

    // Each shot taken in a steady TV shot of a car not wrecked: the car in
    // sight (in its body colour or a shade of it), its centre in the view's
    // middle; the far eyes' car small, the near shots' large.
    const std::map<int, int> wrecks = Wrecks(run.log);
    int framed = 0, steady = 0;
    std::vector<int> far, beside;
    std::string trace;
    for (size_t i = 0; i < frames.size(); i++) {
        const Bmp& b = run.shots[i];
        const int k = SteadyCutAt(cuts, frames[i]);
        if (Title(b) || k < 0 || cuts[size_t(k)].shot < 0) continue;
        const Cut& c = cuts[size_t(k)];
        // A wreck keeps no body colour to find it by.
        if (wrecks.count(c.carType) && frames[i] >= wrecks.at(c.carType)) continue;
        const Seen s = CarSeen(b, c.carType);
        steady++;
        const bool middle = s.n >= 30 && std::abs(s.x - 160) <= 64 && std::abs(s.y - 120) <= 56;
        framed += middle;
        if (FarEye(c.shot)) far.push_back(s.n);
        if (BesideTheCar(c.shot)) beside.push_back(s.n);
        trace += std::to_string(frames[i]) + ":" + std::to_string(c.shot) + (middle ? "m" : "-") + " ";
    }
    ASSERT_GE(steady, 20) << trace << "\n" << Trace(cuts);
    EXPECT_GE(framed, steady * 3 / 4) << trace;
    ASSERT_FALSE(far.empty()) << trace;
    ASSERT_FALSE(beside.empty()) << trace;
    std::sort(far.begin(), far.end());
    std::sort(beside.begin(), beside.end());
    EXPECT_GE(beside[beside.size() / 2], 4 * far[far.size() / 2]) << trace;
}

// The first attract race (under the title's picture: the log alone tells
// what its cameras do), through both far eyes.
TEST(WholeGameAttract, CarsGoOverToKinematicDrivingOnlyWhileAFarFixedEyeIsTheOneCamera) {
    constexpr int kLast = 1500;
    Played run;
    std::vector<Cut> cuts;
    PlayAttract(&run, kLast, {kLast - 10}, &cuts);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    int kinematic = 0, underFarEye = 0;
    std::map<int, int> perCar;
    for (const Cut& c : cuts) {
        kinematic += int(c.kinematic.size());
        if (c.shot >= 0 && FarEye(c.shot)) underFarEye += int(c.kinematic.size());
        for (int id : c.kinematic) perCar[id]++;
    }
    // Several cars on the ring's far side, and again each time a far eye
    // comes round (a car back in a camera's reach drives on full physics
    // and goes over anew); none while a camera stands near the cars.
    EXPECT_GE(kinematic, 8) << Trace(cuts);
    EXPECT_GE(perCar.size(), 4u) << Trace(cuts);
    int again = 0;
    for (const auto& [id, n] : perCar) again += n >= 2;
    EXPECT_GE(again, 2) << Trace(cuts);
    EXPECT_EQ(underFarEye, kinematic) << Trace(cuts);
}
}  // namespace
