#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "port/src/audio_rsp.h"
#include "tests/kit/log_capture.h"
#include "tests/libultra/synth_fixture.h"

using namespace synthfx;

namespace {

const u32 kParams = 0x80399800u, kFx = 0x80399000u, kStub = 0x80399100u;
const u32 kImpulse = 0x80700000u, kSilence = 0x80700400u, kCollect = 0x80710000u;

// The aux bus stand-in: an impulse of 16384 on both sides in the first chunk, then silence.
int sChunk;
Acmd* sendPull(ALFilter*, s16*, s32 n, s32, Acmd* p) {
    u32 src = sChunk == 0 ? kImpulse : kSilence;
    aSetBuffer(p++, 0, u32(AL_AUX_L_OUT), 0, u32(n << 1));
    aLoadBuffer(p++, src);
    aSetBuffer(p++, 0, u32(AL_AUX_R_OUT), 0, u32(n << 1));
    aLoadBuffer(p++, src);
    return p;
}
s32 noParam(ALFilter*, s32, void*) { return 0; }

struct Section { s32 in, out, fb, ff, gain, rate, depth, lp; };

class Reverb : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        Port_AudioRspReset();
        sChunk = 0;
        PlantBE16(kImpulse, 16384);
    }
    ALFx* build(u32 length, std::vector<Section> sections) {
        start(1, 8, 22047);
        PlantBE32(kParams, u32(sections.size()));
        PlantBE32(kParams + 4, length);
        for (size_t s = 0; s < sections.size(); s++) {
            const s32* w = &sections[s].in;
            for (int k = 0; k < 8; k++) PlantBE32(kParams + 8 + 32 * u32(s) + 4 * k, u32(w[k]));
        }
        ALSynConfig* c = at<ALSynConfig>(kConfig);
        c->fxType = 6;
        c->params = GamePtr<s32>::fromAddr(kParams);
        ALFx* fx = at<ALFx>(kFx);
        RunOnGameStack([&] {
            alFilterNew(at<ALFilter>(kStub), sendPull, noParam, 6);
            alFxNew(fx, c, at<ALHeap>(kHeapRec));
            alFxParam(&fx->filter, AL_FILTER_SET_SOURCE, at<ALFilter>(kStub));
        });
        return fx;
    }
    // Runs one chunk; returns its commands after interpreting them, and keeps the wet output.
    std::vector<Acmd> chunk(ALFx* fx, std::vector<s16>* wet = nullptr) {
        Acmd* p = nullptr;
        RunOnGameStack([&] {
            s16 outp = 0;
            p = alFxPull(&fx->filter, &outp, 160, 0, at<Acmd>(kCmds));
        });
        std::vector<Acmd> cmds(at<Acmd>(kCmds), p);
        aSetBuffer(p++, 0, 0, u32(AL_AUX_L_OUT), 320);
        aSaveBuffer(p++, kCollect);
        runList(kCmds, u32(p - at<Acmd>(kCmds)));
        if (wet)
            for (u32 i = 0; i < 160; i++) wet->push_back(s16(Port_RdN64(at<u8>(kCollect + 2 * i), 2)));
        sChunk++;
        return cmds;
    }
};

int count(const std::vector<Acmd>& c, u32 op) {
    int n = 0;
    for (const Acmd& a : c) n += opOf(a) == op;
    return n;
}

TEST_F(Reverb, AnImpulseEchoesAtTheTaps) {
    // Output tap 480 behind the write position, feedback 0.5 into the tap 160 behind.
    ALFx* fx = build(4000, {{160, 480, 0x4000, 0, 0x7FFF, 0, 0, 0}});
    std::vector<s16> wet;
    for (int i = 0; i < 10; i++) chunk(fx, &wet);
    // The mono send is 16384 x 0.707 twice = 23170; each echo is that x 0.99997,
    // halved by the feedback each time round: at 480, 800 (480 + 320), 1120.
    struct Echo { size_t at; s16 level; };
    const Echo echoes[] = {{480, 23169}, {800, 11584}, {1120, 5791}, {1440, 2895}};
    for (const Echo& e : echoes) EXPECT_EQ(wet[e.at], e.level) << e.at;
    for (size_t i = 0; i < wet.size(); i++) {
        if (i != 480 && i != 800 && i != 1120 && i != 1440) {
            ASSERT_EQ(wet[i], 0) << i;
        }
    }
}

TEST_F(Reverb, TheWritePositionWrapsAtTheLinesEnd) {
    ALFx* fx = build(4000, {{160, 480, 0, 0, 0x7FFF, 0, 0, 0}});
    u32 base = fx->base.addr;
    for (int i = 0; i < 25; i++) chunk(fx);
    EXPECT_EQ(fx->input.addr, base + 8000) << "at the end, not past it";
    chunk(fx);
    EXPECT_EQ(fx->input.addr, base + 320);
    // An impulse still echoes once the line has wrapped.
    sChunk = 0;
    std::vector<s16> wet;
    for (int i = 0; i < 5; i++) chunk(fx, &wet);
    EXPECT_EQ(wet[480], 23169);
}

TEST_F(Reverb, LowPassCoefficients) {
    ALFx* fx = build(4000, {{160, 480, 0, 0, 0x7FFF, 0, 0, 0x2000}});
    ALLowPass* lp = fx->delay->lp;
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->fgain, 0x3000);
    const s16 want[8] = {4096, 1024, 256, 64, 16, 4, 1, 0};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(lp->fccoef[i], 0) << i;
        EXPECT_EQ(lp->fccoef[8 + i], want[i]) << i;
    }
    std::vector<s16> wet;
    for (int i = 0; i < 4; i++) chunk(fx, &wet);
    // y = 0.75 x + 0.25 y[-1] on the tap's impulse of 23170.
    EXPECT_EQ(wet[480], 17376);
    EXPECT_EQ(wet[481], 4343);
}

TEST_F(Reverb, ASectionFedByThePreviousOutputLoadsTheLineOnce) {
    ALFx* fx = build(4000, {{160, 480, 0, 0, 0x4000, 0, 0, 0}, {480, 800, 0, 0, 0x4000, 0, 0, 0}});
    std::vector<Acmd> c = chunk(fx);
    // Two loads of the send stand-in, two for section 0, one for section 1.
    EXPECT_EQ(count(c, A_LOADBUFF), 5);
}

TEST_F(Reverb, FeedForwardWithoutFiltersSavesTheOutputTapTwice) {
    ALFx* fx = build(4000, {{160, 480, 0, 0x1000, 0x4000, 0, 0, 0}});
    std::vector<Acmd> c = chunk(fx);
    std::vector<u32> saves;
    for (const Acmd& a : c)
        if (opOf(a) == A_SAVEBUFF) saves.push_back(a.w1);
    ASSERT_EQ(saves.size(), 3u);  // the send, then the tap after the mix and at the end
    EXPECT_EQ(saves[1], saves[2]);
}

TEST_F(Reverb, ChorusReadsAroundTheTap) {
    // A slow chorus: the echo moves by under a sample per chunk, so the
    // impulse still shows close to the tap.
    ALFx* fx = build(4000, {{0, 480, 0, 0, 0x7FFF, 500, 400, 0}});
    ALDelay* d = fx->delay;
    ASSERT_NE(d->rs, nullptr);
    EXPECT_FLOAT_EQ(d->rsinc, f32(0.5 * 2 / 22047));
    EXPECT_FLOAT_EQ(d->rsval, 1.0f);
    std::vector<s16> wet;
    for (int i = 0; i < 5; i++) chunk(fx, &wet);
    s32 peak = 0;
    size_t where = 0;
    for (size_t i = 0; i < wet.size(); i++)
        if (std::abs(wet[i]) > peak) { peak = std::abs(wet[i]); where = i; }
    EXPECT_NEAR(double(where), 480.0, 4.0);
    EXPECT_GT(peak, 10000);
}

// Parameter sets from the cart, good and bad: a set that does not fit its
// line builds no reverb (one line in the log), and whatever the set, a chunk
// writes nothing past what the reverb took from the heap.
TEST_F(Reverb, ASetThatDoesNotFitItsLineBuildsNoReverbAndWritesNothingOutsideIt) {
    struct Case {
        u32 length;
        std::vector<Section> sections;
        bool built;
        bool logged;
    } cases[] = {
        {0, {}, false, false},                                         // no reverb in the cart
        {159, {{0, 100, 0, 0, 0x7FFF, 0, 0, 0}}, false, true},         // one sample short of a chunk
        {160, {{0, 100, 0, 0, 0x7FFF, 0, 0, 0}}, true, false},         // a chunk exactly
        {4000, {{160, 4000, 0, 0, 0x7FFF, 0, 0, 0}}, false, true},     // a tap at the line's length
        {4000, {{160, 3999, 0x4000, 0, 0x7FFF, 0, 0, 0}}, true, false},  // the last tap inside
        {4000, {{-1, 480, 0, 0, 0x7FFF, 0, 0, 0}}, false, true},       // a tap before the write position
        {0, {{0, 0, 0, 0, 0x7FFF, 0, 0, 0}}, false, true},             // sections without a line
        {4000, {{0, 480, 0, 0, 0x7FFF, 500, 0x7FFFFFFF, 0}}, true, false},  // a chorus as deep as a word holds
    };
    for (const Case& c : cases) {
        LogCapture log;
        ALFx* fx = build(c.length, c.sections);
        std::string text = log.text();
        EXPECT_EQ(fx->section_count != 0, c.built) << c.length;
        EXPECT_EQ(CountOf(text, "audio: the reverb's parameters at 80399800"), c.logged ? 1u : 0u) << text;
        // Everything past the reverb's own heap blocks must stay as planted.
        u32 top = at<ALHeap>(kHeapRec)->cur.addr;
        for (u32 i = 0; i < 4096; i += 4) PlantBE32(top + i, 0xA5A5A5A5u);
        std::vector<s16> wet;
        for (int i = 0; i < 30; i++) chunk(fx, &wet);
        u32 changed = 0;
        for (u32 i = 0; i < 4096; i++) changed += Port_RdN64(at<u8>(top + i), 1) != 0xA5;
        EXPECT_EQ(changed, 0u) << c.length;
        if (!c.built) {
            for (size_t i = 0; i < wet.size(); i++) ASSERT_EQ(wet[i], 0) << c.length << " at " << i;
        }
    }
}

TEST_F(Reverb, ATapMovedPastTheLineWritesNothingOutsideIt) {
    ALFx* fx = build(4000, {{160, 480, 0x4000, 0x1000, 0x7FFF, 0, 0, 0}});
    s32 far = 8000 * 8;  // eight lines behind: one wrap cannot bring it in
    RunOnGameStack([&] {
        alFxParamHdl(fx, 2, &far);  // section 0's input tap
        alFxParamHdl(fx, 3, &far);  // and its output tap
    });
    u32 top = at<ALHeap>(kHeapRec)->cur.addr;
    // Where the taps point once brought up by one line: 2 x (far - 4000)
    // bytes behind the write position, which moves 320 bytes a chunk.
    u32 below = fx->base.addr - 2 * u32(far - 4000);
    const u32 span = 31 * 320;
    for (u32 i = 0; i < 4096; i += 4) PlantBE32(top + i, 0xA5A5A5A5u);
    for (u32 i = 0; i < span; i += 4) PlantBE32(below + i, 0xA5A5A5A5u);
    for (int i = 0; i < 30; i++) chunk(fx);
    u32 changed = 0;
    for (u32 i = 0; i < 4096; i++) changed += Port_RdN64(at<u8>(top + i), 1) != 0xA5;
    for (u32 i = 0; i < span; i++) changed += Port_RdN64(at<u8>(below + i), 1) != 0xA5;
    EXPECT_EQ(changed, 0u);
}

}  // namespace
