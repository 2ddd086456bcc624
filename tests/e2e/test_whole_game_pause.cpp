// The pause menu of a race on the demo cart and the screens it opens, on the
// program's test build gmor_demo_players (the game's clock one frame a game
// frame, so that the presses land on their screens whatever the machine's
// pace), one player. A single race on arena 0 (the arena plays its music),
// the HUD's numbers; the pause with its four items; the game's sound
// options: the music's volume lowered twice, its bar shortened and the
// music heard at the volume it shows; the effects' volume down to 0 and up
// to 2, the music's number round and back, the pan off and on; back to the
// pause, its records pages
// turned through from the first to the last and back (the save the run
// starts on holds records of its own on every page), back again; the quit
// with its confirmation, refused once, then taken to the main menu.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/frontend.h"

namespace {
// The run's presses (Start held six frames, the main menu's move six). The
// title is up by frame 100 (no intros): Start, the single race, the track
// menu moved from circuit 4 to arena 0, car 0 and the course intro; the
// race starts by frame 900.
constexpr int kPause = 1000;
// Down twice to the options item, A: the options open on the music's
// volume, which plays the music. Down to the next item stops the music and
// up starts it again from its start: the race's music plays on through the
// pause into the options with no rest, so each play measured starts from
// such a return. Left lowers the volume one step, then down and up again,
// the music at the new volume; the same once more.
constexpr int kOptions = 1120, kFresh = kOptions + 20, kLower1 = 1520, kLower2 = 1950;
// Down to up again: a silence of 180 frames between two plays.
constexpr int kSilence = 180;
// The three plays are over by kPlaysEnd (the cursor down on the
// announcer's item from kPlaysEnd - 60). Then a press every kOptionStep
// frames from kMore (past the screen's 220 ms gates; each step shot
// kOptionStep - 5 frames after its press): down to the effects' volume,
// left to 0 and right to 2, down to the music's number, left from arena 0's
// music ("1") round to the menus' ("14") and right back, down to the pan,
// right to the centred sound and left to stereo.
constexpr int kPlaysEnd = 2420;
struct OptionStep {
    const char* press;
    int effectsBar;   // the effects' bar after it, in pixels
    bool zero, full;  // the effects' zero and full-scale markers shown
    int musicGlyphs;  // the music number's glyphs
    bool stereo;      // the stereo picture shown (else the centred one)
};
constexpr OptionStep kOptionSteps[] = {
    {"dpad_down", 75, false, false, 1, true},   {"dpad_left", 56, false, false, 1, true},
    {"dpad_left", 38, false, false, 1, true},   {"dpad_left", 20, false, false, 1, true},
    {"dpad_left", 2, true, false, 1, true},     {"dpad_right", 20, false, false, 1, true},
    {"dpad_right", 38, false, false, 1, true},  {"dpad_right", 56, false, false, 1, true},
    {"dpad_right", 75, false, false, 1, true},  {"dpad_right", 92, false, false, 1, true},
    {"dpad_right", 110, false, false, 1, true}, {"dpad_right", 128, false, false, 1, true},
    {"dpad_right", 147, false, true, 1, true},  {"dpad_down", 147, false, true, 1, true},
    {"dpad_left", 147, false, true, 2, true},   {"dpad_right", 147, false, true, 1, true},
    {"dpad_down", 147, false, true, 1, true},   {"dpad_right", 147, false, true, 1, false},
    {"dpad_left", 147, false, true, 1, true}};
constexpr int kOptionStepCount = int(sizeof kOptionSteps / sizeof kOptionSteps[0]);
constexpr int kMore = kPlaysEnd + 10, kOptionStep = 25;
constexpr int OptionAt(int i) { return kMore + kOptionStep * i; }
// B back to the pause (its cursor on the options), down to the records, A:
// the arena's page.
constexpr int kBack = OptionAt(kOptionStepCount), kRecords = kBack + 90;
// The records pages turned, a press every kPageStep frames from kPages
// (past their 300 ms gate; each page shot kPageStep - 5 frames after its
// press): left from the arena's page 1 to page 0 and once more (refused
// there), right through every page to the team records' 13 and once more
// (refused), left to the bomb tag's 12 and the last track's 11.
struct PageTurn {
    const char* press;
    s32 page;  // the page shown after it
};
constexpr PageTurn kTurns[] = {{"dpad_left", 0},   {"dpad_left", 0},   {"dpad_right", 1},  {"dpad_right", 2},
                               {"dpad_right", 3},  {"dpad_right", 4},  {"dpad_right", 5},  {"dpad_right", 6},
                               {"dpad_right", 7},  {"dpad_right", 8},  {"dpad_right", 9},  {"dpad_right", 10},
                               {"dpad_right", 11}, {"dpad_right", 12}, {"dpad_right", 13}, {"dpad_right", 13},
                               {"dpad_left", 12},  {"dpad_left", 11}};
constexpr int kTurnCount = int(sizeof kTurns / sizeof kTurns[0]);
constexpr int kPages = kRecords + 95, kPageStep = 25;
constexpr int TurnAt(int i) { return kPages + kPageStep * i; }
// B back (the cursor on the records), up twice to the quit, A: the
// question, its cursor on "NO"; down to "YES", up to "NO" and A back to the
// pause; A again, down to "YES" and A: the main menu.
constexpr int kRecordsBack = TurnAt(kTurnCount) + 5, kQuit = kRecordsBack + 120, kQuitAgain = kQuit + 200,
              kLeave = kQuitAgain + 90;
constexpr int kLast = kLeave + 140;

// A press held ten frames (a loaded machine can stretch a game frame over
// several), inside every repeat gate of the screens it moves on but the
// main menu's 150 ms.
std::string Press(int f, const char* what, int hold = 10) { return PressAt(f, 0, what) + PressAt(f, hold, "none"); }

std::string Presses() {
    std::string s;
    for (int f = 100; f <= 160; f += 30) s += Press(f, "start", 6);
    s += Press(250, "dpad_down", 6) + Press(300, "a") + Press(360, "a");
    s += Press(440, "dpad_right") + Press(480, "dpad_right");
    for (int f = 540; f <= 720; f += 60) s += Press(f, "a");
    s += Press(kPause, "start", 6) + Press(kPause + 60, "dpad_down") + Press(kPause + 90, "dpad_down");
    s += Press(kOptions, "a") + Press(kFresh, "dpad_down") + Press(kFresh + kSilence, "dpad_up");
    for (int at : {kLower1, kLower2})
        s += Press(at, "dpad_left") + Press(at + 30, "dpad_down") + Press(at + 30 + kSilence, "dpad_up");
    s += Press(kPlaysEnd - 60, "dpad_down");
    for (int i = 0; i < kOptionStepCount; i++) s += Press(OptionAt(i), kOptionSteps[i].press);
    s += Press(kBack, "b");
    s += Press(kRecords - 40, "dpad_down") + Press(kRecords, "a");
    for (int i = 0; i < kTurnCount; i++) s += Press(TurnAt(i), kTurns[i].press);
    s += Press(kRecordsBack, "b") + Press(kRecordsBack + 60, "dpad_up") + Press(kRecordsBack + 90, "dpad_up");
    s += Press(kQuit, "a") + Press(kQuit + 80, "dpad_down") + Press(kQuit + 110, "dpad_up");
    s += Press(kQuit + 140, "a");
    s += Press(kQuitAgain, "a") + Press(kQuitAgain + 60, "dpad_down") + Press(kLeave, "a");
    return s;
}

// The shot of frame f, f a multiple of kStep (shots are every kStep frames
// from kStep), and the last shot before frame f.
int ShotOf(int f) { return f / kStep - 1; }
int Before(int f) { return (f - 1) / kStep - 1; }

// ---- The screens by their texts' glyphs.

// The HUD's race time (eight glyphs, from the unset "--:--:--" on) and its
// best lap (seven, "-:--:--" until a lap is done) at the right of the top
// lines, in the HUD font's colour.
int HudGlyphs(const Bmp& b, int x, int y) { return InkPixels(b, kCartHudTextColour, x, 320, y + 3) / kCartHudGlyphW; }
bool HudNumbers(const Bmp& b) {
    return Hud(b) && HudGlyphs(b, kCartHudTimesX, kCartHudTopY) == 8 &&
           HudGlyphs(b, kCartHudTimesX, kCartHudBestLapY) == 7;
}

// The pause menu: its backdrop, each item's text on its line, the item
// `lit` in the lit style and the others in the normal style.
bool PauseItems(const Bmp& b, int lit) {
    if (!PauseMenu(b)) return false;
    for (int i = 0; i < 4; i++) {
        const int y = kCartPauseItemY + kCartPauseItemStep * i + 3;
        if (InkCells(b, kCartPauseBackColour, kCartPauseBackX, kCartPauseBackX + kCartPauseBackW, y) !=
            Glyphs(Cart_PauseItemText(i)))
            return false;
        if (!Is(b, kCartPauseItemX + 1, y, i == lit ? kCartStyleLitColour : kCartStyleNormalColour)) return false;
    }
    return true;
}

// The quit question over the race: the question from (57, 120), "NO" from
// (151, 150) and "YES" from (148, 166), where the confirmation places its
// rows; the choice `leave` lit, the other in the normal style. Each text by
// its glyphs' pixels in its own box, in its style's colour.
int Cells(const Bmp& b, u32 colour, int x, int y, const std::string& text) {
    return InkPixels(b, colour, x, x + 8 * int(text.size()), y + 3) / 8;
}
bool QuitQuestion(const Bmp& b, bool leave) {
    const char* texts[3] = {Cart_RaceFlowText(kCartQuitQuestion), Cart_RaceFlowText(kCartQuitStay),
                            Cart_RaceFlowText(kCartQuitLeave)};
    for (const char* t : texts)
        if (!t || !Glyphs(t)) return false;
    const std::string question = texts[0], stay = texts[1], go = texts[2];
    return !PauseMenu(b) && Cells(b, kCartStyleNormalColour, 57, 120, question) == Glyphs(question) &&
           Cells(b, leave ? kCartStyleNormalColour : kCartStyleLitColour, 151, 150, stay) == Glyphs(stay) &&
           Cells(b, leave ? kCartStyleLitColour : kCartStyleNormalColour, 148, 166, go) == Glyphs(go);
}

// ---- The records pages and the save they show.

// What a records page shows: the track whose picture and name plate it
// shows, its kind (0 arena, 1 circuit, 2 bomb tag, 3 team), the glyphs of
// its values (rows 10-12, right-aligned at y 121, 151, 181) and of its
// holders (rows 13-15). An arena's or the bomb tag's page shows one value
// (at y 151) and one holder (row 14); a circuit's its best score, lap and
// race time (the times' colon and point are no glyphs) and their holders.
struct Page {
    s32 track, kind;
    int values[3], holders[3];
};

// The save the run starts on: the cart's save block with records of its own
// on every page, each row's glyphs other than those of the same row on the
// pages beside it, so that a page shows its own rows and none left from the
// page before. Tracks 0-11 in the order of the cart's page table (circuit
// 4, arena 0, ...): its best score's digits and its holders' letters; the
// lap and race times stay the cart's.
struct SavedTrack {
    int scoreDigits, holders[3];
};
constexpr SavedTrack kSavedPages[12] = {{1, {1, 2, 3}}, {6, {7}},         {2, {3, 4, 5}}, {3, {6, 7, 8}},
                                        {8, {1}},       {4, {2, 3, 4}},   {6, {5, 6, 7}}, {7, {2}},
                                        {8, {8, 1, 2}}, {1, {3, 4, 5}},   {2, {6}},       {3, {7, 8, 1}}};
// The bomb-tag record (set on arena 2) and the three team records.
constexpr s32 kSavedTagTrack = 2;
constexpr int kSavedTagDigits = 4, kSavedTagHolder = 5;
constexpr int kSavedTeamDigits[3] = {1, 2, 3}, kSavedTeamHolders[3] = {2, 3, 4};
constexpr int kTimeGlyphs = 5;  // "1:30.00"

// A value of n digits and a holder of n letters, as the note holds them.
std::string Digits(int n) { return std::string("12345678").substr(0, size_t(n)); }
std::string Holder(int n, size_t bytes) {
    std::string h = std::string("ABCDEFGH").substr(0, size_t(n));
    h.resize(bytes, '\0');
    return h;
}
std::string Be32(s32 v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; i++) b[size_t(i)] = char(u32(v) >> (24 - 8 * i));
    return b;
}

// The pak image the run starts on: the game's note holding that save.
std::string SavedRecords() {
    const CartBytes cart = Cart_FrontEndSaveBlock();
    std::string block(cart.begin(), cart.end());
    auto put = [&](size_t at, const std::string& bytes) { block.replace(at, bytes.size(), bytes); };
    for (int p = 0; p < 12; p++) {
        const SavedTrack& s = kSavedPages[p];
        const size_t at = 0x18 + 56 * size_t(kCartRecordPageTracks[p]);
        for (int k = 0; k < 3; k++)
            if (s.holders[k]) put(at + 9 * size_t(k), Holder(s.holders[k], 9));
        put(at + 32, Be32(std::stoi(Digits(s.scoreDigits))));
    }
    const size_t overall = 0x2B8;
    put(overall, Be32(kSavedTagTrack) + Holder(kSavedTagHolder, 8));
    put(overall + 16, Be32(std::stoi(Digits(kSavedTagDigits))));
    for (int k = 0; k < 3; k++) {
        put(overall + 20 * size_t(k + 1) + 4, Holder(kSavedTeamHolders[k], 8));
        put(overall + 20 * size_t(k + 1) + 16, Be32(std::stoi(Digits(kSavedTeamDigits[k]))));
    }
    std::string image = FreshPakImage();
    if (!AddPakNote(&image, kCartNoteGameCode, kCartNoteCompany, kCartNoteName, kCartNoteExt, block)) return "";
    return image;
}

// Page p (0-13) as that save shows it: pages 0-11 the tracks of the page
// table, 12 the bomb-tag record on its track, 13 the team records (track
// 12's picture).
Page PageOf(s32 p) {
    if (p == 12) return {kSavedTagTrack, 2, {0, kSavedTagDigits, 0}, {0, kSavedTagHolder, 0}};
    if (p == 13)
        return {12, 3, {kSavedTeamDigits[0], kSavedTeamDigits[1], kSavedTeamDigits[2]},
                {kSavedTeamHolders[0], kSavedTeamHolders[1], kSavedTeamHolders[2]}};
    const s32 track = kCartRecordPageTracks[p];
    const SavedTrack& s = kSavedPages[p];
    if (track < 4) return {track, 0, {0, s.scoreDigits, 0}, {0, s.holders[0], 0}};
    return {track, 1, {s.scoreDigits, kTimeGlyphs, kTimeGlyphs}, {s.holders[0], s.holders[1], s.holders[2]}};
}

// The page-kind labels by kind, each in its first texture's colour: label A
// at (206, 65), label B at (10, 20), both 32 x 16. The arena's and the bomb
// tag's share label A.
constexpr s32 kLabelA[4] = {70502, 70500, 70502, 70596}, kLabelB[4] = {70618, 70616, 70620, 70622};

// What of page `want` the shot b lacks; "" when it shows all of it: the
// records pages' backdrop, the track's picture (16 x 16 at (200, 40)) and
// name plate (32 x 8 at (200, 60)), the kind's labels, each arrow shown
// but on the page it cannot turn from (page 0's previous, page 13's next),
// the rows.
std::string Lacks(const Bmp& b, s32 page) {
    const Page want = PageOf(page);
    const u32 back = kCartRecordsPageColour;
    std::string out;
    auto need = [&](bool ok, const std::string& what) {
        if (!ok) out += what + "; ";
    };
    need(RecordsOf(b, back, want.track), "the backdrop and the picture of track " + std::to_string(want.track));
    need(Is(b, 224, 62, Cart_RecordsPicColour(70365 + want.track)), "the name plate");
    need(Is(b, 225, 75, Cart_RecordsPicColour(kLabelA[want.kind])), "label A of kind " + std::to_string(want.kind));
    need(Is(b, 26, 28, Cart_RecordsPicColour(kLabelB[want.kind])), "label B of kind " + std::to_string(want.kind));
    need(Is(b, 200, 86, kCartRecordsArrowColour) == (page != 0), "the previous page's arrow shown but on page 0");
    need(Is(b, 297, 86, kCartRecordsArrowColour) == (page != 13), "the next page's arrow shown but on page 13");
    for (int k = 0; k < 3; k++) {
        const int value = ValueCells(b, back, k), holder = HolderCells(b, back, k);
        need(value == want.values[k], "value " + std::to_string(k) + ": " + std::to_string(value) + " glyphs, not " +
                                          std::to_string(want.values[k]));
        need(holder == want.holders[k], "holder " + std::to_string(k) + ": " + std::to_string(holder) +
                                            " glyphs, not " + std::to_string(want.holders[k]));
    }
    return out;
}

// ---- The sound options.

bool SoundOptions(const Bmp& b) { return Is(b, 300, 230, ScreenColour("sound options")); }
// Volume bar i (0 the music's): its length in its colour along its middle.
int Bar(const Bmp& b, int i) {
    return InkPixels(b, kCartOptionsBarColour, kCartOptionsBarX, kCartOptionsBarX + kCartOptionsBarW,
                     kCartItemY + kCartItemStep * i + 6);
}
// The effects' zero and full-scale markers beside their bar, the music
// number's glyphs on its item's line, the stereo picture on the pan's.
bool EffectsMarker(const Bmp& b, bool full) {
    return Is(b, full ? kCartOptionsFullX + 4 : kCartOptionsZeroX + 4, kCartItemY + kCartItemStep * 2 + 6,
              full ? kCartOptionsFullColour : kCartOptionsZeroColour);
}
int MusicGlyphs(const Bmp& b) {
    return InkCells(b, ScreenColour("sound options"), kCartOptionsStereoX, kCartOptionsFullX,
                    kCartItemY + kCartItemStep * 3 + 5);
}
bool Stereo(const Bmp& b, bool on) {
    return Is(b, kCartOptionsStereoX + 16, kCartItemY + kCartItemStep * 4 + 6,
              on ? kCartOptionsStereoColour : kCartOptionsCentredColour);
}
// What of step i's screen the shot b lacks; "" when it shows all of it.
std::string OptionsLack(const Bmp& b, const OptionStep& want) {
    std::string out;
    auto need = [&](bool ok, const std::string& what) {
        if (!ok) out += what + "; ";
    };
    need(SoundOptions(b), "the options");
    const int bar = Bar(b, 2);
    need(std::abs(bar - want.effectsBar) <= 1,
         "the effects' bar of " + std::to_string(bar) + " pixels, not " + std::to_string(want.effectsBar));
    need(EffectsMarker(b, false) == want.zero, want.zero ? "the zero marker" : "no zero marker");
    need(EffectsMarker(b, true) == want.full, want.full ? "the full-scale marker" : "no full-scale marker");
    const int music = MusicGlyphs(b);
    need(music == want.musicGlyphs,
         "the music number's " + std::to_string(music) + " glyphs, not " + std::to_string(want.musicGlyphs));
    need(Stereo(b, want.stereo), want.stereo ? "the stereo picture" : "the centred picture");
    return out;
}
// The volume a bar shows: the options draw volume v as 72.5 v + 2 pixels.
double VolumeOfBar(int pixels) { return (pixels - 2) / 72.5; }

// The stretches of sound in the capture: 10 ms windows louder than a floor,
// gaps under 90 frames' samples bridged, stretches under 60 frames' (a
// menu's click) dropped. [from, to) in samples. The bounds are in frames, as
// `perFrame` samples each: on a loaded machine the game makes more samples
// a frame to keep the device fed, so the silences between the plays
// (kSilence frames) grow in the capture; the piece's own rests stay under
// 60 frames' samples even so.
struct Stretch {
    size_t from, to;
};
std::vector<Stretch> SoundStretches(const std::vector<double>& x, int rate, double perFrame) {
    const size_t win = size_t(rate) / 100, rest = size_t(90 * perFrame), shortest = size_t(60 * perFrame);
    constexpr double kFloor = 20;
    std::vector<Stretch> out;
    for (size_t at = 0; at + win <= x.size(); at += win) {
        double sum = 0;
        for (size_t i = at; i < at + win; i++) sum += x[i] * x[i];
        if (std::sqrt(sum / double(win)) <= kFloor) continue;
        if (!out.empty() && at - out.back().to < rest)
            out.back().to = at + win;
        else
            out.push_back({at, at + win});
    }
    std::vector<Stretch> kept;
    for (const Stretch& s : out)
        if (s.to - s.from >= shortest) kept.push_back(s);
    return kept;
}
double Rms(const std::vector<double>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < x.size(); i++) sum += x[i] * x[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

TEST(WholeGamePause, ThePauseItsOptionsRecordsAndTheQuitToTheMainMenu) {
    const std::string pak = SavedRecords();
    ASSERT_FALSE(pak.empty()) << "no room for the save's note";
    Played run;
    PlayProgramOnPak(&run, pak, GMOR_DEMO_PLAYERS, {}, "[game]\nskip_intros = 1\n", Presses(), kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;

    // The race on the arena, its HUD's numbers drawn in the HUD's font.
    const int race = First(run, 0, Hud);
    ASSERT_GT(race, 0) << run.log;
    ASSERT_LT(race, ShotOf(kPause));
    EXPECT_TRUE(HudNumbers(run.shots[size_t(Before(kPause))])) << "the race time and the best lap on the HUD";

    // The pause: its items, the first lit; the cursor moved to the options.
    const int pause = First(run, ShotOf(kPause), PauseMenu);
    ASSERT_EQ(pause, ShotOf(kPause) + 1) << run.log;
    EXPECT_TRUE(PauseItems(run.shots[size_t(pause)], 0)) << "the pause's items, the resume lit";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kOptions))], 2)) << "the cursor on the options";

    // The options: the music's bar, a step shorter after each left, and the
    // other two bars as they were.
    const int options = First(run, ShotOf(kOptions), SoundOptions);
    ASSERT_GT(options, ShotOf(kOptions)) << run.log;
    ASSERT_LE(options, ShotOf(kOptions) + 2) << run.log;
    const int lengths[3] = {Bar(run.shots[size_t(Before(kLower1))], 0), Bar(run.shots[size_t(Before(kLower2))], 0),
                            Bar(run.shots[size_t(Before(kPlaysEnd - 60))], 0)};
    for (int at : {kLower1, kLower2, kPlaysEnd - 60}) ASSERT_TRUE(SoundOptions(run.shots[size_t(Before(at))])) << at;
    EXPECT_GT(lengths[2], 2) << "the music's bar";
    EXPECT_LT(lengths[1], lengths[0]);
    EXPECT_NEAR(lengths[0] - lengths[1], lengths[1] - lengths[2], 1) << "a step of the volume, a step of the bar";
    for (int i = 1; i < 3; i++) {
        EXPECT_GT(Bar(run.shots[size_t(options)], i), 2) << "bar " << i;
        EXPECT_EQ(Bar(run.shots[size_t(Before(kPlaysEnd - 60))], i), Bar(run.shots[size_t(options)], i)) << "bar " << i;
    }

    // The music heard at the volume its bar shows: three times from its
    // start (each return to the music's item), the level of the same
    // stretch of the piece each time. The synthesiser squares a voice's
    // volume, so the level goes as the volume's square.
    // The sound is made on the display's clock, not the game's: a frame's
    // place in the capture is only roughly its share of the run, so the
    // plays are looked for between the options' frame and kPlaysEnd, each
    // bound well clear of them: the race's music, which runs on into the
    // options, starts long before the one, the first return 200 frames after
    // it; the last play starts 260 frames before the other, the music of the
    // number's item more than 300 frames after it.
    ASSERT_GT(run.rate, 0);
    const double perFrame = double(run.wav.size()) / kLast;
    std::vector<Stretch> heard;
    std::string all;  // every stretch, in seconds, for the failure's message
    for (const Stretch& s : SoundStretches(run.wav, run.rate, perFrame)) {
        all += std::to_string(double(s.from) / run.rate) + "-" + std::to_string(double(s.to) / run.rate) + " s ";
        if (double(s.from) > perFrame * kOptions && double(s.from) < perFrame * kPlaysEnd) heard.push_back(s);
    }
    ASSERT_EQ(heard.size(), 3u) << "the music three times from its start, from " << perFrame * kOptions / run.rate
                                << " s to " << perFrame * kPlaysEnd / run.rate << " s; heard " << all << "\n" << run.log;
    const size_t half = size_t(run.rate) / 2, two = size_t(run.rate) * 2;
    double level[3];
    for (int k = 0; k < 3; k++) {
        ASSERT_GE(heard[size_t(k)].to - heard[size_t(k)].from, two) << k;
        level[k] = Rms(run.wav, heard[size_t(k)].from + half, heard[size_t(k)].from + two);
    }
    EXPECT_GT(level[0], 100) << "the music at its first volume";
    for (int k = 1; k < 3; k++) {
        const double v = VolumeOfBar(lengths[k]) / VolumeOfBar(lengths[0]), want = v * v;
        EXPECT_NEAR(level[k] / level[0], want, 0.12 * want) << "the music after " << k << " steps down";
    }

    // The effects' volume down to 0 and up to 2, the music's number round
    // and back, the pan off and on again.
    for (int i = 0; i < kOptionStepCount; i++)
        EXPECT_EQ(OptionsLack(run.shots[size_t(Before(OptionAt(i + 1)))], kOptionSteps[i]), "")
            << "step " << i << " (" << kOptionSteps[i].press << ")";

    // Back to the pause, the cursor on the options, then on the records.
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kBack) + 2)], 2)) << "back from the options";
    EXPECT_TRUE(PauseItems(run.shots[size_t(Before(kRecords))], 3));
    const int records = First(run, ShotOf(kRecords), RecordsPage);
    ASSERT_GT(records, ShotOf(kRecords)) << run.log;
    ASSERT_LE(records, ShotOf(kRecords) + 2) << run.log;
    EXPECT_TRUE(RecordsOf(run.shots[size_t(records) + 1], kCartRecordsPageColour, 0)) << "the arena's records";
    // The arena's page as it opens (page 1), then each page turned to, from
    // the save the run started on.
    EXPECT_EQ(Lacks(run.shots[size_t(Before(kPages))], 1), "") << "the page the records open on";
    for (int i = 0; i < kTurnCount; i++) {
        const int at = i + 1 < kTurnCount ? TurnAt(i + 1) : kRecordsBack;
        EXPECT_EQ(Lacks(run.shots[size_t(Before(at))], kTurns[i].page), "")
            << "turn " << i << " (" << kTurns[i].press << ") to page " << kTurns[i].page;
    }
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kRecordsBack) + 2)], 3)) << "back from the records";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kQuit))], 1));

    // The quit question: "NO" lit, then "YES", then "NO"; its "NO" back to
    // the pause; asked again, "YES" leaves the race for the main menu.
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuit) + 2)], false)) << "the question";
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuit + 80) + 1)], true)) << "its yes";
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuit + 110) + 1)], false)) << "its no";
    EXPECT_TRUE(PauseItems(run.shots[size_t(ShotOf(kQuitAgain))], 1)) << "no: the pause again";
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kQuitAgain) + 2)], false));
    EXPECT_TRUE(QuitQuestion(run.shots[size_t(ShotOf(kLeave))], true));
    const int menu = First(run, ShotOf(kLeave), MainMenu);
    EXPECT_GT(menu, ShotOf(kLeave)) << run.log;
    EXPECT_LT(First(run, ShotOf(kLeave) + 1, Hud), 0) << "the race is left";
}
}  // namespace
