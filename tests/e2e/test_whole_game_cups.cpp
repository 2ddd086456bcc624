// Whole championship cups on the demo cart, played from power-on on the
// program's test build gmor_demo_players (the game's clock one frame a game
// frame, so that the presses land on their screens whatever the machine's
// pace), one player who drives nowhere. The demo's cups (kCartCups) are
// made for it: a cup's first circuit with a field, its second circuit and
// its arena with the player alone, which the player wins.
//
// The first cup from a fresh pak: its three races, each with its results
// and the circuit table of the cup so far (the second on circuit 5, whose
// track objects stand and go round ahead of the grid, and whose ambient
// emitter sounds there), the podium's first place, the
// bonus car unlocked and the save; then the second cup, open now, whose
// first race asks for a point the player, last, does not have: the retry
// screen names the place that was needed, and trying again starts the cup's
// first race once more.
//
// The last cup, open on a pak that has the others won: its three races to
// the podium, the last bonus car, and the credits to their closing picture
// and the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/e2e/whole_game_kit.h"
#include "tests/kit/sound_capture.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/cart_soundworld.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"

namespace {
constexpr const char* kIni = kQuietStart;
constexpr s32 kLastPlace = kCartDemoCircuitField - 1;  // the player, out at the deadline on the grid

// Start a few times on the title (up by frame 100 without the intros).
std::string StartTaps(int from) {
    std::string s;
    for (int f = from; f <= from + 60; f += 30) s += PressAt(f, 0, "start") + PressAt(f, 6, "none");
    return s;
}
// A tapped every 90 frames in [from, to]: each a fresh press for whatever
// screen is up (a menu's choice, the race-over screen, the results, the
// circuit table, the next intro, the podium, the unlock).
std::string ATaps(int from, int to) {
    std::string s;
    for (int f = from; f <= to; f += 90) s += PressAt(f, 0, "a") + PressAt(f, 4, "none");
    return s;
}

// The screens of one cup race in order from shot `from`: its course intro,
// the race, the race-over screen with the player's place, the results with
// the player's line (of `lines`), the circuit table with the player's line
// (of as many). The index of the circuit table's shot, -1 when a screen
// is missing (each missing one an expectation that fails).
int CupRace(const Played& run, int from, s32 track, s32 place, int lines, u32 results, const char* what) {
    SCOPED_TRACE(what);
    const int intro = First(run, from, [&](const Bmp& b) { return CourseIntro(b, track); });
    const int race = First(run, intro, Hud);
    const int over = First(run, race, [&](const Bmp& b) { return RaceOver(b) || WinnerOver(b); });
    EXPECT_GE(intro, from) << "the course intro of circuit " << track;
    EXPECT_GT(race, intro);
    EXPECT_GT(over, race) << "the race is over";
    if (over < 0) return -1;
    // The race-over screen: the winner's banner for the first place, the
    // other banner for the rest, with the place's picture.
    const int placed = First(run, over, [&](const Bmp& b) {
        return (place == 0 ? WinnerOver(b) : RaceOver(b)) && PlaceShown(b, place);
    });
    EXPECT_GE(placed, over) << "place " << place + 1 << " on the race-over screen";
    int human = -1;
    const int table = First(run, over, [&](const Bmp& b) { return TableLines(b, results, &human) == lines; });
    EXPECT_GT(table, over) << "the results: " << lines << " lines";
    // A player below the table's lines takes its last.
    EXPECT_EQ(human, std::min(place, lines - 1)) << "the player's line";
    const int standings = First(run, table, [&](const Bmp& b) {
        return TableLines(b, kCartCircuitTableColour, &human) == lines;
    });
    EXPECT_GT(standings, table) << "the circuit table after the results";
    EXPECT_EQ(human, std::min(place, lines - 1)) << "the player's line of the standings";
    return standings;
}

// Cup `cup`'s three races from shot `from`: last of the field on the first
// circuit, first alone on the second and in the arena (its results are the
// arena's). The index of the last circuit table's shot, -1 when a race is
// missing.
int CupRaces(const Played& run, int from, s32 cup) {
    const auto& c = kCartCups[cup];
    const int first = CupRace(run, from, c[0].track, kLastPlace, 6, kCartRaceResultsColour, "the first race");
    if (first < 0) return -1;
    const int second = CupRace(run, first, c[1].track, 0, 1, kCartRaceResultsColour, "the second race");
    if (second < 0) return -1;
    return CupRace(run, second, c[2].track, 0, 1, kCartArenaResultsColour, "the arena");
}

// The pixels of a colour in the shot with the pixels right of and below
// them of the same colour (inside an area of it: the blend along an edge
// between two other colours is a line, never an area), and the mean x of
// them (-1 when none).
int PixelsOf(const Bmp& b, u32 rgba, double* meanX) {
    int n = 0;
    double sum = 0;
    for (int y = 0; y < 239; y++)
        for (int x = 0; x < 319; x++)
            if (Is(b, x, y, rgba) && Is(b, x + 1, y, rgba) && Is(b, x, y + 1, rgba)) n++, sum += x;
    *meanX = n ? sum / n : -1;
    return n;
}

// Circuit 5's track objects in the race on it after shot `from` (the cup's
// second race, the player alone on the grid): each look is seen as an area
// of its colour larger than any of the colour in the race on circuit 4
// before it, and each mover's area goes across the screen between two shots
// in which the still objects stand where they were.
void ExpectTheTrackObjects(const Played& run, int from) {
    const int kSeen = 40;
    const int circuit4 = First(run, from, Hud);
    const int intro = First(run, from, [](const Bmp& b) { return CourseIntro(b, kCartDemoSpawnTrack); });
    const int race = First(run, intro, Hud);
    const int over = First(run, race, [](const Bmp& b) { return RaceOver(b) || WinnerOver(b); });
    ASSERT_GT(over, race) << "the race on circuit 5";
    const u32 still = kCartDemoSpawns[1].rgba;  // the placed object of kind 23
    for (const CartDemoSpawnLook& l : kCartDemoSpawns) {
        SCOPED_TRACE("spawn kind " + std::to_string(l.kind));
        const bool mover = l.kind == 27 || l.kind == 28 || l.kind == 29;
        int most = 0, moved = 0;
        double x, stillX, lastX = -1, lastStill = -1;
        for (int i = race; i < over; i++) {
            const Bmp& b = run.shots[size_t(i)];
            const int n = Hud(b) ? PixelsOf(b, l.rgba, &x) : 0;
            most = std::max(most, n);
            const bool both = n > 0 && PixelsOf(b, still, &stillX) > 0;
            if (both && lastX >= 0 && std::fabs(stillX - lastStill) < 0.5 && std::fabs(x - lastX) > 2) moved++;
            lastX = both ? x : -1, lastStill = stillX;
        }
        EXPECT_GT(most, kSeen) << "seen on circuit 5";
        if (mover) EXPECT_GT(moved, 0) << "the mover goes round its path while the others stand";
        int before = 0;
        for (int i = circuit4; i < intro; i++) before = std::max(before, PixelsOf(run.shots[size_t(i)], l.rgba, &x));
        EXPECT_LE(before, kSeen) << "seen before circuit 5";
    }
}

// Circuit 5's ambient emitter: its sound's note is heard (kHeardMargin
// times over a faint tone) in the run's capture for some seconds, all in one
// stretch (circuit 5's race and its race-over screen, until the results'
// scene; a second of it may fall short, where the race ends), in no other
// scene of the run, where no emitter stands, nor in the race on circuit 4,
// where the cars' scrapes play their own notes. The capture is judged by
// the second (a frame-locked run's frames do not keep to the capture's
// clock on a loaded machine): the seconds heard are at least half of the
// stretch from the first to the last.
void ExpectTheAmbientEmitter(const Played& run) {
    ASSERT_GT(run.rate, 0);
    const size_t second = size_t(run.rate);
    const double hz = Cart_SoundWorldHz(kCartDemoEmitterSound, run.rate);
    const double faint = 4 * std::pow(double(kHeardFloorAmplitude) * double(second) / 4, 2);
    int first = -1, last = -1, on = 0;
    std::string heard;
    for (size_t k = 0; k + second <= run.wav.size(); k += second) {
        const bool loud = Capture_TonePower(run.wav, k, k + second, hz, run.rate) > double(kHeardMargin) * faint;
        if (loud) {
            if (first < 0) first = int(k / second);
            last = int(k / second), on++;
        }
        heard += loud ? "+" : ".";
    }
    EXPECT_GE(on, 5) << "the emitter's note by the second: " << heard;
    EXPECT_LE(last - first + 1, 2 * on) << "one stretch: " << heard;
}

// ---- The first cup to its podium, and the second cup's retry.
// A through the cup's screens to the unlock (the title is up by frame 5000);
// Start on the title, A on the main menu's cup, the cursor down to the
// second cup, A on it, on car 0 and on through its first race.
constexpr int kTitleAgain = 5010, kMenuAgain = 5250, kLastA = 4930, kRetried = 7150;
std::string FirstCupPresses() {
    return StartTaps(100) + ATaps(250, kLastA) + StartTaps(kTitleAgain) + StartTaps(kTitleAgain + 120) +
           PressAt(kMenuAgain, 0, "a") + PressAt(kMenuAgain, 4, "none") + PressAt(kMenuAgain, 60, "dpad_down") +
           PressAt(kMenuAgain, 62, "none") + ATaps(kMenuAgain + 120, kRetried);
}

TEST(WholeGameCups, TheFirstCupToItsPodiumTheBonusCarAndTheNextCupsRetry) {
    const std::string pak = FreshPak(GMOR_DEMO_PLAYERS);
    ASSERT_FALSE(PakNote(pak, kCartNoteGameCode).empty()) << "no save note on the fresh pak";
    Played run;
    PlayProgramOnPak(&run, pak, GMOR_DEMO_PLAYERS, {}, kIni, FirstCupPresses(), kRetried);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kRetried - 1) / kStep)) << run.log;

    // The cup menu of a fresh pak: the first cup lit, the others locked.
    const int cups = First(run, 0, [](const Bmp& b) {
        return CupItem(b, 0, kCartItemLit) && CupItem(b, 1, kCartItemLocked) && CupItem(b, 3, kCartItemLocked);
    });
    ASSERT_GE(cups, 0) << "the cup menu with the first cup open alone";
    const int cars = First(run, cups, CarSelect);
    ASSERT_GT(cars, cups);

    const int third = CupRaces(run, cars, 0);
    ASSERT_GT(third, cars) << "the three races";
    ExpectTheTrackObjects(run, cars);
    ExpectTheAmbientEmitter(run);
    EXPECT_GT(First(run, cars, [](const Bmp& b) { return Podium(b); }), third) << "no podium before the last race";

    // The podium: the first place's label and its step, the player's car
    // over it; the first cup has no prop of its own.
    const int podium = First(run, third, [](const Bmp& b) { return PodiumPlace(b) == 0; });
    ASSERT_GT(podium, third) << "the podium's first place";
    EXPECT_GT(PodiumPixels(run.shots[size_t(podium)], kCartPodiumStepColour[0]), 20) << "the first place's step";
    EXPECT_EQ(PodiumPixels(run.shots[size_t(podium)], kCartPodiumStepColour[1]), 0);
    EXPECT_GT(PodiumPixels(run.shots[size_t(podium)], Cart_DemoBodyColour(0)), 400) << "the player's car";
    // The cup's bonus car (the first cup's: bonus car 0) and the title.
    const int unlock = First(run, podium, [](const Bmp& b) { return UnlockedCar(b, 0); });
    ASSERT_GT(unlock, podium) << "the bonus car's unlock";
    const int title = First(run, unlock, Title);
    ASSERT_GT(title, unlock);

    // The second cup open on the cup menu, lit once the cursor is on it.
    const int open = First(run, title, [](const Bmp& b) {
        return CupItem(b, 0, kCartItemLit) && CupItem(b, 1, kCartItemNormal) && CupItem(b, 2, kCartItemLocked);
    });
    ASSERT_GT(open, title) << "the second cup open";
    const int lit = First(run, open, [](const Bmp& b) { return CupItem(b, 1, kCartItemLit); });
    ASSERT_GT(lit, open);
    // Its first race asks for a point: last of its field, the player has none.
    const int table = CupRace(run, lit, kCartCups[1][0].track, kLastPlace, 6, kCartRaceResultsColour, "cup 2");
    ASSERT_GT(table, lit);
    // The retry: "YOU HAD TO PLACE" / "8TH" / "OR BETTER IN RACE STANDINGS",
    // the eighth place the first with a point; the circuit's version
    // ("... CIRCUIT STANDINGS") is the last race's.
    const int retry = First(run, table, RetryScreen);
    ASSERT_GT(retry, table) << "the retry screen";
    const Bmp& r = run.shots[size_t(retry)];
    EXPECT_EQ(RowCells(r, kCartRetryColour, 2), 13) << "YOU HAD TO PLACE";
    EXPECT_EQ(RowCells(r, kCartRetryColour, 3), 3) << "8TH";
    EXPECT_EQ(RowCells(r, kCartRetryColour, 4), 23) << "OR BETTER IN RACE STANDINGS";
    // Trying again: the cup's first race once more.
    const int again = First(run, retry, [](const Bmp& b) { return CourseIntro(b, kCartCups[1][0].track); });
    EXPECT_GT(again, retry) << "the first race again";
    EXPECT_GT(First(run, again, Hud), again);

    // The save: the second cup unlocked, the first cup's bonus car, no other.
    const std::string note = PakNote(ReadFile(run.dir / "Data/Saves/pak1.mpk"), kCartNoteGameCode);
    ASSERT_GT(note.size(), kNoteBonusCarsAt + 4);
    EXPECT_EQ(NoteWord(note, kNoteUnlockedCupAt), 1u);
    EXPECT_EQ(note[kNoteBonusCarsAt], 1);
    EXPECT_EQ(note[kNoteBonusCarsAt + 1], 0);
}

// ---- The last cup to the credits.
// A on the main menu's cup, the cursor down three cups, A on the last cup,
// on car 0 and on through its races; the unlock (up by frame 3725) takes
// an A a second after it is shown, and then none comes in the credits (A
// skips their steps, and their end).
constexpr int kLastCupA = 470, kUnlockA = 3810, kLastCupEnd = 5000;
std::string LastCupPresses() {
    std::string s = StartTaps(100) + PressAt(250, 0, "a") + PressAt(250, 4, "none");
    for (int f = 330; f <= 410; f += 40) s += PressAt(f, 0, "dpad_down") + PressAt(f, 2, "none");
    return s + ATaps(kLastCupA, kUnlockA - 90) + PressAt(kUnlockA, 0, "a") + PressAt(kUnlockA, 4, "none");
}

TEST(WholeGameCups, TheLastCupToItsPodiumTheLastBonusCarAndTheCredits) {
    // A pak with the first three cups won.
    std::string pak = FreshPak(GMOR_DEMO_PLAYERS);
    ASSERT_TRUE(PutInPakNote(&pak, kCartNoteGameCode, kNoteUnlockedCupAt, std::string("\0\0\0\3", 4)));
    Played run;
    PlayProgramOnPak(&run, pak, GMOR_DEMO_PLAYERS, {}, kIni, LastCupPresses(), kLastCupEnd);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLastCupEnd - 1) / kStep)) << run.log;

    const int cups = First(run, 0, [](const Bmp& b) { return CupItem(b, 3, kCartItemLit); });
    ASSERT_GE(cups, 0) << "the last cup lit";
    EXPECT_TRUE(CupItem(run.shots[size_t(cups)], 0, kCartItemNormal));
    const int cars = First(run, cups, CarSelect);
    ASSERT_GT(cars, cups);
    const int third = CupRaces(run, cars, 3);
    ASSERT_GT(third, cars) << "the three races";

    // The podium's first place with the last cup's own prop beside its step.
    const int podium = First(run, third, [](const Bmp& b) { return PodiumPlace(b) == 0; });
    ASSERT_GT(podium, third);
    EXPECT_GT(PodiumPixels(run.shots[size_t(podium)], kCartPodiumStepColour[0]), 20);
    EXPECT_GT(PodiumPixels(run.shots[size_t(podium)], kCartPodiumCupColour[2]), 10) << "the last cup's prop";
    const int unlock = First(run, podium, [](const Bmp& b) { return UnlockedCar(b, 3); });
    ASSERT_GT(unlock, podium) << "the last cup's bonus car";

    // The credits: the opening pictures, the first page ("LINE 0" to
    // "LINE 9", five cells a line), a later one ("LINE 10" on, six), the
    // closing picture, the title.
    const int opening = First(run, unlock, CreditsOpening);
    ASSERT_GT(opening, unlock) << "the credits";
    auto page = [&](int cells) {
        return [cells](const Bmp& b) {
            for (s32 r = 0; r < 10; r++)
                if (CreditsCells(b, r) != cells) return false;
            return true;
        };
    };
    const int page1 = First(run, opening, page(5));
    ASSERT_GT(page1, opening) << "the first page";
    const int later = First(run, page1, page(6));
    ASSERT_GT(later, page1) << "a page of two-digit lines";
    const int closing = First(run, later, CreditsClosing);
    ASSERT_GT(closing, later) << "the closing picture";
    EXPECT_GT(First(run, closing, Title), closing);

    const std::string note = PakNote(ReadFile(run.dir / "Data/Saves/pak1.mpk"), kCartNoteGameCode);
    ASSERT_GT(note.size(), kNoteBonusCarsAt + 4);
    EXPECT_EQ(NoteWord(note, kNoteUnlockedCupAt), 3u);
    EXPECT_EQ(note[kNoteBonusCarsAt + 3], 1) << "the last cup's bonus car saved";
    EXPECT_EQ(note[kNoteBonusCarsAt], 0);
}
}  // namespace
