// A car's control record: what its driver (a player's pad or a computer
// driver) asks of the car this frame; the physics reads it.
#pragma once
#include <cstddef>
#include "types.h"

struct CarInput {
    u8 accelerate;  // 0x00
    u8 brake;       // 0x01
    u8 handbrake;   // 0x02 acts on the rear wheels
    u8 reverse;     // 0x03
    s16 steer;      // 0x04 about +-61 is full lock
    u8 read;        // 0x06 the pad was read into it this frame
    u8 pad07;
};
static_assert(sizeof(CarInput) == 8 && offsetof(CarInput, steer) == 4 && offsetof(CarInput, read) == 6);

// Where a Car keeps its control record (a CarInput*), for code that reaches
// a car through its player slot only.
enum : u32 { kCarInputField = 0x2C };
