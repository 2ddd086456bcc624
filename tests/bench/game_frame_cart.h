// The cart of the game frame's measurements (bench_game_frame in process,
// gmor_game_frame as the program): one function writes all of it, so that
// both run the same race, and so that another cart (the whole synthetic
// game) can take its place in one line.
#pragma once
#include "tools/mkcart/cart.h"

// The race of the measurements: circuit 4 (the ring road) with a field of 12
// that the doubled field makes 24 (the one human car and 23 computer
// drivers with their profiles), its cut-off far past the runs; the front
// end, the race flow's screens and the HUD around it, the sound, and car
// types 0-5 drawn as one-colour boxes by the race test builds' draw handler.
// 0, or -1 when it does not fit.
int GameFrame_PutCart(Cart* cart);

// The developer start of that race (GMOR_BOOT's value) and the settings it
// runs with: one human player in car 0, the doubled field.
inline constexpr const char* kGameFrameBoot = "type=1,track=4,players=1,car=0";
