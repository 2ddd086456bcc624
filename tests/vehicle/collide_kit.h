// Fixtures of the collision tests: cars with the shared hull and room for
// its world copy, a race holding them, and the collision pass driven in the
// tick's order (hulls to world space, contact lists cleared, car pairs,
// track, impulses, the last pair forgotten).
#pragma once
#include "game/vehicle/contact.h"
#include "tests/vehicle/vehicle_kit.h"

struct Car;
struct Race;

// A test car (vehicle_kit.h) with half extents (2, 0.5, 1) matching the
// hull, the hull and its world buffers, health 100, every zone armour 50,
// strength 80 and 100 hit points, in play, computer-driven, the given id.
Car* NewHullCar(s32 id);
// The running race PlaceMesh made.
Race* TestRace(void);
void AddToRace(Car* car);
// Turns the car about y so that its forward row is (cos a, 0, sin a); both
// states.
void SetHeading(Car* car, f32 radians);

// A contact pool in the game heap (contacts link by 32-bit addresses) with
// room for one record past the pool's size.
Contact* NewPool(void);

struct CollisionPass {
    Contact* pool = NewPool();
    s32 count = 0;
    // prev := current, position += velocity x dt for every race car.
    static void Coast(f32 dt);
    // The collision pass over the race's cars with wheels when asked.
    void Run(f32 dt, bool wheels = false);
};
