// Test data for the archive readers: raw DEFLATE streams made by zlib (the
// oracle), a bit writer for hand-made streams, deterministic sample data and
// a ZIP archive writer.
#pragma once
#include <string>
#include <vector>

#include "types.h"

using Bytes = std::vector<u8>;

// Raw DEFLATE (no zlib header) at a zlib level and strategy (Z_DEFAULT_STRATEGY 0,
// Z_FILTERED 1, Z_HUFFMAN_ONLY 2, Z_RLE 3, Z_FIXED 4).
Bytes RawDeflate(const Bytes& data, int level, int strategy = 0);
// Inflates a raw stream with zlib; empty on error.
Bytes ZlibInflate(const Bytes& comp, size_t size);
u32 Crc32(const Bytes& data);

// Deterministic sample data: text-like words, random bytes, runs, and a mix.
Bytes TextData(size_t n, u32 seed = 1);
Bytes RandomData(size_t n, u32 seed = 1);
Bytes MixedData(size_t n, u32 seed = 1);

// DEFLATE bit order: fields LSB first, Huffman codes MSB first.
struct BitWriter {
    Bytes out;
    u32 acc = 0, n = 0;
    void bits(u32 v, u32 count);
    void code(u32 c, u32 len);  // a Huffman code, most significant bit first
    void fixedLiteral(u32 sym);  // a literal/length symbol of the fixed code
    Bytes finish();
};

struct ZipMember {
    std::string name;
    Bytes data;
    bool deflate = false;
    // Overrides for damaged archives (negative: computed).
    long long csize = -1, ucsize = -1;
    int versionNeeded = 20;
    int hostSystem = 0;
    int method = -1;
    u32 crc = 0;  // 0: computed
};

// A single-disk archive: local headers and data from offset 0, the central
// directory, then zero padding so that the end record (with its comment)
// finishes exactly at padTo bytes (0: no padding).
Bytes BuildZip(const std::vector<ZipMember>& members, const std::string& comment = "",
               size_t padTo = 0);

// A big-endian ELF32 relocatable object (MIPS) with the sections the game's
// data objects carry: null, .data, .rodata, .rel.data, .symtab, .strtab,
// .shstrtab (indices 0 to 6).
struct ElfSymbol {
    std::string name;
    u32 value;
    u16 shndx;  // 0 undefined, 1 .data, 2 .rodata, 0xFFF1 absolute, ...
};
struct ElfReloc {
    u32 offset;
    u32 symbol;
    u8 type;  // 2: a 32-bit word
};
struct ElfObject {
    Bytes bytes;
    u32 sectionOffset[7];  // file offsets of the sections
    u32 symtabOffset;      // of .symtab, for damaging entries
    u32 relOffset;         // of .rel.data
};
ElfObject BuildElf(const std::vector<u32>& data, const std::vector<u32>& rodata,
                   const std::vector<ElfSymbol>& symbols, const std::vector<ElfReloc>& relocs);
void PutBE32(Bytes& b, size_t at, u32 v);
void PutBE16(Bytes& b, size_t at, u32 v);
