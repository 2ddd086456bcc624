#include "port/src/audio_out.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include "port/src/audio.h"
#include "port/src/config.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/game_memory.h"
#include "tests/port/src/temp_folder.h"

namespace {

u64 sFakeNs;
u64 fakeNow() { return sFakeNs; }

const u32 kBuf = 0x80400000u;

// Plants n stereo frames at kBuf: left = base + i, right = -(base + i).
void plantFrames(u32 addr, u32 frames, s16 base) {
    for (u32 i = 0; i < frames; i++) {
        PlantBE16(addr + 4 * i, u16(s16(base + i)));
        PlantBE16(addr + 4 * i + 2, u16(s16(-(base + i))));
    }
}
const void* game(u32 addr) { return reinterpret_cast<const void*>(uintptr_t(addr)); }

class AudioOut : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        Port_AudioOutReset();
        sFakeNs = 1000000000ull;
        Port_AudioSetClock(fakeNow);
        gPortConfig.audioLatency = 80;
        gPortConfig.volume = 100;
        unsetenv("GMOR_WAVOUT");
        Port_AudioInit();
    }
    void TearDown() override {
        Port_AudioOutReset();
        Port_AudioSetClock(nullptr);
    }
    // Pulls len bytes as the device would.
    std::vector<s16> pull(int len) {
        std::vector<s16> out(len / 2, 0x7777);
        pullFromRing(nullptr, reinterpret_cast<Uint8*>(out.data()), len);
        return out;
    }
};

TEST_F(AudioOut, LatencyAndQueueRounding) {
    // No SDL audio here: the device cannot open and the output runs silent.
    testing::internal::CaptureStderr();
    Port_AudioSetFrequency(22047);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("running silent"), std::string::npos);
    AudioOutStats st = Port_AudioStats();
    EXPECT_EQ(st.latencyBytes, 7052u);  // 1763 samples
    EXPECT_FALSE(st.deviceOpen);

    plantFrames(kBuf, 500, 0);
    Port_AudioQueue(game(kBuf), 1858);
    EXPECT_EQ(Port_AudioStats().fill, 1856u);
    EXPECT_EQ(Port_AudioStats().queued, 1856u);

    struct Case { s32 setting; u32 bytes; };
    const Case cases[] = {{5, 441 * 4}, {5000, 22047 * 4}, {250, 5511 * 4}};
    for (const Case& c : cases) {
        gPortConfig.audioLatency = c.setting;
        Port_AudioSetFrequency(22050 + u32(c.setting));  // another rate reopens
        u32 rate = 22050 + u32(c.setting);
        u32 ms = c.setting < 20 ? 20 : c.setting > 1000 ? 1000 : u32(c.setting);
        EXPECT_EQ(Port_AudioStats().latencyBytes, (ms * rate / 1000) * 4) << c.setting;
    }
}

TEST_F(AudioOut, BuffersOutsideGameRamAreRefusedOnce) {
    Port_AudioSetFrequency(22047);
    static s16 host[64];
    testing::internal::CaptureStderr();
    Port_AudioQueue(host, sizeof host);
    Port_AudioQueue(host, sizeof host);
    Port_AudioQueue(game(0x8080FFF0u), 32);  // runs past the end of RAM
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Port_AudioStats().fill, 0u);
    size_t first = err.find("outside the game's RAM");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(err.find("outside the game's RAM", first + 1), std::string::npos);
}

TEST_F(AudioOut, PrimingThenPlayWithVolume) {
    Port_AudioSetFrequency(22047);
    for (u32 i = 0; i < 2000; i++) { PlantBE16(kBuf + 4 * i, 1000); PlantBE16(kBuf + 4 * i + 2, u16(-1000)); }
    Port_AudioQueue(game(kBuf), 4000);
    // Below the latency: silence, nothing taken.
    std::vector<s16> out = pull(64);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Port_AudioStats().taken, 0u);
    Port_AudioQueue(game(kBuf), 4000);  // 8000 bytes >= 7052: primed at the next pull
    struct Case { s32 volume; s16 left, right; };
    const Case cases[] = {{100, 1000, -1000}, {50, 500, -500}, {0, 0, 0}, {-7, 0, 0}, {250, 1000, -1000}, {1, 9, -10}};
    for (const Case& c : cases) {
        gPortConfig.volume = c.volume;
        out = pull(8);
        EXPECT_EQ(out[0], c.left) << c.volume;
        EXPECT_EQ(out[1], c.right) << c.volume;
    }
    EXPECT_EQ(Port_AudioStats().primed, 1);
    // Emptied: an underrun gives silence after what was left, and does not re-prime.
    gPortConfig.volume = 100;
    u32 left = Port_AudioStats().fill;
    out = pull(int(left) + 8);
    EXPECT_EQ(out[left / 2 - 1], -1000);
    EXPECT_EQ(out[left / 2], 0);
    EXPECT_EQ(out[left / 2 + 3], 0);
    EXPECT_EQ(Port_AudioStats().underruns, 1u);
    EXPECT_EQ(Port_AudioStats().primed, 1);
}

TEST_F(AudioOut, QueuedBytesFollowsThePlayPosition) {
    Port_AudioSetFrequency(22047);
    plantFrames(kBuf, 1500, 0);
    // Before priming the latency counts as played: a buffer ending within it is done.
    Port_AudioQueue(game(kBuf), 4000);
    Port_AudioQueue(game(kBuf), 6000);
    // Position 7052: the first buffer (0..4000) is played, 10000 - 7052 of the second remain.
    EXPECT_EQ(Port_AudioQueuedBytes(), 2948u);
    EXPECT_EQ(Port_AudioStats().dmaCount, 1u);

    // Primed by a pull at t0; 10 ms later 220 more frames count as played.
    pull(400);
    EXPECT_EQ(Port_AudioQueuedBytes(), 2548u);
    sFakeNs += 10000000;
    EXPECT_EQ(Port_AudioQueuedBytes(), 2548u - 220 * 4);
    sFakeNs += 1000000000;
    EXPECT_EQ(Port_AudioQueuedBytes(), 0u) << "never past what was queued";
}

TEST_F(AudioOut, RecordListAndRingOverflow) {
    Port_AudioSetFrequency(22047);
    plantFrames(kBuf, 1024, 0);
    for (int i = 0; i < 257; i++) Port_AudioQueue(game(kBuf), 16);
    EXPECT_EQ(Port_AudioStats().dmaCount, 256u);
    // The first record is gone: the oldest now starts at 16.
    // With 4112 bytes queued and 7052 latency, position = 4112: everything counts as played.
    EXPECT_EQ(Port_AudioQueuedBytes(), 0u);

    // Overflow: 300 KiB into a 256 KiB ring drops the oldest bytes as taken.
    Port_AudioOutReset();
    Port_AudioInit();
    Port_AudioSetFrequency(22047);
    for (int i = 0; i < 75; i++) Port_AudioQueue(game(kBuf), 4096);
    AudioOutStats st = Port_AudioStats();
    EXPECT_EQ(st.fill, 262144u);
    EXPECT_EQ(st.taken, 75u * 4096 - 262144);
    EXPECT_EQ(st.queued, 75u * 4096);
}

TEST_F(AudioOut, RateChangeResetsTheRingSameRateKeepsIt) {
    Port_AudioSetFrequency(22047);
    plantFrames(kBuf, 100, 0);
    Port_AudioQueue(game(kBuf), 400);
    // Running silent there is no device, so the same rate reopens too; with a
    // device open it would keep the ring (see the dummy-driver test).
    Port_AudioSetFrequency(32000);
    AudioOutStats st = Port_AudioStats();
    EXPECT_EQ(st.queued, 0u);
    EXPECT_EQ(st.fill, 0u);
    EXPECT_EQ(st.rate, 32000u);
}

u32 le32(const std::vector<u8>& d, size_t o) { return d[o] | d[o + 1] << 8 | d[o + 2] << 16 | u32(d[o + 3]) << 24; }
u16 le16(const std::vector<u8>& d, size_t o) { return u16(d[o] | d[o + 1] << 8); }

TEST_F(AudioOut, WavCaptureReadsBack) {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_gmor_capture.wav";
    Port_AudioOutReset();
    setenv("GMOR_WAVOUT", path.c_str(), 1);
    Port_AudioInit();
    unsetenv("GMOR_WAVOUT");
    Port_AudioSetFrequency(22047);
    plantFrames(kBuf, 300, 100);
    Port_AudioQueue(game(kBuf), 1200);
    Port_AudioQueue(game(kBuf), 2);  // rounds to nothing
    audioAtExit();

    std::vector<u8> d = ReadFileBytes(path);
    ASSERT_EQ(d.size(), 44u + 1200);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "RIFF");
    EXPECT_EQ(le32(d, 4), 1236u);
    EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(d, 16), 16u);
    EXPECT_EQ(le16(d, 20), 1);
    EXPECT_EQ(le16(d, 22), 2);
    EXPECT_EQ(le32(d, 24), 22047u);
    EXPECT_EQ(le32(d, 28), 22047u * 4);
    EXPECT_EQ(le16(d, 32), 4);
    EXPECT_EQ(le16(d, 34), 16);
    EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 40), "data");
    EXPECT_EQ(le32(d, 40), 1200u);
    EXPECT_EQ(s16(le16(d, 44)), 100);
    EXPECT_EQ(s16(le16(d, 46)), -100);
    EXPECT_EQ(s16(le16(d, 44 + 4 * 299)), 399);
    remove(path.c_str());
}

TEST_F(AudioOut, WavCaptureStopsBeforeFourGigabytes) {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_gmor_capture_limit.wav";
    Port_AudioOutReset();
    setenv("GMOR_WAVOUT", path.c_str(), 1);
    Port_AudioInit();
    unsetenv("GMOR_WAVOUT");
    Port_AudioSetFrequency(22047);
    plantFrames(kBuf, 100, 0);
    Port_AudioQueue(game(kBuf), 400);
    Port_AudioSetWavBytes(0xFFFFFFFFu - 36 - 300);  // as if nearly 4 GB were written
    testing::internal::CaptureStderr();
    Port_AudioQueue(game(kBuf), 400);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("capture stopped"), std::string::npos);
    EXPECT_FALSE(Port_AudioStats().capturing);
    EXPECT_EQ(Port_AudioStats().fill, 800u) << "playing goes on";
    std::vector<u8> d = ReadFileBytes(path);
    ASSERT_GE(d.size(), 44u);
    EXPECT_EQ(le32(d, 40), 0xFFFFFFFFu - 36 - 300);
    EXPECT_EQ(le32(d, 4), 0xFFFFFFFFu - 300);
    EXPECT_EQ(le32(d, 24), 22047u);
    audioAtExit();  // nothing left to finish
    remove(path.c_str());
}

TEST_F(AudioOut, UnwritableCaptureIsLoggedOnce) {
    Port_AudioOutReset();
    setenv("GMOR_WAVOUT", "/nonexistent-dir/x.wav", 1);
    testing::internal::CaptureStderr();
    Port_AudioInit();
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("GMOR_WAVOUT");
    EXPECT_NE(err.find("audio: cannot write /nonexistent-dir/x.wav"), std::string::npos);
    EXPECT_FALSE(Port_AudioStats().capturing);
}

// A capture on a full disk (/dev/full takes nothing): the failure is said
// once, the capture stops, the sound goes on; a capture whose last bytes only
// fail as it is completed at exit says that instead.
TEST_F(AudioOut, ACaptureThatFailsWhileWritingSaysSoOnce) {
    struct Case {
        u32 queues;  // of 4,000 bytes each
        const char* line;
    } cases[] = {
        {16, "audio: writing the WAV capture /dev/full failed (No space left on device); capture stopped\n"},
        {1, "audio: completing the WAV capture /dev/full failed (No space left on device); its header may be wrong\n"},
    };
    for (const Case& c : cases) {
        Port_AudioOutReset();
        setenv("GMOR_WAVOUT", "/dev/full", 1);
        Port_AudioInit();
        unsetenv("GMOR_WAVOUT");
        Port_AudioSetFrequency(22047);
        plantFrames(kBuf, 1000, 0);
        testing::internal::CaptureStderr();
        for (u32 i = 0; i < c.queues; i++) Port_AudioQueue(game(kBuf), 4000);
        audioAtExit();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountOf(err, "WAV capture /dev/full"), 1u) << err;
        EXPECT_EQ(CountOf(err, c.line), 1u) << err;
        EXPECT_FALSE(Port_AudioStats().capturing);
    }
}

TEST_F(AudioOut, DummyDriverPlaysFromTheRing) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Port_AudioSetClock(nullptr);
    testing::internal::CaptureStderr();
    Port_AudioSetFrequency(22047);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio: 22047 Hz, latency 1763 samples (79 ms); device"), std::string::npos) << err;
    EXPECT_TRUE(Port_AudioStats().deviceOpen);
    plantFrames(kBuf, 4096, 0);
    for (int i = 0; i < 4; i++) Port_AudioQueue(game(kBuf), 16384);
    // Same rate with a device open: the ring stays.
    Port_AudioSetFrequency(22047);
    EXPECT_GT(Port_AudioStats().queued, 0u);
    // The device drains the ring on its own thread.
    for (int i = 0; i < 300 && Port_AudioStats().taken == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(Port_AudioStats().taken, 0u);
    Port_AudioOutReset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
