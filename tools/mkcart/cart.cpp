/*
 * Builds a cart image in memory in z64 (big-endian) order and reorders it only on output.
 * Cart_Init sizes and zeroes the image; later writes pass through Cart_Put, which checks bounds
 * and marks the bytes as placed. Cart_Write saves a reordered copy, leaving the cart as it was.
 */
#include "tools/mkcart/cart.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

void Cart_Init(Cart* cart) {
    cart->bytes.assign(kRomSize, 0);
    cart->placed.assign(kRomSize, false);
    Cart_PutBE32(cart, 0, 0x80371240u);
}

int Cart_Put(Cart* cart, u32 offset, const void* bytes, u32 n) {
    // Comparing n with the room left, not offset + n with the size, avoids a u32 wrap.
    if (offset > cart->bytes.size() || n > cart->bytes.size() - offset) return -1;
    if (n) memcpy(cart->bytes.data() + offset, bytes, n);
    if (cart->placed.size() == cart->bytes.size())
        std::fill(cart->placed.begin() + offset, cart->placed.begin() + offset + n, true);
    return 0;
}

int Cart_PutBE32(Cart* cart, u32 offset, u32 value) {
    u8 b[4] = {u8(value >> 24), u8(value >> 16), u8(value >> 8), u8(value)};
    return Cart_Put(cart, offset, b, 4);
}

void Cart_ToOrder(const u8* z64, u32 n, CartOrder order, u8* out) {
    // Converts whole words only: with n = 6, out[4] and out[5] stay unwritten. out must not
    // overlap z64.
    for (u32 i = 0; i + 3 < n; i += 4) {
        const u8* s = z64 + i;
        u8* d = out + i;
        // The word 80 37 12 40 becomes 37 80 40 12 as v64 and 40 12 37 80 as n64.
        switch (order) {
        case kCartZ64: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3]; break;
        case kCartV64: d[0] = s[1], d[1] = s[0], d[2] = s[3], d[3] = s[2]; break;
        case kCartN64: d[0] = s[3], d[1] = s[2], d[2] = s[1], d[3] = s[0]; break;
        }
    }
}

std::vector<u8> Cart_Bytes(const Cart* cart, CartOrder order) {
    std::vector<u8> out(cart->bytes.size());
    Cart_ToOrder(cart->bytes.data(), u32(out.size()), order, out.data());
    return out;
}

int Cart_Write(const Cart* cart, const char* path, CartOrder order) {
    std::vector<u8> out = Cart_Bytes(cart, order);
    FILE* f = fopen(path, "wb");
    if (!f) return -1;
    size_t w = fwrite(out.data(), 1, out.size(), f);
    // Buffered bytes may fail to reach the disk only here, so the close result counts too.
    int closed = fclose(f);
    return w == out.size() && closed == 0 ? 0 : -1;
}

int Cart_ParseOrder(const char* name, CartOrder* order) {
    static const struct {
        const char* name;
        CartOrder order;
    } kOrders[] = {{"z64", kCartZ64}, {"v64", kCartV64}, {"n64", kCartN64}};
    for (const auto& o : kOrders) {
        if (strcasecmp(name, o.name) == 0) {
            *order = o.order;
            return 0;
        }
    }
    return -1;
}
