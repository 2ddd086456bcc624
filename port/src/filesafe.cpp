// Atomic whole-file replacement: temporary file, fsync, rename, folder sync.
#include "port/src/filesafe.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void setWhy(char* why, size_t cap, const char* what, int err) {
    if (why && cap) snprintf(why, cap, "%s: %s", what, strerror(err));
}

// The file the save replaces: through a symbolic link, the file it names, so
// that a player's link stays a link.
static bool targetPath(const char* path, char* out, size_t cap) {
    struct stat st;
    char* real = nullptr;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) real = realpath(path, nullptr);
    const char* use = real ? real : path;
    bool fits = strlen(use) < cap;
    if (fits) memcpy(out, use, strlen(use) + 1);
    free(real);
    return fits;
}

static void syncFolder(const char* file) {
    char dir[PATH_MAX];
    snprintf(dir, sizeof dir, "%s", file);
    char* slash = strrchr(dir, '/');
    if (slash)
        slash[1] = 0;
    else
        snprintf(dir, sizeof dir, ".");
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int Port_ReplaceFile(const char* path, const void* data, size_t size, char* why,
                     size_t whyCap) {
    char target[PATH_MAX];
    char tmp[PATH_MAX + 8];
    if (!targetPath(path, target, sizeof target) ||
        snprintf(tmp, sizeof tmp, "%s.tmp", target) >= (int)sizeof tmp) {
        errno = ENAMETOOLONG;
        setWhy(why, whyCap, path, errno);
        return -1;
    }

    struct stat old;
    bool exists = stat(target, &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        setWhy(why, whyCap, target, errno);
        return -1;
    }
    // The mode decides, not access(W_OK): run as root, access() says yes to
    // every file, and a file the player made read-only would be replaced.
    if (exists && (old.st_mode & 0222) == 0) {
        errno = EACCES;
        if (why && whyCap) snprintf(why, whyCap, "read-only");
        return -1;
    }

    // A stale temporary file (a crash between create and rename) or anything
    // planted under its name goes first; the new one is created fresh, never
    // opened through a link.
    if (unlink(tmp) != 0 && errno != ENOENT) {
        setWhy(why, whyCap, tmp, errno);
        return -1;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        setWhy(why, whyCap, tmp, errno);
        return -1;
    }
    if (exists) fchmod(fd, old.st_mode & 07777);
    bool ok = writeAll(fd, data, size) && fsync(fd) == 0;
    int err = errno;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(tmp, target) != 0) {
        ok = false;
        err = errno;
    } else if (!ok && err == 0) {
        err = EIO;
    }
    if (!ok) {
        unlink(tmp);
        setWhy(why, whyCap, tmp, err);
        errno = err;
        return -1;
    }
    syncFolder(target);
    return 0;
}
