// Host functions the game's code and the renderer call where the PC edition
// changes a decision.
#pragma once
#include "types.h"

#include "src/libc/vec3f.h"

// The developer start: with GMOR_BOOT set, writes the race set-up it names
// and requests its race or screen mode; nothing when unset. Called once by
// the game's boot before its main loop.
void Port_DevBoot(void);

// Pedal factors (0 to 1) of a car's tyre forces: 1.0 for a computer car and
// for a car without a pad; else the player's analogue throttle (the brake
// pedal when reversing) or brake.
struct Car;
f32 Port_CarDrive(Car* car, s32 reverse);
f32 Port_CarBrake(Car* car);

// 1 when there is a game record and its scene draws the 3D world, else 0.
int Port_GameDrawsWorld(void);

// The eye a view's camera uses: with the free camera, the eye turned about
// the look-at point by the player's right stick; otherwise the eye as given.
// Called on the game's main thread with game pointers.
void Port_FreeCamEye(s32 player, const Vec3f* eye, const Vec3f* at, Vec3f* out);

// The doubled field: races of up to 24 cars where the console had 12. Race
// slots 12 to 23 keep their per-slot values in host arrays; these hooks are
// where the game's code reaches them.
struct Car;
struct SoundWorld;
// 1 when the GMOR_SKIP_INTROS setting asks the logo screens to end at once.
s32 Port_SkipIntros(void);
// Computer cars to add to the n loaded so far (0 unless the field is doubled).
s32 Port_FieldExtraCars(s32 n);
// The car type a computer car is given in place of `type`.
s32 Port_FieldCarType(s32 type);
// Records the car type of a race slot.
void Port_Field0SetCarType(s32 slot, s32 type);
// The race slot of `car`: its index 12 to 23 in the race's cars when it
// stands there, otherwise `slot`.
s32 Port_Field0CarSlot(Car* car, s32 slot);
// The wreck-order word of a race slot.
s32* Port_Field0WreckPlace(s32 slot);
// 1 when the running race has more than 12 cars.
s32 Port_Field0Doubled(void);
// Loads the driver profiles of race slots 12 and up.
void Port_FieldLoadDrivers(void);
// Shows the 0-based finishing place on the finish screen.
void Port_FieldShowPlace(s32 place);
// Removes the two engine sound objects of a race slot.
void Port_FieldSfxStopPair(SoundWorld* world, s32 slot);
// 1 when the announcer counts the cars left (fewer than 12).
s32 Port_FieldAnnounceCarsLeft(s32 left);

// Host arrays of the doubled field. The game's per-slot arrays hold race
// slots 0 to 11 in game memory; entry slot - 12 here stands for slot `slot`
// (12 to 24), read and written by the race rules directly.
enum : s32 { kFieldSlots = 24, kFieldHostSlots = 13, kConsoleFieldSlots = 12 };
// A car's engine sound state.
struct FieldEngineSfx {
    s32 current;    // 0x00 request id of the engine loop now sounding, 0 = none
    s32 fading;     // 0x04 request id of the loop fading out, 0 = none
    s32 direction;  // 0x08 -1, 0, +1; 2 = silenced
    u8 pending;     // 0x0C a change of direction waits for its loop
    u8 pad0D[3];
};
static_assert(sizeof(FieldEngineSfx) == 16);
extern s32 gFieldCarIds[kFieldSlots];
extern Vec3f gFieldLastPos[kFieldSlots];
extern s32 gFieldD_80095D04[kFieldHostSlots];
extern s32 gFieldD_80095D34[kFieldHostSlots];
extern s32 gFieldD_80095D64[kFieldHostSlots];
// The round scores and the times hold fewer slots in game memory (8 and 11,
// since the next table follows), so their host halves start at slots 8 and 11.
enum : s32 { kFieldRoundHostSlots = 17, kFieldTimesHostSlots = 14 };
extern s32 gFieldD_80095D94[kFieldRoundHostSlots][3];
extern s32 gFieldD_80095DF4[kFieldHostSlots];
extern u64 gFieldD_80095E28[kFieldTimesHostSlots][5];
extern s32 gFieldD_80095CD4[kFieldHostSlots];
extern s32 gFieldD_80126188[kFieldHostSlots];
extern s32 gFieldD_80095850[kFieldHostSlots];
extern FieldEngineSfx gFieldEngineSfx[kFieldSlots];

// Tests: the generator behind Port_FieldCarType starts again from `seed`
// (otherwise it is seeded from the clock at its first use).
void Port_FieldSeed(u64 seed);
// The place text "%d%s" of a 0-based place: 1ST, 2ND, 3RD, 4TH, 11TH ...
// into out (at least 16 bytes).
void Port_FieldPlaceText(s32 place, char* out);
