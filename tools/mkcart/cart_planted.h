// What a synthetic cart holds for the game to read, written beside the cart
// as "<cart>.planted" (one line a thing): the registry rows of the cart's
// initialised data its builders placed bytes in (port/src/cart_data.h's
// lines: a zero placed on purpose counts), then "resource ID" for every row
// of its resource table and "file NAME" for every file of its archive. A
// whole-game run's report of what it read (GMOR_CARTREADS) is held against
// it.
#pragma once
#include <string>

#include "tools/mkcart/cart.h"

std::string Cart_PlantedText(const Cart* cart);
// Writes the text to `path`. 0, or -1 when the file could not be written whole.
int Cart_WritePlanted(const Cart* cart, const char* path);
