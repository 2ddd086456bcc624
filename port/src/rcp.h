// The RCP task queue: audio tasks run at once on the submitting thread;
// graphics tasks wait in a 16-slot ring for the host main thread, which draws
// them and then posts the SP and DP events. Its own lock guards the ring and
// the yield record; it is never held while drawing, interpreting audio or
// posting events, so the OS lock is never taken under it.
#pragma once
#include "ultra64.h"

// Where graphics work goes: the video glue, unless a test installs its own.
struct PortVideoSink {
    // Host main thread, no lock held: draws one graphics task to the end.
    void (*runTask)(const OSTask* task);
    // Host main thread: presents the frame the video clock flipped to.
    void (*swap)(void);
};
// Installs a sink (null: the video glue's Port_VideoRunTask and Port_VideoSwap).
void Port_SetVideoSink(const PortVideoSink* sink);
const PortVideoSink* Port_VideoSink(void);

// Start-up: the queue's lock and condition.
void Port_RcpInit(void);
// osSpTaskStartGo: an audio task (type 2) is interpreted now and SP posted;
// any other task is queued for the host main thread (a 17th is fatal), or,
// when it is the yielded task, resumed as its yield state says.
void Port_RcpSubmit(OSTask* task);
// osSpTaskYield: takes back the task being drawn or the oldest queued one.
void Port_RcpYield(void);
// osSpTaskYielded: 1 when the task is the one taken back by a yield.
int Port_RcpYielded(OSTask* task);
// Host main loop: draws every queued task, each followed by SP then DP.
void Port_RcpRunPending(void);
// Host main loop: sleeps until tasks are queued, a wake, or the host-time
// deadline (rounded up to whole milliseconds). A wake that came while the
// loop was not waiting ends the next wait at once. 1 when tasks or a wake
// ended it, 0 at the deadline.
int Port_RcpWait(u64 deadlineNs);
// Video clock: ends the main loop's wait at once, or its next one.
void Port_RcpWake(void);

// Test support: forgets the queue, the yield record, a pending wake and the
// hook. The hook runs on the waiting thread after Port_RcpWait has decided to
// wait and before it takes the queue's lock: the place where a retrace's wake
// once went unseen.
void Port_RcpTestReset(void);
void Port_RcpSetBeforeWait(void (*hook)(void));
