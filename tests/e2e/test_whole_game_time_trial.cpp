// The time trial on the demo cart, played as a player would (the released
// program under the test display, see whole_game_kit.h): from power-on the
// title, the main menu with its cursor moved to the time trial, straight on
// to the track menu (no cup to choose) on circuit 4, the car select, the
// course intro of circuit 4, the countdown and the race with the human car
// alone on the track, held on the gas. The time trial ends by its laps: the
// demo's circuit has one. The car is counted in at the fourth sector line
// and the lap ends at the eighth, so the race is over after the car has
// gone some seven quarters round the ring; the lap's time runs from the
// race clock's start, the run-up to the fourth line included. The lap beats the record the fresh pak
// holds, which the race-over screen and the lap times show. The engine's
// climb with the revs is measured in process, from its loop's voice, in the
// demo race's sound checks.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"

namespace {
constexpr int kTitleFrame = 150;  // skip_intros: the title is up by then
// Frames from the Start on the title.
constexpr int kGasFrom = 650;     // the countdown is over on any machine
// The lap is over by then at 60 frames a second, and the race-over screen
// up: a slower machine draws fewer frames in the race's time. The stick
// that steers the car turns the letter wheel on the name entry, so no
// press moves a screen on before it.
constexpr int kRaceOverBy = 2450;
// The screens after the race take a fresh A each once their gates are
// open (the lap times' and the car unlock's: a second each): the race-over
// screen, the lap times, the car unlock. A tap every kTapEvery frames
// until the name entry is up on any machine; the ones it gets there each
// type an A, erased by kErase presses of B (refused once the name is empty).
constexpr int kTapEvery = 35, kTaps = 9, kErase = 8;
// The name entry's presses: each held kHold frames, one every kPress frames
// (past the wheel's and the eraser's gates, 320 and 300 ms). A press held
// past the wheel's gate turns it again, and a busy machine draws fewer
// frames a second: four frames are 67 ms at full rate and still under the
// gate down to 13 frames a second, and long enough that a frame or two the
// game is held up for does not lose the press.
constexpr int kHold = 4, kPress = 30;
constexpr int kEraseAt = kRaceOverBy + kTapEvery * kTaps + 20;
constexpr int kNameAt = kEraseAt + kPress * kErase;  // the first wheel turn
// The name typed: C (the wheel turned on twice from A), B (back once).
constexpr char kName[] = "CB";
constexpr int kAcceptAt = kNameAt + 5 * kPress + 40;  // Start: the name taken
constexpr int kNextAt = kAcceptAt + 60;  // A on the new-records page: the save
constexpr int kRunFrames = kNextAt + 160;  // the title back over the attract race

// The presses, `t` the frame of the Start on the title. Start a few times
// before it: the frame the title comes up at moves with the machine's load,
// and Start does nothing on the main menu. Down twice to the time trial (two
// frames each: a press held past the menu's repeat gate would step twice;
// the cursor stands on it for two shots), then A once a second for the main
// menu, the track menu, the car select and the course intro, with one to
// spare (on a late intro, or in the countdown, where it only revs the
// engine a moment). The gas is held from a frame the countdown is over by:
// a throttle held through the countdown revs the standing car, and that
// rise of the engine's note is not the car's. Every sixth frame the stick
// goes right for a frame, which keeps the car off the ring road's outer
// wall. Once the race is over the taps of A take the screens on to the name
// entry, where B erases what they typed, up and down turn the wheel, A adds
// its letter and Start accepts the name; then A on the new-records page.
std::string Presses(int t) {
    std::string s, held;
    auto at = [&](int f, const std::string& what) { s += PressAt(t, f, what); };
    for (int f = -150; f <= 0; f += 30) at(f, "start"), at(f + 6, "none");
    at(80, "dpad_down"), at(82, "none"), at(100, "dpad_down"), at(102, "none");
    for (int f = 160; f <= 400; f += 60) at(f, "a"), at(f + 10, "none");
    for (int f = kGasFrom; f < kRaceOverBy; f++) {
        std::string now = f % 6 == 0 ? "a+stick_right" : "a";
        if (now != held) at(f, now), held = now;
    }
    at(kRaceOverBy, "none");
    for (int k = 1; k <= kTaps; k++) at(kRaceOverBy + kTapEvery * k - kHold, "a"), at(kRaceOverBy + kTapEvery * k, "none");
    for (int k = 0; k < kErase; k++) at(kEraseAt + kPress * k, "b"), at(kEraseAt + kPress * k + kHold, "none");
    const char* const name[] = {"dpad_up", "dpad_up", "a", "dpad_down", "a"};
    for (int k = 0; k < 5; k++) at(kNameAt + kPress * k, name[k]), at(kNameAt + kPress * k + kHold, "none");
    at(kAcceptAt, "start"), at(kAcceptAt + kHold, "none");
    at(kNextAt, "a"), at(kNextAt + kHold, "none");
    return s;
}

// The second run: from the title into the time trial on circuit 4 as
// Presses does (no gas), with a way back from each menu first: on the track
// menu right and left again (to the next circuit and back to 4), B for the
// main menu, A for the track menu again, A for the car select; there Z held
// a moment (the car's information panel), left and right (to the last car,
// the locked ones, and back to car 0), B for the track menu, A for the car
// select again. Then the pause menu in the countdown or the race (Start,
// again in case the first falls before it: Start does nothing in the
// menu), up to its last item (the cursor starts on the first and wraps),
// and A on it for the records pages (A does nothing on them). Presses on a
// screen come 30 frames apart (past its 300 ms gate), from one screen to
// the next 60.
constexpr int kWayBack = 425;  // the frames the ways back take, whole shots
std::string ToTheRecords(int t) {
    std::string s;
    auto at = [&](int f, const std::string& what) { s += PressAt(t, f, what); };
    for (int f = -150; f <= 0; f += 30) at(f, "start"), at(f + 6, "none");
    at(80, "dpad_down"), at(82, "none"), at(100, "dpad_down"), at(102, "none");
    at(160, "a"), at(170, "none");
    at(220, "dpad_right"), at(222, "none"), at(250, "dpad_left"), at(252, "none"), at(280, "b"), at(284, "none");
    at(340, "a"), at(350, "none"), at(400, "a"), at(410, "none");
    at(460, "z"), at(490, "none");
    at(520, "dpad_left"), at(522, "none"), at(550, "dpad_right"), at(552, "none"), at(580, "b"), at(584, "none");
    for (int f = 640; f <= 460 + kWayBack; f += 60) at(f, "a"), at(f + 10, "none");
    for (int f = 640; f <= 820; f += 60) at(kWayBack + f, "start"), at(kWayBack + f + 6, "none");
    at(kWayBack + 920, "dpad_up"), at(kWayBack + 922, "none");
    for (int f = 980; f <= 1040; f += 60) at(kWayBack + f, "a"), at(kWayBack + f + 10, "none");
    return s;
}
constexpr int kRecordsShownBy = kWayBack + 1150;

// The turns the human's marker goes round the HUD's map in shots [from, to):
// the angle it sweeps about the middle of the box its positions fill.
double MarkerTurns(const Played& run, int from, int to) {
    std::vector<std::pair<double, double>> at;
    for (int i = from; i < to; i++) {
        double x, y;
        if (Hud(run.shots[size_t(i)]) && Marker(run.shots[size_t(i)], 0, &x, &y)) at.push_back({x, y});
    }
    if (at.size() < 2) return 0;
    double x0 = at[0].first, x1 = x0, y0 = at[0].second, y1 = y0;
    for (auto [x, y] : at) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double swept = 0, last = std::atan2(at[0].second - cy, at[0].first - cx);
    for (auto [x, y] : at) {
        double a = std::atan2(y - cy, x - cx), d = a - last;
        d -= 2 * M_PI * std::round(d / (2 * M_PI));
        swept += d, last = a;
    }
    return std::fabs(swept) / (2 * M_PI);
}

// The track menu's picture of a track.
bool TrackShown(const Bmp& b, s32 track) { return TrackMenu(b) && Is(b, 48, 68, Cart_RecordsPicColour(70352 + track)); }
// The car select's information panel, a white box over the screen's colour.
bool InfoPanel(const Bmp& b) { return CarSelect(b) && Is(b, 104, 64, 0xFFFFFFFFu); }

// The second run's ways back (ToTheRecords), in order: the track menu on
// circuit 4, on the next circuit, on 4 again; the main menu with the time
// trial lit; the track menu, the car select with its panel, without it, on
// the last car (one of the locked bonus cars, which the preview shows all
// the same) and on car 0 again; the track menu, the car select and circuit
// 4's course intro.
void ExpectTheWaysBack(const Played& run) {
    struct Step {
        const char* what;
        bool (*seen)(const Bmp&);
    };
    const Step steps[] = {
        {"the track menu on circuit 4", [](const Bmp& b) { return TrackShown(b, kCartDemoCircuit); }},
        {"right: the next circuit", [](const Bmp& b) { return TrackMenu(b) && !TrackShown(b, kCartDemoCircuit); }},
        {"left: circuit 4 again", [](const Bmp& b) { return TrackShown(b, kCartDemoCircuit); }},
        {"B: the main menu", TimeTrialLit},
        {"A: the track menu again", TrackMenu},
        {"A: the car select", CarSelect},
        {"Z held: the information panel", InfoPanel},
        {"Z let go: no panel", [](const Bmp& b) { return CarSelect(b) && !InfoPanel(b); }},
        {"left from car 0: the last car", [](const Bmp& b) { return CarSelect(b) && CarPreview(b, kCartDemoCarTypes - 1); }},
        {"right from the last car: car 0", [](const Bmp& b) { return CarSelect(b) && CarPreview(b, 0); }},
        {"B: the track menu", TrackMenu},
        {"A: the car select again", CarSelect},
        {"A: the course intro of circuit 4", [](const Bmp& b) { return CourseIntro(b, kCartDemoCircuit); }},
    };
    int at = 0;
    for (const Step& s : steps) {
        const int shown = First(run, at, s.seen);
        ASSERT_GE(shown, at == 0 ? 0 : at + 1) << s.what;
        at = shown;
    }
}

TEST(WholeGameTimeTrial, PowerOnThroughALapRecordNamedAndSavedToTheRecordsOfTheNextRun) {
    const int last = kTitleFrame + kRunFrames;
    Played run;
    Play(&run, kQuietStart, Presses(kTitleFrame), last);
    ASSERT_NE(run.rc, -1) << run.log;
    EXPECT_EQ(run.rc, 0) << run.log;
    EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
    EXPECT_EQ(ShadowReports(run.log), "");
    ExpectTheTrackCameThroughTheArchive(run, kCartDemoCircuit);
    ASSERT_EQ(run.shots.size(), size_t((last - 1) / kStep)) << run.log;

    // The menus: the time trial lit on the main menu leads straight to the
    // track menu, with no cup menu between.
    const int title = First(run, 0, Title);
    const int menu = First(run, title, MainMenu);
    const int lit = First(run, menu, TimeTrialLit);
    const int tracks = First(run, lit, TrackMenu);
    const int cars = First(run, tracks, CarSelect);
    ASSERT_GE(title, 0) << run.log;
    EXPECT_GT(menu, title);
    EXPECT_GE(lit, menu);
    EXPECT_GT(tracks, lit);
    EXPECT_GT(cars, tracks);
    for (int i = menu < 0 ? 0 : menu; i < tracks; i++) EXPECT_FALSE(CupMenu(run.shots[size_t(i)])) << "shot " << i;
    // The course intro names circuit 4, the one under the track menu's cursor.
    const int intro = First(run, cars, [](const Bmp& b) { return CourseIntro(b, kCartDemoCircuit); });
    EXPECT_GT(intro, cars) << run.log;

    // The race ends by its lap: the car goes on round the ring until its
    // eighth sector line (seven quarters of a turn from the grid just before
    // the first), and the race-over screen follows two seconds later. The
    // lap beats the record the fresh pak holds: the winner's banner and the
    // race record's label.
    const int race = First(run, cars, Hud);
    ASSERT_GT(race, cars) << run.log;
    EXPECT_TRUE(FullHealth(run.shots[size_t(race)])) << "the race starts with the health bar full";
    const int over = First(run, race, TimeTrialRecord);
    ASSERT_GT(over, race) << run.log;
    // The human's car is alone on the track: the map shows no other marker.
    for (int i = race; i < over; i++)
        for (s32 k = 1; k < 15; k++) {
            double x, y;
            EXPECT_FALSE(Marker(run.shots[size_t(i)], k, &x, &y)) << "marker " << k << " in shot " << i;
        }
    const double turns = MarkerTurns(run, race, over);
    EXPECT_GT(turns, 1.6) << "the race ended before its lap";
    EXPECT_LT(turns, 2.2) << "the race went on past its lap";
    // A press brings up the lap times of circuit 4, the lap's and the race's
    // (one lap: rows 2 and 3) in the record's highlight.
    const int times = First(run, over, [](const Bmp& b) { return LapTimes(b, kCartDemoCircuit); });
    ASSERT_GT(times, over) << run.log;
    EXPECT_TRUE(RowHighlighted(run.shots[size_t(times)], 2));
    EXPECT_TRUE(RowHighlighted(run.shots[size_t(times)], 3));

    // The record goes on to its name. A on the lap times brings up the bonus
    // car that circuit 4's first race record unlocks, A on it the name entry;
    // the taps that reach it type A's, which B erases. The wheel turned on
    // twice to C and back once to B, each added by A: the row shows the two
    // letters until Start takes the name (the last shot before the
    // new-records page).
    const int unlock = First(run, times, CarUnlock);
    ASSERT_GT(unlock, times) << run.log;
    const int entry = First(run, unlock, NameEntry);
    ASSERT_GT(entry, unlock) << run.log;
    const int shown = First(run, entry, NewRecords);
    ASSERT_GT(shown, entry) << run.log;
    EXPECT_EQ(NameCells(run.shots[size_t(shown - 1)]), int(sizeof kName - 1));
    // The letter wheel shows in the name entry's window from its first shot
    // to Start.
    for (int i = entry; i < shown; i++) EXPECT_TRUE(LetterWheel(run.shots[size_t(i)])) << "shot " << i;
    // The wheel turns on screen: at A (the last shot before the first turn)
    // it faces the camera and no side shows; at C (the shots between the
    // second turn's end and the turn back) a side has come round into view.
    auto shotOf = [](int frame) { return frame / kStep - 1; };  // the last shot at or before it
    const int atA = shotOf(kTitleFrame + kNameAt - 1), atC = shotOf(kTitleFrame + kNameAt + 3 * kPress - 1);
    ASSERT_GT(atA, entry);
    ASSERT_LT(atC, shown);
    EXPECT_EQ(WheelSidePixels(run.shots[size_t(atA)]), 0) << "shot " << atA;
    EXPECT_GT(WheelSidePixels(run.shots[size_t(atC)]), 20) << "shot " << atC;
    // The new-records page shows circuit 4's records, the two just set under
    // the name typed (two cells where the fresh pak's holders fill four) and
    // the best score's holder as it was (three).
    const Bmp& page = run.shots[size_t(shown)];
    EXPECT_TRUE(RecordsOf(page, kCartNewRecordsColour, kCartDemoCircuit));
    EXPECT_EQ(HolderCells(page, kCartNewRecordsColour, 0), 3);
    EXPECT_EQ(HolderCells(page, kCartNewRecordsColour, 1), int(sizeof kName - 1));
    EXPECT_EQ(HolderCells(page, kCartNewRecordsColour, 2), int(sizeof kName - 1));
    // A on it saves (the pak screens are off: at once) and brings the title
    // back over the attract race.
    const int back = First(run, shown, Title);
    EXPECT_GT(back, shown) << run.log;
    EXPECT_NE(run.log.find("pak: saved (0)"), std::string::npos) << run.log;
    EXPECT_EQ(Refusals(run.log), "");
    EXPECT_EQ(run.log.find("is not in the resource table"), std::string::npos) << "a model the demo lacks";

    // The pak image holds the records under the name: circuit 4's lap and
    // race time, both under the fresh pak's 94 s and 282 s and one lap's time
    // (the demo's circuit has one), their holders the name typed; its best
    // score and holder as the fresh pak had them; the bonus car unlocked.
    const std::string image = ReadFile(run.dir / "Data/Saves/pak1.mpk");
    const std::string saved = PakNote(image, kCartNoteGameCode);
    const CartBytes fresh = Cart_FrontEndSaveBlock();
    ASSERT_GE(saved.size(), fresh.size()) << "no save saved on the pak image: " << run.log;
    const size_t rec = 0x18 + 56 * kCartDemoCircuit;
    auto u64At = [&](const std::string& b, size_t at) { return u64(NoteWord(b, at)) << 32 | NoteWord(b, at + 4); };
    const std::string was(fresh.begin(), fresh.end());
    const u64 lap = u64At(saved, rec + 40), total = u64At(saved, rec + 48);
    EXPECT_GT(lap, 0u);
    EXPECT_LT(lap, u64At(was, rec + 40)) << lap;
    EXPECT_LT(total, u64At(was, rec + 48)) << total;
    EXPECT_EQ(lap, total) << "one lap: the race's time is the lap's";
    const std::string typed = std::string(kName) + std::string(9 - (sizeof kName - 1), '\0');
    EXPECT_EQ(saved.substr(rec + 9, 9), typed) << "the lap's holder";
    EXPECT_EQ(saved.substr(rec + 18, 9), typed) << "the race time's holder";
    EXPECT_EQ(saved.substr(rec, 9), was.substr(rec, 9)) << "the best score's holder";
    EXPECT_EQ(NoteWord(saved, rec + 32), NoteWord(was, rec + 32)) << "the best score";
    EXPECT_EQ(std::count_if(saved.begin() + 0x8, saved.begin() + 0x14, [](char c) { return c != 0; }), 1)
        << "the bonus car unlocked";
    // Nothing else of the save changed: the other tracks' records, the
    // multiplayer records.
    EXPECT_EQ(saved.substr(0x18, 56 * kCartDemoCircuit), was.substr(0x18, 56 * kCartDemoCircuit));
    EXPECT_EQ(saved.substr(rec + 56, 0x308 - rec - 56), was.substr(rec + 56, 0x308 - rec - 56));

    // A second run in the same folder reads the pak back: the records page of
    // circuit 4, from the pause menu of a time trial there, shows the lap and
    // the race time under the name typed. Ended by the OS event.
    Played second;
    PlayUntilSignal(&second, kQuietStart, ToTheRecords(kTitleFrame),
                    kTitleFrame + kRecordsShownBy, SIGTERM, &run.dir);
    EXPECT_TRUE(second.quit.sent) << second.log;
    EXPECT_EQ(second.rc, 0) << second.log;
    EXPECT_EQ(ShadowReports(second.log), "");
    EXPECT_EQ(Refusals(second.log), "");
    ASSERT_EQ(second.shots.size(), size_t((kTitleFrame + kRecordsShownBy) / kStep)) << second.log;
    ExpectTheWaysBack(second);
    const int pause = First(second, 0, PauseMenu);
    const int records = First(second, pause, RecordsPage);
    EXPECT_GE(pause, 0) << second.log;
    ASSERT_GT(records, pause) << second.log;
    const Bmp& again = second.shots.back();
    ASSERT_TRUE(RecordsOf(again, kCartRecordsPageColour, kCartDemoCircuit));
    EXPECT_EQ(HolderCells(again, kCartRecordsPageColour, 0), 3);
    EXPECT_EQ(HolderCells(again, kCartRecordsPageColour, 1), int(sizeof kName - 1)) << "the lap's holder read back";
    EXPECT_EQ(HolderCells(again, kCartRecordsPageColour, 2), int(sizeof kName - 1)) << "the race's holder read back";
    // The two times: five digits each (a minute, seconds, hundredths).
    EXPECT_EQ(ValueCells(again, kCartRecordsPageColour, 1), 5);
    EXPECT_EQ(ValueCells(again, kCartRecordsPageColour, 2), 5);
    // Reading the pak wrote nothing over the records.
    EXPECT_EQ(PakNote(ReadFile(run.dir / "Data/Saves/pak1.mpk"), kCartNoteGameCode), saved);
}

// What finds a marker on a shot: its colour filling its 4 x 4 sprite, on the
// map. A picture of the map with a block of the marker's colour: the marker
// itself is found at its centre; without it, as a speck, as a block far
// larger than a sprite, or beside the map, it is not.
TEST(WholeGameTimeTrial, AMarkerIsFoundByItsColourItsSizeAndItsPlace) {
    auto picture = [](int x0, int y0, int side) {
        Bmp b;
        b.w = 640, b.h = 480;
        b.rgba.assign(size_t(b.w) * b.h * 4, 0);
        auto put = [&](int x, int y, u32 rgba) {
            if (x < 0 || y < 0 || x >= b.w || y >= b.h) return;
            const Px p = Shown(rgba);
            u8* o = &b.rgba[(size_t(y) * b.w + x) * 4];
            o[0] = u8(p.r), o[1] = u8(p.g), o[2] = u8(p.b), o[3] = 255;
        };
        for (int y = kScale * kCartHudMapY; y < kScale * (kCartHudMapY + kCartHudMapH); y++)
            for (int x = kScale * kCartHudMapX; x < kScale * (kCartHudMapX + kCartHudMapW); x++)
                put(x, y, Cart_HudMapColour(x / kScale - kCartHudMapX));
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) put(kScale * x0 + x, kScale * y0 + y, Cart_HudMarkerColour(12));
        return b;
    };
    const int mx = kCartHudMapX + 20, my = kCartHudMapY + 10;
    struct Case {
        const char* what;
        int x0, y0, side;  // the block: screen pixels, window pixels a side
        bool found;
    } cases[] = {
        {"the sprite on the map", mx, my, 4 * kScale, true},
        {"the sprite with blended edges", mx, my, 3 * kScale, true},
        {"nothing", mx, my, 0, false},
        {"a speck", mx, my, 2, false},
        {"a block larger than a sprite", mx, my, 6 * kScale, false},
        {"the sprite beside the map", kCartHudMapX - 4, my, 3 * kScale, false},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0;
        EXPECT_EQ(Marker(picture(c.x0, c.y0, c.side), 12, &x, &y), c.found) << c.what;
        if (c.found) {
            EXPECT_NEAR(x, kScale * c.x0 + (c.side - 1) / 2.0, 0.01) << c.what;
            EXPECT_NEAR(y, kScale * c.y0 + (c.side - 1) / 2.0, 0.01) << c.what;
        }
    }
    // No other marker's colour passes for marker 12's.
    for (s32 k = 0; k < 15; k++) {
        double x, y;
        EXPECT_EQ(Marker(picture(mx, my, 4 * kScale), k, &x, &y), k == 12) << "marker " << k;
    }
}

}  // namespace
