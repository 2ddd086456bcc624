// The sequencer's player tick and command set, with the synthesizer calls
// recorded (the test links with the six alSyn calls wrapped).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "port/src/ram.h"
#include "tests/game/audio/sound_kit.h"
#include "tests/kit/log_capture.h"

using namespace soundkit;

namespace {

struct Call {
    s32 tick, voice;
    std::string op;
    f64 arg;
};
std::vector<Call> sCalls;
s32 sTick;

s32 voiceOf(ALVoice* v) { return s32((GamePtr<ALVoice>::toAddr(v) - kSynVoices) / sizeof(ALVoice)); }
void record(ALVoice* v, const char* op, f64 arg) { sCalls.push_back({sTick, voiceOf(v), op, arg}); }

}  // namespace

extern "C" {
void __wrap__Z15alSynStartVoiceP7ALSynthP7ALVoiceP11ALWaveTable(ALSynth*, ALVoice* v, ALWaveTable* w) {
    record(v, "start", GamePtr<ALWaveTable>::toAddr(w));
}
void __wrap__Z14alSynStopVoiceP7ALSynthP7ALVoice(ALSynth*, ALVoice* v) { record(v, "stop", 0); }
void __wrap__Z11alSynSetVolP7ALSynthP7ALVoicesi(ALSynth*, ALVoice* v, s16 vol, s32) { record(v, "vol", vol); }
void __wrap__Z13alSynSetPitchP7ALSynthP7ALVoicef(ALSynth*, ALVoice* v, f32 p) { record(v, "pitch", p); }
void __wrap__Z11alSynSetPanP7ALSynthP7ALVoiceh(ALSynth*, ALVoice* v, u8 p) { record(v, "pan", p); }
void __wrap__Z13alSynSetFXMixP7ALSynthP7ALVoiceh(ALSynth*, ALVoice* v, u8 m) { record(v, "fx", m); }
}

namespace {

class Sequencer : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantSound();
        voices = PlantVoices();
        bank = RelocatedBankA();
        sCalls.clear();
        sTick = 0;
        RunOnGameStack([] { Seq_ResetLogs(); });
    }
    // Runs n ticks, numbering the recorded calls by tick (from 1).
    void Run(s32 n) {
        for (s32 k = 0; k < n; k++) {
            sTick++;
            Tick();
        }
    }
    std::vector<Call> Calls(const std::string& op, s32 voice = 0) const {
        std::vector<Call> out;
        for (const Call& c : sCalls)
            if (c.op == op && c.voice == voice) out.push_back(c);
        return out;
    }
    std::vector<s32> TicksOf(const std::string& op, s32 voice = 0) const {
        std::vector<s32> t;
        for (const Call& c : Calls(op, voice)) t.push_back(c.tick);
        return t;
    }
    Voice* voices = nullptr;
    SoundBank* bank = nullptr;
};

u32 waveAddr(SoundBank* b, u32 i) { return b->waves.get()[i].addr; }

// ---- the stream table: each row a stream, the ticks it runs and what it shows ----

struct StreamCase {
    const char* name;
    std::function<Stream()> stream;
    s32 ticks;
    std::function<void(Voice* v, const std::vector<Call>& calls)> check;
};

std::vector<s32> startTicks(const std::vector<Call>& calls) {
    std::vector<s32> t;
    for (const Call& c : calls)
        if (c.op == "start" && c.voice == 0) t.push_back(c.tick);
    return t;
}

const StreamCase kStreamCases[] = {
    {"a loop of 3 around two notes plays six, then goes on",
     [] {
         Stream s;
         s.fullEnvelope().cmd(GameAddr::Seq_PushCall).byte(3).note(0, 2).note(1, 2);
         return s.cmd(GameAddr::Voice_PopEnvelope).cmd(GameAddr::Seq_CmdSetWave).byte(1).note(2, 2).end();
     },
     40,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(startTicks(calls).size(), 7u);
         EXPECT_EQ(v->stream.addr, 0u) << "ended after the loop";
         EXPECT_EQ(v->loopDepth, 0);
     }},
    {"a loop of 0 repeats for ever",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_PushCall).byte(0).note(0, 1).cmd(GameAddr::Voice_PopEnvelope).end();
     },
     60,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_GT(startTicks(calls).size(), 30u);
         EXPECT_NE(v->stream.addr, 0u);
         EXPECT_EQ(v->loopCount[0], 255) << "0 turns into 255 at the first loop end";
     }},
    {"a fifth open loop is ignored",
     [] {
         Stream s;
         for (int i = 0; i < 5; i++) s.cmd(GameAddr::Seq_PushCall).byte(2);
         return s.note(0, 0x7FFF);
     },
     2,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_EQ(v->loopDepth, 4);
         EXPECT_EQ(v->noteLength, 0x7FFF);
     }},
    {"0x7FFF holds the stream: no command after it runs",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 0x7FFF).cmd(GameAddr::Seq_CmdSetVolume).byte(5).end();
     },
     30,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->channelVolume, 127);
         EXPECT_NE(v->stream.addr, 0u);
         EXPECT_EQ(startTicks(calls).size(), 1u);
     }},
    {"note 96 moves the envelope into release without a wave",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 10).note(96, 0x7FFF);
     },
     20,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(startTicks(calls).size(), 1u);
         EXPECT_EQ(v->envStage, 5);
         EXPECT_EQ(v->envLevel, 0);
     }},
    {"a note while the last sounds ramps to 0, then starts one tick later",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 4).note(1, 0x7FFF);
     },
     12,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<s32> st = startTicks(calls);
         ASSERT_EQ(st.size(), 2u);
         // The tick the second note is due sends volume 0; its wave starts at the next.
         bool zeroBefore = false;
         for (const Call& c : calls)
             if (c.op == "vol" && c.arg == 0 && c.tick == st[1] - 1) zeroBefore = true;
         EXPECT_TRUE(zeroBefore);
     }},
    {"a pitch past the cart's limit silences the note and sends 2.0",
     [] {
         Stream s;
         return s.fullEnvelope().note(13, 0x7FFF);
     },
     3,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->velocity, 0);
         bool two = false;
         for (const Call& c : calls)
             if (c.op == "pitch") two = c.arg == 2.0;
         EXPECT_TRUE(two);
     }},
    {"twelve semitones up is an octave, within the limit",
     [] {
         Stream s;
         return s.fullEnvelope().note(12, 0x7FFF);
     },
     3,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->velocity, 127);
         ASSERT_FALSE(calls.empty());
         for (const Call& c : calls) {
             if (c.op == "pitch") {
                 EXPECT_NEAR(c.arg, 2.0, 1e-4);
             }
         }
     }},
    {"without an envelope command a note stays at the start level (0)",
     [] {
         Stream s;
         return s.note(0, 0x7FFF);
     },
     5,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->envLevel, 0);
         for (const Call& c : calls) {
             if (c.op == "vol") {
                 EXPECT_EQ(c.arg, 0);
             }
         }
     }},
    {"an opcode past entry 43 ends the stream",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 2).byte(0x80 + 44).note(0, 2);
     },
     8,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->stream.addr, 0u);
         EXPECT_EQ(startTicks(calls).size(), 1u);
     }},
    {"entry 43 names no handler: the stream ends the same way",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 2).byte(0x80 + 43).note(0, 2);
     },
     8,
     [](Voice* v, const std::vector<Call>&) { EXPECT_EQ(v->stream.addr, 0u); }},
    {"SetPan 200 sets pan 100",
     [] {
         Stream s;
         return s.cmd(GameAddr::Seq_CmdSetPan).byte(200).note(0, 0x7FFF);
     },
     1,
     [](Voice* v, const std::vector<Call>&) { EXPECT_EQ(v->pan, 100); }},
};

TEST_F(Sequencer, StreamsPlayAsTheirCommandsSay) {
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StartOn(&voices[0], c.stream().plant(kStreams));
        Run(c.ticks);
        c.check(&voices[0], sCalls);
    }
}

TEST_F(Sequencer, LoopPassesRestartTheSubSequencesFromTheLoopStart) {
    // Volume sub-sequence: 100 held 3 ticks, then 10, 20, 30 ... one tick each;
    // pitch sub-sequence: value 0 (-64) held for ever.
    Stream vol;
    vol.byte(0x80 | 100).byte(1);
    for (u32 k = 1; k < 40; k++) vol.byte(k);
    u32 volSeq = vol.plant(kStreams + 0x1000);
    Stream pit;
    pit.byte(0x80).byte(0xFF).byte(0xFF);
    u32 pitSeq = pit.plant(kStreams + 0x1100);
    Stream s;
    s.fullEnvelope().cmd(GameAddr::Seq_PushCall).byte(3).note(0, 6).cmd(GameAddr::Voice_PopEnvelope).note(0, 0x7FFF);
    StartOn(&voices[0], s.plant(kStreams), 0);
    RunOnGameStack([&] {
        Voice* v = &voices[0];
        v->volSeq = v->volSeqStart = reinterpret_cast<u8*>(uintptr_t(volSeq));
        v->pitchSeq = v->pitchSeqStart = reinterpret_cast<u8*>(uintptr_t(pitSeq));
    });
    std::vector<u8> seenVol;
    for (s32 k = 0; k < 40; k++) {
        Run(1);
        seenVol.push_back(voices[0].channelVolume);
        if (voices[0].loopDepth == 0 && voices[0].noteLength == 0x7FFF) break;
    }
    // Every pass starts the volume sub-sequence again: its held 100 comes
    // back each time, and the values after it never get far.
    EXPECT_GE(std::count(seenVol.begin(), seenVol.end(), 100), 4);
    u8 highest = 0;
    for (u8 x : seenVol)
        if (x != 100 && x != 127) highest = std::max(highest, x);
    EXPECT_LT(highest, 8);
    EXPECT_EQ(voices[0].pitchSeqValue, -64.0f) << "the negative value survives the passes";
    EXPECT_FLOAT_EQ(voices[0].pitchSeqOffset, -64.0f * 0.03125f);
}

TEST_F(Sequencer, FadesEndTheVoiceNPlusOneTicksAfterTheirStart) {
    struct Row {
        s32 frames;
        s32 endsAfter;  // ticks after the fade until the voice is free
    } rows[] = {{0, 1}, {1, 2}, {5, 6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frames);
        SetUp();
        Stream s;
        StartOn(&voices[0], s.fullEnvelope().note(0, 0x7FFF).plant(kStreams));
        Run(3);
        RunOnGameStack([&] { Sound_FadeOut(1, r.frames); });
        std::vector<s16> vols;
        s32 ended = 0;
        for (s32 k = 1; k <= 10 && !ended; k++) {
            sCalls.clear();
            Run(1);
            if (!voices[0].stream) ended = k;
            for (const Call& c : Calls("vol")) vols.push_back(s16(c.arg));
        }
        EXPECT_EQ(ended, r.endsAfter);
        // The volume falls linearly: each step n/len of the full volume.
        for (size_t k = 1; k < vols.size(); k++) EXPECT_LT(vols[k], vols[k - 1]);
        EXPECT_EQ(Rd32(kVoices + offsetof(Voice, handle)), 0u) << "the handle goes with the fade";
    }
}

TEST_F(Sequencer, TempoOfOneTrackSetsEveryTrackOfItsSequenceScaledByItsOwnScale) {
    Stream t0, t1;
    u32 a = t0.cmd(GameAddr::Seq_SetTempo).byte(60).note(0, 0x7FFF).plant(kStreams);
    u32 b = t1.note(0, 0x7FFF).plant(kStreams + 0x100);
    u32 other = Stream().note(0, 0x7FFF).plant(kStreams + 0x200);
    StartOn(&voices[0], a, 0);
    StartOn(&voices[1], b, 0);
    StartOn(&voices[2], other, 0);
    RunOnGameStack([&] {
        voices[0].seq = voices[1].seq = reinterpret_cast<SeqHdr*>(uintptr_t(kSeqHdr));
        voices[2].seq = reinterpret_cast<SeqHdr*>(uintptr_t(kSeqHdr + 0x100));
        voices[0].tempoScale = 64;
    });
    Run(1);
    // 60 bpm: 12288 / 60 = 204 per frame; the caller's scale halves it.
    EXPECT_EQ(voices[0].baseTempoStep, 204);
    EXPECT_EQ(voices[1].baseTempoStep, 204);
    EXPECT_EQ(voices[1].tempoStep, 102);
    EXPECT_EQ(voices[2].baseTempoStep, 409) << "another sequence keeps its tempo";
}

TEST_F(Sequencer, PanFactorsHoldTheSentPanInsideThePanTable) {
    struct Row {
        s32 pan, factor, sent;
    } rows[] = {{64, 128, 64}, {64, 256, 127}, {127, 256, 127}, {64, 254, 127}, {63, 256, 126}, {0, 256, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.factor);
        SetUp();
        Stream s;
        StartOn(&voices[0], s.fullEnvelope().cmd(GameAddr::Seq_CmdSetPan).byte(u32(2 * r.pan)).note(0, 0x7FFF).plant(kStreams));
        RunOnGameStack([&] { voices[0].panScale = s16(r.factor); });
        Run(2);
        std::vector<Call> pans = Calls("pan");
        ASSERT_FALSE(pans.empty());
        EXPECT_EQ(pans[0].arg, r.sent);
    }
}

TEST_F(Sequencer, TheEventCapEndsAStreamOnlyPastItsBound) {
    struct Row {
        u32 commands;
        bool ends;
    } rows[] = {{kSeqEventCap - 1, false}, {kSeqEventCap, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.commands);
        SetUp();
        Stream s;
        for (u32 k = 0; k < r.commands; k++) s.cmd(GameAddr::Seq_CmdSkip1).byte(0);
        s.note(0, 0x7FFF);  // the note is one event more
        StartOn(&voices[0], s.plant(kStreams));
        LogCapture log;
        Run(1);
        std::string text = log.text();
        EXPECT_EQ(voices[0].stream.addr == 0, r.ends);
        EXPECT_EQ(CountOf(text, "audio: voice 0 ran over 4096 events"), r.ends ? 1u : 0u);
    }
}

TEST_F(Sequencer, AnUnknownOpcodeIsLoggedOncePerOpcode) {
    LogCapture log;
    for (int k = 0; k < 3; k++) {
        StartOn(&voices[k], Stream().byte(0x80 + 50).plant(kStreams + 0x10 * u32(k)));
    }
    StartOn(&voices[3], Stream().byte(0x80 + 51).plant(kStreams + 0x40));
    Run(1);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "opcode 0xB2 names no command"), 1u);
    EXPECT_EQ(CountOf(text, "opcode 0xB3 names no command"), 1u);
    for (int k = 0; k < 4; k++) EXPECT_EQ(voices[k].stream.addr, 0u);
}

TEST_F(Sequencer, EnvelopesRiseByTheAttackSlopeThenDecayToTheSustainLevel) {
    // Step 1, start 0, attack 4 steps to 100, decay 2 steps to 60, release 15.
    Stream s;
    s.cmd(GameAddr::Seq_ReadEnvelope).byte(1).byte(0).byte(4).byte(100).byte(2).byte(60).byte(15).note(0, 0x7FFF);
    StartOn(&voices[0], s.plant(kStreams));
    std::vector<u8> levels;
    for (int k = 0; k < 12; k++) {
        Run(1);
        levels.push_back(voices[0].envLevel);
    }
    for (u8 l : levels) EXPECT_TRUE(l % 25 == 0 || l == 80 || l == 60) << int(l);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 100);
    EXPECT_EQ(levels.back(), 60);
    EXPECT_EQ(voices[0].envStage, 3);
    EXPECT_EQ(voices[0].envScale, 1024);
}

TEST_F(Sequencer, AStreamThatLeavesRamEndsWithOneLine) {
    // A jump of damaged data from near the end of RAM lands past it.
    u32 at = kRamLimit - 0x20;
    Stream s;
    StartOn(&voices[0], s.cmd(GameAddr::Seq_SetLoopPoints).byte(0).byte(0x40).byte(0).byte(0).byte(0).byte(0).plant(at));
    LogCapture log;
    Run(1);
    EXPECT_EQ(CountOf(log.text(), "stream runs outside RAM"), 1u);
    EXPECT_EQ(voices[0].stream.addr, 0u);
}

TEST_F(Sequencer, RandomRangeRepeatsWithPeriodSevenAndStaysInsideItsRange) {
    std::vector<s32> got;
    RunOnGameStack([&] {
        for (int k = 0; k < 21; k++) got.push_back(Audio_RandRange(100));
    });
    for (int k = 0; k < 14; k++) EXPECT_EQ(got[k], got[k + 7]) << k;
    bool allSame = true;
    for (int k = 1; k < 7; k++) allSame &= got[k] == got[0];
    EXPECT_FALSE(allSame);
    for (s32 g : got) EXPECT_TRUE(g > -50 && g < 50) << g;
}

TEST_F(Sequencer, ShortNotesDueInOneFrameAllRunAndTheLastIsHeard) {
    // 255 bpm: over three ticks per frame, so one-tick notes fall due together.
    Stream s;
    s.fullEnvelope().cmd(GameAddr::Seq_SetTempo).byte(255).note(0, 1).note(1, 1).note(2, 1).note(3, 0x7FFF);
    StartOn(&voices[0], s.plant(kStreams));
    // The first tick runs at the default tempo (two notes due); the second,
    // at 255 bpm, runs both others.
    Run(2);
    EXPECT_EQ(voices[0].noteLength, 0x7FFF);
    EXPECT_EQ(voices[0].notePitch, 3.0f);
    std::vector<Call> pitches = Calls("pitch");
    ASSERT_EQ(pitches.size(), 1u) << "one pitch, for the last note";
    EXPECT_EQ(pitches[0].tick, 2);
    EXPECT_NEAR(pitches[0].arg, std::pow(2.0, 3.0 / 12), 1e-4);
}

TEST_F(Sequencer, Exp2FollowsItsSeriesAndItsReciprocal) {
    f32 one = 0, two = 0, half = 0;
    RunOnGameStack([&] {
        one = Math_Exp2f(0);
        two = Math_Exp2f(1);
        half = Math_Exp2f(-1);
    });
    EXPECT_EQ(one, 1.0f);
    EXPECT_NEAR(two, 2.0f, 1e-4);
    EXPECT_NEAR(half, 0.5f, 1e-4);
}

TEST_F(Sequencer, FxMixIsSentAtTheNextNoteAndHeldTo127) {
    struct Row {
        u32 send, command, sent;
    } rows[] = {{0, 64, 64}, {0, 254, 127}, {0, 255, 0xFF}, {100, 128, 127}, {0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        SetUp();
        Stream s;
        StartOn(&voices[0], s.cmd(GameAddr::Seq_CmdSetFxMix).byte(r.command).note(0, 0x7FFF).plant(kStreams));
        RunOnGameStack([&] { voices[0].fxSend = u8(r.send); });
        Run(1);
        std::vector<Call> fx = Calls("fx");
        if (r.sent == 0xFF) {
            EXPECT_TRUE(fx.empty()) << "255 is the mark of no command yet";
            continue;
        }
        ASSERT_EQ(fx.size(), 1u);
        EXPECT_EQ(fx[0].arg, r.sent);
    }
}

TEST_F(Sequencer, AWavePastTheBanksCountPlaysNothing) {
    Stream s;
    StartOn(&voices[0], s.fullEnvelope().cmd(GameAddr::Seq_CmdSetWave).byte(2).note(0, 4).cmd(GameAddr::Seq_CmdSetWave).byte(1).note(0, 0x7FFF).plant(kStreams));
    Run(12);
    std::vector<Call> st = Calls("start");
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(u32(st[0].arg), waveAddr(bank, 1));
}

}  // namespace
