// The sound driver: effect starts and stealing, music voices, handles and
// their steering, start-up with too small a heap.
#include <gtest/gtest.h>

#include "game/audio/audiomgr.h"
#include "tests/game/audio/sound_kit.h"
#include "tests/kit/log_capture.h"

using namespace soundkit;

namespace {

// Runs the voice functions against a planted array of voices and reads the voice records back.
// SetUp lays out the sound data and voices, relocates bank A and points the stream and priority
// table words at their tables in RAM. Most tests then start sounds through Alloc, which yields a
// handle, and find the voice carrying it through VoiceOf. Voices outlive a start, so a test with
// several rows frees them or plants them again before the next row. Calls into the driver go
// through RunOnGameStack.
class Driver : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        PlantSound();
        voices = PlantVoices();
        RelocatedBankA();
        Wr32(GameAddr::gSoundStreamTable, GameAddr::gSoundStreams);
        Wr32(GameAddr::gSoundPriorityTable, GameAddr::gSoundPriorities);
    }
    // Every voice busy with effect id 1 at the given priority.
    void FillWithEffects(s32 priority) {
        // Starts each voice directly by index, past the allocator, so the fill itself can neither
        // steal nor skip a voice.
        RunOnGameStack([&] {
            for (s32 i = 0; i < kNumVoices; i++) Sound_StartVoice(&voices[i], 1, 128, 128, priority);
        });
    }
    // Returns the new handle, or 0 when nothing starts. A priority of -1 takes the one from the
    // priority table. Volume 100 and pan 90 are fixed here so that a test can recognise them in
    // the voice.
    s32 Alloc(s32 id, s32 priority, s32 unique = 0) {
        s32 h = 0;
        RunOnGameStack([&] { h = Sound_AllocVoice(id, 100, 90, unique, priority); });
        return h;
    }
    // The result is often used straight as an index, so the start must have succeeded. A handle of
    // 0 has to be sorted out first, since it would match a voice whose handle field is 0.
    s32 VoiceOf(s32 handle) {
        for (s32 i = 0; i < kNumVoices; i++)
            if (voices[i].handle == handle) return i;
        return -1;
    }
    Voice* voices = nullptr;
};

TEST_F(Driver, AnEffectTakesTheFirstFreeVoiceWithItsVolumePanAndStream) {
    // Keeps voice 0 busy, so the first free one is voice 1.
    RunOnGameStack([&] { Sound_StartVoice(&voices[0], 2, 128, 128, 0); });
    s32 h = Alloc(1, 3);
    ASSERT_EQ(VoiceOf(h), 1);
    EXPECT_EQ(voices[1].soundId, 1);
    EXPECT_EQ(voices[1].volume, 100);
    EXPECT_EQ(voices[1].panScale, 90);
    EXPECT_EQ(voices[1].priority, 3);
    EXPECT_EQ(voices[1].stream.addr, kCartSoundEffectStreams);
    EXPECT_EQ(voices[1].bank.addr, GameAddr::gBankA);
    EXPECT_EQ(Alloc(2, 0) - h, 1) << "handles count up";
}

TEST_F(Driver, StealingTakesOnlyAStrictlyLowerPriorityAndTheFirstOfEqualOnes) {
    struct Row {
        s32 busy, wanted;
        s32 voice;  // -1: nothing starts
    } rows[] = {{5, 5, -1}, {5, 6, 0}, {5, 4, -1}};
    // Against voices at 5, a request at 5 or 4 gets nothing, while 6 takes voice 0, the first of
    // the equals.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wanted);
        // Plants everything afresh, or the voice stolen in one row would keep its new priority in
        // the next.
        SetUp();
        FillWithEffects(r.busy);
        s32 h = Alloc(2, r.wanted);
        EXPECT_EQ(h ? VoiceOf(h) : -1, r.voice);
    }
    // The lowest one is taken wherever it is.
    SetUp();
    FillWithEffects(5);
    // A request at 3 beats this 2 but none of the 5s, so only voice 7 can be taken.
    RunOnGameStack([&] { voices[7].priority = 2; });
    EXPECT_EQ(VoiceOf(Alloc(2, 3)), 7);
}

TEST_F(Driver, MusicVoicesAreNeverStolenByEffects) {
    FillWithEffects(5);
    RunOnGameStack([&] {
        // Sound id 0 marks a voice as music. The voices stay busy, so even priority 100 against 5
        // finds nothing to take and the handle is 0.
        for (s32 i = 0; i < kNumVoices; i++) voices[i].soundId = 0;
    });
    EXPECT_EQ(Alloc(1, 100), 0);
}

TEST_F(Driver, SoundIdsOutsideTheStreamTableStartNothing) {
    struct Row {
        s32 id;
        bool starts;
    } rows[] = {{0, false}, {1, true}, {247, false}, {248, false}, {-1, false}};
    // Id 247 has a table entry but no stream (0 is outside RAM).
    LogCapture log;
    // One capture spans the whole loop, so the count after it covers every refused id together.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(Alloc(r.id, 1) != 0, r.starts);
    }
    EXPECT_EQ(CountOf(log.text(), "audio: sound "), 1u) << "logged once";
}

TEST_F(Driver, TablePriorityComesFromTheCartPastTheFirstBlock) {
    // The synthetic table gives every id its own number; the words of ids
    // from 102 lie in the second block, under slot jumps in RAM.
    Wr32(GameAddr::gSoundPriorities + 4 * 102, 0xE9E9E9E9u);
    // Both ids need a stream, because an id without one starts nothing and there would be no
    // priority to read.
    Wr32(GameAddr::gSoundStreams + 4 * 102, kCartSoundEffectStreams);
    Wr32(GameAddr::gSoundStreams + 4 * 101, kCartSoundEffectStreams);
    // The RAM word of id 102 was just overwritten, so reading 102 back shows that the value did
    // not come from RAM. Id 101 is the last one before the boundary.
    EXPECT_EQ(voices[VoiceOf(Alloc(102, -1))].priority, 102);
    EXPECT_EQ(voices[VoiceOf(Alloc(101, -1))].priority, 101);
}

TEST_F(Driver, AUniqueStartRestartsTheVoiceOfThatIdWithANewHandle) {
    s32 first = Alloc(1, 1);
    Alloc(2, 1);
    // Voice 2 is free, so landing on voice 0 shows that the unique flag looks for the id before it
    // looks for a free voice.
    s32 again = Alloc(1, 1, 1);
    EXPECT_NE(again, first);
    EXPECT_EQ(VoiceOf(again), 0);
    s32 n = -1;
    RunOnGameStack([&] { n = Sound_CountVoices(first); });
    EXPECT_EQ(n, 0) << "the old handle names no voice";
}

TEST_F(Driver, MusicVoicesAreFoundInTheirOrder) {
    SeqHdr* h = at<SeqHdr>(kSeqHdr);
    SeqHdr* other = at<SeqHdr>(kSeqHdr + 0x100);
    s32 trackStream = s32(kStreams);
    RunOnGameStack([&] {
        h->trackCount = 30;
        h->streams = at<s32>(kSeqHdr + 0x200);
        // Track t gets the address kStreams + t. No stream is read here, the addresses only have
        // to differ, so that a voice's trackStart can name its track.
        for (s32 t = 0; t < 30; t++) h->streams.get()[t] = trackStream + t;
    });
    struct Row {
        const char* what;
        std::function<void()> setup;
        s32 track, voice;
    } rows[] = {
        {"the first free voice", [&] { RunOnGameStack([&] { voices[0].stream = at<u8>(kStreams); }); }, 0, 1},
        {"the last lowest effect",
         [&] {
             FillWithEffects(5);
             // Of the two lowest, voice 9 wins over voice 3: music takes the last of equals, where
             // an effect start takes the first.
             RunOnGameStack([&] { voices[3].priority = voices[9].priority = 1; });
         },
         0, 9},
        {"the first voice of another sequence",
         [&] {
             FillWithEffects(5);
             RunOnGameStack([&] {
                 for (s32 i = 0; i < kNumVoices; i++) voices[i].soundId = 0, voices[i].seq = h;
                 voices[4].seq = other;
             });
         },
         0, 4},
        {"the voice of this track",
         [&] {
             FillWithEffects(5);
             RunOnGameStack([&] {
                 for (s32 i = 0; i < kNumVoices; i++) voices[i].soundId = 0, voices[i].seq = h;
                 // This is the stream address of track 2, the track this row asks for.
                 voices[6].trackStart = at<u8>(kStreams + 2);
             });
         },
         2, 6},
        {"track modulo 24",
         [&] {
             FillWithEffects(5);
             RunOnGameStack([&] {
                 // No voice is free, holds an effect, belongs to another sequence or matches the
                 // track, so only the remainder is left: 26 modulo 24 is 2.
                 for (s32 i = 0; i < kNumVoices; i++) voices[i].soundId = 0, voices[i].seq = h;
             });
         },
         26, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Frees the voices again, since each set-up changes only the fields its own row needs.
        PlantVoices();
        r.setup();
        s32 got = -1;
        RunOnGameStack([&] { got = Voice_FindFree(h, r.track); });
        EXPECT_EQ(got, r.voice);
    }
}

TEST_F(Driver, TempoAndFxSendAreHeldToTheirRanges) {
    struct Row {
        s32 asked, scale;
    } rows[] = {{0, 1}, {1, 1}, {256, 256}, {257, 256}, {300, 256}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.asked);
        s32 h = Alloc(1, 1);
        RunOnGameStack([&] { Sound_SetTempoById(h, r.asked); });
        Voice* v = &voices[VoiceOf(h)];
        EXPECT_EQ(v->tempoScale, r.scale);
        // The shift drops the fraction: scale 1 gives 409 >> 7 = 3, and scale 256 gives 104704 >>
        // 7 = 818.
        EXPECT_EQ(v->tempoStep, (r.scale * 409) >> 7);
        // A fade of length 0 ends the voice at the next update, which frees it for the next row.
        RunOnGameStack([&] { Sound_FadeOut(h, 0); Audio_UpdateVoices(nullptr); });
    }
    struct Fx {
        s32 asked, send;
    } fx[] = {{-1, 0}, {0, 0}, {127, 127}, {128, 127}};
    for (const Fx& r : fx) {
        s32 h = Alloc(1, 1);
        s32 n = 0;
        RunOnGameStack([&] { n = Sound_SetFxMixById(h, r.asked); });
        EXPECT_EQ(n, 1);
        EXPECT_EQ(voices[VoiceOf(h)].fxSend, r.send);
        // 255 lies outside the range 0 to 127, so it differs from whatever send was just set.
        EXPECT_EQ(voices[VoiceOf(h)].lastFx, 255);
        RunOnGameStack([&] { Sound_FadeOut(h, 0); Audio_UpdateVoices(nullptr); });
    }
}

TEST_F(Driver, HandleZeroIsIgnoredAndMasksSelectKinds) {
    Alloc(1, 1);
    Alloc(2, 1);
    RunOnGameStack([&] { voices[1].soundId = 0; });  // a music voice
    s32 n[6] = {};
    // Mask bit 1 selects effects and bit 2 music, so 3 counts both. The fade only takes effect in
    // Audio_UpdateVoices, which therefore has to run before the second pair of counts.
    RunOnGameStack([&] {
        n[0] = Sound_SetVolume(0, 5);
        n[1] = Sound_CountPlaying(1);
        n[2] = Sound_CountPlaying(2);
        n[3] = Sound_CountPlaying(3);
        Sound_FadeOutAll(2, 0);
        Audio_UpdateVoices(nullptr);
        n[4] = Sound_CountPlaying(3);
        n[5] = Sound_CountPlaying(2);
    });
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 1);
    EXPECT_EQ(n[2], 1);
    EXPECT_EQ(n[3], 2);
    EXPECT_EQ(n[4], 1) << "only the music faded";
    EXPECT_EQ(n[5], 0);
}

TEST_F(Driver, ABankScopedStartUsesTheBankOnlyOnceItIsRelocated) {
    PlantBEBytes(GameAddr::gBankB, TestCart() + kBankBRom, kBankBSize);
    SoundBank* b = at<SoundBank>(GameAddr::gBankB);
    s32 h1 = 0, h2 = 0;
    RunOnGameStack([&] { h1 = Sound_AllocWithBank(b, 1, 128, 128, 0, 1); });
    EXPECT_EQ(voices[VoiceOf(h1)].bank.addr, GameAddr::gBankA) << "not relocated: the current bank";
    RunOnGameStack([&] {
        // The same bank pointer is passed before and after this call, so relocation alone makes
        // the difference.
        Sound_RelocateBank(b, s32(kBankBSamples));
        h2 = Sound_AllocWithBank(b, 1, 128, 128, 0, 1);
    });
    EXPECT_EQ(voices[VoiceOf(h2)].bank.addr, GameAddr::gBankB);
    EXPECT_EQ(Rd32(GameAddr::gCurrentBank), GameAddr::gBankA) << "the default bank again afterwards";
}

TEST_F(Driver, PlaySoundCommandGivesTheNewVoicesItsOwnHandleAndBank) {
    Stream s;
    u32 st = s.cmd(GameAddr::Seq_CmdPlaySound).value(2).note(0, 0x7FFF).plant(kStreams);
    StartOn(&voices[0], st);
    // Handle 77 is set by hand, so finding it on voice 1 shows that it was copied from the voice
    // running the command and not newly counted.
    RunOnGameStack([&] { voices[0].handle = 77; voices[0].priority = 4; });
    Tick();
    EXPECT_EQ(voices[1].soundId, 2);
    EXPECT_EQ(voices[1].handle, 77);
    EXPECT_EQ(voices[0].priority, 4) << "restored after the call";
}

TEST_F(Driver, AHeapTooSmallLeavesTheGameSilentWithOneLine) {
    struct Row {
        s32 heap;
        const char* line;
    } rows[] = {{5000, "cannot hold the voices"}, {20000, "cannot hold the synthesizer"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.heap);
        // Brings back the planted voices, which the failed start of the row before has cleared
        // away.
        SetUp();
        AudioConfig* c = at<AudioConfig>(0x80430000u);
        LogCapture log;
        RunOnGameStack([&] {
            // Fields not set below are 0.
            memset(c, 0, sizeof *c);
            c->numVoices = 24;
            c->priority = 12;
            c->heapBase = at<u8>(0x80440000u);
            c->heapSize = r.heap;
            c->bank = at<SoundBank>(GameAddr::gBankA);
            c->maxUpdates = 256;
            c->outputRate = 22050;
            c->acmdSize = 6144;
            c->framesPerField = 1;
            c->dmaBuffers = 36;
            c->dmaBufSize = 2048;
            Audio_InitSynth(c);
        });
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, r.line), 1u) << text;
        // The voice pointer is 0 even in the second row, where the heap had room for the voices
        // and ran out later.
        EXPECT_EQ(Rd32(GameAddr::gVoices), 0u);
        EXPECT_EQ(Alloc(1, 1), 0) << "no voice is found";
    }
}

}  // namespace
