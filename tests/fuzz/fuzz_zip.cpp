// The ROM archive reader over an arbitrary archive: open it, walk every
// entry and extract each, and look entries up by name and CRC.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/inflate.h"
#include "src/mem/mem.h"
#include "src/zip.h"
#include "tests/fuzz/fuzz_standins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    memcpy(gZipEndSignature, "PK\5\6", 4);
    memcpy(gZipCrcFormat, "%08X", 5);
    memcpy(gZipArchiveName, "DATA.ZIP", 9);
    FuzzSetArchive(data, size);
    if (ZipFile* z = Zip_Open("DATA.ZIP")) {
        for (int i = 0; i < 64; i++) {
            CdirEntry* e = Zip_ReadNextEntry(z);
            if (!e) break;
            if (e->ucsize > (1u << 20)) continue;
            void* dst = Mem_Alloc(e->ucsize);
            Zip_ExtractEntry(z, e, dst);
            Mem_Free(dst);
        }
        Zip_Close(z);
    }
    void* buf = nullptr;
    s32 n = 0;
    if (Zip_LoadFile("A.BIN", &buf, &n) == 0) Mem_Free(buf);
    u32 crc = 0x12345678;
    Zip_FindEntry("DATA.ZIP", "b.bin", &n, &crc);
    game::inflate_free();
    return 0;
}
