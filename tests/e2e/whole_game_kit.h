// Playing the demo cart as a player would: the released program (gmor_demo)
// in a folder of its own under the test display, driven by GMOR_PRESS,
// shooting every kStep frames and capturing its sound; its screens told
// apart by the colours the demo cart gives them.
#pragma once
#include <string>
#include <vector>

#include "types.h"
#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

constexpr int kStep = 25;
constexpr int kScale = 2;  // the 640 x 480 window over the 320 x 240 screen

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba);
// A pixel of the 320 x 240 screen.
Px ScreenPx(const Bmp& b, int x, int y);
bool Is(const Bmp& b, int x, int y, u32 rgba);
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
    std::string log;
    std::vector<Bmp> shots;  // frame kStep * (i + 1)
    std::vector<double> wav;  // the capture, both channels summed (BothChannels)
    int rate = 0;
    int rc = -1;
    SignalledRun quit;  // how a run ended by a signal went (PlayUntilSignal)
    std::string cartReads;  // what it read of the cart (GMOR_CARTREADS), held to what the cart planted
};

// Places gmor_demo in run->dir with `ini` added to its settings and runs it
// on the demo cart with the presses `press` until frame `last`, shooting
// every kStep frames; fills in the run. Every run expects the demo cart to
// have planted all it read (ExpectTheCartPlantedWhatTheRunRead).
void Play(Played* run, const std::string& ini, const std::string& press, int last);
// The same with another build of the program (a test build on the demo
// cart) and more variables in its environment.
void PlayProgram(Played* run, const char* program, const std::vector<std::string>& extraEnv, const std::string& ini,
                 const std::string& press, int last);
// Every "shadow: " line but the start-up's conversions: each is a
// byte-order fault of game code.
std::string ShadowReports(const std::string& log);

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
// What every run's log must not hold, each an expectation of the calling
// test: a fatal error, a byte-order report, a refusal line.
void ExpectNoFaultInTheLog(const std::string& log);
// True when the program under the test display can draw with Vulkan: a
// display, and a Vulkan 1.3 device with the extensions the SDL_gpu layer
// needs (Mesa's lavapipe will do).
bool VulkanDevicePresent();
