// DemoRace: the demo cart's race (Cart_PutDemo) run in process on the game's
// main N64 thread, without a window. The developer start of a single race on
// circuit 4 for one human in car 0, its field of 12 or the doubled field of
// 24; each frame is the main loop's own (the pads' latch, the clock and
// Game_Frame: the race's update, the display list of the scene and the HUD
// with its task's submission, the sound world's frame). A stand-in scheduler
// answers each graphics task at once (drawing it is the host main thread's
// work, not the game's), and the clock moves one 60 Hz frame per frame, so
// the frames are those of a player at full rate whatever the machine.
//
// The game thread never returns: one race per process.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/fake_pads.h"
#include "types.h"

struct OSTask;
struct Race;

enum : s32 {
    kDemoRaceField = 12,
    kDemoRaceDoubledField = 24,
    // Past this many frames without reaching the race something is wrong.
    kDemoRaceMaxLeadIn = 1200,
};

// Called on the game thread for race frame f = 0, 1, ... once the race runs
// (screen mode 28 with the whole field); it runs the frame itself with
// DemoRace_Frame, so that it may time it or look before and after, and
// returns false to end the run.
using DemoRaceFrameFn = std::function<bool(s32 f)>;

// How the frames keep time with the machine. Paced, the frame pacer waits
// as in the program's main loop until the machine's clock reaches each
// frame's time (60 frames a second whatever the machine can do); unpaced
// it does not wait, and the frames follow one another as fast as the
// machine runs them. The game's clock moves one frame per frame either way,
// so the race is the same frame by frame.
enum class DemoRacePace { kPaced, kUnpaced };

// Builds the demo cart into the test memory, boots the race with `cars` cars
// (12 or 24), runs the developer start and the course intro (ended by
// presses of A) and then calls perFrame until it returns false. The empty
// string when the race ran; otherwise what went wrong (the cart not built,
// the race not started, the run already made in this process). A game
// thread that stops answering for five minutes ends the process.
std::string DemoRace_Run(s32 cars, const DemoRaceFrameFn& perFrame, DemoRacePace pace = DemoRacePace::kPaced);

// Before DemoRace_Run: the run notes what it reads of the cart's data and
// the resources and files it asks for (port/src/shadow_reads.h), which
// DemoRace_CartReads gives in the report's form once it ran. Off unless
// asked, as in the program: the benchmarks time the program's own paths.
void DemoRace_NoteCartReads(void);
std::string DemoRace_CartReads(void);

// One frame of the main loop, the clock one 60 Hz frame on.
void DemoRace_Frame(void);

// A digest of the game's state after each frame run so far, lead-in
// included: the frame's game clock, the random seed, the scene and mode and
// each car's position, velocity and segment as bits. Two runs of the same
// field must give the same list, frame for frame.
const std::vector<u64>& DemoRace_Digests(void);
// The digests one a line in hex; false when the file cannot be written.
bool DemoRace_WriteDigests(const std::string& path);

// Test of the race's independence from the machine's timing: before
// DemoRace_Run, makes the stand-in scheduler sleep `us` microseconds of the
// machine's time before it answers each task, and 133 times that when it
// starts (in the boot), as a loaded machine would delay the threads beside
// the game's (0: none).
void DemoRace_DelayOtherThreads(u32 us);

// The race's sound, made and captured: called before DemoRace_Run. Each
// frame then ends with the audio manager's frame of a retrace, run on the
// game thread (the player tick, the synthesizer's command list, its task,
// which the stand-in scheduler interprets at once), and the output goes to a
// capture at `wavPath` as GMOR_WAVOUT writes one. Once perFrame has ended
// the run, the last frame's sound is queued and the file completed.
void DemoRace_CaptureSound(const std::string& wavPath);
// Where each frame's sound begins in the capture: the first sample of the
// audio frame that followed frame i of the run (lead-in included); the
// frame just run is the last entry.
const std::vector<size_t>& DemoRace_SoundStarts(void);
// Called before DemoRace_Run: fn runs on the game thread at the end of every
// frame, lead-in included, after its sound (a race's first announcements
// may start before the race does).
void DemoRace_ObserveFrames(std::function<void()> fn);

// The human's pad at race frame f: A held, the stick swept slowly from side
// to side so the car keeps to the ring road's curve and its walls.
FakePad DemoRace_Pad(s32 f);

// The running race when the game is in the race scene's race mode with
// `cars` cars, else null.
Race* DemoRace_Racing(s32 cars);

// The graphics task of the last frame the stand-in scheduler answered (null
// before the first). It stays as the frame built it, with its display list,
// matrices and vertices, until the game builds the frame after next: once
// perFrame has returned false it is the last frame's for good, for the host
// to draw.
const OSTask* DemoRace_LastGraphicsTask(void);
