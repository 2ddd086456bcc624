// The audio manager: frame sizes, the lag make-up, the sample DMA cache on a
// cart whose bytes are a known function of their offset, and whole frames
// through the real scheduler. The output calls are wrapped at link time.
#include <gtest/gtest.h>

#include <atomic>

#include "game/audio/audiomgr.h"
#include "port/src/audio.h"
#include "port/src/audio_rsp.h"
#include "port/src/os_hw.h"
#include "src/res.h"
#include "port/src/rom.h"
#include "tests/game/audio/sound_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/os_fixture.h"

using namespace soundkit;

namespace {
std::atomic<u32> sAiLength{0};
std::vector<u32> sQueued;  // bytes of each buffer handed to the output
}  // namespace

extern "C" {
u32 __wrap__Z13osAiGetLengthv(void) { return sAiLength.load(); }
s32 __wrap__Z17osAiSetNextBufferPvj(void*, u32 size) {
    sQueued.push_back(size);
    return 0;
}
}

namespace {

constexpr u32 kPattern = 0xF00000u;  // a cart stretch whose byte k is f(k)
u8 f(u32 k) { return u8(k * 7 + (k >> 8)); }

void PlantPattern() {
    for (u32 k = kPattern; k < kPattern + 0x40000; k++) TestCart()[k] = f(k);
    for (u32 k = kSampleBankFF; k < kSampleBankFF + 0x1000; k++) TestCart()[k] = f(k);
    for (u32 k = kRomSize - 0x1000; k < kRomSize; k++) TestCart()[k] = f(k);
}

// The synthesizer heap and configuration the driver hands the manager.
struct MgrSetup {
    ALSynConfig* c = at<ALSynConfig>(0x80430000u);
    amConfig* amc = at<amConfig>(0x80430100u);
    s32 create(s32 fps) {
        s32 ok = 0;
        RunOnGameStack([&] {
            memset(c, 0, sizeof *c);
            alHeapInit(&gAudioHeap, &reinterpret_cast<u8&>(*at<u8>(GameAddr::gAudioHeapArea)), 220000);
            c->maxVVoices = c->maxPVoices = 24;
            c->maxUpdates = 256;
            c->heap = &gAudioHeap;
            c->fxType = 2;
            amc->outputRate = 22050;
            amc->framesPerField = 1;
            amc->maxACMDSize = 6144;
            ok = amCreate(&gSched, c, 12, amc, 36, 2048, fps, 0);
        });
        return ok;
    }
};

class AudioMgr : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantSound();
        PlantPattern();
        sAiLength = 0;
        sQueued.clear();
        RunOnGameStack([] { am_ResetLogs(); });
        Wr32(GameAddr::gSeqFramePeriod, 16666);
        ASSERT_EQ(setup.create(60), 1);
        RunOnGameStack([&] {
            GamePtr<void> state;
            dma = CodeAddr<ALDMAproc>::fromAddr(__amDmaNew(&state));
        });
    }
    // The game address the cache hands back for len bytes at a sample address.
    u32 Dma(u32 addr, s32 len = 64) {
        s32 r = 0;
        RunOnGameStack([&] { r = dma(s32(addr), len, nullptr); });
        return u32(r);
    }
    void NextFrame() {
        RunOnGameStack([] { __clearAudioDMA(); });
    }
    MgrSetup setup;
    CodeAddr<ALDMAproc> dma;
};

TEST_F(AudioMgr, FrameSizesFollowTheRateAndTheVideoStandard) {
    struct Row {
        s32 fps, nominal, min, max;
    } rows[] = {{60, 368, 352, 464}, {50, 448, 432, 544}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fps);
        GameMemory::SetUp();
        PlantSound();
        ASSERT_EQ(setup.create(r.fps), 1);
        EXPECT_EQ(s32(Rd32(GameAddr::amFrameSize)), r.nominal);
        EXPECT_EQ(s32(Rd32(GameAddr::amMinFrameSize)), r.min);
        EXPECT_EQ(s32(Rd32(GameAddr::amMaxFrameSize)), r.max);
        EXPECT_EQ(setup.c->outputRate, 22047);
    }
}

TEST_F(AudioMgr, AFrameMakesUpForLagWithinTheFrameSizes) {
    struct Row {
        u32 samplesLeft;
        s16 frame;
    } rows[] = {{0, 464}, {16, 448}, {112, 352}, {113, 352}, {120, 352}, {464, 352}, {0x3FFFFFFF, 352}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.samplesLeft);
        sAiLength = r.samplesLeft * 4;
        AudioInfo* info = Rd32(GameAddr::amInfos) ? at<AudioInfo>(Rd32(GameAddr::amInfos)) : nullptr;
        ASSERT_TRUE(info);
        s32 sent = -1;
        RunOnGameStack([&] { sent = __amHandleFrameMsg(info, nullptr); });
        EXPECT_EQ(sent, 0) << "no client yet: no commands, no task";
        EXPECT_EQ(info->frameSamples, r.frame);
    }
}

TEST_F(AudioMgr, TheCacheServesARegionWithOneDmaAndRefetchesItAfterTwoFrames) {
    u32 a = Dma(kPattern + 0x100);
    u32 b = Dma(kPattern + 0x100 + 1000, 100);
    EXPECT_EQ(Rd32(GameAddr::amDmaCount), 1u) << "one DMA for both";
    EXPECT_EQ(b, a + 1000);
    for (u32 i = 0; i < 64; i++) ASSERT_EQ(Port_Rd8(At(a + i)), f(kPattern + 0x100 + i));
    // Used in the next frame: still there. Untouched for two frames: refetched
    // in the third.
    NextFrame();
    EXPECT_EQ(Dma(kPattern + 0x100), a);
    EXPECT_EQ(Rd32(GameAddr::amDmaCount), 0u);
    NextFrame();
    NextFrame();
    EXPECT_EQ(Dma(kPattern + 0x100 + 8), a + 8) << "untouched for one frame: still held";
    EXPECT_EQ(Rd32(GameAddr::amDmaCount), 0u);
    NextFrame();
    NextFrame();
    NextFrame();
    u32 again = Dma(kPattern + 0x100);
    EXPECT_EQ(Rd32(GameAddr::amDmaCount), 1u) << "refetched";
    for (u32 i = 0; i < 64; i++) ASSERT_EQ(Port_Rd8(At(again + i)), f(kPattern + 0x100 + i));
    // A request past the buffer's end gets a buffer of its own.
    Dma(kPattern + 0x100 + 2048 - 32);
    EXPECT_EQ(Rd32(GameAddr::amDmaCount), 2u);
}

TEST_F(AudioMgr, OddAddressesAndTaggedAddressesReadTheRightBytes) {
    u32 odd = Dma(kPattern + 0x301, 16);
    for (u32 i = 0; i < 16; i++) ASSERT_EQ(Port_Rd8(At(odd + i)), f(kPattern + 0x301 + i));
    // The tag: the low 24 bits from 0x140000, whatever the bank's sample base.
    u32 tagged = Dma(0xFF000010u, 16);
    for (u32 i = 0; i < 16; i++) ASSERT_EQ(Port_Rd8(At(tagged + i)), f(kSampleBankFF + 0x10 + i));
}

TEST_F(AudioMgr, ExhaustedBuffersRefillTheOldestWithOneLine) {
    LogCapture log;
    std::vector<u32> first(36);
    for (u32 i = 0; i < 36; i++) first[i] = Dma(kPattern + 0x1000 * i);
    NextFrame();
    for (u32 i = 1; i < 36; i++) Dma(kPattern + 0x1000 * i);  // all but the first touched again
    u32 extra = Dma(kPattern + 0x1000 * 40 + 2, 32);
    EXPECT_EQ(extra, first[0]) << "the oldest buffer was refilled";
    for (u32 i = 0; i < 32; i++) ASSERT_EQ(Port_Rd8(At(extra + i)), f(kPattern + 0x1000 * 40 + 2 + i));
    EXPECT_EQ(CountOf(log.text(), "sample buffers are in use"), 0u) << "it was untouched this frame";
    // Now every buffer was touched this frame: one line, and still the right bytes.
    LogCapture log2;
    u32 more = Dma(kPattern + 0x1000 * 41, 32);
    u32 more2 = Dma(kPattern + 0x1000 * 42, 32);
    for (u32 i = 0; i < 32; i++) ASSERT_EQ(Port_Rd8(At(more + i)), f(kPattern + 0x1000 * 41 + i));
    for (u32 i = 0; i < 32; i++) ASSERT_EQ(Port_Rd8(At(more2 + i)), f(kPattern + 0x1000 * 42 + i));
    EXPECT_EQ(CountOf(log2.text(), "audio: all 36 sample buffers are in use this frame"), 1u);
}

TEST_F(AudioMgr, AFillPastTheCartsEndIsZeroFilled) {
    struct Row {
        u32 addr;
    } rows[] = {{kRomSize - 2048}, {kRomSize - 2047}, {kRomSize - 100}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.addr);
        u32 p = Dma(r.addr, 16);
        u32 start = r.addr & ~1u;
        for (u32 i = 0; i < 2048; i++) {
            u32 k = start + i;
            ASSERT_EQ(Port_Rd8(At(p - (r.addr - start) + i)), k < kRomSize ? f(k) : 0) << i;
        }
    }
}

// ---- whole frames through the real scheduler ----

class AudioMgrThreads : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        PlantSound();
        sQueued.clear();
        stop = false;
        schedStop = false;
        steps = 0;
        Wr32(GameAddr::gSeqFramePeriod, 16666);
        sched = Thread(4, 120, [this] {
            osScCreate(&gSched, nullptr, 120, 2, 1, 0);
            schedUp = true;
            while (!schedStop) __scStep(&gSched);
        });
        osStartThread(sched);
        ASSERT_TRUE(WaitFor([this] { return schedUp.load(); }, 2000));
        audio = Thread(3, 12, [this] {
            ASSERT_EQ(setup.create(60), 1);
            gSeqPlayer.next = nullptr;
            gSeqPlayer.clientData = &gSeqPlayer;
            gSeqPlayer.handler = CodeAddr<ALVoiceHandler>::fromHost(Audio_UpdateVoices);
            alSynAddPlayer(&gSynth.drvr, &gSeqPlayer);
            OSScClient* client = Alloc<OSScClient>();
            osScAddClient(&gSched, client, &amFrameQ);
            audioUp = true;
            while (!stop) {
                __amStep();
                steps++;
            }
            audioDone = true;
        });
        osStartThread(audio);
        ASSERT_TRUE(WaitFor([this] { return audioUp.load(); }, 2000));
    }
    void TearDown() override {
        stop = true;
        // The last frame's task runs at a later retrace; then the manager stops.
        for (int k = 0; k < 50 && !audioDone; k++) {
            Port_ViRetrace();
            Port_ViTick();
            WaitFor([this] { return audioDone.load(); }, 200);
        }
        EXPECT_TRUE(audioDone.load()) << "the manager stopped";
        schedStop = true;
        Port_PostMesg(&gSched.interruptQ, 1);
        Finish();
        OsModel::TearDown();
    }
    MgrSetup setup;
    OSThread* sched = nullptr;
    OSThread* audio = nullptr;
    std::atomic<bool> stop{false}, schedStop{false}, schedUp{false}, audioUp{false}, audioDone{false};
    std::atomic<u32> steps{0};
};

TEST_F(AudioMgrThreads, HundredTwentyRetracesQueue119FramesOfTheirSizes) {
    const u32 lengths[] = {0, 480, 200, 1856};  // bytes still to play, cycled
    for (u32 n = 1; n <= 120; n++) {
        sAiLength = lengths[n % 4];
        Port_ViRetrace();
        Port_ViTick();
        // The frame's task starts at the next retrace; the manager waits for it there.
        // The waits end as soon as the manager is there; their bound only
        // has to outlast a machine busy with other tests.
        ASSERT_TRUE(WaitFor([&] { return Rd32(GameAddr::amFrameCounter) >= n; }, 10000)) << n;
    }
    ASSERT_TRUE(WaitFor([&] { return steps.load() >= 119; }, 10000));
    ASSERT_EQ(sQueued.size(), 119u) << "every frame but the first queues the one before";
    for (u32 s : sQueued) {
        EXPECT_EQ(s % 64, 0u);
        EXPECT_GE(s / 4, 352u);
        EXPECT_LE(s / 4, 464u);
    }
    EXPECT_EQ(Rd32(GameAddr::amFrameCounter), 120u);
}

// ---- the synthetic music through whole frames, retrace by retrace ----

TEST(AudioMusic, EachOnsetLandsOnItsTickOfSampleTime) {
    GameMemoryReset();
    Port_AudioRspReset();
    PlantSound();
    sAiLength = 0;
    RunOnGameStack([] {
        Dma_InitPiManager();
        osCreateMesgQueue(&gSched.cmdQ, gSched.cmdMsgBuf, 8);
        Rom_Copy(kBankARom, reinterpret_cast<u8*>(uintptr_t(GameAddr::gBankA)), kBankASize);
        Rom_Copy(kBankMusicRom, reinterpret_cast<u8*>(uintptr_t(GameAddr::gBankMusic)), kBankMusicSize);
        Sound_RelocateBank(reinterpret_cast<SoundBank*>(uintptr_t(GameAddr::gBankMusic)), s32(kBankMusicSamples));
        AudioConfig c = SoundKit_BootConfig();
        Audio_Start(&c, 0);
    });
    std::vector<u8> seq = Cart_SoundMusic();
    PlantBEBytes(GameAddr::gMusicBuffer, seq.data(), u32(seq.size()));
    RunOnGameStack([] {
        Seq_StartWithBank(reinterpret_cast<SoundBank*>(uintptr_t(GameAddr::gBankMusic)),
                          reinterpret_cast<SeqHdr*>(uintptr_t(GameAddr::gMusicBuffer)));
    });
    // Retraces: each a frame built, its task interpreted, its samples kept.
    // 280 frames: past the end of the last held note (tick 408).
    std::vector<s16> left;
    for (u32 n = 0; n < 280; n++) {
        AudioInfo* info = amInfos[n % 3];
        OSMesg m = 0;
        RunOnGameStack([&] {
            __amHandleFrameMsg(info, nullptr);
            osRecvMesg(&gSched.cmdQ, &m, OS_MESG_NOBLOCK);
        });
        ASSERT_NE(m, 0u) << n;
        Port_AudioRunTask(&reinterpret_cast<OSScTask*>(uintptr_t(m))->list);
        for (s32 i = 0; i < info->frameSamples; i++) left.push_back(s16(Port_RdN64(info->data.get() + 2 * i, 2)));
    }
    // The player runs every 367 samples of sample time; a voice's j-th run
    // moves its clock to 409 j, and a note due at tick T starts at the first
    // run past T x 256, its updates at that run's time rounded down to 16.
    for (const CartSoundOnset& o : Cart_SoundMusicOnsets()) {
        SCOPED_TRACE(o.tick);
        u32 run = o.tick * 256 / 409;  // runs before the one that starts it
        size_t want = size_t(367 * run) & ~size_t(15);
        ASSERT_LT(want + 64, left.size());
        for (size_t i = want - 200; i < want; i++) ASSERT_EQ(left[i], 0) << "silent before, at " << i;
        bool sounds = false;
        for (size_t i = want; i < want + 32; i++) sounds |= left[i] != 0;
        EXPECT_TRUE(sounds) << "sounding at " << want;
        // A held note sounds its wave untransposed: the music bank's raw
        // wave's period or its ADPCM wave's, from rising zero crossings
        // inside the note (a tick is 367 x 256 / 409 samples).
        if (o.length < 90) continue;
        size_t a = want + 1000, b = want + size_t(o.length * 367.0 * 256 / 409) - 1000;
        ASSERT_LT(b, left.size());
        std::vector<size_t> rising;
        for (size_t i = a + 1; i < b; i++)
            if (left[i - 1] < 0 && left[i] >= 0) rising.push_back(i);
        ASSERT_GE(rising.size(), 3u);
        double period = double(rising.back() - rising.front()) / double(rising.size() - 1);
        const CartSoundWave& cw = Cart_SoundWaves(kCartBankMusic).at(o.wave);
        ASSERT_EQ(cw.fine, 0);
        double wave = double(cw.period);
        EXPECT_NEAR(period, wave, wave / 100) << "wave " << o.wave;
    }
}

}  // namespace
