// The engine and gearbox of a car: the fitted torque curve, the drive torque
// at the wheels, the automatic gearbox that sets the physics rpm and gear
// from the wheel speed, and the engine-sound state (sound rpm and shown
// gear) kept for the engine sound and the HUD.
#pragma once
#include "types.h"

struct Car;
struct Spline;

// Copies the stored record and fits T(r) = k4 r^4 + k3 r^3 + k2 r^2 + k0
// through (0, torque0), (peakRpm, peakTorque) with T'(peakRpm) = 0 and
// T(maxRpm) = 0 into out's curve fields.
void Spline_ComputeCoeffs(Spline* out, const Spline* in);
// The drive torque at the wheels for the current physics rpm and gear.
f32 Car_GetDriveTorque(Car* car);
// rpmAtGearOne: the wheel speed in revolutions per minute. Sets the physics
// rpm and gear (reverse held: 750 and gear 0).
void Car_SelectGear(Car* car, f32 rpmAtGearOne);
// Sound rpm and shown gear during the race.
void Car_UpdateEngineRpm(Car* car);
// The countdown: revs follow the throttle between 1000 and max rpm in 1.2 s;
// the throttle also switches the start state on.
void Car_UpdateRpm(Car* car, f32 dt);
