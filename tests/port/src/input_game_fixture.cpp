/*
 * Makes the library call first, then returns plain struct loads or the init's result, whatever the
 * motor access did.
 */
#include "tests/port/src/input_game_fixture.h"

#include "port/src/os_hw.h"

FixPadRead Fix_ReadPad(OSContPad* pads, s32 ch) {
    osContGetReadData(pads);
    return {pads[ch].button, pads[ch].stick_x, pads[ch].stick_y, pads[ch].errnum};
}

s32 Fix_Motor(OSPfs* pfs, s32 ch, s32 on) {
    s32 r = osMotorInit(nullptr, pfs, ch);
    __osMotorAccess(pfs, on);
    return r;
}
