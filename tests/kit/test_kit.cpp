/*
 * Checks what the other tests lean on: locals of code passed to RunOnGameStack lie below 4 GiB,
 * and a planted word reads back by value with its shadow marked big-endian.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"

TEST(GameStack, LocalsHave32BitAddresses) {
    // Starts at the maximum, so a lambda that never ran would fail the check.
    uintptr_t where = UINTPTR_MAX;
    RunOnGameStack([&] {
        int local = 0;
        where = reinterpret_cast<uintptr_t>(&local);
    });
    EXPECT_LT(where, uintptr_t(1) << 32);
}

using KitMemory = GameMemory;

TEST_F(KitMemory, PlantedValueReadsBackInConsoleMeaning) {
    PlantBE32(0x80100000, 0x12345678);
    EXPECT_EQ(Port_Rd32(reinterpret_cast<void*>(uintptr_t(0x80100000))), 0x12345678u);
    EXPECT_EQ(*Port_ShadowOf(0x80100000), kMarkBE);
}
