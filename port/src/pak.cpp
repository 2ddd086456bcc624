// Controller Pak images and the Controller Pak file system calls.
//
// An image is loaded on the first call that names its controller. Data is
// never lost: only a missing file is formatted; a file that cannot be read
// makes that pak absent for the run and is never written; a wrong-sized file,
// or a loaded one about to be repaired, is first kept whole beside it as
// pakN.mpk.bad (or .bad2 ... .bad9, never over an existing copy), and when no
// copy can be kept nothing is written and the pak is absent.
#include "port/src/pak.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "port/src/config.h"
#include "port/src/filesafe.h"
#include "port/src/input.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"

namespace {

// Answers the game's Controller Pak calls from four images held in memory, one per controller. A
// call that takes an initialised record passes through enter, which checks it and has getPak load
// the image on first use. The call then works on the note table, the page index and the data
// pages, and one that changes something ends in saveResult, which writes the whole image back.
// osPfsInitPak has to come first, since it sets the status bit and channel that enter reads. The
// dirty flag outlives a failed save, so a later changing call or the exit handler tries again.
constexpr u32 kPakSize = 32768;
constexpr u32 kPage = 256;
constexpr u32 kIdAt = 0x20;
constexpr u32 kIdCopies[3] = {0x60, 0x80, 0xC0};
// Each index entry is a big-endian 16-bit word at 0x100 + 2 x page, so page 5 has its entry at
// 0x10A and 128 entries fill the page exactly.
constexpr u32 kIndex = 0x100;   // page 1
constexpr u32 kIndex2 = 0x200;  // page 2
// Sixteen records of 32 bytes: game code at 0, company code at 4, first page at 6, extension at
// 0x0C, name at 0x10.
constexpr u32 kNotes = 0x300;   // pages 3 and 4
constexpr int kNoteCount = 16;
// Pages 0 to 4 hold the label, ID blocks, index, index copy and notes, which leaves 123 pages, or
// 31,488 bytes, for note data.
constexpr int kFirstData = 5;
constexpr int kPageCount = 128;
// An index entry holds the next page of a chain or one of these two marks. Both lie below
// kFirstData, so neither can be taken for a link.
constexpr u16 kFree = 0x0003;
constexpr u16 kEnd = 0x0001;
// A wrong-sized file larger than this is not read (nor kept): the pak is absent.
constexpr off_t kMaxKept = 64 << 20;

// With loaded and absent both 0 the file has not been tried yet. At most one of the two is left
// set, and absent lasts until Port_PakReset.
struct Pak {
    int loaded;  // the image is in memory
    int dirty;   // memory differs from the file
    int absent;  // the file could not be read or kept: no pak this run
    u8 mem[kPakSize];
};

Pak sPaks[4];
bool sExitHandler;
bool sLoggedReadOut, sLoggedWriteOut;

u64 clockNs(clockid_t id) {
    timespec ts;
    clock_gettime(id, &ts);
    return u64(ts.tv_sec) * 1000000000ull + u64(ts.tv_nsec);
}
u64 realWall() { return clockNs(CLOCK_REALTIME); }
u64 realMono() { return clockNs(CLOCK_MONOTONIC); }
u64 (*sWallNs)(void) = realWall;
u64 (*sMonoNs)(void) = realMono;

u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
void put16(u8* p, u16 v) {
    p[0] = u8(v >> 8);
    p[1] = u8(v);
}
void put32(u8* p, u32 v) {
    put16(p, u16(v >> 16));
    put16(p + 2, u16(v));
}

// The base folder is joined without a separator, so it has to bring its own. Channel 0 gives
// pak1.mpk.
void pakPath(s32 channel, char* out, size_t cap) {
    snprintf(out, cap, "%sData/Saves/pak%d.mpk", Port_BaseDir(), channel + 1);
}

// ---- image structure

u16 idSum(const u8* id) {
    u32 s = 0;
    // Adds the fourteen big-endian words before 0x1C. The two check words that follow are outside
    // the sum, so storing them does not change it.
    for (int i = 0; i < 0x1C; i += 2) s += be16(id + i);
    return u16(s);
}
// The block carries its sum and 0xFFF2 minus that sum, both modulo 65536: a sum of 0x1234 needs
// 0xEDBE beside it. The low bit of byte 0x19 must be set as well.
bool idValid(const u8* id) {
    u16 sum = idSum(id);
    return be16(id + 0x1C) == sum && be16(id + 0x1E) == u16(0xFFF2 - sum) && (id[0x19] & 1);
}

// Sums the bytes of entries 5 to 127 and keeps the low 8 bits. The checksum itself sits in byte 1,
// outside that range. An empty pak gives 123 x 3 = 369, stored as 0x71.
u8 indexSum(const u8* page) {
    u32 s = 0;
    for (u32 i = 2 * kFirstData; i < kPage; i++) s += page[i];
    return u8(s);
}
u16 entry(const u8* mem, int page) { return be16(mem + kIndex + 2 * page); }
void setEntry(u8* mem, int page, u16 v) { put16(mem + kIndex + 2 * page, v); }

// The index changed: its checksum and its copy follow.
void sealIndex(Pak* pak) {
    // The checksum goes in before the copy is made, so that both pages carry it and osPfsChecker
    // can judge each one alone.
    pak->mem[kIndex + 1] = indexSum(pak->mem + kIndex);
    memcpy(pak->mem + kIndex2, pak->mem + kIndex, kPage);
    pak->dirty = 1;
}

void format(Pak* pak) {
    u8* m = pak->mem;
    memset(m, 0, kPakSize);
    // Both clocks are mixed into the ID so that paks made at different moments get different
    // blocks.
    u64 t = sWallNs(), p = sMonoNs();
    u32 lo = u32(t) ^ u32(p), hi = u32(t >> 32) ^ u32(p >> 32);
    u8 id[32] = {};
    put32(id + 0x00, 0xFFFFFFFFu);
    put32(id + 0x04, lo);
    put32(id + 0x08, hi);
    id[0x0C] = 0x0A;
    id[0x0D] = id[0x0E] = id[0x0F] = 0x5A;
    put32(id + 0x10, lo * 0x9E3779B1u);
    // Sets the bit in byte 0x19 that idValid asks for.
    put16(id + 0x18, 0x0001);
    id[0x1A] = 1;
    id[0x1B] = 0;
    u16 sum = idSum(id);
    put16(id + 0x1C, sum);
    put16(id + 0x1E, u16(0xFFF2 - sum));
    memcpy(m + kIdAt, id, 32);
    for (u32 at : kIdCopies) memcpy(m + at, id, 32);
    // Entries 0 to 4 stay zero, as those pages never belong to a note. sealIndex then marks the
    // image dirty, which is what makes load write the new file.
    for (int pg = kFirstData; pg < kPageCount; pg++) setEntry(m, pg, kFree);
    sealIndex(pak);
}

const u8* note(const Pak* pak, int i) { return pak->mem + kNotes + 32 * i; }
// A zero game code or company code marks a free record, which is why osPfsAllocateFile refuses
// both values.
bool noteInUse(const u8* n) { return be32(n) != 0 && be16(n + 4) != 0; }

// The pages of a note in chain order into pages (room for kPageCount);
// -1 when the chain is broken (a page outside 5 to 127, or longer than the
// pak: a chain that loops stops there, never writing past the room).
int notePages(const u8* mem, const u8* n, u8* pages) {
    u16 p = be16(n + 6);
    int count = 0;
    while (p != kEnd) {
        // The test comes before the store. If page 5 links to itself, 128 entries are written and
        // the next round returns -1. A free mark inside a chain also fails here, being below 5. A
        // record whose first page is already kEnd gives a count of 0, not -1.
        if (p < kFirstData || p >= kPageCount || count >= kPageCount) return -1;
        pages[count++] = u8(p);
        p = entry(mem, p);
    }
    return count;
}

int freePages(const Pak* pak) {
    int n = 0;
    for (int pg = kFirstData; pg < kPageCount; pg++) n += entry(pak->mem, pg) == kFree;
    return n;
}

// ---- files

enum ReadResult { kRead, kMissing, kUnreadable };

ReadResult readFile(const char* path, std::vector<u8>* out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as missing, because load answers kMissing by formatting. Any other
        // error might hide a file with saved notes in it.
        if (errno == ENOENT) return kMissing;
        Port_Log("pak: cannot read %s: %s", path, strerror(errno));
        return kUnreadable;
    }
    struct stat st;
    // A folder can be opened read-only, so the type is checked here. The size limit is tested
    // before the buffer is allocated.
    int err = fstat(fd, &st) != 0   ? errno
              : S_ISDIR(st.st_mode) ? EISDIR
              : !S_ISREG(st.st_mode) ? EINVAL
              : st.st_size > kMaxKept ? EFBIG
                                      : 0;
    if (err) {
        Port_Log("pak: cannot read %s: %s", path, strerror(err));
        close(fd);
        return kUnreadable;
    }
    out->resize(size_t(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
        ssize_t n = read(fd, out->data() + got, out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 before the expected size means the file was cut short meanwhile; a partial
        // image must not pass as a whole one. An empty file skips the loop and reaches load as a
        // file of the wrong size.
        if (n <= 0) {
            Port_Log("pak: cannot read %s: %s", path, n < 0 ? strerror(errno) : "file shrank");
            close(fd);
            return kUnreadable;
        }
        got += size_t(n);
    }
    close(fd);
    return kRead;
}

// Makes Data/Saves next to the program. False, with the folder and the
// reason in why, when it is not there and cannot be made (a read-only
// program folder): that, not the temporary file's absence, is what stops a save.
bool makeFolder(char* why, size_t cap) {
    // The parent comes first, since mkdir makes one level at a time.
    for (const char* sub : {"Data", "Data/Saves"}) {
        char dir[PATH_MAX];
        snprintf(dir, sizeof dir, "%s%s", Port_BaseDir(), sub);
        if (mkdir(dir, 0755) == 0) continue;
        int err = errno;
        struct stat st;
        // The name may be taken by a folder (or a link to one), or by
        // something else, which mkdir's own reason then names.
        if (err == EEXIST && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) continue;
        snprintf(why, cap, "cannot make the folder %s: %s", dir, strerror(err));
        return false;
    }
    return true;
}

// Keeps bytes as path.bad, or the first of .bad2 ... .bad9 that does not
// exist yet. False when none could be written.
bool keepBad(const char* path, const void* data, size_t size) {
    for (int i = 1; i <= 9; i++) {
        char bad[PATH_MAX + 8];
        if (i == 1)
            snprintf(bad, sizeof bad, "%s.bad", path);
        else
            snprintf(bad, sizeof bad, "%s.bad%d", path, i);
        struct stat st;
        // lstat also sees a link whose target is gone, so such a name counts as taken. A name that
        // cannot be examined is passed over too.
        if (lstat(bad, &st) == 0 || errno != ENOENT) continue;
        char why[PATH_MAX + 64];
        if (Port_ReplaceFile(bad, data, size, why, sizeof why) == 0) {
            Port_Log("pak: kept the old %s as %s", path, bad);
            return true;
        }
        Port_Log("pak: cannot keep %s as %s: %s", path, bad, why);
        // A failed write ends the search; the next number is tried only when a name is taken.
        return false;
    }
    Port_Log("pak: cannot keep %s: %s.bad to .bad9 all exist", path, path);
    return false;
}

// Keeps the file as it stands on disk before a repair replaces it. True when
// there is nothing to keep or the copy was written.
bool keepDiskCopy(s32 channel) {
    char path[PATH_MAX];
    pakPath(channel, path, sizeof path);
    std::vector<u8> bytes;
    // Reads the disk and not the image in memory, which may hold changes that an earlier save
    // failed to write.
    ReadResult r = readFile(path, &bytes);
    if (r == kMissing) return true;
    return r == kRead && keepBad(path, bytes.data(), bytes.size());
}

int save(s32 channel) {
    Pak* pak = &sPaks[channel];
    if (!pak->dirty) return 0;
    char path[PATH_MAX], why[PATH_MAX + 64];
    pakPath(channel, path, sizeof path);
    // Whichever step fails has filled why, and the second is not tried when the folder is lacking.
    if (!makeFolder(why, sizeof why) || Port_ReplaceFile(path, pak->mem, kPakSize, why, sizeof why) != 0) {
        Port_Log("pak: cannot replace %s: %s; the file is unchanged", path, why);
        return -1;
    }
    // Cleared only after the replacement succeeded, so a failed save stays pending.
    pak->dirty = 0;
    return 0;
}

s32 saveResult(s32 channel) { return save(channel) == 0 ? PFS_OK : PFS_ERR_CONTRFAIL; }

void saveAtExit() { Port_PakSaveAll(); }

void load(s32 channel) {
    Pak* pak = &sPaks[channel];
    // Registered once for all four paks, on the first load.
    if (!sExitHandler) {
        sExitHandler = true;
        Port_AtExit(saveAtExit);
    }
    char path[PATH_MAX];
    pakPath(channel, path, sizeof path);
    std::vector<u8> bytes;
    switch (readFile(path, &bytes)) {
    case kUnreadable:
        Port_Log("pak: controller %d has no pak this run; %s is left alone", channel + 1, path);
        pak->absent = 1;
        return;
    case kMissing:
        Port_Log("pak: controller %d: new pak", channel + 1);
        format(pak);
        break;
    case kRead:
        if (bytes.size() == kPakSize) {
            Port_Log("pak: controller %d: %s", channel + 1, path);
            memcpy(pak->mem, bytes.data(), kPakSize);
            break;
        }
        Port_Log("pak: %s is %u bytes, not %u: formatting a new pak instead", path,
                 unsigned(bytes.size()), unsigned(kPakSize));
        if (!keepBad(path, bytes.data(), bytes.size())) {
            Port_Log("pak: controller %d has no pak this run; %s is left alone", channel + 1, path);
            pak->absent = 1;
            return;
        }
        format(pak);
        break;
    }
    pak->loaded = 1;
    // Looks for a valid copy in the order 0x60, 0x80, 0xC0. If none is valid the pak still loads
    // with its bad block, and osPfsInitPak reports that in the status.
    if (!idValid(pak->mem + kIdAt)) {
        for (u32 at : kIdCopies) {
            if (!idValid(pak->mem + at)) continue;
            // Nothing has changed the image since it was read, so writing out the memory keeps the
            // file's exact bytes.
            if (!pak->dirty && !keepBad(path, pak->mem, kPakSize)) {
                Port_Log("pak: controller %d has no pak this run; %s is left alone", channel + 1,
                         path);
                pak->loaded = 0;
                pak->absent = 1;
                return;
            }
            Port_Log("pak: controller %d: ID block restored from its copy at 0x%02X", channel + 1,
                     at);
            memcpy(pak->mem + kIdAt, pak->mem + at, 32);
            pak->dirty = 1;
            break;
        }
    }
    // Does nothing for a file that was read and needed no repair. The result is not passed on: a
    // pak that could not be written still works from memory and stays dirty.
    save(channel);
}

// The connection and the setting are checked at every call, so unplugging a controller hides its
// pak without dropping the image.
Pak* getPak(s32 channel) {
    if (channel < 0 || channel > 3 || !Port_InputConnected(channel)) return nullptr;
    if (channel != 0 && !gPortConfig.pakOnAllPorts) return nullptr;
    Pak* pak = &sPaks[channel];
    if (pak->absent) return nullptr;
    if (!pak->loaded) load(channel);
    return pak->loaded ? pak : nullptr;
}

// The common entry checks: 5 for a missing or uninitialised record, 1 without
// an image; else 0 with the image and its channel.
s32 enter(OSPfs* pfs, Pak** pak, s32* channel) {
    // Bit 0 of the status is set by osPfsInitPak. The pak and channel outputs are usable only when
    // this returns PFS_OK, which is 0 and so lets callers return any other result directly.
    if (!pfs || !(Port_Rd32(&pfs->status) & 1)) return PFS_ERR_INVALID;
    *channel = s32(Port_Rd32(&pfs->channel));
    *pak = getPak(*channel);
    return *pak ? PFS_OK : PFS_ERR_NOPACK;
}

// Name (16) and extension (4) from game memory, zeros when none is given.
void readNames(const u8* name, const u8* ext, u8* nameOut, u8* extOut) {
    // Clearing first gives an omitted name or extension a fixed value: a null ext matches a note
    // whose four extension bytes are zero.
    memset(nameOut, 0, 16);
    memset(extOut, 0, 4);
    if (name) Port_ReadN64Bytes(nameOut, name, 16);
    if (ext) Port_ReadN64Bytes(extOut, ext, 4);
}

// Both codes and all 20 name bytes must match, padding included. With duplicates the lowest index
// wins.
int findNote(const Pak* pak, u16 company, u32 game, const u8* name, const u8* ext) {
    for (int i = 0; i < kNoteCount; i++) {
        const u8* n = note(pak, i);
        if (noteInUse(n) && be32(n) == game && be16(n + 4) == company &&
            !memcmp(n + 0x10, name, 16) && !memcmp(n + 0x0C, ext, 4))
            return i;
    }
    return -1;
}

void freeChain(Pak* pak, u16 first) {
    u16 p = first;
    for (int steps = 0; steps < kPageCount && p >= kFirstData && p < kPageCount; steps++) {
        // The link is read before its entry is overwritten. A looping chain ends by itself,
        // because a freed entry holds 3, below the first data page. The caller must call sealIndex
        // afterwards.
        u16 next = entry(pak->mem, p);
        setEntry(pak->mem, p, kFree);
        p = next;
    }
}

// Copies between game memory and the image; memory outside the RAM image is
// copied as it stands, reported once per direction.
void copyOut(u8* dst, const u8* img, u32 n) {
    if (Port_WriteN64Bytes(dst, img, n)) return;
    if (!sLoggedReadOut) {
        sLoggedReadOut = true;
        Port_Log("pak: note read into memory outside the RAM image (%p): left big-endian",
                 static_cast<void*>(dst));
    }
    memcpy(dst, img, n);
}
// Record fields (ID block, label, names): console order, quietly.
void putBytes(u8* dst, const u8* src, u32 n) {
    if (!Port_WriteN64Bytes(dst, src, n)) memcpy(dst, src, n);
}
void copyIn(u8* img, const u8* src, u32 n) {
    if (Port_ReadN64Bytes(img, src, n)) return;
    if (!sLoggedWriteOut && !Port_InRam(reinterpret_cast<uintptr_t>(src), n)) {
        sLoggedWriteOut = true;
        Port_Log("pak: note written from memory outside the RAM image (%p): byte order unknown",
                 static_cast<const void*>(src));
    }
}

}  // namespace

// Answers from the connection and the setting alone, without loading the image.
int Port_PakPresent(s32 channel) {
    if (channel < 0 || channel > 3 || !Port_InputConnected(channel)) return 0;
    return channel == 0 ? 1 : (gPortConfig.pakOnAllPorts ? 1 : 0);
}

s32 Port_PakScreens(void) { return gPortConfig.pakScreens ? 1 : 0; }

s32 osPfsIsPlug(OSMesgQueue*, u8* pattern) {
    // With controllers 1 and 3 connected the pattern is 5 when pak_on_all_ports is on, and 1 when
    // it is off.
    u8 bits = 0;
    for (s32 ch = 0; ch < 4; ch++)
        if (Port_InputConnected(ch) && (ch == 0 || gPortConfig.pakOnAllPorts)) bits |= u8(1u << ch);
    if (pattern) Port_Wr8(pattern, bits);
    return 0;
}

s32 osPfsInitPak(OSMesgQueue* queue, OSPfs* pfs, s32 channel) {
    if (!pfs) return PFS_ERR_INVALID;
    Pak* pak = getPak(channel);
    if (!pak) return PFS_ERR_NOPACK;
    const u8* id = pak->mem + kIdAt;
    // Bit 0 marks the record as initialised and bit 2 reports a bad ID block. enter looks at bit 0
    // only, so the other calls still work with bit 2 set.
    Port_Wr32(&pfs->status, idValid(id) ? 1u : 1u | 4u);
    Port_Wr32(&pfs->queue, u32(reinterpret_cast<uintptr_t>(queue)));
    Port_Wr32(&pfs->channel, u32(channel));
    putBytes(pfs->id, id, 32);
    putBytes(pfs->label, pak->mem, 32);
    Port_Wr32(&pfs->version, id[0x1B]);
    Port_Wr32(&pfs->dir_size, 16);
    // The three table positions count 32-byte blocks: 8 x 32 = 0x100 is the index, 16 its copy and
    // 24 the notes. The start page below counts whole pages.
    Port_Wr32(&pfs->inode_table, 8);
    Port_Wr32(&pfs->minode_table, 16);
    Port_Wr32(&pfs->dir_table, 24);
    Port_Wr32(&pfs->inode_start_page, 5);
    Port_Wr8(&pfs->banks, 1);
    Port_Wr8(&pfs->activebank, 0);
    return PFS_OK;
}

s32 Pfs_RepairId(OSPfs* pfs) {
    if (!pfs) return PFS_ERR_INVALID;
    u32 status = Port_Rd32(&pfs->status);
    // Accepts a record with either bit 0 or bit 2 set, unlike enter.
    if (!(status & 5)) return PFS_ERR_INVALID;
    if (!getPak(s32(Port_Rd32(&pfs->channel)))) return PFS_ERR_NOPACK;
    // Changes the game's record and not the image, so a later osPfsInitPak sets the bit again if
    // the block still fails its check.
    Port_Wr32(&pfs->status, status & ~4u);
    return PFS_OK;
}

s32 osPfsChecker(OSPfs* pfs) {
    Pak* pak;
    s32 ch;
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    // The repair is made on a copy; it replaces the image only once the file
    // as it stands on disk has been kept.
    static Pak work;
    memcpy(work.mem, pak->mem, kPakSize);
    bool repaired = false;
    // The copy replaces the index only when its own checksum holds. If both are wrong the main
    // index stays, and the chain checks below decide what survives.
    if (work.mem[kIndex + 1] != indexSum(work.mem + kIndex) &&
        work.mem[kIndex2 + 1] == indexSum(work.mem + kIndex2)) {
        memcpy(work.mem + kIndex, work.mem + kIndex2, kPage);
        repaired = true;
    }
    bool used[kPageCount] = {};
    for (int i = 0; i < kNoteCount; i++) {
        u8* n = work.mem + kNotes + 32 * i;
        if (!noteInUse(n)) continue;
        u8 pages[kPageCount];
        int count = notePages(work.mem, n, pages);
        // A note without pages counts as broken too. When two notes share a page, the one with the
        // lower index keeps it and the later one is deleted.
        bool broken = count <= 0;
        for (int k = 0; k < count && !broken; k++) broken = used[pages[k]];
        if (broken) {
            Port_Log("pak: note %d is broken; deleted", i);
            memset(n, 0, 32);
            repaired = true;
            continue;
        }
        // Pages are claimed only after the whole chain has passed, so a deleted note holds none
        // and the sweep below frees those no other note uses.
        for (int k = 0; k < count; k++) used[pages[k]] = true;
    }
    for (int pg = kFirstData; pg < kPageCount; pg++) {
        if (!used[pg] && entry(work.mem, pg) != kFree) {
            setEntry(work.mem, pg, kFree);
            repaired = true;
        }
    }
    // The second condition covers an index whose checksum was the only thing wrong.
    if (repaired || work.mem[kIndex + 1] != indexSum(work.mem + kIndex)) {
        work.mem[kIndex + 1] = indexSum(work.mem + kIndex);
        memcpy(work.mem + kIndex2, work.mem + kIndex, kPage);
    }
    if (memcmp(work.mem, pak->mem, kPakSize)) {
        if (!keepDiskCopy(ch)) {
            Port_Log("pak: controller %d has no pak this run; its file is left alone", ch + 1);
            pak->loaded = 0;
            pak->absent = 1;
            return PFS_ERR_NOPACK;
        }
        memcpy(pak->mem, work.mem, kPakSize);
        pak->dirty = 1;
    }
    // Also reached without a repair, and then retries a save that failed earlier.
    return saveResult(ch);
}

s32 osPfsFreeBlocks(OSPfs* pfs, s32* bytes) {
    Pak* pak;
    s32 ch;
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    // An empty pak reports 123 x 256 = 31,488 bytes.
    Port_Wr32(bytes, u32(freePages(pak) * kPage));
    return PFS_OK;
}

s32 osPfsFindFile(OSPfs* pfs, u16 company, u32 game, u8* name, u8* ext, s32* file) {
    Pak* pak;
    s32 ch;
    // Written before any check, so a caller that ignores the result sees -1 after every failure.
    if (file) Port_Wr32(file, u32(-1));
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    u8 n[16], e[4];
    readNames(name, ext, n, e);
    int i = findNote(pak, company, game, n, e);
    if (i < 0) return PFS_ERR_INVALID;
    if (file) Port_Wr32(file, u32(i));
    return PFS_OK;
}

s32 osPfsAllocateFile(OSPfs* pfs, u16 company, u32 game, u8* name, u8* ext, s32 length,
                      s32* file) {
    Pak* pak;
    s32 ch;
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    if (game == 0 || company == 0) return PFS_ERR_INVALID;
    u8 n[16], e[4];
    readNames(name, ext, n, e);
    // Comes before the length check: asking for an existing note gives its index and PFS_ERR_EXIST
    // whatever the length.
    int found = findNote(pak, company, game, n, e);
    if (found >= 0) {
        if (file) Port_Wr32(file, u32(found));
        return PFS_ERR_EXIST;
    }
    if (length <= 0) return PFS_ERR_INVALID;
    // This and the slot search run before the first change, so a refusal leaves the image as it
    // was. It also guarantees that the loop below finds enough pages.
    if (s64(freePages(pak)) * kPage < s64(length)) return PFS_DATA_FULL;
    int slot = -1;
    for (int i = 0; i < kNoteCount && slot < 0; i++)
        if (!noteInUse(note(pak, i))) slot = i;
    if (slot < 0) return PFS_DIR_FULL;
    u8* nt = pak->mem + kNotes + 32 * slot;
    memset(nt, 0, 32);
    // Rounds up to whole pages: 256 bytes take one page, 300 take two.
    int pages = int((s64(length) + kPage - 1) / kPage);
    int prev = -1;
    for (int pg = kFirstData; pg < kPageCount && pages > 0; pg++) {
        if (entry(pak->mem, pg) != kFree) continue;
        // The first page goes into the note and each later one into its predecessor's entry. With
        // 5 and 7 as the first free pages, a two-page note stores 5, entry 5 holds 7 and entry 7
        // holds kEnd.
        if (prev < 0)
            put16(nt + 6, u16(pg));
        else
            setEntry(pak->mem, prev, u16(pg));
        setEntry(pak->mem, pg, kEnd);
        // Deleting a note leaves its bytes in place, so they are cleared here before the new note
        // can read them.
        memset(pak->mem + pg * kPage, 0, kPage);
        prev = pg;
        pages--;
    }
    // Must follow the last index change. The dirty flag it sets also covers the note fields
    // written below.
    sealIndex(pak);
    put32(nt, game);
    put16(nt + 4, company);
    nt[8] = 2;
    memcpy(nt + 0x0C, e, 4);
    memcpy(nt + 0x10, n, 16);
    if (file) Port_Wr32(file, u32(slot));
    // If the save fails, the note remains in memory and its index has already been handed out.
    return saveResult(ch);
}

s32 osPfsDeleteFile(OSPfs* pfs, u16 company, u32 game, u8* name, u8* ext) {
    Pak* pak;
    s32 ch;
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    if (game == 0 || company == 0) return PFS_ERR_INVALID;
    u8 n[16], e[4];
    readNames(name, ext, n, e);
    int i = findNote(pak, company, game, n, e);
    if (i < 0) return PFS_ERR_INVALID;
    u8* nt = pak->mem + kNotes + 32 * i;
    // The chain is freed before the record is cleared, since the record holds its first page.
    freeChain(pak, be16(nt + 6));
    memset(nt, 0, 32);
    sealIndex(pak);
    return saveResult(ch);
}

s32 osPfsReadWriteFile(OSPfs* pfs, s32 file, u8 flag, s32 offset, s32 size, u8* data) {
    Pak* pak;
    s32 ch;
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    if (file < 0 || file >= kNoteCount || size <= 0 || offset < 0 || (offset % 32) ||
        (size % 32))
        return PFS_ERR_INVALID;
    const u8* nt = note(pak, file);
    if (!noteInUse(nt)) return PFS_ERR_INVALID;
    u8 pages[kPageCount];
    int count = notePages(pak->mem, nt, pages);
    if (count < 0) return PFS_ERR_INCONSISTENT;
    // Added in 64 bits so that a large offset and size cannot wrap. The limit is the note's whole
    // pages, not the length it was allocated with.
    if (s64(offset) + s64(size) > s64(count) * kPage) return PFS_ERR_INVALID;
    u32 pos = u32(offset), left = u32(size);
    u8* p = data;
    while (left) {
        // Consecutive pages of a note need not be neighbours in the image, so each piece stops at
        // a page end. Offset 224 with size 64 copies 32 bytes from the first page and 32 from the
        // second.
        u32 within = pos % kPage;
        u32 n = kPage - within < left ? kPage - within : left;
        u8* img = pak->mem + pages[pos / kPage] * kPage + within;
        if (flag == 0)
            copyOut(p, img, n);
        else
            copyIn(img, p, n);
        p += n;
        pos += n;
        left -= n;
    }
    if (flag == 0) return PFS_OK;
    // Only data pages changed and the index checksum does not cover them, so the flag is set here
    // without sealIndex.
    pak->dirty = 1;
    return saveResult(ch);
}

s32 osPfsFileState(OSPfs* pfs, s32 file, OSPfsState* state) {
    Pak* pak;
    s32 ch;
    if (s32 r = enter(pfs, &pak, &ch)) return r;
    if (file < 0 || file >= kNoteCount) return PFS_ERR_INVALID;
    const u8* nt = note(pak, file);
    if (!noteInUse(nt)) return PFS_ERR_INVALID;
    u8 pages[kPageCount];
    int count = notePages(pak->mem, nt, pages);
    if (count < 0) return PFS_ERR_INCONSISTENT;
    // Whole pages again: a note allocated with 300 bytes reports 512.
    Port_Wr32(&state->file_size, u32(count) * kPage);
    Port_Wr32(&state->game_code, be32(nt));
    Port_Wr16(&state->company_code, be16(nt + 4));
    putBytes(state->ext_name, nt + 0x0C, 4);
    putBytes(state->game_name, nt + 0x10, 16);
    return PFS_OK;
}

void Port_PakSaveAll(void) {
    // A pak given up as absent has loaded at 0, so its file is not touched here even if dirty was
    // still set.
    for (s32 ch = 0; ch < 4; ch++)
        if (sPaks[ch].loaded) save(ch);
}

void Port_PakReset(void) {
    // Clears the absent marks as well, so every file is tried again. sExitHandler keeps its value,
    // or the next load would register the handler twice.
    memset(sPaks, 0, sizeof sPaks);
    sLoggedReadOut = sLoggedWriteOut = false;
}

void Port_PakSetClock(u64 (*wallNs)(void), u64 (*monoNs)(void)) {
    sWallNs = wallNs ? wallNs : realWall;
    sMonoNs = monoNs ? monoNs : realMono;
}

int Port_PakTestNotePages(const u8* image, int note, u8* pages) {
    if (note < 0 || note > 15) return -1;
    // Does not ask whether the note is in use. A cleared record has first page 0 and gives -1.
    return notePages(image, image + kNotes + 32 * note, pages);
}
