// The option pages of the in-game PC options menu, and the menu's hold on the
// controllers. The menu (game side) is the only caller of the page calls; the
// hold and the pad note come from whichever thread reads the controllers; the
// apply call from the host main loop. Their only hand-over is two atomic
// flags (video apply, settings save), each taken once by compare-and-swap.
#pragma once
#include "ultra64.h"

// Six pages: video, sound, controls, game, keys, pad.
int Port_OptPages(void);
const char* Port_OptPageName(int page);
// Nonzero for the two binding pages (keys, pad).
int Port_OptIsBindPage(int page);
// A binding page has the 18 inputs and "reset all"; a settings page its rows.
int Port_OptCount(int page);
const char* Port_OptLabel(int page, int i);
// The text right of the label: the value's name, or the binding text (at most
// 47 characters, "," shown as "/", "-" when empty, the capture prompt while
// that row is captured). Valid until the next call on this thread.
const char* Port_OptValue(int page, int i);
int Port_OptNeedsRestart(int page, int i);
int Port_OptCapturing(void);
// dir -1 or +1: steps the value (wrapping), or on a binding page starts a
// capture (dir >= 0), resets the row (dir < 0) or resets all (last row).
void Port_OptChange(int page, int i, int dir);
// Opening derives the display, window-size and screen-shape choices from the
// settings; closing an open menu holds the game's input until controller 1
// lets go of every button.
void Port_OptSetOpen(int open);
int Port_OptIsOpen(void);

// Stores controller 1's freshly read pad for the menu.
void Port_InputNoteMenuPad(const OSContPad* pad);
// Controller 1's latest buttons and stick as noted.
void Port_OptMenuPad(u16* buttons, s8* x, s8* y);
// True while the menu owns the input: the game then reads empty pads.
int Port_OptHoldsInput(u16 buttons);

// Host main loop, once per pass: applies the option changes the in-game menu
// requested (video settings, a settings save).
void Port_OptionsApplyPending(void);

// Tests: closed, no hold, no pending flags, no capture row.
void Port_OptTestReset(void);
