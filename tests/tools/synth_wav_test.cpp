/*
 * Runs the synthesizer program once for each wave kind, reads back the stereo file it wrote and
 * compares every sample after the ramp with a level computed here. That level repeats the
 * fixed-point steps of volume, pan and send, so the match is exact. The header is checked first
 * because the sample loop takes its length from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/libultra/synth_fixture.h"
#include "tools/synth_wav.h"
#include "tests/port/src/temp_folder.h"

namespace {

u32 le32(const std::vector<u8>& d, size_t o) { return d[o] | d[o + 1] << 8 | d[o + 2] << 16 | u32(d[o + 3]) << 24; }
s16 sampleAt(const std::vector<u8>& d, size_t frame, int ch) {
    // Past the 44-byte header each stereo frame takes four bytes: frame 10 of channel 1 is at 44 +
    // 40 + 2 = 86.
    size_t o = 44 + 4 * frame + 2 * size_t(ch);
    return s16(d[o] | d[o + 1] << 8);
}

// The level the voice settles at, from the pan table the synthesizer reads.
s16 settledLevel(int pan, s32 amp) {
    s32 volume = (kSynthWavVolume * kSynthWavVolume) >> 15;
    s32 target = (volume * synthfx::panEntry(pan)) >> 15;
    s32 dry = synthfx::panEntry(kSynthWavSend);
    s32 gain = (target * dry + 0x4000) >> 15;
    // The shift rounds down, so a negative amplitude need not mirror a positive one: 100000 >> 15
    // is 3, but -100000 >> 15 is -4. The test computes both signs for this reason.
    return s16((gain * amp) >> 15);
}

class SynthWav : public testing::TestWithParam<const char*> {};

TEST_P(SynthWav, PlaysTheWaveAtItsPannedLevel) {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_gmor_synth_" + GetParam() + ".wav";
    std::string cmd = std::string("GMOR_WAVOUT='") + path + "' '" GMOR_SYNTH_WAV "' " + GetParam() + " 1 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<u8> d = ReadFileBytes(path);
    remove(path.c_str());
    ASSERT_GT(d.size(), 44u);
    EXPECT_EQ(le32(d, 24), 22047u);
    EXPECT_EQ(d[22], 2);
    u32 bytes = le32(d, 40);
    EXPECT_EQ(bytes, d.size() - 44);
    EXPECT_EQ(bytes / 4, 60u * kSynthWavFrame) << "whole frames for one second";

    s16 left = settledLevel(kSynthWavPan, kSynthWavAmp), right = settledLevel(127 - kSynthWavPan, kSynthWavAmp);
    s16 leftNeg = settledLevel(kSynthWavPan, -kSynthWavAmp), rightNeg = settledLevel(127 - kSynthWavPan, -kSynthWavAmp);
    ASSERT_GT(left, 1000);
    ASSERT_GT(right, left);
    ASSERT_LT(leftNeg, 0);
    // Silent before the voice starts; then the square wave at the settled level
    // once the ramp is over, its sign flipping every 16 samples.
    EXPECT_EQ(sampleAt(d, 0, 0), 0);
    size_t settled = 4000, lastFlip = 0;
    int flips = 0;
    for (size_t i = settled; i < bytes / 4; i++) {
        s16 l = sampleAt(d, i, 0), r = sampleAt(d, i, 1);
        ASSERT_EQ(l, l > 0 ? left : leftNeg) << i;
        ASSERT_EQ(r, r > 0 ? right : rightNeg) << i;
        ASSERT_EQ(l > 0, r > 0) << i;
        if (i > settled && (l > 0) != (sampleAt(d, i - 1, 0) > 0)) {
            // The window may open in mid half period, so the first flip only sets the mark for the
            // next.
            if (lastFlip) {
                EXPECT_EQ(i - lastFlip, size_t(kSynthWavHalfPeriod)) << i;
            }
            lastFlip = i;
            flips++;
        }
    }
    // A level that never changed sign would pass the loop above.
    EXPECT_GT(flips, 1000);
}

INSTANTIATE_TEST_SUITE_P(Waves, SynthWav, testing::Values("raw", "adpcm"));

}  // namespace
