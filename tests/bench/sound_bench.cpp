// Audio frames of the whole road per CPU second: the sequencer's tick with
// 24 busy voices (raw and ADPCM waves, envelopes, vibrato, reverb sends),
// the synthesizer, the sample cache's DMA, the command-list interpreter and
// the output queue, on the synthetic cart's sound. "x_realtime" is how many
// seconds of audio one second of one core makes; the us_ counters are the
// stages' microseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/audio/audiomgr.h"
#include "port/src/audio.h"
#include "port/src/audio_rsp.h"
#include "port/src/os_hw.h"
#include "src/res.h"
#include "tests/game/audio/sound_kit.h"

using namespace soundkit;

namespace {

using Clock = std::chrono::steady_clock;
double sTickNs, sDmaNs;

s32 timedTick(ALPlayer* p) {
    auto t0 = Clock::now();
    s32 r = Audio_UpdateVoices(p);
    sTickNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    return r;
}
s32 timedDma(s32 addr, s32 len, void* state) {
    auto t0 = Clock::now();
    s32 r = __amDMA(addr, len, state);
    sDmaNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    return r;
}

// A busy voice: an envelope, vibrato, a reverb send and notes for ever.
u32 busyStream(u32 at, u32 wave, u32 note) {
    Stream s;
    s.cmd(GameAddr::Seq_ReadEnvelope).byte(2).byte(20).byte(6).byte(127).byte(10).byte(90).byte(8);
    s.cmd(GameAddr::Seq_CmdVibratoUp).byte(2).byte(6).byte(40);
    s.cmd(GameAddr::Seq_CmdSetFxMix).byte(64).cmd(GameAddr::Seq_CmdSetWave).byte(wave);
    s.cmd(GameAddr::Seq_PushCall).byte(0).note(note, 30).note(note + 2, 20).cmd(GameAddr::Voice_PopEnvelope);
    return s.plant(at);
}

void setUp() {
    GameMemoryReset();
    Port_AudioRspReset();
    PlantSound();
    RunOnGameStack([] {
        Dma_InitPiManager();
        osCreateMesgQueue(&gSched.cmdQ, gSched.cmdMsgBuf, 8);
        Rom_Copy(kBankARom, reinterpret_cast<u8*>(uintptr_t(GameAddr::gBankA)), kBankASize);
        AudioConfig c = SoundKit_BootConfig();
        Audio_Start(&c, 0);
        gSeqPlayer.handler = CodeAddr<ALVoiceHandler>::fromHost(timedTick);
        for (s32 i = 0; i < kNumVoices; i++) {
            PVoice* pv = gSynVoices.get()[i].pvoice;
            pv->decoder.dma = CodeAddr<ALDMAproc>::fromHost(timedDma);
        }
    });
    for (u32 i = 0; i < 24; i++) {
        u32 id = 3 + i;
        Wr32(GameAddr::gSoundStreams + 4 * id, busyStream(0x80700000u + 0x100 * i, i & 1, i % 8));
        RunOnGameStack([&] { Sound_AllocVoice(s32(id), 128, 128, 0, 1); });
    }
}

void BM_AudioFramesThroughTheWholeRoad(benchmark::State& state) {
    setUp();
    double frameNs = 0, rspNs = 0, queueNs = 0, samples = 0;
    sTickNs = sDmaNs = 0;
    u64 frames = 0;
    RunOnGameStack([&] {
        for (auto _ : state) {
            AudioInfo* info = amInfos[frames % 3];
            auto t0 = Clock::now();
            __amHandleFrameMsg(info, nullptr);
            auto t1 = Clock::now();
            OSMesg m = 0;
            osRecvMesg(&gSched.cmdQ, &m, OS_MESG_NOBLOCK);
            Port_AudioRunTask(&reinterpret_cast<OSScTask*>(uintptr_t(m))->list);
            auto t2 = Clock::now();
            osAiSetNextBuffer(info->data, u32(info->frameSamples) * 4);
            auto t3 = Clock::now();
            frameNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
            rspNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
            queueNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
            samples += info->frameSamples;
            frames++;
        }
    });
    double n = double(frames ? frames : 1);
    state.counters["x_realtime"] =
        benchmark::Counter(samples / 22047 / double(state.iterations()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["us_tick"] = sTickNs / n / 1e3;
    state.counters["us_dma"] = sDmaNs / n / 1e3;
    state.counters["us_synth"] = (frameNs - sTickNs - sDmaNs) / n / 1e3;
    state.counters["us_interpreter"] = rspNs / n / 1e3;
    state.counters["us_queue"] = queueNs / n / 1e3;
}
BENCHMARK(BM_AudioFramesThroughTheWholeRoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
