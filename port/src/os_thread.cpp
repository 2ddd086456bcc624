// The N64 thread model. Every N64 thread has a host thread, but only the one
// in sRunning executes game code: the others sleep on their own condition.
// One mutex, sLock, guards the threads, the queues' contents, the events and
// the timers; it is the innermost lock of the host layer (nothing that takes
// another host lock is called while it is held).
//
// The turn rule: a thread that is not sRunning never touches game memory.
// Switches happen inside system calls (the caller waits for its turn there),
// at safe points, or, when a host thread made a higher-priority thread ready
// and the running one does not reach a safe point within 4 ms, by force: the
// timer clock raises the running thread's turn flag and the thread hands its
// turn over at its very next game memory access (every shadow hook checks the
// flag). Only when it makes no game access at all for a while (busy in host
// code, or blocked outside the model) does the timer clock dispatch without it;
// the flag then stops it at its next access all the same.
#include "port/src/os_thread.h"

#include <errno.h>
#include <stdarg.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "port/src/log.h"
#include "port/src/main.h"
#include "port/src/shadow.h"
#include "port/src/turn.h"

namespace {

enum : u32 { kMaxThreads = 32, kMaxTimers = 64 };
constexpr u64 kForceAfterNs = 4000000;   // a pending switch is forced after this
constexpr u64 kHandOverCpuNs = 1000000;  // CPU time the running thread gets to reach an access
constexpr u64 kHandOverWallNs = 100000000;  // ... or wall time, when it is blocked in the host
constexpr u64 kStackSize = 4u << 20;
constexpr u64 kGuardSize = 4096;

struct PortThread {
    OSThread* t;
    pthread_cond_t cond;
    int condMade;
    u8* stack;  // guard page, then kStackSize bytes below 2 GB; kept for the slot's life
    pthread_t host;
    int hostState;  // 0 none, 1 running, 2 ended (still to be joined)
    void (*entry)(void*);
    void* arg;
    OSMesgQueue* waitRecv;
    OSMesgQueue* waitSend;
    u32 seq;
    int ready;
    s32 prio;  // host copies of the record's fields
    s32 id;
    int intOff;  // between __osDisableInt and __osRestoreInt: no forced switch
    clockid_t cpuClock;
    int waiting;  // inside waitTurn: makes no game access until its turn
    int sleepAtOnce;  // waiting for a deadline beyond the spin: no spin
    u32* turnFlag;  // the host thread's own turn flag (thread-local); null while it has none
};

struct EventReg {
    OSMesgQueue* mq;
    OSMesg msg;
    bool heldLogged;  // "found its queue full" said for this registration
};

// Event posts that found their queue full, in the order they were posted;
// each is sent by the first receive that makes room in its queue. An event
// says that something finished (a task's SP and DP, a controller read):
// dropped, it would leave its waiter waiting for good. The console's
// scheduler drains its queue at once, so its events never meet a full one;
// a host thread starved by a busy machine lets retraces fill it first. The
// game has a few events in flight at most.
constexpr u32 kMaxHeld = 32;
struct HeldEvents {
    OSEvent e[kMaxHeld];
    u32 n;
    bool fullLogged;
};

// A switch the timer clock has asked the running thread to make.
struct HandOver {
    PortThread* thread;
    u64 since;   // the pending switch it belongs to
    u64 wallNs;  // when it was asked
    u64 cpuNs;   // the thread's CPU clock then
};

struct OsState {
    PortThread threads[kMaxThreads];
    u32 numThreads;
    u32 seq;
    EventReg events[OS_NUM_EVENTS];
    HeldEvents held;
    OSTimer* timers[kMaxTimers];
    u32 numTimers;
    HandOver handOver;
};

pthread_mutex_t sLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t sTimerCond = PTHREAD_COND_INITIALIZER;
pthread_cond_t sEndCond = PTHREAD_COND_INITIALIZER;  // an N64 host thread ended
pthread_cond_t sParkCond = PTHREAD_COND_INITIALIZER;  // a thread began to wait for its turn
OsState sOs;
std::atomic<PortThread*> sRunning;
std::atomic<u64> sPreemptSince;  // host ns; 0 = no switch pending
// The time the forced-switch rule measures by (a test gives its own).
std::atomic<u64 (*)(void)> sSwitchClock{Port_NowNs};
u64 switchNow() { return sSwitchClock.load(std::memory_order_relaxed)(); }
std::atomic<int> sFrozen;
u64 sTimeBaseNs;
int sInited;

__thread PortThread* tSelf;
__thread int tHoldsLock;

// Another thread's flag is reached through the address it registered, and
// only while that thread lives (its thread-local storage goes with it).
void raiseTurn(PortThread* p) {
    if (p->turnFlag) Port_TurnRaise(p->turnFlag);
}

void lockOs() {
    pthread_mutex_lock(&sLock);
    tHoldsLock = 1;
}

void unlockOs() {
    tHoldsLock = 0;
    pthread_mutex_unlock(&sLock);
}

int quitSeen() { return __atomic_load_n(&gPortQuit, __ATOMIC_RELAXED) || sFrozen.load(); }

// ---- game records (host stores set the marks; reads go through the shadow)

s32 rd32(const void* p) { return static_cast<s32>(Port_Rd32(p)); }
void wr32(void* p, u32 v) { Port_Wr32(p, v); }

template <typename T>
T* ptrOf(u32 addr) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(addr));
}
u32 addrOf(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

void setState(PortThread* p, u16 s) { Port_Wr16(&p->t->state, s); }

// ---- scheduling words

PortThread* findThread(const OSThread* t) {
    for (u32 i = 0; i < sOs.numThreads; i++)
        if (sOs.threads[i].t == t) return &sOs.threads[i];
    return nullptr;
}

void makeReady(PortThread* p) {
    p->ready = 1;
    p->seq = ++sOs.seq;
    setState(p, OS_STATE_RUNNABLE);
}

// The pick rule: highest priority; on a tie, the first to become ready.
PortThread* pick() {
    PortThread* best = nullptr;
    for (u32 i = 0; i < sOs.numThreads; i++) {
        PortThread* p = &sOs.threads[i];
        if (!p->ready) continue;
        if (!best || p->prio > best->prio ||
            (p->prio == best->prio && static_cast<s32>(p->seq - best->seq) < 0))
            best = p;
    }
    return best;
}

void dispatch() {
    if (sFrozen.load(std::memory_order_relaxed)) return;
    sPreemptSince.store(0, std::memory_order_relaxed);
    sOs.handOver.thread = nullptr;
    PortThread* best = pick();
    if (!best) {
        sRunning.store(nullptr, std::memory_order_relaxed);
        return;
    }
    best->ready = 0;
    setState(best, OS_STATE_RUNNING);
    sRunning.store(best, std::memory_order_relaxed);
    pthread_cond_signal(&best->cond);
}

// A hand-over between two N64 threads is usually answered within
// microseconds: spin that long (lock released) before sleeping on the condition.
constexpr u64 kTurnSpinNs = 20000;

void waitTurn(PortThread* p) {
    p->waiting = 1;
    pthread_cond_broadcast(&sParkCond);
    if (!p->sleepAtOnce && sRunning.load(std::memory_order_relaxed) != p &&
        !sFrozen.load(std::memory_order_relaxed)) {
        unlockOs();
        u64 end = Port_NowNs() + kTurnSpinNs;
        for (u32 i = 1; sRunning.load(std::memory_order_acquire) != p; i++) {
            __builtin_ia32_pause();
            if (!(i & 63) && Port_NowNs() > end) break;
        }
        lockOs();
    }
    while (sRunning.load(std::memory_order_relaxed) != p) pthread_cond_wait(&p->cond, &sLock);
    p->waiting = 0;
    Port_TurnLower(p->turnFlag);  // p is the calling thread
}

void enter() {
    lockOs();
    if (tSelf) waitTurn(tSelf);
}

void reschedule(PortThread* caller) {
    PortThread* best = pick();
    if (!best) return;
    PortThread* run = sRunning.load(std::memory_order_relaxed);
    if (!run) {
        dispatch();
        return;
    }
    if (best->prio <= run->prio) return;  // equal priority never preempts
    if (caller && caller == run) {
        makeReady(caller);
        dispatch();
        waitTurn(caller);
        return;
    }
    if (!sPreemptSince.load(std::memory_order_relaxed)) {
        sPreemptSince.store(switchNow() | 1, std::memory_order_relaxed);
        pthread_cond_signal(&sTimerCond);
    }
}

void wake(OSMesgQueue* mq, bool receivers) {
    PortThread* best = nullptr;
    for (u32 i = 0; i < sOs.numThreads; i++) {
        PortThread* p = &sOs.threads[i];
        if ((receivers ? p->waitRecv : p->waitSend) != mq) continue;
        if (!best || p->prio > best->prio) best = p;
    }
    if (!best) return;
    best->waitRecv = best->waitSend = nullptr;
    makeReady(best);
}

void block(PortThread* self, OSMesgQueue* mq, bool receiving) {
    (receiving ? self->waitRecv : self->waitSend) = mq;
    setState(self, OS_STATE_WAITING);
    dispatch();
    waitTurn(self);
}

s32 sendLocked(OSMesgQueue* mq, OSMesg msg, bool jam, s32 flag) {
    for (;;) {
        s32 valid = rd32(&mq->validCount);
        s32 count = rd32(&mq->msgCount);
        if (valid < count) break;
        if (!flag || !tSelf) return -1;
        block(tSelf, mq, false);
    }
    u32 count = static_cast<u32>(rd32(&mq->msgCount));
    u32 valid = static_cast<u32>(rd32(&mq->validCount));
    u32 first = static_cast<u32>(rd32(&mq->first)) % count;
    OSMesg* msgs = ptrOf<OSMesg>(static_cast<u32>(rd32(&mq->msg)));
    u32 slot;
    if (jam) {
        first = (first + count - 1) % count;
        wr32(&mq->first, first);
        slot = first;
    } else {
        slot = (first + valid) % count;
    }
    wr32(&msgs[slot], msg);
    wr32(&mq->validCount, valid + 1);
    wake(mq, true);
    return 0;
}

// Sends the held events of queue mq, oldest first, while it has room.
void sendHeldLocked(OSMesgQueue* mq) {
    HeldEvents& h = sOs.held;
    u32 kept = 0;
    bool room = true;
    for (u32 i = 0; i < h.n; i++) {
        const EventReg& r = sOs.events[h.e[i]];
        if (r.mq == mq && room && sendLocked(mq, r.msg, false, 0) == 0) continue;
        if (r.mq == mq) room = false;  // the later ones wait behind it
        h.e[kept++] = h.e[i];
    }
    h.n = kept;
}

s32 recvLocked(OSMesgQueue* mq, OSMesg* out, s32 flag) {
    for (;;) {
        if (rd32(&mq->validCount) > 0) break;
        if (!flag || !tSelf) return -1;
        block(tSelf, mq, true);
    }
    u32 count = static_cast<u32>(rd32(&mq->msgCount));
    u32 first = static_cast<u32>(rd32(&mq->first)) % count;
    OSMesg* msgs = ptrOf<OSMesg>(static_cast<u32>(rd32(&mq->msg)));
    if (out) wr32(out, Port_Rd32(&msgs[first]));
    wr32(&mq->validCount, static_cast<u32>(rd32(&mq->validCount) - 1));
    wr32(&mq->first, (first + 1) % count);
    sendHeldLocked(mq);
    wake(mq, false);
    return 0;
}

// ---- host threads of N64 threads

void* threadMain(void* arg) {
    PortThread* p = static_cast<PortThread*>(arg);
    tSelf = p;
    lockOs();
    p->turnFlag = Port_TurnFlag();
    if (pthread_getcpuclockid(pthread_self(), &p->cpuClock) != 0) p->cpuClock = CLOCK_MONOTONIC;
    waitTurn(p);
    unlockOs();
    p->entry(p->arg);
    lockOs();
    if (tSelf) {  // not frozen meanwhile
        setState(p, OS_STATE_STOPPED);
        p->ready = 0;
        p->waitRecv = p->waitSend = nullptr;
        if (sRunning.load(std::memory_order_relaxed) == p) dispatch();
    }
    p->hostState = 2;
    p->turnFlag = nullptr;
    pthread_cond_broadcast(&sEndCond);
    unlockOs();
    tSelf = nullptr;
    return nullptr;
}

// Port_Fatal freezes the model first, which takes the lock: release it.
[[noreturn]] __attribute__((format(printf, 1, 2))) void fatalUnlocked(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    unlockOs();
    Port_Fatal("%s", buf);
}

void startHost(PortThread* p) {
    if (p->hostState == 2) {
        pthread_join(p->host, nullptr);
        p->hostState = 0;
    }
    if (!p->stack) {
        void* m = mmap(nullptr, kStackSize + kGuardSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) fatalUnlocked("osStartThread: %s", strerror(errno));
        mprotect(m, kGuardSize, PROT_NONE);
        p->stack = static_cast<u8*>(m);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, p->stack + kGuardSize, kStackSize);
    int err = pthread_create(&p->host, &attr, threadMain, p);
    pthread_attr_destroy(&attr);
    if (err) fatalUnlocked("osStartThread: %s", strerror(err));
    char name[16];
    snprintf(name, sizeof name, "n64 thread %d", p->id);
    pthread_setname_np(p->host, name);
    p->hostState = 1;
}

// ---- the timer clock

u64 cpuNow(PortThread* p) {
    timespec ts;
    if (clock_gettime(p->cpuClock, &ts) != 0) return 0;
    return u64(ts.tv_sec) * 1000000000u + u64(ts.tv_nsec);
}

// Forces a switch that has been pending too long; true while a hand-over is
// outstanding (the clock then looks again soon).
bool forceSwitch(u64 nowNs) {
    u64 since = sPreemptSince.load(std::memory_order_relaxed);
    PortThread* run = sRunning.load(std::memory_order_relaxed);
    if (!since || !run || run->intOff) return false;
    if (nowNs - since <= kForceAfterNs) return false;
    HandOver& h = sOs.handOver;
    if (h.thread != run || h.since != since) {
        h = HandOver{run, since, nowNs, cpuNow(run)};
        raiseTurn(run);
        return true;
    }
    if (cpuNow(run) - h.cpuNs >= kHandOverCpuNs || nowNs - h.wallNs >= kHandOverWallNs) {
        // No game access for a while: switch without it. Its turn flag stays
        // raised, so it stops at its next game access or system call.
        makeReady(run);
        dispatch();
        return false;
    }
    return true;
}

void condWaitNs(pthread_cond_t* c, u64 ns) {
    u64 t = Port_NowNs() + ns;
    timespec ts;
    ts.tv_sec = time_t(t / 1000000000u);
    ts.tv_nsec = long(t % 1000000000u);
    pthread_cond_timedwait(c, &sLock, &ts);
}

void* timerClockMain(void*) {
    const bool stats = getenv("GMOR_GFXLOG") != nullptr;
    PortSleeper sleeper{};
    u64 condWaits = 0, lastReport = Port_NowNs(), lastWaits = 0, lastSpun = 0;
    lockOs();
    for (;;) {
        if (quitSeen()) break;
        OSTime now = Port_GetTime();
        u64 earliest = UINT64_MAX;
        for (u32 i = 0; i < sOs.numTimers;) {
            OSTimer* t = sOs.timers[i];
            u64 value = Port_Rd64(&t->value);
            if (value <= now) {
                u32 mq = static_cast<u32>(rd32(&t->mq));
                if (mq) sendLocked(ptrOf<OSMesgQueue>(mq), static_cast<u32>(rd32(&t->msg)), false, 0);
                u64 interval = Port_Rd64(&t->interval);
                if (!interval) {
                    sOs.timers[i] = sOs.timers[--sOs.numTimers];
                    continue;
                }
                value += interval;
                Port_Wr64(&t->value, value);
            }
            if (value < earliest) earliest = value;
            i++;
        }
        reschedule(nullptr);
        u64 nowNs = switchNow();
        bool handing = forceSwitch(nowNs);

        if (stats && nowNs - lastReport >= 10000000000ull) {
            double secs = double(nowNs - lastReport) / 1e9;
            Port_Log("timers: per second %.0f precise waits (spinning %.0f us of them), %.0f other waits",
                     double(sleeper.waits - lastWaits) / secs, double(sleeper.spunNs - lastSpun) / 1e3 / secs,
                     double(condWaits) / secs);
            lastReport = nowNs;
            lastWaits = sleeper.waits;
            lastSpun = sleeper.spunNs;
            condWaits = 0;
        }

        u64 since = sPreemptSince.load(std::memory_order_relaxed);
        if (!sOs.numTimers && !since) {
            condWaits++;
            condWaitNs(&sTimerCond, 99000000);
            continue;
        }
        u64 delay = 100000000;
        if (earliest != UINT64_MAX) {
            OSTime cnow = Port_GetTime();
            u64 left = earliest > cnow ? earliest - cnow : 0;
            if (left < 4687500) delay = left * 64 / 3;  // counts to ns below 100 ms
        }
        if (since) {
            u64 due = since + kForceAfterNs;
            u64 left = due > nowNs ? due - nowNs : 0;
            if (left < delay) delay = left;
        }
        if (handing) {
            // Waiting for the running thread to hand over: look again in 0.25 ms
            // without spinning (the switch itself is made by that thread).
            if (delay > 250000) delay = 250000;
            condWaits++;
            condWaitNs(&sTimerCond, delay);
        } else if (delay >= 2000000) {
            condWaits++;
            condWaitNs(&sTimerCond, (delay / 1000000 - 1) * 1000000);
        } else {
            unlockOs();
            Port_SleepUntilNs(nowNs + delay, &sleeper);
            lockOs();
        }
    }
    unlockOs();
    return nullptr;
}

void sleepUntilHost(u64 deadlineNs) {
    timespec ts{time_t(deadlineNs / 1000000000u), long(deadlineNs % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// The frame pacer's timer: one thread at a time may wait in Port_WaitUntilNs.
OSTimer sPacerTimer;
OSMesgQueue sPacerQueue;
OSMesg sPacerMsg;

}  // namespace

// ---- time

u64 Port_NowNs(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return u64(ts.tv_sec) * 1000000000u + u64(ts.tv_nsec);
}

// Until Port_OsInit takes the time base, N64 time counts from program start.
static const int sEarlyBase = (sTimeBaseNs = Port_NowNs(), 0);

OSTime Port_GetTime(void) { return ((Port_NowNs() - sTimeBaseNs) * 3) >> 6; }

OSTime osGetTime(void) {
    Port_SafePoint();
    return Port_GetTime();
}

u32 osGetCount(void) {
    Port_SafePoint();
    return static_cast<u32>(Port_GetTime());
}

u64 Port_SleepUntilNs(u64 deadlineNs, PortSleeper* s) {
    s->waits++;
    if (!s->margin) s->margin = 1000000;
    u64 now = Port_NowNs();
    if (now + s->margin < deadlineNs) {
        u64 w = deadlineNs - s->margin;
        sleepUntilHost(w);
        u64 t = Port_NowNs();
        if (t > w) {
            u64 target = (t - w) + 50000;
            if (s->margin < target) s->margin += (target - s->margin) / 8;
            else s->margin -= (s->margin - target) / 16;
        } else if (s->margin > 50000) {
            s->margin -= (s->margin - 50000) / 16;
        } else {
            s->margin = 100000;
        }
        if (s->margin < 100000) s->margin = 100000;
        if (s->margin > 2000000) s->margin = 2000000;
    }
    u64 spinStart = Port_NowNs(), t;
    while ((t = Port_NowNs()) < deadlineNs) __builtin_ia32_pause();
    s->spunNs += t - spinStart;
    return t;
}

void Port_WaitUntilNs(u64 deadlineNs) {
    OSTime due = deadlineNs * 3 / 64;
    OSTime now = Port_GetTime();
    if (due <= now) return;
    if (!tSelf) {
        // A host thread cannot block in the model: it sleeps instead.
        sleepUntilHost(sTimeBaseNs + deadlineNs);
        return;
    }
    osCreateMesgQueue(&sPacerQueue, &sPacerMsg, 1);
    osSetTimer(&sPacerTimer, due - now, 0, &sPacerQueue, 0);
    // The turn comes back with the timer, not within a spin: a frame's wait
    // would burn the spin's CPU time for nothing.
    PortThread* self = tSelf;
    self->sleepAtOnce = due - now > kTurnSpinNs * 3 / 64;
    osRecvMesg(&sPacerQueue, nullptr, OS_MESG_BLOCK);
    self->sleepAtOnce = 0;
}

void Port_SafePoint(void) {
    PortThread* self = tSelf;
    if (!self) return;
    if (!sPreemptSince.load(std::memory_order_relaxed) &&
        sRunning.load(std::memory_order_relaxed) == self && !Port_TurnRaised(self->turnFlag))
        return;
    enter();
    reschedule(self);
    unlockOs();
}

void Port_TurnWait(void) {
    PortThread* self = tSelf;
    if (!self) {
        // Not an N64 thread (any more: the freeze made its caller a host
        // thread): the flag has nothing to stop.
        Port_TurnLower(Port_TurnFlag());
        return;
    }
    if (tHoldsLock) return;  // host code under the OS lock touches records, not turns
    lockOs();
    Port_TurnLower(self->turnFlag);
    if (sRunning.load(std::memory_order_relaxed) == self) reschedule(self);
    else waitTurn(self);
    unlockOs();
}

// ---- start-up and freeze

void Port_OsInit(void) {
    if (sInited) return;
    sInited = 1;
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&sTimerCond, &ca);
    pthread_cond_init(&sEndCond, &ca);
    pthread_cond_init(&sParkCond, &ca);
    pthread_condattr_destroy(&ca);
    sTimeBaseNs = Port_NowNs();
    (void)sEarlyBase;
    Port_SetExitFreeze(Port_OsFreeze);
    pthread_t clock;
    int err = pthread_create(&clock, nullptr, timerClockMain, nullptr);
    if (err) Port_Fatal("timer clock thread: %s", strerror(err));
    pthread_setname_np(clock, "timer clock");
    pthread_detach(clock);
}

void Port_OsFreeze(void) {
    bool locked = !tHoldsLock;
    if (locked) lockOs();
    PortThread* was = sRunning.load(std::memory_order_relaxed);
    sFrozen.store(1);
    sRunning.store(nullptr, std::memory_order_relaxed);
    sPreemptSince.store(0, std::memory_order_relaxed);
    for (u32 i = 0; i < sOs.numThreads; i++) raiseTurn(&sOs.threads[i]);
    pthread_cond_broadcast(&sTimerCond);
    if (was && was != tSelf) {
        // The thread that was running stops at its next game access: wait for
        // that (an access already under way completes first), unless it is
        // busy in host code or blocked outside the model.
        u64 wall0 = Port_NowNs(), cpu0 = cpuNow(was);
        while (!was->waiting && was->hostState == 1) {
            if (cpuNow(was) - cpu0 >= kHandOverCpuNs || Port_NowNs() - wall0 >= kHandOverWallNs) break;
            condWaitNs(&sParkCond, 250000);
        }
    }
    if (tSelf) Port_TurnLower(tSelf->turnFlag);  // the caller goes on as a host thread
    tSelf = nullptr;
    if (locked) unlockOs();
}

int Port_OsFrozen(void) { return sFrozen.load(); }

void Port_SetSwitchClock(u64 (*now)(void)) {
    sSwitchClock.store(now ? now : Port_NowNs, std::memory_order_relaxed);
    lockOs();
    pthread_cond_signal(&sTimerCond);
    unlockOs();
}

int Port_OsTestReset(u32 timeoutMs) {
    lockOs();
    u64 deadline = Port_NowNs() + u64(timeoutMs) * 1000000;
    for (;;) {
        bool alive = false;
        for (u32 i = 0; i < sOs.numThreads; i++)
            if (sOs.threads[i].hostState == 1) alive = true;
        if (!alive) break;
        u64 now = Port_NowNs();
        if (now >= deadline) {
            unlockOs();
            return 0;
        }
        condWaitNs(&sEndCond, deadline - now);
    }
    for (u32 i = 0; i < kMaxThreads; i++) {
        PortThread* p = &sOs.threads[i];
        if (p->hostState == 2) pthread_join(p->host, nullptr);
        p->hostState = 0;
        p->t = nullptr;
        p->ready = 0;
        p->waitRecv = p->waitSend = nullptr;
        p->intOff = 0;
        p->waiting = 0;
        p->sleepAtOnce = 0;
        p->turnFlag = nullptr;  // a new host thread starts with its flag lowered
    }
    sOs.numThreads = 0;
    sOs.seq = 0;
    sOs.numTimers = 0;
    sOs.handOver = HandOver{};
    memset(sOs.events, 0, sizeof sOs.events);
    sOs.held = HeldEvents{};
    sRunning.store(nullptr);
    sPreemptSince.store(0);
    unlockOs();
    return 1;
}

// ---- threads

void osCreateThread(OSThread* t, OSId id, void (*entry)(void*), void* arg, void* sp, OSPri pri) {
    (void)sp;
    lockOs();
    PortThread* p = findThread(t);
    if (!p) {
        if (sOs.numThreads >= kMaxThreads) fatalUnlocked("osCreateThread: too many threads");
        p = &sOs.threads[sOs.numThreads++];
        if (!p->condMade) {
            pthread_cond_init(&p->cond, nullptr);
            p->condMade = 1;
        }
        p->t = t;
    }
    p->entry = entry;
    p->arg = arg;
    p->prio = pri;
    p->id = id;
    p->ready = 0;
    p->waitRecv = p->waitSend = nullptr;
    wr32(&t->next, 0);
    wr32(&t->queue, 0);
    wr32(&t->tlnext, 0);
    wr32(&t->id, static_cast<u32>(id));
    wr32(&t->priority, static_cast<u32>(pri));
    Port_Wr16(&t->flags, 0);
    setState(p, OS_STATE_STOPPED);
    unlockOs();
}

void osStartThread(OSThread* t) {
    enter();
    PortThread* p = findThread(t);
    if (!p) {
        unlockOs();
        Port_Log("os: osStartThread on a thread that was never created (%p)", static_cast<void*>(t));
        return;
    }
    u16 state = Port_Rd16(&t->state);
    if (state == OS_STATE_STOPPED || state == OS_STATE_WAITING) {
        p->waitRecv = p->waitSend = nullptr;
        makeReady(p);
    }
    if (p->hostState != 1) startHost(p);
    reschedule(tSelf);
    unlockOs();
}

void osStopThread(OSThread* t) {
    enter();
    PortThread* p = t ? findThread(t) : tSelf;
    if (!p) {
        unlockOs();
        return;
    }
    p->ready = 0;
    p->waitRecv = p->waitSend = nullptr;
    setState(p, OS_STATE_STOPPED);
    if (p == tSelf) {
        dispatch();
        waitTurn(p);
    } else if (p == sRunning.load(std::memory_order_relaxed)) {
        // Stopped by a host thread while running: it loses its turn at its
        // next game access, like a forced switch.
        raiseTurn(p);
        dispatch();
    }
    unlockOs();
}

void osDestroyThread(OSThread* t) { osStopThread(t); }

void osSetThreadPri(OSThread* t, OSPri pri) {
    enter();
    PortThread* p = t ? findThread(t) : tSelf;
    if (p) {
        p->prio = pri;
        wr32(&p->t->priority, static_cast<u32>(pri));
    } else if (t) {
        wr32(&t->priority, static_cast<u32>(pri));
    }
    reschedule(tSelf);
    unlockOs();
}

OSPri osGetThreadPri(OSThread* t) {
    lockOs();
    PortThread* p = t ? findThread(t) : tSelf;
    OSPri r = p ? p->prio : t ? rd32(&t->priority) : 0;
    unlockOs();
    return r;
}

OSId osGetThreadId(OSThread* t) {
    lockOs();
    PortThread* p = t ? findThread(t) : tSelf;
    OSId r = p ? p->id : t ? rd32(&t->id) : 0;
    unlockOs();
    return r;
}

void osYieldThread(void) {
    enter();
    if (PortThread* self = tSelf) {
        makeReady(self);
        dispatch();
        waitTurn(self);
    }
    unlockOs();
}

// ---- message queues and events

void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* msg, s32 count) {
    wr32(&mq->mtqueue, 0);
    wr32(&mq->fullqueue, 0);
    wr32(&mq->validCount, 0);
    wr32(&mq->first, 0);
    wr32(&mq->msgCount, static_cast<u32>(count));
    wr32(&mq->msg, addrOf(msg));
}

s32 osSendMesg(OSMesgQueue* mq, OSMesg msg, s32 flag) {
    enter();
    s32 r = sendLocked(mq, msg, false, flag);
    reschedule(tSelf);
    unlockOs();
    return r;
}

s32 osJamMesg(OSMesgQueue* mq, OSMesg msg, s32 flag) {
    enter();
    s32 r = sendLocked(mq, msg, true, flag);
    reschedule(tSelf);
    unlockOs();
    return r;
}

s32 osRecvMesg(OSMesgQueue* mq, OSMesg* msg, s32 flag) {
    enter();
    s32 r = recvLocked(mq, msg, flag);
    reschedule(tSelf);
    unlockOs();
    return r;
}

void osSetEventMesg(OSEvent e, OSMesgQueue* mq, OSMesg msg) {
    lockOs();
    if (e < OS_NUM_EVENTS) {
        sOs.events[e] = EventReg{mq, msg, false};
        HeldEvents& h = sOs.held;
        u32 kept = 0;
        for (u32 i = 0; i < h.n; i++)
            if (h.e[i] != e) h.e[kept++] = h.e[i];
        h.n = kept;
    }
    unlockOs();
}

void Port_PostEvent(OSEvent e) {
    enter();
    EventReg* r = e < OS_NUM_EVENTS && sOs.events[e].mq ? &sOs.events[e] : nullptr;
    HeldEvents& h = sOs.held;
    bool saidHeld = false, saidLost = false;
    // Behind an event of the same queue that is held already, or into a full queue: held.
    bool behind = false;
    for (u32 i = 0; r && i < h.n; i++) behind = behind || sOs.events[h.e[i]].mq == r->mq;
    if (r && (behind || sendLocked(r->mq, r->msg, false, 0) != 0)) {
        if (h.n < kMaxHeld) {
            h.e[h.n++] = e;
            saidHeld = !r->heldLogged;
            r->heldLogged = true;
        } else {
            saidLost = !h.fullLogged;
            h.fullLogged = true;
        }
    }
    reschedule(tSelf);
    unlockOs();
    if (saidHeld) Port_Log("os: event %d found its queue full; it is held until a receive makes room", int(e));
    if (saidLost) Port_Log("os: %u events are held already; event %d is dropped", kMaxHeld, int(e));
}

void Port_PostMesg(OSMesgQueue* mq, OSMesg msg) {
    enter();
    sendLocked(mq, msg, false, 0);
    reschedule(tSelf);
    unlockOs();
}

// ---- timers

s32 osSetTimer(OSTimer* t, OSTime countdown, OSTime interval, OSMesgQueue* mq, OSMesg msg) {
    lockOs();
    Port_Wr64(&t->interval, interval);
    wr32(&t->mq, addrOf(mq));
    wr32(&t->msg, msg);
    Port_Wr64(&t->value, Port_GetTime() + (countdown ? countdown : interval));
    bool armed = false;
    for (u32 i = 0; i < sOs.numTimers; i++)
        if (sOs.timers[i] == t) armed = true;
    if (!armed) {
        if (sOs.numTimers >= kMaxTimers) fatalUnlocked("osSetTimer: too many timers");
        sOs.timers[sOs.numTimers++] = t;
    }
    pthread_cond_signal(&sTimerCond);
    unlockOs();
    return 0;
}

s32 osStopTimer(OSTimer* t) {
    lockOs();
    s32 r = -1;
    for (u32 i = 0; i < sOs.numTimers; i++) {
        if (sOs.timers[i] != t) continue;
        sOs.timers[i] = sOs.timers[--sOs.numTimers];
        r = 0;
        break;
    }
    unlockOs();
    return r;
}

// ---- interrupts

u32 osSetIntMask(u32 mask) {
    (void)mask;
    return 0x3FFF01;
}

u32 __osDisableInt(void) {
    PortThread* self = tSelf;
    if (!self) return 1;
    enter();
    u32 was = self->intOff ? 0 : 1;
    self->intOff = 1;
    unlockOs();
    return was;
}

void __osRestoreInt(u32 mask) {
    PortThread* self = tSelf;
    if (!self) return;
    enter();
    self->intOff = mask ? 0 : 1;
    // Interrupts back on: a switch that waited for this happens now.
    if (!self->intOff) reschedule(self);
    unlockOs();
}
