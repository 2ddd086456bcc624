#include "port/src/audio_rsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/port/audio_list.h"
#include "tools/mkcart/adpcm.h"

namespace {

enum : u32 { kInit = 1, kLoop = 2, kLeft = 2, kVol = 4, kAux = 8 };

class AudioRsp : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        Port_AudioRspReset();
    }
    AudioList list;
};

u8* at(u32 addr) { return reinterpret_cast<u8*>(uintptr_t(addr)); }
s16 stateSample(u32 addr, int i) {
    s16 v;
    memcpy(&v, at(addr + 2 * i), 2);
    return v;
}

// --- The list itself ---------------------------------------------------------

TEST_F(AudioRsp, ListLengthCountsWholeCommandsOnly) {
    for (int i = 0; i < 16; i++) setDmemSample(0x100 + 2 * i, 77);
    // Two clears, but the list is 12 bytes long: only the first runs.
    list.cmd(2, 0, 0x100, 16).cmd(2, 0, 0x110, 16);
    list.words.pop_back();
    list.run();
    EXPECT_EQ(dmemSample(0x100), 0);
    EXPECT_EQ(dmemSample(0x10E), 0);
    EXPECT_EQ(dmemSample(0x110), 77);
}

TEST_F(AudioRsp, NoOpsUnknownOpcodesAndBit31) {
    setDmemSample(0x200, 5);
    setDmemSample(0x210, 6);
    testing::internal::CaptureStderr();
    list.cmd(0, 0xFF, 0xFFFF, 0xFFFFFFFF).cmd(7, 0xFF, 0x200, 0xFFFFFFFF);
    list.cmd(16, 0, 0, 0);
    list.words.push_back(0x82000200u);  // clear with bit 31 set
    list.words.push_back(16);
    list.run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio: unknown command 16"), std::string::npos);
    EXPECT_EQ(dmemSample(0x200), 0);
    EXPECT_EQ(dmemSample(0x210), 6);
}

// A garbage list repeats its unknown commands: each opcode is logged once for
// the run, in this task and the next.
TEST_F(AudioRsp, EachUnknownOpcodeIsLoggedOnce) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) list.cmd(16, 0, 0, 0).cmd(127, 0, 0, 0).cmd(16, 0, 0, 0);
    list.run();
    list.run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "audio: unknown command 16\n"), 1u) << err;
    EXPECT_EQ(CountOf(err, "audio: unknown command 127\n"), 1u) << err;
    EXPECT_EQ(CountOf(err, "audio: unknown command"), 2u) << err;
}

TEST_F(AudioRsp, AddressesOutsideGameMemoryAreReportedAtMostEightTimes) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 9; i++) list.cmd(15, 0, 0, 0x00900000u + 0x100 * i);  // loop states beyond RAM
    list.run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Port_AudioReports(), 9);
    EXPECT_NE(err.find("audio: ADPCM loop state at 80900700 (32 bytes) is outside the game's memory"),
              std::string::npos);
    EXPECT_EQ(err.find("80900800"), std::string::npos) << "the ninth is not logged";

    // A list outside game memory runs nothing.
    Port_AudioRspReset();
    setDmemSample(0x300, 9);
    list.base = 0x80300000u;
    list.cmd(2, 0, 0x300, 16);
    for (u32 i = 0; i < 2; i++) Port_Wr32(at(0x8080FFF8u + 4 * i), list.words[i]);
    OSTask t{};
    t.data_ptr = 0x8080FFF8u;
    t.data_size = 16;  // runs past the end of RAM
    Port_AudioRunTask(&t);
    EXPECT_EQ(dmemSample(0x300), 9);
    EXPECT_EQ(Port_AudioReports(), 1);
}

// --- Buffer moves ------------------------------------------------------------

TEST_F(AudioRsp, LoadAndSaveKeepConsoleByteOrderAndStopAtTheEndOfDmem) {
    u8 src[64];
    for (int i = 0; i < 64; i++) src[i] = u8(i + 1);
    PlantBEBytes(0x80400000u, src, 64);
    setDmemSample(0x000, 1234);
    list.setBuffer(0xFF0, 0, 64).cmd(4, 0, 0, 0x00400000u).run();
    EXPECT_EQ(u16(dmemSample(0xFF0)), 0x0102);
    EXPECT_EQ(u16(dmemSample(0xFFE)), 0x0F10);
    EXPECT_EQ(dmemSample(0x000), 1234) << "the copy must not wrap";

    // Save: 16 bytes of DMEM out, low address bits ignored, bytes marked console order.
    list.setBuffer(0, 0xFF0, 16).cmd(6, 0, 0, 0x00400107u).run();
    EXPECT_EQ(Port_Rd16(at(0x80400100u)), 0x0102);
    EXPECT_EQ(Port_Rd16(at(0x8040010Eu)), 0x0F10);
}

TEST_F(AudioRsp, DmemMoveClearAndInterleave) {
    for (int i = 0; i < 8; i++) setDmemSample(0x100 + 2 * i, s16(i + 1));
    // Forward overlapping move by 4 bytes repeats the leading pair.
    list.cmd(10, 0, 0x100, (0x104 << 16) | 8).run();
    const s16 moved[8] = {1, 2, 1, 2, 1, 2, 1, 2};
    for (int i = 0; i < 8; i++) EXPECT_EQ(dmemSample(0x100 + 2 * i), moved[i]) << i;

    // A clear of 1 byte clears 16.
    for (int i = 0; i < 12; i++) setDmemSample(0x200 + 2 * i, 3);
    list.cmd(2, 0, 0x200, 1).run();
    EXPECT_EQ(dmemSample(0x20E), 0);
    EXPECT_EQ(dmemSample(0x210), 3);

    for (int i = 0; i < 8; i++) {
        setDmemSample(0x400 + 2 * i, s16(10 + i));
        setDmemSample(0x500 + 2 * i, s16(-10 - i));
    }
    list.setBuffer(0, 0x600, 16).cmd(13, 0, 0, (0x400 << 16) | 0x500).run();
    const s16 inter[4] = {10, -10, 11, -11};
    for (int i = 0; i < 4; i++) EXPECT_EQ(dmemSample(0x600 + 2 * i), inter[i]);
}

TEST_F(AudioRsp, MixerSaturatesAndNegates) {
    struct Case { s16 out, in; u16 gain; s16 want; };
    const Case cases[] = {
        {32767, 32767, 0x7FFF, 32767},   // saturates
        {-32768, -32767, 0x7FFF, -32768},
        {100, 1000, 0x8000, -900},       // -32768 as s16: adds the negated input
        {100, 1000, 0x4000, 600},
        {0, -3, 0x4000, -2},             // arithmetic shift rounds down
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 16; i++) {
            setDmemSample(0x100 + 2 * i, c.in);
            setDmemSample(0x200 + 2 * i, c.out);
        }
        list.setBuffer(0, 0, 32).cmd(12, 0, c.gain, (0x100 << 16) | 0x200).run();
        EXPECT_EQ(dmemSample(0x200), c.want) << c.out << " " << c.in << " " << c.gain;
        EXPECT_EQ(dmemSample(0x21E), c.want);
    }
}

// --- Resampler ---------------------------------------------------------------

TEST_F(AudioRsp, ResampleAtUnityPitchUsesRowZero) {
    for (int i = 0; i < 64; i++) setDmemSample(0x160 + 2 * i, 1000);
    u32 state = 0x80410000u;
    list.setBuffer(0x160, 0x300, 32).cmd(5, kInit, 0x8000, state & 0x1FFFFFFF).run();
    // Row 0 over (0, 0, 0, 0), (0, 0, 0, 1000) ... : 3129, 26285, 3398, -33.
    const s16 want[6] = {0, -2, 102, 904, 1000, 1000};
    for (int i = 0; i < 6; i++) EXPECT_EQ(dmemSample(0x300 + 2 * i), want[i]) << i;
    EXPECT_EQ(dmemSample(0x31E), 1000);
    // Sixteen outputs step exactly sixteen inputs: the state holds inputs 12..15
    // (the four before the input are zeroed), phase 0.
    for (int i = 0; i < 4; i++) EXPECT_EQ(stateSample(state, i), 1000);
    EXPECT_EQ(stateSample(state, 4), 0);
    EXPECT_EQ(dmemSample(0x158), 0);
}

TEST_F(AudioRsp, ResampleContinuesFromItsState) {
    // A ramp input shows which inputs were read.
    for (int i = 0; i < 64; i++) setDmemSample(0x160 + 2 * i, s16(100 * i));
    u32 state = 0x80410000u;
    // One run of 16 outputs at pitch 1.5 ...
    list.setBuffer(0x160, 0x340, 32).cmd(5, kInit, 0xC000, state).run();
    // ... equals 8 outputs, then 8 more continued from the saved inputs and phase:
    // 8 outputs at 1.5 advance 12 inputs.
    list.setBuffer(0x160, 0x300, 16).cmd(5, kInit, 0xC000, state).run();
    u16 phase;
    memcpy(&phase, at(state + 8), 2);
    EXPECT_EQ(phase, 0);
    EXPECT_EQ(stateSample(state, 0), 800);  // input 8: 12 steps from 4 before the start
    list.setBuffer(0x160 + 24, 0x320, 16).cmd(5, 0, 0xC000, state).run();
    for (int i = 0; i < 8; i++) EXPECT_EQ(dmemSample(0x320 + 2 * i), dmemSample(0x340 + 16 + 2 * i)) << i;
}

// --- ADPCM -------------------------------------------------------------------

// The reference decoder and the encoder live with the cart builder, which
// encodes the synthetic cart's ADPCM waves with them.
using RefDecoder = AdpcmRefDecoder;
void encode(const s16* pcm, int frames, const s16* book, u8* outBytes) { Adpcm_Encode(pcm, frames, book, outBytes); }

TEST_F(AudioRsp, AdpcmSineDecodesBitExactly) {
    // One predictor of order 2 that follows a sine: x[n] = 2cos(w) x[n-1] - x[n-2].
    const double w = 2 * M_PI / 40;
    s16 book[16] = {};
    // Row A weighs p2, row B p1, unrolled over eight outputs.
    double c1 = 2 * std::cos(w), c2 = -1;
    double pa[8], pb[8];
    // x[i] = pa[i] * p2 + pb[i] * p1, derived by running the recurrence.
    double xm2_a = 1, xm1_a = 0, xm2_b = 0, xm1_b = 1;
    for (int i = 0; i < 8; i++) {
        double xa = c1 * xm1_a + c2 * xm2_a, xb = c1 * xm1_b + c2 * xm2_b;
        pa[i] = xa; pb[i] = xb;
        xm2_a = xm1_a; xm1_a = xa; xm2_b = xm1_b; xm1_b = xb;
    }
    for (int i = 0; i < 8; i++) {
        book[i] = s16(std::lround(pa[i] * 2048));
        book[8 + i] = s16(std::lround(pb[i] * 2048));
    }
    const int frames = 8;
    s16 pcm[16 * frames];
    for (int i = 0; i < 16 * frames; i++) pcm[i] = s16(std::lround(12000 * std::sin(w * i)));
    u8 bytes[9 * frames];
    encode(pcm, frames, book, bytes);

    s16 want[16 * frames];
    RefDecoder ref;
    for (int f = 0; f < frames; f++) ref.frame(bytes + 9 * f, book, want + 16 * f);
    // The encoder is good: the decode follows the sine closely.
    for (int i = 0; i < 16 * frames; i++) ASSERT_NEAR(want[i], pcm[i], 600) << i;

    u8 bookBE[32];
    for (int i = 0; i < 16; i++) { bookBE[2 * i] = u8(u16(book[i]) >> 8); bookBE[2 * i + 1] = u8(book[i]); }
    PlantBEBytes(0x80400000u, bookBE, 32);
    PlantBEBytes(0x80400100u, bytes, sizeof bytes);
    u32 state = 0x80410000u;
    list.cmd(11, 0, 32, 0x00400000u);
    list.setBuffer(0, 0, 80).cmd(4, 0, 0, 0x00400100u);           // 72 bytes of frames
    list.setBuffer(0, 0x140, 2 * 16 * frames).cmd(1, kInit, 0, state);
    list.run();
    for (int i = 0; i < 16; i++) EXPECT_EQ(dmemSample(0x140 + 2 * i), 0) << "history from silence";
    for (int i = 0; i < 16 * frames; i++) ASSERT_EQ(dmemSample(0x160 + 2 * i), want[i]) << i;
    for (int i = 0; i < 16; i++) EXPECT_EQ(stateSample(state, i), want[16 * (frames - 1) + i]);

    // Continuing from the state decodes the next frames as one long run would.
    list.setBuffer(0, 0x140, 0).cmd(1, 0, 0, state).run();
    for (int i = 0; i < 16; i++) EXPECT_EQ(dmemSample(0x140 + 2 * i), want[16 * (frames - 1) + i]);
}

TEST_F(AudioRsp, AdpcmWithAZeroBookGivesTheScaledResiduals) {
    // Book all zero (sTable starts zeroed): each output is its residual.
    const u8 frame[9] = {0x40, 0x12, 0x7F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01};
    PlantBEBytes(0x80400100u, frame, 9);
    list.setBuffer(0, 0, 16).cmd(4, 0, 0, 0x00400100u);
    list.setBuffer(0, 0x140, 32).cmd(1, kInit, 0, 0x80410000u).run();
    const s16 want[16] = {16, 32, 112, -16, -128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
    for (int i = 0; i < 16; i++) EXPECT_EQ(dmemSample(0x160 + 2 * i), want[i]) << i;
    // Scale 12 and above leaves the nibble in the top four bits.
    const u8 big[9] = {0xD0, 0x7F, 0, 0, 0, 0, 0, 0, 0};
    PlantBEBytes(0x80400100u, big, 9);
    list.setBuffer(0, 0, 16).cmd(4, 0, 0, 0x00400100u);
    list.setBuffer(0, 0x140, 32).cmd(1, kInit, 0, 0x80410000u).run();
    EXPECT_EQ(dmemSample(0x160), 7 * 4096);
    EXPECT_EQ(dmemSample(0x162), -4096);
}

TEST_F(AudioRsp, AdpcmHistoryLoopStateAndCountZero) {
    u32 state = 0x80410000u, loop = 0x80420000u;
    for (int i = 0; i < 16; i++) PlantBE16(loop + 2 * i, u16(100 + i));
    // Count 0: the 16 history samples and the state are still written.
    for (int i = 0; i < 16; i++) { s16 v = s16(-i); memcpy(at(state + 2 * i), &v, 2); }
    list.setBuffer(0, 0x140, 0).cmd(1, 0, 0, state).run();
    EXPECT_EQ(dmemSample(0x142), -1);
    EXPECT_EQ(dmemSample(0x15E), -15);

    // Loop flag without a loop state: nothing at all is written.
    setDmemSample(0x140, 555);
    list.setBuffer(0, 0x140, 32).cmd(1, kLoop, 0, state).run();
    EXPECT_EQ(dmemSample(0x140), 555);
    // A failed set-loop forgets the previous one.
    list.cmd(15, 0, 0, loop).cmd(15, 0, 0, 0x00900000u);
    list.setBuffer(0, 0x140, 0).cmd(1, kLoop, 0, state).run();
    EXPECT_EQ(dmemSample(0x140), 555);
    // With a loop state the history comes from it, read in console order.
    list.cmd(15, 0, 0, loop).setBuffer(0, 0x140, 0).cmd(1, kLoop, 0, state).run();
    EXPECT_EQ(dmemSample(0x140), 100);
    EXPECT_EQ(stateSample(state, 15), 115);
}

// --- Envelope mixer -----------------------------------------------------------

TEST_F(AudioRsp, EnvelopeRampsReachTheirTargetAndStay) {
    u32 state = 0x80410000u;
    for (int i = 0; i < 64; i++) setDmemSample(0x000 + 2 * i, 16384);
    // Left: 256 growing by 2.0 per 8 samples (16.16 rate 0x20000) toward 4096.
    // Right: 2048 falling by 0.5 per 8 samples toward 512.
    list.cmd(9, kLeft | kVol, 256, 0).cmd(9, kVol, 2048, 0);
    list.cmd(9, kLeft, 4096, 0x00020000u).cmd(9, 0, 512, 0x00008000u);
    list.cmd(9, kAux, 0x7FFF, 0x7FFF);
    list.setBuffer(0x000, 0x440, 64).cmd(8, kAux, 0x580, (0x6C0 << 16) | 0x800);
    list.cmd(3, kInit | kAux, 0, state).run();
    // Input 0.5 at unity amount: the output is half the current volume.
    struct Case { u32 buf; int i; s16 want; };
    const Case cases[] = {
        {0x440, 0, 176},  {0x440, 7, 512},  {0x440, 15, 1024}, {0x440, 23, 2048}, {0x440, 31, 2048},
        {0x580, 0, 928},  {0x580, 7, 256},  {0x580, 15, 256},  {0x580, 31, 256},
        {0x6C0, 23, 2048}, {0x800, 7, 256},
    };
    for (const Case& c : cases) EXPECT_EQ(dmemSample(c.buf + 2 * c.i), c.want) << std::hex << c.buf << " " << std::dec << c.i;
    s32 valueL, valueR;
    memcpy(&valueL, at(state + 32), 4);
    memcpy(&valueR, at(state + 36), 4);
    EXPECT_EQ(valueL, 4096 << 16);
    EXPECT_EQ(valueR, 512 << 16);

    // Continued from the state, both sides stay on target; the main form touches two buffers.
    for (int i = 0; i < 16; i++) { setDmemSample(0x440 + 2 * i, 0); setDmemSample(0x6C0 + 2 * i, 0); }
    list.setBuffer(0x000, 0x440, 32).cmd(3, 0, 0, state).run();
    EXPECT_EQ(dmemSample(0x440), 2048);
    EXPECT_EQ(dmemSample(0x6C0), 0);
}

TEST_F(AudioRsp, EnvelopeGainSaturatesOnlyAtThePositiveEnd) {
    u32 state = 0x80410000u;
    for (int i = 0; i < 8; i++) setDmemSample(0x000 + 2 * i, 16384);
    for (int i = 0; i < 8; i++) setDmemSample(0x440 + 2 * i, 0);
    list.cmd(9, kLeft | kVol, 0x8000, 0).cmd(9, kLeft, 0x8000, 0);
    list.cmd(9, kAux, 0x8000, 0x8000);
    list.setBuffer(0x000, 0x440, 16).cmd(3, kInit, 0, state).run();
    // (-32768 x -32768 + 0x4000) >> 15 = 32768, saturated to 32767.
    EXPECT_EQ(dmemSample(0x440), 16383);
}

// --- Pole filter ---------------------------------------------------------------

TEST_F(AudioRsp, PoleFilterIsAOnePoleLowPassAndRescalesItsTable) {
    // y = 0.75 x + 0.25 y[-1], unrolled: h2 = 16384 x 0.25^(k+1).
    const u16 coef[16] = {0, 0, 0, 0, 0, 0, 0, 0, 4096, 1024, 256, 64, 16, 4, 1, 0};
    for (int i = 0; i < 16; i++) PlantBE16(0x80400000u + 2 * i, coef[i]);
    u32 state = 0x80410000u;
    auto impulse = [] {
        for (int i = 0; i < 16; i++) setDmemSample(0x100 + 2 * i, i == 0 ? 16384 : 0);
    };
    impulse();
    list.cmd(11, 0, 32, 0x00400000u).setBuffer(0x100, 0x100, 16).cmd(14, kInit, 0x3000, state).run();
    const s16 want[8] = {12288, 3072, 768, 192, 48, 12, 3, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(dmemSample(0x100 + 2 * i), want[i]) << i;
    EXPECT_EQ(stateSample(state, 0), 48);
    EXPECT_EQ(stateSample(state, 3), 0);

    // Run again without a book load: the scaled set is scaled once more.
    impulse();
    list.setBuffer(0x100, 0x100, 16).cmd(14, kInit, 0x3000, state).run();
    EXPECT_EQ(dmemSample(0x100), 12288);
    EXPECT_EQ(dmemSample(0x102), 2304);  // 3072 x 0.75
}

}  // namespace

namespace {

// The same work on buffers that wrap round the end of DMEM (and so take the
// plain sample-by-sample path) must give what it gives on plain buffers.
TEST_F(AudioRsp, WrappingBuffersMatchPlainOnes) {
    struct Place { u32 in, out, dryR, wetL, wetR; };
    const Place places[2] = {{0x100, 0x300, 0x500, 0x700, 0x900}, {0xFC0, 0x1E0, 0x3F0, 0x5F0, 0x7F0}};
    std::vector<s16> results[2];
    for (int p = 0; p < 2; p++) {
        Port_AudioRspReset();
        const Place& pl = places[p];
        for (int i = 0; i < 64; i++) {
            setDmemSample(pl.in + 2 * i, s16(300 * i - 9000));
            setDmemSample(pl.out + 2 * i, s16(1000 - 17 * i));
            setDmemSample(pl.dryR + 2 * i, s16(-500 + 3 * i));
            setDmemSample(pl.wetL + 2 * i, s16(30000));
            setDmemSample(pl.wetR + 2 * i, s16(-30000));
        }
        u32 state = 0x80410000u;
        list.cmd(9, kLeft | kVol, 256, 0).cmd(9, kVol, 2048, 0);
        list.cmd(9, kLeft, 4096, 0x00020000u).cmd(9, 0, 512, 0x00008000u);
        list.cmd(9, kAux, 0x6000, 0x5000);
        list.setBuffer(pl.in, pl.out, 128).cmd(8, kAux, pl.dryR, (pl.wetL << 16) | pl.wetR);
        list.cmd(3, kInit | kAux, 0, state);
        list.cmd(12, 0, 0x9000, (pl.in << 16) | pl.dryR);            // mixer
        list.cmd(10, 0, pl.in, (pl.wetL << 16) | 64);                 // move
        list.cmd(5, kInit, 0xA000, 0x80410100u);                      // resample in -> out
        list.run();
        for (u32 b : {pl.out, pl.dryR, pl.wetL, pl.wetR})
            for (int i = 0; i < 64; i++) results[p].push_back(dmemSample(b + 2 * i));
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t i = 0; i < results[0].size(); i++) ASSERT_EQ(results[0][i], results[1][i]) << i;
}

}  // namespace
