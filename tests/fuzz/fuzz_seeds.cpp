// Writes the fuzz targets' seed corpora (from the same builders the tests
// use): fuzz_seeds <dir> makes <dir>/inflate, <dir>/zip and <dir>/elf.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "tests/kit/archive_kit.h"

// Builds each seed in memory and writes it whole to its own file. A deflate stream goes out twice
// behind a four-byte head, the second time with the other source flag, while the zip archives and
// the ELF object are written just as their builders return them. The directories have to exist
// before the first write, since fopen makes none.
static void write(const std::string& path, const Bytes& b) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        return;
    }
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    // mkdir makes a single level, so a parent must come before its children. The result is
    // ignored, which lets a rerun go over directories that already exist.
    for (const char* d : {"", "/inflate", "/zip", "/elf"}) mkdir((root + d).c_str(), 0755);

    struct {
        const char* name;
        int level, strategy;
        Bytes data;
    } streams[] = {
        {"stored", 0, Z_DEFAULT_STRATEGY, RandomData(3000, 1)},
        {"fixed", 9, Z_FIXED, TextData(4000, 2)},
        {"dynamic", 9, Z_DEFAULT_STRATEGY, MixedData(40000, 3)},
        {"huffman", 9, Z_HUFFMAN_ONLY, TextData(3000, 4)},
        {"rle", 9, Z_RLE, MixedData(6000, 5)},
    };
    for (auto& s : streams) {
        Bytes comp = RawDeflate(s.data, s.level, s.strategy);
        for (u8 source : {0, 1}) {
            u32 n = u32(s.data.size());
            Bytes b = comp;
            // The unpacked size in three little-endian bytes, then the source: 40000 is 0x9C40, so
            // "dynamic" starts 40 9C 00.
            const u8 head[4] = {u8(n), u8(n >> 8), u8(n >> 16), source};
            b.insert(b.begin(), head, head + 4);
            write(root + "/inflate/" + s.name + (source ? "-stream" : "-memory"), b);
        }
    }

    write(root + "/zip/two", BuildZip({{"dir/a.bin", TextData(2000, 1), true}, {"b.bin", RandomData(300, 2)}}));
    write(root + "/zip/comment", BuildZip({{"A.BIN", MixedData(5000, 3), true}}, std::string(1500, 'c')));

    ElfObject o = BuildElf({0x100, 0, 7, 0xAAAA, 0x10}, {0xDEAD, 0xBEEF},
                           {{"root", 0x10, 1}, {"Table", 4, 2}, {"extern_fn", 0, 0}, {"abs", 0x1234, 0xFFF1}},
                           {{0, 2, 2}, {4, 3, 2}, {8, 3, 2}, {12, 1, 4}, {16, 4, 2}});
    write(root + "/elf/sample", o.bytes);
    return 0;
}
