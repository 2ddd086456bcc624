// GameMemory: the memory image mapped once per test process over a synthetic
// cart, with helpers that plant cart-order values in RAM the way the cart
// image's data would arrive.
#pragma once
#include <gtest/gtest.h>

#include "types.h"

struct Cart;

// The synthetic cart the memory image was built from (kRomSize bytes, .z64
// order). Tests may write to it before GameMemory is first set up; cartridge
// DMA reads it as it stands at the time.
u8* TestCart(void);
// The same cart for the cart builder's functions (Cart_Put and kin).
Cart* TestCartImage(void);
// Copies n bytes of the test cart's data segment to their RAM address, marked
// big-endian: what the boot's copy of the data segment leaves there.
void PlantFromCart(u32 addr, u32 n);

// Maps the memory image (once per process) and resets RAM to zero, untyped,
// with no shadow report, watch or pending hook state left from before.
void GameMemoryReset(void);

// Writes a value in the console's byte order at a RAM address and marks it
// big-endian, as if it came from the cart.
void PlantBE8(u32 addr, u8 v);
void PlantBE16(u32 addr, u16 v);
void PlantBE32(u32 addr, u32 v);
void PlantBE64(u32 addr, u64 v);
void PlantBEFloat(u32 addr, float v);
void PlantBEDouble(u32 addr, double v);
// A zero-ended string, as the cart holds text.
void PlantBEString(u32 addr, const char* s);
void PlantBEBytes(u32 addr, const void* bytes, u32 n);

class GameMemory : public ::testing::Test {
protected:
    void SetUp() override { GameMemoryReset(); }
};

// GameHeap: GameMemory with the game's main heap set up over its whole range,
// as the boot leaves it, for tests of code that allocates.
void GameHeapReset(void);

class GameHeap : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        GameHeapReset();
    }
};
