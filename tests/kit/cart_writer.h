// The main of a test build's cart writer, called as `writer OUT`.
#pragma once
#include <cstdio>

#include "tools/mkcart/cart.h"

// Fills a fresh cart with `put` (0, or -1 when it does not fit) and writes
// it to OUT in .z64 order. Says `refused` when put fails. main's value: 0,
// 1 when the cart does not fit or cannot be written, 2 for a wrong call.
inline int CartWriterMain(int argc, char** argv, int (*put)(Cart*), const char* refused) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    Cart cart;
    Cart_Init(&cart);
    if (put(&cart) != 0) {
        fprintf(stderr, "%s\n", refused);
        return 1;
    }
    return Cart_Write(&cart, argv[1], kCartZ64) == 0 ? 0 : 1;
}
