// The developer menu's input, drawing and run loop, and the assert screen:
// present in the game, never reached by it.
#pragma once
#include "game/core/debug.h"

GMOR_DECLARE_GLOBAL(s32, sDebugBreakOnAssert);  // 1: an assert without its screen waits
GMOR_DECLARE_GLOBAL(s32, sDebugAssertScreen);   // 0: no assert screen
GMOR_DECLARE_GLOBAL(s32, sDebugMenuFrame);
GMOR_DECLARE_GLOBAL(s32, sDebugMenuRepeat);      // input repeat countdown, in calls

// One input step on controller 1's latched record: the stick moves the
// cursor (vertical) or changes the selected value (horizontal) unless the
// repeat countdown runs; A newly pressed opens a submenu, B goes back.
// Returns 1 when the menu or a value changed.
s32 DebugMenu_HandleInput(void);
// The framebuffer form: the page's lines blitted into ctx's framebuffer,
// then the video configuration applied and the framebuffer shown.
void DebugMenu_DrawPage(Task* ctx, DebugMenuPage* page);
// The display-list form of the current page; returns the advanced list.
Gfx* DebugMenu_Draw(Gfx* list);
Gfx* DebugMenu_DrawList(Gfx* list);
// The frame counter and one input step; 1 when something changed.
s32 DebugMenu_Step(void);
// A step, and the page redrawn into ctx when it changed.
void DebugMenu_Update(Task* ctx);
// Shows the current page and follows the input once per retrace (as a
// client of the scheduler) until Start is newly pressed.
void DebugMenu_Run(void);

// The game's assert: it does nothing (the font set-up's checks call it).
void Debug_Check(s32 ok);
// Waits until the console's reset button is pressed (its pre-NMI message).
void Debug_BreakPoint(void);
// With the assert screen off: the breakpoint wait when asked for, else
// nothing. On: six lines with the file and line, then a wait for Start.
void Debug_AssertScreen(const char* file, s32 line);
