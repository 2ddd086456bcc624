// The cart's asset archive: track data as ELF data objects (big-endian
// ELF32 relocatable objects for the console's MIPS) in a single-disk ZIP
// archive at the archive's cart range, read by the game's ROM file reader.
// A track resource in that form has a file row: its offset word is the
// address of the object's file name, its root word that of its root
// symbol's name (both strings in the data segment).
#pragma once
#include <string>
#include <vector>

#include "tools/mkcart/cart.h"
#include "tools/mkcart/cart_bytes.h"
#include "types.h"

// One data object: its .data section and what the game's linker resolves
// in it. Every pointer word of the section holds its target's offset in the
// section (the addend) and has a relocation against the section, so that
// the link adds the section's address; `external` words hold 0 and are
// relocated against one undefined symbol, which the track loaders resolve
// to the shared render set-up. `root` names the symbol at offset 0.
struct CartElfObject {
    CartBytes data;
    std::string root;
    std::vector<u32> pointers;  // offsets of the section's own pointer words
    std::vector<u32> external;  // offsets of words naming `externalName`
    std::string externalName = "render_setup";
};

// The object file: the header, .data (8-byte aligned: display lists are
// arrays of 8-byte commands), .rel.data, .symtab (the null symbol, the
// section's own, the root, the undefined one when used), .strtab and
// .shstrtab, then the section headers.
CartBytes Cart_ElfBytes(const CartElfObject& object);

struct CartZipMember {
    std::string path;  // as the archive lists it; found by its base name
    CartBytes data;
    bool deflate = false;  // DEFLATE (zlib, raw, level 9), else stored
};

// A single-disk ZIP archive of `size` bytes: the members' local headers and
// data from offset 0, then zeros, then the central directory and the end
// record, which ends exactly at `size` (the game looks for it backwards from
// the archive's end); *dataEnd and *directoryAt, when asked, are where the
// zeros and the central directory start. Empty when the members do not fit.
CartBytes Cart_ZipBytes(const std::vector<CartZipMember>& members, u32 size, u32* dataEnd = nullptr,
                        u32* directoryAt = nullptr);

// What the tracks of a cart put into the archive: the members, and the
// file and symbol names their rows point to, laid out from `namesAt` in the
// data segment, each NUL-terminated (Cart_ArchiveName gives the address a
// name will have).
struct CartArchive {
    u32 namesAt = 0x800AFC00u;  // data-segment room no game value uses
    u32 namesEnd = 0x800B0000u;
    std::vector<CartZipMember> members;
    CartBytes names;  // the names laid out so far, each NUL-terminated
};
// The address `name` will have; 0 when the room is full.
u32 Cart_ArchiveName(CartArchive* archive, const std::string& name);

// The archive's name, the ZIP end record's signature, the CRC text format
// and the ELF section names the game's readers look for, the names laid
// out, and the archive itself over the archive's cart range. 0, or -1 when
// something does not fit.
int Cart_PutArchive(Cart* cart, const CartArchive& archive);
