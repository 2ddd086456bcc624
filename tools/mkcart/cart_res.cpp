/*
 * Turns data-segment addresses and blob offsets into cart offsets and writes resource rows and
 * bytes there once they are known to fit. CartPlacer::put collects a row for each record it
 * places; writing those rows is a separate, later call to Cart_PutResources, which starts at the
 * table's first row each time and so replaces rows written before.
 */
#include "tools/mkcart/cart_res.h"

#include <vector>

#include "game_addr.h"
#include "port/src/ram.h"
#include "src/res.h"

u32 Cart_DataOffset(u32 addr) {
    if (addr < kRamStart || addr >= kDataSegEnd) return 0;
    return kRomDataStart + (addr - kRamStart);
}

int Cart_PutResources(Cart* cart, const CartResource* rows, u32 n) {
    constexpr u32 kMaxRows = (GameAddr::gNumResTypes - GameAddr::gResTypes) / sizeof(ResType);
    if (n > kMaxRows) return -1;
    CartBytes table(size_t(n) * sizeof(ResType), 0);
    for (u32 i = 0; i < n; i++) {
        CartWriter w{table, i * u32(sizeof(ResType))};
        w.u32at(offsetof(ResType, id), u32(rows[i].id));
        w.u32at(offsetof(ResType, offset), rows[i].offset);
        w.u32at(offsetof(ResType, root), rows[i].root);
        w.u32at(offsetof(ResType, create), rows[i].create);
        w.u32at(offsetof(ResType, destroy), rows[i].destroy);
    }
    if (Cart_Put(cart, Cart_DataOffset(GameAddr::gResTypes), table.data(), u32(table.size())) != 0) return -1;
    return Cart_PutBE32(cart, Cart_DataOffset(GameAddr::gNumResTypes), n);
}

int Cart_PutResourceBytes(Cart* cart, u32 blobOffset, const void* bytes, u32 n) {
    // The first test keeps the subtraction from wrapping; comparing n with the room left avoids
    // blobOffset + n, which could overflow 32 bits.
    if (blobOffset > kResBlobSize || n > kResBlobSize - blobOffset) return -1;
    return Cart_Put(cart, kResBlobRom + blobOffset, bytes, n);
}

int Cart_PutResource32(Cart* cart, u32 blobOffset, u32 v) {
    CartBytes b;
    CartWriter{b}.add32(v);
    return Cart_PutResourceBytes(cart, blobOffset, b.data(), 4);
}

int Cart_PutResourceF32(Cart* cart, u32 blobOffset, f32 v) { return Cart_PutResource32(cart, blobOffset, CartWriter::bits(v)); }

u32 CartPlacer::put(s32 id, const CartBytes& bytes, u32 create, u32 destroy) {
    const u32 off = next();
    if (Cart_PutResourceBytes(cart, off, bytes.data(), u32(bytes.size())) != 0) {
        // Later successes leave rc at -1, so one check after the last put is enough.
        rc = -1;
        return off;
    }
    // The root is the record's own offset, so bytes must begin with the root record.
    rows->push_back({id, off, off, create, destroy});
    at = off + u32(bytes.size());
    return off;
}
