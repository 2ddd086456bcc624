// The loaded block's display list: what the overlay hook (the draw of an
// object-type row) calls after the standard render set-up. The demo's draws
// flat road markers in a colour of their own round the ring road, in world
// units, through the view's projection.
#pragma once
#include "types.h"

struct Cart;

// The markers' colour (0xRRGGBBAA), unused by every other element of the
// race views, so that a screenshot finds them by it.
constexpr u32 kCartOverlayMarkColour = 0xF818A0FFu;
// Eight markers, one every 45 degrees round the ring road from the start
// line: across its outer lane (radius 94 to 98) and 8 units along it, half
// a unit above the road.
constexpr s32 kCartOverlayMarks = 8;

// Writes the list and its data (an identity-scale matrix, the vertices) at
// the block's list address. 0, or -1.
int Cart_PutOverlayList(Cart* cart);
