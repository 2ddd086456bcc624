/*
 * Builds each frame's graphics task, hands it to the scheduler, and shows its framebuffer once it
 * has been drawn. Render_Frame fills the renderer's task and one of two display lists;
 * Gfx_SubmitTask copies the task into a ring of three, has Gfx_BeginFrame put a clearing prologue
 * in front of the list, waits for the preceding task and then sends the new one. Gfx_WaitTask
 * takes both task replies and retraces from one queue. Memory given to Gfx_FreeAfterFrame travels
 * with the next task and is freed when that comes back. DebugMenu_BuildFrameSetup must have made
 * the queues and RSP buffers before any submit.
 */
#include "game/core/gfxtask.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/core/debug.h"
#include "game/core/game.h"
#include "game/core/ui.h"
#include "game/scene/camera_object.h"
#include "game/scene/track_scene.h"
#include "game/scene/flare.h"
#include "game/scene/weather.h"
#include "port/game/pcmenu.h"
#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"
#include "src/libc/convert.h"
#include "src/libc/gmor_math.h"

// The formats come from the cart image: each is used only when its
// conversions are those of the values given ('d' an integer, 's' a text,
// 'f' a floating-point value),
// else its text is shown as it stands.
bool Fmt_Fits(const char* fmt, const char* kinds) {
    // kinds is used up one letter per conversion: "%d of %s" fits "ds" but not "d", and "%%" uses
    // none. Length modifiers and '*' are not skipped as flags, so "%ld" or "%*d" is refused.
    for (const char* p = fmt; *p; p++) {
        if (*p != '%') continue;
        if (*++p == '%') continue;
        while (*p && strchr("-+ #0123456789.", *p)) p++;
        char want = *kinds++;
        if (!want) return false;
        // strchr also finds a string's closing zero, so *p is tested first; otherwise a format
        // ending in a bare '%' would count as a conversion.
        bool isInt = *p && strchr("diuxX", *p);
        bool isFloat = *p && strchr("fFeEgG", *p);
        if (!((want == 'd' && isInt) || (want == 's' && *p == 's') || (want == 'f' && isFloat))) return false;
        if (!*p) return false;
    }
    // Letters left over mean the format uses fewer values than are given, which does not fit
    // either.
    return *kinds == 0;
}

// Only the format is checked against kinds; the caller must pass arguments that match kinds.
// Output is cut to n - 1 characters.
void Fmt_Format(char* out, size_t n, const char* kinds, const char* fmt, ...) {
    if (!Fmt_Fits(fmt, kinds)) {
        snprintf(out, n, "%s", fmt);
        return;
    }
    va_list ap;
    va_start(ap, fmt);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(out, n, fmt, ap);
#pragma GCC diagnostic pop
    va_end(ap);
}

namespace {
constexpr u32 kUcodeText = 0x8007BCC0u;
constexpr u32 kUcodeData = 0x800B7560u;
constexpr u32 kUcodeBoot = 0x8007ADD0u;
// About 1.7 seconds at 60 retraces a second, 2 seconds at 50.
constexpr s32 kHangRetraces = 100;
// Must equal the message type that Gfx_WaitTask takes as a finished task.
constexpr u32 kTaskDoneType = 2;

Gfx* Put(Gfx* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

// The scene time has passed the pause hide by a second.
f32 SceneSeconds() { return Time_ToSeconds(&gGame->sceneClock); }

void FreeListNow(Emitter** list) {
    if (*list) PtrList_FreeAll(*list, &gParticlePool);
    *list = nullptr;
}

// Texts of the hang screen: the zero-ended strings of the game data area
// [kHangTexts, kHangTextsEnd) that holds them, one after another at word
// alignment; past the area's end, empty.
constexpr u32 kHangTextsEnd = 0x800BBCF8u;
const char* HangText(u32 index) {
    u32 a = GameAddr::kHangTexts;
    for (u32 i = 0; i < index && a < kHangTextsEnd; i++) {
        // Steps over the text and its zero, then rounds up to a word: a text of 4 characters takes
        // 5 bytes and the next one starts 8 further on. The length is capped at the area's end, so
        // an unended text cannot lead the scan past it.
        a += u32(strnlen(reinterpret_cast<const char*>(uintptr_t(a)), kHangTextsEnd - a)) + 1;
        a = (a + 3) & ~3u;
    }
    return a < kHangTextsEnd ? reinterpret_cast<const char*>(uintptr_t(a)) : "";
}

// mask is the alignment less one: 15 asks for 16 bytes, 63 for 64.
void AllocBlock(HeapBlock* b, u32 size, u32 mask) { Heap_Alloc(&gMainHeap, b, size, mask, 0); }
void ReleaseBlock(HeapBlock* b) {
    if (b->ptr) Heap_Free(&gMainHeap, b);
}

// Each queue's ten messages lie right behind its record.
OSMesg* QueueBuffer(OSMesgQueue* q) { return reinterpret_cast<OSMesg*>(q + 1); }
Task sHangContext;

// One-time log line: the host presents only what the renderer draws, so the
// hang screen alone would show nothing.
bool sHangLogged;
}  // namespace

void Gfx_DrawHangScreen(s32 retraces) {
    Task* ctx = Fb_CreateContext(&sHangContext);
    if (!sHangLogged) {
        sHangLogged = true;
        Port_Log("gfx: a graphics task has not come back for %d retraces (%d pending)", retraces,
                 gTasksPending);
    }
    if (!ctx) return;
    char line[96];
    u32 counters[4];
    osDpGetCounters(counters);
    osDpSetStatus(0x3C0);
    // A stopped clock counter would divide by zero below, so 1 takes its place.
    u32 clock = counters[0] ? counters[0] : 1;
    u32 status = osDpGetStatus();
    Font_BlitString(ctx, 30, 60, HangText(0));
    Font_BlitString(ctx, 30, 70, HangText(1));
    Fmt_Format(line, sizeof line, "d", HangText(2), retraces);
    Font_BlitString(ctx, 30, 80, line);
    Fmt_Format(line, sizeof line, "d", HangText(3), gTasksPending);
    Font_BlitString(ctx, 30, 90, line);
    Font_BlitString(ctx, 30, 100, HangText(1));
    Font_BlitString(ctx, 30, 110, HangText(4));
    Font_BlitString(ctx, 30, 120, HangText(5));
    // Each counter as a percentage of the clock: 500000 of 2000000 shows 25. The RDP's counters
    // are 24 bits wide, so a hundred times one still fits in 32 bits.
    Fmt_Format(line, sizeof line, "ddd", HangText(6), counters[1] * 100 / clock, counters[2] * 100 / clock,
             counters[3] * 100 / clock);
    Font_BlitString(ctx, 30, 140, line);
    // Shown in place of each of the four status texts whose bit is not set.
    const char* clear = HangText(11);
    Fmt_Format(line, sizeof line, "ssss", HangText(7), (status & 0x10) ? HangText(8) : clear,
             (status & 0x20) ? HangText(9) : clear, (status & 0x40) ? HangText(10) : clear,
             (status & 0x100) ? HangText(12) : clear);
    Font_BlitString(ctx, 30, 150, line);
}

s32 DebugMenu_BuildFrameSetup(DebugMenuPage* page) {
    AllocBlock(&gRspBlocks[0], 1024, 15);
    // 8320 bytes are the 1040 eight-byte words from which Gfx_SubmitTask works out the FIFO's end,
    // and the 3072 below is the yield size it passes; change them together.
    AllocBlock(&gRspBlocks[1], 8320, 15);
    AllocBlock(&gRspBlocks[2], 3072, 15);
    gRspDramStack = gRspBlocks[0].ptr;
    gRspFifo = gRspBlocks[1].ptr;
    gRspYield = gRspBlocks[2].ptr;
    osCreateMesgQueue(&gGfxReplyQueue, QueueBuffer(&gGfxReplyQueue), 10);
    osCreateMesgQueue(&gPreNmiQueue, QueueBuffer(&gPreNmiQueue), 10);
    osSetEventMesg(kEventPreNmi, &gPreNmiQueue, QueueBuffer(&gPreNmiQueue)[0]);
    // From here the scheduler posts retraces to gGfxReplyQueue, where the task replies arrive too.
    // The queue must be created first.
    osScAddClient(&gSched, &gGfxClient, &gGfxReplyQueue);
    AllocBlock(&gPrologueBlocks[0], kPrologueBytes, 15);
    AllocBlock(&gPrologueBlocks[1], kPrologueBytes, 15);
    DebugMenuPage* sub = &gDebugMenuFrameSetup;
    DebugMenu_Init(sub);
    DebugMenu_AddSubmenu(page, GameAddr::kDbgLabelFrameSetup, sub);
    DebugMenu_AddInt(sub, GameAddr::kDbgLabelInterlace, &gVideoInterlace, 0, 2, GameAddr::kDbgNamesInterlace);
    DebugMenu_AddInt(sub, GameAddr::kDbgLabelDither, &gVideoDither, 0, 3, GameAddr::kDbgNamesDither);
    DebugMenu_AddInt(sub, GameAddr::kDbgLabelFifoShift, &gVideoFifoShift, 0, 32, 0);
    return 0;
}

void Gfx_FreeBuffers(void) {
    ReleaseBlock(&gPrologueBlocks[0]);
    ReleaseBlock(&gPrologueBlocks[1]);
    // Ends the retrace messages to gGfxReplyQueue until DebugMenu_BuildFrameSetup registers the
    // client again.
    osScRemoveClient(&gSched, &gGfxClient);
    for (auto& b : gRspBlocks) ReleaseBlock(&b);
}

s32 Render_Init(Renderer* r) {
    r->header.id = s16(Obj_NextId());
    r->header.type = kObjTypeRenderer;
    r->header.self = r;
    // Fills in zbSize and fbSize, which the allocations below read.
    Video_SetMode(&r->config, gInitConfig.videoMode, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, 1.0f);
    AllocBlock(&r->depth, r->config.zbSize, 63);
    AllocBlock(&r->fb[0], r->config.fbSize, 63);
    AllocBlock(&r->dl[0], kDisplayListBytes, 7);
    AllocBlock(&r->fb[1], r->config.fbSize, 63);
    AllocBlock(&r->dl[1], kDisplayListBytes, 7);
    return 0;
}

s32 Obj_ReallocBuffers(Renderer* r, s32 buffering, s32 colour32, s32 resolution) {
    Video_SetMode(&r->config, gInitConfig.videoMode, resolution, 1, 0, colour32, 0, 0, 1, 0, 1.0f, 1.0f);
    ReleaseBlock(&r->depth);
    AllocBlock(&r->depth, r->config.zbSize, 63);
    // Without double buffering both entries name the same block, so fb[1] is released only when it
    // differs; otherwise one block would be freed twice.
    if (r->fb[1].ptr != r->fb[0].ptr) ReleaseBlock(&r->fb[1]);
    ReleaseBlock(&r->fb[0]);
    AllocBlock(&r->fb[0], r->config.fbSize, 63);
    if (buffering == 2) AllocBlock(&r->fb[1], r->config.fbSize, 63);
    else r->fb[1] = r->fb[0];
    return 0;
}

void Fb_InitContext(Task* t, u32 clearFlags, ViConfig* config, void* fb, void* depth) {
    t->clearFlags = clearFlags;
    t->config = config;
    t->framebuffer = fb;
    t->dlStart = nullptr;
    t->dlEnd = nullptr;
    t->ucode = 0;
    t->ucodeData = 0;
    t->fillColor = 0;
    t->stat0 = 0;
    t->freeList = nullptr;
    t->text = nullptr;
    gCurrentTask = t;
    t->depth = depth;
    // A context without a framebuffer leaves the last one noted.
    if (fb) gLastFramebuffer = fb;
}

void Task_SetFillColor(Task* t, u32 colour) { t->fillColor = colour; }
void Task_SetText(Task* t, char* text) { t->text = text; }

void Task_SetDisplayList(Task* t, Gfx* start, Gfx* end, u32 ucode, u32 ucodeData) {
    // The first list set wins; later calls are ignored until Fb_InitContext clears both ends.
    if (t->dlStart || t->dlEnd) return;
    t->dlStart = start;
    t->dlEnd = end;
    t->ucode = ucode;
    t->ucodeData = ucodeData;
}

Task* Fb_GetContext(void) { return gCurrentTask; }
void* Fb_GetLastFramebuffer(void) { return gLastFramebuffer; }

Gfx* Gfx_EndDisplayList(Gfx* list) {
    // The full sync makes the RDP raise its interrupt when drawing is done; without it the
    // scheduler would not learn that the task has finished.
    list = Put(list, 0xE9000000, 0);  // G_RDPFULLSYNC
    return Put(list, 0xDF000000, 0);  // G_ENDDL
}

u32 Render_ClearFlags(void) {
    Game* g = gGame;
    // Colour is left uncleared only in the running race, once the scene time is a second or more
    // past gUiPauseTime: at 12.0 s with a pause time of 11.5 both buffers are still cleared.
    if (g->kind == kSceneRace && g->mode == kModeRace && SceneSeconds() - gUiPauseTime >= 1.0f)
        return kClearDepth;
    return kClearColour | kClearDepth;
}

s32 Render_Frame(Renderer* r) {
    Gfx* start;
    Gfx* list;
    // When quitting the list holds nothing but its end, so the frame shows just what the prologue
    // clears, in colour 0.
    if (gGameRoot.quit) {
        r->frameIndex = (r->frameIndex + 1) % 2;
        s32 i = r->frameIndex;
        Fb_InitContext(&r->task, 3, &r->config, r->fb[i].ptr, r->depth.ptr);
        Task_SetFillColor(&r->task, 0);
        start = static_cast<Gfx*>(r->dl[i].ptr.get());
        list = Gfx_EndDisplayList(start);
        osWritebackDCache(start, s32(kDisplayListBytes));
        osWritebackDCache(r->fb2[i].ptr, s32(HeapBlock_Size(&r->fb2[i])));
        Task_SetDisplayList(&r->task, start, list, kUcodeText, kUcodeData);
        return Gfx_SubmitFrame(&r->task);
    }
    u32 clear = Render_ClearFlags();
    // Two lists are enough: Gfx_SubmitTask waits for the preceding task before sending, so at most
    // one list is being drawn while the other is written.
    r->frameIndex = (r->frameIndex + 1) % 2;
    s32 i = r->frameIndex;
    Fb_InitContext(&r->task, clear, &r->config, r->fb[i].ptr, r->depth.ptr);
    Task_SetFillColor(&r->task, 0);
    start = list = static_cast<Gfx*>(r->dl[i].ptr.get());
    // The index is a global, so drawing code can tell which view it is in; after the loop it
    // equals gViewCount.
    for (gViewIndex = 0; gViewIndex < gViewCount; gViewIndex++) {
        View* view = &r->views[gViewIndex];
        void* camObj = gGame->objList.views[gViewIndex];
        // A view without a camera has nothing to be seen through.
        if (!camObj) continue;
        list = Gfx_SetViewportNoClip(list, view);
        Camera* cam = reinterpret_cast<Camera*>(static_cast<u8*>(camObj) + 0x0C);
        // Commands run in the order written, so objects follow the world, and weather and lens
        // flare come after both.
        list = Camera_BuildProjection(list, cam);
        list = Render_DrawSkyAndWorld(r, list, cam);
        list = Render_DrawObjects(list, cam, camObj);
        if (gRaceSetupGameType != 3 && !Camera_HidesWeather(static_cast<CameraObject*>(camObj)))
            list = Weather_Draw(cam, list);
        list = Gfx_DrawLensFlare(list, cam, view, gViewIndex);
    }
    // The UI keeps room for what follows it: the PC menu and the list's end.
    list = Ui_Frame(gUi, list, start + kDisplayListBytes / sizeof(Gfx) - kFrameTailCommands);
    list = Port_PcMenuDraw(list);
    Gfx* end = Gfx_EndDisplayList(list);
    // The RSP reads memory, not the CPU's data cache, so the list must be written back before the
    // task is sent.
    osWritebackDCache(start, s32(kDisplayListBytes));
    osWritebackDCache(r->fb2[i].ptr, s32(HeapBlock_Size(&r->fb2[i])));
    Task_SetDisplayList(&r->task, start, end, kUcodeText, kUcodeData);
    s32 result = Gfx_SubmitFrame(&r->task);
    // Gfx_WaitTask reports -1 once the console's reset button has been pressed; the next
    // Game_Frame then takes its quit branch.
    if (result < 0) gGameRoot.quit = 1;
    Render_EndFrameHook();
    return result;
}

s32 Gfx_SubmitFrame(Task* t) { return Gfx_SubmitTask(t, 1, 0); }
// n is the least number of retraces to let pass before the task is sent.
s32 Gfx_SubmitFrameWait(Task* t, s32 n) { return Gfx_SubmitTask(t, 1, n); }

// Submits nothing: it returns when no task is pending, and what waits in gFreeAfterFrame is freed
// at once.
s32 Gfx_FlushFrames(void) {
    gLastFramebuffer = nullptr;
    return Gfx_SubmitTask(nullptr, 2, 0);
}

// Puts off freeing p, since the frame being built may still refer to it. The list is made on first
// use and handed to the next submitted task, after which a new one begins.
void Gfx_FreeAfterFrame(void* p) {
    if (!gFreeAfterFrame) {
        Emitter* e = static_cast<Emitter*>(Pool_Alloc(&gParticlePool));
        if (!e) return;
        PtrList_Init(e);
        gFreeAfterFrame = e;
    }
    PtrList_Add(gFreeAfterFrame, p);
}

s32 Gfx_SubmitTask(Task* t, s32 kind, s32 n) {
    osGetTime();
    s32 out = 0;
    Task* done = nullptr;
    if (kind == 1) {
        Task* slot = &gTaskRing[gTaskRingIndex];
        // The scheduler works on this copy, so the caller's record can be filled again for the
        // next frame.
        memcpy(slot, t, sizeof(Task));
        // The list now belongs to the slot and is freed when this task comes back, normally during
        // the next submit.
        slot->freeList = gFreeAfterFrame;
        gFreeAfterFrame = nullptr;
        gTaskRingIndex = (gTaskRingIndex + 1) % 3;
        // Must come before data_ptr is read, as it moves dlStart to the prologue.
        Gfx_BeginFrame(slot);
        OSTask* o = &slot->sc.list;
        o->type = M_GFXTASK;
        o->flags = 4;
        o->ucode_boot = kUcodeBoot;
        o->ucode_boot_size = 0xD0;
        o->ucode = slot->ucode;
        o->ucode_size = 4096;
        o->ucode_data = slot->ucodeData;
        o->ucode_data_size = 2048;
        o->dram_stack = gRspDramStack.addr;
        o->dram_stack_size = 10;
        o->output_buff = gRspFifo.addr;
        // The FIFO shift is a debug value of 0 to 32: the count is masked to
        // five bits, as the processor's shifter takes it.
        u32 fifoWords = 1040u >> (u32(gVideoFifoShift) & 31);
        // For a FIFO microcode this field holds the buffer's end address, not a length: shift 0
        // gives 1040 words, an end 8320 bytes on; shift 1 gives 520 words and 4160 bytes.
        o->output_buff_size = gRspFifo.addr + fifoWords * 8;
        o->data_ptr = slot->dlStart.addr;
        o->data_size = slot->dlEnd.addr - slot->dlStart.addr;
        o->yield_data_ptr = gRspYield.addr;
        o->yield_data_size = 3072;
        slot->sc.next = nullptr;
        slot->sc.state = 0;
        slot->sc.flags = OS_SC_NEEDS_RDP | OS_SC_NEEDS_RSP | OS_SC_LAST_TASK;
        slot->sc.framebuffer = slot->framebuffer;
        slot->sc.msgQ = &gGfxReplyQueue;
        // The reply carries the slot's own address, from which Gfx_WaitTask finds the finished
        // task.
        slot->reply.type = kTaskDoneType;
        *reinterpret_cast<GamePtr<Task>*>(&slot->reply.misc[2]) = slot;
        slot->sc.msg = GamePtr<void>::toAddr(&slot->reply);
        // Written back once the fields are complete, since the RSP loads the task from memory.
        osWritebackDCache(slot, sizeof(Task));
        osWritebackDCacheAll();
        slot->stat0 = 0;
        slot->stat1 = 0;
        // The preceding task is taken back before this one is sent, so it is done here, or null
        // when none was pending.
        done = Gfx_WaitTask(&out, n);
        osSendMesg(gSchedCmdQueue, GamePtr<void>::toAddr(&slot->sc), OS_MESG_BLOCK);
        gTasksPending++;
    } else {
        done = Gfx_WaitTask(&out, n);
    }
    if (done) {
        Emitter* fl = done->freeList;
        FreeListNow(&fl);
        done->freeList = nullptr;
        gTaskDoneIndex = (gTaskDoneIndex + 1) % 3;
    }
    // A submit has already moved the list to its slot, so this serves the flush, when no task can
    // still use the memory.
    if (gFreeAfterFrame) {
        Emitter* fl = gFreeAfterFrame;
        FreeListNow(&fl);
        gFreeAfterFrame = nullptr;
    }
    gLastSubmitTime = osGetTime();
    return out;
}

Task* Gfx_WaitTask(s32* out, s32 n) {
    s32 count = 0;
    Task* result = nullptr;
    bool preNmi = false;
    // Both conditions must end: with n 2, a task that returns after one retrace still waits for a
    // second. With n 0 and nothing pending it returns at once.
    while (count < n || gTasksPending > 0) {
        OSMesg m = 0;
        osRecvMesg(&gGfxReplyQueue, &m, OS_MESG_BLOCK);
        OSScMsg* msg = reinterpret_cast<OSScMsg*>(uintptr_t(m));
        if (!msg) continue;
        switch (msg->type) {
        case 2: {
            Task* t = *reinterpret_cast<GamePtr<Task>*>(&msg->misc[2]);
            result = t;
            gTasksPending--;
            sHangLogged = false;  // a later hang is reported again
            // The buffer is shown only now that it has been drawn, with the video configuration
            // the task was made for applied first.
            Vi_ApplyConfig(t->config);
            Vi_SwapBuffer(t->framebuffer);
            break;
        }
        case 4: preNmi = true; break;
        case 1:
            gRetraceCount++;
            count++;
            // Drawn first at the 101st retrace of one wait and again at each later one; the log
            // line comes once until a task returns.
            if (count > kHangRetraces) Gfx_DrawHangScreen(count);
            break;
        default: break;
        }
    }
    if (out) {
        OSMesg m;
        // osRecvMesg gives 0 when it took a message, so a reset seen on either queue replaces the
        // retrace count with -1.
        if (osRecvMesg(&gPreNmiQueue, &m, OS_MESG_NOBLOCK) == 0 || preNmi) *out = -1;
        else *out = count;
    }
    return result;
}

void Gfx_BeginFrame(Task* t) {
    // The preceding task may still be reading its prologue, as the wait comes after this call, so
    // the two blocks take turns.
    gPrologueIndex ^= 1;
    // At most 39 commands go in: 23 of state, 1 scissor, 6 for depth, 7 for colour and 2 to end.
    // kPrologueBytes must hold at least 312 bytes.
    Gfx* start = static_cast<Gfx*>(gPrologueBlocks[gPrologueIndex].ptr.get());
    Gfx* g = Gfx_InitRenderState(start);
    ViConfig* c = t->config;
    s32 w = c->width;
    s32 h = c->height;
    u32 mode = u32(gScissorModes[c->scissorMode]);
    // Scissor edges are in quarter pixels: 320 by 240 gives 0x500 and 0x3C0, packed as 0x5003C0.
    g = Put(g, 0xED000000, (u32(Math_TruncS32(f32(w) * 4.0f)) << 12 & 0xFFF000) | (u32(Math_TruncS32(f32(h) * 4.0f)) & 0xFFF) |
                               (mode & 3) << 24);
    // The rectangle includes its last pixel, hence the minus one: 320 by 240 gives 0xF64FC3BC.
    u32 fillRect = 0xF6000000 | (u32(w - 1) << 14 & 0xFFC000) | (u32(h * 4 - 4) & 0xFFC);
    if (t->depth) {
        if (t->clearFlags & kClearDepth) {
            g = Put(g, 0xE7000000, 0);
            g = Put(g, 0xE3000A01, 0x00300000);
            // The RDP fills only its colour image, so the depth buffer stands in as one here; the
            // real framebuffer must be set after it.
            g = Put(g, 0xFF100000 | (u32(w - 1) & 0xFFF), osVirtualToPhysical(t->depth));
            g = Put(g, 0xF7000000, 0xFFFCFFFC);
            g = Put(g, fillRect, 0);
        }
        g = Put(g, 0xFE000000, osVirtualToPhysical(t->depth));
    }
    g = Put(g, (c->colour32 ? 0xFF180000 : 0xFF100000) | (u32(w - 1) & 0xFFF),
            osVirtualToPhysical(t->framebuffer));
    if (t->clearFlags & kClearColour) {
        g = Put(g, 0xE7000000, 0);
        g = Put(g, 0xE3000A01, 0x00300000);
        // The fill word covers two pixels when they are 16 bits wide, so an even colour needs the
        // same pixel in both halves.
        g = Put(g, 0xF7000000, t->fillColor);
        g = Put(g, fillRect, 0);
        // Syncs and leaves fill mode, so the frame's list starts from the ordinary cycle type.
        g = Put(g, 0xE7000000, 0);
        g = Put(g, 0xE3000A01, 0);
    }
    // Ends with a branch that does not return, so the frame's own G_ENDDL ends the whole task.
    // Without a list the prologue ends itself and takes the default microcode, so a task that only
    // clears still runs.
    if (t->dlStart) {
        Put(g, 0xDE010000, t->dlStart.addr);
        t->dlStart = start;
    } else {
        Gfx* end = Gfx_EndDisplayList(g);
        t->dlStart = start;
        t->dlEnd = end;
        t->ucode = kUcodeText;
        t->ucodeData = kUcodeData;
    }
}

// RSP and RDP state lasts from one task to the next, so each frame begins by setting it afresh.
// The scissor here is 320 by 240; Gfx_BeginFrame follows it with the configuration's own.
Gfx* Gfx_InitRenderState(Gfx* g) {
    static const u32 kWords[23][2] = {
        {0xDB060000, 0x00000000}, {0xD9C0F9FB, 0x00000000}, {0xD7000000, 0x00000000},
        {0xD9FFFFFF, 0x00200004}, {0xE3000A01, 0x00000000}, {0xE3000800, 0x00800000},
        {0xED000000, 0x005003C0}, {0xE3000F00, 0x00000000}, {0xE3001001, 0x00000000},
        {0xE3000D01, 0x00000000}, {0xE3000C00, 0x00080000}, {0xE3001201, 0x00002000},
        {0xE3001402, 0x00000C00}, {0xFCFFFFFF, 0xFFFE793C}, {0xE3001700, 0x00000000},
        {0xE2001E01, 0x00000000}, {0xE3001801, 0x000000C0}, {0xFCFFFFFF, 0xFFFE793C},
        {0xFA000000, 0xFFFF00FF}, {0xFB000000, 0xFF8080FF}, {0xF8000000, 0x8080FFFF},
        {0xF9000000, 0x80FF8000}, {0xE7000000, 0x00000000},
    };
    for (const auto& w : kWords) g = Put(g, w[0], w[1]);
    return g;
}

void Sched_WaitRetrace(void) {
    // Game threads' stacks lie below 4 GB: the records may be named by address.
    OSScClient client;
    OSMesgQueue q;
    OSMesg buf[1];
    osCreateMesgQueue(&q, buf, 1);
    osScAddClient(&gSched, &client, &q);
    OSMesg m;
    osRecvMesg(&q, &m, OS_MESG_BLOCK);
    // The client and queue live on this stack, so they must leave the scheduler's list before the
    // function returns.
    osScRemoveClient(&gSched, &client);
}
