// Whole-file replacement that no crash, full disk or planted link can turn
// into a lost or half-written file. Used by every file the player keeps
// (gmor.ini, the Controller Pak images).
#pragma once

#include <stddef.h>

// Replaces the file at `path` with `size` bytes of `data`. The bytes go to a
// fresh temporary file beside the target ("<target>.tmp", created with
// O_EXCL | O_NOFOLLOW after a stale one is removed), reach the disk, and only
// then are renamed over the target, whose folder is synced after. A symbolic
// link at `path` stays a link: the file it names is replaced. The target's
// permission bits are kept. A target whose mode grants no write permission is
// left alone (the player made it read-only), whoever runs the program.
// Returns 0, or -1 with errno set and, when `why` is given, a reason of at most
// `whyCap` bytes ("read-only", "<tmp>: <strerror>") for the caller's log line.
// Thread-safe as long as no two callers replace the same path at once.
int Port_ReplaceFile(const char* path, const void* data, size_t size, char* why,
                     size_t whyCap);
