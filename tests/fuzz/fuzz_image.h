// Fuzz builds of the display-list and audio interpreters: the memory image at
// the console's addresses with every byte marked big-endian (no shadow
// conversions), and a quiet log.
#pragma once
#include <cstddef>
#include "types.h"

// Maps the image on first use (RAM filled with end-of-list commands, so a
// jump to anywhere stops soon) and returns it.
u8* FuzzImage(void);
// Copies the input to the end of RAM, in the console's byte order, and
// returns its N64 address (8-aligned). Inputs past the room are cut.
u32 FuzzPlaceInput(const u8* data, size_t size);
// Puts the filler back over the bytes FuzzPlaceInput wrote.
void FuzzClearInput(void);
// Lines logged since the start of the run.
size_t FuzzLogLines(void);
