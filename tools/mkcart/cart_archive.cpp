/*
 * Turns data blocks into relocatable ELF objects, packs named members into a fixed-size ZIP image,
 * and places that image on the cart with the strings needed to search it. The byte builders only
 * return buffers; nothing reaches the cart until the last step. The state carried between calls is
 * the CartArchive: its members and names must be complete before Cart_PutArchive, which writes
 * both as they stand. Failure shows as an empty buffer from the ZIP side, address 0 for a name,
 * and -1 from the placing.
 */
#include "tools/mkcart/cart_archive.h"

#include <zlib.h>

#include "game_addr.h"
#include "src/romfile/romfile.h"
#include "tools/mkcart/dataseg.h"

namespace {
// The archive's name and the four section names the game's readers look for.
constexpr char kArchiveName[] = "tracks.zip";
constexpr char kSymtabName[] = ".symtab", kStrtabName[] = ".strtab", kDataName[] = ".data", kRelName[] = ".rel.data";

enum : u32 {
    kEhdr = 0x34,
    kShdr = 0x28,
    kSym = 16,
    kRel = 8,
    kR32 = 2,  // R_MIPS_32
    kDataAlign = 8,
};

void align(CartBytes& b, u32 to) {
    while (b.size() % to) b.push_back(0);
}
void addString(CartBytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// Window bits of -15 give a bare DEFLATE stream without zlib's header and checksum, as ZIP method
// 8 requires. The buffer is sized from deflateBound so that one Z_FINISH call can complete. Empty
// means failure without ambiguity, since even empty input yields a few bytes of stream.
CartBytes rawDeflate(const CartBytes& data) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    CartBytes out(deflateBound(&z, uLong(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END ? out : CartBytes{};
}
}  // namespace

CartBytes Cart_ElfBytes(const CartElfObject& o) {
    const bool external = !o.external.empty();
    // Sections 1-5; the symbols: null, .data's section symbol, the root, the
    // undefined name.
    enum { kSecData = 1, kSecRel, kSecSymtab, kSecStrtab, kSecShstrtab, kSections };
    const u32 symSection = 1, symRoot = 2, symExternal = 3;
    // The zero-filled first entry is the null symbol, and the leading NUL of each string table
    // makes name offset 0 the empty name.
    CartBytes rel, sym(kSym, 0), str(1, 0), shstr(1, 0);
    CartRecord relRec;
    // A relocation's info word is the symbol index above an 8-bit type: 1 << 8 | 2 = 0x102 here,
    // 0x302 for the external symbol. REL entries carry no addend, so it has to stay in the data
    // word itself.
    for (u32 at : o.pointers) relRec.add32(at), relRec.add32(symSection << 8 | kR32);
    for (u32 at : o.external) relRec.add32(at), relRec.add32(symExternal << 8 | kR32);
    rel = relRec;
    // Symbols get their index from the order of these calls, which must match symSection, symRoot
    // and symExternal.
    auto symbol = [&](u32 name, u32 value, u32 size, u8 info, u16 shndx) {
        CartRecord s;
        s.add32(name), s.add32(value), s.add32(size), s.add8(info), s.add8(0), s.add16(shndx);
        sym.insert(sym.end(), s.begin(), s.end());
    };
    symbol(0, 0, 0, 0x03, kSecData);  // local section symbol
    // The name offset is the table's size before addString appends the name, so the two lines must
    // stay in this order.
    symbol(u32(str.size()), 0, u32(o.data.size()), 0x11, kSecData);  // global object
    addString(str, o.root);
    if (external) {
        symbol(u32(str.size()), 0, 0, 0x10, 0);  // global, undefined
        addString(str, o.externalName);
    }
    const char* names[kSections] = {"", kDataName, kRelName, kSymtabName, kStrtabName, ".shstrtab"};
    u32 nameAt[kSections];
    // The empty name at index 0 adds a NUL of its own, so nameAt[0] is 1, ".data" lands at 2 and
    // ".rel.data" at 8.
    for (int i = 0; i < kSections; i++) nameAt[i] = u32(shstr.size()), addString(shstr, names[i]);

    CartBytes b(kEhdr, 0);
    const CartBytes* body[kSections] = {nullptr, &o.data, &rel, &sym, &str, &shstr};
    u32 offset[kSections] = {}, size[kSections] = {};
    // Index 0 has no body and is skipped. The 0x34-byte header is padded to 8, so .data starts at
    // 0x38.
    for (int i = 1; i < kSections; i++) {
        align(b, i == kSecData ? kDataAlign : 4);
        offset[i] = u32(b.size()), size[i] = u32(body[i]->size());
        b.insert(b.end(), body[i]->begin(), body[i]->end());
    }
    align(b, 4);
    const u32 shoff = u32(b.size());
    CartWriter w{b};
    const u8 ident[8] = {0x7F, 'E', 'L', 'F', 1, 2, 1, 0};  // 32-bit, big-endian, version 1
    for (u32 i = 0; i < 8; i++) w.u8at(i, ident[i]);
    w.u16at(0x10, 1);  // relocatable
    w.u16at(0x12, 8);  // MIPS
    w.u32at(0x14, 1);
    w.u32at(0x20, shoff);
    w.u16at(0x28, kEhdr);
    w.u16at(0x2E, kShdr);
    w.u16at(0x30, kSections);
    w.u16at(0x32, kSecShstrtab);
    // type, flags, link, info, alignment, entry size per section.
    const u32 row[kSections][6] = {{0, 0, 0, 0, 0, 0},
                                   {1, 3, 0, 0, kDataAlign, 0},                   // PROGBITS, write + alloc
                                   {9, 0, kSecSymtab, kSecData, 4, kRel},        // REL of .data
                                   {2, 0, kSecStrtab, symRoot, 4, kSym},          // first global: the root
                                   {3, 0, 0, 0, 1, 0},
                                   {3, 0, 0, 0, 1, 0}};
    for (int i = 0; i < kSections; i++) {
        CartRecord h;
        // The 0 is the section's address, left for the linker to decide.
        h.add32(nameAt[i]), h.add32(row[i][0]), h.add32(row[i][1]), h.add32(0);
        h.add32(offset[i]), h.add32(size[i]), h.add32(row[i][2]), h.add32(row[i][3]);
        h.add32(row[i][4]), h.add32(row[i][5]);
        b.insert(b.end(), h.begin(), h.end());
    }
    return b;
}

CartBytes Cart_ZipBytes(const std::vector<CartZipMember>& members, u32 size, u32* dataEnd, u32* directoryAt) {
    // A fixed date (2000-01-01, 00:00) keeps the cart reproducible.
    constexpr u32 kTime = 0, kDate = (2000 - 1980) << 9 | 1 << 5 | 1;
    CartBytes out, cd;
    for (const CartZipMember& m : members) {
        const CartBytes packed = m.deflate ? rawDeflate(m.data) : m.data;
        // Only a deflated member is tested, because a stored one may rightly be empty.
        if (m.deflate && packed.empty()) return {};
        const u32 method = m.deflate ? 8 : 0;
        // The checksum covers the unpacked data, whichever method is used.
        const u32 crc = u32(crc32(0, m.data.data(), uInt(m.data.size())));
        // Taken before the local header is appended: the directory entry uses it to point back to
        // that header.
        const u32 at = u32(out.size()), nl = u32(m.path.size());
        Cart_AddLe32(out, 0x04034B50);
        Cart_AddLe16(out, 20), Cart_AddLe16(out, 0), Cart_AddLe16(out, method), Cart_AddLe16(out, kTime), Cart_AddLe16(out, kDate);
        Cart_AddLe32(out, crc), Cart_AddLe32(out, u32(packed.size())), Cart_AddLe32(out, u32(m.data.size()));
        Cart_AddLe16(out, nl), Cart_AddLe16(out, 0);
        out.insert(out.end(), m.path.begin(), m.path.end());
        out.insert(out.end(), packed.begin(), packed.end());
        Cart_AddLe32(cd, 0x02014B50);
        Cart_AddLe16(cd, 20), Cart_AddLe16(cd, 20);  // made by and needed: version 2.0, host 0
        Cart_AddLe16(cd, 0), Cart_AddLe16(cd, method), Cart_AddLe16(cd, kTime), Cart_AddLe16(cd, kDate);
        Cart_AddLe32(cd, crc), Cart_AddLe32(cd, u32(packed.size())), Cart_AddLe32(cd, u32(m.data.size()));
        Cart_AddLe16(cd, nl), Cart_AddLe16(cd, 0), Cart_AddLe16(cd, 0), Cart_AddLe16(cd, 0), Cart_AddLe16(cd, 0), Cart_AddLe32(cd, 0), Cart_AddLe32(cd, at);
        cd.insert(cd.end(), m.path.begin(), m.path.end());
    }
    constexpr u32 kEndRecord = 22;
    // Summed in 64 bits so that the total cannot wrap. With size 100 and a 50-byte directory, the
    // directory starts at 28, so members may fill up to 28 bytes; an exact fit leaves no zeros
    // between.
    if (u64(out.size()) + cd.size() + kEndRecord > size) return {};
    const u32 cdOffset = size - kEndRecord - u32(cd.size());
    if (dataEnd) *dataEnd = u32(out.size());
    if (directoryAt) *directoryAt = cdOffset;
    out.resize(cdOffset, 0);
    out.insert(out.end(), cd.begin(), cd.end());
    Cart_AddLe32(out, 0x06054B50);
    Cart_AddLe16(out, 0), Cart_AddLe16(out, 0), Cart_AddLe16(out, u32(members.size())), Cart_AddLe16(out, u32(members.size()));
    Cart_AddLe32(out, u32(cd.size())), Cart_AddLe32(out, cdOffset), Cart_AddLe16(out, 0);
    return out;
}

// Each call appends, even for a repeated name, and returns where the text starts: from the default
// namesAt, "a.o" gets 0x800AFC00 and the next name 0x800AFC04. A name that does not fit leaves the
// room unchanged. namesAt must not change once an address has been handed out.
u32 Cart_ArchiveName(CartArchive* a, const std::string& name) {
    const u32 at = a->namesAt + u32(a->names.size());
    if (u64(at) + name.size() + 1 > a->namesEnd) return 0;
    addString(a->names, name);
    return at;
}

int Cart_PutArchive(Cart* cart, const CartArchive& a) {
    int r = 0;
    // Results are ORed together, so a failure does not stop the later strings but still makes the
    // final result -1.
    auto text = [&](u32 addr, const char* s, u32 n) { r |= Cart_PutData(cart, addr, s, n); };
    text(GameAddr::gZipArchiveName, kArchiveName, sizeof kArchiveName);
    // Four bytes without a NUL, the same ones the end record's 0x06054B50 yields in little-endian
    // order.
    text(GameAddr::gZipEndSignature, "PK\5\6", 4);
    text(GameAddr::gZipCrcFormat, "%08X", 5);
    text(GameAddr::gElfSymtabName, kSymtabName, sizeof kSymtabName);
    text(GameAddr::gElfStrtabName, kStrtabName, sizeof kStrtabName);
    text(GameAddr::gElfDataName, kDataName, sizeof kDataName);
    text(GameAddr::gElfRelName, kRelName, sizeof kRelName);
    if (!a.names.empty()) r |= Cart_PutData(cart, a.namesAt, a.names.data(), u32(a.names.size()));
    // Only the members and the directory are placed: the zeros between are
    // the image's own.
    u32 dataEnd = 0, cdOffset = 0;
    const CartBytes zip = Cart_ZipBytes(a.members, kRomArchiveEnd - kRomArchiveStart, &dataEnd, &cdOffset);
    if (zip.empty()) return -1;
    r |= Cart_Put(cart, kRomArchiveStart, zip.data(), dataEnd);
    // Offsets in the ZIP buffer equal offsets from the archive's start, so the directory and end
    // record go in as one run up to the range's end.
    r |= Cart_Put(cart, kRomArchiveStart + cdOffset, zip.data() + cdOffset, u32(zip.size()) - cdOffset);
    return r ? -1 : 0;
}
