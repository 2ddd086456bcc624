// One second of audio: 24 looping ADPCM voices, resampled, enveloped and sent
// through the reverb, synthesized and interpreted. "x_realtime" is how many
// seconds of audio one second of one core makes.
#include <benchmark/benchmark.h>

#include "port/src/audio_rsp.h"
#include "tests/libultra/synth_fixture.h"

using namespace synthfx;

namespace {

const u32 kVoices = 0x80399000u, kPlayer = 0x80398F00u, kParams = 0x80398E00u;
const u32 kWave = kData, kBook = kData + 0x40, kLoopRec = kData + 0x100;
// 2048 ADPCM frames of 9 bytes are 18432 bytes and decode to 16 samples each, 32768 in all.
const u32 kSampleFrames = 2048;
// Lets the handler start the voices on its first call only; setUp clears it because the benchmark
// function may be run several times, each time on reset memory.
bool sStarted;

// The player's handler, called from inside the audio synthesis. The value returned is the time to
// the next call in microseconds, about a sixtieth of a second.
s32 tick(ALPlayer*) {
    if (!sStarted) {
        ALSynth* d = &alGlobals->drvr;
        for (int i = 0; i < 24; i++) {
            ALVoice* v = at<ALVoice>(kVoices) + i;
            ALVoiceConfig vc{1, 0, 0, 0};
            alSynAllocVoice(d, v, &vc);
            alSynStartVoice(d, v, at<ALWaveTable>(kWave));
            // Pitches spread from 0.8 to 1.95, so the voices resample at different ratios.
            alSynSetPitch(d, v, 0.8f + 0.05f * f32(i));
            alSynSetPan(d, v, u8(5 * i));
            alSynSetFXMix(d, v, 64);
            alSynSetVol(d, v, 0x3000, 20000);
        }
        sStarted = true;
    }
    return 16666;
}

void setUp() {
    GameMemoryReset();
    Port_AudioRspReset();
    // A reverb of three sections: plain, chorus, low-pass.
    const s32 params[2 + 24] = {3, 4000,
                                160, 960, 0x2000, 0x1000, 0x3000, 0, 0, 0,
                                1120, 1760, 0x1800, 0, 0x2000, 500, 300, 0,
                                1760, 2560, 0x1000, 0x0800, 0x2000, 0, 0, 0x3000};
    for (int i = 0; i < 26; i++) PlantBE32(kParams + 4 * u32(i), u32(params[i]));
    start(24, 256, 22047, 6, kParams);
    // A mild second-order predictor and pseudo-random residuals.
    ALADPCMBook* b = at<ALADPCMBook>(kBook);
    b->order = 2;
    b->npredictors = 1;
    const s16 book[16] = {-1200, -900, -500, -200, 0, 100, 150, 120, 2600, 1800, 900, 300, -100, -250, -280, -220};
    for (int i = 0; i < 16; i++) Port_Wr16(&b->book[i], u16(book[i]));
    u32 seed = 12345;
    for (u32 f = 0; f < kSampleFrames; f++) {
        u8 fr[9];
        fr[0] = u8(0x90);
        for (int j = 1; j < 9; j++) {
            // The fixed seed gives the same sample data in every run. The top byte is used because
            // the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            fr[j] = u8(seed >> 24);
        }
        PlantBEBytes(kSamples + 9 * f, fr, 9);
    }
    ALADPCMloop* l = at<ALADPCMloop>(kLoopRec);
    l->start = 0;
    l->end = s32(16 * kSampleFrames);
    // A count of -1 loops without end, so no voice falls silent however many iterations run.
    l->count = -1;
    ALWaveTable* w = at<ALWaveTable>(kWave);
    w->base = kSamples;
    w->len = s32(9 * kSampleFrames);
    w->type = AL_ADPCM_WAVE;
    w->book = b;
    w->loop = GamePtr<void>::fromAddr(kLoopRec);
    sStarted = false;
    ALPlayer* p = at<ALPlayer>(kPlayer);
    p->handler = CodeAddr<ALVoiceHandler>::fromHost(tick);
    // Registered last, once the wave, book and loop records that the handler's voices use are in
    // place.
    RunOnGameStack([&] { alSynAddPlayer(&alGlobals->drvr, p); });
}

void BM_OneSecondOf24Voices(benchmark::State& state) {
    setUp();
    RunOnGameStack([&] {
        for (auto _ : state) {
            for (int i = 0; i < 60; i++) {  // 60 frames of 368 samples: one second
                // alAudioFrame writes the length of the command list here, and runList then
                // interprets that many commands.
                s32 len = 0;
                alAudioFrame(at<Acmd>(kCmds), &len, at<s16>(kOut), 368);
                runList(kCmds, u32(len));
            }
        }
    });
    // One iteration makes 60 * 368 = 22080 samples, 1.0015 seconds at 22047 Hz. The counter is
    // scaled by iterations and divided by elapsed time, so 10 ms per iteration shows as about 100.
    state.counters["x_realtime"] = benchmark::Counter(60.0 * 368 / 22047, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OneSecondOf24Voices)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
