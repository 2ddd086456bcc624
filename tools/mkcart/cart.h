// The synthetic cart builder: a 16 MB cart image assembled in memory in the
// console's byte order, then written in any of the three byte orders that
// players' dumps come in. Tests and the demo cart are built with it; later
// layers (data segment tables, resource blob, archive, sound banks) are
// further Cart_ functions that place their bytes with Cart_Put.
#pragma once
#include <vector>

#include "port/src/rom.h"
#include "types.h"

enum CartOrder {
    kCartZ64,  // big-endian, as the console reads it: begins 80 37
    kCartV64,  // bytes swapped in pairs: begins 37 80
    kCartN64,  // each 32-bit word reversed: begins 40 12
};

struct Cart {
    std::vector<u8> bytes;     // kRomSize bytes, .z64 order
    std::vector<bool> placed;  // the bytes Cart_Put wrote (a zero placed counts)
};

// kRomSize zero bytes after the cart header word 80 37 12 40 (the word that
// makes the three byte orders recognisable by their first two bytes).
void Cart_Init(Cart* cart);

// Places n bytes at a cart offset and counts them as placed. 0, or -1 (and
// nothing written) when they do not lie wholly inside the image.
int Cart_Put(Cart* cart, u32 offset, const void* bytes, u32 n);
// A value in the console's byte order at a cart offset; 0 or -1 as Cart_Put.
int Cart_PutBE32(Cart* cart, u32 offset, u32 value);

// n bytes of .z64 order converted to another order into out (n a multiple of 4).
void Cart_ToOrder(const u8* z64, u32 n, CartOrder order, u8* out);
// The whole image in that order, as a new buffer.
std::vector<u8> Cart_Bytes(const Cart* cart, CartOrder order);
// Writes the image to a file in that order. 0, or -1 when the file could not
// be written whole.
int Cart_Write(const Cart* cart, const char* path, CartOrder order);

// "z64", "v64" or "n64" (any case) as an order; -1 for any other name.
int Cart_ParseOrder(const char* name, CartOrder* order);
