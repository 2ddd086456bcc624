// One contact of a car's chassis: where it touches a track face or another
// car, the surfaces' velocities there, friction and restitution. Track
// contacts come from the physics tick's pool and are linked into the chassis
// body's contact list; a car-pair contact lives on the stack of the pass that
// finds it.
#pragma once
#include <cstddef>

#include "gptr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Contact {
    f32 restitution;            // 0x00 e
    f32 friction;               // 0x04 mu, the one the solver uses
    f32 friction2;              // 0x08 filled alike, not read by the solver
    s32 surface;                // 0x0C surface type of a track contact
    Vec3f n;                    // 0x10 unit normal, toward the body solved
    f32 push;                   // 0x1C car pairs: how far each car moves along n
    Vec3f vel;                  // 0x20 velocity of the body's point at the contact
    Vec3f pos;                  // 0x2C arm: contact point relative to the body's centre
    f32 kA;                     // 0x38 effective-mass term of the body
    Vec3f otherVel;             // 0x3C velocity of the other surface (zero for the track)
    Vec3f otherArm;             // 0x48 arm of the other body (car pairs)
    f32 kB;                     // 0x54 effective-mass term of the other body (0 for the track)
    GamePtr<Contact> prev;      // 0x58 the body's contact list
    GamePtr<Contact> next;      // 0x5C
};
static_assert(sizeof(Contact) == 0x60 && offsetof(Contact, n) == 0x10 && offsetof(Contact, pos) == 0x2C &&
              offsetof(Contact, kB) == 0x54 && offsetof(Contact, next) == 0x5C);

// The physics tick's contact pool, shared by every car of one tick.
inline constexpr s32 kContactPoolSize = 50;

struct Body;
struct Car;

// Velocity changes of one contact for one body.
struct ContactImpulse {
    Vec3f linear;
    Vec3f angular;
};

GMOR_DECLARE_GLOBAL(Vec3f[2], kContactSumStart);  // linear, then angular
GMOR_DECLARE_GLOBAL(f64, kTiltUpThreshold);

// Appends a copy of c to the pool and to the body's list, with kA from the
// body's current inertia; dropped once the pool holds kContactPoolSize.
void Physics_AddContact(Contact* pool, s32* count, const Contact* c, Body* body);
void Body_LinkContact(Body* body, Contact* c);
// |r x n| term of the effective mass, c computed in place over w.
f32 Contact_EffectiveMass(const Body* body, const Vec3f* r, const Vec3f* n);
void Contact_ComputeImpulse(ContactImpulse* out, Car* car, const Contact* c);
// 1 when applying delta would not lower the body's kinetic energy (and for
// a body without any).
s32 Body_EnergyRatioExceeds(const Body* body, const ContactImpulse* delta);
// Resolves the body's contact list (track contacts of one tick).
void Car_ApplyContactImpulses(Car* car, Body* body);
// Resolves one car-pair contact for both cars; c is mirrored for b in place.
void Car_ApplyCollisionImpulse(Car* a, Car* b, Contact* c);
