/*
 * Builds archive, compression and object-file samples in memory as byte vectors. zlib does the
 * packing, unpacking and checksums, and a small seeded generator drives the sample data, so equal
 * arguments give equal bytes. The ZIP writer goes through the packing and checksum helpers unless
 * a member overrides a header field. Both container writers fill separate buffers first and join
 * them once sizes and offsets are known; ZIP fields are written low byte first, ELF fields high
 * byte first.
 */
#include "tests/kit/archive_kit.h"

#include <zlib.h>

#include <cstring>

Bytes RawDeflate(const Bytes& data, int level, int strategy) {
    // Negative window bits select a raw stream with a 32 KB window. The output buffer is sized
    // from deflateBound, so one Z_FINISH call can write the whole stream.
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy);
    Bytes out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// size is an upper limit: a shorter stream shrinks the result, while one that does not end within
// size bytes counts as an error. A valid stream of no bytes also gives an empty result.
Bytes ZlibInflate(const Bytes& comp, size_t size) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(size);
    z.next_in = const_cast<Bytef*>(comp.data());
    z.avail_in = uInt(comp.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (r != Z_STREAM_END) return {};
    out.resize(z.total_out);
    return out;
}

u32 Crc32(const Bytes& d) { return u32(crc32(0, d.data(), uInt(d.size()))); }

// Advances the caller's state and drops its low 8 bits, which repeat with short periods in a
// generator modulo 2^32.
static u32 next(u32& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

Bytes TextData(size_t n, u32 seed) {
    static const char* words[] = {"track", "car", "wheel", "the ", "grid", "arena", "lap ",
                                  "damage", "zone", "\n", "turbo", "engine ", "bank"};
    Bytes out;
    while (out.size() < n) {
        const char* w = words[next(seed) % 13];
        out.insert(out.end(), w, w + strlen(w));
        out.push_back(' ');
    }
    // The last word may be cut off, so that the length is exactly n.
    out.resize(n);
    return out;
}

Bytes RandomData(size_t n, u32 seed) {
    Bytes out(n);
    for (auto& b : out) b = u8(next(seed));
    return out;
}

Bytes MixedData(size_t n, u32 seed) {
    Bytes out;
    while (out.size() < n) {
        // Kinds 1 and 2 both give text, so about half the parts are text. Lengths run from 512 to
        // 8703. The part makers get a copy of seed; only the draws made here advance it.
        u32 kind = next(seed) % 4, len = 512 + next(seed) % 8192;
        Bytes part = kind == 0 ? RandomData(len, seed) : TextData(len, seed + kind);
        if (kind == 3) part.assign(len, u8(next(seed)));  // a run
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(n);
    return out;
}

// acc holds the n bits not yet written, with n below 8 between calls. bits(1, 1) followed by
// bits(1, 2) leaves acc = 3 and n = 3. count may be at most 32, the width of v.
void BitWriter::bits(u32 v, u32 count) {
    for (u32 i = 0; i < count; i++) {
        acc |= ((v >> i) & 1) << n;
        if (++n == 8) out.push_back(u8(acc)), acc = 0, n = 0;
    }
}

void BitWriter::code(u32 c, u32 len) {
    for (u32 i = len; i-- > 0;) bits((c >> i) & 1, 1);
}

// sym may be at most 287. 'A' (65) becomes 0x71 in 8 bits, and the end-of-block symbol 256 becomes
// seven zero bits.
void BitWriter::fixedLiteral(u32 sym) {
    if (sym < 144) code(0x30 + sym, 8);
    else if (sym < 256) code(0x190 + sym - 144, 9);
    else if (sym < 280) code(sym - 256, 7);
    else code(0xC0 + sym - 280, 8);
}

// Fills the last partial byte with zero bits. Without this call up to 7 bits would be missing from
// the result.
Bytes BitWriter::finish() {
    if (n) out.push_back(u8(acc)), acc = 0, n = 0;
    return out;
}

static void le16(Bytes& b, u32 v) { b.push_back(u8(v)), b.push_back(u8(v >> 8)); }
static void le32(Bytes& b, u32 v) { le16(b, v & 0xFFFF), le16(b, v >> 16); }

Bytes BuildZip(const std::vector<ZipMember>& members, const std::string& comment, size_t padTo) {
    Bytes out, cd;
    for (const ZipMember& m : members) {
        Bytes payload = m.deflate ? RawDeflate(m.data, 9) : m.data;
        // An override changes only the header fields; the payload still follows m.deflate, so the
        // two can disagree on purpose.
        u32 method = m.method >= 0 ? u32(m.method) : m.deflate ? 8 : 0;
        u32 crc = m.crc ? m.crc : Crc32(m.data);
        u32 cs = m.csize >= 0 ? u32(m.csize) : u32(payload.size());
        u32 us = m.ucsize >= 0 ? u32(m.ucsize) : u32(m.data.size());
        // Taken before the local header is written, because the central entry must point at its
        // first byte.
        u32 at = u32(out.size());
        le32(out, 0x04034B50);
        le16(out, u32(m.versionNeeded));
        le16(out, 0), le16(out, method), le16(out, 0), le16(out, 0x21);
        le32(out, crc), le32(out, cs), le32(out, us);
        le16(out, u32(m.name.size())), le16(out, 4);
        out.insert(out.end(), m.name.begin(), m.name.end());
        le32(out, 0xCAFE0000);  // an extra field the reader must skip
        out.insert(out.end(), payload.begin(), payload.end());
        le32(cd, 0x02014B50);
        le16(cd, 20);
        cd.push_back(u8(m.versionNeeded)), cd.push_back(u8(m.hostSystem));
        le16(cd, 0), le16(cd, method), le16(cd, 0), le16(cd, 0x21);
        le32(cd, crc), le32(cd, cs), le32(cd, us);
        // The local header has a 4-byte extra field and the central entry none, so the data can
        // only be found with the local lengths: at + 30 + name length + 4.
        le16(cd, u32(m.name.size())), le16(cd, 0), le16(cd, 3);  // name, no extra, comment
        le16(cd, 0), le16(cd, 0), le32(cd, 0), le32(cd, at);
        cd.insert(cd.end(), m.name.begin(), m.name.end());
        cd.insert(cd.end(), {'c', 'm', 't'});
    }
    u32 cdOffset = u32(out.size());
    out.insert(out.end(), cd.begin(), cd.end());
    Bytes end;
    le32(end, 0x06054B50);
    le16(end, 0), le16(end, 0), le16(end, u32(members.size())), le16(end, u32(members.size()));
    le32(end, u32(cd.size())), le32(end, cdOffset), le16(end, u32(comment.size()));
    end.insert(end.end(), comment.begin(), comment.end());
    // The padding goes between the directory and the end record and leaves cdOffset valid. With 60
    // bytes so far, a 25-byte end record and padTo 100, out grows to 75. An archive already longer
    // than padTo is left as it is.
    if (padTo > out.size() + end.size()) out.resize(padTo - end.size(), 0);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// Overwrites bytes in place, so b must already reach at + 4.
void PutBE32(Bytes& b, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = u8(v >> (24 - 8 * i));
}
void PutBE16(Bytes& b, size_t at, u32 v) { b[at] = u8(v >> 8), b[at + 1] = u8(v); }

static void be32(Bytes& b, u32 v) {
    b.resize(b.size() + 4);
    PutBE32(b, b.size() - 4, v);
}

ElfObject BuildElf(const std::vector<u32>& data, const std::vector<u32>& rodata,
                   const std::vector<ElfSymbol>& symbols, const std::vector<ElfReloc>& relocs) {
    const char* names[7] = {"", ".data", ".rodata", ".rel.data", ".symtab", ".strtab", ".shstrtab"};
    // One index means the same section in names, sec, nameAt, types and ent.
    Bytes sec[7];
    for (u32 w : data) be32(sec[1], w);
    for (u32 w : rodata) be32(sec[2], w);
    // Symbol numbers count the null symbol, so the first entry of symbols is 1; with type 2 it
    // packs to 0x102.
    for (const ElfReloc& r : relocs) be32(sec[3], r.offset), be32(sec[3], r.symbol << 8 | r.type);
    sec[5].push_back(0);
    sec[4].resize(16);  // the null symbol
    for (const ElfSymbol& s : symbols) {
        size_t at = sec[4].size();
        sec[4].resize(at + 16);
        PutBE32(sec[4], at, u32(sec[5].size()));
        PutBE32(sec[4], at + 4, s.value);
        sec[4][at + 12] = 0x11;  // global object
        PutBE16(sec[4], at + 14, s.shndx);
        sec[5].insert(sec[5].end(), s.name.begin(), s.name.end());
        sec[5].push_back(0);
    }
    u32 nameAt[7];
    for (int i = 0; i < 7; i++) {
        // Names are stored with their terminators, so .data starts at 1 and .rodata at 7.
        nameAt[i] = u32(sec[6].size());
        sec[6].insert(sec[6].end(), names[i], names[i] + strlen(names[i]) + 1);
    }
    ElfObject o{};
    Bytes& b = o.bytes;
    // Reserves the file header; the section table's offset is filled in once the bodies are
    // placed.
    b.resize(0x34);
    b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 2, b[6] = 1;
    PutBE16(b, 0x10, 1), PutBE16(b, 0x12, 8), PutBE32(b, 0x14, 1), PutBE16(b, 0x28, 0x34);
    for (int i = 1; i < 7; i++) {
        while (b.size() % 4) b.push_back(0);
        o.sectionOffset[i] = u32(b.size());
        b.insert(b.end(), sec[i].begin(), sec[i].end());
    }
    while (b.size() % 4) b.push_back(0);
    u32 shoff = u32(b.size());
    PutBE32(b, 0x20, shoff), PutBE16(b, 0x2E, 0x28), PutBE16(b, 0x30, 7), PutBE16(b, 0x32, 6);
    const u32 types[7] = {0, 1, 1, 9, 2, 3, 3}, ent[7] = {0, 0, 0, 8, 16, 0, 0};
    for (int i = 0; i < 7; i++) {
        size_t at = b.size();
        b.resize(at + 0x28);
        PutBE32(b, at, nameAt[i]);
        PutBE32(b, at + 4, types[i]);
        PutBE32(b, at + 0x10, i ? o.sectionOffset[i] : 0);
        // The size leaves out the alignment zeros that follow the body.
        PutBE32(b, at + 0x14, u32(sec[i].size()));
        if (i == 3) PutBE32(b, at + 0x18, 4), PutBE32(b, at + 0x1C, 1);  // link .symtab, info .data
        if (i == 4) PutBE32(b, at + 0x18, 5);
        PutBE32(b, at + 0x24, ent[i]);
    }
    o.symtabOffset = o.sectionOffset[4];
    o.relOffset = o.sectionOffset[3];
    return o;
}
