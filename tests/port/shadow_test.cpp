// The shadow hooks, called directly and through game code compiled with the
// game's own flags, and the host-side readers and writers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "port/fast3d/gfx_read.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/port/shadow_game_fixture.h"

extern "C" {
void __asan_load1_noabort(uintptr_t);
void __asan_load2_noabort(uintptr_t);
void __asan_load4_noabort(uintptr_t);
void __asan_load8_noabort(uintptr_t);
void __asan_loadN_noabort(uintptr_t, size_t);
void __asan_store1_noabort(uintptr_t);
void __asan_store2_noabort(uintptr_t);
void __asan_store4_noabort(uintptr_t);
void __asan_store8_noabort(uintptr_t);
void __asan_storeN_noabort(uintptr_t, size_t);
}

namespace {

constexpr u32 kA = 0x80100000;  // a spare place in RAM
constexpr u32 kB = 0x80100100;
constexpr u32 kC = 0x80100200;

u8* at(u32 a) { return reinterpret_cast<u8*>(uintptr_t(a)); }

std::string hexOf(const u8* p, u32 n) {
    std::string s;
    char b[4];
    for (u32 i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}
std::string marks(u32 a, u32 n) { return hexOf(Port_ShadowOf(a), n); }
std::string bytes(u32 a, u32 n) { return hexOf(at(a), n); }

// One call site each, however often called: reports are once per site. The
// empty asm after the call keeps it from becoming a tail jump, which would
// make the caller's call the site.
__attribute__((noinline)) void load2Site(u32 a) {
    __asan_load2_noabort(a);
    asm volatile("");
}
__attribute__((noinline)) void store2Site(u32 a) {
    __asan_store2_noabort(a);
    asm volatile("");
}
__attribute__((noinline)) void copySite(void* d, const void* s, size_t n) {
    memcpy(d, s, n);
    asm volatile("");
}

void plantRec(u32 a) {
    static const u8 kRec[24] = {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0,
                                0, 0, 0, 1,    0,    0, 0, 2, 0,    0,    0, 3};
    PlantBEBytes(a, kRec, 24);
}

using ShadowLoads = GameMemory;

TEST_F(ShadowLoads, FirstLoadConvertsBigEndianValueInPlace) {
    PlantBE32(kA, 0x12345678);
    LogCapture log;
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kA))), 0x12345678u);
    EXPECT_EQ(bytes(kA, 4), "78563412");
    EXPECT_EQ(marks(kA, 4), "40404040");
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kA))), 0x12345678u);
    EXPECT_EQ(bytes(kA, 4), "78563412");
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShadowLoads, LoadAtAnotherWidthReportsOncePerSiteUnlessTheValueReadsTheSameBothWays) {
    struct Case {
        u32 value;
        bool reported;
        const char* marksAfter;
    } cases[] = {
        {0x12345678, true, "40404040"},
        {0x00000000, false, "20204040"},
        {0xFFFFFFFF, false, "20204040"},
        {0xABABABAB, false, "20204040"},
    };
    for (const Case& c : cases) {
        GameMemoryReset();
        PlantBE32(kA, c.value);
        __asan_load4_noabort(kA);
        LogCapture log;
        for (int i = 0; i < 2; i++) load2Site(kA);
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, "shadow: load at another width than stored, 2 bytes at 80100000"), c.reported ? 1 : 0)
            << std::hex << c.value << "\n" << text;
        EXPECT_EQ(marks(kA, 4), c.marksAfter) << std::hex << c.value;
    }
}

TEST_F(ShadowLoads, ReportLineShowsTheBytesAndMarksAroundTheAccess) {
    PlantBE32(kA, 0x12345678);
    __asan_load4_noabort(kA);
    LogCapture log;
    __asan_load2_noabort(kA + 2);
    std::string text = log.text();
    EXPECT_NE(text.find("shadow: load at another width than stored, 2 bytes at 80100002, from code 0x"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[mem 78563412 00000000 sh 40404040 00000000]"), std::string::npos) << text;
}

TEST_F(ShadowLoads, TheReportedSiteIsTheGameCodeThatMadeTheAccess) {
    PlantBE32(kA, 0x12345678);
    Fix_Load32(reinterpret_cast<u32*>(at(kA)));
    LogCapture log;
    Fix_Load16(reinterpret_cast<u16*>(at(kA)));
    std::string text = log.text();
    size_t p = text.find("from code ");
    ASSERT_NE(p, std::string::npos) << text;
    uintptr_t site = strtoull(text.c_str() + p + 10, nullptr, 16);
    uintptr_t fn = reinterpret_cast<uintptr_t>(&Fix_Load16);
    EXPECT_GT(site, fn) << text;
    EXPECT_LT(site, fn + 64) << text;
}

TEST_F(ShadowLoads, LoadOfAPartlyConvertedValueReportsAndMarksItNative) {
    PlantBE32(kA, 0x12345678);
    __asan_load2_noabort(kA);  // converts the first two bytes only
    ASSERT_EQ(marks(kA, 4), "20200101");
    LogCapture log;
    __asan_load4_noabort(kA);
    EXPECT_EQ(CountOf(log.text(), "shadow: load of a partly converted value, 4 bytes at 80100000"), 1);
    EXPECT_EQ(marks(kA, 4), "40404040");
    EXPECT_EQ(bytes(kA, 4), "34125678");  // left as it was
}

TEST_F(ShadowLoads, FillThenLoadNeverSwaps) {
    volatile size_t n = 64;  // keeps the compiler from inlining the fills
    memset(at(kA), 0xFF, n);
    PlantBE32(kB, 0x01020304);
    n = 4;
    memset(at(kB), 0x5A, n);  // a fill over big-endian data makes it native too
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kA))), 0xFFFFFFFFu);
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kB))), 0x5A5A5A5Au);
    EXPECT_EQ(marks(kA, 4), "00000000");
    EXPECT_EQ(marks(kB, 4), "00000000");
}

TEST_F(ShadowLoads, LoadsOutsideRamChangeNothing) {
    u32 local = 0x11223344;
    LogCapture log;
    EXPECT_EQ(Fix_Load32(&local), 0x11223344u);
    Fix_Store32(&local, 5);
    EXPECT_EQ(local, 5u);
    EXPECT_EQ(log.text(), "");
}

using ShadowBytes = GameMemory;

TEST_F(ShadowBytes, ByteLoopCopyCarriesTheMarksAlong) {
    // Converted value: the copy holds the native bytes, marked 4-byte native.
    PlantBE32(kA, 0x12345678);
    Fix_Load32(reinterpret_cast<u32*>(at(kA)));
    LogCapture log;
    Fix_ByteCopy(at(kB), at(kA), 4);
    EXPECT_EQ(marks(kB, 4), "40404040");
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kB))), 0x12345678u);
    // Big-endian bytes stay big-endian at their new place.
    PlantBE32(kC, 0xCAFEF00D);
    Fix_ByteCopy(at(kC + 16), at(kC), 4);
    EXPECT_EQ(marks(kC + 16, 4), "01010101");
    EXPECT_EQ(bytes(kC + 16, 4), "CAFEF00D");
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShadowBytes, ByteLoadOfAWiderValueReportsAtTheNextAccessUnlessItsBytesAreEqual) {
    struct Case {
        u32 value;
        bool reported;
    } cases[] = {{0x12345678, true}, {0x77777777, false}};
    for (const Case& c : cases) {
        GameMemoryReset();
        PlantBE32(kA, c.value);
        __asan_load4_noabort(kA);
        LogCapture log;
        __asan_load1_noabort(kA + 1);
        __asan_load4_noabort(kB);  // untyped, elsewhere
        EXPECT_EQ(CountOf(log.text(), "shadow: byte load of a wider value, 1 bytes at 80100001"), c.reported ? 1 : 0)
            << std::hex << c.value;
        EXPECT_EQ(marks(kA, 4), "40404040");
    }
}

TEST_F(ShadowBytes, PendingAccessesBelongToTheThreadThatMadeThem) {
    PlantBE32(kA, 0x12345678);
    __asan_load4_noabort(kA);
    LogCapture log;
    __asan_load1_noabort(kA + 1);  // pending on this thread
    RunOnGameStack([] {
        __asan_load4_noabort(kB);  // another thread's access resolves nothing here
        __asan_store1_noabort(kC); // nor takes this thread's byte as its own
    });
    EXPECT_EQ(marks(kC, 1), "10");
    std::string before = log.text();
    EXPECT_EQ(before, "");
    LogCapture log2;
    __asan_load4_noabort(kB);
    EXPECT_EQ(CountOf(log2.text(), "shadow: byte load of a wider value, 1 bytes at 80100001"), 1);
}

TEST_F(ShadowBytes, ByteStoreKeepsBigEndianAndMarksOtherBytesNativeOfWidthOne) {
    PlantBE32(kA, 0x12345678);
    __asan_store1_noabort(kA + 1);
    EXPECT_EQ(marks(kA, 4), "01010101");
    __asan_store1_noabort(kB);
    EXPECT_EQ(marks(kB, 1), "10");
}

using ShadowCopies = GameMemory;

TEST_F(ShadowCopies, StructAssignmentCopiesMarksSilentlyAndReportsWithBeCopies) {
    plantRec(kA);
    LogCapture log;
    Fix_AssignRec(reinterpret_cast<FixRec*>(at(kB)), reinterpret_cast<FixRec*>(at(kA)));
    EXPECT_EQ(bytes(kB, 24), bytes(kA, 24));
    EXPECT_EQ(marks(kB, 24), "010101010101010101010101010101010101010101010101");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(Fix_Load32(&reinterpret_cast<FixRec*>(at(kB))->c), 3u);

    setenv("GMOR_BECOPIES", "1", 1);
    Port_ShadowReset();
    LogCapture log2;
    for (int i = 0; i < 2; i++)
        Fix_AssignRec(reinterpret_cast<FixRec*>(at(kC)), reinterpret_cast<FixRec*>(at(kA)));
    unsetenv("GMOR_BECOPIES");
    Port_ShadowReset();
    EXPECT_EQ(CountOf(log2.text(), "shadow: struct copy of big-endian data, 24 bytes at 80100000"), 1) << log2.text();
}

// Two 16-bit fields still in cart order must be read as two 16-bit values:
// a load fused into one 4-byte access would swap the pair as one value.
TEST_F(ShadowCopies, AdjacentHalvesOfBigEndianDataReadAsTwoValues) {
    PlantBE32(kA, 0x12345678);  // lo = 0x1234, hi = 0x5678 in the console's layout
    LogCapture log;
    EXPECT_EQ(Fix_CombineHalves(reinterpret_cast<const FixHalves*>(at(kA))), 0x56781234u);
    EXPECT_EQ(marks(kA, 4), "20202020");
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShadowCopies, BulkLoadAndStorePairInEitherOrder) {
    for (bool storeFirst : {true, false}) {
        GameMemoryReset();
        plantRec(kA);
        LogCapture log;
        if (storeFirst) {
            __asan_storeN_noabort(kB, 24);
            __asan_loadN_noabort(kA, 24);
        } else {
            __asan_loadN_noabort(kA, 24);
            __asan_storeN_noabort(kB, 24);
        }
        memmove(at(kB), at(kA), 24);  // what the instrumented code does after its hooks
        __asan_load4_noabort(kB + 12);
        EXPECT_EQ(log.text(), "") << storeFirst;
        EXPECT_EQ(Port_Rd32(at(kB + 12)), 1u) << storeFirst;
        EXPECT_EQ(marks(kB + 16, 8), "0101010101010101") << storeFirst;
    }
}

TEST_F(ShadowCopies, InlinedEightByteMemcpyPairsAndKeepsBigEndian) {
    PlantBE32(kA, 0x01020304);
    PlantBE32(kA + 4, 0x05060708);
    LogCapture log;
    Fix_Memcpy8(at(kB), at(kA));
    EXPECT_EQ(bytes(kB, 8), "0102030405060708");
    EXPECT_EQ(marks(kB, 8), "0101010101010101");
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kB + 4))), 0x05060708u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShadowCopies, MemcpyCallOfARecordCopiesMarks) {
    plantRec(kA);
    Fix_Load32(&reinterpret_cast<FixRec*>(at(kA))->a);  // one converted field
    Fix_MemcpyRec(reinterpret_cast<FixRec*>(at(kB)), reinterpret_cast<FixRec*>(at(kA)));
    EXPECT_EQ(marks(kB, 24), marks(kA, 24));
    EXPECT_EQ(marks(kB + 12, 8), "4040404001010101");
    EXPECT_EQ(Fix_Load32(&reinterpret_cast<FixRec*>(at(kB))->a), 1u);
    EXPECT_EQ(Fix_Load32(&reinterpret_cast<FixRec*>(at(kB))->b), 2u);
}

TEST_F(ShadowCopies, AggregateIntoALocalOrArgumentReportsAtTheNextAccess) {
    struct Case {
        const char* what;
        void (*copy)(u32 src);
    } cases[] = {
        {"by value", [](u32 s) { Fix_PassRecByValue(reinterpret_cast<FixRec*>(at(s))); }},
        {"into a local", [](u32 s) { Fix_CopyRecToLocal(reinterpret_cast<FixRec*>(at(s))); }},
    };
    for (const Case& c : cases) {
        GameMemoryReset();
        plantRec(kA);
        LogCapture log;
        for (int i = 0; i < 2; i++) {
            c.copy(kA);
            Fix_Load32(reinterpret_cast<u32*>(at(kC)));
        }
        EXPECT_EQ(CountOf(log.text(), "shadow: copy of big-endian data into a local or argument, 24 bytes at 80100000"), 1)
            << c.what;
        EXPECT_EQ(marks(kA, 4), "01010101") << c.what;  // the source is left as it is
    }
}

TEST_F(ShadowCopies, AggregateOfZeroBigEndianBytesIsNotReported) {
    PlantBEBytes(kA, std::vector<u8>(24, 0).data(), 24);
    LogCapture log;
    Fix_PassRecByValue(reinterpret_cast<FixRec*>(at(kA)));
    Fix_Load32(reinterpret_cast<u32*>(at(kC)));
    EXPECT_EQ(log.text(), "");
}

TEST_F(ShadowCopies, StoreNotPairedByAnUntypedLoadNeverPairsWithALaterLoad) {
    plantRec(kA);
    LogCapture log;
    __asan_storeN_noabort(kB, 24);   // a record stored from registers
    __asan_loadN_noabort(kC, 24);    // an untyped record loaded by value: nothing to pair
    __asan_loadN_noabort(kA, 24);    // a big-endian record loaded by value
    __asan_load4_noabort(kC + 64);
    EXPECT_EQ(marks(kB, 24), std::string(48, '0'));
    EXPECT_EQ(CountOf(log.text(), "shadow: copy of big-endian data into a local or argument, 24 bytes at 80100000"), 1)
        << log.text();
}

TEST_F(ShadowCopies, StoreNotPairedByALoadOfAnotherLengthNeverPairsWithALaterLoad) {
    plantRec(kA);
    PlantBE32(kC, 0x11111111);
    PlantBE32(kC + 4, 0x22222222);
    LogCapture log;
    __asan_storeN_noabort(kB, 24);
    __asan_loadN_noabort(kC, 8);
    __asan_loadN_noabort(kA, 24);
    __asan_load4_noabort(kC + 64);
    std::string text = log.text();
    EXPECT_EQ(marks(kB, 24), std::string(48, '0'));
    EXPECT_EQ(CountOf(text, "copy of big-endian data into a local or argument, 8 bytes at 80100200"), 1) << text;
    EXPECT_EQ(CountOf(text, "copy of big-endian data into a local or argument, 24 bytes at 80100000"), 1) << text;
}

TEST_F(ShadowCopies, BlockCopiesCarryMarksAndReportBigEndianIntoHostMemory) {
    volatile size_t n = 16;  // keeps the compiler from inlining the copies
    PlantBE32(kA, 0x12345678);
    u8 local[16];
    LogCapture log;
    copySite(local, at(kA), n);
    copySite(local, at(kA), n);
    EXPECT_EQ(CountOf(log.text(), "shadow: block copy of big-endian data into a local, 16 bytes at 80100000"), 1);
    memcpy(at(kB), at(kA), n);
    EXPECT_EQ(marks(kB, 8), "0101010100000000");
    u8 host[16] = {1, 2, 3, 4};
    memmove(at(kC), host, n);
    EXPECT_EQ(marks(kC, 4), "00000000");
    // Overlapping move: the marks move with the bytes.
    memmove(at(kA + 2), at(kA), n);
    EXPECT_EQ(marks(kA, 8), "0101010101010000");
}

// A 19-byte thunk per site: sub rsp,8; mov edi,addr; call hook; add rsp,8; ret.
// Each thunk is its own return address, so each is a distinct code site.
struct Thunks {
    u8* code;
    size_t size;
    Thunks(int count, u32 addr, void (*hook)(uintptr_t)) {
        size = size_t(count) * 19;
        code = static_cast<u8*>(mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0));
        for (int i = 0; i < count; i++) {
            u8* t = code + i * 19;
            const u8 head[] = {0x48, 0x83, 0xEC, 0x08, 0xBF};
            memcpy(t, head, 5);
            memcpy(t + 5, &addr, 4);
            t[9] = 0xE8;
            s32 rel = s32(reinterpret_cast<intptr_t>(hook) - reinterpret_cast<intptr_t>(t + 14));
            memcpy(t + 10, &rel, 4);
            const u8 tail[] = {0x48, 0x83, 0xC4, 0x08, 0xC3};
            memcpy(t + 14, tail, 5);
        }
    }
    ~Thunks() { munmap(code, size); }
    void call(int i) { reinterpret_cast<void (*)()>(code + i * 19)(); }
};

TEST_F(ShadowCopies, ReportsStopBeingDeduplicatedOnceFourThousandNinetySixSitesAreKnown) {
    PlantBE32(kA, 0x12345678);
    __asan_load4_noabort(kA);
    Thunks sites(4098, kA, __asan_load2_noabort);
    LogCapture log;
    for (int i = 0; i < 4096; i++) sites.call(i);
    for (int i = 0; i < 4096; i++) sites.call(i);  // all known: silent
    sites.call(4096);
    sites.call(4096);
    sites.call(4097);
    EXPECT_EQ(CountOf(log.text(), "load at another width than stored"), 4096 + 3);
}

using ShadowWatch = GameMemory;

TEST_F(ShadowWatch, LogsStoresAndConvertingLoadsOfTheWatchedAddressOncePerSite) {
    setenv("GMOR_WATCH", "80100002", 1);
    Port_ShadowReset();
    PlantBE32(kB, 0x01020304);
    LogCapture log;
    for (int i = 0; i < 2; i++) store2Site(kA + 2);
    __asan_store4_noabort(kA);
    __asan_store4_noabort(kA + 4);  // does not cover it
    std::string text = log.text();
    unsetenv("GMOR_WATCH");
    Port_ShadowReset();
    EXPECT_EQ(CountOf(text, "watch: 2-byte store at 80100002 from code 0x"), 1) << text;
    EXPECT_EQ(CountOf(text, "watch: 4-byte store at 80100000 from code 0x"), 1) << text;
    EXPECT_EQ(CountOf(text, "watch:"), 2) << text;

    setenv("GMOR_WATCH", "0x80100103", 1);
    Port_ShadowReset();
    LogCapture log2;
    __asan_load4_noabort(kB);  // converts
    __asan_load4_noabort(kB);  // already native: no change, no line
    text = log2.text();
    unsetenv("GMOR_WATCH");
    Port_ShadowReset();
    EXPECT_EQ(CountOf(text, "watch: 4-byte store at 80100100 from code 0x"), 1) << text;
}

// A store of n bytes at a covers a .. a + n - 1: the watched address one
// past its end is not in it, its last byte is.
TEST_F(ShadowWatch, AStoreCoversItsOwnBytesOnly) {
    struct {
        u32 at, n;
        bool logged;
    } cases[] = {
        {kA + 3, 1, false}, {kA + 4, 1, true}, {kA + 5, 1, false},
        {kA, 4, false},     {kA + 1, 4, true}, {kA + 4, 4, true},
        {kA + 2, 2, false}, {kA + 3, 2, true}, {kA - 4, 8, false}, {kA, 8, true},
    };
    setenv("GMOR_WATCH", "80100004", 1);
    for (auto& c : cases) {
        Port_ShadowReset();
        LogCapture log;
        switch (c.n) {
        case 1: __asan_store1_noabort(c.at); break;
        case 2: __asan_store2_noabort(c.at); break;
        case 4: __asan_store4_noabort(c.at); break;
        default: __asan_store8_noabort(c.at); break;
        }
        EXPECT_EQ(CountOf(log.text(), "watch: "), c.logged ? 1u : 0u) << std::hex << c.at << " n " << c.n;
    }
    unsetenv("GMOR_WATCH");
    Port_ShadowReset();
}

using ShadowHostAccess = GameMemory;

TEST_F(ShadowHostAccess, ReadN64BytesGivesTheConsoleOrder) {
    PlantBE32(kA, 0x12345678);
    __asan_load4_noabort(kA);
    PlantBE32(kB, 0x9ABCDEF0);
    PlantBE16(kC, 0x1122);
    PlantBE16(kC + 2, 0x3344);
    __asan_load2_noabort(kC + 2);
    u8 out[4];
    EXPECT_EQ(Port_ReadN64Bytes(out, at(kA), 4), 1);
    EXPECT_EQ(hexOf(out, 4), "12345678");
    EXPECT_EQ(Port_ReadN64Bytes(out, at(kB), 4), 1);
    EXPECT_EQ(hexOf(out, 4), "9ABCDEF0");
    EXPECT_EQ(Port_ReadN64Bytes(out, at(kC), 4), 1);
    EXPECT_EQ(hexOf(out, 4), "11223344");
    EXPECT_EQ(Port_ReadN64Bytes(out, at(kA + 1), 2), 1);
    EXPECT_EQ(hexOf(out, 2), "3456");
    u8 host[4] = {1, 2, 3, 4};
    EXPECT_EQ(Port_ReadN64Bytes(out, host, 4), 0);
    EXPECT_EQ(hexOf(out, 4), "01020304");
}

// 56 console-order bytes 00 01 02 ... 37 at kA, held in every state the marks
// know, in runs that cross the readers' 8-byte words at odd places.
void plantMixedMarks() {
    u8 be[56];
    for (u32 i = 0; i < 56; i++) be[i] = u8(i);
    PlantBEBytes(kA, be, 56);                            // 00-37 big-endian
    Port_Wr64(at(kA + 8), 0x08090A0B0C0D0E0Full);        // 08-0F native 8
    Port_Wr32(at(kA + 16), 0x10111213);                  // 10-13 native 4
    Port_Wr16(at(kA + 20), 0x1415);                      // 14-15 native 2
    Port_Wr16(at(kA + 22), 0x1617);                      // 16-17 native 2
    Port_Wr32(at(kA + 24), 0x18191A1B);                  // 18-1F native 4, twice
    Port_Wr32(at(kA + 28), 0x1C1D1E1F);
    const u8 plain[3] = {0x21, 0x22, 0x23};
    Port_WrBytes(at(kA + 33), plain, 3);                 // 21-23 untyped
    Port_Wr8(at(kA + 37), 0x25);                         // 25 stays big-endian
    Port_Wr32(at(kA + 40), 0x28292A2B);                  // 28-33 native 4, three times
    Port_Wr32(at(kA + 44), 0x2C2D2E2F);
    Port_Wr32(at(kA + 48), 0x30313233);
    ASSERT_EQ(marks(kA, 56), "01010101010101018080808080808080404040402020202040404040404040400100000001010101"
                             "40404040404040404040404001010101");
}

TEST_F(ShadowHostAccess, ReadN64BytesGivesTheConsoleOrderAcrossMarkBoundaries) {
    plantMixedMarks();
    struct {
        u32 offset, n;
    } cases[] = {
        {0, 7}, {0, 8}, {0, 9}, {1, 8}, {7, 2}, {7, 9}, {8, 8}, {9, 7}, {9, 8},
        {12, 8}, {15, 2}, {16, 8}, {17, 15}, {18, 8}, {20, 4}, {24, 8}, {26, 8}, {31, 17},
        {33, 3}, {36, 8}, {40, 8}, {41, 7}, {42, 8}, {42, 14}, {47, 1}, {0, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at +" << c.offset << ", " << c.n << " bytes");
        u8 out[56];
        EXPECT_EQ(Port_ReadN64Bytes(out, at(kA + c.offset), c.n), 1);
        u8 want[56];
        for (u32 i = 0; i < c.n; i++) want[i] = u8(c.offset + i);
        EXPECT_EQ(hexOf(out, c.n), hexOf(want, c.n));
    }
    // The value readers agree at every aligned place (the console reads
    // values only there), whatever state its bytes are in.
    for (u32 o = 0; o < 56; o++) {
        u32 want = o << 24 | (o + 1) << 16 | (o + 2) << 8 | (o + 3);
        if (o % 4 == 0) EXPECT_EQ(Port_Rd32(at(kA + o)), want) << "at +" << o;
        // (+34 holds two untyped bytes: a native value of unknown width.)
        if (o % 2 == 0 && o != 34) EXPECT_EQ(Port_Rd16(at(kA + o)), want >> 16) << "at +" << o;
        EXPECT_EQ(Port_Rd8(at(kA + o)), o) << "at +" << o;
    }
}

TEST_F(ShadowHostAccess, ReadN64BytesAtTheEndOfRam) {
    // The last 9 bytes of RAM: whole, then one byte more (in the guard page's
    // place the caller passes a host buffer instead).
    const u8 be[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PlantBEBytes(kRamLimit - 9, be, 9);
    Port_Wr32(at(kRamLimit - 4), 0x06070809);
    u8 out[9];
    EXPECT_EQ(Port_ReadN64Bytes(out, at(kRamLimit - 9), 9), 1);
    EXPECT_EQ(hexOf(out, 9), "010203040506070809");
    EXPECT_EQ(Port_Rd32(at(kRamLimit - 4)), 0x06070809u);
    u8 host[16] = {};
    for (u32 i = 0; i < 16; i++) host[i] = u8(0xA0 + i);
    EXPECT_EQ(Port_ReadN64Bytes(out, host, 9), 0);
    EXPECT_EQ(hexOf(out, 9), "A0A1A2A3A4A5A6A7A8");
}

TEST_F(ShadowHostAccess, WriteN64BytesMarksBigEndianAndRefusesWhatIsNotWhollyInRam) {
    const u8 src[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    EXPECT_EQ(Port_WriteN64Bytes(at(kA), src, 4), 1);
    EXPECT_EQ(marks(kA, 4), "01010101");
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kA))), 0xDEADBEEFu);

    u8 host[4] = {0, 0, 0, 0};
    EXPECT_EQ(Port_WriteN64Bytes(host, src, 4), 0);
    EXPECT_EQ(hexOf(host, 4), "00000000");
    EXPECT_EQ(Port_WriteN64Bytes(at(kRamLimit - 2), src, 4), 0);
    EXPECT_EQ(bytes(kRamLimit - 2, 2), "0000");
}

TEST_F(ShadowHostAccess, ReadersGiveTheConsoleValueWhateverTheMarks) {
    PlantBE32(kA, 0x12345678);       // big-endian
    PlantBE32(kB, 0x12345678);
    __asan_load4_noabort(kB);        // converted at width 4
    Port_Wr32(at(kC), 0x12345678);   // stored natively by the host
    for (u32 a : {kA, kB, kC}) {
        EXPECT_EQ(Port_Rd32(at(a)), 0x12345678u) << std::hex << a;
        EXPECT_EQ(Port_Rd16(at(a)), 0x1234u) << std::hex << a;
        EXPECT_EQ(Port_Rd16(at(a + 2)), 0x5678u) << std::hex << a;
        EXPECT_EQ(Port_Rd8(at(a + 3)), 0x78u) << std::hex << a;
    }
    PlantBE16(kA + 16, 0xFFFE);
    EXPECT_EQ(Port_Rds16(at(kA + 16)), -2);
    u32 host = 0xCAFEF00D;
    EXPECT_EQ(Port_Rd32(&host), 0xCAFEF00Du);
}

// A value rewritten in place while another thread reads it (the game
// converting a value at its first load while the renderer reads the same
// record): the hook stops the writer after the bytes changed and before the
// new marks, and a reader on another thread runs there. It must come back
// with the value before or after the rewrite, never a pair of the new bytes
// with the old marks; the hook lets the writer go on once the reader has
// returned or has found the value busy.
struct SharedRead {
    std::atomic<int> done{0};
    u64 got = 0;
};
SharedRead* sShared;
u64 (*sSharedReader)(u32 a);
std::atomic<u32> sSharedAt;
std::atomic<int> sHookRuns;

void readWhileRewritten(uintptr_t a, u32) {
    if (a != sSharedAt) return;
    sHookRuns++;
    u64 before = Port_ShadowRetries();
    SharedRead* r = sShared;
    const u32 at = u32(a);
    std::thread reader([r, at] {
        r->got = sSharedReader(at);
        r->done = 1;
    });
    while (!r->done.load() && Port_ShadowRetries() == before) std::this_thread::yield();
    reader.detach();
}

TEST_F(ShadowHostAccess, AReaderOnAnotherThreadSeesARewrittenValueWholeBeforeOrAfter) {
    struct Writer {
        const char* what;
        void (*write)(u32 a);
        u32 after;  // the console value once written
    } writers[] = {
        {"the game's first load", [](u32 a) { __asan_load4_noabort(a); }, 0x12345678u},
        {"a host store", [](u32 a) { Port_Wr32(at(a), 0xAABBCCDDu); }, 0xAABBCCDDu},
        {"a host store of console-order bytes",
         [](u32 a) {
             const u8 b[4] = {0xAA, 0xBB, 0xCC, 0xDD};
             Port_WriteN64Bytes(at(a), b, 4);
         },
         0xAABBCCDDu},
    };
    struct Reader {
        const char* what;
        u64 (*read)(u32 a);
    } readers[] = {
        {"Port_Rd32", [](u32 a) { return u64(Port_Rd32(at(a))); }},
        {"Port_Rd16 twice", [](u32 a) { return u64(Port_Rd16(at(a))) << 16 | Port_Rd16(at(a + 2)); }},
        {"Port_Rd8 of its last byte", [](u32 a) { return u64(Port_Rd8(at(a + 3))); }},
        {"Port_ReadN64Bytes",
         [](u32 a) {
             u8 b[4];
             Port_ReadN64Bytes(b, at(a), 4);
             return u64(b[0]) << 24 | u64(b[1]) << 16 | u64(b[2]) << 8 | b[3];
         }},
        {"Port_Rd64 of its word", [](u32 a) { return Port_Rd64(at(a)) >> 32; }},
        {"the renderer's rd32", [](u32 a) { return u64(rd32(at(a))); }},
        {"the renderer's rd16 twice", [](u32 a) { return u64(rd16(at(a))) << 16 | rd16(at(a + 2)); }},
    };
    Port_ShadowSetRewriteHook(readWhileRewritten);
    for (const Writer& w : writers)
        for (const Reader& r : readers) {
            SharedRead result;
            sShared = &result;
            sSharedReader = r.read;
            sSharedAt = 0;  // planting rewrites too
            PlantBE32(kA, 0x12345678);
            PlantBE32(kA + 4, 0);
            sHookRuns = 0;
            sSharedAt = kA;
            w.write(kA);
            sSharedAt = 0;
            EXPECT_EQ(sHookRuns.load(), 1) << w.what;
            while (!result.done.load()) std::this_thread::yield();
            const bool byte = std::string(r.what).find("Rd8") != std::string::npos;
            const u64 before = byte ? 0x78u : 0x12345678u, after = byte ? (w.after & 0xFF) : w.after;
            EXPECT_TRUE(result.got == before || result.got == after)
                << w.what << ", " << r.what << ": read " << std::hex << result.got;
            EXPECT_EQ(Port_Rd32(at(kA)), w.after) << w.what;
        }
    Port_ShadowSetRewriteHook(nullptr);
}

TEST_F(ShadowHostAccess, WritersLeaveTheMarksAGameStoreWould) {
    Port_Wr32(at(kA), 0x01020304);
    Port_Wr16(at(kA + 4), 0x0506);
    Port_Wr64(at(kA + 8), 0x0102030405060708ull);
    EXPECT_EQ(marks(kA, 16), "40404040202000008080808080808080");
    LogCapture log;
    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(kA))), 0x01020304u);
    EXPECT_EQ(Fix_Load16(reinterpret_cast<u16*>(at(kA + 4))), 0x0506u);
    EXPECT_EQ(log.text(), "");

    PlantBE32(kB, 0x11223344);
    Port_Wr8(at(kB + 1), 0x99);  // into big-endian data: stays big-endian
    EXPECT_EQ(marks(kB, 4), "01010101");
    EXPECT_EQ(Port_Rd32(at(kB)), 0x11993344u);
    Port_Wr8(at(kC), 7);
    EXPECT_EQ(marks(kC, 1), "10");
    const u8 blob[3] = {1, 2, 3};
    Port_WrBytes(at(kC + 4), blob, 3);
    EXPECT_EQ(marks(kC + 4, 3), "000000");
    EXPECT_EQ(Fix_Load8(at(kC + 5)), 2u);
}

TEST_F(ShadowHostAccess, MarkHelpersIgnoreRangesNotWhollyInRam) {
    Port_MarkBE(at(kRamLimit - 4), 8);
    EXPECT_EQ(marks(kRamLimit - 4, 4), "00000000");
    Port_MarkBE(at(kA), 4);
    EXPECT_EQ(marks(kA, 4), "01010101");
    Port_MarkNative(at(kA), 4);
    EXPECT_EQ(marks(kA, 4), "00000000");
}

// Values of 4 and 8 bytes at every start the console allows for them in a
// 4-aligned record (an 8-byte value is two words there, so it may start at
// 4 mod 8), stored in each way game memory gets converted values.
using ShadowWideValues = GameMemory;

constexpr u32 kWideSrc = 0x80100400;  // 8-aligned: a value sits at +0 or +4
constexpr u32 kWideDst = 0x80100600;

enum class StoredBy { GameStore, HostStore, GameLoadOfConsoleBytes };

struct WideValue {
    u32 width, start;
    StoredBy by;
};

const char* nameOf(StoredBy b) {
    return b == StoredBy::GameStore ? "game store" : b == StoredBy::HostStore ? "host store" : "converted by a game load";
}

// Console bytes A0 A1 ... around the value, 01 02 ... 08 for the value itself.
std::string wideConsoleBytes(u32 from, u32 n, const WideValue& v) {
    std::string s;
    char b[4];
    for (u32 a = from; a < from + n; a++) {
        u32 o = a - (kWideSrc + v.start);
        snprintf(b, sizeof b, "%02X", o < v.width ? 1 + o : 0xA0 + (a - (kWideSrc - 8)));
        s += b;
    }
    return s;
}

void plantWide(const WideValue& v) {
    u8 around[40];
    for (u32 i = 0; i < 40; i++) around[i] = u8(0xA0 + i);
    PlantBEBytes(kWideSrc - 8, around, 40);
    u32 a = kWideSrc + v.start;
    const u8 console[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u64 value = v.width == 8 ? 0x0102030405060708ull : 0x01020304u;
    switch (v.by) {
    case StoredBy::GameStore:
        if (v.width == 8) Fix_Store64(reinterpret_cast<u64*>(at(a)), value);
        else Fix_Store32(reinterpret_cast<u32*>(at(a)), u32(value));
        break;
    case StoredBy::HostStore:
        if (v.width == 8) Port_Wr64(at(a), value);
        else Port_Wr32(at(a), u32(value));
        break;
    case StoredBy::GameLoadOfConsoleBytes:
        PlantBEBytes(a, console, v.width);
        if (v.width == 8) {
            EXPECT_EQ(Fix_Load64(reinterpret_cast<u64*>(at(a))), value);
        } else {
            EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(a))), u32(value));
        }
        break;
    }
}

// Every way a host reader sees [from, from + n): whole (the word-at-a-time
// path when the value fills a word), byte by byte, word by word and eight
// bytes at a time.
void expectConsoleView(u32 from, u32 n, const std::string& want) {
    u8 out[32];
    ASSERT_LE(n, sizeof out);
    EXPECT_EQ(Port_ReadN64Bytes(out, at(from), n), 1);
    EXPECT_EQ(hexOf(out, n), want) << "whole";
    std::string bytewise, single;
    for (u32 i = 0; i < n; i++) {
        u8 b = Port_Rd8(at(from + i));
        bytewise += hexOf(&b, 1);
        EXPECT_EQ(Port_ReadN64Bytes(&b, at(from + i), 1), 1);
        single += hexOf(&b, 1);
    }
    EXPECT_EQ(bytewise, want) << "Port_Rd8";
    EXPECT_EQ(single, want) << "one byte at a time";
    std::string words;
    for (u32 i = 0; i + 4 <= n; i += 4) {
        u32 w = __builtin_bswap32(Port_Rd32(at(from + i)));
        words += hexOf(reinterpret_cast<u8*>(&w), 4);
    }
    EXPECT_EQ(words, want.substr(0, n / 4 * 8)) << "Port_Rd32";
    // Eight bytes from either start of a word, across values or within one.
    std::string wide, wideWant;
    for (u32 i = 0; i + 8 <= n; i += 4) {
        u64 v = __builtin_bswap64(Port_Rd64(at(from + i)));
        wide += hexOf(reinterpret_cast<u8*>(&v), 8);
        wideWant += want.substr(2 * i, 16);
    }
    EXPECT_EQ(wide, wideWant) << "Port_Rd64";
}

const WideValue kWideValues[] = {
    {8, 0, StoredBy::GameStore},  {8, 4, StoredBy::GameStore},
    {8, 0, StoredBy::HostStore},  {8, 4, StoredBy::HostStore},
    {8, 0, StoredBy::GameLoadOfConsoleBytes}, {8, 4, StoredBy::GameLoadOfConsoleBytes},
    {4, 0, StoredBy::GameStore},  {4, 4, StoredBy::GameStore},
    {4, 4, StoredBy::HostStore},  {4, 4, StoredBy::GameLoadOfConsoleBytes},
};

TEST_F(ShadowWideValues, ReadInConsoleOrderAtEitherStartOfAWord) {
    for (const WideValue& v : kWideValues) {
        SCOPED_TRACE(testing::Message() << v.width << " bytes at " << v.start << " mod 8, " << nameOf(v.by));
        GameMemoryReset();
        plantWide(v);
        u32 a = kWideSrc + v.start;
        expectConsoleView(a, v.width, wideConsoleBytes(a, v.width, v));
        // From the 8-aligned word before it to the one after: values and
        // big-endian bytes share the readers' words.
        expectConsoleView(kWideSrc - 8, 32, wideConsoleBytes(kWideSrc - 8, 32, v));
        LogCapture log;
        if (v.width == 8) {
            EXPECT_EQ(Fix_Load64(reinterpret_cast<u64*>(at(a))), 0x0102030405060708ull);
        } else {
            EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(a))), 0x01020304u);
        }
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(ShadowWideValues, CopiesToEitherStartOfAWordReadTheSame) {
    struct Copy {
        const char* what;
        void (*copy)(u8* d, const u8* s);
    } copies[] = {
        {"memcpy",
         [](u8* d, const u8* s) {
             volatile size_t n = 16;  // a library call, not an inlined copy
             memcpy(d, s, n);
         }},
        {"memmove",
         [](u8* d, const u8* s) {
             volatile size_t n = 16;
             memmove(d, s, n);
         }},
        {"struct assignment",
         [](u8* d, const u8* s) {
             Fix_AssignTimed(reinterpret_cast<FixTimed*>(d), reinterpret_cast<const FixTimed*>(s));
         }},
        {"byte loop", [](u8* d, const u8* s) { Fix_ByteCopy(d, s, 16); }},
    };
    for (const WideValue& v : kWideValues) {
        for (const Copy& c : copies) {
            for (u32 dstStart : {0u, 4u}) {
                SCOPED_TRACE(testing::Message() << v.width << " bytes at " << v.start << " mod 8, " << nameOf(v.by)
                                                << ", " << c.what << " to " << dstStart << " mod 8");
                GameMemoryReset();
                plantWide(v);
                u32 a = kWideSrc + v.start, d = kWideDst + dstStart;
                LogCapture log;
                c.copy(at(d), at(a));
                std::string want = wideConsoleBytes(a, 16, v);
                expectConsoleView(d, 16, want);
                expectConsoleView(a, 16, want);  // the source keeps its meaning
                if (v.width == 8) {
                    EXPECT_EQ(Fix_Load64(reinterpret_cast<u64*>(at(d))), 0x0102030405060708ull);
                } else {
                    EXPECT_EQ(Fix_Load32(reinterpret_cast<u32*>(at(d))), 0x01020304u);
                }
                EXPECT_EQ(log.text(), "");
            }
        }
    }
}

// A byte load of an 8-byte value is checked against that value's own eight
// bytes: it reads the console's byte only when they are all equal.
TEST_F(ShadowWideValues, ByteLoadOfAnEightByteValueAtFourModEightChecksItsOwnBytes) {
    struct Case {
        const char* what;
        u32 before;  // the word before the value, stored at width 4
        u64 value;
        bool reported;
    } cases[] = {
        {"equal bytes, other bytes before", 0x12345678, 0x7777777777777777ull, false},
        {"unequal bytes, the first half like the word before", 0x55555555, 0x1111111155555555ull, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameMemoryReset();
        Fix_Store32(reinterpret_cast<u32*>(at(kWideSrc)), c.before);
        Fix_Store64(reinterpret_cast<u64*>(at(kWideSrc + 4)), c.value);
        LogCapture log;
        Fix_Load8(at(kWideSrc + 5));
        Fix_Load32(reinterpret_cast<u32*>(at(kC)));  // untyped, elsewhere: resolves the byte load
        std::string text = log.text();
        EXPECT_EQ(CountOf(text, "shadow: byte load of a wider value, 1 bytes at 80100405"), c.reported ? 1 : 0) << text;
    }
}

// Port_Rd64 reads a value stored natively at its own start whole, and eight
// bytes of other native values as the console holds them: each value's bytes
// in console order, in address order.
TEST_F(ShadowWideValues, EightByteReaderOverNativeNeighbours) {
    struct Case {
        const char* what;
        u32 start;  // of the read, mod 8
        void (*store)(u32 a);
        u64 want;
    } cases[] = {
        {"a u64 at 0 mod 8", 0, [](u32 a) { Port_Wr64(at(a), 0x0102030405060708ull); }, 0x0102030405060708ull},
        {"a u64 at 4 mod 8", 4, [](u32 a) { Port_Wr64(at(a), 0x0102030405060708ull); }, 0x0102030405060708ull},
        {"two words", 0,
         [](u32 a) { Port_Wr32(at(a), 0x01020304u), Port_Wr32(at(a + 4), 0x05060708u); }, 0x0102030405060708ull},
        {"two u64 halves at 4 mod 8", 4,
         [](u32 a) { Port_Wr64(at(a - 4), 0x1111111101020304ull), Port_Wr64(at(a + 4), 0x0506070822222222ull); },
         0x0102030405060708ull},
        {"untyped bytes", 0,
         [](u32 a) {
             const u64 v = 0x0102030405060708ull;
             Port_WrBytes(at(a), &v, 8);
         },
         0x0102030405060708ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameMemoryReset();
        const u32 a = kWideSrc + c.start;
        c.store(a);
        EXPECT_EQ(Port_Rd64(at(a)), c.want);
    }
}

}  // namespace
