// The in-game PC options menu: game code on the game's main thread, inside
// the frame's rendering.
#pragma once
#include "ultra64.h"

// Takes the end of the frame's display list and returns the new end: the
// hint or the menu drawn into a list of the menu's own, called from the
// frame's list. Called once per rendered frame, after the views and the UI
// elements and before the list is ended.
Gfx* Port_PcMenuDraw(Gfx* g);

// Tests: page, selection, edge and repeat state back to their start.
void Port_PcMenuTestReset(void);
// Tests: the menu's list of the frame last drawn (null when none was).
const Gfx* Port_PcMenuLastList(void);
// Tests: the current page, selected row and first visible row.
void Port_PcMenuTestState(int* page, int* sel, int* top);
