/*
 * Tests the synthesizer driver from its heap up to whole audio frames. Apart from the heap test,
 * each test starts a synthesizer with its own voice count, update count and output rate. Client
 * handlers run when a frame reaches their time and return the microseconds until their next call,
 * while voice operations queue timed updates that the tests read back from the voice's list.
 * Handlers are plain functions, so results pass through file-level variables, which outlive a test
 * and must be reset before use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/libultra/synth_fixture.h"

using namespace synthfx;

namespace {

class SynthDriver : public GameMemory {
protected:
    void SetUp() override { GameMemory::SetUp(); }
};

TEST_F(SynthDriver, HeapAlignsRoundsAndRefuses) {
    ALHeap* hp = at<ALHeap>(kHeapRec);
    RunOnGameStack([&] {
        // The start moves up from offset 4 to 16, and each request is rounded up to 16 bytes: 20
        // takes 32, so the next block is at 48. The limit is 16 + 100 = 116. From 80, 64 more
        // bytes would end at 144 and are refused without moving cur; 32 end at 112 and fit.
        alHeapInit(hp, at<u8>(kHeap + 4), 100);
        EXPECT_EQ(hp->base.addr, kHeap + 16);
        EXPECT_EQ(alHeapAlloc(hp, 1, 20), at<void>(kHeap + 16));
        EXPECT_EQ(alHeapAlloc(hp, 3, 10), at<void>(kHeap + 48));  // 30 bytes take 32
        EXPECT_EQ(alHeapAlloc(hp, 1, 64), nullptr) << "would pass base + length";
        EXPECT_EQ(hp->cur.addr, kHeap + 80);
        EXPECT_EQ(alHeapAlloc(hp, 1, 20), at<void>(kHeap + 80));
    });
}

TEST_F(SynthDriver, InitTwiceBuildsOnce) {
    ALSynth* d = start(4, 8, 22047);
    u32 used = at<ALHeap>(kHeapRec)->cur.addr;
    EXPECT_EQ(alGlobals.addr, kGlobals);
    EXPECT_EQ(d->numPVoices, 4);
    EXPECT_EQ(d->maxOutSamples, 160);
    RunOnGameStack([&] { alInit(at<ALGlobals>(0x80390000u), at<ALSynConfig>(kConfig)); });
    EXPECT_EQ(alGlobals.addr, kGlobals);
    EXPECT_EQ(at<ALHeap>(kHeapRec)->cur.addr, used);
    RunOnGameStack([&] { alClose(at<ALGlobals>(kGlobals)); });
    EXPECT_EQ(alGlobals.addr, 0u);
}

// --- Clients and frames ------------------------------------------------------

struct Call { u32 client; s32 curSamples, paramSamples; };
std::vector<Call> sCalls;
s32 sIntervalA, sIntervalB;

s32 handlerA(ALPlayer* p) {
    ALSynth* d = &alGlobals->drvr;
    sCalls.push_back({1, d->curSamples, d->paramSamples});
    (void)p;
    return sIntervalA;
}
s32 handlerB(ALPlayer* p) {
    ALSynth* d = &alGlobals->drvr;
    sCalls.push_back({2, d->curSamples, d->paramSamples});
    (void)p;
    return sIntervalB;
}

// The record is zeroed before the handler goes in, and the handler is stored as a game code
// address, not a host pointer. Clients join at the head of the list, so the last one added runs
// first when times are equal.
ALPlayer* addClient(u32 addr, ALVoiceHandler* h) {
    ALPlayer* p = at<ALPlayer>(addr);
    memset(p, 0, sizeof *p);
    p->handler = CodeAddr<ALVoiceHandler>::fromHost(h);
    RunOnGameStack([&] { alSynAddPlayer(&alGlobals->drvr, p); });
    return p;
}

TEST_F(SynthDriver, FrameWithoutClientsIsNotMade) {
    start(2, 8, 22047);
    EXPECT_EQ(frame(368, false), 0);
}

TEST_F(SynthDriver, AFrameIsMadeInPullsOf160) {
    start(2, 8, 22047);
    sCalls.clear();
    sIntervalA = 1000000;
    addClient(0x80399000u, handlerA);
    s32 n = frame(368, false);
    const Acmd* c = at<Acmd>(kCmds);
    std::vector<u32> saves, counts;
    int segments = 0;
    u32 lastCount = 0;
    for (s32 i = 0; i < n; i++) {
        u32 op = opOf(c[i]);
        if (op == A_SEGMENT) segments++;
        // Only the main form of the command carries a byte count in its low half. With A_AUX that
        // half is a buffer address, so those are skipped and each save is paired with the last
        // real count.
        if (op == A_SETBUFF && !((c[i].w0 >> 16) & A_AUX)) lastCount = c[i].w1 & 0xFFFF;
        if (op == A_SAVEBUFF) { saves.push_back(c[i].w1); counts.push_back(lastCount); }
    }
    EXPECT_EQ(opOf(c[0]), u32(A_SEGMENT));
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(saves, (std::vector<u32>{kOut, kOut + 640, kOut + 1280}));
    // 368 samples split into 160, 160 and 48; a stereo sample is 4 bytes, which gives 640, 640 and
    // 192.
    EXPECT_EQ(counts, (std::vector<u32>{640, 640, 192}));
    EXPECT_EQ(alGlobals->drvr.curSamples, 368);
}

TEST_F(SynthDriver, ClientsDueInAFrameRunFirstInTimeOrder) {
    // At 1,000,000 Hz a microsecond is a sample.
    start(2, 8, 1000000);
    sCalls.clear();
    sIntervalA = 100;
    sIntervalB = 1000;
    addClient(0x80399000u, handlerA);
    addClient(0x80399020u, handlerB);  // listed first: wins the tie at 0
    frame(368, false);
    // A is due at 0, 100, 200 and 300, and the last three are rounded down to multiples of 16: 96,
    // 192 and 288. Its next time, 400, lies past the frame's 368 samples.
    std::vector<std::pair<u32, s32>> want = {{2, 0}, {1, 0}, {1, 96}, {1, 192}, {1, 288}};
    ASSERT_EQ(sCalls.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(sCalls[i].client, want[i].first) << i;
        EXPECT_EQ(sCalls[i].paramSamples, want[i].second) << i;
        EXPECT_EQ(sCalls[i].curSamples, 0) << "before any sample of the frame";
    }
    // Client B's next run (1000) lies beyond the next frame: only A runs there.
    sCalls.clear();
    frame(368, false);
    for (const Call& c : sCalls) EXPECT_EQ(c.client, 1u);
    EXPECT_EQ(sCalls.size(), 4u);
}

ALVoice* sVoice;
s32 sSeenDelta;
s32 handlerPan(ALPlayer* p) {
    (void)p;
    alSynSetPan(&alGlobals->drvr, sVoice, 64);
    // The new update was appended at the tail, so this is the time just given to the pan change.
    sSeenDelta = sVoice->pvoice->envmixer.ctrlTail->delta;
    return 1000000;
}

TEST_F(SynthDriver, UpdatesTakeEffectAtTheClientsTimeRoundedTo16) {
    start(2, 8, 1000000);
    sVoice = at<ALVoice>(0x80399100u);
    ALVoiceConfig vc{5, 0, 0, 0};
    RunOnGameStack([&] { ASSERT_EQ(alSynAllocVoice(&alGlobals->drvr, sVoice, &vc), 1); });
    sIntervalA = 1009;
    sCalls.clear();
    addClient(0x80399000u, handlerA);
    frame(368, false);  // A at 0, next at 1009
    at<ALPlayer>(0x80399000u)->handler = CodeAddr<ALVoiceHandler>::fromHost(handlerPan);
    frame(368, false);
    // Reset after the second frame: had the handler already run there, it would have asked for
    // 1,000,000 samples more and this would stay -1.
    sSeenDelta = -1;
    frame(368, false);  // 736..1104 holds 1009
    EXPECT_EQ(sSeenDelta, 1008);
}

// --- Voices ---------------------------------------------------------------------

std::vector<ALParam*> updatesOf(PVoice* pv) {
    std::vector<ALParam*> v;
    for (ALParam* u = pv->envmixer.ctrlList; u; u = u->next) v.push_back(u);
    return v;
}

TEST_F(SynthDriver, AllocationStealsTheLastListedLowestVoice) {
    ALSynth* d = start(4, 32, 22047);
    ALVoice* v = at<ALVoice>(0x80399100u);
    const s16 prio[4] = {3, 5, 3, 7};
    RunOnGameStack([&] {
        for (int i = 0; i < 4; i++) {
            ALVoiceConfig vc{prio[i], 0, 0, 0};
            ASSERT_EQ(alSynAllocVoice(d, &v[i], &vc), 1);
            EXPECT_EQ(v[i].pvoice->offset, 0);
        }
    });
    PVoice* first = v[0].pvoice;
    PVoice* third = v[2].pvoice;
    // Sets the time the operations below are stamped with: 160 for the fade, and 160 + 512 = 672
    // for the stop and the start.
    d->paramSamples = 160;
    RunOnGameStack([&] {
        // Among the voices of priority 3 (not above 5), the one listed last: the first allocated.
        ALVoiceConfig vc{5, 0, 0, 0};
        ASSERT_EQ(alSynAllocVoice(d, &v[4], &vc), 1);
        alSynStartVoice(d, &v[4], at<ALWaveTable>(kData));
        // The next steal skips the voice already being stolen.
        ASSERT_EQ(alSynAllocVoice(d, &v[5], &vc), 1);
        // Nothing of priority 2 or lower is left.
        ALVoiceConfig low{2, 0, 0, 0};
        EXPECT_EQ(alSynAllocVoice(d, &v[6], &low), 0);
        EXPECT_EQ(v[6].pvoice.addr, 0u);
        alSynSetPan(d, &v[6], 10);  // does nothing
    });
    EXPECT_EQ(v[4].pvoice.get(), first);
    EXPECT_EQ(v[5].pvoice.get(), third);
    EXPECT_EQ(v[0].pvoice.addr, 0u);
    // A stolen voice gets an offset of 512 samples, added to the time of what its new owner
    // queues; a voice that was free has 0.
    EXPECT_EQ(first->offset, 512);
    std::vector<ALParam*> u = updatesOf(first);
    ASSERT_EQ(u.size(), 3u);
    // The old sound fades to 0 over 448 samples and stops at 512; the new start waits as long.
    EXPECT_EQ(u[0]->type, AL_FILTER_SET_VOLUME);
    EXPECT_EQ(u[0]->delta, 160);
    EXPECT_EQ(u[0]->data, 0u);
    EXPECT_EQ(u[0]->moredata, 448u);
    EXPECT_EQ(u[1]->type, AL_FILTER_STOP_VOICE);
    EXPECT_EQ(u[1]->delta, 672);
    EXPECT_EQ(u[2]->type, AL_FILTER_START_VOICE);
    EXPECT_EQ(u[2]->delta, 672);
}

TEST_F(SynthDriver, AnEmptyUpdatePoolDropsOperations) {
    ALSynth* d = start(1, 2, 22047);
    ALVoice* v = at<ALVoice>(0x80399100u);
    RunOnGameStack([&] {
        ALVoiceConfig vc{1, 0, 0, 0};
        alSynAllocVoice(d, v, &vc);
        alSynSetPan(d, v, 1);
        alSynSetFXMix(d, v, 2);
        // The pool holds two updates and both are queued by now, so the pitch change is lost
        // without an error and the list still ends with the FX update.
        alSynSetPitch(d, v, 1.5f);
    });
    std::vector<ALParam*> u = updatesOf(v->pvoice);
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[1]->type, AL_FILTER_SET_FXAMT);
    EXPECT_EQ(u[1]->data, 2u);
}

TEST_F(SynthDriver, AVoiceFreedInAFrameIsHandedOutFirst) {
    ALSynth* d = start(3, 8, 22047);
    ALVoice* v = at<ALVoice>(0x80399100u);
    sIntervalA = 1000000;
    addClient(0x80399000u, handlerA);
    RunOnGameStack([&] {
        ALVoiceConfig vc{1, 0, 0, 0};
        alSynAllocVoice(d, &v[0], &vc);
        // A free-voice update, as the console library's free call queues it.
        ALParam* u = __allocParam();
        u->delta = 0;
        u->type = AL_FILTER_FREE_VOICE;
        u->data = GamePtr<PVoice>::toAddr(v[0].pvoice);
        v[0].pvoice->channelKnob->setParam(v[0].pvoice->channelKnob, AL_FILTER_ADD_UPDATE, u);
    });
    PVoice* freed = v[0].pvoice;
    frame(160, false);
    // The other two voices were never used and are free as well; the one just given back goes to
    // the front and is allocated next.
    EXPECT_EQ(d->pFreeList.next.addr, GamePtr<PVoice>::toAddr(freed));
    RunOnGameStack([&] {
        ALVoiceConfig vc{1, 0, 0, 0};
        alSynAllocVoice(d, &v[1], &vc);
    });
    EXPECT_EQ(v[1].pvoice.get(), freed);
}

TEST_F(SynthDriver, AClientWhoseTimeDoesNotMoveOnWaitsForTheNextFrame) {
    // 0 us, a negative interval, and a cart without the conversion constants
    // (a divisor of 0 turns every interval into the most negative count).
    struct Case { const char* what; s32 interval; bool noConstants; size_t calls; };
    const Case cases[] = {{"zero interval", 0, false, 1},
                          {"negative interval", -5, false, 1},
                          {"no constants", 1000, true, 1},
                          {"one sample", 46, false, 368}};  // 46 us is a sample at 22047 Hz
    for (const Case& c : cases) {
        // The framework has already run SetUp once and will run TearDown after the body, so this
        // order keeps the pairs balanced across the loop.
        TearDown();
        SetUp();  // a fresh synthesizer and client list for each case
        start(2, 8, 22047);
        if (c.noConstants) plantF64(kAlUsToSamples, 0.0);
        sCalls.clear();
        sIntervalA = c.interval;
        addClient(0x80399000u, handlerA);
        frame(368, false);
        // Asking a client again while its time stands still would never let the frame go on, so it
        // gets one call a frame. With 46 us the time moves by one sample, 46 x 22047 / 1,000,000 =
        // 1.01, and 368 samples take 368 calls.
        EXPECT_EQ(sCalls.size(), c.calls) << c.what;
        sCalls.clear();
        frame(368, false);
        EXPECT_EQ(sCalls.size(), c.calls) << c.what << ": once more in the next frame";
    }
}

TEST_F(SynthDriver, TimeConversionUsesTheGamesConstants) {
    ALSynth* d = start(1, 2, 22047);
    RunOnGameStack([&] {
        EXPECT_EQ(_timeToSamplesNoRound(d, 1000000), 22047);
        EXPECT_EQ(_timeToSamplesNoRound(d, 16666), 367);  // 367.44
        // 367 falls to the multiple of 16 below, 22 x 16 = 352; the nearest one would be 368.
        EXPECT_EQ(_timeToSamples(d, 16666), 352);          // to 16
        EXPECT_EQ(_timeToSamples(d, 0), 0);
    });
    // Other constants, other results: they are read from game memory.
    plantF64(kAlUsToSamples, 500000.0);
    // The constant is a divisor: 1,000,000 x 22047 / 500,000 = 44094.
    RunOnGameStack([&] { EXPECT_EQ(_timeToSamplesNoRound(d, 1000000), 44094); });
}

}  // namespace
