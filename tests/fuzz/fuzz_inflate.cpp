// The DEFLATE decoder on arbitrary streams, from memory and from the ROM
// stream. Input: 3 bytes of expected size (little-endian, up to 1 MB), a
// byte choosing the source, then the stream.
#include <cstddef>
#include <cstdint>

#include "src/inflate.h"
#include "src/mem/mem.h"
#include "src/romfile/romfile.h"
#include "tests/fuzz/fuzz_standins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    u32 expect = (u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16) & 0xFFFFF;
    bool stream = data[3] & 1;
    const u8* comp = data + 4;
    size_t n = size - 4;
    u8* out = static_cast<u8*>(Mem_Alloc(expect));
    if (stream) {
        FuzzSetArchive(comp, n);
        Decompress_Stream(RomFile_Open(), s32(n), out, s32(expect));
    } else {
        u8* in = FuzzCopy(comp, n);
        Decompress_ToBuffer(in, s32(n), out, s32(expect));
        Mem_Free(in);
    }
    Mem_Free(out);
    game::inflate_free();
    return 0;
}
