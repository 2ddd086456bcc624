// The synthetic cart's sound world: per-sound-id durations, volumes and
// ranges of both banks, the category priorities, pitch bounds, cross-fade
// time, start volume, own-engine factor, contact velocity, wheel votes,
// tunnel send, the per-track emitter and music tables, the engine table
// (two entries of looping raw sines), and the effect streams of every bank-A
// id from 3 and of two announcer lines.
#pragma once
#include "tools/mkcart/cart.h"
#include "types.h"

// What the synthetic sound world holds, for tests that check what they hear.
enum : s32 {
    kCartEngineReverse0 = 24, kCartEngineStanding0 = 25, kCartEngineForward0 = 26,
    kCartEngineReverse1 = 32, kCartEngineStanding1 = 33, kCartEngineForward1 = 34,
    kCartEngineVolume = 200,       // table volume of the engine ids
    kCartEngineRange = 400,        // their audible radius
    kCartEffectVolume = 120,       // every other bank-A id
    kCartEffectRange = 200,
    kCartEffectMs = 400,           // their duration
    kCartLineA = 150, kCartLineB = 151,  // two announcer lines
    kCartLineAMs = 600, kCartLineBMs = 900,
    kCartLineVolume = 100,
    kCartTunnelSend = 40,
    kCartPitchMax = 7, kCartPitchMin = -5,
};
// The note (semitones above the raw wave's own pitch) an id's stream plays.
s32 Cart_SoundWorldNote(s32 id);
// Writes all of it; Cart_PutSound must have been called. 0, or -1 when
// something does not fit.
int Cart_PutSoundWorld(Cart* cart);
// For a cart that plays the whole game: every bank-B id (100 to 247) but the
// two lines shares one line of its own, so each line the game asks for
// sounds. After Cart_PutSoundWorld; 0, or -1.
int Cart_PutSoundWorldLines(Cart* cart);
