// The motion step of one car for one physics tick: controls into steering,
// engine and gear, three substeps of the chassis under the tyre, suspension
// and gravity forces, wheel spin, the slope hold of a slow car and the
// world inertia tensors. Off-screen computer cars switch to and from
// kinematic driving here.
#pragma once
#include "game_addr.h"
#include "src/libc/vec3f.h"
#include "types.h"

struct Car;

GMOR_DECLARE_GLOBAL(Vec3f, kUpAxis);
GMOR_DECLARE_GLOBAL(Vec3f, kZeroVector);
GMOR_DECLARE_GLOBAL(u32, gKinematicEnabled);
GMOR_DECLARE_GLOBAL(s32, gRaceSettling);
GMOR_DECLARE_GLOBAL(s32, gRaceSetupTrack);

enum : s16 { kModeCourseIntro = 26, kModeCountdown = 27 };

void Car_UpdatePhysics(Car* car, f32 dt);
