#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <vector>

#include "port/src/log.h"
#include "port/src/shadow.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/os_fixture.h"
#include "tests/port/os_turn_game.h"

namespace {

using Threads = OsModel;

constexpr u64 kMs = 1000000;

u32 Rd(const void* p) { return Port_Rd32(p); }

// ---- pick order, yield, stop and restart

TEST_F(Threads, ReadyThreadsRunByPriorityThenByOrderOfBecomingReady) {
    OSMesgQueue* done = Queue(1);
    auto step = [this, done](char c) {
        return [this, c, done] {
            log += c;
            if (log.size() == 6) osSendMesg(done, 0, OS_MESG_BLOCK);
        };
    };
    OSThread* a = Thread(1, 10, step('A'));
    OSThread* b = Thread(2, 10, step('B'));
    OSThread* c = Thread(3, 20, step('C'));
    OSThread* d = Thread(4, 10, step('D'));
    OSThread* e = Thread(5, 5, step('E'));
    OSThread* boss = Thread(9, 100, [&] {
        for (OSThread* t : {e, a, b, c, d}) osStartThread(t);
        log += '|';  // none ran yet: the starter has the highest priority
        osRecvMesg(done, nullptr, OS_MESG_BLOCK);
    });
    osStartThread(boss);
    Finish();
    EXPECT_EQ(log, "|CABDE");
}

TEST_F(Threads, AYieldingThreadGoesBehindTheOthersOfItsPriority) {
    auto body = [this](char c) {
        return [this, c] {
            log += c;
            log += '1';
            osYieldThread();
            log += c;
            log += '2';
        };
    };
    OSThread* a = Thread(1, 10, body('A'));
    OSThread* b = Thread(2, 10, body('B'));
    OSThread* boss = Thread(9, 100, [&] {
        osStartThread(a);
        osStartThread(b);
    });
    osStartThread(boss);
    Finish();
    EXPECT_EQ(log, "A1B1A2B2");
}

TEST_F(Threads, RaisingAReadyThreadAboveTheCallerSwitchesAtOnce) {
    OSThread* a = Thread(1, 10, [&] { log += 'A'; });
    OSThread* boss = Thread(9, 20, [&] {
        osStartThread(a);
        log += '1';
        osSetThreadPri(a, 30);
        log += '2';
        EXPECT_EQ(osGetThreadPri(a), 30);
        EXPECT_EQ(osGetThreadPri(nullptr), 20);
        EXPECT_EQ(osGetThreadId(nullptr), 9);
    });
    osStartThread(boss);
    Finish();
    EXPECT_EQ(log, "1A2");
    EXPECT_EQ(osGetThreadPri(nullptr), 0);  // a host thread
}

TEST_F(Threads, AStoppedThreadRunsAgainOnlyAfterARestart) {
    OSMesgQueue* q = Queue(2);
    OSThread* self = Thread(1, 10, [&] {
        log += "a1 ";
        osStopThread(nullptr);
        log += "a2 ";
    });
    OSThread* waiter = Thread(2, 10, [&] {
        OSMesg m = 0;
        osRecvMesg(q, &m, OS_MESG_BLOCK);
        log += "w";
        log += char(m);
        log += ' ';
    });
    OSThread* boss = Thread(9, 5, [&] {
        osStartThread(self);  // runs at once, then stops itself
        EXPECT_EQ(Port_Rd16(&self->state), OS_STATE_STOPPED);
        osStartThread(waiter);  // blocks on the empty queue
        EXPECT_EQ(Port_Rd16(&waiter->state), OS_STATE_WAITING);
        osStopThread(waiter);
        osSendMesg(q, 'x', OS_MESG_NOBLOCK);  // the stopped thread is not woken
        log += "c ";
        osStartThread(self);
        osStartThread(waiter);  // re-checks its queue and takes the message
        log += "c2";
    });
    osStartThread(boss);
    Finish();
    EXPECT_EQ(log, "a1 c a2 wx c2");
}

TEST_F(Threads, AnN64ThreadHasALowStackAndAShortName) {
    uintptr_t where = UINTPTR_MAX;
    char name[32] = {};
    OSThread* t = Thread(1234567, 10, [&] {
        int local = 0;
        where = reinterpret_cast<uintptr_t>(&local);
        pthread_getname_np(pthread_self(), name, sizeof name);
    });
    osStartThread(t);
    Finish();
    EXPECT_LT(where, uintptr_t(1) << 32);
    EXPECT_STREQ(name, "n64 thread 1234");  // "n64 thread %d" cut to 15 characters
}

// ---- message queues

TEST_F(Threads, ANonBlockingSendToAFullQueueFailsAndLeavesItAlone) {
    OSMesgQueue* q = Queue(2);
    ASSERT_EQ(osSendMesg(q, 'X', OS_MESG_NOBLOCK), 0);
    ASSERT_EQ(osSendMesg(q, 'Y', OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(osSendMesg(q, 'Z', OS_MESG_NOBLOCK), -1);
    EXPECT_EQ(osJamMesg(q, 'Z', OS_MESG_NOBLOCK), -1);
    EXPECT_EQ(Rd(&q->validCount), 2u);
    EXPECT_EQ(Rd(&q->first), 0u);
    EXPECT_EQ(Drain(q), "XY");
}

TEST_F(Threads, AHostThreadThatAsksToBlockGetsMinusOne) {
    OSMesgQueue* q = Queue(1);
    OSMesg m = 0;
    EXPECT_EQ(osRecvMesg(q, &m, OS_MESG_BLOCK), -1);
    ASSERT_EQ(osSendMesg(q, 'X', OS_MESG_BLOCK), 0);
    EXPECT_EQ(osSendMesg(q, 'Y', OS_MESG_BLOCK), -1);
    EXPECT_EQ(Drain(q), "X");
}

TEST_F(Threads, ABlockingSendWaitsForRoomAndTheReceiveWakesIt) {
    OSMesgQueue* q = Queue(2);
    osSendMesg(q, 'X', OS_MESG_NOBLOCK);
    osSendMesg(q, 'Y', OS_MESG_NOBLOCK);
    std::string got;
    OSThread* sender = Thread(1, 20, [&] {
        log += "s ";
        osSendMesg(q, 'Z', OS_MESG_BLOCK);
        log += "sent ";
    });
    OSThread* boss = Thread(9, 10, [&] {
        osStartThread(sender);  // higher priority: runs and blocks at once
        EXPECT_EQ(Port_Rd16(&sender->state), OS_STATE_WAITING);
        log += "c ";
        OSMesg m;
        for (int i = 0; i < 3; i++) {
            osRecvMesg(q, &m, OS_MESG_BLOCK);
            got += char(m);
        }
        log += "c2";
    });
    osStartThread(boss);
    Finish();
    EXPECT_EQ(log, "s c sent c2");
    EXPECT_EQ(got, "XYZ");
}

TEST_F(Threads, AJammedMessageIsReceivedFirst) {
    OSMesgQueue* q = Queue(4);
    osSendMesg(q, 'A', OS_MESG_NOBLOCK);
    osSendMesg(q, 'B', OS_MESG_NOBLOCK);
    osJamMesg(q, 'J', OS_MESG_NOBLOCK);
    EXPECT_EQ(Rd(&q->first), 3u);  // the ring's slot before the oldest
    EXPECT_EQ(Drain(q), "JAB");
    // The ring wraps: after three receives the next send lands in slot 2.
    osSendMesg(q, 'C', OS_MESG_NOBLOCK);
    osSendMesg(q, 'D', OS_MESG_NOBLOCK);
    EXPECT_EQ(Drain(q), "CD");
}

TEST_F(Threads, ASendWakesTheHighestPriorityReceiverFirst) {
    OSMesgQueue* q = Queue(4);
    auto receiver = [this, q](char who) {
        return [this, q, who] {
            OSMesg m = 0;
            osRecvMesg(q, &m, OS_MESG_BLOCK);
            log += who;
            log += char(m);
            log += ' ';
        };
    };
    OSThread* low = Thread(1, 10, receiver('L'));
    OSThread* high = Thread(2, 20, receiver('H'));
    OSThread* twinA = Thread(3, 8, receiver('a'));
    OSThread* twinB = Thread(4, 8, receiver('b'));
    OSThread* boss = Thread(9, 5, [&] {
        for (OSThread* t : {twinB, low, high, twinA}) osStartThread(t);  // all block
        osSendMesg(q, '1', OS_MESG_BLOCK);
        osSendMesg(q, '2', OS_MESG_BLOCK);
        osSendMesg(q, '3', OS_MESG_BLOCK);  // equal priorities: the first slot, twinA
        osSendMesg(q, '4', OS_MESG_BLOCK);
    });
    osStartThread(boss);
    Finish();
    EXPECT_EQ(log, "H1 L2 a3 b4 ");
}

// ---- events

TEST_F(Threads, APostedEventSendsItsRegisteredMessage) {
    OSMesgQueue* q = Queue(1);
    osSetEventMesg(OS_EVENT_SP, q, 'S');
    osSetEventMesg(15, q, 'X');  // not an event: ignored
    Port_PostEvent(OS_EVENT_DP);  // nothing registered
    Port_PostEvent(15);
    EXPECT_EQ(Rd(&q->validCount), 0u);
    Port_PostEvent(OS_EVENT_SP);
    EXPECT_EQ(Drain(q), "S");
    osSetEventMesg(OS_EVENT_SP, q, 'T');  // re-registering replaces the message
    Port_PostEvent(OS_EVENT_SP);
    EXPECT_EQ(Drain(q), "T");
}

// An event that finds its queue full (retraces filled it while its reader
// could not run) is held, said once, and sent by the receive that makes
// room, behind what was queued; a second one waits for the next room. A
// retrace, a host thread's post, is still dropped on a full queue, and a
// new registration forgets what was held for the old one.
TEST_F(Threads, AnEventPostedToAFullQueueIsSentByTheReceiveThatMakesRoom) {
    OSMesgQueue* q = Queue(2);
    osSetEventMesg(OS_EVENT_SP, q, 'S');
    osSetEventMesg(OS_EVENT_DP, q, 'D');
    Port_PostMesg(q, 'V');
    Port_PostMesg(q, 'V');
    Port_PostMesg(q, 'W');  // full: dropped
    LogCapture logs;
    Port_PostEvent(OS_EVENT_SP);
    Port_PostEvent(OS_EVENT_DP);
    Port_PostEvent(OS_EVENT_SP);
    const std::string said = logs.text();
    EXPECT_EQ(Rd(&q->validCount), 2u);
    EXPECT_EQ(CountOf(said, "os: event 4 found its queue full; it is held until a receive makes room"), 1u);
    EXPECT_EQ(CountOf(said, "os: event 9 found its queue full; it is held until a receive makes room"), 1u);
    OSMesg m = 0;
    ASSERT_EQ(osRecvMesg(q, &m, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(char(m), 'V');
    EXPECT_EQ(Rd(&q->validCount), 2u) << "the room went to a held event";
    EXPECT_EQ(Drain(q), "VSDS");
    Port_PostMesg(q, 'V');
    Port_PostMesg(q, 'V');
    Port_PostEvent(OS_EVENT_SP);
    osSetEventMesg(OS_EVENT_SP, q, 'T');
    EXPECT_EQ(Drain(q), "VV");
}

// ---- timers

TEST_F(Threads, AOneShotTimerFiresOnceAfterItsCountdownAndDisarms) {
    OSMesgQueue* q = Queue(4);
    OSTimer* t = Alloc<OSTimer>();
    u64 start = Port_NowNs();
    osSetTimer(t, 10 * kMs * 3 / 64, 0, q, 'T');  // 10 ms in counts
    ASSERT_EQ(Take(q, 1, 5000), "T");
    EXPECT_GE(Port_NowNs() - start, 9 * kMs);
    struct timespec ts{0, 40 * 1000000};
    nanosleep(&ts, nullptr);
    EXPECT_EQ(Drain(q), "");
    EXPECT_EQ(osStopTimer(t), -1);  // no longer armed
}

TEST_F(Threads, AZeroTimerFiresOnTheNextPass) {
    OSMesgQueue* q = Queue(4);
    OSTimer* t = Alloc<OSTimer>();
    osSetTimer(t, 0, 0, q, 'Z');
    ASSERT_EQ(Take(q, 1, 5000), "Z");
    EXPECT_EQ(osStopTimer(t), -1);
}

TEST_F(Threads, APeriodicTimerRepeatsUntilStoppedAndReArmingKeepsOneEntry) {
    OSMesgQueue* q = Queue(8);
    OSTimer* t = Alloc<OSTimer>();
    u64 period = 3 * kMs * 3 / 64;
    osSetTimer(t, 0, period, q, 'P');
    osSetTimer(t, 0, period, q, 'P');  // re-armed: still one entry
    std::string got = Take(q, 4, 5000);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got, std::string(got.size(), 'P'));
    EXPECT_EQ(osStopTimer(t), 0);
    EXPECT_EQ(osStopTimer(t), -1);
    Drain(q);
    struct timespec ts{0, 30 * 1000000};
    nanosleep(&ts, nullptr);
    EXPECT_EQ(Drain(q), "");
}

// A one-shot timer that fires leaves its slot to the last timer: that one is
// looked at in the same pass, not skipped until a later one.
TEST_F(Threads, TheTimerMovedIntoAFiredOneShotsSlotFiresInTheSamePass) {
    OSMesgQueue* q = Queue(4);
    OSTimer* a = Alloc<OSTimer>();
    OSTimer* b = Alloc<OSTimer>();
    OSTimer* c = Alloc<OSTimer>();
    std::string got;
    OSThread* t = Thread(1, 10, [&] {
        OSMesg m = 0;
        osRecvMesg(q, &m, OS_MESG_BLOCK);
        got += char(m);
        // The pass that sent the first sends under the same lock as the
        // second: by the time this thread runs, both are in.
        if (osRecvMesg(q, &m, OS_MESG_NOBLOCK) == 0) got += char(m);
    });
    osStartThread(t);
    const u64 hour = 46875000ull * 3600;
    osSetTimer(a, hour, 0, q, 'A');
    osSetTimer(b, hour, 0, q, 'B');
    osSetTimer(c, hour, 0, q, 'C');
    // A (first) and C (last) fall due together: the timer clock sleeps until
    // a timer is set, and B set again (still one entry) wakes it.
    Port_Wr64(&c->value, 0);
    Port_Wr64(&a->value, 0);
    osSetTimer(b, hour, 0, q, 'B');
    Finish();
    EXPECT_EQ(got, "AC");
}

TEST_F(Threads, WaitUntilInThePastReturnsAtOnceWithoutArmingATimer) {
    // A full timer table: arming one more would be fatal.
    OSMesgQueue* q = Queue(1);
    OSTimer* timers = Alloc<OSTimer>(64);
    for (int i = 0; i < 64; i++) osSetTimer(&timers[i], 46875000ull * 3600, 0, q, 0);
    std::atomic<int> back{0};
    OSThread* t = Thread(1, 10, [&] {
        Port_WaitUntilNs(0);
        log += "back";
        back = 1;
    });
    osStartThread(t);
    ASSERT_TRUE(WaitFor([&] { return back.load() == 1; }, 10000));
    for (int i = 0; i < 64; i++) EXPECT_EQ(osStopTimer(&timers[i]), 0);
    Finish();
    EXPECT_EQ(log, "back");
}

TEST_F(Threads, WaitUntilBlocksTheN64ThreadUntilTheDeadline) {
    u64 waited = 0, deadline = 0;
    OSThread* t = Thread(1, 10, [&] {
        u64 now = Port_GetTime() * 64 / 3;
        deadline = now + 20 * kMs;
        Port_WaitUntilNs(deadline);
        waited = Port_GetTime() * 64 / 3;
    });
    osStartThread(t);
    Finish();
    EXPECT_GE(waited + 22, deadline);  // within the clock's granularity (one count ≈ 21 ns)
    // A host thread sleeps instead.
    u64 hostDeadline = Port_GetTime() * 64 / 3 + 10 * kMs;
    Port_WaitUntilNs(hostDeadline);
    EXPECT_GE(Port_GetTime() * 64 / 3 + 22, hostDeadline);
}

// A (host ns, N64 count) pair read close together: a preemption between the
// two reads would skew the rate.
struct ClockPair {
    u64 ns;
    OSTime count;
};
ClockPair ReadClocks() {
    for (;;) {
        u64 a = Port_NowNs();
        OSTime c = Port_GetTime();
        u64 b = Port_NowNs();
        if (b - a < 20000) return ClockPair{a + (b - a) / 2, c};
    }
}

TEST_F(Threads, TheN64ClockCounts46875000ASecond) {
    ClockPair p0 = ReadClocks();
    struct timespec ts{0, 100 * 1000000};
    nanosleep(&ts, nullptr);
    ClockPair p1 = ReadClocks();
    double perSecond = double(p1.count - p0.count) / (double(p1.ns - p0.ns) / 1e9);
    EXPECT_NEAR(perSecond, 46875000.0, 46875000.0 * 0.001);
}

// ---- fatal limits

TEST_F(Threads, TheThirtyThirdThreadIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_EXIT_AFTER", "1", 1);
    auto create33 = [this] {
        for (int i = 0; i < 33; i++) Thread(i, 10, [] {});
    };
    EXPECT_EXIT(create33(), ::testing::ExitedWithCode(1), "fatal: osCreateThread: too many threads");
}

TEST_F(Threads, TheSixtyFifthTimerIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_EXIT_AFTER", "1", 1);
    OSMesgQueue* q = Queue(1);
    OSTimer* timers = Alloc<OSTimer>(65);
    auto arm65 = [=] {
        for (int i = 0; i < 65; i++) osSetTimer(&timers[i], 46875000ull * 3600, 0, q, 0);
    };
    EXPECT_EXIT(arm65(), ::testing::ExitedWithCode(1), "fatal: osSetTimer: too many timers");
}

// ---- switches ordered by a host thread

// A low thread runs; a high one waits on a queue; the test (a host thread)
// posts to that queue.
struct HostPost {
    OSMesgQueue* q;
    volatile u32* counter;  // in RAM, counted by game code
    volatile u32* stop;
    std::atomic<u64> postNs{0};
    std::atomic<u64> highNs{0};
    u32 seenAtStart = 0, seenAtEnd = 0;
};

TEST_F(Threads, AHostPostSwitchesAtTheRunningThreadsNextSafePoint) {
    for (int run = 0; run < 100; run++) {
        OSMesgQueue* q = Queue(1);
        std::atomic<int> posted{0}, highRan{0}, highWaits{0};
        int highRanBySafePoint = -1;
        OSThread* high = Thread(2, 20, [&] {
            highWaits = 1;
            osRecvMesg(q, nullptr, OS_MESG_BLOCK);
            highRan = 1;
        });
        OSThread* low = Thread(1, 10, [&] {
            osStartThread(high);  // blocks at once on its queue
            while (!posted.load()) Port_SafePoint();
            Port_SafePoint();  // the post happened before: the switch is due here
            highRanBySafePoint = highRan.load();
        });
        osStartThread(low);
        ASSERT_TRUE(WaitFor([&] { return highWaits.load() == 1; }, 10000));
        Port_PostMesg(q, 1);
        posted = 1;
        Finish();
        ASSERT_EQ(highRanBySafePoint, 1) << "run " << run;
        SetUp();
    }
}

// Runs the low thread in game code that never reaches a safe point.
void RunForcedSwitch(OsModel* m, std::function<OSThread*(s32, s32, std::function<void()>)> thread,
                     HostPost& hp) {
    (void)m;
    OSThread* high = thread(2, 20, [&] {
        osRecvMesg(hp.q, nullptr, OS_MESG_BLOCK);
        hp.highNs = Port_NowNs();
        // The low thread must not count while this one runs.
        hp.seenAtStart = Port_Rd32(const_cast<u32*>(hp.counter));
        u64 until = Port_NowNs() + 2 * kMs;
        while (Port_NowNs() < until) {}
        hp.seenAtEnd = Port_Rd32(const_cast<u32*>(hp.counter));
        Port_Wr32(const_cast<u32*>(hp.stop), 1);
    });
    OSThread* low = thread(1, 10, [&, high] {
        osStartThread(high);
        TurnGame_CountUntil(hp.counter, hp.stop);
    });
    osStartThread(low);
    ASSERT_TRUE(WaitFor([&] { return Port_Rd32(const_cast<u32*>(hp.counter)) > 1000; }, 10000));
    hp.postNs = Port_NowNs();
    Port_PostMesg(hp.q, 1);
}

TEST_F(Threads, AForcedSwitchComesAfterFourMillisecondsAndThePreemptedThreadStopsAtItsNextAccess) {
    u64 worst = 0;
    for (int run = 0; run < 30; run++) {
        HostPost hp;
        hp.q = Queue(1);
        hp.counter = Alloc<u32>();
        hp.stop = Alloc<u32>();
        RunForcedSwitch(this, [this](s32 id, s32 pri, std::function<void()> b) { return Thread(id, pri, b); },
                        hp);
        Finish();
        u64 took = hp.highNs - hp.postNs;
        if (took > worst) worst = took;
        EXPECT_GE(took, 4 * kMs) << "run " << run << ": switched before the 4 ms were up";
        // Scheduling slack of a loaded machine: the bound itself is 4 ms.
        EXPECT_LT(took, 500 * kMs) << "run " << run;
        EXPECT_EQ(hp.seenAtStart, hp.seenAtEnd) << "run " << run << ": the preempted thread kept counting";
        SetUp();
    }
    RecordProperty("worst_forced_switch_us", int(worst / 1000));
}

// The forced-switch rule on a clock of the test's own: the switch waits while
// the running thread has held its turn for 4 ms and comes once it is past.
std::atomic<u64> sFakeNs, sFakeReads;
u64 FakeClock() {
    sFakeReads.fetch_add(1);
    return sFakeNs.load();
}

TEST_F(Threads, TheForcedSwitchComesOncePastFourMillisecondsAndNotBefore) {
    struct Step {
        u64 heldNs;
        bool switched;
    } steps[] = {{0, false}, {4 * kMs - 1, false}, {4 * kMs, false}, {4 * kMs + 1, true}};
    sFakeNs = Port_NowNs() | 1;  // odd: the pending switch's time is this one exactly
    Port_SetSwitchClock(FakeClock);
    HostPost hp;
    hp.q = Queue(1);
    hp.counter = Alloc<u32>();
    hp.stop = Alloc<u32>();
    OSThread* high = Thread(2, 20, [&] {
        osRecvMesg(hp.q, nullptr, OS_MESG_BLOCK);
        hp.highNs = 1;
        Port_Wr32(const_cast<u32*>(hp.stop), 1);
    });
    OSThread* low = Thread(1, 10, [&, high] {
        osStartThread(high);
        TurnGame_CountUntil(hp.counter, hp.stop);
    });
    osStartThread(low);
    ASSERT_TRUE(WaitFor([&] { return Port_Rd32(const_cast<u32*>(hp.counter)) > 1000; }, 10000));
    u64 since = sFakeNs.load();
    Port_PostMesg(hp.q, 1);
    for (const Step& st : steps) {
        sFakeNs = since + st.heldNs;
        if (st.switched) {
            EXPECT_TRUE(WaitFor([&] { return hp.highNs.load() != 0; }, 10000))
                << "not switched after " << st.heldNs << " ns";
        } else {
            // The timer clock has looked at this time again and again (a
            // switch it decided on would have been made by now) and left the
            // running thread its turn.
            u64 reads = sFakeReads.load();
            ASSERT_TRUE(WaitFor([&] { return sFakeReads.load() >= reads + 20; }, 10000));
            EXPECT_EQ(hp.highNs.load(), 0u) << "switched after only " << st.heldNs << " ns";
        }
    }
    Finish();
    Port_SetSwitchClock(nullptr);
}

// The turn flag shares its word with the pending state of a bulk copy: a
// switch forced while the low thread copies records (its bulk load waiting for
// the store it pairs with) still stops it, and the copy's marks come out
// right once it runs again.
TEST_F(Threads, ATurnTakenAwayInsideABulkCopyStopsTheThreadAndKeepsTheCopysMarks) {
    for (int run = 0; run < 10; run++) {
        OSMesgQueue* q = Queue(1);
        volatile u32* counter = Alloc<u32>();
        volatile u32* stop = Alloc<u32>();
        TurnRec* src = Alloc<TurnRec>();
        TurnRec* dst = Alloc<TurnRec>(2);
        for (u32 i = 0; i < 6; i++) PlantBE32(u32(uintptr_t(&src->w[i])), 0x11223300u + i);  // cart order
        std::atomic<u64> postNs{0}, highNs{0};
        u32 seenAtStart = 0, seenAtEnd = 0;
        OSThread* high = Thread(2, 20, [&] {
            osRecvMesg(q, nullptr, OS_MESG_BLOCK);
            highNs = Port_NowNs();
            seenAtStart = Port_Rd32(const_cast<u32*>(counter));
            u64 until = Port_NowNs() + 2 * kMs;
            while (Port_NowNs() < until) {}
            seenAtEnd = Port_Rd32(const_cast<u32*>(counter));
            Port_Wr32(const_cast<u32*>(stop), 1);
        });
        OSThread* low = Thread(1, 10, [&, high] {
            osStartThread(high);
            TurnGame_CopyUntil(dst, src, 24, counter, stop);
        });
        LogCapture log;
        osStartThread(low);
        ASSERT_TRUE(WaitFor([&] { return Port_Rd32(const_cast<u32*>(counter)) > 1000; }, 10000));
        postNs = Port_NowNs();
        Port_PostMesg(q, 1);
        Finish();
        std::string text = log.text();
        EXPECT_GE(highNs - postNs, 4 * kMs) << "run " << run;
        EXPECT_EQ(seenAtStart, seenAtEnd) << "run " << run << ": the preempted thread kept copying";
        EXPECT_EQ(CountOf(text, "shadow: "), 0u) << text;
        for (u32 r = 0; r < 2; r++)
            for (u32 i = 0; i < 6; i++) {
                EXPECT_EQ(Port_Rd32(&dst[r].w[i]), 0x11223300u + i) << "run " << run << " record " << r;
                for (u32 b = 0; b < 4; b++) EXPECT_EQ(*Port_ShadowOf(uintptr_t(&dst[r].w[i]) + b), kMarkBE);
            }
        SetUp();
    }
}

TEST_F(Threads, AThreadBusyInHostCodeIsSwitchedWithoutItsHandOver) {
    for (int run = 0; run < 5; run++) {
        OSMesgQueue* q = Queue(1);
        std::atomic<int> spinning{0}, stop{0};
        std::atomic<u64> highNs{0};
        u64 postNs = 0;
        OSThread* high = Thread(2, 20, [&] {
            osRecvMesg(q, nullptr, OS_MESG_BLOCK);
            highNs = Port_NowNs();
            stop = 1;
        });
        OSThread* low = Thread(1, 10, [&] {
            osStartThread(high);
            spinning = 1;
            while (!stop.load()) {}  // host code: no game access, no safe point
        });
        osStartThread(low);
        ASSERT_TRUE(WaitFor([&] { return spinning.load() == 1; }, 10000));
        postNs = Port_NowNs();
        Port_PostMesg(q, 1);
        Finish();
        EXPECT_GE(highNs.load() - postNs, 4 * kMs) << "run " << run;
        EXPECT_LT(highNs.load() - postNs, 500 * kMs) << "run " << run;
        SetUp();
    }
}

TEST_F(Threads, DisabledInterruptsHoldOffTheForcedSwitch) {
    for (int run = 0; run < 5; run++) {
        OSMesgQueue* q = Queue(1);
        volatile u32* counter = Alloc<u32>();
        std::atomic<int> counting{0};
        u64 restoredNs = 0, highNs = 0;
        OSThread* high = Thread(2, 20, [&] {
            osRecvMesg(q, nullptr, OS_MESG_BLOCK);
            highNs = Port_NowNs();
        });
        OSThread* low = Thread(1, 10, [&] {
            osStartThread(high);
            u32 mask = __osDisableInt();
            EXPECT_EQ(mask, 1u);
            EXPECT_EQ(__osDisableInt(), 0u);  // nested: already off
            __osRestoreInt(0);
            counting = 1;
            u64 until = Port_NowNs() + 15 * kMs;
            while (Port_NowNs() < until) TurnGame_Touch(counter);
            restoredNs = Port_NowNs();
            __osRestoreInt(mask);
            TurnGame_Touch(counter);
        });
        osStartThread(low);
        ASSERT_TRUE(WaitFor([&] { return counting.load() == 1; }, 10000));
        Port_PostMesg(q, 1);
        Finish();
        EXPECT_GE(highNs, restoredNs) << "run " << run;
        SetUp();
    }
}

// ---- freeze

// Freezes a running model; exit code 0 when nothing moved afterwards.
void FreezeAndWatch(Threads* m, volatile u32* counter, volatile u32* stop, OSMesgQueue* q, OSTimer* timer,
                    OSThread* t) {
    (void)m;
    osStartThread(t);
    osSetTimer(timer, 0, 46875, q, 'T');  // every ms
    WaitFor([&] { return Port_Rd32(const_cast<u32*>(counter)) > 1000; }, 10000);
    Port_OsFreeze();
    struct timespec ts = {0, 10 * 1000000};
    nanosleep(&ts, nullptr);
    u32 c0 = Port_Rd32(const_cast<u32*>(counter));
    u32 t0 = Port_Rd32(&q->validCount);
    ts.tv_nsec = 60 * 1000000;
    nanosleep(&ts, nullptr);
    bool still = Port_Rd32(const_cast<u32*>(counter)) == c0 && Port_Rd32(&q->validCount) == t0;
    (void)stop;
    _exit(still ? 0 : 3);
}

TEST_F(Threads, TheFreezeStopsDispatchTimersAndTheRunningThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    volatile u32* counter = Alloc<u32>();
    volatile u32* stop = Alloc<u32>();
    OSMesgQueue* q = Queue(8);
    OSTimer* timer = Alloc<OSTimer>();
    OSThread* t = Thread(1, 10, [=] { TurnGame_CountUntil(counter, stop); });
    EXPECT_EXIT(FreezeAndWatch(this, counter, stop, q, timer, t), ::testing::ExitedWithCode(0), "");
    Port_Wr32(const_cast<u32*>(stop), 1);  // in this process the thread never started
}

volatile u32* sFatalCounter;

void CheckFrozen(void) {
    u32 c0 = Port_Rd32(const_cast<u32*>(sFatalCounter));
    struct timespec ts{0, 50 * 1000000};
    nanosleep(&ts, nullptr);
    Port_Log(Port_Rd32(const_cast<u32*>(sFatalCounter)) == c0 ? "test: game threads frozen"
                                                                 : "test: game threads still running");
}

void StartCountingThenFail(OSThread* t) {
    osStartThread(t);
    WaitFor([&] { return Port_Rd32(const_cast<u32*>(sFatalCounter)) > 1000; }, 10000);
    Port_AtExit(CheckFrozen);
    Port_Fatal("test stop");
}

TEST_F(Threads, AFatalErrorFreezesTheGameThreadsBeforeTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_EXIT_AFTER", "1", 1);
    sFatalCounter = Alloc<u32>();
    volatile u32* stop = Alloc<u32>();
    OSThread* t = Thread(1, 10, [=] { TurnGame_CountUntil(sFatalCounter, stop); });
    EXPECT_EXIT(StartCountingThenFail(t), ::testing::ExitedWithCode(1),
                "fatal: test stop\ntest: game threads frozen");
}

}  // namespace
