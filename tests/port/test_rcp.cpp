#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "port/src/shadow.h"
#include "tests/kit/os_fixture.h"

namespace {

// Records each draw; a draw can be held open to yield during it.
struct RecordingSink {
    std::vector<const OSTask*> drawn;
    std::thread::id drawThread;
    std::atomic<int> inDraw{0};
    std::atomic<int> holdDraw{0};
};
RecordingSink* sRec;

void RecordTask(const OSTask* t) {
    sRec->drawn.push_back(t);
    sRec->drawThread = std::this_thread::get_id();
    sRec->inDraw = 1;
    while (sRec->holdDraw.load()) std::this_thread::yield();
    sRec->inDraw = 0;
}
void RecordSwap(void) {}
const PortVideoSink kRecorder = {RecordTask, RecordSwap};

class Rcp : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        sRec = &rec;
        Port_SetVideoSink(&kRecorder);
        events = Queue(32);
        osSetEventMesg(OS_EVENT_SP, events, 'S');
        osSetEventMesg(OS_EVENT_DP, events, 'D');
    }
    void TearDown() override {
        Port_SetVideoSink(nullptr);
        OsModel::TearDown();
    }
    OSTask* Task(u32 type) {
        OSTask* t = Alloc<OSTask>();
        Port_Wr32(&t->type, type);
        Port_Wr32(&t->data_ptr, 0x80500000u);
        return t;
    }
    // The host main loop's step, on a thread of its own.
    void RunPendingOnMain() {
        std::thread main([] { Port_RcpRunPending(); });
        mainId = main.get_id();
        main.join();
    }
    RecordingSink rec;
    OSMesgQueue* events = nullptr;
    std::thread::id mainId;
};

TEST_F(Rcp, GraphicsTasksWaitForTheMainThreadAndAreDrawnInOrderEachFollowedBySpThenDp) {
    OSTask* a = Task(M_GFXTASK);
    OSTask* b = Task(M_GFXTASK);
    Port_RcpSubmit(a);
    Port_RcpSubmit(b);
    EXPECT_TRUE(rec.drawn.empty());
    EXPECT_EQ(Drain(events), "");
    RunPendingOnMain();
    ASSERT_EQ(rec.drawn.size(), 2u);
    EXPECT_EQ(rec.drawn[0], a);
    EXPECT_EQ(rec.drawn[1], b);
    EXPECT_EQ(rec.drawThread, mainId);
    EXPECT_EQ(Drain(events), "SDSD");
}

TEST_F(Rcp, AnAudioTaskRunsAtOnceAndPostsOnlySp) {
    OSTask* t = Task(M_AUDTASK);
    Port_Wr32(&t->data_size, 0);
    Port_RcpSubmit(t);
    EXPECT_EQ(Drain(events), "S");
    RunPendingOnMain();
    EXPECT_TRUE(rec.drawn.empty());
    EXPECT_EQ(Drain(events), "");
}

TEST_F(Rcp, ATaskOfAnotherTypeIsNotDrawnButItsEventsArePosted) {
    Port_RcpSubmit(Task(7));
    testing::internal::CaptureStderr();
    RunPendingOnMain();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("RCP: unknown task type 7"), std::string::npos);
    EXPECT_TRUE(rec.drawn.empty());
    EXPECT_EQ(Drain(events), "SD");
}

TEST_F(Rcp, AYieldWithNothingQueuedOrDrawnPostsNothing) {
    OSTask* t = Task(M_GFXTASK);
    Port_RcpYield();
    EXPECT_EQ(Drain(events), "");
    EXPECT_EQ(osSpTaskYielded(t), 0u);
}

TEST_F(Rcp, AYieldedQueuedTaskIsDrawnOnceAfterItsResubmission) {
    OSTask* t = Task(M_GFXTASK);
    Port_RcpSubmit(t);
    Port_RcpYield();
    EXPECT_EQ(Drain(events), "S");
    EXPECT_EQ(Port_RcpYielded(t), 1);
    Port_RcpYield();  // one yield at a time
    EXPECT_EQ(Drain(events), "");
    RunPendingOnMain();
    EXPECT_TRUE(rec.drawn.empty());
    Port_RcpSubmit(t);
    EXPECT_EQ(Port_RcpYielded(t), 0);
    RunPendingOnMain();
    EXPECT_EQ(rec.drawn.size(), 1u);
    EXPECT_EQ(Drain(events), "SD");
}

TEST_F(Rcp, AYieldDuringDrawingThenAResubmissionAfterItPostsSpAtEachAndNothingAtTheEnd) {
    OSTask* t = Task(M_GFXTASK);
    rec.holdDraw = 1;
    Port_RcpSubmit(t);
    std::thread main([] { Port_RcpRunPending(); });
    while (!rec.inDraw.load()) std::this_thread::yield();
    Port_RcpYield();
    EXPECT_EQ(Drain(events), "S");
    EXPECT_EQ(Port_RcpYielded(t), 1);
    rec.holdDraw = 0;
    main.join();
    EXPECT_EQ(Drain(events), "");  // the drawing's end posts nothing
    Port_RcpSubmit(t);
    EXPECT_EQ(Drain(events), "SD");
    RunPendingOnMain();
    EXPECT_EQ(rec.drawn.size(), 1u);
}

TEST_F(Rcp, AYieldDuringDrawingThenAResubmissionDuringItPostsBothAtTheEnd) {
    OSTask* t = Task(M_GFXTASK);
    rec.holdDraw = 1;
    Port_RcpSubmit(t);
    std::thread main([] { Port_RcpRunPending(); });
    while (!rec.inDraw.load()) std::this_thread::yield();
    Port_RcpYield();
    EXPECT_EQ(Drain(events), "S");
    Port_RcpSubmit(t);
    EXPECT_EQ(Drain(events), "");
    rec.holdDraw = 0;
    main.join();
    EXPECT_EQ(Drain(events), "SD");
    RunPendingOnMain();
    EXPECT_EQ(rec.drawn.size(), 1u);
}

TEST_F(Rcp, TheSeventeenthQueuedTaskIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_EXIT_AFTER", "1", 1);
    OSTask* tasks = Alloc<OSTask>(17);
    for (int i = 0; i < 17; i++) Port_Wr32(&tasks[i].type, M_GFXTASK);
    for (int i = 0; i < 16; i++) Port_RcpSubmit(&tasks[i]);
    EXPECT_EXIT(Port_RcpSubmit(&tasks[16]), ::testing::ExitedWithCode(1), "fatal: RCP task queue full");
    RunPendingOnMain();
    EXPECT_EQ(rec.drawn.size(), 16u);  // the sixteen fit
}

TEST_F(Rcp, TheMainLoopsWaitEndsWhenWorkArrivesOrAtItsDeadline) {
    u64 t0 = Port_NowNs();
    Port_RcpWait(t0 - 1);  // already past
    Port_RcpWait(Port_NowNs() + 3000000);
    EXPECT_GE(Port_NowNs() - t0, 3000000u);
    OSTask* t = Task(M_GFXTASK);
    std::thread submit([t] {
        struct timespec ts{0, 20 * 1000000};
        nanosleep(&ts, nullptr);
        Port_RcpSubmit(t);
    });
    u64 start = Port_NowNs();
    Port_RcpWait(start + 5000000000ull);
    EXPECT_LT(Port_NowNs() - start, 4000000000ull);  // woken by the submit, not the deadline
    submit.join();
    Port_RcpRunPending();
    Drain(events);
}

// The main loop checks for a retrace to present, then waits. A retrace that
// falls between the two (the hook runs there) must end the wait at once: its
// frame is presented by the next pass, not a millisecond or more later.
std::atomic<int> sSwaps;
void CountSwap(void) { sSwaps++; }
void NoDraw(const OSTask*) {}
const PortVideoSink kSwapCounter = {NoDraw, CountSwap};
void RetraceNow(void) { Port_ViTick(); }

TEST_F(Rcp, ARetraceBetweenTheMainLoopsPresentCheckAndItsWaitEndsTheWaitAtOnce) {
    Port_SetVideoSink(&kSwapCounter);
    sSwaps = 0;
    osViSwapBuffer(reinterpret_cast<void*>(uintptr_t(0x80300000u)));
    Port_ViRetrace();  // the pass's present check: nothing flipped yet
    EXPECT_EQ(sSwaps.load(), 0);
    Port_RcpSetBeforeWait(RetraceNow);
    // The deadline is far: only the wake can end this wait early.
    EXPECT_EQ(Port_RcpWait(Port_NowNs() + 2000000000ull), 1) << "the retrace's wake was lost";
    Port_RcpSetBeforeWait(nullptr);
    Port_ViRetrace();  // the next pass presents the flipped frame
    EXPECT_EQ(sSwaps.load(), 1);
    // The wake is used up: the next wait lasts to its deadline.
    EXPECT_EQ(Port_RcpWait(Port_NowNs() + 2000000), 0);
}

TEST_F(Rcp, WakesWhileTheMainLoopIsNotWaitingEndOnlyItsNextWait) {
    Port_RcpWake();
    Port_RcpWake();
    EXPECT_EQ(Port_RcpWait(Port_NowNs() + 2000000000ull), 1);
    EXPECT_EQ(Port_RcpWait(Port_NowNs() + 2000000), 0);
    EXPECT_EQ(Port_RcpWait(Port_NowNs() - 1), 0);  // a deadline already past returns at once
}

}  // namespace
