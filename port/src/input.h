// Host input: keyboard and gamepads as N64 controllers.
#pragma once
#include "ultra64.h"

// 1 when a controller is on port 0 to 3.
int Port_InputConnected(s32 channel);
// Fills one controller reading (buttons and sticks).
void Port_InputGetPad(s32 channel, OSContPad* out);
// Rumble on (1) or off (0); channels above 3 do nothing.
void Port_InputRumble(s32 channel, s32 on);

union SDL_Event;
// Start-up: the keyboard and gamepads, and the raphnet adapter when its
// setting is on. Host main thread.
void Port_InputInit(void);
// The event pump offers every event here first (binding capture); nonzero
// when the event is consumed. Host main thread.
int Port_InputCaptureEvent(const SDL_Event* event);
// A gamepad was plugged in: SDL2's device index of the added event.
void Port_InputGamepadAdded(int deviceIndex);
// A gamepad was removed: SDL2's instance id of the removed event.
void Port_InputGamepadRemoved(int instanceId);
