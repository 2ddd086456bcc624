// gmor_synth_wav raw|adpcm SECONDS: plays a synthetic wave through the
// synthesizer, the audio-task interpreter and the sound output, so that
// GMOR_WAVOUT captures it. Runs without a sound device (the output runs silent).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/src/audio.h"
#include "tests/libultra/synth_fixture.h"
#include "tools/synth_wav.h"

using namespace synthfx;

namespace {

const u32 kVoice = 0x80399000u, kPlayer = 0x80399100u, kWave = kData, kBook = kData + 0x40,
          kLoopRec = kData + 0x80;
const u32 kLoopSamples = 4096;

bool sStarted;

s32 playerTick(ALPlayer* p) {
    (void)p;
    if (!sStarted) {
        ALSynth* d = &alGlobals->drvr;
        ALVoice* v = at<ALVoice>(kVoice);
        ALVoiceConfig vc{1, 0, 1, 0};
        alSynAllocVoice(d, v, &vc);
        alSynStartVoice(d, v, at<ALWaveTable>(kWave));
        alSynSetPan(d, v, kSynthWavPan);
        alSynSetFXMix(d, v, kSynthWavSend);
        alSynSetVol(d, v, kSynthWavVolume, kSynthWavRampUs);
        sStarted = true;
    }
    return 16666;
}

void buildWave(bool adpcm) {
    ALWaveTable* w = at<ALWaveTable>(kWave);
    w->base = kSamples;
    if (adpcm) {
        // A zero book: every output is its residual; scale 12 keeps the nibble
        // in the top bits, so nibble 4 is 16384 and nibble 12 (-4) is -16384.
        ALADPCMBook* b = at<ALADPCMBook>(kBook);
        b->order = 2;
        b->npredictors = 1;
        for (u32 f = 0; f < kLoopSamples / 16; f++) {
            u8 frame[9] = {0xC0};
            memset(frame + 1, (f & 1) ? 0xCC : 0x44, 8);
            PlantBEBytes(kSamples + 9 * f, frame, 9);
        }
        ALADPCMloop* l = at<ALADPCMloop>(kLoopRec);
        l->start = 0;
        l->end = s32(kLoopSamples);
        l->count = -1;
        for (int i = 0; i < 16; i++) Port_Wr16(&l->state[i], u16(kSynthWavAmp));
        w->len = s32(9 * kLoopSamples / 16);
        w->type = AL_ADPCM_WAVE;
        w->book = b;
    } else {
        for (u32 i = 0; i < kLoopSamples; i++)
            PlantBE16(kSamples + 2 * i, u16(s16((i / kSynthWavHalfPeriod) & 1 ? -kSynthWavAmp : kSynthWavAmp)));
        ALRawLoop* l = at<ALRawLoop>(kLoopRec);
        l->start = 0;
        l->end = kLoopSamples;
        l->count = 0xFFFFFFFFu;
        w->len = s32(2 * kLoopSamples);
        w->type = AL_RAW16_WAVE;
    }
    w->loop = GamePtr<void>::fromAddr(kLoopRec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "raw") != 0 && strcmp(argv[1], "adpcm") != 0)) {
        fprintf(stderr, "usage: %s raw|adpcm SECONDS (the capture goes to GMOR_WAVOUT)\n", argv[0]);
        return 2;
    }
    double seconds = atof(argv[2]);
    GameMemoryReset();
    Port_AudioInit();
    Port_AudioSetFrequency(22047);
    start(1, 64, 22047);
    buildWave(strcmp(argv[1], "adpcm") == 0);
    ALPlayer* p = at<ALPlayer>(kPlayer);
    p->handler = CodeAddr<ALVoiceHandler>::fromHost(playerTick);
    RunOnGameStack([&] { alSynAddPlayer(&alGlobals->drvr, p); });
    s64 total = s64(seconds * 22047);
    for (s64 done = 0; done < total; done += kSynthWavFrame) {
        frame(kSynthWavFrame);
        Port_AudioQueue(at<void>(kOut), 4 * kSynthWavFrame);
    }
    return 0;  // the exit handler completes the capture
}
