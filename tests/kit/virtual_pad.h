// A gamepad and a keyboard played through SDL by the demo program's test
// build (GMOR_VPAD; see virtual_pad.cpp).
#pragma once

// Once a game frame: the script's plugs, pad states and keys due by now.
void VirtualPad_GameFrame(void);
