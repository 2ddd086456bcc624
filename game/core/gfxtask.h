// The frame's graphics road: the renderer object builds one display list a
// frame, wraps it in a task with a prologue that clears and binds the
// buffers, and hands it to the scheduler; the wait for the previous task
// applies its video configuration and shows its framebuffer.
#pragma once
#include <cstddef>
#include "game/core/objlist.h"
#include "game/core/sched.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game_addr.h"
#include "gptr.h"
#include "src/heap/heap.h"
#include "src/pool/pool.h"
#include "types.h"


struct Task {
    OSScTask sc;               // 0x00
    u8 pad58[16];              // 0x58
    OSScMsg reply;             // 0x68 type 2, the task's address at 0x6C
    u32 clearFlags;            // 0x88 1 colour, 2 depth
    GamePtr<ViConfig> config;  // 0x8C
    GamePtr<void> framebuffer; // 0x90
    GamePtr<void> depth;       // 0x94
    GamePtr<Gfx> dlStart;      // 0x98
    GamePtr<Gfx> dlEnd;        // 0x9C
    u32 ucode;                 // 0xA0
    u32 ucodeData;             // 0xA4
    u32 fillColor;             // 0xA8
    s32 stat0;                 // 0xAC
    s32 stat1;                 // 0xB0
    GamePtr<Emitter> freeList; // 0xB4
    GamePtr<char> text;        // 0xB8
    u8 padBC[4];
};
static_assert(sizeof(Task) == 192 && offsetof(Task, reply) == 0x68 &&
              offsetof(Task, clearFlags) == 0x88 && offsetof(Task, dlStart) == 0x98 &&
              offsetof(Task, fillColor) == 0xA8 && offsetof(Task, freeList) == 0xB4 &&
              offsetof(Task, text) == 0xB8);

enum : u32 { kClearColour = 1, kClearDepth = 2 };

struct Renderer {
    ObjHeader header;       // 0x000 type 1002
    u8 pad008[4];
    s32 frameIndex;         // 0x00C
    ViConfig config;        // 0x010
    Task task;              // 0x090
    HeapBlock depth;        // 0x150
    HeapBlock fb[2];        // 0x158
    HeapBlock fb2[2];       // 0x168 never allocated
    HeapBlock dl[2];        // 0x178
    u8 pad188[0x198 - 0x188];
    View views[4];          // 0x198
};
static_assert(offsetof(Renderer, frameIndex) == 0x0C && offsetof(Renderer, config) == 0x10 &&
              offsetof(Renderer, task) == 0x90 && offsetof(Renderer, depth) == 0x150 &&
              offsetof(Renderer, fb) == 0x158 && offsetof(Renderer, fb2) == 0x168 &&
              offsetof(Renderer, dl) == 0x178 && offsetof(Renderer, views) == 0x198);

enum : u32 { kDisplayListBytes = 48000, kPrologueBytes = 4096 };
// Commands of a frame's list kept free after the UI (the PC menu, the end).
constexpr u32 kFrameTailCommands = 256;

GMOR_DECLARE_GLOBAL(Task[3], gTaskRing);
GMOR_DECLARE_GLOBAL(s32, gTaskRingIndex);
GMOR_DECLARE_GLOBAL(s32, gTaskDoneIndex);
GMOR_DECLARE_GLOBAL(s32, gTasksPending);
GMOR_DECLARE_GLOBAL(s32, gRetraceCount);
GMOR_DECLARE_GLOBAL(u64, gLastSubmitTime);
GMOR_DECLARE_GLOBAL(GamePtr<Emitter>, gFreeAfterFrame);
GMOR_DECLARE_GLOBAL(GamePtr<Task>, gCurrentTask);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gLastFramebuffer);
GMOR_DECLARE_GLOBAL(s32, gPrologueIndex);
GMOR_DECLARE_GLOBAL(OSMesgQueue, gGfxReplyQueue);
GMOR_DECLARE_GLOBAL(OSMesgQueue, gPreNmiQueue);
GMOR_DECLARE_GLOBAL(OSScClient, gGfxClient);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gRspDramStack);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gRspFifo);
GMOR_DECLARE_GLOBAL(GamePtr<void>, gRspYield);
GMOR_DECLARE_GLOBAL(HeapBlock[3], gRspBlocks);
GMOR_DECLARE_GLOBAL(HeapBlock[2], gPrologueBlocks);
GMOR_DECLARE_GLOBAL(s32, gVideoInterlace);
GMOR_DECLARE_GLOBAL(s32, gVideoDither);
GMOR_DECLARE_GLOBAL(s32, gVideoFifoShift);
GMOR_DECLARE_GLOBAL(s32[4], gScissorModes);
GMOR_DECLARE_GLOBAL(u8, gViewCount);
GMOR_DECLARE_GLOBAL(u8, gViewIndex);
GMOR_DECLARE_GLOBAL(f32, gUiPauseTime);
GMOR_DECLARE_GLOBAL(s32, gRaceSetupGameType);

struct DebugMenuPage;

s32 DebugMenu_BuildFrameSetup(DebugMenuPage* page);
// True when a format text of the cart has exactly the conversions of kinds
// ('d' integer, 's' text, 'f' floating point), in order: only then may it be
// given to the printf family.
bool Fmt_Fits(const char* fmt, const char* kinds);
// The one formatter of cart formats: at most n bytes (the zero included);
// a format whose conversions do not fit the values is written as it stands.
void Fmt_Format(char* out, size_t n, const char* kinds, const char* fmt, ...);
void Gfx_FreeBuffers(void);
s32 Render_Init(Renderer* r);
s32 Render_Frame(Renderer* r);
s32 Obj_ReallocBuffers(Renderer* r, s32 buffering, s32 colour32, s32 resolution);
void Fb_InitContext(Task* t, u32 clearFlags, ViConfig* config, void* fb, void* depth);
void Task_SetFillColor(Task* t, u32 colour);
void Task_SetText(Task* t, char* text);
void Task_SetDisplayList(Task* t, Gfx* start, Gfx* end, u32 ucode, u32 ucodeData);
Task* Fb_GetContext(void);
void* Fb_GetLastFramebuffer(void);
Gfx* Gfx_EndDisplayList(Gfx* list);
s32 Gfx_SubmitFrame(Task* t);
s32 Gfx_SubmitFrameWait(Task* t, s32 n);
s32 Gfx_FlushFrames(void);
void Gfx_FreeAfterFrame(void* p);
s32 Gfx_SubmitTask(Task* t, s32 kind, s32 n);
Task* Gfx_WaitTask(s32* out, s32 n);
void Gfx_BeginFrame(Task* t);
Gfx* Gfx_InitRenderState(Gfx* list);
void Sched_WaitRetrace(void);
// The clear flags of a frame: depth only while a race is driven (mode 28)
// and a second has passed since the pause UI was hidden.
u32 Render_ClearFlags(void);
// The hang screen, drawn at every retrace of a wait past the hundredth.
void Gfx_DrawHangScreen(s32 retraces);
