// FakePads: scripted controllers where the host input layer would be. The
// test build links with --wrap for Port_InputConnected, Port_InputGetPad,
// Port_InputRumble and Port_PakPresent (and osGetTime, for the fake clock),
// so the system library's controller calls and the SI event stay real.
#pragma once
#include <string>

#include "types.h"

struct FakePad {
    bool connected;
    u16 buttons;
    s8 stickX, stickY;
    bool pak;
};

// All four ports empty, no rumble noted, the real clock.
void FakePads_Reset(void);
// The reading a port gives from now on.
void FakePads_Set(s32 channel, FakePad pad);
FakePad& FakePads_At(s32 channel);
// Motor switches in order: "on:0 off:0 ..." (channel after the colon).
const std::string& FakePads_Rumble(void);
void FakePads_ClearRumble(void);
// How often the host was asked for a port's reading.
s32 FakePads_Reads(s32 channel);

// osGetTime answers `counts` until FakeClock_Off.
void FakeClock_Set(u64 counts);
void FakeClock_Off(void);
