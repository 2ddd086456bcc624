/*
 * Shares the RSP and RDP between graphics and audio tasks from a single message loop. Each
 * interrupt arrives as a message on interruptQ, and __scStep passes it to a handler that updates
 * the finished task, lets Schedule choose what fits the idle processors and has Exec start it. New
 * tasks wait in cmdQ until a retrace moves them to the audio or graphics list. After osScCreate
 * the task lists and current-task pointers are changed only from this loop and so take no lock,
 * while the client list is changed by callers with interrupts disabled.
 */
#include "game/core/sched.h"

#include <cstdlib>

#include "port/src/log.h"
#include "port/src/os_hw.h"
#include "port/src/os_thread.h"

namespace {
constexpr u32 kScThreadId = 4;

// GMOR_GFXLOG statistics, every 120 retraces: tasks started and yields.
struct ScStats {
    bool on;
    u32 gfx, audio, yields;
} sStats;

void NoteRetrace(const OSSched* sc) {
    if (!sStats.on || sc->frameCount % 120 != 0) return;
    Port_Log("sched: %u retraces, %u graphics and %u audio tasks started, %u yields in the last 120",
             sc->frameCount, sStats.gfx, sStats.audio, sStats.yields);
    sStats.gfx = sStats.audio = sStats.yields = 0;
}

bool IsAudio(const OSScTask* t) { return t->list.type == M_AUDTASK; }

// Only requests the yield: the task stays current until its RSP message arrives, and HandleRSP
// then finds out whether it really yielded. A running audio task is left to finish. curRSPTask
// must not be null.
void Yield(OSSched* sc) {
    OSScTask* t = sc->curRSPTask;
    if (t->list.type == M_GFXTASK) {
        t->state |= OS_SC_YIELD;
        sStats.yields++;
        osSpTaskYield();
    }
}

void AppendList(OSSched* sc, OSScTask* t) {
    if (IsAudio(t)) {
        if (sc->audioListTail) sc->audioListTail->next = t;
        else sc->audioListHead = t;
        sc->audioListTail = t;
        sc->doAudio = 1;
    } else {
        if (sc->gfxListTail) sc->gfxListTail->next = t;
        else sc->gfxListHead = t;
        sc->gfxListTail = t;
    }
    // Cut after linking, since a task that is queued again may still hold the link from its last
    // use.
    t->next = nullptr;
    // The low two state bits are the processors still to finish. Flags 0x63 give state 3, and
    // TaskComplete waits until both bits are gone.
    t->state = t->flags & OS_SC_RCP_MASK;
}

// The framebuffer queued by the last swap is current: the previous frame
// has had its retrace.
bool TaskReady(OSScTask*) { return osViGetCurrentFramebuffer() == osViGetNextFramebuffer(); }

// The list must not be empty. The tail is cleared with the last task, or AppendList would link the
// next one behind a task that has left.
void PopGfx(OSSched* sc) {
    OSScTask* t = sc->gfxListHead;
    sc->gfxListHead = t->next;
    if (!sc->gfxListHead) sc->gfxListTail = nullptr;
}

// Chooses at most one task for each processor and returns the processors left over. It repeats
// because a first choice may leave the other processor free for a second one, and stops when a
// pass takes nothing or nothing is left.
s32 Schedule(OSSched* sc, OSScTask** sp, OSScTask** dp, s32 avail) {
    s32 avail0;
    do {
        avail0 = avail;
        OSScTask* gfx = sc->gfxListHead;
        if (sc->doAudio && (avail & OS_SC_NEEDS_RSP)) {
            // A parallel graphics task at the head takes the RSP before audio; doAudio stays set,
            // so the audio is still due.
            if (gfx && (gfx->flags & OS_SC_PARALLEL_TASK)) {
                *sp = gfx;
                avail &= ~OS_SC_NEEDS_RSP;
            } else {
                // Never null here: doAudio is set only when a task is appended and cleared when
                // one is taken.
                OSScTask* a = sc->audioListHead;
                *sp = a;
                avail &= ~OS_SC_NEEDS_RSP;
                sc->audioListHead = a->next;
                if (!sc->audioListHead) sc->audioListTail = nullptr;
                sc->doAudio = 0;
            }
        } else {
            // A graphics task that is not ready is tried again on a later message; the ones behind
            // it wait, as only the head is looked at.
            if (!gfx || !TaskReady(gfx)) break;
            switch (gfx->flags & OS_SC_TYPE_MASK) {
            case OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP:
                // A yielded task needs just the RSP to go on, because the RDP may still be busy
                // with its earlier output. A fresh task of this type starts only when both are
                // idle.
                if (gfx->state & OS_SC_YIELDED) {
                    if (avail & OS_SC_NEEDS_RSP) {
                        *sp = gfx;
                        avail &= ~OS_SC_NEEDS_RSP;
                        if ((avail & OS_SC_NEEDS_RDP) && (gfx->state & OS_SC_NEEDS_RDP)) {
                            *dp = gfx;
                            avail &= ~OS_SC_NEEDS_RDP;
                        }
                        PopGfx(sc);
                    }
                } else if (avail == (OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP)) {
                    *sp = *dp = gfx;
                    avail = 0;
                    PopGfx(sc);
                }
                break;
            case OS_SC_NEEDS_RSP:
            case OS_SC_DRAM_DLIST | OS_SC_NEEDS_RSP:
            case OS_SC_DRAM_DLIST | OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP:
                // A DRAM_DLIST task that needs both processors runs in two passes. With state 3 it
                // gets the RSP and stays at the head; once HandleRSP has cut the state to 1, the
                // other branch gives it the RDP and takes it off the list.
                if ((gfx->state & OS_SC_NEEDS_RSP) && (avail & OS_SC_NEEDS_RSP)) {
                    *sp = gfx;
                    avail &= ~OS_SC_NEEDS_RSP;
                } else if ((gfx->state & OS_SC_RCP_MASK) == OS_SC_NEEDS_RDP &&
                           (avail & OS_SC_NEEDS_RDP)) {
                    *dp = gfx;
                    avail &= ~OS_SC_NEEDS_RDP;
                    PopGfx(sc);
                }
                break;
            default:
                break;
            }
        }
    } while (avail != avail0 && avail != 0);
    return avail;
}

void Exec(OSSched* sc, OSScTask* sp, OSScTask* dp) {
    if (sp) {
        // The RSP reads memory, not the CPU cache, so the audio data must be written back before
        // the start.
        if (IsAudio(sp)) osWritebackDCacheAll();
        (IsAudio(sp) ? sStats.audio : sStats.gfx)++;
        // Old yield bits would make HandleRSP take the end of this run for another yield.
        sp->state &= ~(OS_SC_YIELD | OS_SC_YIELDED);
        osSpTaskLoad(&sp->list);
        osSpTaskStartGo(&sp->list);
        sc->curRSPTask = sp;
        if (sp == dp) sc->curRDPTask = sp;
    }
    // Reached for a task whose RSP pass is over: the RDP is pointed at the output buffer that pass
    // filled. When sp and dp are the same task, starting the RSP is enough.
    if (dp && dp != sp) {
        u64 size = 0;
        // The output size pointer names where the RSP left the FIFO's end.
        if (dp->list.output_buff_size)
            size = *reinterpret_cast<u64*>(uintptr_t(dp->list.output_buff_size));
        osDpSetNextBuffer(reinterpret_cast<void*>(uintptr_t(dp->list.output_buff)), size);
        sc->curRDPTask = dp;
    }
}

// Gives 3 with both processors idle, 1 with only the RDP idle and 0 with neither.
s32 Available(OSSched* sc) {
    return (sc->curRSPTask ? 0 : s32(OS_SC_NEEDS_RSP)) | (sc->curRDPTask ? 0 : s32(OS_SC_NEEDS_RDP));
}

void ScheduleAndExec(OSSched* sc) {
    OSScTask* sp = nullptr;
    OSScTask* dp = nullptr;
    s32 avail = Available(sc);
    if (Schedule(sc, &sp, &dp, avail) != avail) Exec(sc, sp, dp);
}

void TaskComplete(OSSched*, OSScTask* t) {
    // Both handlers call this, and the one that clears the last bit gets past here, so the
    // done-message goes out once.
    if (t->state & OS_SC_RCP_MASK) return;
    osSendMesg(t->msgQ, t->msg, OS_MESG_BLOCK);
    if (t->list.type == M_GFXTASK && (t->flags & OS_SC_LAST_TASK) && (t->flags & OS_SC_SWAPBUFFER)) {
        // Lifts the blanking with the first finished frame, then leaves it alone on later swaps.
        if (gSchedBlackUntilSwap) {
            osViBlack(0);
            gSchedBlackUntilSwap = 0;
        }
        osViSwapBuffer(t->framebuffer);
    }
}

void HandleRetrace(OSSched* sc) {
    sc->frameCount++;
    OSMesg m;
    while (osRecvMesg(&sc->cmdQ, &m, OS_MESG_NOBLOCK) != -1)
        AppendList(sc, reinterpret_cast<OSScTask*>(uintptr_t(m)));
    // Nothing is scheduled after a yield request; the RSP message that follows does it.
    if (sc->doAudio && sc->curRSPTask) {
        Yield(sc);
    } else {
        ScheduleAndExec(sc);
    }
    // Sent without blocking, so a client with a full queue misses a retrace instead of stalling
    // the scheduler.
    for (OSScClient* c = sc->clientList; c; c = c->next)
        osSendMesg(c->msgQ, OSMesg(GamePtr<void>::toAddr(&sc->retraceMsg)), OS_MESG_NOBLOCK);
    NoteRetrace(sc);
}

void HandleRSP(OSSched* sc) {
    OSScTask* t = sc->curRSPTask;
    sc->curRSPTask = nullptr;
    if (t) {
        // The task may have finished before the yield took hold. osSpTaskYielded then says no, and
        // it completes normally.
        if ((t->state & OS_SC_YIELD) && osSpTaskYielded(&t->list)) {
            t->state |= OS_SC_YIELDED;
            // Schedule took this type off the list, so it goes back to the head to resume before
            // later graphics. A DRAM_DLIST task is still at the head, and inserting it again would
            // link it to itself.
            if ((t->flags & OS_SC_TYPE_MASK) == (OS_SC_NEEDS_RSP | OS_SC_NEEDS_RDP)) {
                t->next = sc->gfxListHead;
                sc->gfxListHead = t;
                if (!sc->gfxListTail) sc->gfxListTail = t;
            }
        } else {
            t->state &= ~OS_SC_NEEDS_RSP;
            TaskComplete(sc, t);
        }
    }
    ScheduleAndExec(sc);
}

void HandleRDP(OSSched* sc) {
    OSScTask* t = sc->curRDPTask;
    sc->curRDPTask = nullptr;
    if (t) {
        t->state &= ~OS_SC_NEEDS_RDP;
        TaskComplete(sc, t);
    }
    ScheduleAndExec(sc);
}
}  // namespace

void osScCreate(OSSched* sc, void* stack, s32 priority, u8 mode, u8 numFields, s32 createThread) {
    sc->curRSPTask = nullptr;
    sc->curRDPTask = nullptr;
    sc->clientList = nullptr;
    sc->frameCount = 0;
    sc->audioListHead = nullptr;
    sc->gfxListHead = nullptr;
    sc->audioListTail = nullptr;
    sc->gfxListTail = nullptr;
    sc->doAudio = 0;
    sStats = ScStats{getenv("GMOR_GFXLOG") != nullptr, 0, 0, 0};
    sc->retraceMsg.type = 1;
    sc->prenmiMsg.type = 4;
    osCreateMesgQueue(&sc->interruptQ, sc->intBuf, 8);
    osCreateMesgQueue(&sc->cmdQ, sc->cmdMsgBuf, 8);
    osCreateViManager(254);
    // The console mode number selects the system's mode table entry; the
    // host sets its video mode itself and ignores the argument.
    osViSetMode(reinterpret_cast<void*>(uintptr_t(mode)));
    osViBlack(1);
    // RSP, RDP, reset and retrace events share one queue, so the loop handles them one after
    // another.
    osSetEventMesg(OS_EVENT_SP, &sc->interruptQ, kScRspMsg);
    osSetEventMesg(OS_EVENT_DP, &sc->interruptQ, kScRdpMsg);
    osSetEventMesg(kEventPreNmi, &sc->interruptQ, kScPreNmiMsg);
    osViSetEvent(&sc->interruptQ, kScRetraceMsg, numFields);
    if (!createThread) return;
    osCreateThread(&sc->thread, kScThreadId, __scMain, sc, stack, priority);
    osStartThread(&sc->thread);
}

void osCreateScheduler(OSSched* sc, void* stack, s32 priority, u8 mode, u8 numFields) {
    osScCreate(sc, stack, priority, mode, numFields, 1);
}

// The client is linked in place, so it must stay valid until osScRemoveClient and must not be
// added twice. Interrupts are off because the scheduler thread walks this list.
void osScAddClient(OSSched* sc, OSScClient* c, OSMesgQueue* msgQ) {
    u32 mask = __osDisableInt();
    c->msgQ = msgQ;
    c->next = sc->clientList;
    sc->clientList = c;
    __osRestoreInt(mask);
}

// A client that is not on the list changes nothing.
void osScRemoveClient(OSSched* sc, OSScClient* c) {
    u32 mask = __osDisableInt();
    OSScClient* prev = nullptr;
    for (OSScClient* cur = sc->clientList; cur; prev = cur, cur = cur->next) {
        if (cur != c) continue;
        if (prev) prev->next = c->next;
        else sc->clientList = c->next;
        break;
    }
    __osRestoreInt(mask);
}

OSMesgQueue* osScGetCmdQ(OSSched* sc) { return &sc->cmdQ; }

void __scStep(OSSched* sc) {
    OSMesg m = 0;
    osRecvMesg(&sc->interruptQ, &m, OS_MESG_BLOCK);
    switch (m) {
    case kScRetraceMsg: HandleRetrace(sc); break;
    case kScRspMsg: HandleRSP(sc); break;
    case kScRdpMsg: HandleRDP(sc); break;
    case kScPreNmiMsg:
        for (OSScClient* c = sc->clientList; c; c = c->next)
            osSendMesg(c->msgQ, OSMesg(GamePtr<void>::toAddr(&sc->prenmiMsg)), OS_MESG_NOBLOCK);
        break;
    default: break;
    }
}

void __scMain(void* arg) {
    OSSched* sc = static_cast<OSSched*>(arg);
    for (;;) __scStep(sc);
}
