// Frame pacing and video presentation glue: the renderer's side of the host.
// Everything here runs on the host main thread unless it says otherwise.
#pragma once
#include "ultra64.h"

// Start-up: opens the window and the renderer from gPortConfig (settings out
// of range are brought into range with a warning), then decides whether
// frames are interpolated.
void Port_VideoInit(void);
// Shutdown, before SDL_Quit: the renderer's window closed and its OpenGL
// context released, the frames still being drawn finished first.
void Port_VideoShutdown(void);
// Pushes changed settings to the running renderer (options menu); the
// renderer choice and the anisotropy need a restart.
void Port_VideoApplySettings(void);
// Runs one graphics task's display list through the renderer and closes its frame.
void Port_VideoRunTask(const OSTask* task);
// Presents the finished frame at its retrace, unless interpolated presents
// are in force (they come from Port_VideoPresentInterp then).
void Port_VideoSwap(void);
// Host main loop: presents an interpolated frame when one is due.
void Port_VideoPresentInterp(void);
// Any thread (osViBlack): the console's blackout flag, passed to every present.
void Port_VideoSetBlack(int flag);
// F11 and Alt+Return: the other window state, stored in the settings and saved.
void Port_VideoToggleFullscreen(void);

// What the display rate and the settings make of presentation.
struct VideoPlan {
    int cap;            // frames per second of interpolated presents; 0 or less: none
    double shownHz;     // the rate frames are shown at
    int interp;         // interpolation mode wanted: 0 off, else the setting's mode
};
// displayHz: the display's refresh rate, 0 or less when unknown.
VideoPlan Port_VideoPlan(float displayHz, int vsync, int maxFps, int interpolation);
// The interpolation mode in force (0 off).
int Port_VideoInterp(void);

// Test support: forgets the glue's state (mode, cap, due time, statistics).
void Port_VideoTestReset(void);
