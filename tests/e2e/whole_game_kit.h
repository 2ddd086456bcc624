// Playing the demo cart as a player would: the demo program's test build
// (gmor_demo_players: the released program frame-locked, see
// tests/kit/frame_lock.cpp) in a folder of its own under the test display,
// driven by GMOR_PRESS, shooting every kStep frames and capturing its
// sound; its screens told apart by the colours the demo cart gives them.
// The frame lock makes a run's screens meet its presses and shots at the
// same frames whatever the machine's pace.
#pragma once
#include <string>
#include <vector>

#include "types.h"
#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

// The settings most runs play with: no start-up logos, no Controller Pak
// screens (the pak runs turn them on).
inline constexpr char kQuietStart[] = "[game]\nskip_intros = 1\n[saves]\npak_screens = 0\n";

constexpr int kStep = 25;
constexpr int kScale = 2;  // the 640 x 480 window over the 320 x 240 screen

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba);
// A pixel of the 320 x 240 screen.
Px ScreenPx(const Bmp& b, int x, int y);
bool Is(const Bmp& b, int x, int y, u32 rgba);
// The pixels of [x0, x1) x [y0, y1) of the 320 x 240 screen that `seen`
// accepts.
template <typename F>
int CountWhere(const Bmp& b, int x0, int x1, int y0, int y1, F seen) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) n += seen(ScreenPx(b, x, y)) ? 1 : 0;
    return n;
}
// The pixels of that box in colour rgba (Is).
int CountOf(const Bmp& b, u32 rgba, int x0, int x1, int y0, int y1);
// A pixel of the sky the demo cart gives track `track` (Cart_DemoSky): each
// channel within 16 of the range its colours span round the horizon, foot to
// top. The day's blue, the night's and the storm's colour are no other
// element's of a race's picture.
bool SkyPx(const Px& p, s32 track);
// The background colour the demo cart gives the front-end screen `name`; 0
// when it has none.
u32 ScreenColour(const char* name);

// Screens by a probe pixel the demo's data make certain: (40, 120) is under
// every logo and the title picture, (300, 230) free of every menu's
// pictures and texts.
bool Logo(const Bmp& b, u32 rgba);
bool Title(const Bmp& b);
bool MainMenu(const Bmp& b);
bool CupMenu(const Bmp& b);
bool TrackMenu(const Bmp& b);
// The car select's own colour.
bool CarSelect(const Bmp& b);
// The race's HUD: the map's ramp and the health bar's frame, whatever the
// car's health.
bool Hud(const Bmp& b);
// The HUD's health bar full (green to its top).
bool FullHealth(const Bmp& b);
// The race-over screen: the banner of a car out of the race.
bool RaceOver(const Bmp& b);
// The results of a single race: their own background.
bool Results(const Bmp& b);
// The results table on them: each of its six lines with its row icon and
// its three cells, and the line of the human's marker in *humanLine (-1
// when no line has it: the table's first lines hold the leaders).
bool ResultsTable(const Bmp& b, int* humanLine);
// The human's car (car type `carType`'s colour) in the middle of the race's
// view with the road under it: the road's grey below the car's lowest pixel.
bool CarOnTrack(const Bmp& b, s32 carType);
// The centre of marker k's colour on and around the HUD's map, in window
// pixels; false when it is not drawn.
bool Marker(const Bmp& b, s32 k, double* x, double* y);

// ---- The time trial's run: the human car alone, its laps, its engine.
// The main menu with its cursor on the time trial (item 2 lit).
bool TimeTrialLit(const Bmp& b);
// The course intro of `track`: its picture and the track's name banner.
bool CourseIntro(const Bmp& b, s32 track);
// The race-over screen of a time trial that set a new best race: the
// winner's banner and the race record's label.
bool TimeTrialRecord(const Bmp& b);
// The time trial's lap times: their own background and the picture of
// `track`.
bool LapTimes(const Bmp& b, s32 track);
// Text row r (the screens' rows, 7 pixels apart from y 8) starts in the
// highlight of a new record.
bool RowHighlighted(const Bmp& b, s32 row);

// ---- The time trial's new record: the bonus car it unlocks, the name typed
// for it on the letter wheel, the new-records page that shows it, the save.
// Each screen by its own background at (300, 230).
bool CarUnlock(const Bmp& b);
bool NameEntry(const Bmp& b);
bool NewRecords(const Bmp& b);
// The glyph cells (8 screen pixels each) that text fills in line y from x0
// to x1 on a screen of background `backdrop`: the pixels there that show
// the colour of its first glyph, by eight. A character the font lacks (the
// name's cursor mark, a time's colon and point) takes a cell of another
// colour and is not counted.
int InkCells(const Bmp& b, u32 backdrop, int x0, int x1, int y);
// The name as typed so far: the cells of the name entry's row 4.
int NameCells(const Bmp& b);
// The letter wheel in the name entry's window: its colour at (176, 136),
// clear of the cursor mark at (150, 120).
bool LetterWheel(const Bmp& b);
// Pixels of the name entry's window in the colours of the letter wheel's
// sides (-x, +x): none while it stands at A, facing the camera.
int WheelSidePixels(const Bmp& b);
// A records page (the new records' or the records pages') of `track` on a
// screen of background `backdrop`: the track's picture at (200, 40).
bool RecordsOf(const Bmp& b, u32 backdrop, s32 track);
// A circuit's records page: the cells of holder k (0 the best score's, 1
// the lap's, 2 the race time's; rows 13-15 from x 16) and of value k (rows
// 10-12, right-aligned at y 121, 151, 181).
int HolderCells(const Bmp& b, u32 backdrop, s32 k);
int ValueCells(const Bmp& b, u32 backdrop, s32 k);

// The sound as both ears get it: the two channels of a WAV file's bytes
// summed (a car's engine pans from side to side as it turns), its sample
// rate in *rate.
std::vector<double> BothChannels(const std::string& wav, int* rate);

// One run of the program: its folder (the pak image and the log stay in
// it), log, screenshots, sound and exit code.
struct Played {
    TempFolder dir;
    std::string log;  // and after it any sanitizer's report (SanitizerReports)
    std::vector<Bmp> shots;  // frame kStep * (i + 1)
    std::vector<double> wav;  // the capture, both channels summed (BothChannels)
    int rate = 0;
    int rc = -1;
    SignalledRun quit;  // how a run ended by a signal went (PlayUntilSignal)
    std::string cartReads;  // what it read of the cart (GMOR_CARTREADS), held to what the cart planted
};

// The frames from `from` to `to` (both included when on the step), `step`
// apart.
std::vector<int> FramesFrom(int from, int to, int step);
// Places the demo program (gmor_demo_players) in run->dir with `ini` added
// to its settings and runs it on the demo cart with the presses `press`
// until frame `last`, shooting every kStep frames; fills in the run. Every
// run expects the demo cart to have planted all it read
// (ExpectTheCartPlantedWhatTheRunRead).
void Play(Played* run, const std::string& ini, const std::string& press, int last);
// The same with another build of the program on the demo cart and more
// variables in its environment (one named as a run's own replaces it:
// "GMOR_ROM=" runs without the demo cart named; a name without "=" leaves
// the run's own out).
void PlayProgram(Played* run, const char* program, const std::vector<std::string>& extraEnv, const std::string& ini,
                 const std::string& press, int last);
// Plays as PlayProgram does, shooting at `frames` (ascending, each before
// `last`) in place of every kStep frames: run->shots[i] is the shot of
// frames[i], and the shots stop at the first one missing. A quick effect (a
// flash of a few frames) is only caught by shots closer together than it
// lasts, and only in the stretch where it comes.
void PlayProgramAt(Played* run, const char* program, const std::vector<std::string>& extraEnv,
                   const std::string& ini, const std::string& press, int last, const std::vector<int>& frames);
// Every "shadow: " line but the start-up's conversions: each is a
// byte-order fault of game code.
std::string ShadowReports(const std::string& log);
// The track came to the race through the asset archive, as the demo puts
// it (kCartDemoArchivedTracks): the run's cart-reads report names its
// collision mesh's and display list's files (a track loaded from the
// resource blob names none), and the log holds no line of the track
// loaders, the archive or the linker refusing anything.
void ExpectTheTrackCameThroughTheArchive(const Played& run, s32 track);

// ---- After the results: the title again, the main menu, the records
// pages, the quit by the OS event and the save on the pak image.

// The records pages opened from the pause menu: their own background.
bool RecordsPage(const Bmp& b);
// The pause menu over the race: its backdrop.
bool PauseMenu(const Bmp& b);
// The glyph cells (8 screen pixels) of a line of text at height y, from
// the cell whose centre is at x on, a cell each `step` pixels (negative:
// leftwards from a right-aligned value's last cell): how many in a row show
// the colour of the first, 0 when the first shows the records page's
// background.
int TextCells(const Bmp& b, int x, int y, int step);
// Plays as Play does but without GMOR_EXIT_AFTER: shoots every kStep frames
// up to frame `last` and, once that shot is written, sends the program
// `sig` as a desktop session or a terminal would; run->quit tells how that
// went. The shots are those of frames kStep to `last` (rounded up to a
// multiple of kStep). With `again` the
// program plays once more in that earlier run's folder (its pak image kept,
// its settings those of a fresh placing with `ini`, its shots removed
// first), and run->dir stays unused.
void PlayUntilSignal(Played* run, const std::string& ini, const std::string& press, int last, int sig,
                     const TempFolder* again = nullptr);
// Where the bytes of the note of game code `game` lie in a Controller Pak
// image (32 KiB): the file offset of each of its pages in chain order; empty
// when the image holds no such note or its chain is broken.
std::vector<size_t> PakNotePages(const std::string& image, u32 game);
// The note's bytes (its pages in order); empty when there is none.
std::string PakNote(const std::string& image, u32 game);
// Writes `bytes` at offset `at` of the note in the image; false when the
// note does not hold that range.
bool PutInPakNote(std::string* image, u32 game, size_t at, const std::string& bytes);
// A big-endian word of a note's bytes; 0 past its end.
u32 NoteWord(const std::string& note, size_t at);

// The GMOR_PRESS entry for frame t + f: "frame:buttons ".
std::string PressAt(int t, int f, const std::string& what);

// The first shot from index `from` on that `seen` accepts; -1 when none.
template <typename F>
int First(const Played& run, int from, F seen) {
    for (int i = from < 0 ? 0 : from; i < int(run.shots.size()); i++)
        if (seen(run.shots[i])) return i;
    return -1;
}

// The demo's car select, its preview and its log.
// The centre of the one player's car select's see-through window, where the
// preview of `carType` shows its body's colour.
bool CarPreview(const Bmp& b, s32 carType);
// Every line of the log where the program refused data it read or could not
// play or draw what the data named: each is data the demo cart lacks or a
// fault of the game.
std::string Refusals(const std::string& log);
// The log's lines in order, without their line ends.
std::vector<std::string> LogLines(const std::string& log);
// A sanitizer's reports in what a program wrote to its standard error (its
// log lines go there too): from the line of the first report on, or "".
std::string SanitizerReports(const std::string& output);
// What every run's log must not hold, each an expectation of the calling
// test: a fatal error, a display-list command the renderer does not know, a
// byte-order report, a refusal line, a sanitizer's report.
void ExpectNoFaultInTheLog(const std::string& log);
// True when the program under the test display can draw with Vulkan: a
// display, and a Vulkan 1.3 device with the extensions the SDL_gpu layer
// needs (Mesa's lavapipe will do).
bool VulkanDevicePresent();

// ---- Whole cups and the arena battle, on the test build gmor_demo_players.
// Cup `cup`'s item on the cup menu in `rgba`: kCartItemNormal (open),
// kCartItemLit (under the cursor) or kCartItemLocked.
bool CupItem(const Bmp& b, s32 cup, u32 rgba);
// The race-over screen of the car that won: the winner's banner.
bool WinnerOver(const Bmp& b);
// The race-over screen's place picture of place p (0 the first).
bool PlaceShown(const Bmp& b, s32 place);
// The lines of the results table on a screen of background `backdrop` (a
// race's or an arena's results, the circuit table): how many from the
// first down show their row icon and their last cell (right-aligned at
// x 300); the line of the human's marker in *humanLine (-1 when none has
// it). 0 on another screen.
int TableLines(const Bmp& b, u32 backdrop, int* humanLine);
// The retry screen: its own background.
bool RetryScreen(const Bmp& b);
// The podium: its own background; the place whose label it shows (0 the
// first, 1, 2; the labels side by side), -1 when none.
bool Podium(const Bmp& b);
int PodiumPlace(const Bmp& b);
// Pixels of `rgba` in the podium's see-through window, where the player's
// car turns over its place's props.
int PodiumPixels(const Bmp& b, u32 rgba);
// The car unlock showing the name picture of bonus car `index`.
bool UnlockedCar(const Bmp& b, s32 index);
// The credits: their opening pictures; a page (its picture) whose row r
// holds `cells` glyph cells; the closing picture.
bool CreditsOpening(const Bmp& b);
bool CreditsPage(const Bmp& b);
int CreditsCells(const Bmp& b, s32 row);
bool CreditsClosing(const Bmp& b);
// The computer cars' markers (k 4 to 14) drawn on the HUD's map.
int ComputerMarkers(const Bmp& b);
// Pixels of the demo's debris colour in the race's view: the pieces a hard
// hit throws off a car.
int DebrisPixels(const Bmp& b);

// The pak image the start-up of `program` makes on a fresh pak: its save
// note the cart's save block.
std::string FreshPak(const char* program);
// Where a save note keeps the highest cup unlocked (a big-endian word) and
// the bonus cars' flags (a byte each).
constexpr size_t kNoteUnlockedCupAt = 4, kNoteBonusCarsAt = 8;
// PlayProgram with `pak` as controller 1's pak image.
void PlayProgramOnPak(Played* run, const std::string& pak, const char* program,
                      const std::vector<std::string>& extraEnv, const std::string& ini, const std::string& press,
                      int last);

// ---- The screens' texts by their glyphs, and pak images prepared for a run.

// The glyphs a text shows: its characters but the spaces, which the demo's
// fonts leave clear.
int Glyphs(const std::string& text);
// The glyph cells of text row r (the screens' rows: 7 pixels apart from y
// 8, from x 16) on a screen of background `backdrop`, as InkCells counts
// them on the row's own line.
int RowCells(const Bmp& b, u32 backdrop, s32 row);
// The pixels of colour rgba on line y from x0 to x1: a bar's length, or a
// font's glyphs by their width.
int InkPixels(const Bmp& b, u32 rgba, int x0, int x1, int y);
// A formatted Controller Pak image (32 KiB): a valid ID block and its
// copies, every data page free, no note.
std::string FreshPakImage();
// Adds a note of `game` and `company` named `name` and `ext` (the pak's
// character codes) holding `bytes` (whole pages, zeros after them) to the
// image: the first free entry, the first free pages in order, the index
// sealed as the console seals it. False when the image has no room.
bool AddPakNote(std::string* image, u32 game, u16 company, const u8 name[16], const u8 ext[4],
                const std::string& bytes);
