// Linking ELF data objects in place, and looking up their symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "port/src/shadow.h"
#include "src/elf.h"
#include "src/mem/mem.h"
#include "src/zip.h"
#include "src/romfile/romfile.h"
#include "tests/kit/archive_kit.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tools/mkcart/cart.h"

namespace {

// Names passed to resolve, in call order and with repeats. Being global, it outlives a test and
// has to be cleared.
std::vector<std::string> gAsked;
// Gives every name the same address, so a relocated word shows that address plus its addend.
u32 resolve(const char* name) {
    std::string s;  // the name lies in the object's console-order bytes
    for (const char* p = name; Port_Rd8(p); p++) s += char(Port_Rd8(p));
    gAsked.push_back(s);
    return 0x80400000u;
}

// .data words 0..5 and their relocations: a defined symbol of .rodata, an
// undefined one twice, a type other than 2, an absolute symbol.
ElfObject sample() {
    // Symbols count from 1, because ELF reserves entry 0. Relocations are offset, symbol, type:
    // {0, 2, 2} patches word 0 with Table, and {12, 1, 4} names root with a type the linker must
    // skip. Section 1 is .data, 2 is .rodata, and 0xFFF1 is ELF's absolute index.
    return BuildElf({0x100, 0, 7, 0xAAAA, 0x10, 0x55},  // .data
                    {0xDEAD, 0xBEEF},                   // .rodata
                    {{"root", 0x10, 1}, {"Table", 4, 2}, {"extern_fn", 0, 0}, {"abs", 0x1234, 0xFFF1}},
                    {{0, 2, 2}, {4, 3, 2}, {8, 3, 2}, {12, 1, 4}, {16, 4, 2}});
}

// Provides the game heap together with the section names that the linker looks up in game memory.
class Elf : public GameHeap {
protected:
    void SetUp() override {
        GameHeap::SetUp();
        // The lengths count the terminating zero: ".symtab" is seven characters, planted as 8
        // bytes.
        PlantBEBytes(GameAddr::gElfSymtabName, ".symtab", 8);
        PlantBEBytes(GameAddr::gElfStrtabName, ".strtab", 8);
        PlantBEBytes(GameAddr::gElfDataName, ".data", 6);
        PlantBEBytes(GameAddr::gElfRelName, ".rel.data", 10);
        gAsked.clear();
    }
    // The object in game memory, marked as decoded console-order data.
    u8* place(const Bytes& b) {
        // Each call makes a fresh copy, so linking never alters the test's own bytes. The caller
        // may free it with Mem_Free.
        u8* p = static_cast<u8*>(Mem_Alloc(u32(b.size())));
        PlantBEBytes(GamePtr<u8>::toAddr(p), b.data(), u32(b.size()));
        return p;
    }
    // Reads memory back in console order, whatever order the port stores it in, so the result can
    // be compared directly with the bytes given to place.
    static Bytes consoleBytes(const u8* p, size_t n) {
        Bytes b(n);
        Port_ReadN64Bytes(b.data(), p, u32(n));
        return b;
    }
};

TEST_F(Elf, RelocatesAgainstDefinedUndefinedAndAbsoluteSymbols) {
    RunOnGameStack([&] {
        ElfObject o = sample();
        u8* obj = place(o.bytes);
        // Relocated words hold game addresses, not host pointers, so the expected values start
        // from the object's game address.
        u32 base = GamePtr<u8>::toAddr(obj);
        Elf_Link(obj, u32(o.bytes.size()), resolve);
        const u8* data = obj + o.sectionOffset[1];
        EXPECT_EQ(Port_Rd32(data + 0), 0x100 + base + o.sectionOffset[2] + 4);  // addend kept in place
        EXPECT_EQ(Port_Rd32(data + 4), 0x80400000u);
        EXPECT_EQ(Port_Rd32(data + 8), 0x80400007u);
        EXPECT_EQ(Port_Rd32(data + 12), 0xAAAAu);  // type 4 is skipped
        EXPECT_EQ(Port_Rd32(data + 16), 0x10u + 0x1234u);
        EXPECT_EQ(Port_Rd32(data + 20), 0x55u);
        // The resolver is asked once per relocation, not once per name: extern_fn is used at
        // offsets 4 and 8.
        EXPECT_EQ(gAsked, (std::vector<std::string>{"extern_fn", "extern_fn"}));
    });
}

// Lookup works on an object that was not linked. It must respect case and must not accept a prefix
// such as "roo" for "root".
TEST_F(Elf, FindsSymbolsByExactName) {
    RunOnGameStack([&] {
        ElfObject o = sample();
        u8* obj = place(o.bytes);
        u32 size = u32(o.bytes.size());
        EXPECT_EQ(Elf_FindSymbol(obj, size, "root"), obj + o.sectionOffset[1] + 0x10);
        EXPECT_EQ(Elf_FindSymbol(obj, size, "Table"), obj + o.sectionOffset[2] + 4);
        EXPECT_EQ(Elf_FindSymbol(obj, size, "ROOT"), nullptr);
        EXPECT_EQ(Elf_FindSymbol(obj, size, "table"), nullptr);
        EXPECT_EQ(Elf_FindSymbol(obj, size, "roo"), nullptr);
    });
}

TEST_F(Elf, ObjectWithoutRelocationsIsLeftUnchanged) {
    RunOnGameStack([&] {
        ElfObject o = BuildElf({1, 2, 3}, {}, {{"root", 0, 1}}, {});
        u8* obj = place(o.bytes);
        Elf_Link(obj, u32(o.bytes.size()), resolve);
        // Compares the whole object, headers included, not just .data.
        EXPECT_EQ(consoleBytes(obj, o.bytes.size()), o.bytes);
        EXPECT_TRUE(gAsked.empty());
    });
}

TEST_F(Elf, DamagedObjectsAreRefusedWhole) {
    RunOnGameStack([&] {
        const ElfObject good = sample();
        // Symbol entries are 16 bytes and relocations 8. Thus rel + 8 * 4 is the fifth and last
        // relocation, with four good ones before it: a linker that patched as it checked would
        // leave those applied and fail the comparison below. sym + 16 * 2 is Table, used by the
        // first relocation, and sym + 16 * 3 is extern_fn.
        const u32 sym = good.symtabOffset, rel = good.relOffset;
        struct {
            const char* name;
            void (*damage)(Bytes&, u32 sym, u32 rel);
        } cases[] = {
            {"symbol index past the table", [](Bytes& b, u32, u32 r) { PutBE32(b, r + 8 * 4 + 4, 40u << 8 | 2); }},
            {"offset past the section", [](Bytes& b, u32, u32 r) { PutBE32(b, r + 8 * 4, 24); }},
            {"offset straddling the section end", [](Bytes& b, u32, u32 r) { PutBE32(b, r + 8 * 4, 22); }},
            {"offset not word aligned", [](Bytes& b, u32, u32 r) { PutBE32(b, r + 8 * 4, 2); }},
            {"common symbol", [](Bytes& b, u32 s, u32) { PutBE16(b, s + 16 * 2 + 14, 0xFFF2); }},
            {"section index past the headers", [](Bytes& b, u32 s, u32) { PutBE16(b, s + 16 * 2 + 14, 7); }},
            {"name outside the string table", [](Bytes& b, u32 s, u32) { PutBE32(b, s + 16 * 3, 0x7FFF); }},
            {"section headers past the end", [](Bytes& b, u32, u32) { PutBE32(b, 0x20, 0xFFFFFF00); }},
            {"too many section headers", [](Bytes& b, u32, u32) { PutBE16(b, 0x30, 0xFFFF); }},
            {"name table index past the headers", [](Bytes& b, u32, u32) { PutBE16(b, 0x32, 7); }},
            {"relocations past the end", [](Bytes& b, u32, u32) {
                 // Reads the big-endian offset of the section headers from the ELF header. Headers
                 // are 0x28 bytes each, with the size at +0x14, so the next line enlarges section
                 // 3, the relocations.
                 u32 shoff = u32(b[0x20]) << 24 | u32(b[0x21]) << 16 | u32(b[0x22]) << 8 | b[0x23];
                 PutBE32(b, shoff + 3 * 0x28 + 0x14, 0x10000);
             }},
        };
        for (auto& c : cases) {
            SCOPED_TRACE(c.name);
            Bytes b = good.bytes;
            c.damage(b, sym, rel);
            u8* obj = place(b);
            // SetUp clears this once per test, but each case needs its own empty record.
            gAsked.clear();
            Elf_Link(obj, u32(b.size()), resolve);
            // Refusal means that no byte changed and that the resolver was never called.
            EXPECT_EQ(consoleBytes(obj, b.size()), b);
            EXPECT_TRUE(gAsked.empty());
            Elf_FindSymbol(obj, u32(b.size()), "root");  // must not read outside either
            Mem_Free(obj);
        }
        // A truncated object: every prefix is refused without reading past it.
        for (u32 n : {0u, 0x10u, 0x33u, u32(good.bytes.size() / 2), u32(good.bytes.size() - 1)}) {
            // Five cuts stand for the prefixes: nothing, 16 bytes, 51 bytes (one short of the
            // 52-byte ELF header), half, and all but the last byte.
            SCOPED_TRACE(n);
            u8* obj = place(Bytes(good.bytes.begin(), good.bytes.begin() + n));
            Elf_Link(obj, n, resolve);
            // The whole sample would ask for extern_fn, so an empty record shows that linking
            // stopped before that relocation.
            EXPECT_TRUE(gAsked.empty());
            Mem_Free(obj);
        }
    });
}

TEST_F(Elf, TrackObjectFromTheArchiveLinksAndFindsItsRoot) {
    // The signature is planted as four bare bytes, while the two strings after it include their
    // terminating zero.
    PlantBEBytes(GameAddr::gZipEndSignature, "PK\5\6", 4);
    PlantBEBytes(GameAddr::gZipCrcFormat, "%08X", 5);
    PlantBEBytes(GameAddr::gZipArchiveName, "DATA.ZIP", 9);
    ElfObject o = sample();
    Bytes zip = BuildZip({{"tracks/oval.o", o.bytes, true}}, "", kRomArchiveEnd - kRomArchiveStart);
    ASSERT_EQ(Cart_Put(TestCartImage(), kRomArchiveStart, zip.data(), u32(zip.size())), 0);
    RunOnGameStack([&] {
        void* obj = nullptr;
        s32 size = 0;
        // The entry is stored as tracks/oval.o, so this lookup has to ignore both the directory
        // and the case. A failed ASSERT leaves only the lambda, and the archive is still cleared
        // below.
        ASSERT_EQ(Zip_LoadFile("OVAL.O", &obj, &size), 0);
        Elf_Link(obj, u32(size), resolve);
        u8* root = static_cast<u8*>(Elf_FindSymbol(obj, u32(size), "root"));
        // root has value 0x10 in .data, which makes it word 4, the one relocated against the
        // absolute symbol: 0x10 + 0x1234 = 0x1244.
        ASSERT_EQ(root, static_cast<u8*>(obj) + o.sectionOffset[1] + 0x10);
        EXPECT_EQ(Port_Rd32(root), 0x10u + 0x1234u);  // word 4 of .data, relocated
    });
    // Blanks the archive range, since the cart image outlives this test.
    Bytes zero(zip.size());
    Cart_Put(TestCartImage(), kRomArchiveStart, zero.data(), u32(zero.size()));
}

}  // namespace
