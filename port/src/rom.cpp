// The cart image finder, byte-order normaliser and loader.
#include "port/src/rom.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <nettle/sha1.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "port/src/config.h"
#include "port/src/log.h"
#include "port/src/ram.h"

u8* gPortRom;
u32 gPortRomSize;

// The program's own digest. Weak, so that an executable built to accept a
// synthetic cart replaces it with a definition of its own at link time.
extern const char gPortRomSha1[] __attribute__((weak)) = GMOR_ROM_SHA1;

enum { kPathMax = 1024 };

// Tried in each folder in this order, before the folder's listing.
static const char* const kRomNames[] = {
    "baserom.z64",
    "Grindmoor (USA).z64",
    "Grindmoor (USA).n64",
    "Grindmoor (USA).v64",
    "gmor.z64",
    "gmor.n64",
    "gmor.v64",
};

void Port_RomSha1Hex(const u8* bytes, size_t n, char out[41]) {
    sha1_ctx ctx;
    u8 digest[SHA1_DIGEST_SIZE];
    sha1_init(&ctx);
    sha1_update(&ctx, n, bytes);
    sha1_digest(&ctx, sizeof digest, digest);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < SHA1_DIGEST_SIZE; i++) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[40] = 0;
}

// Brings an image into .z64 order in place, judged by its first two bytes
// only: the file name says nothing about the order.
static void normalise(u8* b, u32 n) {
    if (b[0] == 0x37 && b[1] == 0x80) {
        for (u32 i = 0; i + 1 < n; i += 2) std::swap(b[i], b[i + 1]);
    } else if (b[0] == 0x40 && b[1] == 0x12) {
        for (u32 i = 0; i + 3 < n; i += 4) {
            u32 w;
            memcpy(&w, b + i, 4);
            w = __builtin_bswap32(w);
            memcpy(b + i, &w, 4);
        }
    }
}

// Reads exactly n bytes; 0 on a short read or an error.
static int readAll(int fd, u8* buf, u32 n) {
    u32 got = 0;
    while (got < n) {
        ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return 0;
        got += u32(r);
    }
    return 1;
}

// What the last search tried and refused, one "<what>: <why>" line each, for
// the message box that ends a start without a cart: it names them, where
// "could not find" would tell a player who put a cart there the wrong thing.
static struct {
    std::string lines;
    int count;
} sRefused;

// Logs a refusal ("<text>; skipped") and keeps its text for the message box.
static void refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void refuse(const char* fmt, ...) {
    char text[kPathMax + 128];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Port_Log("%s; skipped", text);
    sRefused.lines += text;
    sRefused.lines += '\n';
    sRefused.count++;
}

// One candidate. The size comes from the open file before anything is read,
// so a file of the wrong size (a multi-gigabyte one, a device, a pipe) is
// refused without reading it; the checks then run in the order size, byte
// order, digest, and a refused image is freed before the next is tried.
// A file the player named (GMOR_ROM) that cannot be opened is refused in
// words; a name of the folder search that is not there is just not there.
static int tryLoad(const char* path, bool named) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (named) refuse("GMOR_ROM: cannot open %s: %s", path, strerror(errno));
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        if (named) refuse("GMOR_ROM: %s is a folder, not a cart image", path);
        return 0;
    }
    if (st.st_size != off_t(kRomSize)) {
        close(fd);
        // 64-bit size: a file of 4 GB and more must not print as a small number.
        refuse("%s: %llu bytes, not a 16 MB cart image", path, (unsigned long long)st.st_size);
        return 0;
    }
    // Aligned for huge pages (see Port_HugePages); still freed with free().
    u8* buf = static_cast<u8*>(aligned_alloc(size_t(2) << 20, kRomSize));
    if (buf) Port_HugePages(buf, kRomSize);
    if (!buf) {
        close(fd);
        return 0;
    }
    int ok = readAll(fd, buf, kRomSize);
    close(fd);
    if (!ok) {
        free(buf);
        if (named) refuse("GMOR_ROM: cannot read %s", path);
        return 0;
    }
    normalise(buf, kRomSize);
    if (buf[0] != 0x80 || buf[1] != 0x37) {
        free(buf);
        refuse("%s: not an N64 cart image", path);
        return 0;
    }
    char digest[41];
    Port_RomSha1Hex(buf, kRomSize, digest);
    if (strcmp(digest, gPortRomSha1) != 0) {
        free(buf);
        refuse("%s: SHA1 %s is not Grindmoor (USA)", path, digest);
        return 0;
    }
    gPortRom = buf;
    gPortRomSize = kRomSize;
    Port_Log("Loaded %s", path);
    return 1;
}

// A folder path and a name as one path; 0 when it would not fit, since a cut
// path could name another file.
static int joinPath(char out[kPathMax], const char* dir, const char* name) {
    int n = snprintf(out, kPathMax, "%s%s", dir, name);
    return n >= 0 && n < kPathMax;
}

static bool isListedName(const char* name) {
    for (const char* n : kRomNames)
        if (strcmp(n, name) == 0) return true;
    return false;
}

// The folder's files matching "*.[zvn]64" in any case, sorted by name so the
// choice among several never depends on the file system's order. A folder
// that cannot be listed gives none.
static std::vector<std::string> listCartFiles(const char* dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir[0] ? dir : ".");
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (fnmatch("*.[zvn]64", e->d_name, FNM_CASEFOLD) == 0) names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// dir ends in a separator (or is "" for the current folder).
static int tryDir(const char* dir) {
    char path[kPathMax];
    for (const char* name : kRomNames)
        if (joinPath(path, dir, name) && tryLoad(path, false)) return 1;
    for (const std::string& name : listCartFiles(dir)) {
        // Already tried just above under the same name: a second try would
        // only repeat its refusal (and its digest) in the log.
        if (isListedName(name.c_str())) continue;
        if (joinPath(path, dir, name.c_str()) && tryLoad(path, false)) return 1;
    }
    return 0;
}

int Port_RomLoadFrom(const char* baseDir) {
    sRefused.lines.clear();
    sRefused.count = 0;
    const char* env = getenv("GMOR_ROM");
    if (env && *env) {
        if (strlen(env) >= kPathMax)
            refuse("GMOR_ROM: a path of %zu characters is longer than %d", strlen(env), kPathMax - 1);
        else if (tryLoad(env, true))
            return 1;
    }
    char dir[kPathMax];
    if (joinPath(dir, baseDir, "Data/") && tryDir(dir)) return 1;
    if (strlen(baseDir) < kPathMax && tryDir(baseDir)) return 1;
    return 0;
}

int Port_RomLoad(void) { return Port_RomLoadFrom(Port_BaseDir()); }

std::string Port_RomRefusals(size_t cap) {
    std::string out;
    int shown = 0;
    for (size_t at = 0; at < sRefused.lines.size();) {
        size_t end = sRefused.lines.find('\n', at) + 1;
        // Room is kept for the line that says how many more the log holds.
        if (out.size() + (end - at) + 40 > cap) break;
        out.append(sRefused.lines, at, end - at);
        shown++;
        at = end;
    }
    if (shown < sRefused.count) out += "... and " + std::to_string(sRefused.count - shown) + " more in the log\n";
    return out;
}

u32 Port_RomRead32(u32 offset) {
    if (!gPortRom || gPortRomSize < 4 || offset > gPortRomSize - 4) return 0;
    const u8* b = gPortRom + offset;
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}
