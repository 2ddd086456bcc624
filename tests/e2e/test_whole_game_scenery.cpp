// The demo cart's tracks as a player sees them race, each run from power-on
// on the program's test build gmor_demo_players (the game's clock one frame
// a game frame, so that the presses and the shots land on the same frames
// whatever the machine's pace): the storm's rain and lightning on track 10,
// the sun's flare on track 6, the night's headlights and lamps on track 11,
// the view button's three views, and the PC options opened from the paused
// race. The cups past the first are opened by the cheat word on controller
// 2 (controller 1's R on the main menu opens the PC options instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_weather.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"

namespace {
constexpr const char* kIni = kQuietStart;

std::string Press(int f, const char* what, int hold = 2) { return PressAt(f, 0, what) + PressAt(f, hold, "none"); }

// The gas is held from here on; the race's HUD is up by frame 700.
constexpr int kGas = 660;

// Controller 1 from power-on into a single race: Start on the title (up by
// frame 100 without the intros), the single race, `cupSteps` down the cups
// (negative: up, round the end), `trackSteps` right on the track menu and
// `carSteps` right on the car select, the course intro's A, then the gas.
// A menu press every 30 frames or more, past each screen's gate.
std::string IntoTheRace(int cupSteps, int trackSteps, int carSteps) {
    std::string s;
    for (int f = 100; f <= 160; f += 30) s += Press(f, "start", 6);
    s += Press(250, "dpad_down");
    s += Press(300, "a", 10);
    if (cupSteps) s += Press(360, cupSteps > 0 ? "dpad_down" : "dpad_up");
    s += Press(420, "a", 10);
    for (int i = 0; i < trackSteps; i++) s += Press(450 + 10 * i, "dpad_right");
    s += Press(480, "a", 10);
    for (int i = 0; i < carSteps; i++) s += Press(520 + 6 * i, "dpad_right");
    s += Press(540, "a", 10);
    s += Press(600, "a", 10);
    return s + PressAt(kGas, 0, "a");
}

// Controller 2 on the main menu (frame 200 on): R held and the cheat word
// that opens every cup typed on it, a letter each 8 frames.
std::string EveryCup() {
    static const std::map<char, const char*> kLetter = {{'A', "a"},      {'B', "b"},      {'R', "c_right"},
                                                        {'L', "c_left"}, {'U', "c_up"},   {'D', "c_down"}};
    std::string s = PressAt(1, 0, "none") + PressAt(200, 0, "r");
    int f = 204;
    for (const char* c = kCartCheatWords[kCartCheatAllCups]; *c; c++, f += 8)
        s += PressAt(f, 0, std::string("r+") + kLetter.at(*c)) + PressAt(f + 4, 0, "r");
    return s + PressAt(f, 0, "none");
}
std::vector<std::string> EveryCupEnv() { return {"GMOR_PRESS_2=" + EveryCup()}; }

// The cups on the demo cart: the second (one down) starts with track 6, the
// fourth (one up, round the end) with tracks 10 and 11.
constexpr int kCupOfTrack6 = 1, kCupOfTracks10And11 = -1;

std::vector<int> Merged(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

Px Rgb(u32 rgb) { return Px{int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF), 255}; }
bool Exactly(const Px& p, u32 rgb, int tol = 3) { return Near(p, Rgb(rgb), tol); }

// The view's upper band, clear of the HUD's corners: sky while the camera
// looks along the road.
constexpr int kBandX0 = 40, kBandX1 = 280, kBandY0 = 2, kBandY1 = 30;
constexpr int kBandPixels = (kBandX1 - kBandX0) * (kBandY1 - kBandY0);
// The sky down to here in the chase views: where the drops are counted.
constexpr int kSkyY1 = 60;

// The band's most common colour and how many of its pixels show it.
Px BandColour(const Bmp& b, int* count) {
    std::map<int, int> n;
    for (int y = kBandY0; y < kBandY1; y++)
        for (int x = kBandX0; x < kBandX1; x++) {
            const Px p = ScreenPx(b, x, y);
            n[p.r << 16 | p.g << 8 | p.b]++;
        }
    auto best = std::max_element(n.begin(), n.end(), [](auto& l, auto& r) { return l.second < r.second; });
    *count = best->second;
    return Rgb(u32(best->first));
}

// ---- The storm.

// Where a colour lies between the sky `base` and white, in the flash's
// steps: each channel (255 - c) / ((255 - base) / 6), one number for the
// three channels (within a third of a step); -1 when the channels disagree.
double FlashStep(const Px& c, u32 base) {
    double w[3];
    const int ch[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; k++) {
        const int b = int(base >> (16 - 8 * k) & 0xFF);
        w[k] = (255.0 - ch[k]) / ((255 - b) / 6);
    }
    const double lo = std::min({w[0], w[1], w[2]}), hi = std::max({w[0], w[1], w[2]});
    return hi - lo <= 0.34 ? (lo + hi) / 2 : -1;
}

// A rain drop over the sky: a colour on the way from the sky to the drop
// texture's, each channel the same part of the way (a fifth at the least).
bool Drop(const Px& p, u32 sky, u32 drop) {
    double t[3];
    const int ch[3] = {p.r, p.g, p.b};
    for (int k = 0; k < 3; k++) {
        const int s = int(sky >> (16 - 8 * k) & 0xFF), d = int(drop >> (24 - 8 * k) & 0xFF);
        t[k] = (ch[k] - s) / double(d - s);
    }
    const double lo = std::min({t[0], t[1], t[2]}), hi = std::max({t[0], t[1], t[2]});
    return lo >= 0.2 && hi <= 1.05 && hi - lo <= 0.1;
}

// What the test build's log tells of the storm track's props and its own
// trigger lines (tests/kit/track_props_log.cpp), in the log's order.
struct PropHit {
    int prop;
    bool human;
    int present;
};
struct PropGone {
    int prop;
    double units, degrees;  // from where it stood, its up axis turned
};
struct Crossing {
    bool human;
    int present, seg0, seg1, branch0, branch1, hidden0, hidden1;
};
struct PropsLog {
    std::vector<PropHit> hits;
    std::vector<PropGone> gone;
    std::vector<double> triggerPropFlights;  // units flown in the first second
    std::vector<Crossing> crossings;
};
PropsLog ReadPropsLog(const std::string& log) {
    PropsLog out;
    for (const std::string& line : LogLines(log)) {
        auto from = [&](const char* mark) {
            const size_t k = line.find(mark);
            return k == std::string::npos ? nullptr : line.c_str() + k;
        };
        int i, cls, car, present;
        double a, b;
        char who[16];
        Crossing c;
        if (const char* p = from("prop: "); p && !from("trigger prop: ")) {
            if (sscanf(p, "prop: %d class %d hit by car %d (%15[a-z]) at present %d", &i, &cls, &car, who, &present) == 5)
                out.hits.push_back({i, std::string(who) == "human", present});
            else if (sscanf(p, "prop: %d gone after its flight, %lf units from where it stood, turned %lf", &i, &a,
                            &b) == 3)
                out.gone.push_back({i, a, b});
        } else if (const char* t = from("trigger prop: 1 s later "); t && sscanf(t, "trigger prop: 1 s later %lf", &a) == 1) {
            out.triggerPropFlights.push_back(a);
        } else if (const char* l = from("trigger: car ");
                   l && sscanf(l,
                               "trigger: car %d (%15[a-z]) at present %d segment %d -> %d, branch flag %d -> %d, "
                               "weather hidden %d -> %d",
                               &car, who, &c.present, &c.seg0, &c.seg1, &c.branch0, &c.branch1, &c.hidden0,
                               &c.hidden1) == 9) {
            c.human = std::string(who) == "human";
            out.crossings.push_back(c);
        }
    }
    return out;
}

// Track 10, the first of the fourth cup. Its lightning comes every 70 to 400
// frames and lasts ten, fading from white over the last seven: a shot each 5
// frames over 450 of them sees a flash at least once.
constexpr int kDenseFrom = 1000, kDenseTo = 1450, kDenseStep = 5;

TEST(WholeGameStorm, RainFallsOverTheStormSkyAndLightningTurnsItWhiteAndFadesBack) {
    const std::vector<int> frames = Merged(FramesFrom(kStep, kDenseFrom - kStep, kStep),
                                           FramesFrom(kDenseFrom, kDenseTo, kDenseStep));
    Played run;
    PlayProgramAt(&run, GMOR_DEMO_PLAYERS, EveryCupEnv(), kIni, IntoTheRace(kCupOfTracks10And11, 0, 0),
                  kDenseTo + 10, frames);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), frames.size()) << run.log;
    const int race = First(run, 0, Hud);
    ASSERT_GE(race, 0) << "no race";
    ASSERT_LT(frames[size_t(race)], kDenseFrom);

    // The human's car in the tunnel (demo.h): from its entry's crossing to
    // its exit's, a frame's margin each side (a crossing's frame may be
    // drawn either side of it).
    const PropsLog props = ReadPropsLog(run.log);
    int intoTunnel = -1, outOfTunnel = -1;
    for (const Crossing& x : props.crossings) {
        if (!x.human) continue;
        if (x.hidden0 == 0 && x.hidden1 == 1 && intoTunnel < 0) intoTunnel = x.present;
        if (x.hidden0 == 1 && x.hidden1 == 0 && intoTunnel >= 0 && outOfTunnel < 0) outOfTunnel = x.present;
    }
    auto inTunnel = [&](int f) { return outOfTunnel > 0 && f > intoTunnel + 1 && f < outOfTunnel - 1; };

    // Each race shot's sky: steady (the storm's own colour), a flash (on
    // the way from it to white), or out of sight (a wall before the eye).
    const u32 sky = kCartDemoStormSkyRgb, drop = Cart_DefaultSceneData().rainColour;
    int tunnelSteady = 0, tunnelDrops = 0;
    std::string trace;  // s steady, digit: a flash's step, . out of sight
    int steady = 0, withDrops = 0, flashes = 0, hidden = 0, dense = 0;
    std::vector<int> flashAt;
    for (size_t i = size_t(race) + 1; i < run.shots.size(); i++) {
        const Bmp& b = run.shots[i];
        int count = 0;
        const Px band = BandColour(b, &count);
        const bool inSight = count >= kBandPixels * 6 / 10;
        const bool isSteady = inSight && Exactly(band, sky);
        const double step = inSight && !isSteady ? FlashStep(band, sky) : -1;
        const bool flash = step >= 0 && step <= 5.5;
        if (frames[i] >= kDenseFrom) dense++, hidden += !isSteady && !flash;
        if (isSteady) {
            const int drops = CountWhere(b, kBandX0, kBandX1, kBandY0, kSkyY1,
                                         [&](const Px& p) { return Drop(p, sky, drop); });
            if (inTunnel(frames[i])) {
                tunnelSteady++, tunnelDrops += drops >= 20;
                trace += drops >= 20 ? 'R' : 't';
                continue;
            }
            steady++;
            withDrops += drops >= 20;
            trace += 's';
        } else if (flash) {
            flashes++;
            flashAt.push_back(int(i));
            trace += char('0' + int(std::lround(step)));
        } else {
            trace += '.';
        }
    }
    // The sky in sight on most shots, the storm's own colour or a flash.
    EXPECT_LE(hidden, dense / 5) << trace;
    // Rain over the steady sky: drops above the horizon on nearly every
    // shot (some 100 pixels on the average, 48 the fewest).
    EXPECT_GE(steady, 10) << trace;
    EXPECT_GE(withDrops, steady * 9 / 10) << trace;
    // None in the tunnel, where the human's car drives without the weather
    // (t a steady shot there without drops, R one with them).
    ASSERT_GT(outOfTunnel, intoTunnel) << "the human's car through the tunnel: " << run.log;
    EXPECT_GE(tunnelSteady, 3) << trace;
    EXPECT_EQ(tunnelDrops, 0) << trace;
    // At least one flash, and each fades back to the storm's sky within
    // its ten frames: the shot 15 frames on is steady or hidden.
    EXPECT_GE(flashes, 1) << trace;
    for (int i : flashAt) {
        const size_t later = size_t(i) + 15 / kDenseStep;
        if (frames[size_t(i)] < kDenseFrom || later >= run.shots.size()) continue;
        int count = 0;
        const Px band = BandColour(run.shots[later], &count);
        EXPECT_FALSE(count >= kBandPixels * 6 / 10 && !Exactly(band, sky))
            << "frame " << frames[later] << " still lit: " << trace;
    }

    // The track's props and lines at work (demo.h). The cone stands in the
    // view ahead of the human's car before it drives off (its own colour,
    // which nothing else has, in the view's middle above the car), and the
    // car drives into it: it flies off and comes down away from its place.
    // The field goes through the rest: a barrel tips over a quarter turn
    // where it stood, a trigger prop flies off with the car that drove into
    // it. The human's car crosses the segment reset forward (onto the
    // segment the line names, the branch flag set), then the tunnel's
    // entry (the weather hidden) and its exit (shown again).
    const auto coneHit = std::find_if(props.hits.begin(), props.hits.end(),
                                      [](const PropHit& h) { return h.prop == kCartDemoConeProp && h.human; });
    ASSERT_NE(coneHit, props.hits.end()) << run.log;
    std::string cone;  // the cone's pixels in each race shot before the hit
    int coneShots = 0, beforeHit = 0;
    for (size_t i = size_t(race); i < run.shots.size() && frames[i] < coneHit->present; i++) {
        const int n = CountOf(run.shots[i], kCartDemoConeColour, 120, 200, 40, 150);
        cone += std::to_string(n) + " ";
        beforeHit++, coneShots += n >= 40;
    }
    EXPECT_GE(coneShots, beforeHit * 3 / 4) << "the cone's pixels ahead of the car: " << cone;
    EXPECT_TRUE(std::any_of(props.gone.begin(), props.gone.end(),
                            [](const PropGone& g) { return g.prop == kCartDemoConeProp && g.units >= 2; }))
        << "the cone came down away from its place: " << run.log;
    EXPECT_TRUE(std::any_of(props.gone.begin(), props.gone.end(),
                            [](const PropGone& g) {
                                return g.prop >= kCartDemoBarrelProps &&
                                       g.prop < kCartDemoBarrelProps + kCartDemoBarrelCount && g.units < 0.01 &&
                                       g.degrees > 85 && g.degrees < 95;
                            }))
        << "a barrel tipped over where it stood: " << run.log;
    EXPECT_TRUE(std::any_of(props.triggerPropFlights.begin(), props.triggerPropFlights.end(),
                            [](double units) { return units >= 1; }))
        << "a trigger prop flew off: " << run.log;
    std::string crossed;
    for (const Crossing& x : props.crossings) {
        if (!x.human) continue;
        if (x.seg1 == kCartDemoResetSegment && x.branch0 == 0 && x.branch1 == 1) crossed += 'R';
        if (x.hidden0 == 0 && x.hidden1 == 1) crossed += 'I';
        if (x.hidden0 == 1 && x.hidden1 == 0) crossed += 'O';
    }
    EXPECT_EQ(crossed, "RIO") << "the human's crossings (R the reset, I into the tunnel, O out of it)\n" << run.log;
}

// ---- The sun.

// A pixel lighter than anything the day's track has (the HUD's white marks
// aside, a few hundred pixels): the flare's rings.
bool NearWhite(const Px& p) { return p.r >= 0xD8 && p.g >= 0xD8 && p.b >= 0xD8; }
constexpr int kFlarePixels = 1500;
// The flare's glow lightens the whole view: the sky's corners bluer than
// the day's sky ever is. The day's blue is the same all round (its red
// turns with the compass, its green with the height); the glow lifts it by
// six to eight steps at the countdown, two when the sun is far to the side.
bool SkyLit(const Bmp& b) {
    // The blue as the sky's 16-bit texels hold it (rounded to five bits) and
    // the screen shows it.
    const int five = (int(kCartDemoSkyBlue) * 31 + 127) / 255, dayBlue = five << 3 | five >> 2;
    for (int x : {kBandX0, kBandX1})
        if (ScreenPx(b, x, 4).b < dayBlue + 4) return false;
    return true;
}
bool Flare(const Bmp& b) { return SkyLit(b) && CountWhere(b, 0, 320, 0, 240, NearWhite) >= kFlarePixels; }
bool PlainDay(const Bmp& b) {
    return SkyPx(ScreenPx(b, kBandX0, 4), 6) && SkyPx(ScreenPx(b, kBandX1, 4), 6) &&
           CountWhere(b, 0, 320, 0, 240, NearWhite) < kFlarePixels;
}

// Track 6, the first of the second cup. The single race puts the one player
// at the back of the grid, facing the low sun: the flare shows through the
// countdown (six shots) and goes once the car has turned away round the
// ring.
TEST(WholeGameSun, TheFlareShowsFacingTheLowSunAndGoesOnceTheCarTurnsAway) {
    constexpr int kLast = 1510;
    Played run;
    PlayProgram(&run, GMOR_DEMO_PLAYERS, EveryCupEnv(), kIni, IntoTheRace(kCupOfTrack6, 0, 0), kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;
    const int race = First(run, 0, Hud);
    ASSERT_GE(race, 0) << "no race";
    ASSERT_LT(race + 6, int(run.shots.size()));
    std::string trace;  // F flare, d plain day, . neither
    for (size_t i = size_t(race); i < run.shots.size(); i++)
        trace += Flare(run.shots[i]) ? 'F' : PlainDay(run.shots[i]) ? 'd' : '.';
    EXPECT_EQ(trace.substr(0, 6), "FFFFFF") << trace;
    const int gone = First(run, race + 6, PlainDay);
    EXPECT_GE(gone, 0) << trace;
    // Out of the sun's way it stays gone: the view a plain day from then on.
    if (gone >= 0) {
        EXPECT_EQ(First(run, gone, Flare), -1) << trace;
    }
}

// ---- The night.

// The race's view clear of the HUD (the health bar left, the map right).
constexpr int kViewX0 = 40, kViewX1 = 270;

// A lit road: neutral grey far lighter than the night's road, and than the
// day's (0x808080).
bool LitRoad(const Px& p) {
    return p.r >= 0x90 && p.r < 0xF0 && std::abs(p.r - p.g) <= 3 && std::abs(p.g - p.b) <= 3;
}
// The car's body in the view: its pixels' box; false when under 200 of them.
struct Box {
    int x0 = 320, x1 = -1, y0 = 240, y1 = -1, n = 0;
};
Box BodyBox(const Bmp& b, u32 rgba) {
    Box box;
    for (int y = 40; y < 236; y++)
        for (int x = kViewX0; x < kViewX1; x++)
            if (Is(b, x, y, rgba)) {
                box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x + 1);
                box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y + 1), box.n++;
            }
    return box;
}
// The lamps' pixels on the car's box, left and right of its middle.
void Lamps(const Bmp& b, const Box& box, u32 rgb, int* left, int* right) {
    const int mid = (box.x0 + box.x1) / 2;
    *left = CountOf(b, rgb << 8 | 0xFF, box.x0, mid, box.y0, box.y1);
    *right = CountOf(b, rgb << 8 | 0xFF, mid, box.x1, box.y0, box.y1);
}

// Track 11 (the second of the fourth cup) with car 1 (green): a dark road
// under a dark sky, lit ahead by the car's headlights, and the car's rear
// lamps on its back: the running lamps while it drives, the brake lamps,
// two and a half times their side, while B is held (frames 1140 to 1160).
TEST(WholeGameNight, HeadlightsLightTheDarkRoadAheadAndTheRearLampsShowOnTheCar) {
    constexpr int kLast = 1510, kBrakeFrom = 1140, kBrakeTo = 1160;
    const std::vector<int> brakeShots = {1145, 1155};
    const std::vector<int> frames = Merged(FramesFrom(kStep, kLast - 10, kStep), brakeShots);
    std::string press = IntoTheRace(kCupOfTracks10And11, 1, 1);
    press += PressAt(kBrakeFrom, 0, "b") + PressAt(kBrakeTo, 0, "a");
    Played run;
    PlayProgramAt(&run, GMOR_DEMO_PLAYERS, EveryCupEnv(), kIni, press, kLast, frames);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), frames.size()) << run.log;
    const int race = First(run, 0, Hud);
    ASSERT_GE(race, 0) << "no race";

    const u32 body = Cart_DemoBodyColour(1), lamp = CartLampGlows{}.rearLampRgb;
    int driving = 0, dark = 0, lit = 0, lamps = 0, runningPixels = 0;
    std::string trace;  // per shot: n night sky, r dark road, l lit road, 2 both lamps
    // From two shots on: the camera has swung in behind the car; up to the
    // race's end (the HUD gone, some 1,350 frames in: the player is alone on
    // the cup's second circuit), after which no car drives under the lights.
    for (size_t i = size_t(race) + 2; i < run.shots.size(); i++) {
        if (frames[i] >= kBrakeFrom && frames[i] <= kBrakeTo + 10) continue;
        const Bmp& b = run.shots[i];
        if (!Hud(b)) break;
        driving++;
        // The night's own sky, none of the day's.
        const Px sky = ScreenPx(b, kBandX0, 4);
        const bool nightSky = SkyPx(sky, 11) && !SkyPx(sky, kCartDemoCircuit);
        // The road under the eye, out of the lights' reach: the night's road.
        const bool darkRoad = CountOf(b, kCartNightRoadRgb << 8 | 0xFF, kViewX0, kViewX1, 200, 236) >= 400;
        // Ahead of the car the headlights' pool on that dark road (some
        // 1,500 to 3,900 pixels).
        const bool litRoad = darkRoad && CountWhere(b, kViewX0, kViewX1, 60, 200, LitRoad) >= 1000;
        const Box box = BodyBox(b, body);
        int left = 0, right = 0;
        if (box.n >= 200) Lamps(b, box, lamp, &left, &right);
        const bool both = left >= 2 && right >= 2;
        dark += nightSky && darkRoad;
        lit += litRoad;
        lamps += both;
        if (both) runningPixels += left + right;
        trace += std::string(nightSky ? "n" : "-") + (darkRoad ? "r" : "-") + (litRoad ? "l" : "-") +
                 (both ? "2" : "-") + " ";
    }
    ASSERT_GE(driving, 20) << trace;
    EXPECT_GE(dark, driving * 2 / 3) << trace;
    EXPECT_GE(lit, driving * 2 / 3) << trace;
    EXPECT_GE(lamps, driving * 2 / 3) << trace;
    // Braking: the brake lamps, each several times a running lamp's pixels.
    const double running = lamps ? runningPixels / double(lamps) : 0;
    for (int f : brakeShots) {
        const size_t i = size_t(std::find(frames.begin(), frames.end(), f) - frames.begin());
        const Box box = BodyBox(run.shots[i], body);
        ASSERT_GE(box.n, 200) << "frame " << f << ": the car out of sight";
        int left = 0, right = 0;
        Lamps(run.shots[i], box, lamp, &left, &right);
        EXPECT_GE(left, 8) << "frame " << f;
        EXPECT_GE(right, 8) << "frame " << f;
        EXPECT_GE(left + right, 4 * running) << "frame " << f << "; running lamps " << running;
    }
}

// ---- The view button.

// The own car's pixels in the view (car 0, red, the only red car of the
// field) and the lowest row they reach.
int OwnCarPixels(const Bmp& b, int* lowest) {
    const Box box = BodyBox(b, Cart_DemoBodyColour(0));
    *lowest = box.y1;
    return box.n;
}
int Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Track 4 (the first cup's first) with car 0. The race starts in the far
// chase; C-up steps to the in-car view (the own car not drawn), to the
// near chase (the car larger) and back to the far chase. The chase cameras
// fall back with the car's speed, so the near chase is weighed against the
// far chase at speed, after it.
TEST(WholeGameViews, TheViewButtonStepsFromTheFarChaseToTheInCarViewTheNearChaseAndBack) {
    constexpr int kPresses[3] = {1100, 1250, 1400};
    constexpr int kLast = 1560;
    std::string press = IntoTheRace(0, 0, 0);
    for (int f : kPresses) press += PressAt(f, 0, "a+c_up") + PressAt(f, 4, "a");
    Played run;
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, kIni, press, kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;
    const int race = First(run, 0, Hud);
    ASSERT_GE(race, 0) << "no race";
    ASSERT_LT((race + 3) * kStep, kPresses[0]);

    // The shots of each view, the first after each press left out (the
    // camera swings to its place).
    std::vector<int> counts[4], lows[4];
    std::string trace;
    for (size_t i = size_t(race) + 3; i < run.shots.size(); i++) {
        const int f = int(i + 1) * kStep;
        const int view = int(std::upper_bound(kPresses, kPresses + 3, f - 1) - kPresses);
        int lowest = 0;
        const int n = OwnCarPixels(run.shots[i], &lowest);
        trace += std::to_string(view) + ":" + std::to_string(n) + " ";
        if (view > 0 && f - kPresses[view - 1] <= kStep) continue;
        if (!Hud(run.shots[i])) continue;
        counts[view].push_back(n);
        lows[view].push_back(lowest);
    }
    for (const auto& c : counts) ASSERT_GE(c.size(), 3u) << trace;
    // The far chase, first on the grid and at the start, again at speed
    // (the camera then further back): the car whole in the view's lower
    // half.
    for (int v : {0, 3}) {
        EXPECT_GE(Median(counts[v]), 1000) << "view " << v << ": " << trace;
        EXPECT_GE(Median(lows[v]), 160) << "view " << v << ": " << trace;
    }
    // In the car: none of its body drawn, in any of the view's shots.
    EXPECT_EQ(*std::max_element(counts[1].begin(), counts[1].end()), 0) << trace;
    // The near chase at speed: the car half as large again as in the far
    // chase at speed.
    EXPECT_GE(Median(counts[2]), Median(counts[3]) * 3 / 2) << trace;
}

// ---- The PC options over the paused race.

constexpr u32 kPcYellow = 0xFFE628FFu, kPcGreen = 0x2EB043FFu, kPcHint = 0xFFEE00FFu, kFpsDigit = 0xFFFF33FFu;
// The options screen's hint line (y 214) and no panel.
bool OptionsHint(const Bmp& b) { return CountOf(b, kPcHint, 0, 320, 214, 222) >= 100; }
// The PC menu's panel (dark blue), its page names (the current one yellow,
// the others green).
bool PcMenu(const Bmp& b) {
    const Px panel = ScreenPx(b, 24, 95);
    return panel.b > 16 && panel.b < 48 && panel.r < panel.b && CountOf(b, kPcYellow, 22, 298, 86, 94) >= 64 &&
           CountOf(b, kPcGreen, 22, 298, 86, 94) >= 4 * 64;
}
// The selected row's label: yellow in text row k of the menu (y 106 + 13 k).
bool RowSelected(const Bmp& b, int k) { return CountOf(b, kPcYellow, 34, 160, 106 + 13 * k, 114 + 13 * k) >= 32; }
// The frame counter in the window's top left: its digits' yellow on black.
bool FpsCounter(const Bmp& b) { return CountOf(b, kFpsDigit, 0, 24, 0, 12) >= 3; }

// Track 4 with car 0. In the race: Start pauses it; down twice to the
// options and A; R opens the PC options over them (the first row selected);
// up twice, round the list's end to its last rows, and the frame counter's
// row, second last of the video page, is selected; A turns the counter on;
// B closes the PC options, B goes back to the pause, down twice round to
// "continue" and A goes on with the race, the gas held again: the counter
// drawn over the race from then on, and the setting in the settings file.
TEST(WholeGamePcOptions, OpenedOverThePausedRaceTheyTurnOnTheFrameCounterTheResumedRaceShows) {
    constexpr int kPause = 1000, kOpen = 1150, kLast = 1560;
    std::string press = IntoTheRace(0, 0, 0);
    press += Press(kPause, "start", 6) + Press(1030, "dpad_down") + Press(1060, "dpad_down") + Press(1090, "a", 6);
    press += Press(kOpen, "r", 4) + Press(1180, "dpad_up") + Press(1210, "dpad_up") + Press(1240, "a", 4);
    press += Press(1270, "b", 4) + Press(1300, "b", 4) + Press(1330, "dpad_down") + Press(1360, "dpad_down");
    press += Press(1390, "a", 6) + PressAt(1420, 0, "a");
    const std::vector<int> frames = Merged(FramesFrom(kStep, kLast - 10, kStep), FramesFrom(1140, 1300, 10));
    Played run;
    PlayProgramAt(&run, GMOR_DEMO_PLAYERS, {}, kIni, press, kLast, frames);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), frames.size()) << run.log;
    auto at = [&](int f) -> const Bmp& {
        return run.shots[size_t(std::find(frames.begin(), frames.end(), f) - frames.begin())];
    };
    // The race before the pause, no counter.
    EXPECT_TRUE(Hud(at(975)));
    EXPECT_FALSE(FpsCounter(at(975)));
    EXPECT_TRUE(PauseMenu(at(1075)));
    // The options screen: the PC options' hint, no panel.
    EXPECT_TRUE(OptionsHint(at(1140)));
    EXPECT_FALSE(PcMenu(at(1140)));
    // Open: the panel over the options, the first row selected.
    EXPECT_TRUE(PcMenu(at(1170)));
    EXPECT_TRUE(RowSelected(at(1170), 0));
    EXPECT_FALSE(RowSelected(at(1170), 5));
    // Up twice: the list's last seven rows in sight, the frame counter's
    // the sixth of them; A turns the counter on, the menu still open.
    EXPECT_TRUE(RowSelected(at(1230), 5));
    EXPECT_FALSE(FpsCounter(at(1230)));
    EXPECT_TRUE(PcMenu(at(1260)));
    EXPECT_TRUE(FpsCounter(at(1260)));
    // B: closed, the options screen again.
    EXPECT_FALSE(PcMenu(at(1290)));
    EXPECT_TRUE(OptionsHint(at(1290)));
    // B, down twice and A: the race again, the gas held, the counter on it.
    int resumed = -1;
    for (size_t i = 0; i < run.shots.size(); i++)
        if (frames[i] > 1400 && Hud(run.shots[i])) {
            resumed = int(i);
            break;
        }
    ASSERT_GE(resumed, 0) << "the race did not go on";
    for (size_t i = size_t(resumed); i < run.shots.size(); i++) {
        EXPECT_TRUE(Hud(run.shots[i])) << "frame " << frames[i];
        EXPECT_TRUE(FpsCounter(run.shots[i])) << "frame " << frames[i];
    }
    EXPECT_TRUE(CarOnTrack(run.shots.back(), 0));
    EXPECT_NE(ReadFile(run.dir / "gmor.ini").find("show_fps = 1"), std::string::npos)
        << ReadFile(run.dir / "gmor.ini");
}
}  // namespace
