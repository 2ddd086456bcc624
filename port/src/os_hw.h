// The console's hardware calls served from the host: cartridge DMA out of
// the cart image, the video interface with its retrace clock, the audio
// interface, the RSP and RDP calls, the controllers, and the system
// library's globals, cache and address calls.
#pragma once
#include <cstddef>
#include "port/src/os_thread.h"
#include "ultra64.h"

// Globals of the system library that the game reads.
extern s32 osTvType;       // 1: NTSC
extern u32 osMemSize;      // 0x400000
extern s32 osCicId;        // 6102
extern u32 osRomBase;      // 0xB0000000
extern s32 osResetType;
extern s32 osRomType;
extern s32 osVersion;
extern u32 _mainSegmentStart;
extern u8 osAppNMIBuffer[64];

// Cartridge DMA. Copies complete before the call returns; reads land marked
// big-endian. A read outside the cart image or into memory outside RAM is fatal.
void osCreatePiManager(OSPri pri, OSMesgQueue* cmdQ, OSMesg* cmdBuf, s32 cmdMsgCnt);
OSMesgQueue* osPiGetCmdQueue(void);
s32 osPiStartDma(OSIoMesg* mb, s32 pri, s32 direction, u32 devAddr, void* dramAddr, u32 size,
                 OSMesgQueue* mq);
s32 osEPiStartDma(OSPiHandle* h, OSIoMesg* mb, s32 direction);
s32 osPiRawStartDma(s32 direction, u32 devAddr, void* dramAddr, u32 size);
s32 osEPiRawStartDma(OSPiHandle* h, s32 direction, u32 devAddr, void* dramAddr, u32 size);
s32 osPiRawReadIo(u32 devAddr, u32* data);
s32 osPiReadIo(u32 devAddr, u32* data);
s32 osEPiRawReadIo(OSPiHandle* h, u32 devAddr, u32* data);
u32 osPiGetStatus(void);
OSPiHandle* osCartRomInit(void);
OSPiHandle* osDriveRomInit(void);

// Video interface. The picture itself is the renderer's; these keep the
// framebuffer hand-over and the retrace messages.
void osCreateViManager(OSPri pri);
void osViSetMode(void* mode);
void osViSetSpecialFeatures(u32 func);
void osViSetXScale(f32 scale);
void osViSetYScale(f32 scale);
void osInitialize(void);
void osViSetEvent(OSMesgQueue* mq, OSMesg msg, u32 retraceCount);
void osViBlack(u8 active);
void osViSwapBuffer(void* frameBuffer);
void* osViGetCurrentFramebuffer(void);
void* osViGetNextFramebuffer(void);

// Start-up's last step: the main-loop heartbeat and the "vi clock" thread,
// whose first retrace comes one period later. Fatal "VI clock thread: %s".
void Port_ViStart(void);
// Host main loop: refreshes the heartbeat; presents when the clock flipped.
void Port_ViRetrace(void);
// Any thread: 1 while the framebuffer last swapped to is not on the window
// yet (the clock has not flipped to it, or the main loop has not finished
// presenting the flip), else 0. A swap to the framebuffer already current
// makes no flip and leaves nothing pending.
int Port_ViShowPending(void);
// One retrace of the video clock (its thread calls this every period): skipped
// when the main loop has not beaten for over 100 ms; else counts it, flips to
// the next framebuffer, wakes the main loop and, every retraceCount-th
// counted retrace, posts the registered message.
void Port_ViTick(void);
// The video clock's next due time after the retrace due at `dueNs` fired at
// `nowNs`: one period on, or one period after now when over five periods late.
u64 Port_ViNextDue(u64 dueNs, u64 nowNs);
// Retraces counted since start-up.
u32 Port_ViRetraces(void);
// GMOR_GFXLOG statistics of the last full 600 retraces (0 before the first report).
void Port_ViLastLateness(double* meanUs, double* maxUs);

// Audio interface, forwarded to the audio output.
s32 osAiSetFrequency(u32 frequency);
s32 osAiSetNextBuffer(void* buf, u32 size);
u32 osAiGetLength(void);
u32 osAiGetStatus(void);

// RSP and RDP: tasks go to the RCP task queue.
void osSpTaskLoad(OSTask* task);
void osSpTaskStartGo(OSTask* task);
void osSpTaskYield(void);
u32 osSpTaskYielded(OSTask* task);
s32 __osSpSetPc(u32 pc);
u32 osDpGetStatus(void);
s32 osDpSetNextBuffer(void* buf, u64 size);
void osDpSetStatus(u32 status);
void osDpGetCounters(u32* counters);

// Controllers and rumble, over the host input layer and the pak images.
s32 osContInit(OSMesgQueue* mq, u8* bitPattern, OSContStatus* status);
s32 osContReset(OSMesgQueue* mq, OSContStatus* status);
void osContGetQuery(OSContStatus* status);
s32 osContStartQuery(OSMesgQueue* mq);
s32 osContStartReadData(OSMesgQueue* mq);
void osContGetReadData(OSContPad* pads);
s32 osMotorInit(OSMesgQueue* mq, OSPfs* pfs, s32 channel);
s32 __osMotorAccess(OSPfs* pfs, s32 flag);

// Cache and address calls: no cache to manage, so the cache calls are only
// preemption safe points; addresses are physical already.
void osInvalDCache(void* p, s32 len);
void osInvalICache(void* p, s32 len);
void osWritebackDCache(void* p, s32 len);
void osWritebackDCacheAll(void);
u32 osVirtualToPhysical(void* p);
void* osPhysicalToVirtual(u32 addr);
// bzero, bcopy and bcmp are the program's own (the libc ones, same
// signatures, are replaced), so that fills and copies pass the shadow.
extern "C" {
void bzero(void* p, size_t len) noexcept;
void bcopy(const void* src, void* dst, size_t len) noexcept;
int bcmp(const void* a, const void* b, size_t len) noexcept;
}

// Test support: forgets the video state (event, framebuffers, counts).
void Port_HwTestReset(void);
