#include "src/elf.h"

#include <cstring>

#include "port/src/log.h"
#include "gptr.h"
#include "port/src/shadow.h"

// The object was marked as console-order data when it was decoded; fields are
// read at their own width in that order, and the relocated words are stored
// back as the game's own stores would leave them.
namespace {

enum : u32 {
    kEhdr = 0x34,
    kShdr = 0x28,
    kSym = 16,
    kRel = 8,
    kShnAbs = 0xFFF1,
    kShnCommon = 0xFFF2,
    kR32 = 2,  // R_MIPS_32
};

struct Section {
    u32 offset, size, entsize;
};

struct Object {
    u8* base;
    u32 size;
    u32 shoff, shentsize, shnum;
    Section names;
    bool ok;
};

u32 rd32(const u8* p) { return Port_Rd32(p); }
u32 rd16(const u8* p) { return Port_Rd16(p); }

void refuse(const char* what, u32 a, u32 b) { Port_Log("elf: %s (0x%X, 0x%X)", what, a, b); }

// The i-th section header, with its range checked against the object.
bool section(const Object& o, u32 i, Section* s) {
    if (i >= o.shnum) return false;
    const u8* h = o.base + o.shoff + i * o.shentsize;
    s->offset = rd32(h + 0x10);
    s->size = rd32(h + 0x14);
    s->entsize = rd32(h + 0x24);
    return s->offset <= o.size && s->size <= o.size - s->offset;
}

// The NUL-terminated string at off inside a string section, or null.
const char* str(const Object& o, const Section& s, u32 off) {
    if (off >= s.size) return nullptr;
    const char* p = reinterpret_cast<const char*>(o.base + s.offset + off);
    return memchr(p, 0, s.size - off) ? p : nullptr;
}

Object open(void* object, u32 size) {
    Object o{static_cast<u8*>(object), size, 0, 0, 0, {}, false};
    if (!object || size < kEhdr) return o;
    o.shoff = rd32(o.base + 0x20);
    o.shentsize = rd16(o.base + 0x2E);
    o.shnum = rd16(o.base + 0x30);
    u32 shstrndx = rd16(o.base + 0x32);
    if (o.shentsize < kShdr || o.shoff > size || o.shnum > (size - o.shoff) / o.shentsize) {
        refuse("section headers outside the object", o.shoff, o.shnum);
        return o;
    }
    if (!section(o, shstrndx, &o.names)) {
        refuse("no section-name table", shstrndx, o.shnum);
        return o;
    }
    o.ok = true;
    return o;
}

// The first section with the name, in header order; its index or -1.
s32 find(const Object& o, const char* name, Section* s) {
    for (u32 i = 0; i < o.shnum; i++) {
        const char* n = str(o, o.names, rd32(o.base + o.shoff + i * o.shentsize));
        if (n && strcmp(n, name) == 0) return section(o, i, s) ? s32(i) : -1;
    }
    return -1;
}

// Address of section i of the object (symbols' st_shndx), or false for an
// index that names no section of it.
bool sectionAddress(const Object& o, u32 shndx, u32* addr) {
    if (shndx == kShnAbs) {
        *addr = 0;
        return true;
    }
    Section s;
    if (shndx == kShnCommon || !section(o, shndx, &s)) return false;
    *addr = GamePtr<u8>::toAddr(o.base) + s.offset;
    return true;
}

}  // namespace

void Elf_ResolveSymbols(void* object, u32 size) {
    Object o = open(object, size);
    Section sym;
    if (o.ok) find(o, gElfSymtabName, &sym);  // size and entry size only: no per-symbol work
}

void Elf_Relocate(void* object, u32 size, ElfResolver resolver) {
    Object o = open(object, size);
    if (!o.ok) return;
    Section sym, strs, data, rel;
    if (find(o, gElfSymtabName, &sym) < 0 || find(o, gElfStrtabName, &strs) < 0 ||
        find(o, gElfDataName, &data) < 0 || find(o, gElfRelName, &rel) < 0) {
        refuse("a named section is missing", o.shnum, 0);
        return;
    }
    if (rel.entsize < kRel || sym.entsize < kSym) {
        if (rel.entsize && rel.size >= rel.entsize) refuse("bad table entry sizes", rel.entsize, sym.entsize);
        return;
    }
    u32 n = rel.size / rel.entsize, nsym = sym.size / sym.entsize;
    u8* base = o.base + data.offset;
    // Every entry is checked before the first word changes: a damaged object
    // is refused whole rather than half linked.
    for (int pass = 0; pass < 2; pass++) {
        for (u32 i = 0; i < n; i++) {
            const u8* r = o.base + rel.offset + i * rel.entsize;
            u32 off = rd32(r), info = rd32(r + 4);
            if ((info & 0xFF) != kR32) continue;
            u32 si = info >> 8;
            if (si >= nsym) {
                refuse("relocation names no symbol", i, si);
                return;
            }
            const u8* s = o.base + sym.offset + si * sym.entsize;
            u32 shndx = rd16(s + 0x0E), value = rd32(s + 4), addr = 0;
            const char* name = nullptr;
            bool symOk = shndx == 0 ? (name = str(o, strs, rd32(s))) != nullptr : sectionAddress(o, shndx, &addr);
            if (!symOk || off > data.size - 4 || data.size < 4 || (off & 3)) {
                refuse("relocation outside its section or against a bad symbol", off, si);
                return;
            }
            if (pass == 0) continue;
            if (shndx == 0) addr = resolver ? resolver(name) : 0;
            u8* word = base + off;
            Port_Wr32(word, rd32(word) + addr + value);
        }
    }
}

void Elf_Link(void* object, u32 size, ElfResolver resolver) {
    Elf_ResolveSymbols(object, size);
    Elf_Relocate(object, size, resolver);
}

void* Elf_FindSymbol(void* object, u32 size, const char* name) {
    Object o = open(object, size);
    Section sym, strs;
    if (!o.ok || find(o, gElfSymtabName, &sym) < 0 || find(o, gElfStrtabName, &strs) < 0 || sym.entsize < kSym)
        return nullptr;
    u32 n = sym.size / sym.entsize;
    for (u32 i = 0; i < n; i++) {
        const u8* s = o.base + sym.offset + i * sym.entsize;
        const char* sn = str(o, strs, rd32(s));
        if (!sn || strcmp(sn, name) != 0) continue;
        u32 addr;
        if (!sectionAddress(o, rd16(s + 0x0E), &addr)) continue;
        return reinterpret_cast<void*>(uintptr_t(addr + rd32(s + 4)));
    }
    return nullptr;
}
