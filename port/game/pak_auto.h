// The PC edition's way past the Controller Pak screens (pak_screens 0).
#pragma once
#include "types.h"

// Called with every screen mode the game requests; returns the mode to enter
// instead. With pak_screens 0 the Rumble Pak checks go straight to the course
// intro, and the Controller Pak screens load or save at once and go on to the
// title screen (or the credits when they are due). Main game thread.
// A load or save that the pak cannot keep logs once per cause, in words, that
// the session's records and saves will not be kept.
s16 Port_PakAuto(s16 mode);

// The start-up load the logos request, for a start that skips them (the
// developer start): the save is loaded from its note, or the note is made
// when the pak has none, at once and whatever pak_screens says, so that what
// the session earns is saved over it. A refused note is kept and not loaded.
// Neither the scene nor the next mode changes. Main game thread.
void Port_PakAutoLoad(void);

// Forgets the state between calls (the refused note's passage, the causes
// already logged), for tests.
void Port_PakAutoReset(void);
