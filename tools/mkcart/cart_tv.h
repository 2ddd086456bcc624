// TV cameras of a synthetic cart's tracks: per track a list of shots (the
// 76-byte records the TV director reads in place, so they lie in the data
// segment) that the director cuts between while the title's attract race
// runs and after the last car standing. The demo's tracks are all the same
// ring road (radii 80 to 100 round the origin, driven with the angle
// rising), so its lists are one ring of shots: six ranges of 60 degrees,
// each with its own framing.
#pragma once
#include <array>
#include <vector>

#include "tools/mkcart/cart.h"
#include "types.h"

struct CartTvShot {
    s32 kind = 0;        // 1: circling the car; else the eye and target rules
    s32 eyeRule = 0;     // 0 fixed, 1 in the car's frame, 2 car + offset
    s32 targetRule = 2;  // 0 eye + offset, 1 in the car's frame, 2 car + offset
    std::array<f32, 3> eye = {0, 0, 0}, target = {0, 0, 0};
    f32 fovy = 60.0f;
    f32 minTime = 1.5f, maxTime = 8.0f;  // seconds; a maximum of 0 never runs out
    f32 hold = 25.0f, range = 55.0f;     // radii round the centre
    std::array<f32, 3> centre = {0, 0, 0};
    u8 hideWeather = 0;  // read for fixed-eye shots only
};

// The demo's shots of a track: six round the ring, in the order the cars
// meet them, each range centred on the road 60 degrees on from the last
// (range 55 and hold 25: neighbours overlap, the road's outer edge midway
// between two centres 50.1 from both, so the director cuts from one to the
// next as the car drives on and always has a shot to cut to, but after 2):
//   0 and 3: a fixed eye 175 and 180 from the middle, outside the outer
//     wall and 35 above the road (over the wall's top to the far edge of
//     the road), zoomed to 30 and 35 degrees: cars on the far side of the
//     ring are more than 200 from the only eye, so they drive kinematically;
//   1: circling the car (7 out, 3 up);
//   2: a fixed eye 40 over the middle of its range (a crane over the road:
//     from the infield or outside the ring the walls, 3 high, hide the
//     cars that hug them); on the rain's track 10 it hides the rain (a
//     camera under cover). A short shot: it runs out after a second, so
//     the director looks for the next one as soon as the car is past its
//     hold, 25 on from the centre, some 65 short of shot 3's centre and
//     out of every other range: it falls back on the far chase, which
//     looks again a second later and finds 3;
//   4: in the car's frame: 2 behind, 1.2 up and 4.5 to the side, looking 1
//     ahead of the car's middle;
//   5: a fixed eye 30 over the middle of its range at 40 degrees.
// The fixed eyes but 0 and 3 are within 200 of the whole road (194 and 192
// the farthest, the ring's outer edge opposite).
// Every target is the car (plus a little height), so each shot frames its
// car at the middle of the view; the far chase (the director's fallback)
// frames it at the bottom.
std::vector<CartTvShot> Cart_DemoTvShots(s32 track);

enum : u32 {
    kCartTvListsAt = 0x800AC800u,  // data-segment room no game value uses
    kCartTvListsEnd = 0x800AE000u,
};
// Writes each track's list (count, records) and its records from `at` on;
// lists[t] is the address of track t's list, 0 for a track without shots.
// 0, or -1 when they do not fit before `end`.
int Cart_PutTvLists(Cart* cart, u32 at, u32 end, const std::array<std::vector<CartTvShot>, 12>& shots,
                    std::array<u32, 12>* lists);
