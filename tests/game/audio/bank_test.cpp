// Sound banks and their relocation, music sequences and the music resource.
#include <gtest/gtest.h>

#include "game/core/game.h"
#include "game/core/objlist.h"
#include "port/src/ram.h"
#include "src/res.h"
#include "tests/game/audio/sound_kit.h"
#include "tests/kit/log_capture.h"

using namespace soundkit;

namespace {

constexpr u32 kBank = 0x80450000u;      // a test bank
// Relocate passes this size to Bank_Relocate as the bank's limit, so the offsets in the damage
// tests are chosen around 512.
constexpr u32 kBankSize = 512;
constexpr u32 kWorld = GameAddr::sSoundWorldObj;

// A bank in cart order: n waves whose tables lie at the given offsets.
struct BankBytes {
    // Zero-filled, so a field that a test leaves alone is 0. The two relocation marks, the top bit
    // of the word at 16 and byte 9 of a wave table, therefore start out clear.
    std::vector<u8> b = std::vector<u8>(kBankSize, 0);
    void be32(u32 at, u32 v) { b[at] = u8(v >> 24), b[at + 1] = u8(v >> 16), b[at + 2] = u8(v >> 8), b[at + 3] = u8(v); }
    // The count at 32 is followed by the offsets of three arrays: keys at 48 (one byte each),
    // tunings at 64 and wave table offsets at 128 (four bytes each). The tests place their first
    // wave table at 160, so a bank here can hold at most 8 waves before the offset array runs into
    // it.
    BankBytes(u32 waves) {
        be32(32, waves);
        be32(36, 48);
        be32(40, 64);
        be32(44, 128);
    }
    // Wave i: key, fine tune, table offset, type, base, loop and book offsets.
    void wave(u32 i, u8 key, s8 fine, u32 table, u8 type, u32 base, u32 loop, u32 book) {
        b[48 + i] = key;
        // The cart keeps the fine tune in the first byte of a four-byte slot. Relocation
        // overwrites the whole slot with the finished f32 tuning, so the raw value is gone after
        // the first pass.
        b[64 + 4 * i] = u8(fine);
        be32(128 + 4 * i, table);
        be32(table, base);
        be32(table + 4, 100);
        b[table + 8] = type;
        be32(table + 12, loop);
        be32(table + 16, book);
    }
    // Each call writes the whole image again and so gives an unrelocated bank, whatever an earlier
    // relocation left at this address.
    SoundBank* plant() {
        PlantBEBytes(kBank, b.data(), kBankSize);
        return at<SoundBank>(kBank);
    }
};

class Banks : public GameHeap {
protected:
    // Some tests call this again for each table row to get back to a fresh state, so whatever a
    // row depends on must be planted here or in the row itself.
    void SetUp() override {
        GameHeap::SetUp();
        PlantSound();
        voices = PlantVoices();
        RelocatedBankA();
        RunOnGameStack([] {
            Dma_InitPiManager();
            Res_ComputeSizes();
        });
        Wr32(GameAddr::gSoundWorld, kWorld);
        WrF32(kWorld + 0x514, 0.78125f);
        // 255 is neither of the values the tests expect later (2 with music, 0 after a refusal),
        // so a load that leaves this byte alone is noticed.
        Port_Wr8(At(kWorld + 0x528), 255);
    }
    void Relocate(SoundBank* b, s32 base) {
        RunOnGameStack([&] { Bank_Relocate(b, base, kBankSize); });
    }
    Voice* voices = nullptr;
};

// The tuning is key - 48 + fine / 100, in semitones: key 60 with fine -50 gives 12 - 0.5 = 11.5,
// and key 36 with fine 25 gives -12 + 0.25 = -11.75.
TEST_F(Banks, TuningIsTheKeysDistanceFrom48PlusTheFineTune) {
    struct Row {
        u8 key;
        s8 fine;
        f32 tuning;
    } rows[] = {{60, -50, 11.5f}, {48, 0, 0.0f}, {36, 25, -11.75f}, {48, -100, -1.0f}};
    BankBytes k(4);
    // Tables are 24 bytes apart because a wave table's fields reach to byte 20. Type 1 marks the
    // waves raw, so the missing codebook does not get the bank refused.
    for (u32 i = 0; i < 4; i++) k.wave(i, rows[i].key, rows[i].fine, 160 + 24 * i, 1, 0, 0, 0);
    SoundBank* b = k.plant();
    Relocate(b, 0);
    for (u32 i = 0; i < 4; i++) EXPECT_FLOAT_EQ(RdF32(kBank + 64 + 4 * i), rows[i].tuning) << i;
}

// Two marks guard against adding a base twice. The bank's own mark covers a second call, and the
// mark in each wave table covers two waves of one bank that point at the same table, as waves 0
// and 2 do here.
TEST_F(Banks, RelocationAddsTheBasesOnceEvenForASharedWaveOrTwice) {
    BankBytes k(3);
    k.wave(0, 48, 0, 160, 1, 0x100, 240, 0);          // raw with a loop
    k.wave(1, 48, 0, 200, 0, 0xFF000010u, 260, 310);  // ADPCM, 0xFF-tagged, loop and book
    k.wave(2, 48, 0, 160, 1, 0x100, 240, 0);          // shares wave 0's table
    SoundBank* b = k.plant();
    Relocate(b, 0x8FE290);
    std::vector<u8> once(kBankSize);
    // Snapshot of every byte after the first pass. Comparing the whole bank also catches a tuning
    // computed again from its own result, not just an offset moved twice.
    for (u32 i = 0; i < kBankSize; i++) once[i] = Port_Rd8(At(kBank + i));
    Relocate(b, 0x8FE290);
    for (u32 i = 0; i < kBankSize; i++) ASSERT_EQ(Port_Rd8(At(kBank + i)), once[i]) << "twice changes nothing at " << i;
    EXPECT_NE(Rd32(kBank + 16) & 0x80000000u, 0u);
    // Sample addresses move by the cart base, here to 0x8FE390, while the loop, book and table
    // offsets below move by the bank's own RAM address.
    EXPECT_EQ(Rd32(kBank + 160), 0x100u + 0x8FE290u) << "the shared wave got its base once";
    EXPECT_EQ(Rd32(kBank + 160 + 12), kBank + 240);
    EXPECT_EQ(Rd32(kBank + 200), 0xFF000010u) << "a tagged address is left to the DMA";
    EXPECT_EQ(Rd32(kBank + 200 + 12), kBank + 260);
    EXPECT_EQ(Rd32(kBank + 200 + 16), kBank + 310);
    EXPECT_EQ(Rd32(kBank + 128 + 8), kBank + 160);
    EXPECT_EQ(Port_Rd8(At(kBank + 160 + 9)), 1) << "flagged relocated";
}

TEST_F(Banks, DamagedOffsetsAreDroppedAndNothingOutsideTheBankIsWritten) {
    // Each row breaks one offset. The count 0x40000000 times four bytes wraps to 0 in 32 bits, so
    // a check on the product alone would let it through. The table at 504 starts inside the bank
    // but its 20 bytes would end at 524, and the array at 510 cannot hold even one four-byte
    // entry. A bad table or loop loses only its own word, whereas a bad array sets the wave count
    // to 0.
    struct Row {
        const char* what;
        std::function<void(BankBytes&)> damage;
        std::function<void()> check;
    } rows[] = {
        {"a wave count past the bank", [](BankBytes& k) { k.be32(32, 0x40000000u); },
         [] { EXPECT_EQ(Rd32(kBank + 32), 0u); }},
        {"a wave table past the bank", [](BankBytes& k) { k.be32(128, kBankSize - 8); },
         [] { EXPECT_EQ(Rd32(kBank + 128), 0u); }},
        {"a loop past the bank", [](BankBytes& k) { k.be32(160 + 12, kBankSize); },
         [] { EXPECT_EQ(Rd32(kBank + 160 + 12), 0u); }},
        {"a wave array past the bank", [](BankBytes& k) { k.be32(44, kBankSize - 2); },
         [] { EXPECT_EQ(Rd32(kBank + 32), 0u); EXPECT_EQ(Rd32(kBank + 44), 0u); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BankBytes k(1);
        k.wave(0, 48, 0, 160, 1, 0, 240, 0);
        // The damage has to come after wave(), which writes the same table offset and loop words
        // and would undo it.
        r.damage(k);
        SoundBank* b = k.plant();
        // A guard area behind the bank: any relocation write that runs past byte 512 changes one
        // of these 0xA5 bytes.
        for (u32 i = 0; i < 256; i++) Port_Wr8(At(kBank + kBankSize + i), 0xA5);
        Relocate(b, 0x1000);
        for (u32 i = 0; i < 256; i++) ASSERT_EQ(Port_Rd8(At(kBank + kBankSize + i)), 0xA5) << i;
        r.check();
    }
}

// The load filter cannot decode an ADPCM wave without its codebook: a bank
// with one is refused whole, with one line, and plays nothing.
TEST_F(Banks, AnAdpcmWaveWithoutACodebookInsideTheBankRefusesTheBank) {
    // A book needs its first 8 bytes inside the bank: at 504 they end exactly at 512 and pass, at
    // 505 they would end at 513 and the bank is refused.
    struct Row {
        const char* what;
        u8 type;
        u32 book;
        bool refused;
    } rows[] = {
        {"an ADPCM book at 0", 0, 0, true},
        {"an ADPCM book whose 8 bytes end at the bank's end", 0, kBankSize - 8, false},
        {"an ADPCM book one byte further, past the end", 0, kBankSize - 7, true},
        {"an ADPCM book far outside", 0, 0x10000, true},
        {"a raw wave needs no book", 1, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BankBytes k(2);
        // Wave 0 is intact in each row, so a count of 0 shows that one bad wave takes the whole
        // bank with it, and the log line has to name wave 1.
        k.wave(0, 48, 0, 160, 1, 0, 0, 0);
        k.wave(1, 48, 0, 200, r.type, 0, 0, r.book);
        SoundBank* b = k.plant();
        LogCapture log;
        Relocate(b, 0x1000);
        Relocate(b, 0x1000);
        std::string text = log.text();
        EXPECT_EQ(Rd32(kBank + 32), r.refused ? 0u : 2u) << "the wave count";
        EXPECT_EQ(CountOf(text, "audio: the sound bank at 0x80450000 is refused: its ADPCM wave 1 has no codebook"),
                  r.refused ? 1u : 0u)
            << "once: a second relocation changes nothing";
    }
}

TEST_F(Banks, MusicStartsOnTheMusicBankAtVolume100WithANewHandle) {
    // The music bank must be in RAM and relocated before the resource is loaded, because the
    // voices that the load starts refer to it.
    PlantBEBytes(GameAddr::gBankMusic, TestCart() + kBankMusicRom, kBankMusicSize);
    RunOnGameStack([] { Sound_RelocateBank(at<SoundBank>(GameAddr::gBankMusic), s32(kBankMusicSamples)); });
    s32 r = -1;
    RunOnGameStack([&] { r = Res_LoadSoundBank(kCartSoundMusicRes); });
    EXPECT_EQ(r, 0);
    s32 h = s32(Rd32(GameAddr::gMusicHandle));
    EXPECT_GT(h, 0);
    s32 tracks = 0;
    for (s32 i = 0; i < kNumVoices; i++) {
        // Voices are picked out by the new handle, since the tracks of one sequence share it and
        // may sit in any slots.
        if (voices[i].handle != h) continue;
        tracks++;
        EXPECT_EQ(voices[i].volume, 100);
        EXPECT_EQ(voices[i].soundId, 0);
        EXPECT_EQ(voices[i].bank.addr, GameAddr::gBankMusic);
        EXPECT_EQ(voices[i].seq.addr, GameAddr::gMusicBuffer);
    }
    EXPECT_EQ(tracks, 2);
    EXPECT_EQ(Port_Rd8(At(kWorld + 0x528)), 2) << "the world's music-voices byte";
    // The buffer holds the sequence as the cart has it, relocated.
    std::vector<u8> seq = Cart_SoundMusic();
    // The track table offset 24 in the header has become a RAM address, while byte 48, the start
    // of track 0's stream, is still the cart's.
    EXPECT_EQ(Rd32(GameAddr::gMusicBuffer + 4), GameAddr::gMusicBuffer + 24);
    EXPECT_EQ(Port_Rd8(At(GameAddr::gMusicBuffer + 48)), seq[48]);
}

// The RAM past the music buffer and its handle word, but the sound world's pointer.
std::vector<u32> sentinel() {
    std::vector<u32> a;
    // The sound world's pointer lies within this range. Filling it with 0x5A would destroy the
    // address that SetUp planted, so its four bytes are left out.
    for (u32 x = GameAddr::gMusicHandle + 4; x < GameAddr::gMusicHandle + 0x200; x++)
        if (x < GameAddr::gSoundWorld || x >= GameAddr::gSoundWorld + 4) a.push_back(x);
    return a;
}

TEST_F(Banks, ALongSequenceIsCutAtTheBufferAndABackwardOneCopiesNothing) {
    // The last 12 bytes of the blob are the music resource's entry. Its word at 8 is the cart
    // address where the sequence ends, so moving that word changes the length the loader sees.
    u8* res = TestCart() + kResBlobRom + kResBlobSize - 12;
    u8 saved[12];
    memcpy(saved, res, 12);
    struct Row {
        u32 length;
        const char* line;
        bool started;
    } rows[] = {{40000, "is cut to the buffer's 33000", true}, {0, "nothing is copied", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        // Clears away the voices and handle of the previous row; the cart patch below is made anew
        // for each row.
        SetUp();
        u32 end = kCartSoundMusicRom + r.length;
        res[8] = u8(end >> 24), res[9] = u8(end >> 16), res[10] = u8(end >> 8), res[11] = u8(end);
        for (u32 a : sentinel()) Port_Wr8(At(a), 0x5A);
        // Starting from 0, a handle other than 0 afterwards can only come from this load.
        Wr32(GameAddr::gMusicHandle, 0);
        LogCapture log;
        RunOnGameStack([] { Res_LoadSoundBank(kCartSoundMusicRes); });
        EXPECT_EQ(CountOf(log.text(), r.line), 1u);
        for (u32 a : sentinel()) ASSERT_EQ(Port_Rd8(At(a)), 0x5A) << std::hex << a;
        EXPECT_EQ(Rd32(GameAddr::gMusicHandle) != 0, r.started);
    }
    // The entry was patched in place in the cart image, so the original bytes go back for whoever
    // reads it next.
    memcpy(res, saved, 12);
}

TEST_F(Banks, StartingASequenceTwiceRelocatesItOnce) {
    std::vector<u8> seq = Cart_SoundMusic();
    PlantBEBytes(GameAddr::gMusicBuffer, seq.data(), u32(seq.size()));
    SeqHdr* h = at<SeqHdr>(GameAddr::gMusicBuffer);
    s32 h1 = 0, h2 = 0;
    RunOnGameStack([&] { h1 = Seq_StartVoices(h); });
    std::vector<u32> words;
    // Twelve words cover bytes 0 to 47, which are the header and its tables up to track 0's stream
    // at 48. A second start that added the buffer's address again would change them.
    for (u32 i = 0; i < 12; i++) words.push_back(Rd32(GameAddr::gMusicBuffer + 4 * i));
    RunOnGameStack([&] { h2 = Seq_StartVoices(h); });
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(Rd32(GameAddr::gMusicBuffer + 4 * i), words[i]) << i;
    // Each start takes a new handle even though the sequence data is the same.
    EXPECT_EQ(h2, h1 + 1);
    EXPECT_EQ(words[6], GameAddr::gMusicBuffer + 48) << "track 0's stream";
}

TEST_F(Banks, TrackTableEntriesOutsideTheBufferAreNoTracks) {
    std::vector<u8> seq = Cart_SoundMusic();
    seq[24 + 4] = 0, seq[25 + 4] = 0, seq[26 + 4] = 0x90, seq[27 + 4] = 0x00;  // track 1 at 0x9000 (past 33,000)
    PlantBEBytes(GameAddr::gMusicBuffer, seq.data(), u32(seq.size()));
    s32 h = 0;
    RunOnGameStack([&] { h = Seq_StartVoices(at<SeqHdr>(GameAddr::gMusicBuffer)); });
    // Only track 0 gets a voice. The bad entry is dropped by setting its word at 28 to 0, and the
    // rest of the sequence still plays.
    s32 n = 0;
    RunOnGameStack([&] { n = Sound_CountVoices(h); });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Rd32(GameAddr::gMusicBuffer + 28), 0u);
}

// A header whose per-track tables do not lie inside the buffer would have the
// voice start read through null or past the buffer: the sequence is refused
// with one line and nothing of it plays.
TEST_F(Banks, AHeaderWhoseTrackTablesLieOutsideTheBufferIsRefused) {
    // With two tracks a table takes 8 bytes, so a volume table may start 8 bytes before the
    // buffer's end but not 7. A count of 0x10000 would need 262,144 bytes of entries. The last row
    // shows that the track word is judged differently: 0x2000 is refused there, though the volume
    // word accepts a far larger offset.
    struct Row {
        const char* what;
        u32 word;   // header offset patched
        u32 value;
        const char* table;  // null: the sequence plays
    } rows[] = {
        {"the intact sequence", 8, 24 + 8, nullptr},
        {"no track table", 4, 0, "track"},
        {"no volume sub-sequence table", 8, 0, "volume sub-sequence"},
        {"no pitch sub-sequence table", 12, 0, "pitch sub-sequence"},
        {"a volume table whose two entries end at the buffer's end", 8, kMusicBufferSize - 8, nullptr},
        {"a volume table one byte further, past the end", 8, kMusicBufferSize - 7, "volume sub-sequence"},
        {"a pitch table past the buffer", 12, 0x9000, "pitch sub-sequence"},
        {"more tracks than the buffer holds entries for", 0, 0x10000, "track"},
        {"a word past the offsets that is no address in the buffer", 4, 0x2000, "track"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        std::vector<u8> seq = Cart_SoundMusic();
        PlantBEBytes(GameAddr::gMusicBuffer, seq.data(), u32(seq.size()));
        // The row with the volume table at the very end reads its two entries from these words, so
        // they are set to 0 rather than left to old RAM contents.
        for (u32 a = kMusicBufferSize - 8; a < kMusicBufferSize; a += 4) Wr32(GameAddr::gMusicBuffer + a, 0);
        Wr32(GameAddr::gMusicBuffer + r.word, r.value);
        s32 h = -1, playing = -1;
        LogCapture log;
        RunOnGameStack([&] {
            h = Seq_StartVoices(at<SeqHdr>(GameAddr::gMusicBuffer));
            // Counted in the same run as the start, before anything else can end or add a voice.
            playing = Sound_CountPlaying(kMaskMusic);
        });
        std::string text = log.text();
        if (!r.table) {
            EXPECT_GT(h, 0);
            EXPECT_EQ(playing, 2);
            EXPECT_EQ(CountOf(text, "is refused"), 0u);
            continue;
        }
        EXPECT_EQ(h, 0);
        EXPECT_EQ(playing, 0);
        EXPECT_EQ(CountOf(text, std::string("audio: the music sequence at 0x80116DF8 is refused: its ") + r.table +
                                    " table word is 0 or points outside its buffer"),
                  1u)
            << text;
    }
}

// The same sequence from the cart, as a music resource: the game goes on
// without music, and the next resource plays.
TEST_F(Banks, ARefusedMusicResourceLeavesNoMusicAndTheNextOnePlays) {
    PlantBEBytes(GameAddr::gBankMusic, TestCart() + kBankMusicRom, kBankMusicSize);
    RunOnGameStack([] { Sound_RelocateBank(at<SoundBank>(GameAddr::gBankMusic), s32(kBankMusicSamples)); });
    // Word 8 of the sequence is its volume sub-sequence table offset; 0 there makes the sequence
    // one that Seq_StartVoices refuses.
    u8* word = TestCart() + kCartSoundMusicRom + 8;
    u8 saved[4];
    memcpy(saved, word, 4);
    memset(word, 0, 4);
    LogCapture log;
    RunOnGameStack([] { Res_LoadSoundBank(kCartSoundMusicRes); });
    // Restored before the second load, which must find the intact sequence to show that the
    // refusal left nothing behind.
    memcpy(word, saved, 4);
    EXPECT_EQ(CountOf(log.text(), "audio: the music sequence at 0x80116DF8 is refused"), 1u);
    EXPECT_EQ(Rd32(GameAddr::gMusicHandle), 0u);
    EXPECT_EQ(Port_Rd8(At(kWorld + 0x528)), 0) << "no music voice plays";
    RunOnGameStack([] { Res_LoadSoundBank(kCartSoundMusicRes); });
    EXPECT_GT(Rd32(GameAddr::gMusicHandle), 0u);
    EXPECT_EQ(Port_Rd8(At(kWorld + 0x528)), 2);
}

// ---- ambient emitters ----

constexpr u32 kEmitterBlob = 0x100000;  // blob offset of the test's emitter list
constexpr s32 kEmitterRes = 901;

// An emitter list of n records (sound id 1, category 4 unless given) as
// resource 901, ahead of the music row; the world with a slot buffer.
void PlantEmitters(u32 n, u16 badId = 0) {
    std::vector<u8> list(44 * n, 0);
    auto be32 = [&](u32 at, u32 v) {
        list[at] = u8(v >> 24), list[at + 1] = u8(v >> 16), list[at + 2] = u8(v >> 8), list[at + 3] = u8(v);
    };
    auto f32be = [&](u32 at, f32 v) {
        u32 b;
        memcpy(&b, &v, 4);
        be32(at, b);
    };
    for (u32 i = 0; i < n; i++) {
        u32 r = 44 * i;
        list[r] = 0x03, list[r + 1] = 0xF4;  // 1012
        be32(r + 4, 4);
        u16 id = (badId && i == 0) ? badId : 1;
        list[r + 8] = u8(id >> 8), list[r + 9] = u8(id);
        f32be(r + 12, 10.0f * f32(i));
        f32be(r + 36, 0.5f);  // volume factor
        f32be(r + 40, 2.0f);  // range factor
    }
    memcpy(TestCart() + kResBlobRom + kEmitterBlob, list.data(), list.size());
    // Rows: the list, a row that ends it, the music.
    const u32 rows[3][2] = {{u32(kEmitterRes), kEmitterBlob}, {902, kEmitterBlob + 44 * n}, {kCartSoundMusicRes, kResBlobSize - 12}};
    // A resource's size comes from where the next row starts. Row 902 exists only to end the list,
    // so that 3 records give 3 * 44 = 132 bytes.
    for (u32 i = 0; i < 3; i++) {
        u32 at = GameAddr::gResTypes + 32 * i;
        for (u32 k = 0; k < 32; k += 4) PlantBE32(at + k, 0);
        PlantBE32(at, rows[i][0]);
        PlantBE32(at + 4, rows[i][1]);
    }
    PlantBE32(GameAddr::gNumResTypes, 3);
    // SetUp computed the sizes for the table it found; the rows have been replaced since, so they
    // are computed again.
    RunOnGameStack([] { Res_ComputeSizes(); });
    // The slot buffer's address goes at 0xFC and the request count at 0x100. Requests take 88
    // bytes each, and the world keeps a pointer to each from 0x0C on.
    Wr32(kWorld + 0xFC, 0x80460000u);
    Wr32(kWorld + 0x100, 0);
    Wr32(GameAddr::gGame, GameAddr::sGameRecord);
    // Id 1's table entries: endless, volume 200, range 1000.
    PlantBE64(GameAddr::gSoundIdDuration + 8, ~0ull);
    PlantBE32(GameAddr::gSoundIdVolume + 4, 200);
    PlantBE32(GameAddr::gSoundIdRange + 4, 1000);
}

TEST_F(Banks, AnEmitterListAddsItsRequestsInRecordOrder) {
    PlantEmitters(3);
    // Read before the load, because placing the emitters uses up ids from this counter.
    s32 next = s32(Rd32(GameAddr::gNextObjId));
    RunOnGameStack([] { Res_LoadSoundBank(kEmitterRes); });
    ASSERT_EQ(Rd32(kWorld + 0x100), 3u);
    for (u32 i = 0; i < 3; i++) {
        SndReq* r = at<SndReq>(0x80460000u + 88 * i);
        EXPECT_EQ(Rd32(kWorld + 0x0C + 4 * i), 0x80460000u + 88 * i);
        EXPECT_EQ(r->kind, 1012);
        EXPECT_EQ(r->id, next + s32(i)) << "ids as Obj_NextId hands them out";
        EXPECT_EQ(r->self, 0x80460000u + 88 * i);
        EXPECT_EQ(r->category, 4);
        EXPECT_EQ(r->soundId, 1);
        EXPECT_EQ(r->pos[0], 10.0f * f32(i));
        // The id's table value times the record's factor: 200 * 0.5 = 100 here, and 1000 * 2.0 =
        // 2000 for the range below.
        EXPECT_EQ(r->volume, 100);
        EXPECT_EQ(r->range, 2000.0f);
        EXPECT_EQ(r->tempo, -1);
        EXPECT_EQ(r->expiry, ~0ull);
        EXPECT_EQ(r->active, 1);
    }
    EXPECT_EQ(sGameRecord.objList.numAll, 3);
}

// Sixty pointers of four bytes from 0x0C end at 0xFC, where the slot buffer's address is kept, so
// a 61st would overwrite it. The ids 39 and 101 cost only the record that carries them: 2 of 3 are
// placed.
TEST_F(Banks, EmittersStopAtSixtyRequestsAndRefuseIdsOutsideBankA) {
    struct Row {
        u32 records;
        u16 badId;
        u32 placed;
    } rows[] = {{60, 0, 60}, {61, 0, 60}, {3, 39, 2}, {3, 101, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.records);
        SetUp();
        PlantEmitters(r.records, r.badId);
        LogCapture log;
        RunOnGameStack([] { Res_LoadSoundBank(kEmitterRes); });
        EXPECT_EQ(Rd32(kWorld + 0x100), r.placed);
        // One line for the whole list, and none when each record found a place.
        EXPECT_EQ(CountOf(log.text(), "ambient emitters not placed"), r.placed < r.records ? 1u : 0u);
    }
}

}  // namespace
