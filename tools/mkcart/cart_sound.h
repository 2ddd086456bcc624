// The synthetic cart's sound: three banks of looping sines (bank A the
// effects', bank B the announcer's, the music bank the instruments'), the
// sequencer's command table, the per-sound-id stream and priority tables with
// the driver's two test effects, the music resources (type 13) of every track,
// the title's attract race and the menus with the music table that names the
// tracks', and the synthesizer's and sequencer's constants, pan and time
// tables and a reverb set that fits the audio heap. Everything in the
// console's byte order at the places the game reads it from.
//
// Each kind of sound has a band of its own, so that a capture can tell them
// apart by frequency: the music's instruments 110-300 Hz, the engines
// 330-830 Hz, impacts and the wreck's and the weather's one-shots
// 1.1-1.6 kHz, scrapes and wheel surfaces 1.8-2.7 kHz, menu clicks
// 2.8-3.3 kHz, the announcer's lines 3.7-7.2 kHz (tools/mkcart/cart_soundworld.h
// gives each id its note). Every note of every stream lies below the
// sequencer's pitch limit (a ratio of 2: 12 semitones over the wave's own
// pitch), a sound heard through a listener's with the sound world's highest
// pitch offset added. The generated music (every resource but 900) is three
// tracks written with the sequencer's commands as a composer's converter
// would: loops, fixed lengths, velocities, envelopes, glides, vibratos, a
// trill, a tie, pitch and volume sub-sequences, pans, an auto-pan and a
// note map.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "types.h"

// What the synthetic sound holds, for tests that check what they hear.
enum : u32 {
    kCartSoundRawPeriod = 50,    // samples per period of bank A's raw wave 0 (the engines')
    kCartSoundAdpcmPeriod = 40,  // samples per period of bank A's ADPCM wave 1
    kCartSoundMusicRes = 900,    // the music resource of track 0; track t's is 900 + t
    kCartSoundMusicRom = 0xD00000u,  // where its sequence lies in the cart (before the asset archive); the others follow
    // The command byte whose table entry names no handler: the sequencer's
    // tests end their streams with it. No stream of the cart uses it.
    kCartSoundEndOpcode = 0xA9,
    kCartSoundEffectStreams = 0x800AA000u,  // effect streams of ids 1 and 2 (data segment)
};

// The banks, and the waves each holds (indices of its wave table).
enum CartSoundBank : u32 { kCartBankA, kCartBankB, kCartBankMusic };
enum : u32 {
    kCartWaveEngine = 0,   // bank A: raw, the engines (and test effect 1)
    kCartWaveAdpcm = 1,    // bank A: ADPCM (test effect 2)
    // Bank A's impact and scrape bands: four raw waves each, two sines five
    // semitones apart, each also half a semitone higher by its fine tune.
    kCartWaveImpact = 2,
    kCartWaveScrape = 6,
    kCartWaveClick = 10,   // bank A: raw, menu clicks
    kCartWaveLine = 0,     // bank B: raw, the announcer's lines, and ADPCM (1)
                           // half a semitone higher
    kCartWaveBass = 0,     // music bank: raw
    kCartWaveLead = 1,     // music bank: ADPCM
};
// A wave: a looping sine of `period` samples at the bank's key 48 (no
// transposition) and `fine` hundredths of a semitone of fine tune.
struct CartSoundWave {
    u32 period;
    bool adpcm;
    s8 fine;
};
const std::vector<CartSoundWave>& Cart_SoundWaves(CartSoundBank bank);
// The tone of a bank's wave at unity pitch when the output runs at `rate`
// samples a second (its fine tune included).
double Cart_SoundWaveHz(CartSoundBank bank, u32 wave, double rate);

// Onsets of resource 900's notes in ticks from its start, and which music
// bank wave each plays.
struct CartSoundOnset {
    u32 tick;
    u32 wave;
    u32 length;  // ticks the note is held
};
std::vector<CartSoundOnset> Cart_SoundMusicOnsets(void);
// Resource 900's sequence as it lies in the cart (a header, two tracks that
// rest between their notes and loop together).
std::vector<u8> Cart_SoundMusic(void);
// Any music resource's sequence (900 + track, the attract's 30110, the
// menus' 30112); empty for an id that names none.
std::vector<u8> Cart_SoundMusicOf(s32 res);
// The note of the bass (music bank wave kCartWaveBass) that a music
// resource's bass line dwells on: each resource its own, so that a capture
// tells which plays.
s32 Cart_SoundMusicRoot(s32 res);
// The note (semitones over the lead wave, kCartWaveLead) a generated
// theme's chime plays on the far left (pan 0) and nothing else of the music
// plays; -1 for any other id.
s32 Cart_SoundMusicChime(s32 res);
// The notes (over the lead wave) of a generated theme's lead, in its order;
// empty for any other id.
std::vector<s32> Cart_SoundMusicLead(s32 res);
// The tracks of a generated theme: the bass, the lead and the chime.
enum : u32 { kCartSoundThemeTracks = 3 };
// A generated theme's tempo (every music resource's but 900's), in beats of
// 48 ticks a minute; a pass of it lasts kCartSoundThemePass ticks. 0 for
// any other id.
enum : u32 { kCartSoundThemePass = 768 };
s32 Cart_SoundMusicTempo(s32 res);
// Every music resource's row of the resource table, in blob order: a cart
// whose front end writes the table puts them last (resource 900's, last of
// all, ends the blob).
std::vector<CartResource> Cart_SoundMusicRows(void);
// The opcode byte of a command-table handler, by its game address.
u8 Cart_SoundOpcode(u32 handlerAddr);

// Writes all of it, including a resource table of the music rows alone.
// 0, or -1 when something does not fit.
int Cart_PutSound(Cart* cart);
