// Resource contents of a synthetic cart: rows of the resource table in the
// data segment and bytes of the resource blob, in the console's byte order at
// the places the game reads them from.
#pragma once
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_bytes.h"

// One row as the cart holds it. create and destroy are N64 code addresses.
struct CartResource {
    s32 id;
    u32 offset;  // blob offset, or the address of a file name
    u32 root;    // blob offset of the root record, or the address of a symbol name
    u32 create;
    u32 destroy;
};

// The cart offset that the boot copies to a data-segment address; 0 for an
// address outside the data segment.
u32 Cart_DataOffset(u32 addr);

// Writes n rows (list, size and count zero) into the resource table and n
// into its row count. 0, or -1 (nothing written) when the rows do not fit
// before the row count.
int Cart_PutResources(Cart* cart, const CartResource* rows, u32 n);
// Places n bytes at an offset of the resource blob. 0, or -1 (nothing written)
// when they do not lie wholly inside the blob.
int Cart_PutResourceBytes(Cart* cart, u32 blobOffset, const void* bytes, u32 n);
// One word (or float) in the console's order at an offset of the resource
// blob: a field of a record already placed. 0, or -1 as above.
int Cart_PutResource32(Cart* cart, u32 blobOffset, u32 v);
int Cart_PutResourceF32(Cart* cart, u32 blobOffset, f32 v);

// Places records one after another in the resource blob from `at`, each at
// the next 8-byte boundary and unpadded (a row's size runs to the next row),
// with a row for each. A failed placement sets rc to -1 and adds no row.
struct CartPlacer {
    Cart* cart;
    u32 at;
    std::vector<CartResource>* rows;
    int rc = 0;
    // The blob offset the record went to.
    u32 put(s32 id, const CartBytes& bytes, u32 create, u32 destroy);
    // The next record's offset.
    u32 next() const { return (at + 7) & ~7u; }
};
