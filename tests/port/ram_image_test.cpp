// The memory image as Port_RamInit builds it over a synthetic cart whose data
// segment holds a byte pattern and the registry's three test values. Each
// process maps its own image (not the kit's zeroed one), once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "game_addr.h"
#include "port/src/ram.h"
#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "tests/kit/registry_fns.h"

// A typed registry row declared the way a game module declares its global.
GMOR_DECLARE_GLOBAL(s16, gTestStaticHalf);

namespace {

u8* at(u32 a) { return reinterpret_cast<u8*>(uintptr_t(a)); }

// The data segment lies in one piece in the cart, so the distance from kRamStart carries over:
// kRamStart + 0x10 is found at kRomDataStart + 0x10.
u32 cartOffset(u32 addr) { return kRomDataStart + (addr - kRamStart); }

struct Image {
    std::vector<u8> cart;
    std::string log;
};

// The cart's data-segment byte at an address before any value is planted.
u8 pattern(u32 addr) { return u8((addr - kRamStart) * 131u + 7u); }

// The function-local static runs its initialiser on the first call only, so tests in one process
// share one mapping. A test calls this before it touches an image address, which lets it run alone
// or in any order.
const Image& image() {
    static Image img = [] {
        Image m;
        m.cart.assign(kRomSize, 0);
        for (u32 a = kRamStart; a < kDataSegEnd; a++) m.cart[cartOffset(a)] = pattern(a);
        const u8 word[4] = {0x12, 0x34, 0x56, 0x78};
        const u8 half[2] = {0x80, 0x01};
        const u8 wide[8] = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0};  // 1.5
        memcpy(&m.cart[cartOffset(GameAddr::gTestStaticWord)], word, 4);
        memcpy(&m.cart[cartOffset(GameAddr::gTestStaticHalf)], half, 2);
        memcpy(&m.cart[cartOffset(GameAddr::gTestStaticWide)], wide, 8);
        // Port_RamInit takes the cart from these globals, so they are set before the call. Handing
        // m over to img keeps the vector's buffer, so the pointer stays valid.
        gPortRom = m.cart.data();
        gPortRomSize = kRomSize;
        testing::internal::CaptureStderr();
        Port_RamInit();
        m.log = testing::internal::GetCapturedStderr();
        return m;
    }();
    return img;
}

struct Value {
    u32 addr, width;
};
const Value kValues[] = {{GameAddr::gTestStaticWord, 4}, {GameAddr::gTestStaticHalf, 2}, {GameAddr::gTestStaticWide, 8}};

TEST(RamImage, ConvertsTheThreeTypedValuesOfTheDataSegment) {
    const Image& m = image();
    EXPECT_NE(m.log.find("shadow: 3 static values converted at 8007ADD0-800BC8A0\n"), std::string::npos) << m.log;
    EXPECT_EQ(*reinterpret_cast<u32*>(at(GameAddr::gTestStaticWord)), 0x12345678u);
    // The planted bytes 80 01 form 0x8001, which as a signed half is 0x8001 - 0x10000 = -32767; a
    // swapped read would give 0x0180 = 384.
    EXPECT_EQ(gTestStaticHalf, -32767);
    EXPECT_EQ(*reinterpret_cast<f64*>(at(GameAddr::gTestStaticWide)), 1.5);
    // Each byte of a converted value carries the width in the high four bits of its mark: 0x40 for
    // the word, 0x20 for the half, 0x80 for the wide value.
    for (const Value& v : kValues)
        for (u32 i = 0; i < v.width; i++) EXPECT_EQ(*Port_ShadowOf(v.addr + i), u8(v.width << 4)) << std::hex << v.addr;
}

TEST(RamImage, EveryOtherDataByteIsInCartOrderAndMarkedBigEndian) {
    image();
    u32 wrong = 0, first = 0;
    for (u32 a = kRamStart; a < kDataSegEnd; a++) {
        bool inValue = false;
        // The range is half-open: a word at a covers a to a + 3, and a + 4 is checked against the
        // pattern again.
        for (const Value& v : kValues) inValue |= a >= v.addr && a < v.addr + v.width;
        if (inValue) continue;
        if (*at(a) != pattern(a) || *Port_ShadowOf(a) != kMarkBE) {
            // Failures are counted rather than reported byte by byte; first is set only while the
            // count is still zero, so it keeps the lowest bad address.
            if (!wrong++) first = a;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first at " << std::hex << first;
}

TEST(RamImage, TheRestOfRamIsZeroAndUntyped) {
    image();
    u32 wrong = 0;
    for (u32 a = kDataSegEnd; a < kRamLimit; a++) wrong += *at(a) != 0 || *Port_ShadowOf(a) != kMarkUntyped;
    EXPECT_EQ(wrong, 0u);
}

TEST(RamImage, SlotsJumpToTheirHostFunctionsAndEverythingElseIsABreakpoint) {
    image();
    auto target = [](u32 a) {
        // The 32-bit displacement follows the opcode byte and counts from the end of the
        // instruction, hence a + kSlotBytes + d. It is signed, since the host function may lie
        // below the slot, and is copied out because a + 1 is unaligned.
        s32 d;
        memcpy(&d, at(a + 1), 4);
        return uintptr_t(a) + kSlotBytes + intptr_t(d);
    };
    ASSERT_EQ(*at(GameAddr::TestFn_Mix), 0xE9);
    EXPECT_EQ(target(GameAddr::TestFn_Mix), reinterpret_cast<uintptr_t>(&TestFn_Mix));
    EXPECT_EQ(target(0x80000400), reinterpret_cast<uintptr_t>(&entrypoint));
    // A row without a host function calls its trap, so the trap knows the slot.
    ASSERT_EQ(*at(GameAddr::TestFn_Missing), 0xE8);
    EXPECT_EQ(target(GameAddr::TestFn_Missing), reinterpret_cast<uintptr_t>(&trapUnknownFunction));
    // Overlay rows lie in RAM: no slot until their block is loaded.
    EXPECT_EQ(*at(GameAddr::Ovl_ReturnArg), 0x00);
    u32 slotBytes = 0, other = 0;
    for (u32 a = kImageBase; a < kSlotEnd; a++) {
        bool inSlot = false;
        for (u32 i = 0; i < gPortAllFuncCount; i++)
            inSlot |= a >= gPortAllFuncs[i].addr && a < gPortAllFuncs[i].addr + kSlotBytes;
        if (inSlot) slotBytes++;
        else other += *at(a) != 0xCC;
    }
    // Overlapping slots would fail here, because a byte that two rows share is counted once.
    EXPECT_EQ(slotBytes, gPortAllFuncCount * kSlotBytes);
    EXPECT_EQ(other, 0u);
}

TEST(RamImage, TheSharedPageOfLastSlotsAndFirstDataIsWritable) {
    image();
    // The stores run in a forked child, so the shared image keeps its bytes. Exit code 0 is
    // reached only if neither store faults.
    EXPECT_EXIT(
        {
            *reinterpret_cast<volatile u8*>(at(0x8007A000)) = 0xCC;
            *reinterpret_cast<volatile u8*>(at(kRamStart)) = 0;
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    // One byte lower is the last byte of the page before, which must refuse writes.
    EXPECT_EXIT(*reinterpret_cast<volatile u8*>(at(0x80079FFF)) = 0xCC, testing::KilledBySignal(SIGSEGV), "");
}

TEST(RamImage, AnAddressRangeAlreadyTakenIsFatal) {
    // The first mapping must exist before the child forks and inherits it, so that the second
    // Port_RamInit meets an occupied range.
    image();
    setenv("GMOR_EXIT_AFTER", "1", 1);
    EXPECT_EXIT(Port_RamInit(), testing::ExitedWithCode(1),
                "fatal: Could not map the game's memory at 0x80000000.");
}

}  // namespace
