// The four wheels of a car: the ground probe under each wheel once per
// collision pass, the tyre forces with gravity and the suspension forces in
// every substep of the motion step, and the skid state the tyres leave for
// skid marks, dust and tyre sounds.
#pragma once
#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Body;
struct Car;
struct Wheel;

GMOR_DECLARE_GLOBAL(f32, gPhysicsDt);
GMOR_DECLARE_GLOBAL(f32[4], kSuspensionForwardOffsets);
GMOR_DECLARE_GLOBAL(f64[13], kWheelTorqueConsts);  // W0 .. W12
GMOR_DECLARE_GLOBAL(f64, kPullDownMinNormalY);
GMOR_DECLARE_GLOBAL(f64, kPullDownRate);

void Car_UpdateWheels(Car* car);
void Wheel_ProbeGround(Car* car, Wheel* wheel);
void Car_ApplyWheelForces(Car* car, Vec3f* force, Vec3f* torque, f32* spinTorques);
Vec3f Wheel_ComputeTireForce(Car* car, Wheel* wheel, f32 load, const Vec3f* r, f32* spinTorque, s32 index);
void Car_ApplySuspensionForces(Car* car, Vec3f* force, Vec3f* torque, f32 h);
f32 Spring_Force(f32 k, f32 x, f32 c, f32 v);
void Car_PullDownAboveFace(Car* car);
void Body_ClearContacts(Body* body);
