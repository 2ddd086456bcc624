// The console's task scheduler, as game code: one N64 thread that owns the
// RSP and RDP, takes tasks from a command queue at every retrace, gives audio
// precedence by making a running graphics task yield, tells its clients of
// every retrace and sends each task's done-message once both processors are
// done with it.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"
#include "ultra64.h"

struct OSScMsg {
    s16 type;  // 1 retrace, 2 task done (the game's), 4 pre-reset
    u8 misc[30];
};
static_assert(sizeof(OSScMsg) == 32);

struct OSScClient {
    GamePtr<OSScClient> next;
    GamePtr<OSMesgQueue> msgQ;
};
static_assert(sizeof(OSScClient) == 8);

struct OSScTask {
    GamePtr<OSScTask> next;  // 0
    u32 state;               // 4
    u32 flags;               // 8
    GamePtr<void> framebuffer;  // 12
    OSTask list;             // 16
    GamePtr<OSMesgQueue> msgQ;  // 80
    OSMesg msg;              // 84
};
static_assert(sizeof(OSScTask) == 88 && offsetof(OSScTask, list) == 16 &&
              offsetof(OSScTask, msgQ) == 80 && offsetof(OSScTask, msg) == 84);

enum : u32 {
    OS_SC_NEEDS_RDP = 0x1,
    OS_SC_NEEDS_RSP = 0x2,
    OS_SC_DRAM_DLIST = 0x4,
    OS_SC_PARALLEL_TASK = 0x10,
    OS_SC_LAST_TASK = 0x20,
    OS_SC_SWAPBUFFER = 0x40,
    OS_SC_YIELD = 0x10,
    OS_SC_YIELDED = 0x20,
    OS_SC_RCP_MASK = 0x3,
    OS_SC_TYPE_MASK = 0x7,
};

enum : OSMesg { kScRetraceMsg = 666, kScRspMsg = 667, kScRdpMsg = 668, kScPreNmiMsg = 669 };
enum : u32 { kEventPreNmi = 14 };

struct OSSched {
    OSScMsg retraceMsg;        // 0
    OSScMsg prenmiMsg;         // 32
    OSMesgQueue interruptQ;    // 64
    OSMesg intBuf[8];          // 88
    OSMesgQueue cmdQ;          // 120
    OSMesg cmdMsgBuf[8];       // 144
    OSThread thread;           // 176
    GamePtr<OSScClient> clientList;  // 608
    GamePtr<OSScTask> audioListHead; // 612
    GamePtr<OSScTask> gfxListHead;   // 616
    GamePtr<OSScTask> audioListTail; // 620
    GamePtr<OSScTask> gfxListTail;   // 624
    GamePtr<OSScTask> curRSPTask;    // 628
    GamePtr<OSScTask> curRDPTask;    // 632
    u32 frameCount;            // 636
    s32 doAudio;               // 640
    u8 pad644[4];
};
static_assert(sizeof(OSSched) == 648 && offsetof(OSSched, interruptQ) == 64 &&
              offsetof(OSSched, cmdQ) == 120 && offsetof(OSSched, thread) == 176 &&
              offsetof(OSSched, clientList) == 608 && offsetof(OSSched, curRSPTask) == 628 &&
              offsetof(OSSched, frameCount) == 636 && offsetof(OSSched, doAudio) == 640);

GMOR_DECLARE_GLOBAL(OSSched, gSched);
GMOR_DECLARE_GLOBAL(GamePtr<OSMesgQueue>, gSchedCmdQueue);
GMOR_DECLARE_GLOBAL(s32, gSchedBlackUntilSwap);

// Creates the scheduler and starts its thread; with createThread 0 the
// caller runs __scStep itself (tests drive the scheduler that way).
void osCreateScheduler(OSSched* sc, void* stack, s32 priority, u8 mode, u8 numFields);
void osScCreate(OSSched* sc, void* stack, s32 priority, u8 mode, u8 numFields, s32 createThread);
void osScAddClient(OSSched* sc, OSScClient* c, OSMesgQueue* msgQ);
void osScRemoveClient(OSSched* sc, OSScClient* c);
OSMesgQueue* osScGetCmdQ(OSSched* sc);
void __scMain(void* arg);
// One turn of the scheduler's loop: receives one interrupt message and handles it.
void __scStep(OSSched* sc);
