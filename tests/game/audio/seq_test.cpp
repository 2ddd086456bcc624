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

// One recorded synthesizer call. arg is an f64 so that one field can carry a wave table's 32-bit
// address, an integer volume or pan, or an f32 pitch without rounding. tick is the value of sTick
// when the call came, which lets the checks compare times as well as values.
struct Call {
    s32 tick, voice;
    std::string op;
    f64 arg;
};
// Shared by the wrappers and the fixture, and global because the wrappers are plain functions with
// no access to a fixture. It outlives a test, so SetUp has to empty it.
std::vector<Call> sCalls;
s32 sTick;

// Turns a synthesizer voice back into its index by its distance from kSynVoices. This holds only
// while the voices lie there as one unbroken array of ALVoice.
s32 voiceOf(ALVoice* v) { return s32((GamePtr<ALVoice>::toAddr(v) - kSynVoices) / sizeof(ALVoice)); }
void record(ALVoice* v, const char* op, f64 arg) { sCalls.push_back({sTick, voiceOf(v), op, arg}); }

}  // namespace

extern "C" {
// The linker's wrap option sends calls for a symbol to the same name with __wrap_ in front. The
// symbol here is the mangled C++ name, so extern "C" must keep the compiler from mangling it
// again, and a changed parameter type in the real function needs a changed name here. No wrapper
// passes its call on, so the tests see requests and not synthesizer state.
void __wrap__Z15alSynStartVoiceP7ALSynthP7ALVoiceP11ALWaveTable(ALSynth*, ALVoice* v, ALWaveTable* w) {
    // The wave is recorded by its game address, the form that waveOf and waveAddr return for
    // comparison.
    record(v, "start", GamePtr<ALWaveTable>::toAddr(w));
}
void __wrap__Z14alSynStopVoiceP7ALSynthP7ALVoice(ALSynth*, ALVoice* v) { record(v, "stop", 0); }
// The last argument is dropped, so the tests check volume values and the ticks they were sent in,
// but not that argument.
void __wrap__Z11alSynSetVolP7ALSynthP7ALVoicesi(ALSynth*, ALVoice* v, s16 vol, s32) { record(v, "vol", vol); }
void __wrap__Z13alSynSetPitchP7ALSynthP7ALVoicef(ALSynth*, ALVoice* v, f32 p) { record(v, "pitch", p); }
void __wrap__Z11alSynSetPanP7ALSynthP7ALVoiceh(ALSynth*, ALVoice* v, u8 p) { record(v, "pan", p); }
void __wrap__Z13alSynSetFXMixP7ALSynthP7ALVoiceh(ALSynth*, ALVoice* v, u8 m) { record(v, "fx", m); }
}

namespace {

class Sequencer : public GameMemory {
protected:
    // The table tests call this again for each row, on top of the call gtest makes itself. It must
    // therefore put back everything a row can change, the recorded calls and the tick count
    // included.
    void SetUp() override {
        GameMemory::SetUp();
        PlantSound();
        voices = PlantVoices();
        bank = RelocatedBankA();
        sCalls.clear();
        sTick = 0;
        // A message that is logged once would stay silent in a later test if an earlier one had
        // already caused it, so the log state starts afresh here.
        RunOnGameStack([] { Seq_ResetLogs(); });
    }
    // Runs n ticks, numbering the recorded calls by tick (from 1).
    void Run(s32 n) {
        for (s32 k = 0; k < n; k++) {
            // Counts before the tick runs, so the first tick's calls carry 1. A call made between
            // StartOn and the first Run would carry 0.
            sTick++;
            Tick();
        }
    }
    // Keeps the order of recording. It returns copies, so a result stays valid when a test clears
    // sCalls and runs on.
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

// Looks the address up in the bank it is given, where waveOf always goes to the one at gBankA.
u32 waveAddr(SoundBank* b, u32 i) { return b->waves.get()[i].addr; }

// ---- the stream table: each row a stream, the ticks it runs and what it shows ----

struct StreamCase {
    const char* name;
    // A function and not a finished stream, so that the bytes are built when the case runs, after
    // SetUp, and not while the static table is being set up.
    std::function<Stream()> stream;
    s32 ticks;
    // Gets the voice as the last tick left it, and the calls of every voice. The helpers
    // startTicks, sent and sentCalls pick out those of voice 0.
    std::function<void(Voice* v, const std::vector<Call>& calls)> check;
    // Sets the voice up past its start (a sequence header, a sub-sequence).
    std::function<void(Voice* v)> prepare = nullptr;
};

// Does the work of Sequencer::TicksOf for the table's lambdas, which have no fixture to call.
std::vector<s32> startTicks(const std::vector<Call>& calls) {
    std::vector<s32> t;
    for (const Call& c : calls)
        if (c.op == "start" && c.voice == 0) t.push_back(c.tick);
    return t;
}

// What voice 0 was sent, in order.
std::vector<f64> sent(const std::vector<Call>& calls, const char* op) {
    std::vector<f64> out;
    for (const Call& c : calls)
        if (c.op == op && c.voice == 0) out.push_back(c.arg);
    return out;
}
// Like sent, but keeps the ticks too, for cases where the time of a change matters.
std::vector<Call> sentCalls(const std::vector<Call>& calls, const char* op) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.op == op && c.voice == 0) out.push_back(c);
    return out;
}

// The ratio of a pitch in semitones, as a person works it out.
f64 ratio(f64 semitones) { return std::pow(2.0, semitones / 12); }

f32 tuningOf(u32 wave) {
    SoundBank* b = at<SoundBank>(GameAddr::gBankA);
    // The tuning table holds one f32 per wave, in semitones: a note's pitch is expected to be the
    // note number plus this value.
    return reinterpret_cast<f32*>(b->tuning.get())[wave];
}
u32 waveOf(u32 wave) { return at<SoundBank>(GameAddr::gBankA)->waves.get()[wave].addr; }

// A music voice's sequence header (already relocated) with two envelopes and
// one note map, whose note 5 plays wave 1 with envelope 1, pan 100, as note 12.
void musicHeader(Voice* v) {
    PlantBE32(kSeqHdr + 0, 1);
    // Offset 16 points to the envelope table and offset 20 to the table of note maps. Both are
    // full addresses, as in a relocated header, while the note map table's own entries remain
    // offsets.
    PlantBE32(kSeqHdr + 16, kSeqHdr + 0x40);
    PlantBE32(kSeqHdr + 20, kSeqHdr + 0x80);
    // Two envelopes of seven bytes: step, start, attack, peak, decay, sustain, release. Entry 1
    // begins at byte 7 with 2, 33, 4, 90, 3, 70, 5. Its values all differ, so a field read from
    // the wrong place shows up in the checks.
    const u8 envs[] = {1, 127, 1, 127, 1, 127, 1, 2, 33, 4, 90, 3, 70, 5};
    PlantBEBytes(kSeqHdr + 0x40, envs, sizeof envs);
    PlantBE32(kSeqHdr + 0x80, 0x100);  // note map 0, as an offset from the header
    const u8 entry[] = {1, 1, 100, 12};
    // A note map has four bytes per note (wave, envelope, pan, note to play), so note 5 lies 20
    // bytes into the map.
    PlantBEBytes(kSeqHdr + 0x100 + 4 * 5, entry, 4);
    // Runs as a case's prepare step, after StartOn and before the first tick, so the voice has its
    // header by the time the stream's first command looks something up in it.
    RunOnGameStack([&] {
        v->soundId = 0;
        v->seq = at<SeqHdr>(kSeqHdr);
    });
}

const StreamCase kStreamCases[] = {
    {"a loop of 3 around two notes plays six, then goes on",
     [] {
         Stream s;
         // Whatever their names suggest, Seq_PushCall opens a loop, with the number of passes as
         // its argument, and Voice_PopEnvelope closes it.
         s.fullEnvelope().cmd(GameAddr::Seq_PushCall).byte(3).note(0, 2).note(1, 2);
         return s.cmd(GameAddr::Voice_PopEnvelope).cmd(GameAddr::Seq_CmdSetWave).byte(1).note(2, 2).end();
     },
     40,
     [](Voice* v, const std::vector<Call>& calls) {
         // 3 passes of 2 notes make 6, and the note after the loop is the seventh. The notes last
         // 14 voice ticks in all, about 9 frames, so 40 frames leave plenty of room for the end.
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
         // It still reads 255 after dozens of passes, so 255 is not counted down: it is the mark
         // of a loop without end.
         EXPECT_EQ(v->loopCount[0], 255) << "0 turns into 255 at the first loop end";
     }},
    {"a fifth open loop is ignored",
     [] {
         Stream s;
         // One more than the four levels a voice can hold.
         for (int i = 0; i < 5; i++) s.cmd(GameAddr::Seq_PushCall).byte(2);
         return s.note(0, 0x7FFF);
     },
     2,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_EQ(v->loopDepth, 4);
         // The long note was reached, so the fifth command still used up its count byte. Left in
         // the stream, that 2 would have been read as a note.
         EXPECT_EQ(v->noteLength, 0x7FFF);
     }},
    {"0x7FFF holds the stream: no command after it runs",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 0x7FFF).cmd(GameAddr::Seq_CmdSetVolume).byte(5).end();
     },
     30,
     [](Voice* v, const std::vector<Call>& calls) {
         // 127 is the volume the voice had from the start. It would be 5 if the command behind the
         // held note had run.
         EXPECT_EQ(v->channelVolume, 127);
         EXPECT_NE(v->stream.addr, 0u);
         EXPECT_EQ(startTicks(calls).size(), 1u);
     }},
    {"note 96 moves the envelope into release without a wave",
     [] {
         Stream s;
         // Note 96 is a rest: it takes a length like other notes, but lets the sounding one die
         // away and starts no wave.
         return s.fullEnvelope().note(0, 10).note(96, 0x7FFF);
     },
     20,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(startTicks(calls).size(), 1u);
         // Stage 4 is the release under way and stage 5 comes once it is done, here with the level
         // already down to 0.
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
         // An ASSERT, because st[1] is read below. It leaves only this lambda, so the table goes
         // on with its next case.
         ASSERT_EQ(st.size(), 2u);
         // The tick the second note is due sends volume 0; its wave starts at the next.
         bool zeroBefore = false;
         // The first note ends at voice tick 4. At 409/256 ticks a frame that is reached in frame
         // 3, so the zero volume is due there and the second start in frame 4.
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
         // Overwritten at each pitch call, so the last pitch sent is the one that has to be 2.0.
         bool two = false;
         for (const Call& c : calls)
             if (c.op == "pitch") two = c.arg == 2.0;
         EXPECT_TRUE(two);
     }},
    {"twelve semitones up is an octave, within the limit",
     [] {
         Stream s;
         // The highest note that still sounds on wave 0. The case above shows that 13 is already
         // too far.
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
         // With no envelope command before it, the note has nothing to raise the level.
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
         // Commands are bytes from 0x80 up, with the table entry in the rest: 0x80 + 44 is 0xAC.
         // The note behind it must stay unplayed.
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
         // Unlike 44, this entry is inside the table, so a range check alone would let it through.
         return s.fullEnvelope().note(0, 2).byte(0x80 + 43).note(0, 2);
     },
     8,
     [](Voice* v, const std::vector<Call>&) { EXPECT_EQ(v->stream.addr, 0u); }},
    {"SetPan 200 sets pan 100",
     [] {
         // The command takes twice the pan, which lets one byte span the range: 200 / 2 = 100.
         Stream s;
         return s.cmd(GameAddr::Seq_CmdSetPan).byte(200).note(0, 0x7FFF);
     },
     1,
     [](Voice* v, const std::vector<Call>&) { EXPECT_EQ(v->pan, 100); }},

    // ---- pitch: glide, vibrato, trill, fine tune, transpose ----
    {"a glide moves from the last pitch to the note's over its ticks",
     [] {
         Stream s;
         // The first note has no earlier pitch to glide from and starts at its own. Only the move
         // from note 0 to note 4 is spread over the 4 ticks.
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdGlideOn).byte(4).note(0, 8).note(4, 0x7FFF);
     },
     14,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pitch");
         ASSERT_GE(p.size(), 3u);
         EXPECT_NEAR(p.front(), 1.0, 1e-4);
         EXPECT_NEAR(p.back(), ratio(4), 1e-4);
         // Counts pitches clearly off both ends. 4 ticks at about 1.6 a frame take some 2.5
         // frames, which leaves two values on the way.
         size_t between = 0;
         for (size_t k = 1; k < p.size(); k++) {
             // Strictly greater also means that no pitch is sent twice: the player is expected to
             // send one only when it has changed.
             EXPECT_GT(p[k], p[k - 1]) << "only upward, step by step";
             between += p[k] > 1.0 + 1e-4 && p[k] < ratio(4) - 1e-4;
         }
         EXPECT_GE(between, 2u);
     }},
    {"glide off: the next note jumps to its pitch",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdGlideOn).byte(4).cmd(GameAddr::Seq_CmdGlideOff).note(0, 8).note(4, 0x7FFF);
     },
     14,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pitch");
         // Exactly two calls, one for each note. Any glide would add values between them.
         ASSERT_EQ(p.size(), 2u);
         EXPECT_NEAR(p[1], ratio(4), 1e-4);
     }},
    {"vibrato up waits its delay, then swings both ways within its depth, upward first",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdVibratoUp).byte(3).byte(8).byte(50).note(0, 0x7FFF);
     },
     30,
     [](Voice* v, const std::vector<Call>& calls) {
         // The depth byte is in hundredths of a semitone: 50 becomes 0.5.
         EXPECT_FLOAT_EQ(v->vibratoDepth, 0.5f);
         std::vector<Call> p = sentCalls(calls, "pitch");
         ASSERT_GE(p.size(), 4u);
         EXPECT_NEAR(p[0].arg, 1.0, 1e-6);
         EXPECT_GE(p[1].tick, 3) << "nothing moves within the delay";
         EXPECT_GT(p[1].arg, 1.0) << "an upward vibrato rises first";
         bool above = false, below = false;
         for (const Call& c : p) {
             // Half a semitone up is a ratio of about 1.029 and half a semitone down about 0.972.
             // The pitch must stay between them, with a little room for the game's series.
             EXPECT_LE(c.arg, ratio(0.5) + 1e-4);
             EXPECT_GE(c.arg, ratio(-0.5) - 1e-4);
             // The wider margin of 1e-3 keeps rounding noise around 1.0 from counting as a swing.
             above |= c.arg > 1.0 + 1e-3;
             below |= c.arg < 1.0 - 1e-3;
         }
         EXPECT_TRUE(above && below);
     }},
    {"vibrato down swings downward first",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdVibratoDown).byte(0).byte(8).byte(50).note(0, 0x7FFF);
     },
     10,
     [](Voice* v, const std::vector<Call>& calls) {
         // Both directions share one field. The downward command stores the same depth with its
         // sign turned, which makes the swing begin below the note.
         EXPECT_FLOAT_EQ(v->vibratoDepth, -0.5f);
         std::vector<f64> p = sent(calls, "pitch");
         ASSERT_GE(p.size(), 2u);
         EXPECT_LT(p[1], 1.0);
         EXPECT_GE(p[1], ratio(-0.5) - 1e-4);
     }},
    {"vibrato off leaves the pitch still",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdVibratoUp).byte(0).byte(8).byte(50).cmd(GameAddr::Seq_CmdVibratoOff).note(0, 0x7FFF);
     },
     20,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pitch");
         // One call, from the note itself. Since changes alone are sent, a second one would mean
         // the vibrato was still running.
         ASSERT_EQ(p.size(), 1u);
         EXPECT_NEAR(p[0], 1.0, 1e-6);
     }},
    {"a downward trill holds its interval for its frames and the note sounds on",
     [] {
         Stream s;
         // The arguments are the interval, the frames at the interval and the frames at the note.
         // The interval is signed, so -2 travels as 0xFE and must be widened with its sign; read
         // as 254 it would go far past the pitch limit.
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdTrillOn).byte(u8(-2)).byte(3).byte(2).note(0, 0x7FFF);
     },
     12,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->velocity, 127) << "no frame of the trill goes past the pitch limit";
         // Two frames at the note, then three at the interval, and so on.
         std::vector<Call> p = sentCalls(calls, "pitch");
         // The first stretch at the note is a frame short, because the count already runs on the
         // note's first frame. The note sounds in frame 1, the interval in 2 to 4, the note in 5
         // and 6, the interval in 7 to 9, the note in 10 and 11, the interval from 12. A call is
         // expected only where the pitch switches.
         const s32 ticks[] = {1, 2, 5, 7, 10, 12};
         ASSERT_EQ(p.size(), 6u);
         for (size_t k = 0; k < p.size(); k++) {
             EXPECT_EQ(p[k].tick, ticks[k]) << k;
             EXPECT_NEAR(p[k].arg, k % 2 ? ratio(-2) : 1.0, 1e-4) << k;
         }
     }},
    {"an upward trill goes up by its interval",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdTrillOn).byte(3).byte(1).byte(1).note(0, 0x7FFF);
     },
     6,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pitch");
         // One frame at each: the first switch falls on the note's first frame.
         ASSERT_GE(p.size(), 3u);
         EXPECT_NEAR(p[0], ratio(3), 1e-4);
         EXPECT_NEAR(p[1], 1.0, 1e-4);
         EXPECT_NEAR(p[2], ratio(3), 1e-4);
     }},
    {"trill off leaves the note at its pitch",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdTrillOn).byte(3).byte(1).byte(1).cmd(GameAddr::Seq_CmdTrillOff).note(0, 0x7FFF);
     },
     8,
     [](Voice*, const std::vector<Call>& calls) { EXPECT_EQ(sent(calls, "pitch").size(), 1u); }},
    {"a fine tune replaces the last one and keeps the pitch set from outside",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSetFineTune).byte(50).cmd(GameAddr::Seq_CmdSetFineTune).byte(u8(-30)).note(0, 0x7FFF);
     },
     2,
     [](Voice* v, const std::vector<Call>& calls) {
         // Set to 2.0 from outside, the base goes to 2.5 with the first fine tune. The second
         // takes that 0.5 back before it adds -0.3, which gives 1.7. Simply added up, the two
         // would end at 2.2.
         EXPECT_NEAR(v->basePitch, 1.7f, 1e-5);
         EXPECT_NEAR(v->fineTune, -0.3f, 1e-5);
         std::vector<f64> p = sent(calls, "pitch");
         ASSERT_EQ(p.size(), 1u);
         EXPECT_NEAR(p[0], ratio(1.7), 1e-4);
     },
     [](Voice* v) { RunOnGameStack([&] { Sound_SetPitch(v->handle, 2.0f); }); }},
    {"a transposition moves every note",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSetTranspose).byte(u8(-12)).note(12, 4).note(5, 0x7FFF);
     },
     10,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pitch");
         ASSERT_EQ(p.size(), 2u);
         // Note 12 less 12 is 0, a ratio of 1.0, and note 5 less 12 is -7. Without the
         // transposition the first would be 2.0.
         EXPECT_NEAR(p[0], 1.0, 1e-4);
         EXPECT_NEAR(p[1], ratio(-7), 1e-4);
     }},
    {"skip transpose leaves it out of the next pitch update only",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSetTranspose).byte(5).cmd(GameAddr::Seq_CmdSkipTranspose).note(0, 0x7FFF);
     },
     4,
     [](Voice* v, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pitch");
         // Two pitches from one note: the first update leaves the 5 semitones out and clears the
         // flag, and the next one adds them.
         ASSERT_EQ(p.size(), 2u);
         EXPECT_NEAR(p[0], 1.0, 1e-4);
         EXPECT_NEAR(p[1], ratio(5), 1e-4);
         EXPECT_EQ(v->skipTranspose, 0);
     }},
    {"the pitch sub-sequence scale turns its value into semitones at once",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 2).cmd(GameAddr::Seq_CmdSetPitchSeqScale).byte(64).note(0, 0x7FFF);
     },
     8,
     [](Voice* v, const std::vector<Call>& calls) {
         // The argument counts in 1/32 of a semitone, so 64 / 32 = 2.0. The offset is worked out
         // again at once: value 4 x 2.0 = 8 semitones, up from 4 / 32 = 0.125.
         EXPECT_FLOAT_EQ(v->pitchSeqScale, 2.0f);
         EXPECT_FLOAT_EQ(v->pitchSeqOffset, 8.0f);
         std::vector<f64> p = sent(calls, "pitch");
         ASSERT_GE(p.size(), 2u);
         EXPECT_NEAR(p.front(), ratio(4.0 / 32), 1e-4) << "value +4 at the start's 1/32";
         EXPECT_NEAR(p.back(), ratio(8), 1e-4);
     },
     [](Voice* v) {
         // A value byte is offset by 64, so 68 stands for +4. Its top bit says that a length
         // follows, and 0xFF 0xFF is the endless length 0x7FFF. It is planted 0x1000 away from the
         // main stream, so the two don't overlap.
         u32 seq = Stream().byte(0x80 | (64 + 4)).byte(0xFF).byte(0xFF).plant(kStreams + 0x1000);
         RunOnGameStack([&] { v->pitchSeq = v->pitchSeqStart = at<u8>(seq); });
     }},
    // ---- pan ----
    {"auto-pan from the centre moves down a step per tick, turns at 0 and comes back",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSetAutoPan).byte(64).note(0, 0x7FFF);
     },
     60,
     [](Voice*, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pan");
         // From 64 down to 0 at about 1.6 a frame takes some 40 frames. With fewer values than
         // this the turn might not have been reached.
         ASSERT_GT(p.size(), 40u);
         // min_element gives the first of equal minima, so this is where the pan arrives at 0.
         size_t turn = size_t(std::min_element(p.begin(), p.end()) - p.begin());
         EXPECT_EQ(p[turn], 0);
         for (size_t k = 1; k < p.size(); k++) {
             f64 step = k <= turn ? p[k - 1] - p[k] : p[k] - p[k - 1];
             EXPECT_TRUE(step >= 1 && step <= 2) << "a step per tick, 1.6 ticks a frame, at " << k;
         }
         EXPECT_LT(turn + 1, p.size()) << "it comes back";
     }},
    {"auto-pan from below the centre moves up and turns at 127",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSetAutoPan).byte(255).note(0, 0x7FFF);
     },
     20,
     [](Voice* v, const std::vector<Call>& calls) {
         std::vector<f64> p = sent(calls, "pan");
         ASSERT_GE(p.size(), 3u);
         // The start pan of 20 is 0x14, with bit 0x40 clear. In the case before, 64 is 0x40 itself
         // and therefore starts downward.
         EXPECT_GT(p[1], p[0]) << "a pan without bit 0x40 starts upward";
         EXPECT_EQ(*std::max_element(p.begin(), p.end()), 127);
         // The pan has left 127 again by the last tick, which shows a turn and not a stop at the
         // edge.
         EXPECT_LT(p.back(), 127);
         EXPECT_EQ(v->autoPanDown, 1);
     },
     [](Voice* v) { RunOnGameStack([&] { v->pan = 20; }); }},
    // ---- notes: note maps, legato, lengths, velocities, envelopes ----
    {"a note map chooses the wave, envelope, pan and note played",
     [] {
         Stream s;
         return s.cmd(GameAddr::Seq_CmdSetNoteMap).byte(0).note(5, 0x7FFF);
     },
     2,
     [](Voice* v, const std::vector<Call>& calls) {
         std::vector<f64> st = sent(calls, "start");
         ASSERT_EQ(st.size(), 1u);
         EXPECT_EQ(u32(st[0]), waveOf(1));
         // The entry planted for note 5 is 1, 1, 100, 12. Its pan is halved like the SetPan
         // argument, 100 to 50, and the note played is 12 and not the 5 written in the stream.
         EXPECT_EQ(v->wave, 1);
         EXPECT_EQ(v->pan, 50);
         EXPECT_EQ(v->envStep, 2);
         EXPECT_EQ(v->envStart, 33);
         EXPECT_EQ(v->envSustain, 70);
         EXPECT_FLOAT_EQ(v->notePitch, 12 + tuningOf(1));
     },
     musicHeader},
    {"note map off: the note is played as written on the wave that stays",
     [] {
         Stream s;
         return s.cmd(GameAddr::Seq_CmdSetNoteMap).byte(0).note(5, 2).cmd(GameAddr::Seq_CmdNoteMapOff).note(5, 0x7FFF);
     },
     6,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_EQ(v->noteMap.addr, 0u);
         // Wave 1 came from the map with the first note. Turning the map off stops further lookups
         // but doesn't undo the last one.
         EXPECT_EQ(v->wave, 1);
         EXPECT_FLOAT_EQ(v->notePitch, 5 + tuningOf(1));
     },
     musicHeader},
    {"an envelope by index reads that entry of the header's table",
     [] {
         Stream s;
         return s.cmd(GameAddr::Seq_ReadEnvelopeCmd).byte(1).note(0, 0x7FFF);
     },
     1,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_EQ(v->envStep, 2);
         // Entry 0 of the table has 127 here, so 33 shows that the index was multiplied by the
         // entry size.
         EXPECT_EQ(v->envStart, 33);
         EXPECT_EQ(v->envAttack, 4);
         EXPECT_EQ(v->envPeak, 90);
         EXPECT_EQ(v->envRelease, 5);
     },
     musicHeader},
    {"legato: a new note changes the pitch without restarting the wave or ramping it down",
     [] {
         Stream s;
         return s.fullEnvelope().note(0, 4).cmd(GameAddr::Seq_CmdLegatoOn).note(5, 0x7FFF);
     },
     10,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(startTicks(calls), (std::vector<s32>{1}));
         // An ordinary new note first sends volume 0 for a frame. In legato the wave keeps
         // playing, so a zero here would be heard as a gap.
         for (f64 x : sent(calls, "vol")) EXPECT_GT(x, 0);
         std::vector<f64> p = sent(calls, "pitch");
         ASSERT_EQ(p.size(), 2u);
         EXPECT_NEAR(p[1], ratio(5), 1e-4);
         EXPECT_EQ(v->legato, 1);
     }},
    {"legato off: each note starts its wave again",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdLegatoOn).cmd(GameAddr::Seq_CmdLegatoOff).note(0, 4).note(5, 0x7FFF);
     },
     10,
     [](Voice*, const std::vector<Call>& calls) { EXPECT_EQ(startTicks(calls).size(), 2u); }},
    {"a fixed note length: notes carry none, and the next-note command lets one carry its own",
     [] {
         Stream s;
         // After the length command the bytes 0 and 1 are two whole notes, each 3 ticks long, with
         // no length behind them.
         s.fullEnvelope().cmd(GameAddr::Seq_CmdSetNoteLength).byte(3).byte(0).byte(1);
         return s.cmd(GameAddr::Seq_CmdNextNoteLength).note(2, 0x7FFF);
     },
     10,
     [](Voice* v, const std::vector<Call>& calls) {
         // Notes due at ticks 0, 3 and 6 of voice time: frames 1, 2 and 4,
         // each later wave a frame after its ramp.
         EXPECT_EQ(startTicks(calls), (std::vector<s32>{1, 3, 5}));
         EXPECT_EQ(v->noteLength, 0x7FFF);
         // The permission to carry a length is used up by one note, while the fixed length of 3
         // stays set for those after it.
         EXPECT_EQ(v->ownLength, 0);
         EXPECT_EQ(v->fixedLength, 3);
     }},
    {"velocity mode: a velocity byte follows each note",
     [] {
         Stream s;
         // The bytes are the note 0, then its velocity 64, then the length. In this mode the
         // velocity stands between note and length.
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdVelocityOn).byte(0).byte(64).value(0x7FFF);
     },
     3,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->velocity, 64);
         EXPECT_EQ(v->noteLength, 0x7FFF);
         // 127 x 127 x 64 x 128 >> 13, at the full master.
         std::vector<f64> vol = sent(calls, "vol");
         ASSERT_FALSE(vol.empty());
         // Multiplication binds before the shift: 127 x 127 x 64 x 128 >> 13 is 16129. The master
         // 0x7FFF is just under 1.0 in 15-bit fixed point, so the last step gives 16128. The order
         // of shifts matters, since each one cuts off a fraction.
         EXPECT_EQ(vol.back(), f64((127 * 127 * 64 * 128 >> 13) * 0x7FFF >> 15));
     }},
    {"velocity off: notes take the fixed velocity and carry no byte for it",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdVelocityOn).cmd(GameAddr::Seq_CmdVelocityOff).note(0, 0x7FFF);
     },
     3,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_EQ(v->velocity, 127);
         // Had the mode stayed on, the first byte of the length would have been taken as a
         // velocity and the length would have come out wrong.
         EXPECT_EQ(v->noteLength, 0x7FFF);
     }},
    {"a set velocity is the notes' velocity and ends velocity mode",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdVelocityOn).cmd(GameAddr::Seq_CmdSetVelocity).byte(40).note(0, 0x7FFF);
     },
     3,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_EQ(v->velocity, 40);
         EXPECT_EQ(v->velocityMode, 0);
         // The length is read whole, which shows that the note was parsed without a velocity byte.
         EXPECT_EQ(v->noteLength, 0x7FFF);
     }},
    {"no envelope: notes do not start it and stay silent at level 0",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdNoEnvelope).note(0, 0x7FFF);
     },
     4,
     [](Voice* v, const std::vector<Call>& calls) {
         // Stage 0 is an envelope that hasn't started. The settings from fullEnvelope are there,
         // but the note doesn't set them going.
         EXPECT_EQ(v->envStage, 0);
         for (f64 x : sent(calls, "vol")) EXPECT_EQ(x, 0);
     }},
    {"use envelope: notes start it again",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdNoEnvelope).cmd(GameAddr::Seq_CmdUseEnvelope).note(0, 0x7FFF);
     },
     4,
     [](Voice* v, const std::vector<Call>&) {
         EXPECT_GE(v->envStage, 1);
         EXPECT_EQ(v->envLevel, 127);
     }},
    {"skip 2 passes over its two argument bytes",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSkip2).byte(7).byte(9).note(0, 0x7FFF);
     },
     2,
     [](Voice* v, const std::vector<Call>&) {
         // Read as notes, 7 and 9 would be note 7 for 9 ticks. The pitch of note 0 shows that both
         // bytes were passed over.
         EXPECT_FLOAT_EQ(v->notePitch, tuningOf(0));
         EXPECT_EQ(v->noteLength, 0x7FFF);
     }},
    {"the channel volume scales what is sent",
     [] {
         Stream s;
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdSetVolume).byte(64).note(0, 0x7FFF);
     },
     3,
     [](Voice* v, const std::vector<Call>& calls) {
         EXPECT_EQ(v->channelVolume, 64);
         std::vector<f64> vol = sent(calls, "vol");
         ASSERT_FALSE(vol.empty());
         // Volume 64 with velocity 127 gives the same 16128 as velocity 64 with volume 127 above:
         // the two weigh equally in the product.
         EXPECT_EQ(vol.back(), f64((64 * 127 * 127 * 128 >> 13) * 0x7FFF >> 15));
     }},
    // ---- the random commands: one seed, in command order ----
    {"a random range of 0 gives the base itself",
     [] {
         Stream s;
         // The range comes first and the base second, and the base is signed.
         return s.fullEnvelope().cmd(GameAddr::Seq_CmdRandomTranspose).byte(0).byte(u8(-7)).note(0, 0x7FFF);
     },
     1,
     [](Voice* v, const std::vector<Call>&) { EXPECT_EQ(v->transpose, -7); }},
    {"random transpose, volume and pan take the seed's values in turn around their base",
     [] {
         Stream s;
         s.fullEnvelope().cmd(GameAddr::Seq_CmdRandomTranspose).byte(40).byte(u8(-10));
         return s.cmd(GameAddr::Seq_CmdRandomVolume).byte(40).byte(100).cmd(GameAddr::Seq_CmdRandomPan).byte(40).byte(64).note(0, 0x7FFF);
     },
     1,
     [](Voice* v, const std::vector<Call>&) {
         // From seed 0x12345678 a range of 40 gives 8, 13, 18.
         EXPECT_EQ(v->transpose, -2);
         EXPECT_EQ(v->channelVolume, 113);
         EXPECT_EQ(v->pan, 82);
     }},
};

TEST_F(Sequencer, StreamsPlayAsTheirCommandsSay) {
    for (const StreamCase& c : kStreamCases) {
        SCOPED_TRACE(c.name);
        // Without this a case would also see the calls and the tick count of the case before it.
        SetUp();
        StartOn(&voices[0], c.stream().plant(kStreams));
        // Has to come after StartOn, since it changes the voice that StartOn has set up, and
        // before Run, since the first tick already reads commands.
        if (c.prepare) c.prepare(&voices[0]);
        Run(c.ticks);
        c.check(&voices[0], sCalls);
    }
}

// A note of 10 ticks from voice time 0; the player moves 409/256 ticks a
// frame, so voice tick T is reached in frame ceil(T x 256 / 409).
TEST_F(Sequencer, ReleaseStartsWhereItsCommandPutsIt) {
    struct Row {
        const char* what;
        std::vector<u8> args;  // handler address, then its argument bytes, repeated
        // Tick 10 x 256 / 409 is 6.26, so frame 7; tick 6 gives 3.76, frame 4. Tick 8 is close:
        // five frames reach only 7.99, so its release waits for frame 6.
        s32 frame;             // first frame whose envelope is in release
    } rows[] = {
        {"at the note's end without a command", {}, 7},
        {"4 ticks before the end (tick 6)", {1, 4}, 4},
        {"2 ticks before the end (tick 8)", {1, 2}, 6},
        {"5 ticks after the start, a big-endian word", {2, 0, 5}, 4},
        {"3 ticks after the start", {2, 0, 3}, 2},
        {"before-end replaces after-start", {2, 0, 5, 1, 2}, 6},
        {"after-start replaces before-end", {1, 2, 2, 0, 3}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        Stream s;
        s.fullEnvelope();
        // In a row, 1 stands for the before-end command with one argument byte and 2 for the
        // after-start command with two, high byte first. A row may hold both, and then the later
        // one counts.
        for (size_t k = 0; k < r.args.size();) {
            bool before = r.args[k++] == 1;
            s.cmd(before ? GameAddr::Seq_CmdReleaseBeforeEnd : GameAddr::Seq_CmdReleaseAfterStart);
            for (u32 n = before ? 1 : 2; n > 0; n--) s.byte(r.args[k++]);
        }
        // Note 96 falls due at tick 10. In the row without a command it is what starts the
        // release.
        StartOn(&voices[0], s.note(0, 10).note(96, 0x7FFF).plant(kStreams));
        s32 first = 0;
        // One frame at a time up to 8, past the latest frame expected. first stays 0 if no release
        // comes, which no row accepts.
        for (s32 f = 1; f <= 8 && !first; f++) {
            Run(1);
            // 4 or more, because a short release may be over, at stage 5, by the time the frame
            // ends.
            if (voices[0].envStage >= 4) first = f;
        }
        EXPECT_EQ(first, r.frame);
    }
}

TEST_F(Sequencer, LoopPassesRestartTheSubSequencesFromTheLoopStart) {
    // Volume sub-sequence: 100 held 3 ticks, then 10, 20, 30 ... one tick each;
    // pitch sub-sequence: value 0 (-64) held for ever.
    Stream vol;
    vol.byte(0x80 | 100).byte(1);
    // A byte without the top bit is a value for one tick, so the values climb by one each time.
    // The highest value seen therefore tells how far the sub-sequence ran.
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
        // The start pointer is set along with the current one, because a new pass goes back to it.
        v->volSeq = v->volSeqStart = reinterpret_cast<u8*>(uintptr_t(volSeq));
        v->pitchSeq = v->pitchSeqStart = reinterpret_cast<u8*>(uintptr_t(pitSeq));
    });
    std::vector<u8> seenVol;
    for (s32 k = 0; k < 40; k++) {
        Run(1);
        seenVol.push_back(voices[0].channelVolume);
        // Stops when the loop is closed and the last note has begun. Later ticks would let the
        // volume sub-sequence climb undisturbed and spoil the check on the highest value.
        if (voices[0].loopDepth == 0 && voices[0].noteLength == 0x7FFF) break;
    }
    // Every pass starts the volume sub-sequence again: its held 100 comes
    // back each time, and the values after it never get far.
    EXPECT_GE(std::count(seenVol.begin(), seenVol.end(), 100), 4);
    u8 highest = 0;
    for (u8 x : seenVol)
        if (x != 100 && x != 127) highest = std::max(highest, x);
    // A pass lasts 6 ticks and the held 100 takes the first three, so 8 stays out of reach as long
    // as each pass starts the sub-sequence again.
    EXPECT_LT(highest, 8);
    EXPECT_EQ(voices[0].pitchSeqValue, -64.0f) << "the negative value survives the passes";
    // -64 x 1/32 is -2 semitones, with the scale a voice has from its start.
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
        // Lets the note start and reach its full volume first, so that the volumes gathered below
        // come from the fade.
        Run(3);
        RunOnGameStack([&] { Sound_FadeOut(1, r.frames); });
        std::vector<s16> vols;
        s32 ended = 0;
        // Looks beyond the longest fade, which takes 6 ticks. A voice that never ends leaves ended
        // at 0 and fails the row.
        for (s32 k = 1; k <= 10 && !ended; k++) {
            // Emptied before each tick, or Calls would return the earlier volumes again and the
            // strict fall checked below would break.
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
        // Tracks belong together when they have the same sequence header. Voice 2 gets another
        // address and so counts as another piece of music.
        voices[0].seq = voices[1].seq = reinterpret_cast<SeqHdr*>(uintptr_t(kSeqHdr));
        voices[2].seq = reinterpret_cast<SeqHdr*>(uintptr_t(kSeqHdr + 0x100));
        voices[0].tempoScale = 64;
    });
    Run(1);
    // 60 bpm: 12288 / 60 = 204 per frame; the caller's scale halves it.
    EXPECT_EQ(voices[0].baseTempoStep, 204);
    EXPECT_EQ(voices[1].baseTempoStep, 204);
    // Scale 64 stands for one half, with 128 as the neutral value: 204 x 64 / 128 = 102. Only
    // voice 0's scale was changed, so the one applied to voice 1 is that of the track that ran the
    // command.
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
        // The command halves its argument, so the pan is doubled here. The largest, 127, becomes
        // 254 and still fits in a byte.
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
        // A skip does nothing and takes no voice time, so the whole run falls into the first tick.
        // Each one counts as a single event, though it is two bytes long.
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
        // Three voices meet the same opcode, 0x80 + 50 = 0xB2, within one tick. Voice 3 gets a
        // different one, which must have its own line in spite of the first.
        StartOn(&voices[k], Stream().byte(0x80 + 50).plant(kStreams + 0x10 * u32(k)));
    }
    StartOn(&voices[3], Stream().byte(0x80 + 51).plant(kStreams + 0x40));
    Run(1);
    std::string text = log.text();
    EXPECT_EQ(CountOf(text, "opcode 0xB2 names no command"), 1u);
    EXPECT_EQ(CountOf(text, "opcode 0xB3 names no command"), 1u);
    // The limit applies to the log alone: the voices whose opcode was no longer logged end as
    // well.
    for (int k = 0; k < 4; k++) EXPECT_EQ(voices[k].stream.addr, 0u);
}

TEST_F(Sequencer, EnvelopesRiseByTheAttackSlopeThenDecayToTheSustainLevel) {
    // Step 1, start 0, attack 4 steps to 100, decay 2 steps to 60, release 15.
    Stream s;
    // The attack rises by 100 / 4 = 25 a step and the decay falls by (100 - 60) / 2 = 20.
    s.cmd(GameAddr::Seq_ReadEnvelope).byte(1).byte(0).byte(4).byte(100).byte(2).byte(60).byte(15).note(0, 0x7FFF);
    StartOn(&voices[0], s.plant(kStreams));
    std::vector<u8> levels;
    for (int k = 0; k < 12; k++) {
        Run(1);
        levels.push_back(voices[0].envLevel);
    }
    // The levels on the way are multiples of 25 up to 100, then 80 and 60. Any other value means a
    // wrong slope or a step past its target.
    for (u8 l : levels) EXPECT_TRUE(l % 25 == 0 || l == 80 || l == 60) << int(l);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 100);
    EXPECT_EQ(levels.back(), 60);
    // Stage 3 is the sustain. The note never ends, so the envelope stays there and the release of
    // 15 isn't reached.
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
        // Three periods of seven, so that every k below 14 has a partner at k + 7.
        for (int k = 0; k < 21; k++) got.push_back(Audio_RandRange(100));
    });
    for (int k = 0; k < 14; k++) EXPECT_EQ(got[k], got[k + 7]) << k;
    // A generator stuck on one value would pass the period check too, so the values within a
    // period have to differ somewhere.
    bool allSame = true;
    for (int k = 1; k < 7; k++) allSame &= got[k] == got[0];
    EXPECT_FALSE(allSame);
    // The range is the full width around 0 and both ends are left out: 100 gives -49 to 49.
    for (s32 g : got) EXPECT_TRUE(g > -50 && g < 50) << g;
}

TEST_F(Sequencer, ShortNotesDueInOneFrameAllRunAndTheLastIsHeard) {
    // 255 bpm: over three ticks per frame, so one-tick notes fall due together.
    Stream s;
    // The four notes begin at voice ticks 0, 1, 2 and 3. The tempo command runs within the first
    // tick, but that tick's step was already taken at 409/256, about 1.6 ticks.
    s.fullEnvelope().cmd(GameAddr::Seq_SetTempo).byte(255).note(0, 1).note(1, 1).note(2, 1).note(3, 0x7FFF);
    StartOn(&voices[0], s.plant(kStreams));
    // The first tick runs at the default tempo (two notes due); the second,
    // at 255 bpm, runs both others.
    Run(2);
    EXPECT_EQ(voices[0].noteLength, 0x7FFF);
    EXPECT_EQ(voices[0].notePitch, 3.0f);
    std::vector<Call> pitches = Calls("pitch");
    ASSERT_EQ(pitches.size(), 1u) << "one pitch, for the last note";
    // Notes 0 and 1 were run in the first frame, yet no pitch went out for them. What is sent
    // belongs to the note that is current once the frame's commands are done.
    EXPECT_EQ(pitches[0].tick, 2);
    EXPECT_NEAR(pitches[0].arg, std::pow(2.0, 3.0 / 12), 1e-4);
}

TEST_F(Sequencer, Exp2FollowsItsSeriesAndItsReciprocal) {
    f32 one = 0, two = 0, half = 0;
    // The results come back through the captured locals. The zeros they start from match none of
    // the expected values.
    RunOnGameStack([&] {
        one = Math_Exp2f(0);
        two = Math_Exp2f(1);
        half = Math_Exp2f(-1);
    });
    // Compared exactly: at 0 nothing but the leading 1 of the series is left. The other two are
    // sums cut short and get a tolerance.
    EXPECT_EQ(one, 1.0f);
    EXPECT_NEAR(two, 2.0f, 1e-4);
    EXPECT_NEAR(half, 0.5f, 1e-4);
}

TEST_F(Sequencer, FxMixIsSentAtTheNextNoteAndHeldTo127) {
    struct Row {
        // 0xFF in sent means that no call is expected. It can't be mistaken for a real value,
        // since those are held to 127. In the last row a command of 0 does count and is sent as 0.
        u32 send, command, sent;
    } rows[] = {{0, 64, 64}, {0, 254, 127}, {0, 255, 0xFF}, {100, 128, 127}, {0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        SetUp();
        Stream s;
        StartOn(&voices[0], s.cmd(GameAddr::Seq_CmdSetFxMix).byte(r.command).note(0, 0x7FFF).plant(kStreams));
        // Set after StartOn and before the first tick, so that the first note already takes it
        // into account.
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
    // The bank's count itself plays nothing; the wave below it plays.
    const u8 count = u8(Cart_SoundWaves(kCartBankA).size());
    Stream s;
    StartOn(&voices[0], s.fullEnvelope()
                            .cmd(GameAddr::Seq_CmdSetWave)
                            .byte(count)
                            .note(0, 4)
                            .cmd(GameAddr::Seq_CmdSetWave)
                            .byte(u8(count - 1))
                            .note(0, 0x7FFF)
                            .plant(kStreams));
    Run(12);
    std::vector<Call> st = Calls("start");
    // The first note must leave no start behind. The single one has to come from the second note,
    // which the address below confirms.
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(u32(st[0].arg), waveAddr(bank, count - 1));
}

}  // namespace
