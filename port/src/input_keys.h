// The eighteen N64 inputs as the settings file names them, in the input
// table's order, and the two sections that bind them. The input layer reads
// and writes the bindings under these keys; the settings store keeps room for
// every one of them, however many keys of their own the player adds.
#pragma once

inline constexpr int kPortInputCount = 18;
inline constexpr const char* kPortInputKeys[kPortInputCount] = {
    "a",        "b",       "z",      "start",   "l",        "r",          "dpad_up",   "dpad_down",  "dpad_left",
    "dpad_right", "c_up",  "c_down", "c_left",  "c_right",  "stick_up",   "stick_down", "stick_left", "stick_right",
};
inline constexpr const char* kPortBindingSections[2] = {"keyboard", "gamepad"};
