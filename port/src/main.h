// Program entry, the host main loop and the event pump.
#pragma once
#include "types.h"

// The quit flag: 0 at start, set to 1 once and never cleared. Read by the
// main loop and by the clock threads, which end when they see it.
extern int gPortQuit;
// Sets gPortQuit. Any thread.
void Port_RequestQuit(void);

// Start-up, main loop and shutdown, all on the host main thread. gameEntry
// is the game's boot (a test build passes its own). Returns the exit code.
int Port_RunProgram(void (*gameEntry)(void));
// The main loop alone: passes until gPortQuit is set; returns how many ran.
u32 Port_MainLoop(void);

// One step of start-up, in order; each completes before the next begins.
struct PortStartStep {
    const char* name;  // logged as "start: <name>" before the step runs
    void (*run)(void);
};
enum { kPortStartSteps = 15 };
extern const PortStartStep gPortStartSteps[kPortStartSteps];

// Drains the event queue once: the scripted key (GMOR_FAKEKEY), the system
// pump with its GMOR_GFXLOG statistics, then every queued event. Host main thread.
void Port_PumpEvents(void);

// Where the pump's actions go: the input layer and the video glue, unless a
// test installs its own.
union SDL_Event;
struct PortEventSink {
    int (*capture)(const SDL_Event* e);  // nonzero: consumed
    void (*toggleFullscreen)(void);
    void (*gamepadAdded)(int deviceIndex);
    void (*gamepadRemoved)(int instanceId);
};
// Installs a sink (null: the input layer and Port_VideoToggleFullscreen).
void Port_SetEventSink(const PortEventSink* sink);

// GMOR_FAKEKEY's text as the pump reads it: the present number (decimal
// digits up to the first other character) and the key name after the first
// ':' (empty without one).
struct FakeKey {
    u32 present;
    char name[64];
};
FakeKey Port_ParseFakeKey(const char* text);

// Test support: the quit flag, the pump's state and switches read again.
void Port_MainTestReset(void);
