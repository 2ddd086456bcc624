// What a test captures of the game's sound: the driver's voices as the
// player tick left them, and the output (the WAV file GMOR_WAVOUT writes)
// read back and measured: its two channels, and the power of a tone or of a
// band in a stretch of one, from Hann-windowed single frequencies. The
// synthetic cart's sounds are sines, each kind in a band of its own and each
// sound id at a note of its own (tools/mkcart/cart_sound.h), so a sound is
// found by its frequency.
#pragma once
#include <string>
#include <vector>

#include "types.h"

// A voice with a stream, read from game memory with the shadow-aware readers.
struct VoiceSeen {
    s32 index, handle, soundId;  // sound id 0: a music track
    u32 bank;                    // the game address of its bank
    u32 wave;
    f32 pitch;     // semitones over the wave's untuned pitch (its tuning included): the
                   // last sent, without its vibrato
    u32 velocity;  // the note's; 0 when the pitch limit silenced it
    s32 volume;    // the last sent to the synthesizer; -1 before the first
    u32 pan;       // the last sent, 0 to 127; 255 before the first
};
// Every voice whose stream runs. On the game's thread, or while it waits.
std::vector<VoiceSeen> Capture_Voices(void);
// The tone a voice plays with the output at `rate`: its wave's untuned
// tone (the synthetic cart's banks) raised by its pitch; 0 for a bank or a
// wave the cart lacks.
double Capture_VoiceHz(const VoiceSeen& v, double rate);

struct SoundCapture {
    int rate = 0;
    std::vector<double> left, right;
    // Both channels summed, as both ears get it.
    std::vector<double> both() const;
};
// The capture from a WAV file's bytes (16-bit samples, one channel or
// more; a single channel is both ears'; the samples its data chunk's length
// holds, or all to the file's end while the capture's header is still open,
// its sizes 0). Empty when the bytes hold none.
SoundCapture Capture_FromWav(const std::string& wav);

// Power of x[from, to) at frequency hz, with x sampled `rate` times a second.
double Capture_TonePower(const std::vector<double>& x, size_t from, size_t to, double hz, double rate);
// The powers at lo, lo + step, ... up to hi, summed.
double Capture_BandPower(const std::vector<double>& x, size_t from, size_t to, double lo, double hi, double rate,
                         double step = 5);
// The strongest frequency of x[from, to) between lo and hi, to 0.25 Hz.
double Capture_PeakHz(const std::vector<double>& x, size_t from, size_t to, double lo, double hi, double rate);

// A sound that starts at sample `at` is heard when, in each window of n
// samples from `at` on (one per entry of hz after the first), its tone's
// power at that entry's frequency stands kHeardMargin times above both its
// power at hz[0] in the window before `at` and the power of a faint tone
// (kHeardFloorAmplitude). A silent sound, or one drowned by a sound already
// at its frequency, is not. With `late` over 0 the sound may reach the
// margin up to that many windows after its first (a note's attack), and is
// heard when it holds it in every window from there on, two at least.
enum : int { kHeardMargin = 20, kHeardFloorAmplitude = 50 };
struct Heard {
    bool heard = false;
    double before = 0, weakest = 0;  // the window before's power; the weakest window from the onset
    int onset = -1;                  // the window the margin is first held from
};
Heard Capture_Heard(const std::vector<double>& x, size_t at, size_t n, const std::vector<double>& hz, double rate,
                    int late = 0);

// Stretches of a channel at full scale: the longest run, in samples, of
// samples each within `gap` samples of a clipped one (at 32767 or -32768).
// A sine that clips touches the rail every half period: a gap of a few
// milliseconds joins its touches into one stretch.
size_t Capture_LongestClipped(const std::vector<double>& x, size_t gap);
