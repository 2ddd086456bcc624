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
    std::vector<u8> table(size_t(n) * sizeof(ResType), 0);
    auto be32 = [&](size_t at, u32 v) {
        table[at] = u8(v >> 24), table[at + 1] = u8(v >> 16), table[at + 2] = u8(v >> 8), table[at + 3] = u8(v);
    };
    for (u32 i = 0; i < n; i++) {
        size_t r = size_t(i) * sizeof(ResType);
        be32(r + offsetof(ResType, id), u32(rows[i].id));
        be32(r + offsetof(ResType, offset), rows[i].offset);
        be32(r + offsetof(ResType, root), rows[i].root);
        be32(r + offsetof(ResType, create), rows[i].create);
        be32(r + offsetof(ResType, destroy), rows[i].destroy);
    }
    if (Cart_Put(cart, Cart_DataOffset(GameAddr::gResTypes), table.data(), u32(table.size())) != 0) return -1;
    return Cart_PutBE32(cart, Cart_DataOffset(GameAddr::gNumResTypes), n);
}

int Cart_PutResourceBytes(Cart* cart, u32 blobOffset, const void* bytes, u32 n) {
    if (blobOffset > kResBlobSize || n > kResBlobSize - blobOffset) return -1;
    return Cart_Put(cart, kResBlobRom + blobOffset, bytes, n);
}
