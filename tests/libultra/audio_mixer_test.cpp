/*
 * Tests two later stages of a voice's filter chain, the resampler and the envelope mixer, mostly
 * apart from the loader. A stub source takes the place of the stage before: it notes how many
 * samples it was asked for and adds no commands, so the list a test reads holds only the stage's
 * own. Mixer updates are queued with absolute sample times, and one that falls inside a pull
 * splits it. The last test joins loader, resampler and mixer in a real voice and checks that start
 * and stop reach them all.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/libultra/synth_fixture.h"

using namespace synthfx;

namespace {

// A source that only records what it was asked for.
std::vector<s32> sAsked;
Acmd* stubPull(ALFilter* f, s16* outp, s32 count, s32 sampleOffset, Acmd* p) {
    (void)f; (void)outp; (void)sampleOffset;
    sAsked.push_back(count);
    return p;
}
s32 stubParam(ALFilter*, s32, void*) { return 0; }

const u32 kStub = 0x80399000u, kRes = 0x80399100u, kEnv = 0x80399200u;

class Mixer : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        start(1, 16, 22047);
        sAsked.clear();
        RunOnGameStack([&] { alFilterNew(at<ALFilter>(kStub), stubPull, stubParam, 0); });
    }
};

// Builds a fresh resampler and pulls 160 samples three times, since the fraction of a sample left
// over carries from pull to pull. Each pull writes over the commands of the one before, so the
// pitch returned, the low half of the second command, is the third pull's.
f32 ratioPitch(f32 ratio, std::vector<s32>* asked, f32* delta) {
    ALResampler* r = at<ALResampler>(kRes);
    Acmd* c = at<Acmd>(kCmds);
    RunOnGameStack([&] {
        alResampleNew(r, at<ALHeap>(kHeapRec));
        alResampleParam(&r->filter, AL_FILTER_SET_SOURCE, at<ALFilter>(kStub));
        u32 bits;
        memcpy(&bits, &ratio, 4);
        alResampleParam(&r->filter, AL_FILTER_SET_PITCH, alParamWord(bits));
        sAsked.clear();
        for (int i = 0; i < 3; i++) {
            s16 outp = 0;
            alResamplePull(&r->filter, &outp, 160, 0, c);
        }
    });
    *asked = sAsked;
    *delta = r->delta;
    return f32(c[1].w0 & 0xFFFF);
}

TEST_F(Mixer, ResamplerRatios) {
    struct Case { f32 ratio; u32 pitch; std::vector<s32> asked; f32 delta; };
    // Pitch is the ratio x 32768, cut to an integer and capped, so 2.5 becomes 65534. One pull
    // then needs 160 x 65534 / 32768 = 319.99 samples: 319 are asked for and 0.99 is kept. The
    // next total is 320.98, so 320 are asked for, and the third pull leaves 0.9707.
    const Case cases[] = {
        {2.5f, 65534, {319, 320, 320}, 0.970703125f},
        {1.0f, 0x8000, {160, 160, 160}, 0.0f},
        {1.5f, 49152, {240, 240, 240}, 0.0f},
        {1.1f, 36044, {175, 176, 176}, 0.98828125f},
    };
    for (const Case& c : cases) {
        std::vector<s32> asked;
        f32 delta;
        f32 pitch = ratioPitch(c.ratio, &asked, &delta);
        EXPECT_EQ(u32(pitch), c.pitch) << c.ratio;
        EXPECT_EQ(asked, c.asked) << c.ratio;
        EXPECT_FLOAT_EQ(delta, c.delta) << c.ratio;
    }
    // The record still holds the last case, 1.1: 36044.8 was cut to 36044, and the ratio was
    // replaced by what that pitch amounts to.
    EXPECT_EQ(at<ALResampler>(kRes)->ratio, 36044.0f / 32768.0f) << "stored back";
}

TEST_F(Mixer, UnityPitchMovesTheSourceDataWithoutResampling) {
    ALResampler* r = at<ALResampler>(kRes);
    Acmd* c = at<Acmd>(kCmds);
    Acmd* end = nullptr;
    RunOnGameStack([&] {
        alResampleNew(r, at<ALHeap>(kHeapRec));
        alResampleParam(&r->filter, AL_FILTER_SET_SOURCE, at<ALFilter>(kStub));
        alResampleParam(&r->filter, AL_FILTER_SET_UNITY_PITCH, nullptr);
        s16 outp = 0x20;
        end = alResamplePull(&r->filter, &outp, 100, 0, c);
    });
    ASSERT_EQ(end - c, 1);
    // Moves from 0x140 to the caller's 0x20, 100 samples as 200 bytes.
    EXPECT_EQ(c[0].w0, (u32(A_DMEMMOVE) << 24) | 0x140);
    EXPECT_EQ(c[0].w1, (0x20u << 16) | 200);
    EXPECT_EQ(sAsked, std::vector<s32>{100});
}

TEST_F(Mixer, RampArithmetic) {
    struct Rate { f64 vol, tgt; s32 count; s16 ratm; u16 ratl; };
    // A rate is a whole part and a fraction of 65536, applied once per 8 samples: 1 and 495 make
    // about 1.00755. A count of 0 gives the highest rate when the target is at or above the
    // volume, and 0 when it is below.
    const Rate rates[] = {
        {1000, 2000, 800, 1, 495},
        {1000, 1000, 800, 1, 39},
        {1000, 2000, 0, 0x7FFF, 0xFFFF},
        {1000, 1000, 0, 0x7FFF, 0xFFFF},
        {1000, 999, 0, 0, 0},
    };
    for (const Rate& r : rates) {
        u16 ratl = 1;
        s16 ratm = _getRate(r.vol, r.tgt, r.count, &ratl);
        EXPECT_EQ(ratm, r.ratm) << r.vol << " " << r.tgt << " " << r.count;
        EXPECT_EQ(ratl, r.ratl) << r.vol << " " << r.tgt << " " << r.count;
    }
    EXPECT_EQ(_getVol(1000, 7, 2, 0), 1000.0f) << "under one step of 8 samples";
    EXPECT_EQ(_getVol(1000, 16, 2, 0), 4000.0f);
    EXPECT_EQ(_getVol(1000, 23, 1, 32768), 2250.0f);  // 1.5^2
    // One step per whole 8 samples: 8 to 15 samples are one step, on each side
    // of both bounds.
    struct {
        s32 samples;
        f32 vol;
    } steps[] = {{7, 1000}, {8, 2000}, {15, 2000}, {16, 4000}, {24, 8000}, {31, 8000}, {32, 16000}};
    for (auto& c : steps) EXPECT_EQ(_getVol(1000, c.samples, 2, 0), c.vol) << c.samples << " samples";
}

// An envelope mixer playing (motion 1, settled) with updates queued at given times.
struct EnvRun {
    std::vector<Acmd> cmds;
};

ALEnvMixer* playingMixer() {
    ALEnvMixer* e = at<ALEnvMixer>(kEnv);
    RunOnGameStack([&] {
        alEnvmixerNew(e, at<ALHeap>(kHeapRec));
        alEnvmixerParam(&e->filter, AL_FILTER_SET_SOURCE, at<ALFilter>(kStub));
    });
    // Set by hand, as if a start had already been handled: with first at 0 the pull sends no
    // A_INIT, and with each volume equal to its target there is nothing to ramp.
    e->motion = 1;
    e->first = 0;
    e->volume = 0x4000;
    e->pan = 64;
    e->cvolL = e->ltgt = 100;
    e->cvolR = e->rtgt = 100;
    return e;
}

void queue(ALEnvMixer* e, s16 type, s32 delta, u32 data, u32 more) {
    RunOnGameStack([&] {
        ALParam* u = __allocParam();
        // An absolute sample time, on the same scale as the offset given to pullMixer: 1040
        // against an offset of 1000 falls 40 samples into the chunk.
        u->delta = delta;
        u->type = type;
        u->data = data;
        u->moredata = more;
        alEnvmixerParam(&e->filter, AL_FILTER_ADD_UPDATE, u);
    });
}

std::vector<Acmd> pullMixer(ALEnvMixer* e, s32 offset) {
    Acmd* end = nullptr;
    RunOnGameStack([&] {
        s16 outp = 0;
        end = alEnvmixerPull(&e->filter, &outp, 160, offset, at<Acmd>(kCmds));
    });
    return std::vector<Acmd>(at<Acmd>(kCmds), end);
}

TEST_F(Mixer, AnUpdateInsideAChunkSplitsIt) {
    ALEnvMixer* e = playingMixer();
    queue(e, AL_FILTER_SET_VOLUME, 1000 + 40, 0x7FFF, 320);
    std::vector<Acmd> c = pullMixer(e, 1000);
    ASSERT_EQ(c.size(), 3u + 8u);
    // 40 samples with the old settings, no init.
    EXPECT_EQ(c[0].w1, (0x440u << 16) | 80);
    EXPECT_EQ(c[1].w0 & 0xFFFF, 0x580u);
    EXPECT_EQ(c[1].w1, (0x6C0u << 16) | 0x800);
    EXPECT_EQ(c[2].w0, (u32(A_ENVMIXER) << 24) | (A_AUX << 16));
    // Then 120 samples 80 bytes further, with fresh volumes and rates.
    EXPECT_EQ(c[3].w0 & 0xFFFF, 80u) << "input after the first sub-frame's";
    EXPECT_EQ(c[3].w1, ((0x440u + 80) << 16) | 240);
    EXPECT_EQ(c[4].w0 & 0xFFFF, 0x580u + 80);
    EXPECT_EQ(c[4].w1, ((0x6C0u + 80) << 16) | (0x800 + 80));
    for (int i = 5; i < 10; i++) EXPECT_EQ(c[i].w0 >> 24, u32(A_SETVOL)) << i;
    // No ramp was under way: the ramp starts from the old settings' level,
    // volume 0x4000 x pan[64] (16512) >> 15 = 8256.
    EXPECT_EQ(c[5].w0, (u32(A_SETVOL) << 24) | ((A_LEFT | A_VOL) << 16) | 8256);
    // Target: volume 0x7FFF squared is 32766, times pan[64] >> 15.
    s16 tgtL = s16((32766 * panEntry(64)) >> 15);
    EXPECT_EQ(c[7].w0 & 0xFFFF, u32(u16(tgtL)));
    EXPECT_EQ(c[10].w0, (u32(A_ENVMIXER) << 24) | ((A_INIT | A_AUX) << 16));
    // 120 samples of the new 320-sample ramp are done, and the next pull carries on from there.
    EXPECT_EQ(e->delta, 120);
    EXPECT_EQ(e->segEnd, 320);
    EXPECT_EQ(e->ctrlList.addr, 0u);
    EXPECT_EQ(e->ctrlTail.addr, 0u);
}

TEST_F(Mixer, UpdatesAtTheSameTimeMakeNoEmptySubFrame) {
    ALEnvMixer* e = playingMixer();
    queue(e, AL_FILTER_SET_PAN, 1040, 10, 0);
    queue(e, AL_FILTER_SET_FXAMT, 1040, 20, 0);
    queue(e, AL_FILTER_SET_VOLUME, 1200, 0x100, 0);  // next chunk: stays queued
    std::vector<Acmd> c = pullMixer(e, 1000);
    int mixers = 0;
    for (const Acmd& a : c) mixers += (a.w0 >> 24) == A_ENVMIXER;
    // One covers the 40 samples before 1040 and one the 120 after; an empty sub-frame between the
    // two updates would make it three.
    EXPECT_EQ(mixers, 2);
    EXPECT_EQ(e->pan, 10);
    EXPECT_EQ(e->dryamt, panEntry(20));
    // Dry and wet read the same table from opposite ends: 127 - 20 = 107.
    EXPECT_EQ(e->wetamt, panEntry(107));
    ASSERT_NE(e->ctrlList.addr, 0u);
    EXPECT_EQ(e->ctrlList->delta, 1200);
}

TEST_F(Mixer, StopAndStartTravelDownTheChain) {
    // A whole voice: loader, resampler, envelope mixer.
    ALSynth* d = alGlobals.get() ? &alGlobals->drvr : nullptr;
    ASSERT_NE(d, nullptr);
    ALVoice* v = at<ALVoice>(0x80399400u);
    ALWaveTable* w = at<ALWaveTable>(kData);
    w->base = kSamples;
    w->len = 2000;
    w->type = AL_RAW16_WAVE;
    RunOnGameStack([&] {
        ALVoiceConfig vc{1, 0, 1, 0};
        alSynAllocVoice(d, v, &vc);
        alSynStartVoice(d, v, w);
    });
    PVoice* pv = v->pvoice;
    RunOnGameStack([&] {
        s16 outp = 0;
        // The start is only queued until this pull, which carries it out and passes it on to the
        // resampler and the loader.
        alEnvmixerPull(&pv->envmixer.filter, &outp, 160, 0, at<Acmd>(kCmds));
    });
    EXPECT_EQ(pv->envmixer.motion, 1);
    EXPECT_EQ(pv->resampler.motion, 1);
    EXPECT_EQ(pv->resampler.upitch, 1);
    EXPECT_EQ(pv->decoder.table.get(), w);
    EXPECT_EQ(pv->decoder.memin, s32(kSamples + 320));
    RunOnGameStack([&] {
        alSynStopVoice(d, v);
        s16 outp = 0;
        alEnvmixerPull(&pv->envmixer.filter, &outp, 160, 160, at<Acmd>(kCmds));
    });
    EXPECT_EQ(pv->envmixer.motion, 0);
    EXPECT_EQ(pv->resampler.motion, 0);
    // The stop clears unity pitch as well, so a later start has to set it again.
    EXPECT_EQ(pv->resampler.upitch, 0);
    EXPECT_EQ(pv->decoder.memin, s32(kSamples)) << "reset rewinds the sample";
}

}  // namespace
