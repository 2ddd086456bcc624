// The scheduler on the real thread model: retraces from the video clock's
// tick, SP and DP events from the RCP queue, drawn by a recording sink.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "game/core/sched.h"
#include "port/src/os_hw.h"
#include "port/src/rcp.h"
#include "tests/core/core_kit.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"

// Every message that reaches the scheduler's interrupt queue is counted as it
// is posted (the RCP queue's SP and DP events, the video clock's retraces),
// and every message the scheduler has handled as its step ends: the two
// counts agree once it has settled. The posting calls are wrapped at link
// time (their C++ symbol names; see tests/CMakeLists.txt).
//
// The audio task's run is wrapped too: a test may have a retrace come while
// it runs (sRetraceInAudio), as the video clock's tick does on a machine
// that is slow to run the scheduler.
namespace {
std::atomic<u32> sPosted{0}, sHandled{0};
std::atomic<bool> sRetraceInAudio{false};
}
extern "C" {
void __real__Z14Port_PostEventj(u32 e);
void __real__Z13Port_PostMesgP11OSMesgQueuej(OSMesgQueue* mq, OSMesg m);
void __real__Z17Port_AudioRunTaskPK6OSTask(const OSTask* t);
void __wrap__Z17Port_AudioRunTaskPK6OSTask(const OSTask* t) {
    __real__Z17Port_AudioRunTaskPK6OSTask(t);
    if (sRetraceInAudio.exchange(false)) {
        Port_ViRetrace();
        Port_ViTick();
    }
}
void __wrap__Z14Port_PostEventj(u32 e) {
    if (e == OS_EVENT_SP || e == OS_EVENT_DP) sPosted++;
    __real__Z14Port_PostEventj(e);
}
void __wrap__Z13Port_PostMesgP11OSMesgQueuej(OSMesgQueue* mq, OSMesg m) {
    if (mq == &gSched.interruptQ) sPosted++;
    __real__Z13Port_PostMesgP11OSMesgQueuej(mq, m);
}
}

namespace {
constexpr u32 kTasks = 0x80340000u;  // task records, 0x100 apart
std::vector<u32> sDrawn;             // data_ptr of each drawn graphics task
void SinkRun(const OSTask* t) { sDrawn.push_back(Port_Rd32(&t->data_ptr)); }
void SinkSwap(void) {}
const PortVideoSink kSink{SinkRun, SinkSwap};

class SchedTest : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        sDrawn.clear();
        Port_SetVideoSink(&kSink);
        stop = false;
        sPosted = 0;
        sHandled = 0;
        thread = Thread(4, 120, [this] {
            osScCreate(&gSched, nullptr, 120, 2, 1, 0);
            created = true;
            while (!stop) {
                __scStep(&gSched);
                sHandled++;
            }
        });
        osStartThread(thread);
        ASSERT_TRUE(WaitFor([this] { return created.load(); }, 2000));
        Settle();
    }
    void TearDown() override {
        stop = true;
        Port_PostMesg(&gSched.interruptQ, 1);  // a value the scheduler ignores
        Finish();
        Port_SetVideoSink(nullptr);
        OsModel::TearDown();
    }
    // Waits until the scheduler has handled every message posted to it.
    void Settle() {
        ASSERT_TRUE(WaitFor([] { return sHandled.load() == sPosted.load(); }, 2000));
    }
    // One retrace as the video clock gives it: flip to the next framebuffer, then the message.
    void Retrace() {
        Port_ViRetrace();
        Port_ViTick();
        Settle();
    }
    // The host main thread draws what is queued and posts SP then DP.
    void RunRcp() {
        Port_RcpRunPending();
        Settle();
    }
    // A task record in RAM; its done-message is `msg`, sent to `q`.
    OSScTask* Task(u32 i, u32 type, u32 flags, u32 fb, OSMesgQueue* q, char msg) {
        OSScTask* t = static_cast<OSScTask*>(At(kTasks + 0x100 * i));
        Port_Wr32(&t->next, 0);
        Port_Wr32(&t->state, 0);
        Port_Wr32(&t->flags, flags);
        Port_Wr32(&t->framebuffer, fb);
        for (u32 w = 0; w < 16; w++) Port_Wr32(reinterpret_cast<u32*>(&t->list) + w, 0);
        Port_Wr32(&t->list.type, type);
        Port_Wr32(&t->list.data_ptr, 0x80310000u + i * 8);
        Port_Wr32(&t->msgQ, u32(reinterpret_cast<uintptr_t>(q)));
        Port_Wr32(&t->msg, u32(msg));
        return t;
    }
    void Send(OSScTask* t) {
        ASSERT_EQ(osSendMesg(&gSched.cmdQ, u32(reinterpret_cast<uintptr_t>(t)), OS_MESG_NOBLOCK), 0);
    }
    std::atomic<bool> stop{false}, created{false};
    OSThread* thread = nullptr;
};
}  // namespace

TEST_F(SchedTest, TaskWaitsUntilThePreviousFramesFramebufferIsCurrent) {
    OSMesgQueue* done = Queue(8);
    Send(Task(0, M_GFXTASK, 0x63, 0x80500000u, done, 'a'));  // swaps to its framebuffer
    Send(Task(1, M_GFXTASK, 0x63, 0x80600000u, done, 'b'));
    Retrace();  // both appended; the first takes both processors
    RunRcp();   // the first is drawn and done: its framebuffer is queued for the next retrace
    EXPECT_EQ(Drain(done), "a");
    EXPECT_EQ(u32(uintptr_t(osViGetNextFramebuffer())), 0x80500000u);
    RunRcp();
    EXPECT_EQ(sDrawn.size(), 1u) << "the second task started before its predecessor's framebuffer was shown";
    Retrace();  // the flip makes it current; the second task starts
    RunRcp();
    ASSERT_EQ(sDrawn.size(), 2u);
    EXPECT_EQ(sDrawn[1], 0x80310008u);
    EXPECT_EQ(Drain(done), "b");
}

TEST_F(SchedTest, AudioMakesARunningGraphicsTaskYieldAndItResumesAfter) {
    OSMesgQueue* done = Queue(8);
    Send(Task(0, M_GFXTASK, 0x23, 0, done, 'g'));
    Retrace();  // the graphics task holds both processors, queued for the host
    Send(Task(1, M_AUDTASK, 0x02, 0, done, 'a'));
    Retrace();  // audio waits: the graphics task is asked to yield, then audio runs
    EXPECT_EQ(Drain(done), "a") << "the audio task did not run before the graphics task resumed";
    EXPECT_TRUE(sDrawn.empty());
    OSScTask* g = static_cast<OSScTask*>(At(kTasks));
    EXPECT_EQ(Port_Rd32(&gSched.curRSPTask), u32(uintptr_t(g))) << "the yielded task resumed on the RSP";
    RunRcp();
    EXPECT_EQ(sDrawn.size(), 1u);
    EXPECT_EQ(Drain(done), "g");
    EXPECT_EQ(Port_Rd32(&gSched.curRSPTask), 0u);
    EXPECT_EQ(Port_Rd32(&gSched.curRDPTask), 0u);
}

// A scheduler kept from running while eight retraces fill its queue (its
// host thread starved by a busy machine) runs an audio task at the first of
// them, and one more retrace comes during the task: the task's SP event
// finds the queue full. It is held and comes after the retraces, so the
// scheduler still learns that the task ended and sends its message; lost,
// the task would hold the RSP for good and no graphics task would start.
TEST_F(SchedTest, AnAudioTasksEndReachesAStarvedSchedulerWhoseQueueRetracesFilled) {
    OSMesgQueue* done = Queue(8);
    std::atomic<bool> holding{false}, release{false};
    OSThread* busy = Thread(9, 200, [&] {
        holding = true;
        while (!release) Port_SafePoint();
    });
    osStartThread(busy);
    ASSERT_TRUE(WaitFor([&] { return holding.load(); }, 2000));
    Send(Task(0, M_AUDTASK, 0x02, 0, done, 'a'));
    for (int i = 0; i < 8; i++) {
        Port_ViRetrace();
        Port_ViTick();
    }
    ASSERT_EQ(Port_Rd32(&gSched.interruptQ.validCount), 8u) << "the retraces fill the queue";
    sRetraceInAudio = true;
    release = true;
    Settle();
    EXPECT_FALSE(sRetraceInAudio.load()) << "the audio task ran";
    EXPECT_EQ(Drain(done), "a");
    EXPECT_EQ(Port_Rd32(&gSched.curRSPTask), 0u) << "the RSP is free again";
}

TEST_F(SchedTest, LastTaskWithoutTheSwapFlagSendsItsMessageAndSwapsNothing) {
    OSMesgQueue* done = Queue(8);
    u32 before = u32(uintptr_t(osViGetNextFramebuffer()));
    Send(Task(0, M_GFXTASK, 0x23, 0x80500000u, done, 'x'));
    Retrace();
    RunRcp();
    EXPECT_EQ(Drain(done), "x");
    EXPECT_EQ(u32(uintptr_t(osViGetNextFramebuffer())), before);
}

TEST_F(SchedTest, EveryClientGetsRetracesAndAFullQueueDoesNotBlock) {
    OSScClient* a = Alloc<OSScClient>();
    OSScClient* b = Alloc<OSScClient>();
    OSMesgQueue* qa = Queue(8);
    OSMesgQueue* qb = Queue(1);
    RunOnGameStack([&] {
        osScAddClient(&gSched, a, qa);
        osScAddClient(&gSched, b, qb);
    });
    for (int i = 0; i < 3; i++) Retrace();
    EXPECT_EQ(Port_Rd32(&gSched.frameCount), 3u) << "the scheduler blocked on the full queue";
    EXPECT_EQ(Port_Rd32(&qa->validCount), 3u);
    EXPECT_EQ(Port_Rd32(&qb->validCount), 1u);
    OSMesg m = 0;
    osRecvMesg(qa, &m, OS_MESG_NOBLOCK);
    EXPECT_EQ(m, u32(uintptr_t(&gSched.retraceMsg)));
    EXPECT_EQ(Port_Rds16(&gSched.retraceMsg.type), 1);
    RunOnGameStack([&] { osScRemoveClient(&gSched, a); });
    Drain(qa);
    Retrace();
    EXPECT_EQ(Port_Rd32(&qa->validCount), 0u) << "a removed client still got a retrace";
}

TEST_F(SchedTest, SwapEndsTheStartUpBlackoutOnce) {
    PlantBE32(GameAddr::gSchedBlackUntilSwap, 1);  // the cart's initial value
    OSMesgQueue* done = Queue(8);
    Send(Task(0, M_GFXTASK, 0x23, 0x80500000u, done, 'a'));  // no swap: the blackout stays
    Retrace();
    RunRcp();
    EXPECT_EQ(Drain(done), "a");
    EXPECT_EQ(Port_Rd32(&gSchedBlackUntilSwap), 1u);
    Send(Task(1, M_GFXTASK, 0x63, 0x80600000u, done, 'b'));
    Retrace();
    RunRcp();
    EXPECT_EQ(Drain(done), "b");
    EXPECT_EQ(Port_Rd32(&gSchedBlackUntilSwap), 0u);
    EXPECT_EQ(u32(uintptr_t(osViGetNextFramebuffer())), 0x80600000u);
}
