// Code-address slots, address translation, eager conversion and the blocks
// loaded at boot, on the shared test image.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "game_addr.h"
#include "gptr.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/registry_fns.h"

namespace {

u8* at(u32 a) { return reinterpret_cast<u8*>(uintptr_t(a)); }

// The variable goes into this process's environment, so the children forked by childFatal and
// EXPECT_EXIT inherit it and a fatal error shows up as exit status 1.
class Slots : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        setenv("GMOR_EXIT_AFTER", "1", 1);  // fatal errors: no message box
    }
};

TEST_F(Slots, CallThroughARegisteredCodeAddressReachesItsHostFunction) {
    auto mix = CodeAddr<u32(u32, u32)>::fromAddr(GameAddr::TestFn_Mix);
    // The result fits 7 * 1000 + 42, so arguments that arrived swapped or damaged would show. The
    // next call mixes a float and an integer argument for the same reason.
    EXPECT_EQ(mix(7, 42), 7042u);
    auto scale = CodeAddr<f32(f32, s32)>::fromAddr(GameAddr::TestFn_Scale);
    EXPECT_EQ(scale(1.5f, 4), 6.0f);
    EXPECT_EQ(*at(GameAddr::TestFn_Mix), 0xE9);
}

// Calls through a code address from a function of its own, so that the
// caller the fatal message names can be checked against it.
[[gnu::noinline]] void callThrough(u32 addr) {
    CodeAddr<void()>::fromAddr(addr)();
    asm volatile("");  // the call stays a call, not a tail jump
}
// The same call as a plain function pointer would make it, past any check.
[[gnu::noinline]] void jumpThrough(u32 addr) {
    reinterpret_cast<void (*)()>(uintptr_t(addr))();
    asm volatile("");
}

// Runs f in a child with GMOR_EXIT_AFTER set; returns its exit status and
// what it wrote to standard error.
int childFatal(void (*f)(u32), u32 addr, std::string* err) {
    // Returns -1 if no pipe can be had. Otherwise the result is the raw wait status, which callers
    // must take apart with WIFEXITED and WEXITSTATUS.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // Standard error becomes the pipe's write end before f runs, so the fatal message reaches
        // the parent.
        dup2(fds[1], 2);
        close(fds[0]);
        f(addr);
        // Reached only if f returns; status 0 then differs from the 1 that the tests expect of a
        // fatal stop.
        _exit(0);
    }
    // The parent must drop its own write end, or read would never report end of file after the
    // child is gone.
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    err->clear();
    while ((n = read(fds[0], buf, sizeof buf)) > 0) err->append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained: a child blocked on a full pipe could not exit, and
    // both processes would hang.
    waitpid(pid, &status, 0);
    return status;
}

// The caller a fatal line names ("from code 0x..."), or 0.
uintptr_t namedCaller(const std::string& err) {
    // The search text is 12 characters long, so the parse starts at the first hex digit and stops
    // at the first character that is not one.
    size_t at = err.find("from code 0x");
    return at == std::string::npos ? 0 : strtoull(err.c_str() + at + 12, nullptr, 16);
}

// A return address lies after the call instruction and so strictly above the function's start. The
// 256 bytes are an assumed upper bound for the size of these short functions; a longer one would
// need a larger bound.
bool inFunction(uintptr_t a, void (*f)(u32)) {
    uintptr_t start = reinterpret_cast<uintptr_t>(f);
    return a > start && a < start + 256;
}

TEST_F(Slots, ARowWithoutAHostFunctionStopsTheProgramNamingItsAddressAndCaller) {
    // Through a code address and as a plain jump into its slot alike.
    for (void (*f)(u32) : {callThrough, jumpThrough}) {
        std::string err;
        int status = childFatal(f, GameAddr::TestFn_Missing, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
        // The expected text stops just before the caller's address, which changes from build to
        // build; inFunction checks that number separately.
        char want[128];
        snprintf(want, sizeof want,
                 "fatal: The game called an N64 function the PC port does not have (code address %08X, from code 0x",
                 u32(GameAddr::TestFn_Missing));
        EXPECT_NE(err.find(want), std::string::npos) << err;
        EXPECT_TRUE(inFunction(namedCaller(err), f)) << err;
    }
}

TEST_F(Slots, ACallThroughAnAddressThatHoldsNoFunctionStopsTheProgramInWords) {
    struct Case {
        u32 addr;
        const char* text;
    } cases[] = {
        {0, "a null function pointer"},
        {u32(GameAddr::TestFn_Mix) + kSlotBytes, "which holds no function"},  // off a slot start
        {u32(GameAddr::TestFn_Mix) + 2, "which holds no function"},           // inside a slot
        {0x80000000, "which holds no function"},                              // below the first row
        {kRamStart + 0x100, "which holds no function"},                       // data, not code
        {0x90000000u, "which holds no function"},                            // outside the image
        {u32(GameAddr::Ovl_ReturnArg), "in a block that is not loaded"},
    };
    // Each address gets a child of its own, because the fatal error ends the process that makes
    // the call. The cases go through callThrough only, as the wording depends on the check a code
    // address makes before it jumps.
    for (const Case& c : cases) {
        std::string err;
        int status = childFatal(callThrough, c.addr, &err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << std::hex << c.addr << err;
        char want[32];
        // Eight digits with leading zeros, so the null case must read 00000000.
        snprintf(want, sizeof want, "code address %08X", c.addr);
        EXPECT_NE(err.find(want), std::string::npos) << err;
        EXPECT_NE(err.find(c.text), std::string::npos) << err;
        EXPECT_TRUE(inFunction(namedCaller(err), callThrough)) << err;
    }
}

TEST_F(Slots, AHostFunctionStoredAsACodeAddressIsCalledAsItIs) {
    // The value here is the host function's own address, which lies in no slot; the check that
    // rejects stray addresses must let it through.
    auto mix = CodeAddr<u32(u32, u32)>::fromHost(TestFn_Mix);
    EXPECT_EQ(mix(3, 9), 3009u);
}

TEST_F(Slots, TheResetEntryPointStopsTheProgram) {
    auto reset = CodeAddr<void()>::fromAddr(0x80000400);
    EXPECT_EXIT(reset(), testing::ExitedWithCode(1), "fatal: The game jumped to its reset entry point");
}

TEST_F(Slots, APlainJumpOffASlotStartTraps) {
    // Past the end of a slot the area is filled with 0xCC, the breakpoint instruction, so a jump
    // that bypasses the code address check raises SIGTRAP instead of running stray bytes.
    EXPECT_EXIT(jumpThrough(GameAddr::TestFn_Mix + kSlotBytes), testing::KilledBySignal(SIGTRAP), "");
}

TEST_F(Slots, TheSlotAreaIsReadOnlyAndTheGuardPageUntouchable) {
    // The accesses are volatile so that the compiler cannot drop them. The guard page is tried at
    // its first byte with a read and at its last byte, 0xFFF further, with a write.
    EXPECT_EXIT(*reinterpret_cast<volatile u8*>(at(GameAddr::TestFn_Mix)) = 0x90,
                testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT((void)*reinterpret_cast<volatile u8*>(at(kRamLimit)), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(*reinterpret_cast<volatile u8*>(at(kRamLimit + 0xFFF)) = 0, testing::KilledBySignal(SIGSEGV), "");
}

TEST(RegistryTables, SlotRowsAreAscendingInTheCodeRangeAndEachJumpFits) {
    ASSERT_GT(gPortAllFuncCount, 0u);
    for (u32 i = 0; i < gPortAllFuncCount; i++) {
        const PortFuncAddr& r = gPortAllFuncs[i];
        EXPECT_GE(r.addr, 0x80000400u);
        // The highest row allowed leaves 12 bytes before the data segment at 0x8007ADD0, so the
        // last slot cannot run into data.
        EXPECT_LE(r.addr, 0x8007ADC4u);
        EXPECT_EQ(r.addr % 4, 0u) << std::hex << r.addr;
        if (i + 1 < gPortAllFuncCount) {
            EXPECT_LT(r.addr, gPortAllFuncs[i + 1].addr);
            // A jump written for this row must end before the next row starts. Rows without a host
            // function are held only to the ascending order here.
            if (r.func) {
                EXPECT_GE(gPortAllFuncs[i + 1].addr - r.addr, kSlotBytes) << std::hex << r.addr;
            }
        }
    }
    for (u32 i = 0; i < gPortOverlayFuncCount; i++) EXPECT_TRUE(Port_InRam(gPortOverlayFuncs[i].addr, kSlotBytes));
}

TEST(RegistryTables, TestRowsCarryTheirHostFunctionsOrNone) {
    // Gives null for an address without a row. The ASSERT before each use ends the test then, so
    // the pointer is not followed.
    auto find = [](u32 addr) -> const PortFuncAddr* {
        for (u32 i = 0; i < gPortAllFuncCount; i++)
            if (gPortAllFuncs[i].addr == addr) return &gPortAllFuncs[i];
        return nullptr;
    };
    ASSERT_NE(find(GameAddr::TestFn_Mix), nullptr);
    EXPECT_EQ(find(GameAddr::TestFn_Mix)->func, reinterpret_cast<const void*>(&TestFn_Mix));
    ASSERT_NE(find(GameAddr::TestFn_Missing), nullptr);
    EXPECT_EQ(find(GameAddr::TestFn_Missing)->func, nullptr);
    ASSERT_NE(find(0x80000400), nullptr);
    EXPECT_EQ(find(0x80000400)->func, reinterpret_cast<const void*>(&entrypoint));
}

TEST(RegistryTables, WidthRunsAreTheTypedTestRowsInAddressOrder) {
    // {address, width << 24 | count}: u32, s16, f64 in the data segment, u32[2] in the boot block.
    const u32 expect[][2] = {{GameAddr::gTestStaticWord, 0x04000001},
                             {GameAddr::gTestStaticHalf, 0x02000001},
                             {GameAddr::gTestStaticWide, 0x08000001},
                             {GameAddr::gTestBlockWords, 0x04000002}};
    // This has to be an ASSERT: the loop reads four rows and would run past the end of a shorter
    // table. In the last row 0x04000002 splits into width 4 and count 2.
    ASSERT_EQ(gPortStaticWidthCount, 4u);
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(gPortStaticWidths[i][0], expect[i][0]) << i;
        EXPECT_EQ(gPortStaticWidths[i][1], expect[i][1]) << i;
    }
}

// The accepted cases keep the low 29 bits and put them in the 0x80000000 segment: 0xE0100000
// leaves 0x00100000, which becomes 0x80100000. RAM runs from 0x8007ADD0 to 0x8080FFFF, and the
// neighbour on either side gives 0.
TEST(AddressTranslation, N64ToHostAcceptsEverySegmentFormAndOnlyRam) {
    struct Case {
        u32 in;
        uintptr_t out;
    } cases[] = {
        {0xA0100000, 0x80100000}, {0x00100000, 0x80100000}, {0x80100000, 0x80100000},
        {0x80000400, 0},          {0x8080FFFF, 0x8080FFFF}, {0x80810000, 0},
        {0x8007ADCF, 0},          {0x8007ADD0, 0x8007ADD0}, {0xE0100000, 0x80100000},
    };
    for (const Case& c : cases) EXPECT_EQ(Port_N64ToHost(c.in), c.out) << std::hex << c.in;
}

TEST(AddressTranslation, HostToN64KeepsRamPointersOnly) {
    int local = 0;
    EXPECT_EQ(Port_HostToN64(at(0x80100000)), 0x80100000u);
    // A stack variable stands for host memory outside the image. Zero is the answer for it, for
    // the slot area and for kRamLimit, which is the first address past RAM.
    EXPECT_EQ(Port_HostToN64(&local), 0u);
    EXPECT_EQ(Port_HostToN64(at(0x80000400)), 0u);
    EXPECT_EQ(Port_HostToN64(at(kRamLimit)), 0u);
}

using StaticConversion = GameMemory;

TEST_F(StaticConversion, ConvertsOnlyValuesStillWhollyBigEndianAndNeverTwice) {
    PlantBE32(GameAddr::gTestStaticWord, 0x12345678);
    PlantBE16(GameAddr::gTestStaticHalf, 0xABCD);
    const u8 wide[8] = {0x3F, 0xF8, 0, 0, 0, 0, 0, 0};  // 1.5
    PlantBEBytes(GameAddr::gTestStaticWide, wide, 8);
    // The store marks the word as native, so the first pass finds only the half and the wide value
    // to convert and reports 2. After that nothing is big-endian any more and the second pass
    // reports 0; converting again would swap the bytes back.
    Port_Wr32(at(GameAddr::gTestStaticWord), 0xAABBCCDD);  // the game stored to it already
    LogCapture log;
    EXPECT_EQ(Port_ConvertStaticData(kRamStart, kDataSegEnd - kRamStart), 2u);
    EXPECT_EQ(Port_ConvertStaticData(kRamStart, kDataSegEnd - kRamStart), 0u);
    std::string text = log.text();
    EXPECT_NE(text.find("shadow: 2 static values converted at 8007ADD0-800BC8A0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shadow: 0 static values converted at 8007ADD0-800BC8A0\n"), std::string::npos) << text;
    EXPECT_EQ(*reinterpret_cast<u32*>(at(GameAddr::gTestStaticWord)), 0xAABBCCDDu);
    EXPECT_EQ(*reinterpret_cast<u16*>(at(GameAddr::gTestStaticHalf)), 0xABCDu);
    EXPECT_EQ(*reinterpret_cast<f64*>(at(GameAddr::gTestStaticWide)), 1.5);
    EXPECT_EQ(*Port_ShadowOf(GameAddr::gTestStaticHalf), kMarkW2);
    EXPECT_EQ(*Port_ShadowOf(GameAddr::gTestStaticWide + 7), kMarkW8);
}

TEST_F(StaticConversion, ValuesOnlyPartlyInsideTheRangeAreLeftAlone) {
    PlantBE32(GameAddr::gTestStaticWord, 0x12345678);
    // Three bytes cut off the word's end, and a range starting one byte late cuts off its
    // beginning. Neither may convert part of it, while a range of exactly its four bytes is
    // enough.
    EXPECT_EQ(Port_ConvertStaticData(GameAddr::gTestStaticWord, 3), 0u);
    EXPECT_EQ(Port_ConvertStaticData(GameAddr::gTestStaticWord + 1, 16), 0u);
    EXPECT_EQ(*Port_ShadowOf(GameAddr::gTestStaticWord), kMarkBE);
    EXPECT_EQ(Port_ConvertStaticData(GameAddr::gTestStaticWord, 4), 1u);
    EXPECT_EQ(*reinterpret_cast<u32*>(at(GameAddr::gTestStaticWord)), 0x12345678u);
}

TEST_F(StaticConversion, ConvertTurnsConsecutiveValuesNativeWhereStillBigEndian) {
    const u32 a = 0x80200000;
    PlantBE16(a, 0x0102);
    PlantBE16(a + 2, 0x0304);
    PlantBE16(a + 4, 0x0506);
    Port_Wr16(at(a + 2), 0x7777);
    // Three values of width 2. The middle one is already native and is passed over, yet the walk
    // goes on to the third.
    Port_Convert(at(a), 3, 2);
    EXPECT_EQ(*reinterpret_cast<u16*>(at(a)), 0x0102u);
    EXPECT_EQ(*reinterpret_cast<u16*>(at(a + 2)), 0x7777u);
    EXPECT_EQ(*reinterpret_cast<u16*>(at(a + 4)), 0x0506u);
    PlantBE8(a + 8, 0x42);
    // A single byte has no order to change, so its value stays 0x42 and only the mark moves from
    // kMarkBE to kMarkW1.
    Port_Convert(at(a + 8), 1, 1);
    EXPECT_EQ(*at(a + 8), 0x42);
    EXPECT_EQ(*Port_ShadowOf(a + 8), kMarkW1);
    Port_Convert(at(kRamLimit - 2), 1, 4);  // would leave RAM: nothing
    EXPECT_EQ(*Port_ShadowOf(kRamLimit - 2), kMarkUntyped);
}

using BootBlocks = GameMemory;

TEST_F(BootBlocks, OverlaySlotsAppearOnlyWithTheBlockThatHoldsThem) {
    PlantBE32(GameAddr::gTestBlockWords, 0x11223344);
    PlantBE32(GameAddr::gTestBlockWords + 4, 0x55667788);
    LogCapture log;
    // The block covers 0x80131F90 + 0x22F0 = 0x80134280 exclusive, which is where the overlay
    // block begins. Its two words are converted, but no slot may appear yet.
    Port_BlockLoaded(0x80131F90, 8944);  // the data block: no overlay row inside
    EXPECT_EQ(*at(GameAddr::Ovl_ReturnArg), 0x00);
    EXPECT_EQ(*reinterpret_cast<u32*>(at(GameAddr::gTestBlockWords + 4)), 0x55667788u);
    Port_BlockLoaded(0x80134280, 4);  // too short for a whole slot
    EXPECT_EQ(*at(GameAddr::Ovl_ReturnArg), 0x00);
    Port_BlockLoaded(0x80134280, 12016);
    std::string text = log.text();
    EXPECT_NE(text.find("shadow: 2 static values converted at 80131F90-80134280\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shadow: 0 static values converted at 80134280-80137170\n"), std::string::npos) << text;
    for (u32 a : {u32(GameAddr::Ovl_ReturnArg), u32(GameAddr::Ovl_AppendDl), u32(GameAddr::Ovl_ResLoadAlloc)}) {
        // The slot holds a jump in host machine code rather than game data, so its bytes must
        // carry no width or big-endian mark.
        EXPECT_EQ(*at(a), 0xE9) << std::hex << a;
        for (u32 i = 0; i < kSlotBytes; i++) EXPECT_EQ(*Port_ShadowOf(a + i), kMarkUntyped) << std::hex << a;
    }
    auto ret = CodeAddr<u32(u32)>::fromAddr(GameAddr::Ovl_ReturnArg);
    EXPECT_EQ(ret(0x80123456), 0x80123456u);
    // Another block loaded over it takes the slot away again.
    memset(at(GameAddr::Ovl_ReturnArg), 0, kSlotBytes);
    // This fixture is plain GameMemory without the SetUp of Slots, so the variable is set here.
    setenv("GMOR_EXIT_AFTER", "1", 1);
    // The same ret worked a moment ago, so the check must look at the slot on each call and not
    // just when the code address is made.
    EXPECT_EXIT(ret(1), testing::ExitedWithCode(1), "in a block that is not loaded");
}

}  // namespace
