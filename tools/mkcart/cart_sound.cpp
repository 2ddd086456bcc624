#include "tools/mkcart/cart_sound.h"

#include <cmath>
#include <cstring>

#include "game/audio/sound.h"
#include "game/audio/world.h"
#include "gmor_addr.h"
#include "src/res.h"
#include "tools/mkcart/adpcm.h"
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
u32 align(u32 v, u32 a) { return (v + a - 1) / a * a; }

// The banks' waves. Bank A: the engines' sine (441 Hz at the 22,047 Hz
// output), the driver's ADPCM test wave, then the impacts' and the scrapes'
// bands (sines of periods 20 and 15, 12 and 9, each twice, the second half a
// semitone up) and the clicks' sine. Bank B: the lines' sine, raw and ADPCM
// half a semitone apart. The music bank: a bass sine of 110 Hz and a lead
// one of 197 Hz.
const std::vector<CartSoundWave> kWavesA = {
    {kCartSoundRawPeriod, false, 0}, {kCartSoundAdpcmPeriod, true, 0},
    {20, false, 0}, {20, false, 50}, {15, false, 0}, {15, false, 50},
    {12, false, 0}, {12, false, 50}, {9, false, 0},  {9, false, 50},
    {8, false, 0}};
const std::vector<CartSoundWave> kWavesB = {{6, false, 0}, {6, true, 50}};
const std::vector<CartSoundWave> kWavesMusic = {{200, false, 0}, {112, true, 0}};

constexpr s32 kAmplitude = 8000;
constexpr u32 kMinSamples = 400;    // a wave's samples: whole periods, at least this many
constexpr u32 kAdpcmLoopFrame = 5;  // an ADPCM wave loops from its sixth frame to its end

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

// A wave's samples as the cart holds them, and what its loop and book need.
struct WaveData {
    std::vector<u8> bytes;  // raw: big-endian samples; ADPCM: 9-byte frames
    u32 samples = 0;        // the loop's end
    u32 loopStart = 0;
    s16 book[16] = {};
    s16 loopState[16] = {};
};
WaveData waveData(const CartSoundWave& w) {
    WaveData d;
    const double step = 2 * M_PI / double(w.period);
    auto sample = [&](u32 i) { return s16(std::lround(kAmplitude * std::sin(step * i))); };
    if (!w.adpcm) {
        d.samples = align(kMinSamples, w.period);
        Bytes s;
        for (u32 i = 0; i < d.samples; i++) s.be16(2 * i, u16(sample(i)));
        d.bytes = s.b;
        return d;
    }
    // Frames of 16 samples; the loop from frame kAdpcmLoopFrame to the end
    // holds whole periods, so the decoder's history at its start continues it.
    u32 loop = 16;
    while (loop % w.period || loop < kMinSamples) loop += 16;
    const u32 frames = kAdpcmLoopFrame + loop / 16;
    d.samples = 16 * frames;
    d.loopStart = 16 * kAdpcmLoopFrame;
    sineBook(step, d.book);
    std::vector<s16> pcm(d.samples);
    for (u32 i = 0; i < d.samples; i++) pcm[i] = sample(i);
    d.bytes.resize(9 * frames);
    Adpcm_Encode(pcm.data(), s32(frames), d.book, d.bytes.data());
    AdpcmRefDecoder dec;
    s16 out[16];
    for (u32 f = 0; f < kAdpcmLoopFrame; f++) dec.frame(d.bytes.data() + 9 * f, d.book, out);
    memcpy(d.loopState, out, sizeof out);
    return d;
}

// One bank and its samples: the header, keys, tuning, wave offsets, then
// each wave's table with its loop (and book), the samples 16-byte aligned.
struct BankData {
    Bytes bank;
    std::vector<u8> samples;
};
BankData bankData(const std::vector<CartSoundWave>& waves) {
    BankData out;
    Bytes& k = out.bank;
    const u32 n = u32(waves.size());
    const u32 keys = 48, tuning = align(keys + n, 4), offsets = tuning + 4 * n;
    k.be32(16, 0);
    k.be32(32, n);
    k.be32(36, keys);
    k.be32(40, tuning);
    k.be32(44, offsets);
    u32 at = offsets + 4 * n;
    for (u32 i = 0; i < n; i++) {
        const CartSoundWave& w = waves[i];
        const WaveData d = waveData(w);
        const u32 base = align(u32(out.samples.size()), 16);
        out.samples.resize(base);
        out.samples.insert(out.samples.end(), d.bytes.begin(), d.bytes.end());
        k.u8at(keys + i, 48);
        k.be32(tuning + 4 * i, u32(u8(w.fine)) << 24);
        k.be32(offsets + 4 * i, at);
        const u32 table = at, loop = table + 20, book = loop + (w.adpcm ? 44 : 12);
        k.be32(table, base);
        k.be32(table + 4, u32(d.bytes.size()));
        k.u8at(table + 8, w.adpcm ? 0 : 1);
        k.u8at(table + 9, 0);
        k.be32(table + 12, loop);
        k.be32(table + 16, w.adpcm ? book : 0);
        k.be32(loop, d.loopStart);
        k.be32(loop + 4, d.samples);
        k.be32(loop + 8, 0xFFFFFFFFu);
        if (w.adpcm) {
            for (int j = 0; j < 16; j++) k.be16(loop + 12 + 2 * j, u16(d.loopState[j]));
            k.be32(book, 2);
            k.be32(book + 4, 1);
            for (int j = 0; j < 16; j++) k.be16(book + 8 + 2 * j, u16(d.book[j]));
            at = book + 40;
        } else {
            at = book;
        }
    }
    return out;
}

// Stream pieces: a note (its byte, then its length as a value), a command.
void note(std::vector<u8>& s, u8 n, u32 ticks) {
    s.push_back(n);
    if (ticks < 0x80) {
        s.push_back(u8(ticks));
    } else {
        s.push_back(u8(0x80 | ticks >> 8));
        s.push_back(u8(ticks));
    }
}
void cmd(std::vector<u8>& s, u32 handler, std::initializer_list<u8> args = {}) {
    s.push_back(Cart_SoundOpcode(handler));
    s.insert(s.end(), args);
}

// An envelope that holds the note at full level and ends it within a tick.
void envelope(std::vector<u8>& s) { cmd(s, GameAddr::Seq_ReadEnvelope, {1, 127, 1, 127, 1, 127, 1}); }

// A track of a sequence: its command stream and its two sub-sequences
// (empty: none).
struct Track {
    std::vector<u8> stream, volSeq, pitchSeq;
};

// A sequence: the 24-byte header, the three per-track tables, the envelope
// table, the note-map table and its maps, then the tracks' streams and their
// volume and pitch sub-sequences.
std::vector<u8> sequence(const std::vector<Track>& tracks, const std::vector<u8>& envelopes,
                         const std::vector<std::vector<u8>>& noteMaps = {}) {
    const u32 n = u32(tracks.size()), m = u32(noteMaps.size());
    const u32 tables = 24, envAt = tables + 12 * n, mapsAt = align(envAt + u32(envelopes.size()), 4);
    Bytes s;
    s.be32(0, n);
    s.be32(4, tables);
    s.be32(8, tables + 4 * n);
    s.be32(12, tables + 8 * n);
    s.be32(16, envelopes.empty() ? 0 : envAt);
    s.be32(20, m ? mapsAt : 0);
    s.b.resize(envAt);
    s.b.insert(s.b.end(), envelopes.begin(), envelopes.end());
    s.b.resize(mapsAt + 4 * m);
    for (u32 k = 0; k < m; k++) {
        s.be32(mapsAt + 4 * k, u32(s.b.size()));
        s.b.insert(s.b.end(), noteMaps[k].begin(), noteMaps[k].end());
    }
    // A table's entries: each track's part, 0 for none.
    auto place = [&](u32 table, const std::vector<u8> Track::*part) {
        for (u32 t = 0; t < n; t++) {
            const std::vector<u8>& b = tracks[t].*part;
            if (b.empty()) continue;
            s.be32(table + 4 * t, u32(s.b.size()));
            s.b.insert(s.b.end(), b.begin(), b.end());
        }
    };
    place(tables, &Track::stream);
    place(tables + 4 * n, &Track::volSeq);
    place(tables + 8 * n, &Track::pitchSeq);
    s.b.resize(align(u32(s.b.size()), 8));
    return s.b;
}

// A note with its velocity byte (the stream's velocity mode), its length
// only when `ticks` is not 0 (else the fixed length).
void noteV(std::vector<u8>& s, u8 n, u8 velocity, u32 ticks) {
    s.push_back(n);
    s.push_back(velocity);
    if (ticks) {
        std::vector<u8> len;
        note(len, 0, ticks);
        s.insert(s.end(), len.begin() + 1, len.end());
    }
}
// The jump back to a track's loop point `at` (bytes from its start), both
// sub-sequences from their starts.
void jumpTo(std::vector<u8>& s, u32 at) {
    cmd(s, GameAddr::Seq_SetLoopPoints, {u8(at >> 8), u8(at), 0, 0, 0, 0});
}

// The generated music: three tracks, kCartSoundThemePass ticks a pass, each
// with an intro of settings played once and a body its jump returns to. Each
// resource has its own root, lead and tempo.
// - The bass, in the middle: half notes that dwell on the root (root, root,
//   fifth, root, root, fourth, fifth, root), their length fixed, the rests
//   between them each carrying its own, every note its velocity (the bar's
//   first accented); the repeated roots are loops of two.
// - The lead, swept across the field and back a note each way (the sweep
//   turns at each note, from the side it stands on), from a random place left
//   of centre each pass: whole notes that glide into one another, the first with a
//   vibrato up, the second trilled, the third tied over (legato, the
//   envelope not restarted, its release set from the tie's start), the
//   fourth with a vibrato down and released just before its end; its volume
//   sub-sequence brings it up for the second half of the pass, its pitch
//   sub-sequence scoops into the pass's first note.
// - The chime, through a note map: twice the lead's missing note on the far
//   left, then the lead's first note on the far right as its echo, four
//   times a pass (loops in a loop), its volume a little random each pass.
struct Theme {
    s32 res;
    u8 root;   // the bass's root note
    u8 tempo;  // beats a minute
    u8 lead[4];
};
// Roots 0 to 4: a root's fifth (7 above) stays under the pitch limit.
const Theme kThemes[] = {
    {kMusicResAttract, 0, 132, {4, 7, 5, 2}},
    {kMusicResMenus, 3, 112, {0, 2, 4, 2}},
    {901, 1, 120, {2, 5, 7, 5}}, {902, 2, 124, {7, 4, 2, 0}}, {903, 4, 128, {0, 4, 7, 4}},
    {904, 2, 136, {5, 7, 4, 2}}, {905, 1, 116, {2, 0, 4, 7}}, {906, 4, 140, {7, 5, 4, 5}},
    {907, 0, 108, {0, 7, 5, 4}}, {908, 3, 144, {4, 2, 0, 2}}, {909, 1, 104, {7, 7, 5, 4}},
    {910, 2, 148, {5, 4, 2, 0}}, {911, 4, 126, {0, 5, 4, 7}},
};
const Theme* themeOf(s32 res) {
    for (const Theme& t : kThemes)
        if (t.res == res) return &t;
    return nullptr;
}

// The lead's trill on its second note: a whole tone up, or down where up
// would leave the lead's range (notes 0 to 7 of its wave, under 300 Hz).
s32 trillInterval(const Theme& th) { return th.lead[1] + 2 <= 7 ? 2 : -2; }
// The chime's own note: the first of the theme's scale (0, 2, 4, 5, 7 over
// the lead wave) that neither the lead nor its trill plays; -1 when none.
s32 chimeNote(const Theme& th) {
    for (s32 c : {0, 2, 4, 5, 7}) {
        bool taken = c == th.lead[1] + trillInterval(th);
        for (u8 l : th.lead) taken = taken || c == l;
        if (!taken) return c;
    }
    return -1;
}

std::vector<u8> themeSequence(const Theme& th) {
    Track bass{}, lead{}, chime{};
    std::vector<u8>& b = bass.stream;
    cmd(b, GameAddr::Seq_SetTempo, {th.tempo});
    cmd(b, GameAddr::Seq_ReadEnvelopeCmd, {0});
    cmd(b, GameAddr::Seq_CmdSetWave, {u8(kCartWaveBass)});
    cmd(b, GameAddr::Seq_CmdSetPan, {128});
    cmd(b, GameAddr::Seq_CmdSetFxMix, {24});
    cmd(b, GameAddr::Seq_CmdSetTranspose, {0});
    cmd(b, GameAddr::Seq_CmdSetNoteLength, {84});
    const u32 bassBody = u32(b.size());
    // The converter's bar marker, which the player steps over.
    cmd(b, GameAddr::Seq_CmdSkip2, {0, 1});
    cmd(b, GameAddr::Seq_CmdVelocityOn);
    static_assert(8 * (84 + 12) == kCartSoundThemePass && 4 * (180 + 12) == kCartSoundThemePass);
    auto half = [&](u8 n, u8 velocity) {
        noteV(b, n, velocity, 0);
        cmd(b, GameAddr::Seq_CmdNextNoteLength);
        noteV(b, 96, velocity, 12);
    };
    auto twice = [&](u8 n, u8 accent) {
        cmd(b, GameAddr::Seq_PushCall, {2});
        half(n, accent);
        cmd(b, GameAddr::Voice_PopEnvelope);
    };
    const u8 r = th.root;
    twice(r, 100);  // the accent on both: the loop plays its body alike
    half(u8(r + 7), 90);
    twice(r, 100);
    half(u8(r + 5), 90);
    half(u8(r + 7), 90);
    half(r, 96);
    cmd(b, GameAddr::Seq_CmdVelocityOff);
    jumpTo(b, bassBody);

    std::vector<u8>& l = lead.stream;
    cmd(l, GameAddr::Seq_ReadEnvelopeCmd, {1});
    cmd(l, GameAddr::Seq_CmdSetWave, {u8(kCartWaveLead)});
    cmd(l, GameAddr::Seq_CmdSetFineTune, {3});
    cmd(l, GameAddr::Seq_CmdSetPitchSeqScale, {2});
    cmd(l, GameAddr::Seq_CmdSetFxMix, {40});
    cmd(l, GameAddr::Seq_CmdSetAutoPan, {24});
    cmd(l, GameAddr::Seq_CmdSetVelocity, {110});
    const u32 leadBody = u32(l.size());
    cmd(l, GameAddr::Seq_CmdRandomPan, {32, 48});
    cmd(l, GameAddr::Seq_CmdGlideOn, {8});
    cmd(l, GameAddr::Seq_CmdVibratoUp, {24, 18, 12});
    note(l, th.lead[0], 180);
    note(l, 96, 12);
    cmd(l, GameAddr::Seq_CmdTrillOn, {u8(s8(trillInterval(th))), 4, 4});
    note(l, th.lead[1], 180);
    cmd(l, GameAddr::Seq_CmdTrillOff);
    note(l, 96, 12);
    cmd(l, GameAddr::Seq_CmdReleaseAfterStart, {0, 170});
    note(l, th.lead[2], 90);
    cmd(l, GameAddr::Seq_CmdLegatoOn);
    cmd(l, GameAddr::Seq_CmdNoEnvelope);
    note(l, th.lead[2], 90);
    cmd(l, GameAddr::Seq_CmdUseEnvelope);
    cmd(l, GameAddr::Seq_CmdLegatoOff);
    note(l, 96, 12);
    cmd(l, GameAddr::Seq_CmdVibratoDown, {24, 18, 12});
    cmd(l, GameAddr::Seq_CmdReleaseBeforeEnd, {6});
    note(l, th.lead[3], 180);
    cmd(l, GameAddr::Seq_CmdReleaseBeforeEnd, {0});
    cmd(l, GameAddr::Seq_CmdVibratoOff);
    cmd(l, GameAddr::Seq_CmdGlideOff);
    note(l, 96, 12);
    jumpTo(l, leadBody);
    // Volume 90 for 384 ticks, then 127 for as long again and past the jump.
    lead.volSeq = {0x80 | 90, 0x81, 0x7E, 0x80 | 127, 0x81, 0x7E, 0x80 | 127, 0xFF, 0xFF};
    // Up from a quarter of a semitone under over 8 ticks, then level.
    lead.pitchSeq = {0x80 | 60, 4, 62, 63, 0x80 | 64, 0xFF, 0xFF};

    std::vector<u8>& c = chime.stream;
    cmd(c, GameAddr::Seq_CmdSetVolume, {110});
    const u32 chimeBody = u32(c.size());
    cmd(c, GameAddr::Seq_CmdSetNoteMap, {0});
    cmd(c, GameAddr::Seq_CmdRandomVolume, {12, 112});
    static_assert(4 * (2 * (36 + 12) + 24 + 72) == kCartSoundThemePass);
    cmd(c, GameAddr::Seq_PushCall, {4});
    cmd(c, GameAddr::Seq_PushCall, {2});
    note(c, 0, 36);
    note(c, 96, 12);
    cmd(c, GameAddr::Voice_PopEnvelope);
    note(c, 1, 24);
    note(c, 96, 72);
    cmd(c, GameAddr::Voice_PopEnvelope);
    cmd(c, GameAddr::Seq_CmdNoteMapOff);
    cmd(c, GameAddr::Seq_CmdSkip1, {0});  // the converter's end-of-pass marker
    jumpTo(c, chimeBody);
    // Note map 0: note 0 the chime's note on the far left, note 1 the lead's
    // first on the far right, both the lead's wave plucked (envelope 2).
    const std::vector<u8> map = {u8(kCartWaveLead), 2, 0,   u8(chimeNote(th)),
                                 u8(kCartWaveLead), 2, 254, th.lead[0]};

    const std::vector<u8> envelopes = {2, 0, 1, 110, 20, 60, 6,    // bass: a pluck
                                       2, 0, 6, 100, 30, 80, 10,   // lead: swells in
                                       1, 0, 1, 120, 20, 80, 8};   // chime: struck
    return sequence({bass, lead, chime}, envelopes, {map});
}

// The music rows: the type-13 records from the blob's end back, 900's last.
constexpr u32 kMusicRecord = 12;
std::vector<s32> musicIds() {
    std::vector<s32> ids;
    for (const Theme& t : kThemes) ids.push_back(t.res);
    ids.push_back(s32(kCartSoundMusicRes));
    return ids;
}

}  // namespace

const std::vector<CartSoundWave>& Cart_SoundWaves(CartSoundBank bank) {
    return bank == kCartBankA ? kWavesA : bank == kCartBankB ? kWavesB : kWavesMusic;
}

double Cart_SoundWaveHz(CartSoundBank bank, u32 wave, double rate) {
    const std::vector<CartSoundWave>& w = Cart_SoundWaves(bank);
    if (wave >= w.size()) return 0;
    return rate / double(w[wave].period) * std::pow(2.0, w[wave].fine / 1200.0);
}

u8 Cart_SoundOpcode(u32 handlerAddr) {
    for (u32 i = 0; i < 41; i++)
        if (kHandlers[i] == handlerAddr) return u8(0x80 + i);
    return kCartSoundEndOpcode;
}

std::vector<CartSoundOnset> Cart_SoundMusicOnsets(void) {
    return {{0, 0, 24}, {72, 0, 24}, {144, 0, 120}, {312, 1, 96}};
}

std::vector<u8> Cart_SoundMusic(void) {
    // Track 0 plays the bass's notes, track 1 rests and then holds one lead
    // note after them; the first track sets the tempo (120 bpm) for both.
    // Both rest to tick 432 and jump back to their starts together.
    std::vector<u8> t0, t1;
    cmd(t0, GameAddr::Seq_SetTempo, {120});
    envelope(t0);
    envelope(t1);
    cmd(t1, GameAddr::Seq_CmdSetWave, {u8(kCartWaveLead)});
    u32 at0 = 0, at1 = 0;
    for (const CartSoundOnset& o : Cart_SoundMusicOnsets()) {
        std::vector<u8>& t = o.wave ? t1 : t0;
        u32& at = o.wave ? at1 : at0;
        if (o.tick > at) note(t, 96, o.tick - at);
        note(t, 0, o.length);
        at = o.tick + o.length;
    }
    const u32 pass = 432;
    note(t0, 96, pass - at0);
    note(t1, 96, pass - at1);
    jumpTo(t0, 0);
    jumpTo(t1, 0);
    Track a{}, b{};
    a.stream = t0;
    b.stream = t1;
    return sequence({a, b}, {});
}

std::vector<u8> Cart_SoundMusicOf(s32 res) {
    if (res == s32(kCartSoundMusicRes)) return Cart_SoundMusic();
    const Theme* t = themeOf(res);
    return t ? themeSequence(*t) : std::vector<u8>{};
}

s32 Cart_SoundMusicTempo(s32 res) {
    const Theme* t = themeOf(res);
    return t ? t->tempo : 0;
}

s32 Cart_SoundMusicRoot(s32 res) {
    const Theme* t = themeOf(res);
    return t ? t->root : 0;
}

std::vector<s32> Cart_SoundMusicLead(s32 res) {
    const Theme* t = themeOf(res);
    return t ? std::vector<s32>(t->lead, t->lead + 4) : std::vector<s32>{};
}

s32 Cart_SoundMusicChime(s32 res) {
    const Theme* t = themeOf(res);
    return t ? chimeNote(*t) : -1;
}

std::vector<CartResource> Cart_SoundMusicRows(void) {
    const std::vector<s32> ids = musicIds();
    std::vector<CartResource> rows;
    u32 at = kResBlobSize - kMusicRecord * u32(ids.size());
    for (s32 id : ids) {
        rows.push_back({id, at, 0, 0, 0});
        at += kMusicRecord;
    }
    return rows;
}

int Cart_PutSound(Cart* cart) {
    int r = 0;
    // Command table: the handlers, then one entry naming none (the tests' end opcode).
    for (u32 i = 0; i < 41; i++) r |= Cart_PutData32(cart, GameAddr::gSeqCmdTable + 4 * i, kHandlers[i]);
    r |= Cart_PutData32(cart, GameAddr::gSeqCmdTable + 4 * 41, 0);

    const struct {
        const std::vector<CartSoundWave>* waves;
        u32 rom, samples, size;
    } banks[3] = {{&kWavesA, kBankARom, kBankASamples, kBankASize},
                  {&kWavesB, kBankBRom, kBankBSamples, kBankBSize},
                  {&kWavesMusic, kBankMusicRom, kBankMusicSamples, kBankMusicSize}};
    for (const auto& b : banks) {
        BankData d = bankData(*b.waves);
        if (d.bank.b.size() > b.size || b.rom + d.bank.b.size() > b.samples) return -1;
        r |= Cart_Put(cart, b.rom, d.bank.b.data(), u32(d.bank.b.size()));
        r |= Cart_Put(cart, b.samples, d.samples.data(), u32(d.samples.size()));
    }

    // Effects 1 (raw) and 2 (ADPCM), the driver's: one note of 24 ticks
    // each, released, and the stream held until the sound is let go.
    for (u32 id = 1; id <= 2; id++) {
        std::vector<u8> st;
        envelope(st);
        cmd(st, GameAddr::Seq_CmdSetWave, {u8(id - 1)});
        note(st, 0, 24);
        note(st, 96, 0x7FFF);
        u32 at = kCartSoundEffectStreams + 0x40 * (id - 1);
        r |= Cart_PutData(cart, at, st.data(), u32(st.size()));
        r |= Cart_PutData32(cart, GameAddr::gSoundStreams + 4 * id, at);
    }
    // Priorities: each id's own number (ids past 101 lie in the second block).
    for (u32 id = 0; id < 248; id++) r |= Cart_PutData32(cart, GameAddr::gSoundPriorities + 4 * id, id);

    // The music: the sequences one after another from kCartSoundMusicRom,
    // 900's first; a type-13 record for each in the blob, its rows, and the
    // music table naming track t's resource 900 + t.
    std::vector<CartResource> rows = Cart_SoundMusicRows();
    u32 rom = align(kCartSoundMusicRom + u32(Cart_SoundMusic().size()), 16);
    for (const CartResource& row : rows) {
        std::vector<u8> seq = Cart_SoundMusicOf(row.id);
        if (seq.empty() || seq.size() > kMusicBufferSize) return -1;
        if (row.id != s32(kCartSoundMusicRes) && Cart_SoundMusicChime(row.id) < 0) return -1;
        // 900's sequence lies first, where the driver's tests find it.
        u32 start = kCartSoundMusicRom;
        if (row.id != s32(kCartSoundMusicRes)) {
            start = rom;
            rom = align(rom + u32(seq.size()), 16);
        }
        r |= Cart_Put(cart, start, seq.data(), u32(seq.size()));
        Bytes rec;
        rec.be16(0, 13);
        rec.be16(2, 0);
        rec.be32(4, start);
        rec.be32(8, start + u32(seq.size()));
        r |= Cart_PutResourceBytes(cart, row.offset, rec.b.data(), kMusicRecord);
    }
    r |= Cart_PutResources(cart, rows.data(), u32(rows.size()));
    for (u32 t = 0; t < kWorldTracks; t++)
        r |= Cart_PutData32(cart, GameAddr::gMusicTable + 4 * t, kCartSoundMusicRes + t);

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
