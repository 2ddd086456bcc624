// ELF data objects: big-endian ELF32 relocatable objects (the tracks' display
// data) loaded from the ROM archive, linked in place and searched for their
// root symbol.
#pragma once
#include "game_addr.h"
#include "types.h"

// Gives the address to use for an undefined symbol, by its name.
typedef u32 (*ElfResolver)(const char* name);

// Section names, game-data strings: the symbol table, its string table, the
// section that is relocated and its REL section.
GMOR_DECLARE_GLOBAL(char[], gElfSymtabName);
GMOR_DECLARE_GLOBAL(char[], gElfStrtabName);
GMOR_DECLARE_GLOBAL(char[], gElfDataName);
GMOR_DECLARE_GLOBAL(char[], gElfRelName);

// Links the size-byte object in place: its 32-bit relocations against its own
// sections and the resolver's answers. A damaged object is left unchanged.
void Elf_Link(void* object, u32 size, ElfResolver resolver);
// Locates the symbol table; has nothing to change.
void Elf_ResolveSymbols(void* object, u32 size);
void Elf_Relocate(void* object, u32 size, ElfResolver resolver);
// The address of the named symbol (exact match), or null.
void* Elf_FindSymbol(void* object, u32 size, const char* name);
