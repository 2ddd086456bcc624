// Headless races of computer-driven cars: the game's own code over an
// in-process synthetic cart (real track loading, cars, physics and drivers),
// the frame timer stepped one frame at a time and gmor_rand seeded, so a
// run is the same every time. A line per completed lap, a summary with a
// digest of every car and its controller, and the checks of the run's game.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

enum class SimGame { Loop, Battle, Tag, Flag };

struct SimOptions {
    SimGame game = SimGame::Loop;
    s32 cars = 8;          // the field (the multiplayer games fix their own)
    u32 seed = 1;
    s32 laps = 3;          // the loop: every car completes this many
    f32 seconds = 0;       // 0: the game's own limit (laps, or the arena's time)
    bool check = false;    // run the game's checks; the exit code tells
};

// Parses race_sim's arguments (argv[0] skipped). false with *error set on
// an unknown option, a missing or malformed value, or one out of range.
bool Sim_ParseArgs(int argc, char** argv, SimOptions* out, std::string* error);
const char* Sim_GameName(SimGame game);

// The digest of a run: FNV-1a over the console-order bytes fed to it.
struct SimDigest {
    u64 h = 0xCBF29CE484222325ull;
    void add(const void* bytes, u32 n);
};

// Laps of one car, counted by its segment wrapping past segment 0 going
// forward: the first wrap is the car's first crossing of the line, each
// later one a lap when the car has gone a whole loop forward since the
// last (a car that backs over the line and crosses again gains nothing).
// Segments outside the main loop (branches) are skipped.
struct SimLapCounter {
    enum : s32 { kNothing = 0, kFirstCrossing = 1, kLap = 2 };
    s32 loop = 0;          // main-loop segments
    s32 last = -1;         // last main-loop segment seen
    s32 progress = 0;      // forward steps since the start
    s32 mark = 0;          // progress at the first crossing or the last lap
    bool crossed = false;
    s32 laps = 0;
    // Feeds the car's segment.
    s32 feed(s32 seg);
};

// A car that stays within `radius` of one point for `span` seconds, counted
// from `after` seconds on.
struct SimStuckWatch {
    f32 radius = 3, span = 6, after = 7;
    f32 ax = 0, az = 0, since = -1;
    bool stuck = false;
    f32 stuckAt = 0;
    void feed(f32 t, f32 x, f32 z);
};

// True when the 32-bit pattern is a finite f32.
inline bool Sim_Finite(u32 bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

struct SimCheck {
    std::string name;
    bool ok;
    std::string detail;
};

struct SimResult {
    u64 digest = 0;
    s32 frames = 0;
    std::vector<SimCheck> checks;
    bool ok() const;
};

struct Race;
// The race of these options set up and started (the cart built and
// planted, the scene made, every car computer-driven), its first line
// written to out; null when none could be made. Then one frame at a time.
Race* Sim_StartRace(const SimOptions& options, FILE* out);
void Sim_StepFrame(void);
// Runs one race, writing its lines to out. Game code runs on the calling
// thread, whose stack must lie below 4 GB (the test kit's game stack).
SimResult Sim_Run(const SimOptions& options, FILE* out);

struct Car;
// The collisions of the current frame as the drivers were told of them:
// the cars that hit their own target, and every pair; and the bomb's passes
// by collision (holder, new holder).
struct SimHitLog {
    std::vector<Car*> hitTarget;
    std::vector<std::pair<Car*, Car*>> pairs;
    std::vector<std::pair<Car*, Car*>> bombPasses;
    void note(Car* a, Car* b);
    void clear();
};
extern SimHitLog gSimHits;
