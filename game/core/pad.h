// The controller records the game logic reads: one per port, copied into the
// latched set once per game frame.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "types.h"

// N64 button bits of Controller::buttons and ::pressed.
enum : u32 {
    kBtnA = 0x8000, kBtnB = 0x4000, kBtnZ = 0x2000, kBtnStart = 0x1000,
    kBtnUp = 0x0800, kBtnDown = 0x0400, kBtnLeft = 0x0200, kBtnRight = 0x0100,
    kBtnL = 0x0020, kBtnR = 0x0010,
};

struct Controller {
    s32 type;             // 0x00 1: a standard controller is connected
    s32 channel;          // 0x04
    u32 prevButtons;      // 0x08
    u32 buttons;          // 0x0C held
    u32 pressed;          // 0x10 held now and not at the previous read
    s16 prevStickX;       // 0x14
    s16 prevStickY;       // 0x16
    s16 stickX;           // 0x18 -128 .. 127 as the pad reports it
    s16 stickY;           // 0x1A
    s16 deltaX;           // 0x1C
    s16 deltaY;           // 0x1E
    s32 rumbleFrames;     // 0x20
    u8 pad24[4];
    u64 rumbleCheckTime;  // 0x28
    u64 idleCheckTime;    // 0x30
    u32 rumbleCount;      // 0x38
    u32 rumblePeriod;     // 0x3C
    u8 motorOn;           // 0x40
    u8 pad41[3];
    s32 status;           // 0x44
    u8 pfs[104];          // 0x48 OSPfs of the motor
};
static_assert(sizeof(Controller) == 176 && offsetof(Controller, stickX) == 0x18 &&
              offsetof(Controller, rumbleCheckTime) == 0x28 && offsetof(Controller, pfs) == 0x48);

GMOR_DECLARE_GLOBAL(Controller[4], gControllersLatched);

// The latched records (controller 1 first).
Controller* Pad_GetLatched(void);
