// Host input: keyboard and gamepads as N64 controllers.
#pragma once
#include "ultra64.h"

// 1 when a controller is on port 0 to 3.
int Port_InputConnected(s32 channel);
// Fills one controller reading (buttons and sticks).
void Port_InputGetPad(s32 channel, OSContPad* out);
// Rumble on (1) or off (0); channels above 3 do nothing.
void Port_InputRumble(s32 channel, s32 on);
