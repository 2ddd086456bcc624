// The music of a whole game on the demo cart: the program's test build
// gmor_demo_players (the game's clock one frame a game frame, so that the
// presses land on their screens whatever the machine's pace) from power-on:
// the title, the menus into a cup's first race on circuit 4, and the race.
// Each music resource of the cart has a bass line that dwells on a root of
// its own (tools/mkcart/cart_sound.h), so the capture tells which plays;
// its chime and its lead have places of their own in the stereo field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/audio/world.h"
#include "tests/e2e/whole_game_kit.h"
#include "tests/kit/sound_capture.h"
#include "tools/mkcart/cart_sound.h"

namespace {

constexpr int kLast = 2400;
// The cup's first race is on circuit 4; the music resources' bass roots are
// the notes 0 to 4.
constexpr s32 kTrack = 4, kRoots = 5;
// The lead on the right: its power there this many times its power on the left.
constexpr double kLeadSide = 4;

// Start on the title from frame 400 (some five seconds of it), then A on
// the cup item, the first cup, car 0 and the course intro, one a second,
// and the gas held from frame 850 to the end.
std::string Presses() {
    std::string s;
    for (int f = 400; f <= 460; f += 30) s += PressAt(f, 0, "start") + PressAt(f, 6, "none");
    for (int f = 550; f <= 790; f += 60) s += PressAt(f, 0, "a") + PressAt(f, 10, "none");
    s += PressAt(850, 0, "a");
    return s;
}

// The capture in windows of 3.2 s, each the sum of four windows of 0.8 s
// (a note starts its wave afresh, so notes of one tone need not add up in
// phase; 0.8 s tells the roots, a semitone apart, from one another, and 3.2 s
// holds a root note of every theme's bass line). A window belongs to the
// music whose root stands kHeardMargin times over every other root and over
// a faint tone; the windows between two musics, holding both, to none. From
// the start the title's attract music plays, then the menus', then the
// race's track's to the end, each heard, and nothing else.
TEST(WholeGameSound, TheTitlesTheMenusAndTheRacesMusicEachPlayInTurn) {
    Played run;
    PlayProgram(&run, GMOR_DEMO_PLAYERS, {}, kQuietStart, Presses(), kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_GT(run.rate, 0);
    const double rate = run.rate;
    const std::vector<double>& x = run.wav;
    const s32 title = Cart_SoundMusicRoot(kMusicResAttract), menus = Cart_SoundMusicRoot(kMusicResMenus),
              race = Cart_SoundMusicRoot(s32(kCartSoundMusicRes) + kTrack);
    ASSERT_TRUE(title != menus && menus != race && race != title);
    const double bass = Cart_SoundWaveHz(kCartBankMusic, kCartWaveBass, rate);
    const size_t sub = size_t(rate * 0.8), window = 4 * sub;
    const double faint = 4 * std::pow(double(kHeardFloorAmplitude) * double(sub) / 4, 2);
    std::vector<s32> played;  // the root of each window, -1 for none
    std::string shown;
    for (size_t at = 0; at + window <= x.size(); at += window) {
        double p[kRoots] = {};
        for (s32 r = 0; r < kRoots; r++)
            for (size_t k = at; k + sub <= at + window; k += sub)
                p[r] += Capture_TonePower(x, k, k + sub, bass * std::pow(2.0, r / 12.0), rate);
        s32 best = 0;
        for (s32 r = 1; r < kRoots; r++)
            if (p[r] > p[best]) best = r;
        bool clear = p[best] > double(kHeardMargin) * faint;
        for (s32 r = 0; r < kRoots; r++) clear = clear && (r == best || p[best] > double(kHeardMargin) * p[r]);
        played.push_back(clear ? best : -1);
        shown += " " + (clear ? std::to_string(best) : std::string("-"));
    }
    // The musics in turn, the windows between them left out.
    std::vector<s32> turns;
    std::vector<s32> lengths;
    s32 between = 0;
    for (s32 r : played) {
        if (r < 0) {
            between++;
        } else if (turns.empty() || turns.back() != r) {
            turns.push_back(r), lengths.push_back(1);
        } else {
            lengths.back()++;
        }
    }
    EXPECT_EQ(turns, (std::vector<s32>{title, menus, race})) << "the roots of the 3.2 s windows:" << shown;
    ASSERT_EQ(lengths.size(), 3u);
    EXPECT_GE(lengths[2], 5) << "the race's music holds";
    EXPECT_LE(between, 4) << shown;
    EXPECT_EQ(played.back(), race) << shown;

    // The race's music in stereo, in its windows after the first: the chime
    // (a note map's entries) plays its own note on the far left only, and
    // the lead, swept across the field by its notes, stands on the right in
    // a stretch of each.
    const SoundCapture cap = Capture_FromWav(ReadFile(run.dir / "out.wav"));
    ASSERT_EQ(cap.left.size(), x.size());
    const s32 res = s32(kCartSoundMusicRes) + kTrack;
    const double lead = Cart_SoundWaveHz(kCartBankMusic, kCartWaveLead, rate);
    const double chime = lead * std::pow(2.0, Cart_SoundMusicChime(res) / 12.0);
    std::vector<double> leadHz;
    for (s32 n : Cart_SoundMusicLead(res)) {
        const double hz = lead * std::pow(2.0, n / 12.0);
        if (std::find(leadHz.begin(), leadHz.end(), hz) == leadHz.end()) leadHz.push_back(hz);
    }
    s32 judged = 0, leadRight = 0, subs = 0;
    std::string balance;
    for (size_t i = 1; i < played.size(); i++) {
        if (played[i] != race || played[i - 1] != race) continue;
        judged++;
        double left = 0, right = 0;
        for (size_t k = i * window; k + sub <= (i + 1) * window; k += sub) {
            left += Capture_TonePower(cap.left, k, k + sub, chime, rate);
            right += Capture_TonePower(cap.right, k, k + sub, chime, rate);
            double l = 0, r = 0;
            for (double hz : leadHz) {
                l += Capture_TonePower(cap.left, k, k + sub, hz, rate);
                r += Capture_TonePower(cap.right, k, k + sub, hz, rate);
            }
            subs++;
            leadRight += r > kLeadSide * l ? 1 : 0;
            balance += " " + std::to_string(r / (l > 0 ? l : 1)).substr(0, 5);
        }
        EXPECT_GT(left, double(kHeardMargin) * faint) << "race window " << i << ": the chime";
        EXPECT_GT(left, double(kHeardMargin) * right) << "race window " << i << ": the chime heard on the right too";
    }
    EXPECT_GE(judged, 4) << shown;
    // Each of its notes sweeps the lead across the field one way: more than
    // a sixth of the race on the right.
    EXPECT_GE(leadRight, subs / 6) << "the lead's right over left, by 0.8 s:" << balance;
}

}  // namespace
