// The car record, its control record and the stats resource a car is built
// from. Every layout here is the console's (cars live in the game heap and
// the stats are a file format of the cart).
#pragma once
#include <cstddef>

#include "game/core/objlist.h"
#include "game/vehicle/rigidbody.h"
#include "gptr.h"
#include "src/heap/heap.h"
#include "types.h"

// Written by the driver step, read by the physics. handbrake and reverse are
// also read together as one 16-bit word.
struct CarInput {
    u8 accelerate;  // 0
    u8 brake;       // 1
    u8 handbrake;   // 2
    u8 reverse;     // 3
    s16 steer;      // 4 about +-61 is full lock
    u8 read;        // 6 the pad was read into it this frame
    u8 pad7;
};
static_assert(sizeof(CarInput) == 8 && offsetof(CarInput, steer) == 4 &&
              offsetof(CarInput, read) == 6);

// One of the ten damage zones.
struct CarPart {
    s32 word0;      // 0x00
    s32 armour;     // 0x04 divisor of damage taken
    s32 strength;   // 0x08
    s32 hitPoints;  // 0x0C
    s32 broken;     // 0x10
};
static_assert(sizeof(CarPart) == 20);

// Engine and gearbox (stats offset 32). The car's own copy holds the fitted
// curve coefficients in the three torque fields and the constant.
struct Spline {
    s32 soundIndex;      // 0  engine sound index
    s32 maxRpm;          // 4
    s32 idleRpm;         // 8
    f32 torque0;         // 12 k4 once fitted
    f32 peakTorque;      // 16 k3 once fitted
    f32 peakRpm;         // 20 k2 once fitted
    f32 k0;              // 24
    s32 gearCount;       // 28 reverse included
    f32 ratios[6];       // 32 index = gear
    f32 finalDrive;      // 56
    s32 speedPoints;     // 60
    f32 speedMph[6];     // 64
};
static_assert(sizeof(Spline) == 88 && offsetof(Spline, gearCount) == 28 &&
              offsetof(Spline, finalDrive) == 56 && offsetof(Spline, speedMph) == 64);

// The stats resource of one car type (688 bytes).
struct CarStats {
    s32 word0;                 // 0
    s32 type;                  // 4
    s32 health;                // 8
    f32 handling[5];           // 12 grip scale, brake, coast drag, surface response, wheel turn
    Spline engine;             // 32
    RigidBodyParams physical;  // 120
    Vec3f lightPoints1[2];     // 296
    Vec3f lightCorners12[4];   // 320
    Vec3f lightPoints3[2];     // 368
    Vec3f lightCorners3[8];    // 392
    CarPart parts[10];         // 488
};
static_assert(sizeof(CarStats) == 688 && offsetof(CarStats, engine) == 32 &&
              offsetof(CarStats, physical) == 120 && offsetof(CarStats, lightPoints1) == 296 &&
              offsetof(CarStats, lightCorners3) == 392 && offsetof(CarStats, parts) == 488);

struct PlayerSlot;
struct CarShadow;
struct SkidTrail;
struct CarLight;

struct Car {
    ObjHeader header;               // 0x000 type 3
    u8 pad008[4];
    u8 inPlay;                      // 0x00C
    u8 wrecked;                     // 0x00D
    u8 wreckPending;                // 0x00E
    u8 pad00F;
    s32 health;                     // 0x010
    s32 counterA;                   // 0x014
    s32 score;                      // 0x018
    s32 counterB;                   // 0x01C
    s32 counterC;                   // 0x020
    s32 counterD;                   // 0x024
    s32 seg;                        // 0x028 current path node
    GamePtr<CarInput> input;        // 0x02C
    s32 computer;                   // 0x030 1 computer, 0 human
    s32 id;                         // 0x034 car type, also the driver id
    GamePtr<void> driver;           // 0x038 computer driver's controller
    GamePtr<PlayerSlot> slot;       // 0x03C
    u8 raceByte;                    // 0x040
    u8 pad041[3];
    s32 raceWord;                   // 0x044
    GamePtr<void> mapMarker;        // 0x048
    u8 pad04C[4];
    u64 cutoffTime;                 // 0x050 race-clock ns
    s32 dir;                        // 0x058 +1 or -1 along the path
    s32 checkpointsPassed;          // 0x05C checkpoint lines counted
    u64 raceTime;                   // 0x060
    u64 laps[3];                    // 0x068
    u64 bestTime;                   // 0x080
    s32 lapsDone;                   // 0x088
    s32 crossings;                  // 0x08C forward minus backward crossings of the line set
    s32 wreckWord;                  // 0x090
    f32 wreckTime;                  // 0x094
    u8 bodyInst[40];                // 0x098 ModelInst of the body
    u8 wheelInst[4][40];            // 0x0C0 ModelInst of each wheel
    u8 pad160[24];
    u8 secondModel[24];             // 0x178 Model
    GamePtr<void> bodyModel;        // 0x190
    Spline engine;                  // 0x194
    RigidBody rb;                   // 0x1EC
    f32 tippedTime;                 // 0xA64
    CarPart parts[10];              // 0xA68
    u8 partDamaged[12];             // 0xB30
    // Display-list handles of the brake, running and head lights, then
    // their three vertex blocks.
    HeapBlock lights[6];            // 0xB3C
    GamePtr<CarShadow> shadow;      // 0xB6C
    GamePtr<SkidTrail> skids[4];    // 0xB70
    GamePtr<CarLight> headlight;    // 0xB80
    f32 gripScale;                  // 0xB84
    f32 brakeStrength;              // 0xB88
    f32 coastDrag;                  // 0xB8C
    f32 surfaceResponse;            // 0xB90
    f32 surfaceResponseInv;         // 0xB94
    f32 surfaceBlend;               // 0xB98
    f32 wheelTurnRate;              // 0xB9C
    s32 faceUnder;                  // 0xBA0 -1 not looked up this tick, -2 none
    s32 shownGear;                  // 0xBA4
    f32 soundRpm;                   // 0xBA8
    u8 kinematic;                   // 0xBAC
    u8 padBAD[3];
    Vec3f target;                   // 0xBB0
    s32 targetNode;                 // 0xBBC
    f32 lateralFraction;            // 0xBC0
    f32 speedFraction;              // 0xBC4
    f32 speedFractionLimit;         // 0xBC8
    f32 speedRamp;                  // 0xBCC
    u32 contactMask;                // 0xBD0
    f32 startBoost;                 // 0xBD4
    f32 startTime;                  // 0xBD8
    s32 startState;                 // 0xBDC
    u8 cheats[4];                   // 0xBE0 switch n in byte n-1; read through Car_Cheat
    u8 weather;                     // 0xBE4
    u8 righting;                    // 0xBE5
    u8 padBE6[2];
    f32 handbrakeTimer;             // 0xBE8
    CarStats stats;                 // 0xBEC
    u8 padE9C[4];
};
static_assert(sizeof(Car) == 3744);
static_assert(offsetof(Car, health) == 0x10 && offsetof(Car, score) == 0x18 &&
              offsetof(Car, counterC) == 0x20 && offsetof(Car, seg) == 0x28 &&
              offsetof(Car, input) == 0x2C && offsetof(Car, computer) == 0x30 &&
              offsetof(Car, id) == 0x34 && offsetof(Car, driver) == 0x38 && offsetof(Car, slot) == 0x3C &&
              offsetof(Car, raceByte) == 0x40 && offsetof(Car, raceWord) == 0x44 &&
              offsetof(Car, mapMarker) == 0x48 && offsetof(Car, cutoffTime) == 0x50 &&
              offsetof(Car, dir) == 0x58 && offsetof(Car, checkpointsPassed) == 0x5C &&
              offsetof(Car, raceTime) == 0x60 && offsetof(Car, laps) == 0x68 &&
              offsetof(Car, bestTime) == 0x80 && offsetof(Car, lapsDone) == 0x88 &&
              offsetof(Car, crossings) == 0x8C && offsetof(Car, wreckWord) == 0x90);
static_assert(offsetof(Car, bodyInst) == 0x98 && offsetof(Car, secondModel) == 0x178 &&
              offsetof(Car, bodyModel) == 0x190 && offsetof(Car, engine) == 0x194 &&
              offsetof(Car, rb) == 0x1EC && offsetof(Car, rb.body.prev.pos) == 0x218 &&
              offsetof(Car, rb.body.prev.vel) == 0x224 && offsetof(Car, rb.body.prev.rot) == 0x23C &&
              offsetof(Car, rb.body.state.pos) == 0x290 && offsetof(Car, rb.body.state.vel) == 0x29C &&
              offsetof(Car, rb.body.state.angvel) == 0x2A8 && offsetof(Car, rb.body.state.rot) == 0x2B4 &&
              offsetof(Car, rb.body.coef) == 0x308 && offsetof(Car, rb.wheels) == 0x364 &&
              offsetof(Car, rb.steerAngle) == 0xA5C && offsetof(Car, rb.airborneTime) == 0xA60);
static_assert(offsetof(Car, tippedTime) == 0xA64 && offsetof(Car, parts) == 0xA68 &&
              offsetof(Car, partDamaged) == 0xB30 && offsetof(Car, lights) == 0xB3C &&
              offsetof(Car, lights[1]) == 0xB44 && offsetof(Car, lights[2]) == 0xB4C &&
              offsetof(Car, shadow) == 0xB6C && offsetof(Car, skids) == 0xB70 &&
              offsetof(Car, headlight) == 0xB80 && offsetof(Car, faceUnder) == 0xBA0 &&
              offsetof(Car, soundRpm) == 0xBA8 && offsetof(Car, target) == 0xBB0 &&
              offsetof(Car, weather) == 0xBE4 && offsetof(Car, handbrakeTimer) == 0xBE8 &&
              offsetof(Car, stats) == 0xBEC);

// The four cheat switches a human car copies from its player's cheat record
// at creation, named for their one effect. Switch n lives in byte n-1 of
// Car::cheats; every reader goes through Car_Cheat so no rule can test the
// wrong byte.
enum CarCheat : s32 {
    kCheatNoDamage = 0,     // switch 1: damage is shown but no health or zone hit points are lost
    kCheatNoCutoff = 1,     // switch 2: the cut-off never makes the car late
    kCheatFullArmour = 2,   // switch 3: every zone counts as strength and armour 100
    kCheatSoftSprings = 3,  // switch 4: soft suspension set into the stats at creation
};
inline bool Car_Cheat(const Car* car, CarCheat sw) { return car->cheats[sw] != 0; }
