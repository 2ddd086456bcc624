/*
 * Sound is looked at from two sides: the driver's voices in game memory, from which the expected
 * frequency is worked out, and the samples of the written output, in which that frequency is
 * measured. Capture_Voices yields the records Capture_VoiceHz takes; Capture_FromWav yields the
 * channels the measures take. The band, peak and heard measures all rest on Capture_TonePower,
 * whose result grows with the window's length, so powers compare only between windows of equal
 * length.
 */
#include "tests/kit/sound_capture.h"

#include <cmath>

#include <algorithm>
#include <cstring>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "port/src/shadow.h"
#include "tools/mkcart/cart_sound.h"

std::vector<VoiceSeen> Capture_Voices(void) {
    // The word's bits are copied, not its value converted: 0x3F800000 becomes 1.0.
    auto rdf = [](const void* p) {
        u32 b = Port_Rd32(p);
        f32 f;
        memcpy(&f, &b, 4);
        return f;
    };
    std::vector<VoiceSeen> out;
    Voice* v = GamePtr<Voice>::fromAddr(Port_Rd32(&gVoices));
    if (!v) return out;
    for (s32 i = 0; i < kNumVoices; i++) {
        if (!Port_Rd32(&v[i].stream)) continue;
        out.push_back({i, s32(Port_Rd32(&v[i].handle)), Port_Rds16(&v[i].soundId), Port_Rd32(&v[i].bank),
                       Port_Rd16(&v[i].wave), rdf(&v[i].lastPitch) - rdf(&v[i].vibratoValue),
                       Port_Rd8(&v[i].velocity), Port_Rds16(&v[i].lastVolume), Port_Rd8(&v[i].lastPan)});
    }
    return out;
}

double Capture_VoiceHz(const VoiceSeen& v, double rate) {
    CartSoundBank bank;
    if (v.bank == GameAddr::gBankA) bank = kCartBankA;
    else if (v.bank == GameAddr::gBankB) bank = kCartBankB;
    else if (v.bank == GameAddr::gBankMusic) bank = kCartBankMusic;
    else return 0;
    // The voice's pitch holds the wave's fine tune already.
    const std::vector<CartSoundWave>& waves = Cart_SoundWaves(bank);
    if (v.wave >= waves.size()) return 0;
    // The period is in samples, so at rate 22050 a period of 100 gives 220.5 Hz, and a pitch of 12
    // semitones doubles it to 441.
    return rate / double(waves[v.wave].period) * std::pow(2.0, double(v.pitch) / 12);
}

std::vector<double> SoundCapture::both() const {
    std::vector<double> out(left.size());
    for (size_t i = 0; i < left.size(); i++) out[i] = left[i] + (i < right.size() ? right[i] : 0.0);
    return out;
}

SoundCapture Capture_FromWav(const std::string& wav) {
    SoundCapture c;
    auto u16at = [&](size_t i) { return u16(u8(wav[i]) | u8(wav[i + 1]) << 8); };
    auto u32at = [&](size_t i) { return u32(u16at(i)) | u32(u16at(i + 2)) << 16; };
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return c;
    // The chunks after the header: the format's, then the samples'.
    size_t channels = 0;
    int rate = 0;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const size_t len = u32at(at + 4), body = at + 8;
        // The rate ends at byte 8 of the format's body, so a shorter one is passed over and leaves
        // channels at 0.
        if (wav.compare(at, 4, "fmt ") == 0 && body + 8 <= wav.size()) {
            channels = u16at(body + 2);
            rate = int(u32at(body + 4));
        } else if (wav.compare(at, 4, "data") == 0) {
            // Without a channel count the loop below would step by 0 and never end.
            if (!channels) return c;
            c.rate = rate;
            // A capture whose header is still open says 0: its samples run to the end.
            const size_t end = len ? std::min(wav.size(), body + len) : wav.size();
            // Only whole frames are taken, and channels after the second are skipped: 10 bytes of
            // stereo give two frames, the last 2 bytes being dropped.
            for (size_t i = body; i + 2 * channels <= end; i += 2 * channels) {
                c.left.push_back(double(s16(u16at(i))));
                if (channels > 1) c.right.push_back(double(s16(u16at(i + 2))));
            }
            if (channels == 1) c.right = c.left;
            return c;
        }
        // A chunk of odd length is padded to an even one: length 3 moves on by 8 + 3 + 1 = 12
        // bytes.
        at = body + len + (len & 1);
    }
    return c;
}

// Correlating with both cosine and sine makes the result independent of the tone's phase. Samples
// past the end of x count as silence, while the window keeps its full length.
double Capture_TonePower(const std::vector<double>& x, size_t from, size_t to, double hz, double rate) {
    double c = 0, s = 0, n = double(to - from);
    for (size_t i = from; i < to && i < x.size(); i++) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - from) / n);
        double a = 2 * M_PI * hz * double(i) / rate;
        c += w * x[i] * std::cos(a), s += w * x[i] * std::sin(a);
    }
    return c * c + s * s;
}

double Capture_BandPower(const std::vector<double>& x, size_t from, size_t to, double lo, double hi, double rate,
                         double step) {
    double e = 0;
    // step must be above 0 or the loop does not end. Steps finer than a tone's peak count it
    // several times, so sums compare only at the same step and window length.
    for (double f = lo; f <= hi; f += step) e += Capture_TonePower(x, from, to, f, rate);
    return e;
}

// A pass in 2 Hz steps finds the peak and one in 0.25 Hz steps refines it: with lo 400, a tone at
// 440.5 is first placed at 440 or 442. This relies on the peak being wider than 2 Hz; its width is
// of the order of rate / (to - from), about 60 Hz for 367 samples at 22047.
double Capture_PeakHz(const std::vector<double>& x, size_t from, size_t to, double lo, double hi, double rate) {
    double best = lo, bestP = -1;
    for (double f = lo; f <= hi; f += 2) {
        double p = Capture_TonePower(x, from, to, f, rate);
        if (p > bestP) bestP = p, best = f;
    }
    for (double f = best - 2; f <= best + 2; f += 0.25) {
        double p = Capture_TonePower(x, from, to, f, rate);
        if (p > bestP) bestP = p, best = f;
    }
    return best;
}

Heard Capture_Heard(const std::vector<double>& x, size_t at, size_t n, const std::vector<double>& hz, double rate,
                    int late) {
    Heard h;
    const size_t windows = hz.size() < 2 ? 0 : hz.size() - 1;
    if (!windows || at < n || at + n * windows > x.size()) return h;
    // A sine of amplitude a fills a Hann window's bin with (a n / 4) squared.
    const double floor = std::pow(double(kHeardFloorAmplitude) * double(n) / 4, 2);
    h.before = Capture_TonePower(x, at - n, at, hz[0], rate);
    // With n = 400 the floor is (50 * 400 / 4) squared, 25 million, and after silence the bar is
    // 20 times that: an amplitude of about 224.
    const double bar = double(kHeardMargin) * std::max(h.before, floor);
    std::vector<double> p(windows);
    for (size_t k = 0; k < windows; k++) p[k] = Capture_TonePower(x, at + n * k, at + n * (k + 1), hz[k + 1], rate);
    // The first onset from which every window holds the margin; failing
    // that, the weakest window of the best onset is reported.
    const size_t need = late > 0 ? 2 : windows;
    h.weakest = -1;
    // With three windows and late 1, onset 0 needs windows 0 to 2 and onset 1 needs 1 and 2. With
    // late 0, only onset 0 is tried.
    for (size_t onset = 0; onset <= size_t(std::max(late, 0)) && onset + need <= windows; onset++) {
        const double weakest = *std::min_element(p.begin() + long(onset), p.end());
        h.weakest = std::max(h.weakest, weakest);
        if (weakest >= bar) {
            h.heard = true, h.onset = int(onset), h.weakest = weakest;
            break;
        }
    }
    return h;
}

// Clipped samples at 10, 12 and 40 with a gap of 5 give stretches of 3 and 1, so 3 is returned:
// both ends and the unclipped samples between them count.
size_t Capture_LongestClipped(const std::vector<double>& x, size_t gap) {
    size_t longest = 0, start = 0, last = 0;
    bool in = false;
    for (size_t i = 0; i < x.size(); i++) {
        if (x[i] < 32767 && x[i] > -32768) continue;
        if (!in || i - last > gap) start = i, in = true;
        last = i;
        if (last - start + 1 > longest) longest = last - start + 1;
    }
    return longest;
}
