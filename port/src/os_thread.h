// The N64 thread model on host threads: one host thread per N64 thread, of
// which only the running one executes game code; priorities, message queues,
// OS events and timers as the console's operating system has them. One lock
// (the OS lock) guards all of it and is the innermost lock of the host layer.
#pragma once
#include "port/src/os.h"
#include "ultra64.h"

typedef s32 OSPri;
typedef s32 OSId;
typedef u32 OSEvent;

// Start-up: the OS lock, the time base of osGetTime (N64 time 0 is now) and
// the "timer clock" thread; installs the thread model's freeze as the exit
// path's first step. Fatal "timer clock thread: %s" when the thread cannot start.
void Port_OsInit(void);

// Threads. A thread pointer of null means the calling N64 thread.
void osCreateThread(OSThread* t, OSId id, void (*entry)(void*), void* arg, void* sp, OSPri pri);
void osStartThread(OSThread* t);
void osStopThread(OSThread* t);
void osDestroyThread(OSThread* t);
void osSetThreadPri(OSThread* t, OSPri pri);
OSPri osGetThreadPri(OSThread* t);
OSId osGetThreadId(OSThread* t);
void osYieldThread(void);

// Message queues. flag OS_MESG_BLOCK waits (N64 threads only), OS_MESG_NOBLOCK
// returns -1 at once; a host thread that asks to block gets -1 too.
void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* msg, s32 count);
s32 osSendMesg(OSMesgQueue* mq, OSMesg msg, s32 flag);
s32 osJamMesg(OSMesgQueue* mq, OSMesg msg, s32 flag);
s32 osRecvMesg(OSMesgQueue* mq, OSMesg* msg, s32 flag);

// OS events 0 to 14; the host posts 4 (SP), 5 (SI) and 9 (DP). A new
// registration forgets the posts held for the old one.
void osSetEventMesg(OSEvent e, OSMesgQueue* mq, OSMesg msg);
// From any thread: sends the event's registered message without blocking.
// When the queue is full the post is held (logged once per event) and sent
// by the receive that makes room, behind the messages already queued: no
// event is lost.
void Port_PostEvent(OSEvent e);
// From host threads (video clock, DMA completion): a send that never blocks;
// a full queue drops the message.
void Port_PostMesg(OSMesgQueue* mq, OSMesg msg);

// Time in N64 counts. osGetCount is the low 32 bits; Port_GetTime is the same
// count without the safe point.
u32 osGetCount(void);
OSTime Port_GetTime(void);

// Timers: the message is sent to the queue when the N64 clock reaches now +
// countdown (or + interval when countdown is 0), then every interval (0 = once).
s32 osSetTimer(OSTimer* t, OSTime countdown, OSTime interval, OSMesgQueue* mq, OSMesg msg);
s32 osStopTimer(OSTimer* t);

// Interrupt masks: nothing to mask on the host. Between __osDisableInt and
// __osRestoreInt the calling thread is not switched by force, as disabled
// interrupts hold off preemption on the console.
u32 osSetIntMask(u32 mask);
u32 __osDisableInt(void);
void __osRestoreInt(u32 mask);

// One clock thread's precise sleep: the system sleep cut short by an adaptive
// margin, the rest spun.
struct PortSleeper {
    u64 margin;  // ns; 0 = not yet set
    u64 waits;   // precise sleeps made
    u64 spunNs;  // ns spent spinning
};
// Sleeps until the host time deadlineNs; returns the host time on return.
u64 Port_SleepUntilNs(u64 deadlineNs, PortSleeper* s);

// Freezes the thread model: no further dispatch, the clocks stop firing and
// every other N64 thread stops at its next game memory access or system call.
// The caller (any thread) goes on as a host thread. The exit path calls it
// before the exit handlers; it cannot be undone.
void Port_OsFreeze(void);
// 1 once the thread model is frozen.
int Port_OsFrozen(void);

// Test support: the clock the forced-switch rule reads (when a switch became
// pending, and how long it has been); null restores Port_NowNs. Install it
// while no switch is pending.
void Port_SetSwitchClock(u64 (*now)(void));

// Test support: waits up to timeoutMs for the host threads of every N64 thread
// to end (their entries returned), then forgets all threads, timers, events
// and a pending switch. 1 when every thread ended, else 0 (nothing is reset).
int Port_OsTestReset(u32 timeoutMs);
