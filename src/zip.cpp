/*
 * Finds files in the cart's ZIP archive and unpacks them into newly allocated memory. Opening
 * locates the end record, checks it, and loads the whole central directory; entries are then
 * walked in memory, and the cart is read again only for a chosen entry's local header and data.
 * Each lookup opens and closes its own ZipFile, but they all share the single archive stream, so
 * two of them must not interleave their seeks and reads. Offsets and sizes taken from the archive
 * are compared with its real size before they are used.
 */
#include "src/zip.h"

#include <cstdio>
#include <cstring>

#include "port/src/log.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"
#include "port/src/shadow_reads.h"
#include "src/inflate.h"
#include "src/mem/mem.h"
#include "src/romfile/romfile.h"

// Every field of the archive is little-endian; the buffers holding archive
// bytes are marked native, so the fields are assembled from their bytes.
static u32 le16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
static u32 le32(const u8* p) { return le16(p) | le16(p + 2) << 16; }

enum : u32 {
    kEndRecord = 22,
    kCdirHeader = 46,
    kLocalHeader = 30,
    kMaxMember = kRamSize,  // nothing larger fits in the game's memory
};

static void zipRefuse(const char* what, u32 a, u32 b) { Port_Log("zip: %s (0x%X, 0x%X)", what, a, b); }

// With an item size of 1 the returned item count is a byte count, so a read cut short by the
// archive's end counts as failure. Asking for 0 bytes succeeds.
static bool readExact(ZipFile* z, void* dst, u32 n) {
    return RomFile_Read(dst, 1, n, z->file) == n;
}

// The end record sits behind everything else but may be followed by a comment of unknown length,
// so the tail is searched in windows of 1024, 2048, 4096 bytes and so on until one covers the
// whole archive. On success z->eocd owns a copy running from the signature to the archive's end,
// at least 22 bytes long.
s32 Zip_ReadEndOfCentralDir(ZipFile* z) {
    u32 size = u32(z->size), window = 1024;
    for (;;) {
        u32 n = window < size ? window : size;
        RomFile_Seek(z->file, s32(size - n), 0);
        u8* buf = static_cast<u8*>(Mem_AllocAlt(n));
        if (!buf) return -1;
        if (!readExact(z, buf, n)) {
            Mem_Free(buf);
            return -1;
        }
        Port_MarkNative(buf, n);
        const u8* sig = gZipEndSignature;
        // Scans backwards, so the last signature wins. With n = 1024 the first p tested is 1002,
        // the last place where a full 22-byte record fits; a window shorter than 22 bytes tests
        // nothing.
        for (u32 p = n >= kEndRecord ? n - kEndRecord + 1 : 0; p-- > 0;) {
            if (buf[p] == sig[0] && buf[p + 1] == sig[1] && buf[p + 2] == sig[2] && buf[p + 3] == sig[3]) {
                u8* copy = static_cast<u8*>(Mem_AllocAlt(n - p));
                if (copy) memcpy(copy, buf + p, n - p);
                Mem_Free(buf);
                if (!copy) return -1;
                Port_MarkNative(copy, n - p);
                z->eocd = copy;
                z->eocdLen = s32(n - p);
                return 0;
            }
        }
        Mem_Free(buf);
        if (n >= size) return -1;
        window = n * 2;
    }
}

// The archive argument does not select what is opened: the stream is the same for every name, and
// the string is only copied into z->name. On failure all that was built so far is released through
// Zip_Close, which is why the structure is zeroed first.
ZipFile* Zip_Open(const char* archive) {
    ZipFile* z = static_cast<ZipFile*>(Mem_AllocAlt(sizeof(ZipFile)));
    if (!z) return nullptr;
    memset(z, 0, sizeof *z);
    z->file = RomFile_Open();
    bool ok = false;
    if (z->file) {
        // Seeking to the end and telling gives the size: 0xF94840 - 0xDCAF50 = 0x1C98F0 bytes.
        RomFile_Seek(z->file, 0, 2);
        z->size = RomFile_Tell(z->file);
        ok = z->size > 0 && Zip_ReadEndOfCentralDir(z) == 0;
    }
    if (ok) {
        const u8* e = z->eocd;
        z->sig = le32(e);
        z->disk = u16(le16(e + 4));
        z->cdDisk = u16(le16(e + 6));
        z->entriesDisk = u16(le16(e + 8));
        z->entries = u16(le16(e + 10));
        z->cdSize = le32(e + 12);
        z->cdOffset = le32(e + 16);
        z->commentLen = u16(le16(e + 20));
        z->comment = z->eocd.get() + kEndRecord;
        ok = z->entriesDisk == z->entries && z->disk == z->cdDisk && z->entries != 0;
        // The offset is tested before the size, and the size against what remains behind the
        // offset, so neither a subtraction nor a sum can wrap around in 32 bits.
        if (ok && (z->commentLen > u32(z->eocdLen) - kEndRecord || z->cdOffset > u32(z->size) ||
                   z->cdSize > u32(z->size) - z->cdOffset)) {
            zipRefuse("end record points outside the archive", z->cdOffset, z->cdSize);
            ok = false;
        }
    }
    if (ok) {
        RomFile_Seek(z->file, s32(z->cdOffset), 0);
        u8* cd = static_cast<u8*>(Mem_AllocAlt(z->cdSize ? z->cdSize : 1));
        ok = cd && readExact(z, cd, z->cdSize);
        // Stored even when the read failed, so that Zip_Close frees it.
        if (cd) {
            z->cdir = cd;
            Port_MarkNative(cd, z->cdSize);
        }
    }
    if (ok) {
        size_t len = strnlen(archive, 255);
        char* name = static_cast<char*>(Mem_AllocAlt(u32(len) + 1));
        ok = name != nullptr;
        if (name) {
            memcpy(name, archive, len);
            name[len] = 0;
            z->name = name;
        }
    }
    if (!ok) {
        Zip_Close(z);
        return nullptr;
    }
    z->pos = 0;
    z->entry.name = nullptr;
    return z;
}

// Returns a pointer to z->entry, which the next call overwrites, freeing its name; callers must
// copy what they want to keep. Null means the end of the directory, a damaged entry or no memory
// for the name, and in those cases the position does not advance.
CdirEntry* Zip_ReadNextEntry(ZipFile* z) {
    if (z->pos >= z->cdSize) return nullptr;
    u32 left = z->cdSize - z->pos;
    const u8* h = z->cdir.get() + z->pos;
    if (left < kCdirHeader) {
        zipRefuse("central directory header cut short", z->pos, left);
        return nullptr;
    }
    u32 nl = le16(h + 28), xl = le16(h + 30), cl = le16(h + 32);
    if (nl + xl + cl > left - kCdirHeader) {
        zipRefuse("central directory entry runs past the directory", z->pos, nl + xl + cl);
        return nullptr;
    }
    CdirEntry& e = z->entry;
    e.signature = le32(h);
    e.version_made_by[0] = h[4];
    e.version_made_by[1] = h[5];
    e.version_needed[0] = h[6];
    e.version_needed[1] = h[7];
    e.flags = u16(le16(h + 8));
    e.method = u16(le16(h + 10));
    e.time = u16(le16(h + 12));
    e.date = u16(le16(h + 14));
    e.crc = le32(h + 16);
    e.csize = le32(h + 20);
    e.ucsize = le32(h + 24);
    e.name_len = u16(nl);
    e.extra_len = u16(xl);
    e.comment_len = u16(cl);
    e.disk = u16(le16(h + 34));
    e.int_attr = u16(le16(h + 36));
    e.ext_attr = le32(h + 38);
    e.offset = le32(h + 42);
    Mem_Free(e.name);
    char* name = static_cast<char*>(Mem_Alloc(nl + 1));
    e.name = name;
    if (!name) return nullptr;
    memcpy(name, h + kCdirHeader, nl);
    name[nl] = 0;
    // Steps over the fixed header and its three variable parts: a 12-character name with no extra
    // field or comment moves on 46 + 12 = 58 bytes.
    z->pos += kCdirHeader + nl + xl + cl;
    return &e;
}

// The entry's data start: its local header must lie inside the archive, and
// the data behind it too.
s32 Arc_SeekToEntryData(ZipFile* z, CdirEntry* e) {
    if (!z->file && !(z->file = RomFile_Open())) return -1;
    u32 size = u32(z->size);
    if (size < kLocalHeader || e->offset > size - kLocalHeader) {
        zipRefuse("local header outside the archive", e->offset, size);
        return -1;
    }
    RomFile_Seek(z->file, s32(e->offset), 0);
    // A single global buffer, overwritten by each call.
    u8* lh = gZipLocalHeader;
    if (!readExact(z, lh, kLocalHeader)) return -1;
    Port_MarkNative(lh, kLocalHeader);
    // The name and extra lengths come from the local header, since its extra field may differ from
    // the directory's. An entry at 0x1000 with a 12-byte name and no extra field has its data at
    // 0x1000 + 30 + 12 = 0x102A.
    u32 data = e->offset + kLocalHeader + le16(lh + 26) + le16(lh + 28);
    if (data > size || e->csize > size - data) {
        zipRefuse("entry data outside the archive", data, e->csize);
        return -1;
    }
    RomFile_Seek(z->file, s32(data), 0);
    return 0;
}

s32 Zip_ExtractEntry(ZipFile* z, CdirEntry* e, void* dst) {
    if (e->method == 0) {
        // Callers size dst by ucsize while the copy below moves csize bytes, so the two must
        // agree.
        if (e->csize != e->ucsize) return -3;
        s32 r = Arc_SeekToEntryData(z, e);
        if (r) return r;
        return readExact(z, dst, e->csize) ? 0 : -1;
    }
    if (e->method == 8) {
        if (e->version_needed[0] > 20 || e->version_needed[1] != 0 || e->disk != z->disk) return -2;
        if (Arc_SeekToEntryData(z, e)) return -1;
        if (e->ucsize > kMaxMember) return -3;
        return Decompress_Stream(z->file, s32(e->csize), dst, s32(e->ucsize)) ? -3 : 0;
    }
    return -2;
}

// Copies the entry's csize bytes as they lie in the archive, whatever its method; dst must have
// room for csize.
s32 Zip_ReadStoredEntry(ZipFile* z, CdirEntry* e, void* dst) {
    if (Arc_SeekToEntryData(z, e)) return -1;
    return readExact(z, dst, e->csize) ? 0 : -1;
}

void Zip_CloseFile(ZipFile* z) {
    if (z->file) RomFile_Close(z->file);
    z->file = nullptr;
}

// z->comment points into the end record's buffer and is not freed by itself. The structure goes
// last because its members are still read until then.
void Zip_Close(ZipFile* z) {
    Mem_Free(z->entry.name);
    Mem_Free(z->cdir);
    Mem_Free(z->eocd);
    Zip_CloseFile(z);
    Mem_Free(z->name);
    Mem_Free(z);
}

void Zip_Rewind(ZipFile* z) { z->pos = 0; }

// The CRC as text in the game's format. The format comes from the cart image,
// so it is used only when it is one plain conversion of an unsigned word
// ("%08X" and the like); anything else matches no name.
static bool crcText(u32 crc, char* out, size_t cap) {
    const char* f = gZipCrcFormat;
    size_t len = strnlen(f, 16);
    // No terminator within 16 characters: the format is refused.
    if (len == 16) return false;
    size_t i = 0, convs = 0;
    for (; i < len; i++) {
        if (f[i] != '%') continue;
        size_t j = i + 1;
        while (j < len && f[j] >= '0' && f[j] <= '9') j++;
        // At most two width digits pass: in "%08X" j - i is 3. A doubled percent sign is refused
        // as well, because no conversion letter follows the first one.
        if (j >= len || j - i > 3 || !(f[j] == 'x' || f[j] == 'X' || f[j] == 'u')) return false;
        convs++;
        i = j;
    }
    if (convs != 1) return false;
    snprintf(out, cap, f, unsigned(crc));
    return true;
}

static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

static bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (upper(*a) != upper(*b)) return false;
    // The loop stops at the first terminator, so this is true only when both strings end together.
    return *a == *b;
}

static const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Takes the first entry whose base name matches without regard to case, or whose CRC text matches
// exactly. The caller owns *out; *size is set before extraction, so it means something only when 0
// is returned.
s32 Zip_ReadFileByName(const char* archive, const char* name, void** out, s32* size) {
    Port_CartReadsNoteFile(name);
    *out = nullptr;
    ZipFile* z = Zip_Open(archive);
    if (!z) return -1;
    CdirEntry* e;
    char text[64];
    while ((e = Zip_ReadNextEntry(z)) != nullptr) {
        bool crcHit = crcText(e->crc, text, sizeof text) && strcmp(text, name) == 0;
        if (sameIgnoringCase(baseName(e->name), name) || crcHit) break;
    }
    if (!e) {
        Zip_Close(z);
        return -1;
    }
    if (e->ucsize > kMaxMember) {
        zipRefuse("entry larger than memory", e->ucsize, e->csize);
        Zip_Close(z);
        return -1;
    }
    void* buf = Mem_AllocAligned(e->ucsize, 7, 0);
    if (!buf) {
        Zip_Close(z);
        return -1;
    }
    *size = s32(e->ucsize);
    if (Zip_ExtractEntry(z, e, buf) != 0) {
        Mem_Free(buf);
        Zip_Close(z);
        return -1;
    }
    Zip_Close(z);
    *out = buf;
    return 0;
}

s32 Zip_LoadFile(const char* name, void** out, s32* size) {
    return Zip_ReadFileByName(gZipArchiveName, name, out, size);
}

// Searches the whole directory by name first, and only then by CRC, so a name match wins even
// behind a CRC match. *crc is an input as well and must be set before the call; when nothing is
// found neither output changes.
s32 Zip_FindEntry(const char* archive, const char* name, s32* size, u32* crc) {
    Port_CartReadsNoteFile(name);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1 && *crc == 0) break;
        ZipFile* z = Zip_Open(archive);
        if (!z) return -1;
        CdirEntry* e;
        while ((e = Zip_ReadNextEntry(z)) != nullptr)
            if (pass == 0 ? sameIgnoringCase(baseName(e->name), name) : e->crc == *crc) break;
        if (e) {
            *size = s32(e->ucsize);
            *crc = e->crc;
            // The entry lives inside z, so its size and CRC are copied out before this.
            Zip_Close(z);
            return 0;
        }
        Zip_Close(z);
    }
    return -1;
}
