// Host functions the game's code and the renderer call where the PC edition
// changes a decision.
#pragma once
#include "types.h"

struct Vec3f;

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
// ---- Doubled field: host tables the race rules read (stand-in definitions
// in port/src/standins.cpp until the doubled field lands) ----
// The car id held by each race slot.
extern s32 gFieldCarIds[24];
// Per race slot: the car's position at the end of its last progress update.
extern Vec3f gFieldLastPos[24];
// Race slots 12 to 24 of the track-8 bookkeeping words (slots 0-11 at 0x80095850).
extern s32 gFieldD_80095850[13];
