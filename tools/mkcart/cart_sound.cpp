#include "tools/mkcart/cart_sound.h"

#include <cmath>
#include <cstring>

#include "game/audio/sound.h"
#include "gmor_addr.h"
#include "src/res.h"
#include "tools/mkcart/adpcm.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/dataseg.h"

namespace {

// The 41 handlers in table order from opcode 0x80.
const u32 kHandlers[] = {
    GameAddr::Seq_CmdSetWave, GameAddr::Seq_CmdGlideOn, GameAddr::Seq_CmdGlideOff, GameAddr::Seq_ReadEnvelope,
    GameAddr::Seq_SetTempo, GameAddr::Seq_CmdReleaseBeforeEnd, GameAddr::Seq_CmdReleaseAfterStart,
    GameAddr::Seq_CmdVibratoUp, GameAddr::Seq_CmdVibratoDown, GameAddr::Seq_CmdVibratoOff,
    GameAddr::Seq_CmdSetNoteLength, GameAddr::Seq_CmdNextNoteLength, GameAddr::Seq_CmdSetTranspose,
    GameAddr::Seq_CmdSkipTranspose, GameAddr::Seq_CmdSetFineTune, GameAddr::Seq_ReadEnvelopeCmd,
    GameAddr::Seq_CmdNoEnvelope, GameAddr::Seq_CmdUseEnvelope, GameAddr::Seq_CmdLegatoOn, GameAddr::Seq_CmdLegatoOff,
    GameAddr::Seq_PushCall, GameAddr::Voice_PopEnvelope, GameAddr::Seq_CmdTrillOn, GameAddr::Seq_CmdTrillOff,
    GameAddr::Seq_CmdVelocityOn, GameAddr::Seq_CmdVelocityOff, GameAddr::Seq_CmdSetVelocity, GameAddr::Seq_CmdSetPan,
    GameAddr::Seq_CmdSkip2, GameAddr::Seq_CmdSetNoteMap, GameAddr::Seq_CmdNoteMapOff, GameAddr::Seq_CmdSkip1,
    GameAddr::Seq_SetLoopPoints, GameAddr::Seq_CmdSetFxMix, GameAddr::Seq_CmdRandomTranspose,
    GameAddr::Seq_CmdRandomVolume, GameAddr::Seq_CmdRandomPan, GameAddr::Seq_CmdSetVolume, GameAddr::Seq_CmdPlaySound,
    GameAddr::Seq_CmdSetPitchSeqScale, GameAddr::Seq_CmdSetAutoPan,
};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == 41);

struct Bytes {
    std::vector<u8> b;
    void be32(u32 at, u32 v) {
        if (b.size() < at + 4) b.resize(at + 4);
        b[at] = u8(v >> 24), b[at + 1] = u8(v >> 16), b[at + 2] = u8(v >> 8), b[at + 3] = u8(v);
    }
    void be16(u32 at, u16 v) {
        if (b.size() < at + 2) b.resize(at + 2);
        b[at] = u8(v >> 8), b[at + 1] = u8(v);
    }
    void u8at(u32 at, u8 v) {
        if (b.size() < at + 1) b.resize(at + 1);
        b[at] = v;
    }
};

// The order-2 predictor that continues a sine of angular step w exactly.
void sineBook(double w, s16 book[16]) {
    double c1 = 2 * std::cos(w), c2 = -1;
    double xm2a = 1, xm1a = 0, xm2b = 0, xm1b = 1;
    for (int i = 0; i < 8; i++) {
        double xa = c1 * xm1a + c2 * xm2a, xb = c1 * xm1b + c2 * xm2b;
        book[i] = s16(std::lround(xa * 2048));
        book[8 + i] = s16(std::lround(xb * 2048));
        xm2a = xm1a, xm1a = xa, xm2b = xm1b, xm1b = xb;
    }
}

constexpr u32 kRawSamples = 1000;    // 20 periods, looped whole
constexpr u32 kAdpcmFrames = 25;     // 400 samples
constexpr u32 kAdpcmLoopStart = 80;  // frame 5; the loop runs to the end (8 periods)
constexpr u32 kAdpcmBase = 0x800;    // sample offset of the ADPCM wave from the bank's samples

// The ADPCM wave: its frames and the decoder history at the loop start.
struct AdpcmWave {
    s16 book[16];
    u8 frames[9 * kAdpcmFrames];
    s16 loopState[16];
};
AdpcmWave adpcmWave() {
    AdpcmWave w{};
    const double step = 2 * M_PI / double(kCartSoundAdpcmPeriod);
    sineBook(step, w.book);
    s16 pcm[16 * kAdpcmFrames];
    for (u32 i = 0; i < 16 * kAdpcmFrames; i++) pcm[i] = s16(std::lround(12000 * std::sin(step * i)));
    Adpcm_Encode(pcm, kAdpcmFrames, w.book, w.frames);
    AdpcmRefDecoder dec;
    s16 out[16];
    for (u32 f = 0; f < kAdpcmLoopStart / 16; f++) dec.frame(w.frames + 9 * f, w.book, out);
    memcpy(w.loopState, out, sizeof out);
    return w;
}

// One bank: header, keys, tuning, wave offsets, two wave tables, their loops and the book.
Bytes bank(const AdpcmWave& a) {
    Bytes k;
    k.be32(16, 0);
    k.be32(32, 2);
    k.be32(36, 48);
    k.be32(40, 52);
    k.be32(44, 60);
    k.u8at(48, 48), k.u8at(49, 48);  // key 48: no transposition
    k.be32(52, 0), k.be32(56, 0);     // fine tune 0
    k.be32(60, 68), k.be32(64, 88);
    // Wave 0: raw 16-bit, looping over all of it.
    k.be32(68, 0), k.be32(72, 2 * kRawSamples), k.u8at(76, 1), k.u8at(77, 0), k.be32(80, 108), k.be32(84, 0);
    // Wave 1: ADPCM with its loop and book.
    k.be32(88, kAdpcmBase), k.be32(92, sizeof a.frames), k.u8at(96, 0), k.u8at(97, 0), k.be32(100, 120),
        k.be32(104, 164);
    k.be32(108, 0), k.be32(112, kRawSamples), k.be32(116, 0xFFFFFFFFu);
    k.be32(120, kAdpcmLoopStart), k.be32(124, 16 * kAdpcmFrames), k.be32(128, 0xFFFFFFFFu);
    for (int i = 0; i < 16; i++) k.be16(132 + 2 * i, u16(a.loopState[i]));
    k.be32(164, 2), k.be32(168, 1);
    for (int i = 0; i < 16; i++) k.be16(172 + 2 * i, u16(a.book[i]));
    return k;
}

std::vector<u8> samples(const AdpcmWave& a) {
    Bytes s;
    for (u32 i = 0; i < kRawSamples; i++)
        s.be16(2 * i, u16(s16(std::lround(12000 * std::sin(2 * M_PI * i / double(kCartSoundRawPeriod))))));
    s.b.resize(kAdpcmBase, 0);
    s.b.insert(s.b.end(), a.frames, a.frames + sizeof a.frames);
    return s.b;
}

// A note: the note byte, then its length as one or two bytes.
void note(std::vector<u8>& s, u8 n, u32 ticks) {
    s.push_back(n);
    if (ticks < 0x80) {
        s.push_back(u8(ticks));
    } else {
        s.push_back(u8(0x80 | ticks >> 8));
        s.push_back(u8(ticks));
    }
}

// An envelope that holds the note at full level and ends it within a tick.
void envelope(std::vector<u8>& s) {
    const u8 env[] = {Cart_SoundOpcode(GameAddr::Seq_ReadEnvelope), 1, 127, 1, 127, 1, 127, 1};
    s.insert(s.end(), env, env + sizeof env);
}

}  // namespace

u8 Cart_SoundOpcode(u32 handlerAddr) {
    for (u32 i = 0; i < 41; i++)
        if (kHandlers[i] == handlerAddr) return u8(0x80 + i);
    return kCartSoundEndOpcode;
}

std::vector<CartSoundOnset> Cart_SoundMusicOnsets(void) {
    return {{0, 0, 24}, {72, 0, 24}, {144, 0, 120}, {312, 1, 96}};
}

std::vector<u8> Cart_SoundMusic(void) {
    // Track 0 plays the raw wave's notes, track 1 rests and then holds one
    // ADPCM note after them; the first track sets the tempo (120 bpm) for both.
    std::vector<u8> t0, t1;
    t0.push_back(Cart_SoundOpcode(GameAddr::Seq_SetTempo));
    t0.push_back(120);
    envelope(t0);
    envelope(t1);
    t1.push_back(Cart_SoundOpcode(GameAddr::Seq_CmdSetWave));
    t1.push_back(1);
    u32 at0 = 0, at1 = 0;
    for (const CartSoundOnset& o : Cart_SoundMusicOnsets()) {
        std::vector<u8>& t = o.wave ? t1 : t0;
        u32& at = o.wave ? at1 : at0;
        if (o.tick > at) note(t, 96, o.tick - at);
        note(t, 0, o.length);
        at = o.tick + o.length;
    }
    note(t0, 96, 24);
    note(t1, 96, 24);
    t0.push_back(kCartSoundEndOpcode);
    t1.push_back(kCartSoundEndOpcode);
    // Header (24 bytes), the three per-track tables (2 entries each), then the streams.
    Bytes s;
    const u32 tables = 24, streams = tables + 3 * 8;
    s.be32(0, 2);
    s.be32(4, tables);
    s.be32(8, tables + 8);
    s.be32(12, tables + 16);
    s.be32(16, 0);
    s.be32(20, 0);
    s.be32(tables, streams);
    s.be32(tables + 4, streams + u32(t0.size()));
    s.b.resize(streams);
    s.b.insert(s.b.end(), t0.begin(), t0.end());
    s.b.insert(s.b.end(), t1.begin(), t1.end());
    return s.b;
}

int Cart_PutSound(Cart* cart) {
    int r = 0;
    // Command table: the handlers, then one entry naming none (the end opcode).
    for (u32 i = 0; i < 41; i++) r |= Cart_PutData32(cart, GameAddr::gSeqCmdTable + 4 * i, kHandlers[i]);
    r |= Cart_PutData32(cart, GameAddr::gSeqCmdTable + 4 * 41, 0);

    AdpcmWave a = adpcmWave();
    Bytes k = bank(a);
    std::vector<u8> smp = samples(a);
    const u32 banks[3][2] = {{kBankARom, kBankASamples}, {kBankBRom, kBankBSamples}, {kBankMusicRom, kBankMusicSamples}};
    for (const auto& b : banks) {
        r |= Cart_Put(cart, b[0], k.b.data(), u32(k.b.size()));
        r |= Cart_Put(cart, b[1], smp.data(), u32(smp.size()));
    }

    // Effects 1 (raw) and 2 (ADPCM): one note of 24 ticks each.
    for (u32 id = 1; id <= 2; id++) {
        std::vector<u8> st;
        envelope(st);
        st.push_back(Cart_SoundOpcode(GameAddr::Seq_CmdSetWave));
        st.push_back(u8(id - 1));
        note(st, 0, 24);
        st.push_back(kCartSoundEndOpcode);
        u32 at = kCartSoundEffectStreams + 0x40 * (id - 1);
        r |= Cart_PutData(cart, at, st.data(), u32(st.size()));
        r |= Cart_PutData32(cart, GameAddr::gSoundStreams + 4 * id, at);
    }
    // Priorities: each id's own number (ids past 101 lie in the second block).
    for (u32 id = 0; id < 248; id++) r |= Cart_PutData32(cart, GameAddr::gSoundPriorities + 4 * id, id);

    // The music: its sequence, a type-13 resource at the blob's end naming
    // it, one resource row, and music-table entry 0.
    std::vector<u8> seq = Cart_SoundMusic();
    r |= Cart_Put(cart, kCartSoundMusicRom, seq.data(), u32(seq.size()));
    Bytes res;
    res.be16(0, 13);
    res.be16(2, 0);
    res.be32(4, kCartSoundMusicRom);
    res.be32(8, kCartSoundMusicRom + u32(seq.size()));
    r |= Cart_PutResourceBytes(cart, kResBlobSize - 12, res.b.data(), 12);
    CartResource row{s32(kCartSoundMusicRes), kResBlobSize - 12, 0, 0, 0};
    r |= Cart_PutResources(cart, &row, 1);
    r |= Cart_PutData32(cart, GameAddr::gMusicTable, kCartSoundMusicRes);

    // Sequencer constants: semitones per octave, the pitch limit, vibrato and tuning divisors.
    r |= Cart_PutDataF64(cart, GameAddr::kSeqPitchFactor, 1.0 / 12);
    r |= Cart_PutDataF64(cart, GameAddr::kSeqPitchLimit, 2.0);
    r |= Cart_PutDataF64(cart, GameAddr::kSeqVibratoUpDivisor, 100.0);
    r |= Cart_PutDataF64(cart, GameAddr::kSeqVibratoDownDivisor, 100.0);
    r |= Cart_PutDataF64(cart, GameAddr::kSeqFineTuneDivisor, 100.0);
    r |= Cart_PutDataF64(cart, GameAddr::kSeqPitchSeqFactor, 1.0 / 32);
    r |= Cart_PutDataF64(cart, GameAddr::kSeqVibratoK, M_PI);
    // Synthesizer tables: an equal-power pan table (entry 0 full: the left
    // side of pan 0, and the dry side of a send of 0) and the
    // microsecond-to-sample constants.
    for (u32 i = 0; i < 128; i++) {
        u16 g = u16(std::lround(32767 * std::cos(M_PI / 2 * i / 127.0)));
        u8 b[2] = {u8(g >> 8), u8(g)};
        r |= Cart_PutData(cart, kAlPanTable + 2 * i, b, 2);
    }
    for (u32 t : {u32(kAlUsToSamples), u32(kAlUsToSamples16)}) {
        r |= Cart_PutDataF64(cart, t, 1000000.0);
        r |= Cart_PutDataF64(cart, t + 8, 0.5);
    }
    // Reverb set 2 (where the synthesizer reads it): two sections over a
    // 2,000-sample delay line, one low-passed.
    const s32 reverb[] = {2, 2000, 0, 1200, 2000, -2000, 800, 0, 0, 0, 400, 1800, 1600, -1600, 600, 0, 0, 0x3000};
    for (u32 i = 0; i < sizeof reverb / sizeof reverb[0]; i++)
        r |= Cart_PutData32(cart, 0x800B6978u + 4 * i, u32(reverb[i]));
    return r ? -1 : 0;
}
