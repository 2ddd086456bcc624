#include "tools/mkcart/cart_soundworld.h"

#include <cmath>
#include <vector>

#include "gmor_addr.h"
#include "tools/mkcart/dataseg.h"

namespace {
constexpr u32 kStreams = 0x800AA000u;      // bank A's effect streams, 0x40 bytes an id from id 1
constexpr u32 kLineStreams = 0x800AAA00u;  // bank B's lines, 0x20 bytes an id from id 101
constexpr u32 kLineStride = 0x20;
constexpr s32 kFirstLine = 101, kLastLine = 247;
constexpr u64 kEndless = ~0ull;
constexpr u32 kHold = 0x7FFF;  // a note length that holds the stream
constexpr u32 kTicksPerSecond = 96;  // an effect's default tempo: 120 beats of 48 ticks a minute

// The kinds of bank-A sound, each with its stream's shape.
enum Kind { kNone, kEngine, kLoop, kScrape, kHit, kClick };

// The ids of a band in the order of their notes, half a semitone apart. A
// sound heard through a listener may be raised by the highest pitch offset
// (7), so its note stays at 4.5 or below: index h plays, of the band's four
// waves, pair h / 10 (the second pair five semitones up), the pair's second
// (half a semitone up) for an odd h, at note h % 10 / 2.
const s32 kHits[] = {12, 29, 13, 14, 15, 16, 17, 18, 27, 30, 31, 26, 33, 34};
const s32 kScrapes[] = {19, 20, 21, 22, 23, 8, 9, 11, 4, 5, 6, 7, 10, 28};
const s32 kClicks[] = {35, 36, 37, 38};
// The wheel surfaces' own ids (4 to 7, 10, 28); 9, 20 and 22 are also scrapes'.
const s32 kSurfaces[] = {4, 5, 6, 7, 10, 28};

template <size_t N>
s32 indexIn(const s32 (&ids)[N], s32 id) {
    for (size_t i = 0; i < N; i++)
        if (ids[i] == id) return s32(i);
    return -1;
}

Kind kindOf(s32 id) {
    if (id == 3 || id == 24 || id == 25 || id == 32) return kEngine;
    if (indexIn(kSurfaces, id) >= 0) return kLoop;
    if (indexIn(kScrapes, id) >= 0) return kScrape;
    if (indexIn(kHits, id) >= 0) return kHit;
    if (indexIn(kClicks, id) >= 0) return kClick;
    return kNone;
}

void note(std::vector<u8>& s, u8 n, u32 ticks) {
    s.push_back(n);
    if (ticks < 0x80) {
        s.push_back(u8(ticks));
    } else {
        s.push_back(u8(0x80 | ticks >> 8));
        s.push_back(u8(ticks));
    }
}
void cmd(std::vector<u8>& s, u32 handler, std::initializer_list<u8> args) {
    s.push_back(Cart_SoundOpcode(handler));
    s.insert(s.end(), args);
}

// A stream: its envelope and wave, then either one held note (a loop its
// owner withdraws) or a note of `ticks` whose release leaves the stream held
// and silent until the sound world lets the sound go at its duration.
// Scrapes grind (a fast vibrato), lines speak (a slow one after a moment);
// both shallow, a twentieth of a semitone, so that a capture measured at the
// note's tone over a few frames keeps finding it.
struct Shape {
    u8 env[7];
    u8 vibrato[3];  // delay, speed, depth in hundredths of a semitone; speed 0: none
    u32 ticks;      // 0: held
};
std::vector<u8> stream(const Shape& sh, const CartSoundNote& n) {
    std::vector<u8> s;
    cmd(s, GameAddr::Seq_ReadEnvelope, {sh.env[0], sh.env[1], sh.env[2], sh.env[3], sh.env[4], sh.env[5], sh.env[6]});
    cmd(s, GameAddr::Seq_CmdSetWave, {u8(n.wave)});
    if (sh.vibrato[1]) cmd(s, GameAddr::Seq_CmdVibratoUp, {sh.vibrato[0], sh.vibrato[1], sh.vibrato[2]});
    if (!sh.ticks) {
        note(s, u8(n.note), kHold);
        return s;
    }
    note(s, u8(n.note), sh.ticks);
    note(s, 96, kHold);
    return s;
}
const Shape kEngineShape = {{1, 127, 1, 127, 1, 127, 1}, {0, 0, 0}, 0};
const Shape kLoopShape = {{1, 0, 3, 110, 10, 90, 4}, {0, 0, 0}, 0};
const Shape kScrapeShape = {{1, 0, 2, 120, 10, 100, 4}, {0, 8, 5}, 0};
const Shape kHitShape = {{1, 0, 1, 127, 16, 50, 10}, {0, 0, 0}, 24};
const Shape kClickShape = {{1, 0, 1, 127, 4, 40, 4}, {0, 0, 0}, 6};
// A line holds its note until a release of 8 frames (13 ticks) ends it
// with its duration.
Shape lineShape(s32 ms) {
    return {{2, 0, 3, 120, 6, 100, 4}, {4, 12, 5}, u32(ms) * kTicksPerSecond / 1000 - 13};
}

s32 lineMs(s32 id) { return id == kCartLineA ? kCartLineAMs : id == kCartLineB ? kCartLineBMs : kCartLineMs; }

CartSoundNote halfSteps(CartSoundBank bank, u32 wave, s32 h) {
    return {bank, wave + 2 * u32(h / 10) + u32(h % 2), h % 10 / 2};
}
}  // namespace

CartSoundNote Cart_SoundWorldNote(s32 id) {
    // A line is heard as it plays: its notes take the whole octave, the
    // lines of neighbouring ids five semitones apart.
    if (id >= kFirstLine && id <= kLastLine) {
        const s32 h = (5 * id) % 24;
        return {kCartBankB, kCartWaveLine + u32(h % 2), h / 2};
    }
    switch (id) {
    case kCartEngineStanding0: return {kCartBankA, kCartWaveEngine, 0};
    case kCartEngineStanding1: return {kCartBankA, kCartWaveEngine, 1};
    case kCartEngineReverse0: return {kCartBankA, kCartWaveEngine, 2};
    case kCartEngineForward0: return {kCartBankA, kCartWaveEngine, 4};
    case 2: return {kCartBankA, kCartWaveAdpcm, 0};
    default: break;
    }
    if (s32 h = indexIn(kHits, id); h >= 0) return halfSteps(kCartBankA, kCartWaveImpact, h);
    if (s32 h = indexIn(kScrapes, id); h >= 0) return halfSteps(kCartBankA, kCartWaveScrape, h);
    if (s32 h = indexIn(kClicks, id); h >= 0) return {kCartBankA, kCartWaveClick, h};
    return {kCartBankA, kCartWaveEngine, 0};
}

double Cart_SoundWorldHz(s32 id, double rate) {
    const CartSoundNote n = Cart_SoundWorldNote(id);
    return Cart_SoundWaveHz(n.bank, n.wave, rate) * std::pow(2.0, n.note / 12.0);
}

s32 Cart_SoundWorldMs(s32 id) {
    if (id >= 100 && id <= 248) return lineMs(id);
    const Kind k = kindOf(id);
    return k == kEngine || k == kLoop || k == kScrape ? -1 : kCartEffectMs;
}

CartBytes Cart_SoundEmitterList(const std::vector<CartSoundEmitter>& emitters) {
    CartRecord b;
    for (const CartSoundEmitter& e : emitters) {
        b.add16(1012), b.add16(0), b.add32(u32(e.category)), b.add16(e.soundId), b.add16(0);
        for (f32 v : e.pos) b.addF32(v);
        for (f32 v : e.vel) b.addF32(v);
        b.addF32(e.volume), b.addF32(e.range);
    }
    return b;
}

int Cart_PutSoundWorld(Cart* cart, const std::array<s32, 12>& emitterLists) {
    int r = 0;
    // Bank-A ids: engines endless and louder, the loops endless, every
    // other id a short effect.
    for (s32 id = 0; id <= 38; id++) {
        const Kind k = kindOf(id);
        const bool engine = k == kEngine;
        const s32 ms = Cart_SoundWorldMs(id);
        const u64 ns = ms < 0 ? kEndless : u64(ms) * 1000000ull;
        r |= Cart_PutData64(cart, GameAddr::gSoundIdDuration + 8 * u32(id), id == 0 ? 0 : ns);
        r |= Cart_PutData32(cart, GameAddr::gSoundIdVolume + 4 * u32(id),
                            u32(id == 0 ? 0 : engine ? kCartEngineVolume : kCartEffectVolume));
        r |= Cart_PutData32(cart, GameAddr::gSoundIdRange + 4 * u32(id),
                            u32(id == 0 ? 0 : engine ? kCartEngineRange : kCartEffectRange));
        if (id < 3) continue;  // ids 1 and 2 keep the driver's test streams
        const Shape& sh = engine ? kEngineShape : k == kLoop ? kLoopShape : k == kScrape ? kScrapeShape
                          : k == kClick ? kClickShape : kHitShape;
        std::vector<u8> s = stream(sh, Cart_SoundWorldNote(id));
        u32 at = kStreams + 0x40 * u32(id - 1);
        r |= Cart_PutData(cart, at, s.data(), u32(s.size()));
        r |= Cart_PutData32(cart, GameAddr::gSoundStreams + 4 * u32(id), at);
    }
    // Bank-B ids 100 to 248: two lines of their own lengths, the rest 1 s;
    // every line the game may ask for (101 to 247) its own stream.
    for (s32 id = 100; id <= 248; id++) {
        r |= Cart_PutData64(cart, GameAddr::gSoundIdDurationB + 8 * u32(id - 100), u64(lineMs(id)) * 1000000ull);
        r |= Cart_PutData32(cart, GameAddr::gSoundIdVolumeB + 4 * u32(id - 100), kCartLineVolume);
        r |= Cart_PutData32(cart, GameAddr::gSoundIdRangeB + 4 * u32(id - 100), 0);
        if (id < kFirstLine || id > kLastLine) continue;
        std::vector<u8> s = stream(lineShape(lineMs(id)), Cart_SoundWorldNote(id));
        if (s.size() > kLineStride) return -1;
        u32 at = kLineStreams + kLineStride * u32(id - kFirstLine);
        r |= Cart_PutData(cart, at, s.data(), u32(s.size()));
        r |= Cart_PutData32(cart, GameAddr::gSoundStreams + 4 * u32(id), at);
    }
    // Priorities by category: the menus and the announcer first, then the
    // player's engine, impacts, scrapes, one-shots, surfaces, computer engines.
    const u8 prio[9] = {10, 9, 8, 3, 5, 6, 7, 4, 4};
    r |= Cart_PutData(cart, GameAddr::gSoundCategoryPriority, prio, 9);
    r |= Cart_PutDataF32(cart, GameAddr::kSoundPitchMax, f32(kCartPitchMax));
    r |= Cart_PutDataF32(cart, GameAddr::kSoundPitchMin, f32(kCartPitchMin));
    r |= Cart_PutDataF32(cart, GameAddr::kEngineFadeTime, 0.5f);
    r |= Cart_PutData32(cart, GameAddr::kEngineStartVolume, 0);
    r |= Cart_PutDataF32(cart, GameAddr::kOwnEngineScale, 0.5f);
    for (u32 k = 0; k < 3; k++) r |= Cart_PutDataF32(cart, GameAddr::kContactSoundVel + 4 * k, 0.0f);
    for (u32 k = 0; k < 4; k++) r |= Cart_PutData32(cart, GameAddr::kWheelVoteStart + 4 * k, 0);
    r |= Cart_PutData32(cart, GameAddr::kTunnelReverbSend, kCartTunnelSend);
    for (u32 t = 0; t < 12; t++) r |= Cart_PutData32(cart, GameAddr::gEmitterTable + 4 * t, u32(emitterLists[t]));
    const s32 engines[2][3] = {{kCartEngineReverse0, kCartEngineStanding0, kCartEngineForward0},
                               {kCartEngineReverse1, kCartEngineStanding1, kCartEngineForward1}};
    for (u32 e = 0; e < 2; e++)
        for (u32 k = 0; k < 3; k++)
            r |= Cart_PutData32(cart, GameAddr::gEngineSfxTable + 12 * e + 4 * k, u32(engines[e][k]));
    return r ? -1 : 0;
}
