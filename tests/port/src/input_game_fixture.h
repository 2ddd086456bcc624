// Game code that reads the controllers as the game does: the system library's
// read into an array of pads in RAM, then plain loads of its fields.
#pragma once
#include "ultra64.h"

struct FixPadRead {
    u16 button;
    s8 stickX, stickY;
    u8 errnum;
};
// osContGetReadData into pads, then the fields of controller ch.
FixPadRead Fix_ReadPad(OSContPad* pads, s32 ch);
// osMotorInit and __osMotorAccess on controller ch; the init's result.
s32 Fix_Motor(OSPfs* pfs, s32 ch, s32 on);
