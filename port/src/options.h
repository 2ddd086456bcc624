// The in-game PC options menu's hold on the controllers.
#pragma once
#include "ultra64.h"

// Stores controller 1's freshly read pad for the menu.
void Port_InputNoteMenuPad(const OSContPad* pad);
// True while the menu owns the input: the game then reads empty pads.
int Port_OptHoldsInput(u16 buttons);

// Host main loop, once per pass: applies the option changes the in-game menu
// requested (video settings, a settings save).
void Port_OptionsApplyPending(void);
