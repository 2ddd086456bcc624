// The camera object of a view: only the fields the car code reads so far
// (the scene presentation completes it).
#pragma once
#include <cstddef>

#include "src/libc/vec3f.h"
#include "types.h"

struct CameraObject {
    u8 pad000[0x38];
    Vec3f eye;       // 0x38 world position of the eye
    u8 pad044[0xB4 - 0x44];
    s32 mode;        // 0xB4 7: the driver's own view is blocked
    f32 shake;       // 0xB8
};
static_assert(offsetof(CameraObject, eye) == 0x38 && offsetof(CameraObject, mode) == 0xB4 &&
              offsetof(CameraObject, shake) == 0xB8);
