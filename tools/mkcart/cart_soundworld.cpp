#include "tools/mkcart/cart_soundworld.h"

#include <cstring>
#include <vector>

#include "gmor_addr.h"
#include "tools/mkcart/cart_sound.h"
#include "tools/mkcart/dataseg.h"

namespace {
constexpr u32 kStreams = 0x800AA000u;  // the effect streams, 0x40 bytes an id from id 1
constexpr u32 kLineStreams = 0x800AAA00u;
constexpr u32 kSharedLineStream = 0x800AAA80u;  // after the two lines'
constexpr u64 kEndless = ~0ull;
constexpr u32 kHold = 0x7FFF;  // a note length that holds the stream

bool isEngine(s32 id) {
    return id == kCartEngineReverse0 || id == kCartEngineStanding0 || id == kCartEngineForward0 ||
           id == kCartEngineReverse1 || id == kCartEngineStanding1 || id == kCartEngineForward1;
}

// Envelope at full level, the raw wave, one note of `ticks` (or held), end.
std::vector<u8> stream(s32 note, u32 ticks) {
    std::vector<u8> s = {Cart_SoundOpcode(GameAddr::Seq_ReadEnvelope), 1, 127, 1, 127, 1, 127, 1,
                         Cart_SoundOpcode(GameAddr::Seq_CmdSetWave), 0, u8(note)};
    if (ticks < 0x80) {
        s.push_back(u8(ticks));
    } else {
        s.push_back(u8(0x80 | ticks >> 8));
        s.push_back(u8(ticks));
    }
    s.push_back(kCartSoundEndOpcode);
    return s;
}
}  // namespace

s32 Cart_SoundWorldNote(s32 id) {
    switch (id) {
    case kCartEngineReverse0: return 3;
    case kCartEngineStanding0: return 0;
    case kCartEngineForward0: return 7;
    case kCartEngineReverse1: return 5;
    case kCartEngineStanding1: return 2;
    case kCartEngineForward1: return 10;
    case kCartLineA: return 12;
    case kCartLineB: return 19;
    default: return 14 + id % 10;
    }
}

int Cart_PutSoundWorld(Cart* cart) {
    int r = 0;
    // Bank-A ids: engines endless and louder, every other id a short effect.
    for (s32 id = 0; id <= 38; id++) {
        bool engine = isEngine(id);
        u64 ns = engine ? kEndless : u64(kCartEffectMs) * 1000000ull;
        r |= Cart_PutData64(cart, GameAddr::gSoundIdDuration + 8 * u32(id), id == 0 ? 0 : ns);
        r |= Cart_PutData32(cart, GameAddr::gSoundIdVolume + 4 * u32(id),
                            u32(id == 0 ? 0 : engine ? kCartEngineVolume : kCartEffectVolume));
        r |= Cart_PutData32(cart, GameAddr::gSoundIdRange + 4 * u32(id),
                            u32(id == 0 ? 0 : engine ? kCartEngineRange : kCartEffectRange));
        if (id < 3) continue;  // ids 1 and 2 keep the driver's test streams
        std::vector<u8> s = stream(Cart_SoundWorldNote(id), engine ? kHold : 48);
        u32 at = kStreams + 0x40 * u32(id - 1);
        r |= Cart_PutData(cart, at, s.data(), u32(s.size()));
        r |= Cart_PutData32(cart, GameAddr::gSoundStreams + 4 * u32(id), at);
    }
    // Bank-B ids 100 to 248: two lines of their own lengths, the rest 1 s.
    for (s32 id = 100; id <= 248; id++) {
        u32 ms = id == kCartLineA ? kCartLineAMs : id == kCartLineB ? kCartLineBMs : 1000;
        r |= Cart_PutData64(cart, GameAddr::gSoundIdDurationB + 8 * u32(id - 100), u64(ms) * 1000000ull);
        r |= Cart_PutData32(cart, GameAddr::gSoundIdVolumeB + 4 * u32(id - 100), kCartLineVolume);
        r |= Cart_PutData32(cart, GameAddr::gSoundIdRangeB + 4 * u32(id - 100), 0);
    }
    for (s32 id : {s32(kCartLineA), s32(kCartLineB)}) {
        std::vector<u8> s = stream(Cart_SoundWorldNote(id), 96);
        u32 at = kLineStreams + 0x40 * u32(id - kCartLineA);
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
    // No ambient emitters; music only for track 0 (the driver's music resource).
    for (u32 t = 0; t < 12; t++) {
        r |= Cart_PutData32(cart, GameAddr::gEmitterTable + 4 * t, 0);
        if (t) r |= Cart_PutData32(cart, GameAddr::gMusicTable + 4 * t, 0);
    }
    const s32 engines[2][3] = {{kCartEngineReverse0, kCartEngineStanding0, kCartEngineForward0},
                               {kCartEngineReverse1, kCartEngineStanding1, kCartEngineForward1}};
    for (u32 e = 0; e < 2; e++)
        for (u32 k = 0; k < 3; k++) r |= Cart_PutData32(cart, GameAddr::gEngineSfxTable + 12 * e + 4 * k, u32(engines[e][k]));
    return r ? -1 : 0;
}

int Cart_PutSoundWorldLines(Cart* cart) {
    // One line of 1 s (the bank-B ids' duration), shared by every id without
    // its own stream.
    std::vector<u8> s = stream(Cart_SoundWorldNote(0), 48);
    int r = Cart_PutData(cart, kSharedLineStream, s.data(), u32(s.size()));
    for (s32 id = 100; id < 248; id++)
        if (id != kCartLineA && id != kCartLineB) r |= Cart_PutData32(cart, GameAddr::gSoundStreams + 4 * u32(id), kSharedLineStream);
    return r ? -1 : 0;
}
