// The capture kit's measures on signals made here: when a sound counts as
// heard, how clipping is measured, how a WAV file is read back.
#include "tests/kit/sound_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {
constexpr double kRate = 22047, kHz = 1237;
constexpr size_t kN = 367, kAt = 10 * kN;

// A sine of `before` amplitude up to sample kAt and of `after` from there
// (from `late` windows on, for `lasts` windows), at hz; silence elsewhere.
std::vector<double> Signal(double before, double after, size_t late = 0, size_t lasts = 3, double hz = kHz) {
    std::vector<double> x(kAt + 8 * kN, 0.0);
    for (size_t i = 0; i < x.size(); i++) {
        const double a = i < kAt ? before : i >= kAt + late * kN && i < kAt + (late + lasts) * kN ? after : 0;
        x[i] = a * std::sin(2 * M_PI * hz * double(i) / kRate);
    }
    return x;
}

TEST(SoundCaptureHeard, ASoundIsHeardAFixedMarginOverTheWindowBeforeAndAFaintTone) {
    // The margin in amplitude: the square root of kHeardMargin (4.47), over
    // the window before and over kHeardFloorAmplitude alike.
    struct Row {
        const char* what;
        double before, after;
        size_t late, lasts;
        int allowed;  // windows the onset may come late by
        bool heard;
    } rows[] = {
        {"from silence", 0, 2000, 0, 3, 0, true},
        {"just over the faint tone", 0, 230, 0, 3, 0, true},
        {"just under it", 0, 215, 0, 3, 0, false},
        {"already sounding", 2000, 2000, 0, 3, 0, false},
        {"just over the margin", 440, 2000, 0, 3, 0, true},
        {"just under it", 455, 2000, 0, 3, 0, false},
        {"a window late", 0, 2000, 1, 2, 0, false},
        {"a window late, one allowed", 0, 2000, 1, 2, 1, true},
        {"two late, one allowed", 0, 2000, 2, 1, 1, false},
        {"gone after a window", 0, 2000, 0, 1, 0, false},
    };
    for (const Row& r : rows) {
        const std::vector<double> x = Signal(r.before, r.after, r.late, r.lasts);
        const Heard h = Capture_Heard(x, kAt, kN, {kHz, kHz, kHz, kHz}, kRate, r.allowed);
        EXPECT_EQ(h.heard, r.heard) << r.what << ": before " << h.before << ", weakest " << h.weakest;
        if (h.heard) {
            EXPECT_EQ(h.onset, int(r.late)) << r.what;
        }
    }
}

TEST(SoundCaptureHeard, EachWindowIsMeasuredAtItsOwnTone) {
    // A tone three semitones off is not heard at kHz; the windows' own
    // frequencies find it.
    const double off = kHz * std::pow(2.0, 3 / 12.0);
    const std::vector<double> x = Signal(0, 2000, 0, 3, off);
    EXPECT_FALSE(Capture_Heard(x, kAt, kN, {kHz, kHz, kHz, kHz}, kRate).heard);
    EXPECT_TRUE(Capture_Heard(x, kAt, kN, {kHz, off, off, off}, kRate).heard);
    // Windows past the end of the capture: not heard.
    EXPECT_FALSE(Capture_Heard(x, x.size() - kN, kN, {kHz, off, off}, kRate).heard);
}

TEST(SoundCaptureClipping, TheLongestStretchJoinsARailsTouchesWithinTheGap) {
    // A sine over full scale, clipped for samples [1000, 1000 + a second).
    std::vector<double> x(3 * size_t(kRate), 0.0);
    for (size_t i = 1000; i < 1000 + size_t(kRate); i++)
        x[i] = std::clamp(40000 * std::sin(2 * M_PI * 110 * double(i) / kRate), -32768.0, 32767.0);
    // 110 Hz touches a rail every 100 samples: a gap of 110 joins them all,
    // one of 20 only the samples of each touch.
    const size_t joined = Capture_LongestClipped(x, 110);
    EXPECT_GT(joined, size_t(kRate) - 220);
    EXPECT_LE(joined, size_t(kRate));
    EXPECT_LT(Capture_LongestClipped(x, 20), 100u);
    std::vector<double> quiet(x.size(), 32766.0);
    EXPECT_EQ(Capture_LongestClipped(quiet, 110), 0u);
}

// A WAV file's bytes: 16-bit samples, `channels` of them a frame; with
// `extra`, a chunk of three bytes (padded to four) before the samples; `open`,
// the sizes left 0 as a capture's are until the program ends.
std::string Wav(u16 channels, u32 rate, const std::vector<s16>& samples, bool extra = false, bool open = false) {
    std::string w = "RIFF    WAVEfmt ";
    auto put = [&](u32 v, int bytes) {
        for (int i = 0; i < bytes; i++) w += char(v >> (8 * i) & 0xFF);
    };
    put(16, 4), put(1, 2), put(channels, 2), put(rate, 4), put(rate * 2 * channels, 4), put(2 * channels, 2), put(16, 2);
    if (extra) w += "LIST", put(3, 4), w += "abc", w += '\0';
    w += "data";
    put(open ? 0 : u32(2 * samples.size()), 4);
    for (s16 s : samples) put(u16(s), 2);
    return w;
}

TEST(SoundCaptureWav, TheChannelsAndTheRateReadBack) {
    SoundCapture two = Capture_FromWav(Wav(2, 22047, {1, -2, 3, -4, -32768, 32767}));
    EXPECT_EQ(two.rate, 22047);
    EXPECT_EQ(two.left, (std::vector<double>{1, 3, -32768}));
    EXPECT_EQ(two.right, (std::vector<double>{-2, -4, 32767}));
    EXPECT_EQ(two.both(), (std::vector<double>{-1, -1, -1}));
    SoundCapture one = Capture_FromWav(Wav(1, 11025, {5, 6}));
    EXPECT_EQ(one.rate, 11025);
    EXPECT_EQ(one.left, (std::vector<double>{5, 6}));
    EXPECT_EQ(one.right, one.left) << "one channel is both ears'";
    // Past another chunk; past the data chunk's length nothing more; an open
    // capture to its end.
    EXPECT_EQ(Capture_FromWav(Wav(1, 8000, {7, 8}, true)).left, (std::vector<double>{7, 8}));
    EXPECT_EQ(Capture_FromWav(Wav(1, 8000, {7, 8}) + "xx").left, (std::vector<double>{7, 8}));
    EXPECT_EQ(Capture_FromWav(Wav(1, 8000, {7, 8}, false, true)).left, (std::vector<double>{7, 8}));
    EXPECT_TRUE(Capture_FromWav("RIFF").left.empty());
    EXPECT_TRUE(Capture_FromWav(Wav(0, 22047, {1, 2})).left.empty());
}

}  // namespace
