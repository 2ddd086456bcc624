// The ROM archive: a single-disk ZIP archive in the cart image, read through
// the ROM archive stream. Entries are found by base name or by their CRC
// written as text, and extracted stored or deflated into a new buffer.
#pragma once
#include <cstddef>
#include "game_addr.h"
#include "gptr.h"
#include "types.h"

struct RomFile;

// The current central-directory entry (fields as the archive gives them).
struct CdirEntry {
    u32 signature;
    u8 version_made_by[2];
    u8 version_needed[2];  // [0] the version, [1] the host system
    u16 flags;
    u16 method;
    u16 time;
    u16 date;
    u32 crc;
    u32 csize;
    u32 ucsize;
    u16 name_len;
    u16 extra_len;
    u16 comment_len;
    u16 disk;
    u16 int_attr;
    u32 ext_attr;
    u32 offset;  // of the local header
    GamePtr<char> name;
};
static_assert(sizeof(CdirEntry) == 52 && offsetof(CdirEntry, ext_attr) == 40 &&
              offsetof(CdirEntry, name) == 48);

struct ZipFile {
    GamePtr<char> name;
    GamePtr<RomFile> file;  // null when closed
    s32 size;
    GamePtr<u8> eocd;       // the end record and everything behind it
    s32 eocdLen;
    GamePtr<u8> cdir;
    u32 pos;
    CdirEntry entry;
    u32 sig;
    u16 disk;
    u16 cdDisk;
    u16 entriesDisk;
    u16 entries;
    u32 cdSize;
    u32 cdOffset;
    u16 commentLen;
    GamePtr<u8> comment;
};
static_assert(sizeof(ZipFile) == 108 && offsetof(ZipFile, entry) == 0x1C && offsetof(ZipFile, sig) == 0x50 &&
              offsetof(ZipFile, cdSize) == 0x5C && offsetof(ZipFile, commentLen) == 0x64 &&
              offsetof(ZipFile, comment) == 0x68);

// Game-data strings: the end-record signature bytes, the archive's name, the
// open mode and the CRC text format.
GMOR_DECLARE_GLOBAL(u8[4], gZipEndSignature);
GMOR_DECLARE_GLOBAL(char[], gZipArchiveName);
GMOR_DECLARE_GLOBAL(char[], gZipCrcFormat);
GMOR_DECLARE_GLOBAL(u8[30], gZipLocalHeader);

// Reads the named file of the game's archive into a new buffer (*out, *size).
// 0, or -1 with *out null.
s32 Zip_LoadFile(const char* name, void** out, s32* size);
s32 Zip_ReadFileByName(const char* archive, const char* name, void** out, s32* size);
// The entry's size and CRC by base name, or else by *crc when non-zero.
s32 Zip_FindEntry(const char* archive, const char* name, s32* size, u32* crc);
ZipFile* Zip_Open(const char* archive);
s32 Zip_ReadEndOfCentralDir(ZipFile* z);
CdirEntry* Zip_ReadNextEntry(ZipFile* z);
s32 Arc_SeekToEntryData(ZipFile* z, CdirEntry* e);
// 0, -1 (read), -2 (unsupported), -3 (size or data).
s32 Zip_ExtractEntry(ZipFile* z, CdirEntry* e, void* dst);
s32 Zip_ReadStoredEntry(ZipFile* z, CdirEntry* e, void* dst);
void Zip_Close(ZipFile* z);
void Zip_CloseFile(ZipFile* z);
void Zip_Rewind(ZipFile* z);
