// The announcer queue on an injected master clock and random seed.
#include "src/libc/gmor_math.h"
#include "tests/game/audio/world_fixture.h"
#include "tests/kit/log_capture.h"

using namespace worldkit;

namespace {

// Drives the announcer by hand: a test queues lines, moves the clock with Advance and calls
// Update, then looks at what reached the world's request list or still waits in the announcer's
// globals. Time stands still between Advance calls, so a line's start can be pinned to the
// millisecond. Calls into the game go through RunOnGameStack, and the fixed seed makes random
// picks repeatable.
class Announcer : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        sGameRecord.kind = kSceneMenus;
        sGameRecord.mode = 5;
        gGameRoot.gameTime.total = 1000000000ull;
        StartScene();
        gRandSeed = 7;
    }
    // The lines posted to the world so far, in order.
    std::vector<s32> Lines() {
        std::vector<s32> v;
        // The world's list can hold requests of other categories too, so only category 1 counts as
        // a line.
        for (s32 i = 0; i < w->count; i++)
            if (w->reqs[i]->category == 1) v.push_back(w->reqs[i]->soundId);
        return v;
    }
    void Update() {
        RunOnGameStack([] { Announcer_Update(); });
    }
    // The clock counts nanoseconds: Advance(500) adds 500000000.
    void Advance(u64 ms) { gGameRoot.gameTime.total += ms * 1000000ull; }
    void Queue(s32 id, s32 delay = 0, u8 force = 0, u8 once = 0) {
        RunOnGameStack([=] { Msg_Queue(id, delay, force, once); });
    }
};

TEST_F(Announcer, TwoLinesQueuedTogetherPlayOneAfterTheOther) {
    // Neither line is forced; both are accepted because nothing plays until the first Update.
    Queue(kCartLineA);
    Queue(kCartLineB);
    Update();
    EXPECT_EQ(Lines(), std::vector<s32>({kCartLineA}));
    SndReq* r = w->reqs[w->count - 1];
    EXPECT_GE(r->pos[0], 100.0f);
    EXPECT_LE(r->pos[0], 155.0f);
    Advance(kCartLineAMs - 1);
    Update();
    EXPECT_EQ(Lines().size(), 1u) << "still busy one ms before the end";
    // The end itself counts as free: at exactly kCartLineAMs the next line starts.
    Advance(1);
    Update();
    EXPECT_EQ(Lines(), std::vector<s32>({kCartLineA, kCartLineB}));
    EXPECT_EQ(Announcer_GetQueueCount(), 0);
}

TEST_F(Announcer, ADelayedLineStartsItsDelayAfterThePreviousEndsOrAfterTheUpdateWhenIdle) {
    Queue(kCartLineA, 500, 1);
    Update();
    EXPECT_TRUE(Lines().empty());
    Advance(499);
    Update();
    EXPECT_TRUE(Lines().empty());
    Advance(1);
    Update();
    EXPECT_EQ(Lines(), std::vector<s32>({kCartLineA}));
    // Forced, since A is playing and an unforced line would be refused.
    Queue(kCartLineB, 500, 1);
    Update();  // A still plays: B's delay runs on from A's end
    // Counted from A's start, this is 499 ms after its end, one short of B's delay.
    Advance(kCartLineAMs + 499);
    Update();
    EXPECT_EQ(Lines().size(), 1u);
    Advance(1);
    Update();
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(Announcer, IdleUpdatesQueueNothingAndAskingCallsRefuseIdsOutsideTheLines) {
    for (s32 i = 0; i < 3; i++) Update();
    EXPECT_EQ(Announcer_GetQueueCount(), 0);
    // With nothing queued the busy time equals the clock, which has not moved since SetUp.
    EXPECT_EQ(gAnnBusyUntil, 1000000000ull);
    LogCapture log;
    for (s32 id : {0, 99, 100, 248, -1}) Queue(id, 0, 1);
    s32 one[] = {248};
    RunOnGameStack([&] { Announcer_Request(99, 0, 0); });
    RunOnGameStack([&] { Commentary_PickRandom(one, 1, 0, 0); });
    std::string t = log.text();
    EXPECT_EQ(Announcer_GetQueueCount(), 0);
    EXPECT_EQ(gAnnPendingId, -1);
    // Seven asks are refused but six messages are expected, so one refusal adds none.
    EXPECT_EQ(CountOf(t, "outside 101 to 247"), 6u) << t;
    // Both ends of the range are valid ids.
    for (s32 id : {101, 247}) Queue(id, 0, 1);
    EXPECT_EQ(Announcer_GetQueueCount(), 2);
}

TEST_F(Announcer, TheQueueHoldsFifteenAndRefusesBusyUnforcedAndPlayedOnceLines) {
    // Sixteen tries, ids 110 to 125, for fifteen places: the last is dropped even though it is
    // forced.
    for (s32 i = 0; i < 16; i++) Queue(110 + i, 0, 1);
    EXPECT_EQ(Announcer_GetQueueCount(), 15);
    RunOnGameStack([] { Announcer_ClearQueue(); });
    Queue(kCartLineA, 0, 1);
    Update();  // now busy
    Queue(120);
    EXPECT_EQ(Announcer_GetQueueCount(), 0) << "busy and not forced";
    // Force overrides busy but not once: A was marked as played when it started.
    Queue(kCartLineA, 0, 1, 1);
    EXPECT_EQ(Announcer_GetQueueCount(), 0) << "once, and already played";
    Queue(130, 0, 1, 1);
    EXPECT_EQ(Announcer_GetQueueCount(), 1);
    EXPECT_EQ(Game_TimeBefore(), 1);
}

TEST_F(Announcer, TheTitleAttractTakesOnlyLine210) {
    sGameRecord.mode = 25;
    // Forced and within the valid range, so only the mode can turn it away.
    Queue(150, 0, 1);
    Queue(210, 0, 1);
    EXPECT_EQ(Announcer_GetQueueCount(), 1);
    EXPECT_EQ(gAnnIds[0], 210);
}

TEST_F(Announcer, PickRandomActsOnlyWhenIdleAndUniqueSkipsPlayedLines) {
    s32 list[] = {130, 131, 132};
    Queue(kCartLineA, 0, 1);
    RunOnGameStack([&] { Commentary_PickRandom(list, 3, 0, 0); });
    EXPECT_EQ(gAnnPendingId, -1) << "a line is queued";
    Update();  // plays A: busy
    RunOnGameStack([&] { Commentary_PickRandom(list, 3, 0, 0); });
    EXPECT_EQ(gAnnPendingId, -1) << "busy";
    // Enough to end the busy time; no Update is needed before the next pick.
    Advance(kCartLineAMs);
    for (s32 id : list) gAnnPlayed[id] = 1;
    RunOnGameStack([&] { Commentary_PickRandom(list, 3, 0, 1); });
    EXPECT_EQ(gAnnPendingId, -1) << "every line played";
    // With a single unplayed line the pick is certain, whatever the random start.
    gAnnPlayed[131] = 0;
    // The pick is only stored as pending here. The next Update moves it to the queue, where it
    // waits out its 250 ms.
    RunOnGameStack([&] { Commentary_PickRandom(list, 3, 250, 1); });
    EXPECT_EQ(gAnnPendingId, 131);
    EXPECT_EQ(gAnnPendingDelay, 250);
    RunOnGameStack([&] { Commentary_PickRandom(list, 0, 0, 0); });  // n 0: nothing, no trap
    Update();
    EXPECT_EQ(gAnnPendingId, -1);
    EXPECT_EQ(Announcer_GetQueueCount(), 1) << "the request became the queued line, waiting its delay";
}

TEST_F(Announcer, QueueRandomWithUniqueTakesTheFirstUnplayedFromARandomStart) {
    s32 list[] = {140, 141, 142, 143};
    // Only 143 is left, so the search must reach it from any start, wrapping round if needed.
    gAnnPlayed[140] = gAnnPlayed[141] = gAnnPlayed[142] = 1;
    RunOnGameStack([&] { Announcer_QueueRandom(list, 4, 0, 1, 1); });
    ASSERT_EQ(Announcer_GetQueueCount(), 1);
    EXPECT_EQ(gAnnIds[0], 143);
    gAnnPlayed[143] = 1;
    RunOnGameStack([&] { Announcer_QueueRandom(list, 4, 0, 1, 1); });
    EXPECT_EQ(Announcer_GetQueueCount(), 1) << "all played: nothing";
    s32 seeded = 0;
    // The expected entry is worked out with the same draw the announcer makes. That draw moves the
    // seed on, so it is set back to 7 before the real call.
    gRandSeed = 7;
    RunOnGameStack([&] { seeded = list[gmor_rand() % 4]; });
    gRandSeed = 7;
    RunOnGameStack([&] { Announcer_QueueRandom(list, 4, 0, 1, 0); });
    // Slot 1, because 143 still waits in slot 0. All four lines are marked as played, which does
    // not matter without unique.
    EXPECT_EQ(gAnnIds[1], seeded) << "without unique: the seeded entry";
}

TEST_F(Announcer, ReplaceQueuedSwapsInPlaceKeepingPositionAndDelay) {
    Queue(110, 0, 1);
    Queue(111, 300, 1);
    // One match is enough: 120 is not queued, but 111 is, and 160 takes its slot with the 300 ms
    // delay.
    s32 set[] = {120, 111};
    RunOnGameStack([&] { Announcer_ReplaceQueued(set, 2, 160); });
    EXPECT_EQ(gAnnIds[1], 160);
    EXPECT_EQ(gAnnDelays[1], 300);
    EXPECT_EQ(Announcer_GetQueueCount(), 2);
    // Nothing queued matches 199, so 161 is added at the end instead.
    s32 none[] = {199};
    RunOnGameStack([&] { Announcer_ReplaceQueued(none, 1, 161); });
    EXPECT_EQ(Announcer_GetQueueCount(), 3);
    EXPECT_EQ(gAnnIds[2], 161);
}

TEST_F(Announcer, ALineTheWorldRefusesStillKeepsTheAnnouncerBusy) {
    while (w->count < 60) Push(Req(s16(3000 + w->count), 4, 3));
    // The world already holds 60 requests and has no room for the line. The announcer marks it as
    // played and keeps its time all the same.
    Queue(kCartLineA, 0, 1);
    Update();
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Game_TimeBefore(), 1);
    EXPECT_EQ(gAnnPlayed[kCartLineA], 1);
}

}  // namespace
