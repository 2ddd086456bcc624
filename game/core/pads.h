// The four controller ports: a background read through the serial
// interface, one Controller record per port (held and newly pressed buttons,
// stick and deltas), the copy latched once per frame that all game logic
// reads, the Rumble Pak pulse pattern, and the wrappers that put the game's
// note identity in front of the Controller Pak file system.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "port/src/pak.h"
#include "types.h"
#include "ultra64.h"

enum : u32 {
    kBtnA = 0x8000, kBtnB = 0x4000, kBtnZ = 0x2000, kBtnStart = 0x1000,
    kBtnDUp = 0x0800, kBtnDDown = 0x0400, kBtnDLeft = 0x0200, kBtnDRight = 0x0100,
    kBtnL = 0x0020, kBtnR = 0x0010,
    kBtnCUp = 0x0008, kBtnCDown = 0x0004, kBtnCLeft = 0x0002, kBtnCRight = 0x0001,
};

struct Controller {
    s32 type;              // 0x00 1: a standard controller is connected
    s32 channel;           // 0x04
    u32 prevButtons;       // 0x08
    u32 buttons;           // 0x0C held
    u32 pressed;           // 0x10 held now, not at the previous read
    s16 prevStickX;        // 0x14
    s16 prevStickY;        // 0x16
    s16 stickX;            // 0x18
    s16 stickY;            // 0x1A
    s16 deltaX;            // 0x1C
    s16 deltaY;            // 0x1E
    s32 rumbleFrames;      // 0x20 frames of rumble left
    u8 pad24[4];
    u64 rumbleCheckTime;   // 0x28 counts at the last motor restart
    u64 idleCheckTime;     // 0x30 counts at the last idle motor stop
    u32 rumbleCount;       // 0x38 frame counter of the pulse pattern
    u32 rumblePeriod;      // 0x3C
    u8 motorOn;            // 0x40
    u8 pad41[3];
    s32 status;            // 0x44 last motor call: 0 a Rumble Pak answers
    OSPfs pfs;             // 0x48 the motor's pak handle
};
static_assert(sizeof(Controller) == 176 && offsetof(Controller, buttons) == 0x0C &&
              offsetof(Controller, stickX) == 0x18 && offsetof(Controller, rumbleFrames) == 0x20 &&
              offsetof(Controller, rumbleCheckTime) == 0x28 && offsetof(Controller, rumbleCount) == 0x38 &&
              offsetof(Controller, motorOn) == 0x40 && offsetof(Controller, status) == 0x44 &&
              offsetof(Controller, pfs) == 0x48);

GMOR_DECLARE_GLOBAL(Controller[4], gControllers);
GMOR_DECLARE_GLOBAL(Controller[4], gControllersLatched);
GMOR_DECLARE_GLOBAL(OSContPad[4], gContPads);
GMOR_DECLARE_GLOBAL(u8, gContPattern);
GMOR_DECLARE_GLOBAL(OSContStatus[4], gContStatus);
GMOR_DECLARE_GLOBAL(s32, gNumControllers);
GMOR_DECLARE_GLOBAL(OSMesgQueue, gSiMesgQueue);
GMOR_DECLARE_GLOBAL(OSMesg[4], sSiMesgBuf);
GMOR_DECLARE_GLOBAL(CodeAddr<s32(void)>, gPadReadHook);
GMOR_DECLARE_GLOBAL(s32, gContStartPending);
GMOR_DECLARE_GLOBAL(s32, gPadStartPending);
GMOR_DECLARE_GLOBAL(s32, gRumbleRetry);
GMOR_DECLARE_GLOBAL(u16, gPakCompanyCode);
GMOR_DECLARE_GLOBAL(u32, gPakGameCode);
GMOR_DECLARE_GLOBAL(GamePtr<u8>, gPakGameName);
GMOR_DECLARE_GLOBAL(GamePtr<u8>, gPakExtName);
GMOR_DECLARE_GLOBAL(s32[4], gPakReady);
GMOR_DECLARE_GLOBAL(OSPfs[4], gPakFs);
GMOR_DECLARE_GLOBAL(u8[52][2], kPakCharTable);  // {ASCII, pak code}

// The serial-interface event's message on gSiMesgQueue.
enum : u32 { kSiMessage = 0xDEAD };

// Start-up: the SI queue and event, the ports and their motors.
void Pad_InitAll(void);
void Pad_Init(s32 channel, s32 type);
// Turns the raw reading into the record and runs one step of the rumble pattern.
void Pad_Update(s32 channel);
// Zeroes the input fields (buttons, sticks, deltas).
void Pad_Clear(s32 channel);
// Completes the pending read, updates every port and starts the next read
// (repeatedly while a read hook asks for it).
void Pad_Read(void);
// Completes the pending read and updates every port; starts none.
void Cont_ReadAll(void);
void Pad_StartRead(void);
void Pad_PollAll(void);
void Pad_ReadAll(void);
void Pad_SetReadHook(CodeAddr<s32(void)> hook);
void Pad_ClearReadHook(void);
// One frame tick, a read, and the copy into gControllersLatched.
void Pad_LatchAll(void);
Controller* Pad_GetLatched(void);
// strength above 0.1 (single precision) rumbles for `frames`; else stops.
void Pad_Rumble(s32 channel, s32 frames, f32 strength);
void Rumble_AllowRetry(void);
void Rumble_DisallowRetry(void);
void Rumble_Restart(s32 channel);
void Rumble_Stop(s32 channel);

void Text_MapChars(const u8* src, u8* dst, s32 n);
void Text_MapChars2(const u8* src, u8* dst, s32 n);

// Controller Pak wrappers: the ones that can answer -1 do so, without
// touching the file system, for a channel whose pak is not initialised (or
// outside 0-3).
s32 Pak_SetGameInfo(u16 company, u32 gameCode, u8* name, u8* ext, OSMesgQueue* queue);
s32 Pak_Init(OSMesgQueue* queue);
s32 Pak_Check(s32 channel);
s32 Pak_FindFile(s32 channel, s32* fileNo);
s32 Pak_AllocateFile(s32 channel, s32 size, s32* fileNo);
s32 Pak_DeleteFile(s32 channel);
s32 Pak_FreeBlocks(s32 channel, s32* bytesFree);
s32 Pak_ReadFile(s32 channel, s32 fileNo, s32 offset, s32 size, u8* buffer);
s32 Pak_WriteFile(s32 channel, s32 fileNo, s32 offset, s32 size, u8* buffer);
s32 Pak_RecheckId(s32 channel);
s32 Pak_FileState(s32 channel, OSPfsState* state, s32 fileNo);
s32 Pak_DeleteNote(s32 channel, OSPfsState* state);
