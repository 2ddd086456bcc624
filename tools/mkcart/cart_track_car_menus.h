// The track menu's and the car select's data for synthetic carts: each
// screen's layout pair (a texture list and an element file) with a
// full-screen background of its own colour, the records boxes, arrows, lock,
// stat bars, information panel and ready markers as small white
// backgrounds; a picture and a name plate per track and a picture per car,
// each a solid colour that names it; the picture templates and placement
// words; the cups' race lists and the general track order; the previews'
// positions, poses and a tiny body model per car type with the shared wheel
// model; the reference car stats; the information texts. Also the mode rows
// of modes 23 and 24 and the type-24 row.
#pragma once
#include <vector>

#include "tools/mkcart/cart_model.h"
#include "tools/mkcart/cart_res.h"
#include "tools/mkcart/dataseg.h"
#include "types.h"

struct CartTrackCarMenus {
    u32 blobOffset = 0x600000;  // the screens' resources, up to below the car stats at 0x700000
    u32 dataAt = 0x800AE000u;   // the tables the cart's pointers name (data segment)
    // Full-screen colours (0xRRGGBBAA): the track menu, the car select by players 1-4.
    u32 trackMenuColour = 0x2040A0FFu;
    u32 carSelectColour[4] = {0xC03020FFu, 0x20A040FFu, 0xA0A020FFu, 0x8020A0FFu};
    s32 cupRaces[4][12] = {{4, 0, 5}, {6, 1, 7}, {8, 2, 9}, {10, 3, 11}};
    s32 cupCount[4] = {3, 3, 3, 3};
    s32 trackOrder[12] = {4, 0, 5, 6, 1, 7, 8, 2, 9, 10, 3, 11};
    bool carStats = true;  // also the reference car stats, one per type (Cart_PutCarStats at its own offset)
    // False on a cart where another builder owns them: the cups (the front
    // end's), the body models (the race's cars).
    bool cups = true;
    bool bodyModels = true;
    // The track pictures and name plates (70352 + t, 70365 + t) and the car
    // pictures 70525-70536 are the same resources the records and unlock
    // screens show: false where the front end's records write them.
    bool sharedPictures = true;
    // The previews' places (x spread by slot, 6 units ahead of the eye and
    // half a unit below it) scaled for bodies larger than the tiny ones.
    f32 previewScale = 1.0f;
};

enum : s32 {
    kCartMenuFullTexBase = 71110,  // + 0 track menu, + players car select
    kCartMenuWhiteTex = 71120,     // 8 x 8 white: boxes, arrows, lock, bars, panel, markers
    kCartTrackPicRecord = 71130,   // texture records of the pictures
    kCartTrackNameRecord = 71131,
    kCartCarPicRecord = 71132,
    kCartCarFrameRecord = 71133,
    kCartCarMultiLayoutBase = 71100,  // + 2 (players - 2): the multiplayer layout pairs
    kCartNotReadyBase = 200,          // + player: the not-ready marker; ready + 4
    kCartTrackPicSide = 16,           // pictures 16 x 16, plates 32 x 8, car pictures 16 x 16
    // The one player's car select is see-through in this rectangle of the
    // screen, where its preview turns.
    kCartCarPreviewWindowX = 96,
    kCartCarPreviewWindowY = 92,
    kCartCarPreviewWindowW = 128,
    kCartCarPreviewWindowH = 88,
};

// The shared wheel model (resource 18000, which every car's four wheels
// draw): an octagonal tyre of radius kCartWheelRadius and half width
// kCartWheelHalfWidth model units round its axle (z), 0.35 and 0.15 at the
// wheels' scale of 0.01 (the reference car's wheel), whose draw loads its
// two texture pairs: a 32 x 32 colour-indexed texture (the sides a disc of
// hub colour inside the tyre's, the tread the left band's black stripes)
// and its 256-colour palette. Placed from `at` on: texture, palette, model.
enum : s32 { kCartWheelRadius = 35, kCartWheelHalfWidth = 15 };
enum : u8 { kCartWheelTyre = 0, kCartWheelHub = 1, kCartWheelTread = 2 };
enum : u16 { kCartWheelTyreTexel = 0x2109, kCartWheelHubTexel = 0xC631, kCartWheelTreadTexel = 0x0001 };
CartModel Cart_WheelModel(s32 id, u32 at, s32 textureId, s32 paletteId);

// 16-bit texel (5-5-5-1) of a track picture, a name plate and a car picture.
u16 Cart_TrackPicTexel(s32 track);
u16 Cart_TrackNameTexel(s32 track);
u16 Cart_CarPicTexel(s32 picture);  // picture: the resource id 70512 .. 70537

// Mode rows 23 and 24 and the type-24 row, added to boot data.
void Cart_TrackCarMenuRows(CartBootData* boot);
// Places the screens' data and appends the resource rows in blob order (its
// own, then the car stats'), ended by a closing row. 0, or -1 when something
// does not fit.
int Cart_PutTrackCarMenus(Cart* cart, const CartTrackCarMenus& d, std::vector<CartResource>* rows);
