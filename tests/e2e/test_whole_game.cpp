// The whole game on the demo cart, played as a player would: the released
// program (gmor_demo) in a folder of its own under the test display, driven
// by GMOR_PRESS, shooting every kStep frames and capturing its sound. From
// power-on: the logos, the title, the main menu, a single race (the cup
// menu, the track menu on circuit 4, the car select with its preview), the
// course intro, the countdown and the race, the human car held on the gas
// against the computer drivers. Each screen is told apart by the colour the
// demo cart gives it; during the race the human's marker on the HUD's map
// goes round the track and the sky above the horizon turns with the
// camera. The sound is not silent once the engines run, and
// the log holds no byte-order report.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_overlay.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_track_car_menus.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"

namespace {
// From the title to the course intro, `t` the frame of the first press:
// Start on the title, down to the single race, A on it, on the first cup, on
// circuit 4 in the track menu, on car 0 and on the course intro (the caller
// presses A once more, in case the first falls before it). The cursor
// presses last two frames: a press held past the menu's repeat gate would
// step twice. Start is pressed a few times before: the frame the title
// comes up at moves with the machine's load, and Start does nothing on the
// main menu.
std::string ToTheCourseIntro(int t) {
    std::string s;
    for (int f = t > 150 ? -150 : 0; f <= 0; f += 30) s += PressAt(t, f, "start") + PressAt(t, f + 6, "none");
    s += PressAt(t, 80, "dpad_down") + PressAt(t, 82, "none");
    for (int f = 130; f <= 430; f += 60) s += PressAt(t, f, "a") + PressAt(t, f + 10, "none");
    return s;
}
// The single race's presses: into the race, then the gas held, and late
// in the race fresh A presses for the race-over screen. The race is over
// some 42 s of its clock after the green light (the human's deadline, 28 s
// and a checkpoint's 4, its coast to a stop and the end delay): at 60 frames
// a second between t + 3180 and t + 3350 in the runs measured (the human's
// way through the field moves it), so by t + 3500; a loaded machine draws
// fewer frames in that time. The race-over screen takes A once it shows the
// human's place, 3 s after it comes up while computer cars still run.
constexpr int kRaceOverBy = 3500;
std::string Presses(int t) {
    auto at = [&](int f, const char* what) { return PressAt(t, f, what); };
    std::string s = ToTheCourseIntro(t) + at(490, "a");
    // Once the race may be over, the gas let go for two frames every 100:
    // each is a fresh A that moves the race-over screen on to the results.
    for (int f = 1300; f <= kRaceOverBy + 200; f += 100) s += at(f, "none") + at(f + 2, "a");
    return s;
}

// After the race's results, the presses Presses(t) ends with: A let go,
// fresh A presses for results that come up late (the race's end moves with
// the machine's pace; A does nothing on the title), then Start a few times
// (the results' A has brought the title back over the attract race, and
// Start does nothing on the main menu).
std::string AfterResults(int t) {
    auto at = [&](int f, const char* what) { return PressAt(t, f, what); };
    std::string s = at(kRaceOverBy + 210, "none");
    for (int f = kRaceOverBy + 300; f <= kRaceOverBy + 600; f += 50) s += at(f, "a") + at(f + 4, "none");
    for (int f = kRaceOverBy + 650; f <= kRaceOverBy + 950; f += 50) s += at(f, "start") + at(f + 6, "none");
    return s;
}
// The frame whose shot, once written, is the cue for the quit: well after
// the main menu is back.
constexpr int kQuitAfterTitle = kRaceOverBy + 1100;

// From the title into a single race on circuit 4 as Presses does (no gas),
// then the pause menu (Start, again in case the first falls before the
// race: Start does nothing in the menu), up to its last item (the cursor
// starts on the first and wraps), and A on it for the records pages (A does
// nothing on them).
std::string ToTheRecords(int t) {
    auto at = [&](int f, const char* what) { return PressAt(t, f, what); };
    std::string s = ToTheCourseIntro(t) + at(490, "a") + at(500, "none");
    for (int f = 640; f <= 820; f += 60) s += at(f, "start") + at(f + 6, "none");
    s += at(920, "dpad_up") + at(922, "none");
    for (int f = 980; f <= 1040; f += 60) s += at(f, "a") + at(f + 10, "none");
    return s;
}
constexpr int kRecordsShownBy = 1150;

// A record as a session that set it left it on the pak: circuit 4's best
// score and its holder, both wider than the cart's own (1400 by "ACE"), so
// that the records page shows them in cells the defaults leave empty.
constexpr s32 kRecordTrack = 4, kSavedScore = 1234567;
constexpr char kSavedHolder[] = "WINNERS";
constexpr size_t kTrackRecordAt = 0x18 + 56 * kRecordTrack;  // in the save note

// A pixel of the demo's day sky on circuit 4 (SkyPx): its blue the sky's,
// its green between the walls' top and foot, its red on the compass's ramp.
bool SkyPx(const Px& p) { return ::SkyPx(p, kCartDemoCircuit); }
// The screen's band above the horizon the chase camera keeps: its pixels,
// the sky's among them and their mean red.
struct SkyBand {
    int pixels = 0, sky = 0;
    double red = 0;
};
SkyBand Sky(const Bmp& b) {
    SkyBand s;
    for (int y = 8; y < 80; y++)
        for (int x = 0; x < 320; x++) {
            const Px p = ScreenPx(b, x, y);
            s.pixels++;
            if (!SkyPx(p)) continue;
            s.sky++;
            s.red += p.r;
        }
    if (s.sky) s.red /= s.sky;
    return s;
}

// The main menu's sprite and its two tiled pictures, each by its own
// colour where only it is drawn: the sprite out to 13 pixels either side of
// its centre (its texture is 16 texels wide: the base scale doubles it), the
// 32-bit picture in its first tile and its last (8 x 8) one, the scaled
// picture in each of its three columns, the last past its texture's 64
// texels.
std::string MenuPicturesMissing(const Bmp& b) {
    std::string missing;
    const CartMenuPicture &s = kCartMenuSprite, &w = kCartMenuWide, &c = kCartMenuScaled;
    const struct {
        int x, y;
        u32 colour;
        const char* what;
    } probes[] = {
        {s.x, s.y, s.colour, "the sprite's centre"},
        {s.x - 13, s.y, s.colour, "the sprite's left (scaled)"},
        {s.x + 13, s.y, s.colour, "the sprite's right (scaled)"},
        {w.x + 4, w.y + 4, w.colour, "the 32-bit picture's first tile"},
        {w.x + w.w - 4, w.y + w.h - 4, w.colour, "the 32-bit picture's last tile"},
        {c.x + 5, c.y + 12, c.colour, "the scaled picture's first column"},
        {c.x + 48, c.y + 12, c.colour, "the scaled picture's middle column"},
        {c.x + 90, c.y + 20, c.colour, "the scaled picture's last column"},
    };
    for (const auto& p : probes)
        if (!Is(b, p.x, p.y, p.colour)) missing += std::string(p.what) + "; ";
    return missing;
}

struct Case {
    const char* name;
    const char* ini;
    int titleFrame;  // the frame of the Start press on the title
    bool logos;      // the intros shown
    const char* rendererLine;  // a log line of the renderer chosen, or null
    const char* fallbackLine;  // the line of its fallback, or null
    // The human's car gets round the track (the doubled field's grid now
    // stands the computer cars ahead of it, on a path they fit).
    bool humanGoesRound;
    // The results table (its twelve rows) holds the human's row, which the
    // table's window then always shows: in a field of 12; in the doubled
    // field only when the human is among the first twelve (out by its
    // deadline it is last, wrecked early by the pack it may not be).
    bool humanInTable;
    // The run goes on to its end: the title again, the main menu, the quit
    // by the OS event; then the pak image and a second run's records page.
    bool toTheEnd = false;
};
// The case by its name in test lists (ctest's names stay the same run to run).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WholeGame : public ::testing::TestWithParam<Case> {};

TEST_P(WholeGame, PowerOnThroughTheMenusIntoARaceAgainstTheComputerDrivers) {
    const Case& c = GetParam();
    // The race is over by kRaceOverBy; the run goes on to the results after it.
    const int last = c.titleFrame + kRaceOverBy + 500;
    Played run;
    if (c.toTheEnd) {
        // Ended as a desktop ends it: SIGINT, which the program takes as the
        // window's quit event.
        PlayUntilSignal(&run, c.ini, Presses(c.titleFrame) + AfterResults(c.titleFrame),
                        c.titleFrame + kQuitAfterTitle, SIGINT);
        EXPECT_TRUE(run.quit.sent) << "the program ended before the quit: " << run.log;
        EXPECT_FALSE(run.quit.ranOut) << run.log;
    } else {
        Play(&run, c.ini, Presses(c.titleFrame), last);
    }
    ASSERT_NE(run.rc, -1) << run.log;
    EXPECT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), c.toTheEnd ? size_t((c.titleFrame + kQuitAfterTitle + kStep - 1) / kStep) : size_t((last - 1) / kStep))
        << run.log;

    // Power-on: the three logos in their order, then the title.
    int title = First(run, 0, Title);
    if (c.logos) {
        int n64 = First(run, 0, [](const Bmp& b) { return Logo(b, kCartLogoN64Colour); });
        int pub = First(run, n64, [](const Bmp& b) { return Logo(b, kCartLogoPublisherColour); });
        int dev = First(run, pub, [](const Bmp& b) { return Logo(b, kCartLogoDeveloperColour); });
        EXPECT_GE(n64, 0);
        EXPECT_GT(pub, n64);
        EXPECT_GT(dev, pub);
        EXPECT_GT(title, dev);
    }
    ASSERT_GE(title, 0);
    EXPECT_LT(title * kStep, c.titleFrame) << "the title shows before its Start";
    // The menus of a single race, each after the one before.
    int menu = First(run, title, MainMenu);
    int cup = First(run, menu, CupMenu);
    int track = First(run, cup, TrackMenu);
    int cars = First(run, track, CarSelect);
    EXPECT_GT(menu, title);
    EXPECT_GT(cup, menu);
    EXPECT_GT(track, cup);
    EXPECT_GT(cars, track);
    if (menu >= 0) EXPECT_EQ(MenuPicturesMissing(run.shots[size_t(menu)]), "") << "the main menu's pictures";
    EXPECT_GE(First(run, cars, [](const Bmp& b) { return CarSelect(b) && CarPreview(b, 0); }), 0)
        << "car 0's preview turns on the car select";
    // The renderer the settings name: without a display that offers Vulkan
    // the program says it draws with OpenGL instead; with one it must not.
    if (c.rendererLine) {
        const bool fallback = c.fallbackLine && !VulkanDevicePresent();
        EXPECT_TRUE(run.log.find(c.rendererLine) != std::string::npos ||
                    (fallback && run.log.find(c.fallbackLine) != std::string::npos))
            << run.log;
    }
    // The race: the HUD up, and the human's marker (0) going round the map
    // as the car is driven.
    int race = First(run, cars, Hud);
    ASSERT_GT(race, cars) << run.log;
    EXPECT_TRUE(FullHealth(run.shots[size_t(race)])) << "the race starts with the health bar full";
    int over = First(run, race, RaceOver);
    // The race's shots: the frames are counted while the race is timed by
    // the game's clock, and a busy machine draws fewer frames in its time.
    const int raceShots = (over > race ? over : int(run.shots.size())) - race;
    double x0 = 0, y0 = 0, farthest = 0, path = 0, px = 0, py = 0;
    int seen = 0;
    // Each race shot as the checks saw it: the marker on the HUD's map (M),
    // the HUD without it (H), no HUD (.); m and h where the human's car is
    // not seen on the road.
    std::string shots;
    // The race's shots in which the human's car stands on the road before
    // the eye: the track drawn under the car.
    int onTrack = 0;
    for (int i = race; i < int(run.shots.size()); i++) {
        double x, y;
        const bool hud = Hud(run.shots[i]), marker = hud && Marker(run.shots[i], 0, &x, &y);
        const bool car = i < race + raceShots && CarOnTrack(run.shots[i], 0);
        onTrack += car;
        shots += marker ? (car ? 'M' : 'm') : hud ? (car ? 'H' : 'h') : '.';
        if (!marker) continue;
        if (!seen) x0 = x, y0 = y, px = x, py = y;
        farthest = std::max(farthest, std::hypot(x - x0, y - y0));
        path += std::hypot(x - px, y - py);
        px = x, py = y;
        seen++;
    }
    // The sky stands above the horizon, drawn afresh each frame (no pixel of
    // an older frame left there), in the race's shots but those where the
    // car, rammed or climbing another, turns the camera to the road; and it
    // turns with the camera: as the car goes round the ring its red moves
    // along the compass's ramp.
    int skyShots = 0;
    double leastRed = 255, mostRed = 0;
    std::string skies;
    for (int i = race; i < race + raceShots; i++) {
        const SkyBand sky = Sky(run.shots[size_t(i)]);
        const bool whole = sky.sky * 10 >= sky.pixels * 7;
        skyShots += whole;
        skies += whole ? 'S' : '.';
        if (!whole) continue;
        leastRed = std::min(leastRed, sky.red), mostRed = std::max(mostRed, sky.red);
    }
    EXPECT_GE(skyShots, raceShots * 3 / 4) << "S: the band above the horizon the sky's: " << skies;
    EXPECT_GE(mostRed - leastRed, 64.0) << "the sky's red from " << leastRed << " to " << mostRed << ": " << skies;
    // The computer drivers draw the loaded block's list through the overlay
    // hook: its road markers, in their own colour, come into view as the
    // human's car goes round the ring.
    int marked = 0;
    for (int i = race; i < race + raceShots; i++)
        marked += CountOf(run.shots[size_t(i)], kCartOverlayMarkColour, 0, 320, 0, 240) >= 20;
    EXPECT_GT(marked, 0) << "the overlay hook's road markers";
    EXPECT_GT(seen, 0) << "the human's marker shows on the map";
    EXPECT_GT(onTrack, raceShots / 2) << "the human's car on the road through the race: " << shots;
    if (c.humanGoesRound) {
        EXPECT_GT(seen, raceShots / 2) << "the human's marker shows on the map through the race: " << shots;
        // The map is 64 x 32 screen pixels: the car driven on takes its
        // marker half the map's height from the grid.
        EXPECT_GT(farthest, kScale * kCartHudMapH * 0.5) << "path " << path;
    }

    // The race ends by its own rule: the human's car, held on the gas, is out
    // of the race once its deadline passes (a single race on a circuit has no
    // finishing lap) or once the field has wrecked it (the doubled field's
    // pack at the back of the grid can), and the race-over screen comes up.
    EXPECT_GT(over, race) << run.log;
    // A press on it brings up the race's results: the table's six lines,
    // each with its icon and its three cells, the human's line among them
    // when the table holds it.
    EXPECT_GT(First(run, over, Results), over) << run.log;
    const bool humanInTable = c.humanInTable;
    EXPECT_GT(First(run, over,
                    [humanInTable](const Bmp& b) {
                        int human;
                        return ResultsTable(b, &human) && (human >= 0 || !humanInTable);
                    }),
              over)
        << "the results table";

    // The engines are heard once the race runs: the two seconds before the
    // race is over (the capture's length spread evenly over the frames).
    ASSERT_GT(run.rate, 0);
    const int frames = c.toTheEnd ? int(run.shots.size()) * kStep : last;
    const size_t from = size_t(run.rate) * 2,
                 to = over > race ? size_t(double(run.wav.size()) * (over - 1) * kStep / frames) : run.wav.size();
    // A run that goes on past the results spreads its capture less evenly
    // (the screens after the race draw at another pace): the whole race.
    const size_t start = c.toTheEnd ? size_t(double(run.wav.size()) * race * kStep / frames) : to > from ? to - from : 0;
    int peak = 0;
    for (size_t i = start; i < to; i++) peak = std::max(peak, std::abs(int(run.wav[i])));
    EXPECT_GT(peak, 500) << "the last two seconds of the race are silent (" << run.wav.size() << " samples at "
                         << run.rate << " Hz, to " << to << ")";
    if (!c.toTheEnd) return;

    // A lone human out of a single race has made no record (a best score is
    // the winner's, and only the time trial times laps): the results' A
    // brings the title back over the attract race, Start the main menu.
    int results = First(run, over, Results);
    int again = First(run, results, Title);
    EXPECT_GT(again, results) << run.log;
    EXPECT_GT(First(run, again, MainMenu), again) << run.log;
    EXPECT_LT(First(run, results, [](const Bmp& b) { return Is(b, 300, 230, kCartNameEntryColour); }), 0)
        << "no name entry without a record";

    // Nothing lost by the quit: the pak image holds the save note the
    // start-up made on the fresh pak, the cart's save block byte for byte.
    std::string image = ReadFile(run.dir / "Data/Saves/pak1.mpk");
    std::string note = PakNote(image, kCartNoteGameCode);
    const CartBytes block = Cart_FrontEndSaveBlock();
    ASSERT_GE(note.size(), block.size()) << "no save note on the pak image: " << run.log;
    EXPECT_EQ(note.substr(0, block.size()), std::string(block.begin(), block.end()));

    // A second run in the same folder reads the pak back: with a record put
    // in the note, its records page (from the pause menu of a race on the
    // same circuit) shows that record's score and holder.
    std::string score(4, 0), holder(9, 0);
    for (int i = 0; i < 4; i++) score[size_t(i)] = char(u32(kSavedScore) >> (24 - 8 * i));
    for (size_t i = 0; i < sizeof kSavedHolder; i++) holder[i] = kSavedHolder[i];
    ASSERT_TRUE(PutInPakNote(&image, kCartNoteGameCode, kTrackRecordAt, holder));
    ASSERT_TRUE(PutInPakNote(&image, kCartNoteGameCode, kTrackRecordAt + 32, score));
    WriteFile(run.dir / "Data/Saves/pak1.mpk", image);
    Played second;
    PlayUntilSignal(&second, kQuietStart, ToTheRecords(150), 150 + kRecordsShownBy,
                    SIGTERM, &run.dir);
    EXPECT_TRUE(second.quit.sent) << second.log;
    EXPECT_EQ(second.rc, 0) << second.log;
    ASSERT_EQ(second.shots.size(), size_t((150 + kRecordsShownBy) / kStep)) << second.log;
    int pause = First(second, 0, PauseMenu);
    int records = First(second, pause, RecordsPage);
    EXPECT_GE(pause, 0) << second.log;
    ASSERT_GT(records, pause) << second.log;
    const Bmp& page = second.shots.back();
    ASSERT_TRUE(RecordsPage(page));
    // The best score right-aligned at x 299 in row 10 (y 121), the holder
    // from x 16 in row 13 (y 99): seven cells each where the cart's own
    // record fills four and three.
    EXPECT_EQ(TextCells(page, 295, 124, -8), 7) << "the score read back";
    EXPECT_EQ(TextCells(page, 20, 101, 8), int(sizeof kSavedHolder - 1)) << "the holder read back";
    // Reading the pak wrote nothing over the record.
    EXPECT_EQ(PakNote(ReadFile(run.dir / "Data/Saves/pak1.mpk"), kCartNoteGameCode).substr(kTrackRecordAt, 9), holder);
}

// A sanitizer build's report reaches the run's log from the program's
// standard error, where its log lines go too: from the report's first line
// on, whichever sanitizer wrote it; a plain run's output holds none.
TEST(WholeGameKit, ASanitizersReportIsTakenFromTheProgramsOutput) {
    const std::string lines = "start: log\ngfx: a line\n";
    struct Case {
        const char* report;  // its first line
    } cases[] = {
        {"WARNING: ThreadSanitizer: data race (pid=12)"},
        {"==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x1"},
        {"==12==ERROR: LeakSanitizer: detected memory leaks"},
        {"port/src/rcp.cpp:10:5: runtime error: signed integer overflow"},
    };
    for (const Case& c : cases) {
        const std::string report = std::string(c.report) + "\n  #0 frame\nSUMMARY: the end\n";
        EXPECT_EQ(SanitizerReports(lines + report + "start: video\n"), report + "start: video\n") << c.report;
    }
    EXPECT_EQ(SanitizerReports(lines), "");
    EXPECT_EQ(SanitizerReports(""), "");
}

INSTANTIATE_TEST_SUITE_P(
    Demo, WholeGame,
    ::testing::Values(Case{"circuit", "[game]\nskip_intros = 0\n[saves]\npak_screens = 0\n", 1080, true, "GL: version", nullptr, true,
                           true, true},
                      Case{"doubled_field", "[game]\nskip_intros = 1\ndouble_field = 1\n[saves]\npak_screens = 0\n", 150, false,
                           nullptr, nullptr, true, false},
                      Case{"sdlgpu", "[video]\nrenderer = sdlgpu\n[game]\nskip_intros = 1\n[saves]\npak_screens = 0\n", 150, false,
                           "SDL_gpu: driver vulkan", "OpenGL instead", true, true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
