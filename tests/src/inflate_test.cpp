// The DEFLATE decoder against zlib's encoder, and on damaged streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <utility>
#include <vector>

#include "port/src/rom.h"
#include "port/src/shadow.h"
#include "src/inflate.h"
#include "src/mem/mem.h"
#include "src/romfile/romfile.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/cart.h"

namespace {

class Inflate : public GameHeap {
protected:
    // Decodes comp (copied into game memory) into a buffer of `expect` bytes
    // followed by guard bytes, returning the result code.
    s32 run(const Bytes& comp, s32 expect, Bytes* out = nullptr) {
        u8* src = static_cast<u8*>(Mem_Alloc(u32(comp.size()) + 1));
        memcpy(src, comp.data(), comp.size());
        u8* dst = static_cast<u8*>(Mem_Alloc(u32(expect) + 16));
        memset(dst, 0xEE, size_t(expect) + 16);
        s32 r = -2;
        RunOnGameStack([&] { r = Decompress_ToBuffer(src, s32(comp.size()), dst, expect); });
        for (int i = 0; i < 16; i++) EXPECT_EQ(dst[expect + i], 0xEE) << "written past the output";
        if (out) {
            out->resize(size_t(expect));
            Port_ReadN64Bytes(out->data(), dst, u32(expect));
        }
        lastOut = dst;
        return r;
    }
    u8* lastOut = nullptr;
};

struct Case {
    const char* name;
    int level, strategy;
    Bytes (*data)(size_t, u32);
    size_t size;
};

TEST_F(Inflate, DecodesZlibStreamsOfEveryBlockKind) {
    const Case cases[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY, RandomData, 70000},  // several stored blocks
        {"fixed", 9, Z_FIXED, TextData, 100000},
        {"dynamic text", 9, Z_DEFAULT_STRATEGY, TextData, 200000},  // matches across window wraps
        {"dynamic mixed", 6, Z_DEFAULT_STRATEGY, MixedData, 300000},
        {"huffman only", 9, Z_HUFFMAN_ONLY, MixedData, 50000},
        {"runs", 9, Z_RLE, MixedData, 90000},
        {"one byte", 9, Z_DEFAULT_STRATEGY, TextData, 1},
        {"empty", 9, Z_DEFAULT_STRATEGY, TextData, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data(c.size, 7), got;
        Bytes comp = RawDeflate(data, c.level, c.strategy);
        ASSERT_EQ(ZlibInflate(comp, data.size()), data);
        EXPECT_EQ(run(comp, s32(data.size()), &got), 0);
        EXPECT_TRUE(got == data);
        if (!data.empty()) {
            EXPECT_EQ(*Port_ShadowOf(uintptr_t(lastOut)), kMarkBE);
            EXPECT_EQ(*Port_ShadowOf(uintptr_t(lastOut + data.size() - 1)), kMarkBE);
        }
    }
}

TEST_F(Inflate, ReadsFromTheArchiveStreamInChunks) {
    // 300 KB of random data deflates to more than 16 KB: several input chunks.
    Bytes data = MixedData(300000, 3);
    Bytes comp = RawDeflate(data, 6);
    ASSERT_GT(comp.size(), 3u * 16384);
    ASSERT_EQ(Cart_Put(TestCartImage(), kRomArchiveStart + 100, comp.data(), u32(comp.size())), 0);
    RunOnGameStack([&] {
        RomFile* f = RomFile_Open();
        RomFile_Seek(f, 100, 0);
        u8* dst = static_cast<u8*>(Mem_Alloc(u32(data.size())));
        EXPECT_EQ(Decompress_Stream(f, s32(comp.size()), dst, s32(data.size())), 0);
        EXPECT_EQ(memcmp(dst, data.data(), data.size()), 0);
        // The same stream with a compressed size one byte short, then one over.
        RomFile_Seek(f, 100, 0);
        EXPECT_EQ(Decompress_Stream(f, s32(comp.size() - 1), dst, s32(data.size())), -1);
        RomFile_Seek(f, 100, 0);
        EXPECT_EQ(Decompress_Stream(f, s32(comp.size() + 1), dst, s32(data.size())), -1);
    });
    Bytes zero(comp.size() + 100);
    Cart_Put(TestCartImage(), kRomArchiveStart, zero.data(), u32(zero.size()));
}

// A fixed block: literal 'a', then a match of length 3 at distance code dcode.
static Bytes literalThenMatch(u32 dcode) {
    BitWriter w;
    w.bits(1, 1), w.bits(1, 2);
    w.fixedLiteral('a');
    w.fixedLiteral(257);  // length 3
    w.code(dcode, 5);
    w.fixedLiteral(256);
    return w.finish();
}

TEST_F(Inflate, ReferencesOnlyBytesAlreadyDecoded) {
    Bytes got;
    EXPECT_EQ(run(literalThenMatch(0), 4, &got), 0);  // distance 1
    EXPECT_EQ(std::string(got.begin(), got.end()), "aaaa");
    EXPECT_EQ(run(literalThenMatch(1), 4), -1);   // distance 2 with one byte decoded
    EXPECT_EQ(run(literalThenMatch(30), 4), -1);  // distance codes 30 and 31 do not exist
}

// ---- match copies: every distance class, both window wraps, and the oldest
// bytes of the window, which a copy must never write over.

// One fixed-code block of literals and matches (length 3..258, distance 1..32768).
struct FixedStream {
    BitWriter w;
    explicit FixedStream(bool last = true) { w.bits(last, 1), w.bits(1, 2); }
    void literals(const Bytes& b) {
        for (u8 c : b) w.fixedLiteral(c);
    }
    void match(u32 len, u32 dist) {
        static const u16 lb[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const u16 db[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                   33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        u32 l = 28;
        while (lb[l] > len) l--;
        w.fixedLiteral(257 + l);
        u32 le = l < 8 || l == 28 ? 0 : (l - 4) / 4;
        w.bits(len - lb[l], le);
        u32 d = 29;
        while (db[d] > dist) d--;
        w.code(d, 5);
        w.bits(dist - db[d], d < 4 ? 0 : (d - 2) / 2);
    }
    Bytes finish() {
        w.fixedLiteral(256);
        return w.finish();
    }
};

struct MatchCase {
    const char* name;
    u32 prefix;  // random literals first
    std::vector<std::pair<u32, u32>> matches;  // (length, distance)
};

TEST_F(Inflate, MatchCopiesAgreeWithZlib) {
    std::vector<std::pair<u32, u32>> allLengths;
    for (u32 d : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u})
        for (u32 len : {3u, 7u, 8u, 9u, 15u, 16u, 17u, 258u}) allLengths.push_back({len, d});
    const MatchCase cases[] = {
        {"distances 1 to 17, lengths 3 to 258", 20, allLengths},
        // The destination wraps: the match starts a few bytes before the window's end.
        {"destination wraps, distance 1", 32768 - 5, {{20, 1}}},
        {"destination wraps, distance 7", 32768 - 5, {{20, 7}}},
        {"destination wraps, distance 8", 32768 - 5, {{20, 8}}},
        {"destination wraps, distance 9", 32768 - 3, {{258, 9}}},
        // The source wraps: it starts in the window's tail and runs past its end.
        {"source wraps", 32768 + 10, {{40, 30}}},
        {"source ahead by less than 8", 32768 + 10, {{258, 32763}}},
        {"distance 32768", 32768 + 10, {{258, 32768}}},
        // A copy whose length is no multiple of 8, then matches at the largest
        // distances: they read the bytes just past the first copy's end.
        {"oldest bytes survive a copy", 33000, {{13, 100}, {3, 32767}, {5, 32768}, {258, 32761}}},
        {"oldest bytes survive a run", 33000, {{13, 1}, {258, 32765}}},
        {"oldest bytes survive a pattern", 33000, {{13, 3}, {258, 32765}}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        FixedStream f;
        f.literals(RandomData(c.prefix, 9));
        u32 size = c.prefix;
        for (auto [len, dist] : c.matches) f.match(len, dist), size += len;
        Bytes comp = f.finish(), got;
        Bytes want = ZlibInflate(comp, size);
        ASSERT_EQ(want.size(), size) << "the stream itself is wrong";
        EXPECT_EQ(run(comp, s32(size), &got), 0);
        EXPECT_TRUE(got == want);
    }
}

// A stored block of n bytes after fixed-code literals, then a fixed block with
// one match: the stored bytes go to the output directly and the window keeps
// the block's last 32 KB for the match.
static Bytes literalsStoredMatch(u32 before, u32 n, u32 len, u32 dist) {
    FixedStream f(false);
    f.literals(RandomData(before, 4));
    f.w.fixedLiteral(256);
    f.w.bits(0, 1), f.w.bits(0, 2);
    while (f.w.n) f.w.bits(0, 1);
    f.w.bits(n, 16), f.w.bits(~n & 0xFFFF, 16);
    for (u8 c : RandomData(n, 6)) f.w.bits(c, 8);
    f.w.bits(1, 1), f.w.bits(1, 2);
    if (len) f.match(len, dist);
    return f.finish();
}

TEST_F(Inflate, StoredBlocksKeepTheWindowForLaterMatches) {
    struct {
        const char* name;
        u32 before, n, len, dist;
    } cases[] = {
        {"empty block between codes", 10, 0, 8, 10},
        {"short block after pending literals", 10, 5, 20, 12},
        {"match reaches before the block", 100, 40, 30, 120},
        {"block of 32767, match at 32768", 10, 32767, 258, 32768},
        {"block of 32768, match at 32768", 10, 32768, 258, 32768},
        {"block of 32769, match at 32768", 10, 32769, 258, 32768},
        {"largest block, window wrapped before", 40000, 65535, 258, 32768},
        {"largest block, nearest match", 40000, 65535, 258, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes comp = literalsStoredMatch(c.before, c.n, c.len, c.dist), got;
        u32 size = c.before + c.n + c.len;
        Bytes want = ZlibInflate(comp, size);
        ASSERT_EQ(want.size(), size) << "the stream itself is wrong";
        EXPECT_EQ(run(comp, s32(size), &got), 0);
        EXPECT_TRUE(got == want);
        EXPECT_EQ(*Port_ShadowOf(uintptr_t(lastOut + c.before)), kMarkBE);
        // One byte short of the output: refused, and nothing written past it.
        EXPECT_EQ(run(comp, s32(size - 1)), -1);
    }
}

TEST_F(Inflate, StoredBlockAcrossInputChunks) {
    // 65535 stored bytes read through the archive stream's 16 KB chunks.
    Bytes comp = literalsStoredMatch(3, 65535, 100, 32768);
    u32 size = 3 + 65535 + 100;
    Bytes want = ZlibInflate(comp, size);
    ASSERT_EQ(want.size(), size);
    ASSERT_EQ(Cart_Put(TestCartImage(), kRomArchiveStart + 100, comp.data(), u32(comp.size())), 0);
    RunOnGameStack([&] {
        RomFile* f = RomFile_Open();
        RomFile_Seek(f, 100, 0);
        u8* dst = static_cast<u8*>(Mem_Alloc(size));
        EXPECT_EQ(Decompress_Stream(f, s32(comp.size()), dst, s32(size)), 0);
        Bytes got(size);
        Port_ReadN64Bytes(got.data(), dst, size);
        EXPECT_TRUE(got == want);
    });
    Bytes zero(comp.size() + 100);
    Cart_Put(TestCartImage(), kRomArchiveStart, zero.data(), u32(zero.size()));
}

TEST_F(Inflate, RefusesDamagedStreams) {
    Bytes text = TextData(40000, 5);
    Bytes good = RawDeflate(text, 9);
    Bytes trailing = good;
    trailing.push_back(0);
    BitWriter type3;
    type3.bits(1, 1), type3.bits(3, 2), type3.bits(0, 13);
    BitWriter badLen;  // stored block whose length complement does not match
    badLen.bits(1, 1), badLen.bits(0, 2), badLen.bits(0, 5), badLen.bits(4, 16), badLen.bits(4, 16);
    BitWriter overRepeat;  // dynamic block whose code-length repeat runs past the total
    overRepeat.bits(1, 1), overRepeat.bits(2, 2);
    overRepeat.bits(0, 5), overRepeat.bits(0, 5), overRepeat.bits(15, 4);  // 257 + 1 codes, 19 cl
    for (int i = 0; i < 19; i++) overRepeat.bits(i == 2 ? 1 : 2, 3);  // one 1-bit and 18 2-bit codes
    BitWriter literal288;  // fixed code 286 is not a length
    literal288.bits(1, 1), literal288.bits(1, 2), literal288.fixedLiteral(286);
    struct {
        const char* name;
        Bytes comp;
        s32 expect;
    } cases[] = {
        {"block type 3", type3.finish(), 1},
        {"stored length complement", badLen.finish(), 4},
        {"code-length code over-subscribed", overRepeat.finish(), 1},
        {"length code 286", literal288.finish(), 3},
        {"trailing byte", trailing, s32(text.size())},
        {"expected size one short", good, s32(text.size()) - 1},
        {"expected size one over", good, s32(text.size()) + 1},
        {"no input", Bytes{}, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.comp, c.expect), -1);
    }
    for (size_t cut : {size_t(1), good.size() / 3, good.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(run(Bytes(good.begin(), good.begin() + long(cut)), s32(text.size())), -1);
    }
}

// A whole stored block ("data", with its four bytes after the header) whose
// length complement is nlen: only the true complement is accepted.
TEST_F(Inflate, AStoredBlockNeedsTheTrueLengthComplement) {
    struct {
        u32 nlen;
        s32 result;
    } cases[] = {{0xFFFB, 0}, {0xFFFA, -1}, {0xFFFC, -1}, {0x0004, -1}, {0x7FFB, -1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.nlen);
        BitWriter w;
        w.bits(1, 1), w.bits(0, 2), w.bits(0, 5), w.bits(4, 16), w.bits(c.nlen, 16);
        for (char ch : std::string("data")) w.bits(u8(ch), 8);
        Bytes got;
        EXPECT_EQ(run(w.finish(), 4, &got), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(got.begin(), got.end()), "data");
        }
    }
}

// A dynamic block whose distance table has no codes at all. Code lengths go
// through a code-length code of sixteen 4-bit codes (symbol s is code s); the
// literal/length code gives 'a' and the end of block one bit each, and with
// a length symbol: 'a' 1 bit, end and length 3 (257) 2 bits.
Bytes NoDistanceCodes(bool withLength, bool useLength) {
    static const u8 kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    u32 nl = withLength ? 258 : 257;
    BitWriter w;
    w.bits(1, 1), w.bits(2, 2);
    w.bits(nl - 257, 5), w.bits(0, 5), w.bits(15, 4);
    for (u8 sym : kOrder) w.bits(sym >= 16 ? 0 : 4, 3);
    for (u32 i = 0; i < nl; i++) {
        u32 len = i == 'a' ? 1 : i == 256 ? (withLength ? 2 : 1) : i == 257 ? 2 : 0;
        w.code(len, 4);
    }
    w.code(0, 4);  // the one distance code: unused
    w.code(0, 1);  // 'a'
    if (useLength) w.code(3, 2);  // length 3: a match with no distance code
    w.code(withLength ? 2 : 1, withLength ? 2 : 1);  // end of block
    return w.finish();
}

TEST_F(Inflate, ADistanceTableWithNoCodes) {
    Bytes got;
    EXPECT_EQ(run(NoDistanceCodes(false, false), 1, &got), 0) << "literals only";
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(run(NoDistanceCodes(true, false), 1), -1) << "a length symbol with no distance code";
    EXPECT_EQ(run(NoDistanceCodes(true, true), 4), -1) << "a match with no distance code";
}

TEST_F(Inflate, CodesMayNotReachPastTheInput) {
    // Header, 'a' and the all-zero end-of-block code: 18 bits in 3 bytes.
    BitWriter w;
    w.bits(1, 1), w.bits(1, 2);
    w.fixedLiteral('a');
    w.fixedLiteral(256);
    Bytes full = w.finish();
    ASSERT_EQ(full.size(), 3u);
    Bytes got;
    EXPECT_EQ(run(full, 1, &got), 0);
    EXPECT_EQ(got[0], 'a');
    // Cut to 16 bits, the last two bits of the end code are missing: zeros
    // read past the end would complete it, and must not.
    EXPECT_EQ(run(Bytes(full.begin(), full.begin() + 2), 1), -1);
}

TEST_F(Inflate, EmptyStoredBlockNeedsAnExpectedSizeOfZero) {
    BitWriter w;
    w.bits(1, 1), w.bits(0, 2), w.bits(0, 5), w.bits(0, 16), w.bits(0xFFFF, 16);
    Bytes comp = w.finish();
    EXPECT_EQ(run(comp, 0), 0);
    EXPECT_EQ(run(comp, 1), -1);
}

TEST_F(Inflate, OverlongOutputStopsAtTheExpectedSize) {
    Bytes data(100000, 'x');
    Bytes comp = RawDeflate(data, 9);
    Bytes got;
    EXPECT_EQ(run(comp, 40000, &got), -1);  // guard bytes checked by run()
}

TEST_F(Inflate, TableBuilderResults) {
    using game::huft;
    struct {
        const char* name;
        std::vector<u8> lengths;
        s32 result, bits;
    } cases[] = {
        {"complete", {2, 2, 2, 2}, 0, 2},
        {"single one-bit code", {1, 0, 0}, 0, 1},
        {"incomplete", {2, 2, 2, 0}, 1, 2},
        {"over-subscribed", {1, 1, 1}, 2, -1},
        {"all zero", {0, 0, 0}, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        huft* t = nullptr;
        s32 m = 7;
        EXPECT_EQ(game::huft_build(c.lengths.data(), u32(c.lengths.size()), 19, nullptr, nullptr, 0, &t, &m),
                  c.result);
        if (c.bits >= 0) {
            EXPECT_EQ(m, c.bits);
        }
        if (t) game::huft_free(t);
    }
}

}  // namespace
