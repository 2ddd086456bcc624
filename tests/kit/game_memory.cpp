/*
 * Builds one synthetic cart per process, maps the RAM image over it and clears RAM again for each
 * test. The typed PlantBE helpers turn a value into big-endian bytes and end in PlantBEBytes,
 * which does the write. GameMemoryReset must come before any planting or GameHeapReset, because it
 * is what maps RAM.
 */
#include "tests/kit/game_memory.h"

#include <cstring>
#include <vector>

#include "port/src/ram.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "src/heap/heap.h"
#include "src/mem/mem.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_res.h"

Cart* TestCartImage(void) {
    static Cart cart = [] {
        Cart c;
        Cart_Init(&c);
        return c;
    }();
    return &cart;
}

u8* TestCart(void) { return TestCartImage()->bytes.data(); }

void GameMemoryReset(void) {
    static bool mapped = false;
    if (!mapped) {
        gPortRom = TestCart();
        gPortRomSize = kRomSize;
        Port_RamInit();
        mapped = true;
    }
    u8* ram = reinterpret_cast<u8*>(uintptr_t(kRamStart));
    // This clears only the bytes; the port's records about them are reset by the two calls that
    // follow.
    memset(ram, 0, kRamSize);
    Port_MarkNative(ram, kRamSize);
    Port_ShadowReset();
}

void PlantBEBytes(u32 addr, const void* bytes, u32 n) {
    Port_WriteN64Bytes(reinterpret_cast<void*>(uintptr_t(addr)), bytes, n);
}
void PlantFromCart(u32 addr, u32 n) {
    u32 off = Cart_DataOffset(addr);
    // An offset of 0 counts as outside the data segment. A copy may end exactly at kDataSegEnd.
    // ADD_FAILURE does not leave the function, hence the return.
    if (off == 0 || addr + n > kDataSegEnd) {
        ADD_FAILURE() << "PlantFromCart outside the data segment";
        return;
    }
    PlantBEBytes(addr, TestCart() + off, n);
}
void PlantBE8(u32 addr, u8 v) { PlantBEBytes(addr, &v, 1); }
void PlantBE16(u32 addr, u16 v) {
    u8 b[2] = {u8(v >> 8), u8(v)};
    PlantBEBytes(addr, b, 2);
}
void PlantBE32(u32 addr, u32 v) {
    u8 b[4] = {u8(v >> 24), u8(v >> 16), u8(v >> 8), u8(v)};
    PlantBEBytes(addr, b, 4);
}
void PlantBE64(u32 addr, u64 v) {
    u8 b[8];
    // The top byte goes first: i = 0 shifts by 56, i = 7 by 0.
    for (int i = 0; i < 8; i++) b[i] = u8(v >> (56 - 8 * i));
    PlantBEBytes(addr, b, 8);
}
void PlantBEDouble(u32 addr, double v) {
    u64 u;
    memcpy(&u, &v, 8);
    PlantBE64(addr, u);
}
void PlantBEString(u32 addr, const char* s) { PlantBEBytes(addr, s, u32(strlen(s) + 1)); }
void PlantBEFloat(u32 addr, float v) {
    u32 u;
    memcpy(&u, &v, 4);
    PlantBE32(addr, u);
}

void GameHeapReset(void) {
    RunOnGameStack([] {
        Heap_Init(&gMainHeap, reinterpret_cast<void*>(uintptr_t(kHeapStart)), kRamEnd - kHeapStart);
    });
}
