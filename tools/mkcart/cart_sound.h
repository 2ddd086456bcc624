// The synthetic cart's sound: three banks (each with a raw looping wave and
// an ADPCM wave with its loop and book), the sequencer's command table, the
// per-sound-id stream and priority tables with two effect streams, a music
// resource (type 13) whose sequence is music-table entry 0, and the
// synthesizer's and sequencer's constants, pan and time tables and a reverb
// set that fits the audio heap. Everything in the console's byte order at
// the places the game reads it from.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "types.h"

// What the synthetic sound holds, for tests that check what they hear.
enum : u32 {
    kCartSoundRawPeriod = 50,    // samples per period of every bank's raw wave (wave 0)
    kCartSoundAdpcmPeriod = 40,  // samples per period of every bank's ADPCM wave (wave 1)
    kCartSoundMusicRes = 900,    // the music resource's id (music-table entry 0)
    kCartSoundMusicRom = 0xE00000u,  // where its sequence lies in the cart
    kCartSoundEndOpcode = 0xA9,  // the command byte whose table entry names no handler
    kCartSoundEffectStreams = 0x800AA000u,  // effect streams of ids 1 and 2 (data segment)
};

// Onsets of the music's notes in ticks from its start, and which wave each plays.
struct CartSoundOnset {
    u32 tick;
    u32 wave;
    u32 length;  // ticks the note is held
};
std::vector<CartSoundOnset> Cart_SoundMusicOnsets(void);
// The music sequence's bytes as they lie in the cart (a header, two tracks).
std::vector<u8> Cart_SoundMusic(void);
// The opcode byte of a command-table handler, by its game address.
u8 Cart_SoundOpcode(u32 handlerAddr);

// Writes all of it, including a one-row resource table naming the music
// resource. 0, or -1 when something does not fit.
int Cart_PutSound(Cart* cart);
