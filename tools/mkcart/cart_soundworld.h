// The synthetic cart's sound world: per-sound-id durations, volumes, ranges
// and streams of both banks, the category priorities, pitch bounds,
// cross-fade time, start volume, own-engine factor, contact velocity, wheel
// votes, tunnel send, the per-track emitter table and the engine table (two
// entries of looping sines).
//
// Every sound id has its own note in its kind's band (cart_sound.h): the
// impacts, the wreck's and the thunder's one-shots half a semitone apart on
// bank A's impact waves, the scrapes and wheel surfaces likewise on its
// scrape waves, the menu clicks on its click wave, every announcer line on
// bank B's. The engines' loops take the four ids no table of the game's code
// plays as anything else (3, 24, 25, 32), and their notes leave room under
// the pitch limit for the highest pitch offset.
#pragma once
#include <array>
#include <vector>

#include "tools/mkcart/cart_bytes.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_sound.h"
#include "types.h"

// What the synthetic sound world holds, for tests that check what they hear.
enum : s32 {
    // Engine entry 0 idles on 25, entry 1 on its own 3; both reverse on 24
    // and drive on 32.
    kCartEngineReverse0 = 24, kCartEngineStanding0 = 25, kCartEngineForward0 = 32,
    kCartEngineReverse1 = 24, kCartEngineStanding1 = 3, kCartEngineForward1 = 32,
    kCartEngineVolume = 72,        // table volume of the engine ids
    kCartEngineRange = 400,        // their audible radius
    kCartEffectVolume = 110,       // every other bank-A id
    kCartEffectRange = 200,
    kCartEffectMs = 400,           // the duration of an impact, a one-shot, a click
    kCartLineA = 150, kCartLineB = 151,  // two announcer lines of their own lengths
    kCartLineAMs = 600, kCartLineBMs = 900,
    kCartLineMs = 1000,            // every other line
    kCartLineVolume = 64,
    kCartTunnelSend = 40,
    kCartPitchMax = 7, kCartPitchMin = -5,
};
// Where an id's stream plays: its bank, the wave and the note (semitones
// over the wave's own pitch). Ids without a stream give bank A, wave 0, note 0.
struct CartSoundNote {
    CartSoundBank bank;
    u32 wave;
    s32 note;
};
CartSoundNote Cart_SoundWorldNote(s32 id);
// The tone an id's stream plays at pitch offset 0, the output at `rate`.
double Cart_SoundWorldHz(s32 id, double rate);
// The id's duration in the table: ms, or -1 for an endless sound (the
// engines, the scrapes and the wheel surfaces, which their owners withdraw).
s32 Cart_SoundWorldMs(s32 id);
// One ambient emitter of a track's emitter list (a resource of type 1012):
// a sound of bank A standing at a place, at its id's table volume and range
// times the factors.
struct CartSoundEmitter {
    s32 category;
    u16 soundId;
    f32 pos[3];
    f32 vel[3] = {0, 0, 0};
    f32 volume = 1.0f;
    f32 range = 1.0f;
};
// The list's bytes: a 44-byte record an emitter, big-endian.
CartBytes Cart_SoundEmitterList(const std::vector<CartSoundEmitter>& emitters);
// Writes all of it, track t's emitter list the resource emitterLists[t]
// (0: none); Cart_PutSound must have been called. 0, or -1 when something
// does not fit.
int Cart_PutSoundWorld(Cart* cart, const std::array<s32, 12>& emitterLists = {});
