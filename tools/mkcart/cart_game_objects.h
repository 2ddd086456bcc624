// The demo cart's models of the multiplayer games' objects: the bomb of
// bomb tag, the two flags and the two bases of the team flag game, each a
// box of its own colour (the race scene spawns them by these resource ids
// and draws them with Obj_DrawModel).
#pragma once
#include <vector>

#include "tools/mkcart/cart_res.h"
#include "types.h"

struct Cart;

// The models' colours (0xRRGGBBAA), unused by every other element of the
// demo's race views, so that a screenshot finds each by its colour.
constexpr u32 kCartBombColour = 0x8040C0FFu;
constexpr u32 kCartFlagColour[2] = {0xC08040FFu, 0x40C080FFu};  // team 0's (resource 60205), team 1's (60204)
constexpr u32 kCartBaseColour[2] = {0x806040FFu, 0x408060FFu};  // team 0's (60207), team 1's (60206)

// Places the five models from the blob offset *at (4 KiB aligned) and
// appends their rows; *at is then the first offset after them. 0, or -1
// when they pass `limit`.
int Cart_PutGameObjectModels(Cart* cart, u32* at, u32 limit, std::vector<CartResource>* rows);
