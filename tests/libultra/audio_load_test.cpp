#include <gtest/gtest.h>

#include <vector>

#include "tests/libultra/synth_fixture.h"
#include "tests/port/audio_list.h"

using namespace synthfx;

namespace {

const u32 kFilter = 0x80399000u, kWave = kData, kBook = kData + 0x100, kLoopRec = kData + 0x200;
const u32 kCollect = 0x80700000u;

class LoadFilter : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        Port_AudioRspReset();
        start(1, 8, 22047);  // a heap and tables; the filter below is the test's own
        f = at<ALLoadFilter>(kFilter);
        RunOnGameStack([&] { alLoadNew(f, dmaNew, at<ALHeap>(kHeapRec)); });
        // A zero book of order 2 with one predictor: outputs are the residuals.
        ALADPCMBook* b = at<ALADPCMBook>(kBook);
        b->order = 2;
        b->npredictors = 1;
    }
    void setWave(u8 type, u32 base, s32 len, u32 loop) {
        ALWaveTable* w = at<ALWaveTable>(kWave);
        w->base = base;
        w->len = len;
        w->type = type;
        w->loop = GamePtr<void>::fromAddr(loop);
        w->book = at<ALADPCMBook>(kBook);
        RunOnGameStack([&] {
            alLoadParam(&f->filter, AL_FILTER_SET_WAVETABLE, w);
            alLoadParam(&f->filter, AL_FILTER_RESET, nullptr);
        });
    }
    // One pull of n samples; returns the commands and where the data starts.
    std::vector<Acmd> pull(s32 n, s16* where) {
        s16 outp = AL_DECODER_OUT;
        Acmd* end = nullptr;
        RunOnGameStack([&] { end = f->filter.handler(&f->filter, &outp, n, 0, at<Acmd>(kCmds)); });
        *where = outp;
        return std::vector<Acmd>(at<Acmd>(kCmds), end);
    }
    // Pulls n samples and appends what the interpreter made of them to `got`.
    void play(s32 n, std::vector<s16>& got) {
        s16 outp = AL_DECODER_OUT;
        Acmd* p = nullptr;
        RunOnGameStack([&] {
            p = f->filter.handler(&f->filter, &outp, n, 0, at<Acmd>(kCmds));
            aDMEMMove(p++, u32(outp), 0x800, u32(n << 1));
            aSetBuffer(p++, 0, 0, 0x800, u32(n << 1));
            aSaveBuffer(p++, kCollect);
        });
        runList(kCmds, u32(p - at<Acmd>(kCmds)));
        for (s32 i = 0; i < n; i++) got.push_back(s16(Port_RdN64(at<u8>(kCollect + 2 * u32(i)), 2)));
    }
    ALLoadFilter* f = nullptr;
};

// ADPCM with the zero book: sample i is ((i % 16) - 8) << scale, scale = frame % 12.
s16 patternSample(u32 i) { return s16(s32((i % 16)) - 8) * (1 << ((i / 16) % 12)); }

void plantPattern(u32 base, u32 frames) {
    for (u32 fr = 0; fr < frames; fr++) {
        u8 b[9];
        b[0] = u8(((fr % 12) << 4));
        for (int j = 0; j < 8; j++) {
            u32 hi = (2 * j) ^ 8, lo = (2 * j + 1) ^ 8;  // nibble n gives n - 8 after the sign
            b[1 + j] = u8((hi << 4) | lo);
        }
        PlantBEBytes(base + 9 * fr, b, 9);
    }
}

TEST_F(LoadFilter, AdpcmLengthIsCutToWholeFrames) {
    setWave(AL_ADPCM_WAVE, kSamples, 100, 0);
    EXPECT_EQ(at<ALWaveTable>(kWave)->len, 99);
    EXPECT_EQ(f->bookSize, 32);
    EXPECT_EQ(f->loop.count, 0u);
}

TEST_F(LoadFilter, AdpcmPullsDecodeWholeFrames) {
    setWave(AL_ADPCM_WAVE, kSamples, 9 * 40, 0);
    s16 where;
    std::vector<Acmd> c = pull(160, &where);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].w0, (u32(A_LOADADPCM) << 24) | 32);
    EXPECT_EQ(c[0].w1, kBook + 8 - 0x80000000u);
    EXPECT_EQ(c[1].w1 & 0xFFFF, 96u);  // 90 bytes, whole 8-byte words plus one
    EXPECT_EQ(c[2].w1, kSamples);
    EXPECT_EQ(c[3].w1, (0x140u << 16) | 320);  // 10 frames, 160 samples
    EXPECT_EQ(c[4].w0 >> 16 & 0xFF, u32(A_INIT));
    EXPECT_EQ(where, 0x140 + 32) << "past the 16 history samples";
    EXPECT_EQ(f->memin, s32(kSamples + 90));

    // Half way into a frame: lastsam 5 needs 149 more samples, 10 frames, and
    // the data starts 10 bytes in (11 samples of the last frame were left).
    f->lastsam = 5;
    c = pull(160, &where);
    EXPECT_EQ(c[1].w1 & 0xFFFF, 96u);
    EXPECT_EQ(c[3].w1 & 0xFFFF, 320u);
    EXPECT_EQ(c[4].w0 >> 16 & 0xFF, 0u) << "continues from the state";
    EXPECT_EQ(where, 0x140 + 10);
    EXPECT_EQ(f->lastsam, 5);
}

TEST_F(LoadFilter, AdpcmPlaysItsSamplesThenSilence) {
    plantPattern(kSamples, 11);
    setWave(AL_ADPCM_WAVE, kSamples, 100, 0);  // 99 bytes: 11 frames, 176 samples
    std::vector<s16> got;
    play(160, got);
    play(160, got);
    play(160, got);
    for (u32 i = 0; i < 176; i++) ASSERT_EQ(got[i], patternSample(i)) << i;
    for (u32 i = 176; i < got.size(); i++) ASSERT_EQ(got[i], 0) << i;
}

TEST_F(LoadFilter, AdpcmLoopWrapsItsCountThenPlaysToTheEnd) {
    const u32 frames = 400;  // 6400 samples
    plantPattern(kSamples, frames);
    ALADPCMloop* l = at<ALADPCMloop>(kLoopRec);
    l->start = 1000;
    l->end = 5000;
    l->count = 2;
    // The loop state: the decoded frame that holds the loop start.
    for (u32 i = 0; i < 16; i++) Port_Wr16(&l->state[i], u16(patternSample(992 + i)));
    setWave(AL_ADPCM_WAVE, kSamples, s32(9 * frames), kLoopRec);
    std::vector<s16> got;
    while (got.size() < 5000 + 4000 + 5400 + 640) play(160, got);
    std::vector<s16> want;
    for (u32 i = 0; i < 5000; i++) want.push_back(patternSample(i));
    for (int w = 0; w < 2; w++)
        for (u32 i = 1000; i < (w == 0 ? 5000u : 6400u); i++) want.push_back(patternSample(i));
    while (want.size() < got.size()) want.push_back(0);
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(f->loop.count, 0u);
}

TEST_F(LoadFilter, RawLoopFromAnUnalignedBase) {
    // Raw samples i = i, big-endian, at a base 2 bytes past an 8-byte boundary.
    const u32 base = kSamples + 2, n = 600;
    for (u32 i = 0; i < n; i++) PlantBE16(base + 2 * i, u16(i));
    ALRawLoop* l = at<ALRawLoop>(kLoopRec);
    l->start = 100;
    l->end = 450;
    l->count = 1;
    setWave(AL_RAW16_WAVE, base, s32(2 * n), kLoopRec);
    s16 where;
    std::vector<Acmd> c = pull(160, &where);
    EXPECT_EQ(c[1].w1, kSamples) << "loaded from the 8-aligned address below";
    EXPECT_EQ(where, 0x140 + 2) << "the output address moves by the difference";

    setWave(AL_RAW16_WAVE, base, s32(2 * n), kLoopRec);
    std::vector<s16> got;
    while (got.size() < 450 + 500 + 200) play(160, got);
    std::vector<s16> want;
    for (u32 i = 0; i < 450; i++) want.push_back(s16(i));
    for (u32 i = 100; i < n; i++) want.push_back(s16(i));
    while (want.size() < got.size()) want.push_back(0);
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << i;
}

TEST_F(LoadFilter, RawLoopForeverWrapsWithinOnePull) {
    const u32 base = kSamples, n = 64;
    for (u32 i = 0; i < n; i++) PlantBE16(base + 2 * i, u16(1000 + i));
    ALRawLoop* l = at<ALRawLoop>(kLoopRec);
    l->start = 4;
    l->end = 44;  // 40-sample body: several wraps per pull
    l->count = 0xFFFFFFFFu;
    setWave(AL_RAW16_WAVE, base, s32(2 * n), kLoopRec);
    std::vector<s16> got;
    play(160, got);
    play(160, got);
    for (size_t i = 0; i < got.size(); i++) {
        u32 want = i < 44 ? u32(i) : 4 + u32(i - 44) % 40;
        ASSERT_EQ(got[i], s16(1000 + want)) << i;
    }
    EXPECT_EQ(f->loop.count, 0xFFFFFFFFu) << "forever stays forever";
}

}  // namespace
