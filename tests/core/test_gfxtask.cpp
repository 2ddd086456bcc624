// The frame's task: the prologue's words, the task record handed to the
// scheduler, the clear rule, and the wait's hang path.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <vector>

#include "game/core/gfxtask.h"
#include "port/src/rcp.h"
#include "src/mem/mem.h"
#include "src/pool/pool.h"
#include "tests/core/core_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"

namespace {
constexpr u32 kTaskRec = 0x80360000u;
constexpr u32 kConfig = 0x80361000u;
constexpr u32 kPrologue = 0x80362000u;
constexpr u32 kFb = 0x80400000u, kDepth = 0x80440000u, kList = 0x80480000u;

std::vector<u32> Words(u32 addr, u32 n) {
    std::vector<u32> w;
    for (u32 i = 0; i < n; i++) w.push_back(Rd32(addr + 4 * i));
    return w;
}

const std::vector<u32> kRenderState = {
    0xDB060000, 0x00000000, 0xD9C0F9FB, 0x00000000, 0xD7000000, 0x00000000, 0xD9FFFFFF, 0x00200004,
    0xE3000A01, 0x00000000, 0xE3000800, 0x00800000, 0xED000000, 0x005003C0, 0xE3000F00, 0x00000000,
    0xE3001001, 0x00000000, 0xE3000D01, 0x00000000, 0xE3000C00, 0x00080000, 0xE3001201, 0x00002000,
    0xE3001402, 0x00000C00, 0xFCFFFFFF, 0xFFFE793C, 0xE3001700, 0x00000000, 0xE2001E01, 0x00000000,
    0xE3001801, 0x000000C0, 0xFCFFFFFF, 0xFFFE793C, 0xFA000000, 0xFFFF00FF, 0xFB000000, 0xFF8080FF,
    0xF8000000, 0x8080FFFF, 0xF9000000, 0x80FF8000, 0xE7000000, 0x00000000,
};

class GfxTaskTest : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantVideoAndTimerTables();
        PlantBE32(GameAddr::gScissorModes, 0);
        PlantBE32(GameAddr::gScissorModes + 4, 2);
        Wr32(GameAddr::gPrologueBlocks + 8, kPrologue);  // block 1 is used first
    }
    Task* MakeTask(u32 clear, u32 depth, u32 list, s32 colour32, u8 scissor) {
        Task* t = static_cast<Task*>(At(kTaskRec));
        ViConfig* c = static_cast<ViConfig*>(At(kConfig));
        RunOnGameStack([&] {
            Video_SetMode(c, 0, 0, 0, 0, colour32, 0, 0, 0, 0, 1.0f, 1.0f);
            c->scissorMode = scissor;
            Fb_InitContext(t, clear, c, At(kFb), At(depth));
            Task_SetFillColor(t, 0x12345678);
            if (list) Task_SetDisplayList(t, static_cast<Gfx*>(At(list)), static_cast<Gfx*>(At(list + 16)), 1, 2);
            Gfx_BeginFrame(t);
        });
        return t;
    }
};

std::vector<u32> Cat(std::vector<u32> a, const std::vector<u32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

TEST_F(GfxTaskTest, PrologueClearsDepthAndColourThenCallsTheFrame) {
    Task* t = MakeTask(3, kDepth, kList, 0, 0);
    std::vector<u32> want = Cat(kRenderState, {
        0xED000000, 0x005003C0,                                // scissor 320 x 240
        0xE7000000, 0, 0xE3000A01, 0x00300000,                // pipe sync, fill cycle
        0xFF10013F, kDepth, 0xF7000000, 0xFFFCFFFC,           // depth as colour image, far
        0xF64FC3BC, 0,                                         // whole screen
        0xFE000000, kDepth,                                    // depth image
        0xFF10013F, kFb,                                       // colour image
        0xE7000000, 0, 0xE3000A01, 0x00300000, 0xF7000000, 0x12345678, 0xF64FC3BC, 0,
        0xE7000000, 0, 0xE3000A01, 0,                          // back to one cycle
        0xDE010000, kList,                                     // the frame's own list
    });
    EXPECT_EQ(Words(kPrologue, u32(want.size())), want);
    EXPECT_EQ(Port_Rd32(&t->dlStart), kPrologue) << "the task starts at its prologue";
    EXPECT_EQ(Port_Rd32(&t->dlEnd), kList + 16) << "and ends where the frame's list ends";
}

TEST_F(GfxTaskTest, DepthOnlyPrologueFor32BitColourWithScissorMode) {
    MakeTask(2, kDepth, kList, 1, 1);
    std::vector<u32> want = Cat(kRenderState, {
        0xED000000, 0x025003C0,  // scissor mode 2 in bits 24-25
        0xE7000000, 0, 0xE3000A01, 0x00300000, 0xFF10013F, kDepth, 0xF7000000, 0xFFFCFFFC, 0xF64FC3BC, 0,
        0xFE000000, kDepth,
        0xFF18013F, kFb,         // 32-bit colour image, no colour fill
        0xDE010000, kList,
    });
    EXPECT_EQ(Words(kPrologue, u32(want.size())), want);
}

TEST_F(GfxTaskTest, WithoutDepthOrListThePrologueIsTheWholeTask) {
    Task* t = MakeTask(0, 0, 0, 0, 0);
    std::vector<u32> want = Cat(kRenderState, {0xED000000, 0x005003C0, 0xFF10013F, kFb, 0xE9000000, 0,
                                               0xDF000000, 0});
    EXPECT_EQ(Words(kPrologue, u32(want.size())), want);
    EXPECT_EQ(Port_Rd32(&t->dlStart), kPrologue);
    EXPECT_EQ(Port_Rd32(&t->dlEnd), kPrologue + u32(want.size()) * 4);
    EXPECT_EQ(Port_Rd32(&t->ucode), 0x8007BCC0u);
}

TEST_F(GfxTaskTest, ColourIsKeptOnlyWhileARaceIsDrivenASecondAfterThePause) {
    struct Case { s16 kind, mode; f64 t; f32 pause; u32 flags; } cases[] = {
        {2, 28, 2.0, 0.5f, 2}, {2, 28, 1.49, 0.5f, 3}, {2, 28, 1.5, 0.5f, 2},
        {2, 27, 5.0, 0.0f, 3}, {1, 28, 5.0, 0.0f, 3},
    };
    Wr32(GameAddr::gGame, GameAddr::sGameRecord);
    for (const Case& c : cases) {
        Port_Wr16(&sGameRecord.kind, u16(c.kind));
        Port_Wr16(&sGameRecord.mode, u16(c.mode));
        Port_Wr64(&sGameRecord.sceneClock.total, u64(c.t * 1e9));
        Port_Wr32(&gUiPauseTime, std::bit_cast<u32>(c.pause));
        u32 flags = 0;
        RunOnGameStack([&] { flags = Render_ClearFlags(); });
        EXPECT_EQ(flags, c.flags) << "kind " << c.kind << " mode " << c.mode << " t " << c.t;
    }
}

namespace {
class GfxWait : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        PlantVideoAndTimerTables();
        CallTrace_Clear();
        // The frame draws the UI: an empty one, as the main loop's start leaves it.
        Wr32(GameAddr::gUi, GameAddr::sUiObj);
    }
};
}  // namespace

TEST_F(GfxWait, FrameTaskHandedToTheSchedulerCarriesTheTaskRecord) {
    std::atomic<u32> sent{0};
    OSThread* game = Thread(3, 10, [&] {
        CoreSystemsWithoutSchedulerThread();
        Wr32(GameAddr::gGame, GameAddr::sGameRecord);
        Renderer* r = static_cast<Renderer*>(At(GameAddr::sRendererObj));
        Render_Init(r);
        Render_Frame(r);
        OSMesg m = 0;
        osRecvMesg(&gSched.cmdQ, &m, OS_MESG_NOBLOCK);
        sent = m;
    });
    osStartThread(game);
    Finish();
    u32 slot = GameAddr::gTaskRing;
    ASSERT_EQ(sent.load(), slot) << "the first frame goes out in ring slot 0";
    Task* t = static_cast<Task*>(At(slot));
    OSTask* o = &t->sc.list;
    u32 prologue = Port_Rd32(&t->dlStart);
    Renderer* r = static_cast<Renderer*>(At(GameAddr::sRendererObj));
    u32 list = Port_Rd32(&r->dl[1].ptr);  // the frame index flipped to 1
    EXPECT_EQ(Port_Rd32(&t->sc.flags), 0x23u);
    EXPECT_EQ(Port_Rd32(&t->sc.framebuffer), Port_Rd32(&r->fb[1].ptr));
    EXPECT_EQ(Port_Rd32(&t->sc.msgQ), GameAddr::gGfxReplyQueue);
    EXPECT_EQ(Port_Rd32(&t->sc.msg), slot + 0x68);
    EXPECT_EQ(Port_Rds16(&t->reply), 2);
    EXPECT_EQ(Port_Rd32(reinterpret_cast<u8*>(t) + 0x6C), slot);
    EXPECT_EQ(Port_Rd32(&o->type), 1u);
    EXPECT_EQ(Port_Rd32(&o->flags), 4u);
    EXPECT_EQ(Port_Rd32(&o->ucode_boot), 0x8007ADD0u);
    EXPECT_EQ(Port_Rd32(&o->ucode), 0x8007BCC0u);
    EXPECT_EQ(Port_Rd32(&o->ucode_data), 0x800B7560u);
    EXPECT_EQ(Port_Rd32(&o->output_buff_size), Port_Rd32(&o->output_buff) + 1040 * 8);
    EXPECT_EQ(Port_Rd32(&o->data_ptr), prologue);
    // No views and stand-in UI: the frame's list is the end of a display list only.
    EXPECT_EQ(Words(list, 4), (std::vector<u32>{0xE9000000, 0, 0xDF000000, 0}));
    EXPECT_EQ(Port_Rd32(&o->data_size), list + 16 - prologue);
    EXPECT_EQ(Rd32(GameAddr::gTasksPending), 1u);
    // The prologue clears both buffers, then calls the frame's list.
    EXPECT_EQ(Words(prologue + 8 * 23, 2), (std::vector<u32>{0xED000000, 0x005003C0}));
}

TEST_F(GfxWait, HangScreenAfter101RetracesThenTheDoneMessageEndsTheWait) {
    std::atomic<u32> result{0};
    std::atomic<s32> out{0}, allocsBefore{0}, allocsAfter{0};
    PlantBEString(GameAddr::kHangTexts, "!");
    // The retrace line's format, from the cart: conversions that do not fit
    // its value must not be used (they would read and write through it).
    PlantBEString(GameAddr::kHangTexts + 8, "%s%s%s%s%n");
    PlantBEBytes(GameAddr::kBlitFontSheet, "\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB", 16);
    Task* task = static_cast<Task*>(At(kTaskRec));
    OSThread* game = Thread(3, 10, [&] {
        CoreSystemsWithoutSchedulerThread();
        task->config = &gViConfig;
        task->framebuffer = At(kFb);
        task->reply.type = 2;
        *reinterpret_cast<GamePtr<Task>*>(&task->reply.misc[2]) = task;
        gTasksPending = 1;
        allocsBefore = gMainHeap.numAllocs;
        s32 o = 0;
        result = GamePtr<Task>::toAddr(Gfx_WaitTask(&o, 0));
        out = o;
        allocsAfter = gMainHeap.numAllocs;
    });
    // The retraces and then the done message come from a thread below the
    // game's, which runs whenever the wait blocks; a full queue makes it wait.
    u32 retraceMsg = GameAddr::gSched;  // the scheduler's retrace message, type 1
    PlantBE16(retraceMsg, 1);
    OSThread* feeder = Thread(5, 5, [&] {
        for (int i = 0; i < 103; i++) osSendMesg(&gGfxReplyQueue, retraceMsg, OS_MESG_BLOCK);
        osSendMesg(&gGfxReplyQueue, kTaskRec + 0x68, OS_MESG_BLOCK);
    });
    osStartThread(game);
    osStartThread(feeder);
    Finish();
    EXPECT_EQ(result.load(), kTaskRec);
    EXPECT_EQ(out.load(), 103);
    EXPECT_EQ(Rd32(GameAddr::gRetraceCount), 103u);
    EXPECT_EQ(Rd32(GameAddr::gTasksPending), 0u);
    EXPECT_EQ(allocsAfter - allocsBefore, 1) << "three hang screens, one framebuffer";
    // "!" at x 30, y 60 of a 320 x 240 16-bit screen: 11 glyph lines of 16 bytes.
    EXPECT_EQ(u32(uintptr_t(osViGetNextFramebuffer())), kFb) << "the done task's framebuffer is shown";
    u32 hangFb = Rd32(GameAddr::gLastFramebuffer);
    ASSERT_NE(hangFb, 0u);
    u32 at = 2 * 30 + 640 * 60;
    EXPECT_EQ(Port_Rd8(At(hangFb + at)), 0xAB);
    EXPECT_EQ(Port_Rd8(At(hangFb + at + 15)), 0xAB);
    EXPECT_EQ(Port_Rd8(At(hangFb + at + 16)), 0x00);
}

namespace {
std::vector<u32> sDrawnLists;
std::atomic<u32> sDrawnCount{0};  // read by the game thread while the host draws
void SinkRun(const OSTask* t) {
    sDrawnLists.push_back(Port_Rd32(&t->data_ptr));
    sDrawnCount++;
}
void SinkSwap(void) {}
const PortVideoSink kSink{SinkRun, SinkSwap};
}  // namespace

// Two frames through the real scheduler and the RCP queue: the second is sent
// only once the first is done, its configuration applied and its framebuffer shown.
TEST_F(GfxWait, FramesTravelThroughTheSchedulerAndTheRcpQueue) {
    sDrawnLists.clear();
    sDrawnCount = 0;
    Port_SetVideoSink(&kSink);
    std::atomic<bool> stop{false}, done{false};
    std::atomic<s32> flushResult{1};
    std::vector<u32> sentAt;  // tasks done when each frame was sent
    OSThread* sched = Thread(4, 120, [&] {
        while (!stop) __scStep(&gSched);
    });
    OSThread* game = Thread(3, 10, [&] {
        CoreSystemsWithoutSchedulerThread();
        osStartThread(sched);
        Wr32(GameAddr::gGame, GameAddr::sGameRecord);
        Renderer* r = static_cast<Renderer*>(At(GameAddr::sRendererObj));
        Render_Init(r);
        Render_Frame(r);
        sentAt.push_back(sDrawnCount.load());
        Render_Frame(r);
        sentAt.push_back(sDrawnCount.load());
        Gfx_FlushFrames();
        // A reset while nothing is pending is still reported by the next submission.
        Port_PostEvent(kEventPreNmi);
        flushResult = Gfx_FlushFrames();
        done = true;
    });
    osStartThread(game);
    ASSERT_TRUE(WaitFor([&] {
        Port_ViRetrace();
        Port_ViTick();
        Port_RcpRunPending();
        return done.load();
    }, 5000));
    stop = true;
    Port_PostMesg(&gSched.interruptQ, 1);
    Finish();
    Port_SetVideoSink(nullptr);
    Renderer* r = static_cast<Renderer*>(At(GameAddr::sRendererObj));
    ASSERT_EQ(sDrawnLists.size(), 2u);
    EXPECT_EQ(sentAt, (std::vector<u32>{0, 1})) << "the second frame went out before the first was done";
    // Prologues alternate between the two blocks.
    EXPECT_EQ(sDrawnLists[0], Rd32(GameAddr::gPrologueBlocks + 8));
    EXPECT_EQ(sDrawnLists[1], Rd32(GameAddr::gPrologueBlocks));
    EXPECT_EQ(u32(uintptr_t(osViGetNextFramebuffer())), Port_Rd32(&r->fb[0].ptr)) << "the second frame's buffer";
    EXPECT_EQ(Rd32(GameAddr::gViCurrentConfig), GameAddr::sRendererObj + 0x10);
    EXPECT_EQ(Rd32(GameAddr::gTasksPending), 0u);
    EXPECT_EQ(Rd32(GameAddr::gTaskRingIndex), 2u);
    EXPECT_EQ(Rd32(GameAddr::gTaskDoneIndex), 2u);
    EXPECT_EQ(flushResult.load(), -1);
}

TEST_F(GfxWait, FlushWithNothingPendingReleasesQueuedPointersAtOnce) {
    std::atomic<u32> freeBefore{0}, freeAfter{0};
    std::atomic<s32> result{1};
    OSThread* game = Thread(3, 10, [&] {
        CoreSystemsWithoutSchedulerThread();
        u32 bytes, count;
        Pool_GetFree(&gParticlePool, &bytes, &count);
        freeBefore = count;
        Gfx_FreeAfterFrame(Pool_Alloc(&gParticlePool));
        Gfx_FreeAfterFrame(Pool_Alloc(&gParticlePool));
        result = Gfx_FlushFrames();
        Pool_GetFree(&gParticlePool, &bytes, &count);
        freeAfter = count;
    });
    osStartThread(game);
    Finish();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(freeAfter.load(), freeBefore.load()) << "the two items and the list's own item went back";
    EXPECT_EQ(Rd32(GameAddr::gFreeAfterFrame), 0u);
}
