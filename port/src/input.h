// Host input: keyboard and gamepads as N64 controllers.
//
// Locking: sLock (one mutex in input.cpp) guards the bindings, the gamepad
// slots, the rumble marks, the pedal values, the capture state and the table
// of keys held down. It is never taken under the OS lock of the thread model,
// never held across a raphnet call or a settings save. Keys are kept in a
// down-table of our own, filled from every key event the pump offers to
// Port_InputCaptureEvent, so game threads call no SDL keyboard function.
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
// At exit, after the adapter stopped and before SDL_Quit: closes every gamepad.
void Port_InputShutdown(void);

// The PC hooks' analogue values. The right stick (free camera only) after its
// radial dead zone; the pedals 0 to 1 (1.0 for a channel outside 0 to 3).
bool Port_InputRightStick(s32 player, f32* x, f32* y);
f32 Port_InputGas(s32 channel);
f32 Port_InputBrake(s32 channel);

// For the option pages: 18 inputs, their labels, the stored binding text of
// device 0 (keyboard) or 1 (gamepad), a reset to the default, and capture of
// the next key, button or axis as that input's one binding (6 s at most,
// Escape ends it; a capture saves the settings file when it takes an input).
int Port_InputCount(void);
const char* Port_InputLabel(int i);
const char* Port_InputBinding(int device, int i);
// Only the setting changes: the caller has the file saved (the option pages
// on the game thread ask the host main thread to, once for a whole reset).
void Port_InputResetBinding(int device, int i);
void Port_InputBeginCapture(int device, int i);
int Port_InputCapturing(void);

// One stick axis from the amounts of its two directions (0 to 1): the
// per-axis dead zone and the stick range of the settings applied.
s8 Port_InputStickValue(f32 pos, f32 neg);

// A parsed gamepad binding: up to four sources, each a button (axis -1) or
// one direction of an axis.
struct PortPadSource {
    int axis;    // SDL game controller axis, -1 for a button
    int button;  // SDL game controller button
    int sign;    // +1 or -1
};
struct PortPadBind {
    int n;
    PortPadSource src[4];
};
struct PortKeyBind {
    int n;
    int keys[4];  // SDL scancodes
};
// Parses binding text; unknown names are logged and skipped.
PortPadBind Port_InputParsePad(const char* text);
PortKeyBind Port_InputParseKeys(const char* text);

// Tests: the capture clock (null: Port_NowNs), and the switches read again
// with every slot, key and binding cleared.
void Port_InputSetClock(u64 (*nowNs)(void));
void Port_InputTestReset(void);
