// The weather, the night and the sun of a synthetic cart's tracks, and the
// cars' lamp glows they show. Which track rains and which are lit by
// headlights is the game's own rule (rain on track 10, headlights on tracks
// 2 and 11); the cart decides the rest: the lightning switch of a track's
// collision mesh, a track list in night colours and its road in small
// quads, and a sun (a lens flare resource in the track's second resource
// set). The skies that go with them (the storm's, which allows the flash,
// and the night's) are the skies' own (Cart_DemoSky).
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/scene.h"
#include "tools/mkcart/track.h"
#include "types.h"

struct CartTrackWeather {
    bool lightning = false;  // the mesh's lightning switch (its sky must allow the flash too)
    bool night = false;      // the list's road and walls in night colours
    s32 roadCells = 1;       // the list's road quads drawn as n x n (CartTrackOptions)
    bool sun = false;        // a lens flare loaded with the second set
    CartFlare flare;
};

// The demo's tracks:
//   6: a clear day, the sun low (8 degrees up) far ahead of the back of the
//     grid, where a single race puts the one player: the flare shows on the
//     grid through the countdown and goes as the car turns away round the
//     ring. Its image is a ring, so that each of the five sprites draws one;
//   10: a storm: rain (the game's rule) and lightning, under the storm's
//     sky that the flash turns white and fades back from;
//   2 and 11: night: under the night's sky a dark road, lit only by
//     headlights (the game's rule on these tracks) and the cars' lamps. The
//     road is drawn in quads of about 5 units (4 x 4 a segment, sharing
//     their points), so that the light's round pool ahead of the car shows
//     its shape: on the segment's one quad the whole quad would be lit; and
//     far fewer than the 700 vertices a light keeps lie within its reach.
// The other tracks get nothing here.
CartTrackWeather Cart_DemoTrackWeather(s32 track);

enum : u32 {
    kCartNightRoadRgb = 0x202020,
    kCartNightWallRgb = 0x281810,
};

// What w asks of the track's placing: its road in small quads and, at
// night, its road and walls in the night's colours.
void Cart_TrackWeatherOptions(const CartTrackWeather& w, CartTrackOptions* options);

// Applies the rest of w to a track placed by Cart_PutTrack with its rows in
// trackRows: the mesh's switch in place, the flare's id in the second set;
// the flare placed from *at on (appending its rows; *at moves past them). 0,
// or -1 when something does not fit.
int Cart_PutTrackWeather(Cart* cart, const CartTrackWeather& w, const CartTrackLayout& layout,
                         const std::vector<CartResource>& trackRows, u32* at, std::vector<CartResource>* rows);

// The two textures of the cars' lamps (32 x 32, 32-bit: a round glow where
// the lamps' corners reach, opaque in its middle and clear at its rim): the
// rear lamps' (brake and running lists) red, the headlamps' warm white.
struct CartLampGlows {
    u32 rearLampRgb = 0xFF3018, headLampRgb = 0xFFF4C8;
};
int Cart_PutLampGlows(Cart* cart, const CartLampGlows& d);
