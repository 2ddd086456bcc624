// The synthetic cart's data segment: values placed at their game addresses
// (taken from the registry), in the console's byte order, at the cart
// offsets from which the memory image copies them, and the two blocks the
// boot loads. Cart_PutBootData writes everything the game's boot reads, so
// a cart made with it boots the program.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"
#include "types.h"

// The cart offset a game address is loaded from: the data segment (as
// Cart_DataOffset) or one of the two boot blocks; 0 anywhere else.
u32 Cart_GameOffset(u32 ramAddr);
// n bytes (console order) at a game address: in the data segment, or in one
// of the two boot blocks. 0, or -1 (nothing written) anywhere else.
int Cart_PutData(Cart* cart, u32 ramAddr, const void* bytes, u32 n);
int Cart_PutData32(Cart* cart, u32 ramAddr, u32 value);
int Cart_PutData64(Cart* cart, u32 ramAddr, u64 value);
int Cart_PutDataF32(Cart* cart, u32 ramAddr, float value);
int Cart_PutDataF64(Cart* cart, u32 ramAddr, double value);

// One row of the object-type handler table; the entries are code addresses
// (GameAddr::ObjAdd_Update and kin), 0 for none.
struct CartTypeRow {
    s16 type;
    u8 updatesWhilePaused;
    u32 add, remove, update, draw;
};
// One screen mode's handlers in slot order: up, down, left, right, B, A,
// Start, update, enter.
struct CartModeRow {
    u32 slots[9];
};

struct CartBootData {
    std::vector<CartTypeRow> types;  // at most 24
    std::vector<CartModeRow> modes;  // rows for modes 0, 1, ... (the rest zero)
    u32 modeTable;                   // where the mode rows go (a data-segment address)
    s32 firstObjectId;               // the id counter's initial value
    u32 blackUntilSwap;              // the scheduler's blackout flag
    s32 players;                     // the race set-up's player count
    s32 contStartPending;            // the two pad read cycles start a read
    s32 padStartPending;             // before their first wait
};
// The defaults: the screen input's type (20, its update Rules_UpdatePlayer,
// running while paused), 47 empty mode rows at kCartModeTable, ids from 1,
// one player, both start-pending flags 1.
CartBootData Cart_DefaultBootData(void);
enum : u32 { kCartModeTable = 0x800A8000u };

// The frame seconds, the clock's split constants, the video-mode tables
// (42 modes whose first word is their index, then their registers as a video
// interface takes them; resolution offsets 0 and 6, base sizes 320 x 240
// and 640 x 480), the scissor modes, the
// type-handler table and count, the mode-handler table and its pointer, the
// object id counter, the scheduler's blackout flag, the player count and the
// pads' start-pending flags. -1 when a table does
// not fit.
int Cart_PutBootData(Cart* cart, const CartBootData& data);
