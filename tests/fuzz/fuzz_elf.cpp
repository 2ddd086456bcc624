// The ELF linker and symbol lookup on arbitrary objects.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/elf.h"
#include "src/mem/mem.h"
#include "tests/fuzz/fuzz_standins.h"

// The resolver answers a name with sixteen times its length, so "root" would give 64, and the
// symbol lookup then runs on the same buffer the linker was given.
static u32 resolve(const char* name) { return u32(strlen(name)) * 16; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each count takes in the terminating zero: ".symtab" is 7 characters, so 8 bytes.
    memcpy(gElfSymtabName, ".symtab", 8);
    memcpy(gElfStrtabName, ".strtab", 8);
    memcpy(gElfDataName, ".data", 6);
    memcpy(gElfRelName, ".rel.data", 10);
    u8* obj = FuzzCopy(data, size);
    Elf_Link(obj, u32(size), resolve);
    Elf_FindSymbol(obj, u32(size), "root");
    Mem_Free(obj);
    return 0;
}
