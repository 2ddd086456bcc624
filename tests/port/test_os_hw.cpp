/*
 * Checks the port's console system calls: cartridge DMA, the audio rate, video retraces and
 * framebuffer swaps, controllers and small helpers. The fixture puts a known byte pattern in the
 * test cartridge and installs a video sink that counts presents. Video work is split between two
 * calls: Port_ViTick is the clock's step, which flips the framebuffer and posts the retrace
 * message, and Port_ViRetrace is the main loop's pass, which presents a flip and serves as the
 * heartbeat without which ticks are skipped. Tests step both by hand in one thread, or start the
 * real clock with Port_ViStart beside a thread that stands in for the main loop.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "port/src/input.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "tests/kit/os_fixture.h"

namespace {

constexpr u32 kDst = 0x80200000u;
constexpr u64 kMs = 1000000;

// Console addresses serve as host pointers unchanged, so the RAM image has to be mapped at those
// same addresses.
void* At(u32 addr) { return reinterpret_cast<void*>(uintptr_t(addr)); }

// The sink is a pair of plain function pointers, so the count is static. It is atomic because
// MainLoop below makes its passes, and so any presents, on another thread.
struct CountingSink {
    static std::atomic<int> swaps;
    static void run(const OSTask*) {}
    static void swap() { swaps++; }
};
std::atomic<int> CountingSink::swaps;
const PortVideoSink kCounting = {CountingSink::run, CountingSink::swap};

class Hw : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        Port_SetVideoSink(&kCounting);
        CountingSink::swaps = 0;
        u8* rom = TestCart();
        // The bytes from 0x1000 on are 3, 10, 17, 24 and so on. All 64 differ, since 7 is odd, so
        // a copy from a shifted offset cannot match.
        for (u32 i = 0; i < 64; i++) rom[0x1000 + i] = u8(i * 7 + 3);
    }
    void TearDown() override {
        OsModel::TearDown();
        Port_SetVideoSink(nullptr);
    }
};

// ---- cartridge DMA

TEST_F(Hw, EveryDeviceAddressFormReachesTheSameCartBytesMarkedBigEndian) {
    // An uncached address, a physical bus address and a bare cartridge offset, all naming offset
    // 0x1000. Each copy goes to its own 0x100 bytes, so an earlier one cannot make a later one
    // pass.
    const u32 forms[] = {0xB0001000u, 0x10001000u, 0x00001000u};
    for (u32 i = 0; i < 3; i++) {
        u8* dst = static_cast<u8*>(At(kDst + i * 0x100));
        osPiRawStartDma(0, forms[i], dst, 64);
        for (u32 b = 0; b < 64; b++) {
            ASSERT_EQ(dst[b], u8(b * 7 + 3)) << std::hex << forms[i] << " byte " << b;
            ASSERT_EQ(*Port_ShadowOf(kDst + i * 0x100 + b), kMarkBE);
        }
    }
}

TEST_F(Hw, StartDmaFillsTheMessageAndPostsItAtOnce) {
    OSMesgQueue* q = Queue(2);
    OSIoMesg* mb = Alloc<OSIoMesg>();
    osPiStartDma(mb, 1, 0, 0xB0001000u, At(kDst), 16, q);
    EXPECT_EQ(static_cast<u8*>(At(kDst))[15], u8(15 * 7 + 3));
    EXPECT_EQ(Port_Rd16(&mb->type), OS_MESG_TYPE_DMAREAD);
    EXPECT_EQ(Port_Rd8(&mb->pri), 1);
    EXPECT_EQ(Port_Rd32(&mb->retQueue), u32(uintptr_t(q)));
    EXPECT_EQ(Port_Rd32(&mb->dramAddr), kDst);
    EXPECT_EQ(Port_Rd32(&mb->devAddr), 0xB0001000u);
    EXPECT_EQ(Port_Rd32(&mb->size), 16u);
    OSMesg m = 0;
    // A receive that does not block succeeds because the copy and the post are both done before
    // osPiStartDma returns.
    ASSERT_EQ(osRecvMesg(q, &m, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(m, u32(uintptr_t(mb)));
}

TEST_F(Hw, TheHandleFormOrsTheCartBaseIntoTheMessagesAddress) {
    OSPiHandle* h = osCartRomInit();
    EXPECT_EQ(h, osCartRomInit());
    EXPECT_EQ(h->baseAddress, 0xB0000000u);
    OSMesgQueue* q = Queue(1);
    OSIoMesg* mb = Alloc<OSIoMesg>();
    Port_Wr32(&mb->retQueue, u32(uintptr_t(q)));
    Port_Wr32(&mb->dramAddr, kDst);
    // 0x1008 OR 0xB0000000 is 0xB0001008, byte 8 of the pattern. Here the caller fills the message
    // itself, unlike with osPiStartDma.
    Port_Wr32(&mb->devAddr, 0x1008);
    Port_Wr32(&mb->size, 8);
    osEPiStartDma(h, mb, 0);
    EXPECT_EQ(static_cast<u8*>(At(kDst))[0], u8(8 * 7 + 3));
    EXPECT_EQ(Port_Rd32(&q->validCount), 1u);
    u32 word = 0;
    osEPiRawReadIo(h, 0x1000, &word);
    // The word arrives as a number with the first cart byte on top: 3, 10, 17, 24 give 0x030A1118.
    EXPECT_EQ(word, u32(3) << 24 | u32(10) << 16 | u32(17) << 8 | 24);
}

TEST_F(Hw, AZeroByteDmaAtTheVeryEndSucceedsAndAWriteToTheCartDoesNothing) {
    // The address just past the last byte is accepted only because no byte is read; the next test
    // asks for one byte there and dies.
    osPiRawStartDma(0, 0xB0000000u + kRomSize, At(kDst), 0);
    static_cast<u8*>(At(kDst))[0] = 0x5A;
    osPiRawStartDma(1, 0xB0001000u, At(kDst), 4);
    EXPECT_EQ(static_cast<u8*>(At(kDst))[0], 0x5A);
    EXPECT_EQ(TestCart()[0x1000], 3);
}

void Dma(u32 dev, void* dst, u32 size) { osPiRawStartDma(0, dev, dst, size); }

// In the second case the offset 0xFFFFF0 plus 0xFFFFFFF0 would wrap to 0xFFFFE0, which looks like
// a place inside the ROM, so the sum must not be taken in 32 bits.
TEST_F(Hw, ADmaPastTheCartOrOutsideRamIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_EXIT_AFTER", "1", 1);
    EXPECT_EXIT(Dma(0xB0000000u + kRomSize, At(kDst), 1), ::testing::ExitedWithCode(1),
                "fatal: PI DMA outside the ROM: 0xB1000000 \\+ 0x1");
    // Offset plus size would wrap in 32 bits.
    EXPECT_EXIT(Dma(0xB0FFFFF0u, At(kDst), 0xFFFFFFF0u), ::testing::ExitedWithCode(1),
                "fatal: PI DMA outside the ROM: 0xB0FFFFF0 \\+ 0xFFFFFFF0");
    // A buffer on the host's stack is a valid pointer but lies outside the RAM image.
    u8 local[16];
    EXPECT_EXIT(Dma(0xB0001000u, local, 16), ::testing::ExitedWithCode(1),
                "fatal: DMA into memory outside the RAM image: 0x[0-9a-f]+ \\(16 bytes from ROM 0x1000\\), "
                "from 0x[0-9a-f]+");
    // Starts 8 bytes inside RAM and ends 8 bytes past it, so checking the start alone would let it
    // through.
    EXPECT_EXIT(Dma(0xB0001000u, At(kRamLimit - 8), 16), ::testing::ExitedWithCode(1),
                "outside the RAM image");
}

// ---- audio interface

TEST_F(Hw, TheAudioRateIsTheNearestTheDacCanMake) {
    // The results fit the NTSC video clock, 48681812 Hz, divided by a rounded whole number: 22050
    // gives the divisor 2208 and so 22047. 370203 still rounds to 132, while 370204 rounds to 131
    // and is refused with -1.
    struct Case {
        u32 asked;
        s32 got;
    } cases[] = {
        {22050, 22047}, {32000, 32006}, {44100, 44095}, {370203, 368801}, {370204, -1}, {1000000, -1}, {0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(osAiSetFrequency(c.asked), c.got) << c.asked;
}

// ---- video interface

TEST_F(Hw, WithARetraceCountOfTwoTheMessageComesEverySecondCountedRetrace) {
    OSMesgQueue* q = Queue(8);
    osViSetEvent(q, 'V', 2);
    std::string seen;
    for (int i = 0; i < 6; i++) {
        Port_ViRetrace();  // the main loop's heartbeat
        Port_ViTick();
        // After tick i + 1 the queue must hold (i + 1) / 2 messages: 0, 1, 1, 2, 2, 3. A '!' in
        // the string shows which tick was wrong.
        seen += Port_Rd32(&q->validCount) == u32(i + 1) / 2 ? '.' : '!';
    }
    EXPECT_EQ(seen, "......");
    EXPECT_EQ(Drain(q), "VVV");
    osViSetEvent(q, 'W', 0);  // 0 counts as 1
    // Needs no new heartbeat: the loop's last one is still recent enough.
    Port_ViTick();
    EXPECT_EQ(Drain(q), "W");
}

TEST_F(Hw, TheNextFramebufferBecomesCurrentAtARetraceAndIsPresentedOnce) {
    void* fb = At(0x80300000u);
    osViSwapBuffer(fb);
    EXPECT_EQ(osViGetNextFramebuffer(), fb);
    EXPECT_EQ(osViGetCurrentFramebuffer(), nullptr);
    Port_ViRetrace();
    // The swap has only been asked for; until a tick flips it, a pass has nothing to present.
    EXPECT_EQ(CountingSink::swaps.load(), 0);
    Port_ViTick();
    EXPECT_EQ(osViGetCurrentFramebuffer(), fb);
    // The first pass presents the flip and the second finds nothing new, so the count stops at 1.
    Port_ViRetrace();
    Port_ViRetrace();
    EXPECT_EQ(CountingSink::swaps.load(), 1);
    Port_ViTick();  // no new framebuffer: nothing to present
    Port_ViRetrace();
    EXPECT_EQ(CountingSink::swaps.load(), 1);
}

// What a frame-locked test build waits on before its next frame: a swap is
// pending from the swap itself until the main loop has presented its flip,
// through the retrace that flips it; a swap to the framebuffer already
// shown makes no flip and leaves nothing pending.
TEST_F(Hw, ASwapIsPendingUntilTheMainLoopHasPresentedItsFlip) {
    void* a = At(0x80300000u);
    void* b = At(0x80380000u);
    EXPECT_EQ(Port_ViShowPending(), 0) << "nothing swapped yet";
    osViSwapBuffer(a);
    EXPECT_EQ(Port_ViShowPending(), 1) << "swapped, not flipped";
    Port_ViRetrace();
    EXPECT_EQ(Port_ViShowPending(), 1) << "a pass before the retrace presents nothing";
    Port_ViTick();
    EXPECT_EQ(Port_ViShowPending(), 1) << "flipped, not presented";
    EXPECT_EQ(CountingSink::swaps.load(), 0);
    Port_ViRetrace();
    EXPECT_EQ(CountingSink::swaps.load(), 1);
    EXPECT_EQ(Port_ViShowPending(), 0) << "presented";
    osViSwapBuffer(a);
    EXPECT_EQ(Port_ViShowPending(), 0) << "the framebuffer on the window already";
    // Two swaps and two flips before the main loop's pass: one present
    // shows the latest, and nothing is left pending.
    osViSwapBuffer(b);
    Port_ViTick();
    // By now b is current, so going back to a is a real flip, unlike the same call above.
    osViSwapBuffer(a);
    Port_ViTick();
    EXPECT_EQ(Port_ViShowPending(), 1);
    Port_ViRetrace();
    EXPECT_EQ(CountingSink::swaps.load(), 2);
    EXPECT_EQ(Port_ViShowPending(), 0);
}

// The pending state ends only once the present itself is over: a frame
// that waited on it sees the present's count.
int sPendingDuringPresent;
// Runs in place of the present, inside Port_ViRetrace, and so reads the pending state halfway
// through that call.
void NotePendingDuringPresent() { sPendingDuringPresent = Port_ViShowPending(); }
const PortVideoSink kNotingPending = {CountingSink::run, NotePendingDuringPresent};

TEST_F(Hw, TheSwapStaysPendingWhileThePresentRuns) {
    Port_SetVideoSink(&kNotingPending);
    // Neither 0 nor 1, so a present that never ran cannot pass for a result.
    sPendingDuringPresent = -1;
    osViSwapBuffer(At(0x80300000u));
    // Presents nothing; it is the heartbeat that lets the tick below count.
    Port_ViRetrace();
    Port_ViTick();
    Port_ViRetrace();
    EXPECT_EQ(sPendingDuringPresent, 1);
    EXPECT_EQ(Port_ViShowPending(), 0);
}

TEST_F(Hw, ARetraceIsSkippedWhenTheMainLoopHasNotBeatenForOver100Ms) {
    OSMesgQueue* q = Queue(8);
    osViSetEvent(q, 'V', 1);
    Port_ViRetrace();
    u32 before = Port_ViRetraces();
    struct timespec ts{0, 150 * 1000000};
    nanosleep(&ts, nullptr);
    Port_ViTick();
    EXPECT_EQ(Port_ViRetraces(), before);
    EXPECT_EQ(Drain(q), "");
    Port_ViRetrace();
    Port_ViTick();
    // Only one more: the skipped retrace is dropped, not made up later.
    EXPECT_EQ(Port_ViRetraces(), before + 1);
    EXPECT_EQ(Drain(q), "V");
}

TEST_F(Hw, TheVideoClockCatchesUpALateRetraceAndResynchronisesAfterFivePeriods) {
    // Times are passed in, so nothing sleeps here. A late clock keeps its old schedule up to and
    // including five periods; one nanosecond more and the next retrace is a full period from now,
    // due + 6 * p + 1.
    constexpr u64 p = 16666666, due = 1000000000;
    struct Case {
        u64 now;
        u64 next;
    } cases[] = {
        {due, due + p},
        {due + 3 * p, due + p},          // late: the following retraces catch up
        {due + 5 * p, due + p},          // 83,333,330 ns late: still caught up
        {due + 5 * p + 1, due + 6 * p + 1},  // more: a new schedule from now
    };
    for (const Case& c : cases) EXPECT_EQ(Port_ViNextDue(due, c.now), c.next) << c.now - due;
}

// The real clock thread, driven by a stand-in main loop that beats every ms.
struct MainLoop {
    // Atomic because the test's thread writes them while the loop's thread reads them. Clearing
    // beat stops the heartbeat but leaves the thread running, so it can resume.
    std::atomic<int> beat{1}, quit{0};
    std::thread t;
    MainLoop() {
        t = std::thread([this] {
            while (!quit.load()) {
                if (beat.load()) Port_ViRetrace();
                Port_RcpWait(Port_NowNs() + kMs);
            }
        });
    }
    // The thread uses this object, so it must end before the members go; destroying a thread not
    // yet joined would also end the process.
    ~MainLoop() {
        quit = 1;
        t.join();
    }
};

TEST_F(Hw, TheVideoClockSendsAboutSixtyRetracesASecond) {
    // The exact figure (60 ± 2) is the benchmark's; here the bounds only
    // have to survive a loaded machine while catching a wrong period.
    MainLoop loop;
    Port_ViStart();
    // Holds far more than one second of retraces, because nothing is drained until the measurement
    // is over.
    OSMesgQueue* q = Queue(256);
    struct timespec ts{0, 40 * 1000000};
    nanosleep(&ts, nullptr);
    osViSetEvent(q, 'V', 1);
    u64 t0 = Port_NowNs();
    ts = {1, 0};
    nanosleep(&ts, nullptr);
    // Detaches the queue first, so no message arrives after the time is taken. The real elapsed
    // time is used because a sleep can run long.
    osViSetEvent(nullptr, 0, 1);
    double secs = double(Port_NowNs() - t0) / 1e9;
    double perSecond = double(Drain(q).size()) / secs;
    EXPECT_GE(perSecond, 45.0);
    EXPECT_LE(perSecond, 64.0);
}

TEST_F(Hw, AMainLoopStallStopsTheRetracesUntilItBeatsAgain) {
    MainLoop loop;
    Port_ViStart();
    OSMesgQueue* q = Queue(256);
    osViSetEvent(q, 'V', 1);
    ASSERT_GE(Take(q, 3, 5000).size(), 3u);
    loop.beat = 0;
    struct timespec ts{0, 150 * 1000000};
    nanosleep(&ts, nullptr);  // past the 100 ms
    // Throws away what was posted before the clock noticed the stall. The 300 ms that follow would
    // hold about 18 retraces, so an empty queue is no accident.
    Drain(q);
    u32 retraces = Port_ViRetraces();
    ts.tv_nsec = 300 * 1000000;
    nanosleep(&ts, nullptr);
    EXPECT_EQ(Drain(q), "");
    EXPECT_EQ(Port_ViRetraces(), retraces);
    loop.beat = 1;
    EXPECT_GE(Take(q, 3, 5000).size(), 3u);
    osViSetEvent(nullptr, 0, 1);
}

// ---- controllers, RDP counters, address calls

TEST_F(Hw, ControllersReadAsTheInputLayerReportsThemAndAbsentOnesAsErrnum8) {
    OSContStatus* st = Alloc<OSContStatus>(4);
    u8* bits = Alloc<u8>();
    EXPECT_EQ(osContInit(nullptr, bits, st), 0);
    OSContPad* pads = Alloc<OSContPad>(4);
    osContGetReadData(pads);
    // Which controllers exist depends on the host, so the expected mask is built from the input
    // layer: channels 0 and 2 would give 1 + 4 = 5.
    u8 want = 0;
    for (s32 ch = 0; ch < 4; ch++) {
        bool on = Port_InputConnected(ch);
        if (on) want |= u8(1 << ch);
        EXPECT_EQ(Port_Rd16(&st[ch].type), on ? CONT_TYPE_NORMAL : 0) << ch;
        EXPECT_EQ(Port_Rd8(&st[ch].errnum), on ? 0 : CONT_NO_RESPONSE_ERROR) << ch;
        EXPECT_EQ(Port_Rd8(&pads[ch].errnum), on ? 0 : CONT_NO_RESPONSE_ERROR) << ch;
        if (!on) {
            EXPECT_EQ(Port_Rd16(&pads[ch].button), 0) << ch;
            EXPECT_EQ(Port_Rd8(&pads[ch].stick_x), 0) << ch;
        }
    }
    EXPECT_EQ(Port_Rd8(bits), want);
    OSPfs* pfs = Alloc<OSPfs>();
    OSMesgQueue* q = Queue(1);
    // The result tells whether the controller is there, but the fields checked below are filled
    // either way.
    EXPECT_EQ(osMotorInit(q, pfs, 2), Port_InputConnected(2) ? 0 : 1);
    EXPECT_EQ(Port_Rd32(&pfs->channel), 2u);
    EXPECT_EQ(Port_Rd32(&pfs->status), 8u);
    EXPECT_EQ(Port_Rd32(&pfs->queue), u32(uintptr_t(q)));
}

TEST_F(Hw, AReadRequestPostsTheSiEvent) {
    OSMesgQueue* q = Queue(2);
    osSetEventMesg(OS_EVENT_SI, q, 'I');
    // Both requests finish at once and post the same event, so two calls leave two messages.
    osContStartReadData(q);
    osContStartQuery(q);
    EXPECT_EQ(Drain(q), "II");
}

TEST_F(Hw, SystemGlobalsAndSmallCallsHaveTheConsolesValues) {
    EXPECT_EQ(osTvType, 1);
    EXPECT_EQ(osMemSize, 0x400000u);
    EXPECT_EQ(osCicId, 6102);
    EXPECT_EQ(osRomBase, 0xB0000000u);
    u32* c = Alloc<u32>(4);
    osDpGetCounters(c);
    EXPECT_EQ(Port_Rd32(&c[0]), 1u);
    EXPECT_EQ(Port_Rd32(&c[3]), 0u);
    // The address comes back whole, with its top bit still set.
    EXPECT_EQ(osVirtualToPhysical(At(kDst)), kDst);
    EXPECT_EQ(osSetIntMask(0), 0x3FFF01u);
    u8* p = static_cast<u8*>(At(kDst));
    for (int i = 0; i < 8; i++) p[i] = u8(i + 1);
    // Source and target overlap. A plain forward byte loop would leave 1, 2, 1, 2 from p[2] on;
    // the right result is 1, 2, 3, 4, which the check of p[5] tells apart.
    bcopy(p, p + 2, 4);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[5], 4);
    EXPECT_EQ(bcmp(p, p + 2, 2), 0);
    bzero(p, 8);
    EXPECT_EQ(p[5], 0);
}

}  // namespace
