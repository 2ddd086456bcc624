// The RCP task queue. There is no RSP: an audio task is interpreted on the
// thread that starts it; a graphics task is drawn on the host main thread,
// which owns the window, at the main loop's next pass. The yield record lets
// the game's scheduler take a graphics task back so an audio task runs first;
// a host draw cannot be interrupted, so a yield during drawing only changes
// which events are posted and when.
#include "port/src/rcp.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include "port/src/audio.h"
#include "port/src/log.h"
#include "port/src/os_thread.h"
#include "port/src/shadow.h"
#include "port/src/video.h"

namespace {

enum : u32 { kSlots = 16 };

enum YieldState { kYieldQueued = 0, kYieldDrawing = 1, kYieldDrawn = 2 };

struct RcpState {
    OSTask* queue[kSlots];
    u64 queuedNs[kSlots];
    u32 head;
    u32 count;
    OSTask* drawing;
    OSTask* yielded;
    int yieldState;
    // A wake that found the main loop outside its wait (drawing, presenting,
    // between its retrace check and the wait): kept so that the next wait
    // returns at once instead of sleeping through the retrace it was for.
    bool wakePending;
    // GMOR_GFXLOG statistics
    int statsRead;
    bool stats;
    u32 statTasks;
    u64 waitedNs;
    u64 drawnNs;
};

pthread_mutex_t sLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t sCond = PTHREAD_COND_INITIALIZER;
RcpState sRcp;

const PortVideoSink kVideoGlue = {Port_VideoRunTask, Port_VideoSwap};
const PortVideoSink* sSink = &kVideoGlue;
void (*sBeforeWait)(void);

void postSpDp() {
    Port_PostEvent(OS_EVENT_SP);
    Port_PostEvent(OS_EVENT_DP);
}

// Queues a task (lock held). A 17th task means the main loop stopped drawing.
void enqueue(OSTask* t) {
    if (sRcp.count >= kSlots) {
        pthread_mutex_unlock(&sLock);
        Port_Fatal("RCP task queue full");
    }
    u32 slot = (sRcp.head + sRcp.count) % kSlots;
    sRcp.queue[slot] = t;
    sRcp.queuedNs[slot] = Port_NowNs();
    sRcp.count++;
    pthread_cond_signal(&sCond);
}

}  // namespace

void Port_SetVideoSink(const PortVideoSink* sink) { sSink = sink ? sink : &kVideoGlue; }

const PortVideoSink* Port_VideoSink(void) { return sSink; }

void Port_RcpInit(void) {
    static int inited;
    if (inited) return;
    inited = 1;
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&sCond, &ca);
    pthread_condattr_destroy(&ca);
}

void Port_RcpSubmit(OSTask* task) {
    if (Port_Rd32(&task->type) == M_AUDTASK) {
        Port_AudioRunTask(task);
        Port_PostEvent(OS_EVENT_SP);
        return;
    }
    pthread_mutex_lock(&sLock);
    if (task == sRcp.yielded) {
        sRcp.yielded = nullptr;
        if (sRcp.yieldState == kYieldDrawn) {
            pthread_mutex_unlock(&sLock);
            postSpDp();
            return;
        }
        if (sRcp.yieldState == kYieldQueued) enqueue(task);
        // kYieldDrawing: the draw in progress posts both events when it ends.
    } else {
        enqueue(task);
    }
    pthread_mutex_unlock(&sLock);
}

void Port_RcpYield(void) {
    pthread_mutex_lock(&sLock);
    bool post = false;
    if (sRcp.yielded) {
        // one yield at a time: nothing
    } else if (sRcp.drawing) {
        sRcp.yielded = sRcp.drawing;
        sRcp.yieldState = kYieldDrawing;
        post = true;
    } else if (sRcp.count) {
        sRcp.yielded = sRcp.queue[sRcp.head];
        sRcp.yieldState = kYieldQueued;
        sRcp.head = (sRcp.head + 1) % kSlots;
        sRcp.count--;
        post = true;
    }
    pthread_mutex_unlock(&sLock);
    if (post) Port_PostEvent(OS_EVENT_SP);
}

int Port_RcpYielded(OSTask* task) {
    pthread_mutex_lock(&sLock);
    int r = task && task == sRcp.yielded;
    pthread_mutex_unlock(&sLock);
    return r;
}

void Port_RcpRunPending(void) {
    if (!sRcp.statsRead) {
        sRcp.statsRead = 1;
        sRcp.stats = getenv("GMOR_GFXLOG") != nullptr;
    }
    for (;;) {
        pthread_mutex_lock(&sLock);
        if (!sRcp.count) {
            pthread_mutex_unlock(&sLock);
            return;
        }
        OSTask* t = sRcp.queue[sRcp.head];
        u64 queuedNs = sRcp.queuedNs[sRcp.head];
        sRcp.head = (sRcp.head + 1) % kSlots;
        sRcp.count--;
        sRcp.drawing = t;
        pthread_mutex_unlock(&sLock);

        u64 start = Port_NowNs();
        u32 type = Port_Rd32(&t->type);
        if (type == M_GFXTASK) sSink->runTask(t);
        else Port_Log("RCP: unknown task type %u", type);
        u64 end = Port_NowNs();

        pthread_mutex_lock(&sLock);
        sRcp.drawing = nullptr;
        bool post = true;
        if (t == sRcp.yielded && sRcp.yieldState == kYieldDrawing) {
            // SP went out at the yield; the restart posts both.
            sRcp.yieldState = kYieldDrawn;
            post = false;
        }
        pthread_mutex_unlock(&sLock);
        if (post) postSpDp();

        if (sRcp.stats && type == M_GFXTASK) {
            sRcp.waitedNs += start - queuedNs;
            sRcp.drawnNs += end - start;
            if (++sRcp.statTasks == 120) {
                Port_Log("rcp: graphics tasks waited %.2f ms on average to start, took %.2f ms",
                         double(sRcp.waitedNs) / 120 / 1e6, double(sRcp.drawnNs) / 120 / 1e6);
                sRcp.statTasks = 0;
                sRcp.waitedNs = sRcp.drawnNs = 0;
            }
        }
    }
}

int Port_RcpWait(u64 deadlineNs) {
    u64 now = Port_NowNs();
    if (deadlineNs <= now) return 0;
    u64 ms = (deadlineNs - now + 999999) / 1000000;
    if (sBeforeWait) sBeforeWait();
    pthread_mutex_lock(&sLock);
    u64 t = Port_NowNs() + ms * 1000000;
    timespec ts;
    ts.tv_sec = time_t(t / 1000000000u);
    ts.tv_nsec = long(t % 1000000000u);
    // The condition carries no state of its own: the queue and the pending
    // wake are the predicate, so neither a signal sent before this point nor
    // a spurious return can end the wait wrongly.
    int err = 0;
    while (!sRcp.count && !sRcp.wakePending && err == 0) err = pthread_cond_timedwait(&sCond, &sLock, &ts);
    int woken = sRcp.count || sRcp.wakePending;
    sRcp.wakePending = false;
    pthread_mutex_unlock(&sLock);
    return woken;
}

void Port_RcpWake(void) {
    pthread_mutex_lock(&sLock);
    sRcp.wakePending = true;
    pthread_cond_signal(&sCond);
    pthread_mutex_unlock(&sLock);
}

void Port_RcpSetBeforeWait(void (*hook)(void)) { sBeforeWait = hook; }

void Port_RcpTestReset(void) {
    pthread_mutex_lock(&sLock);
    sRcp.head = sRcp.count = 0;
    sRcp.drawing = sRcp.yielded = nullptr;
    sRcp.yieldState = 0;
    sRcp.wakePending = false;
    pthread_mutex_unlock(&sLock);
    sBeforeWait = nullptr;
}
