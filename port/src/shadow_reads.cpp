#include "port/src/shadow_reads.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <set>

#include "port/src/cart_data.h"
#include "port/src/filesafe.h"
#include "port/src/log.h"
#include "port/src/shadow.h"

bool gPortCartReadsOn;

namespace {
const char* sPath;
// One flag per byte of the cart's data: read while it held the cart's bytes.
// Set by the game's thread and by host readers alike, read at exit.
std::atomic<u8> sRead[kCartDataBytes];
// Lookups come from game code, one thread at a time, but the report is
// taken at exit from another.
std::mutex sNamesLock;
std::set<s32> sResources;
std::set<std::string> sFiles;
}  // namespace

void Port_CartReadsStart(const char* path) {
    sPath = path;
    gPortCartReadsOn = true;
}

void Port_CartReadsArm(u32 addr, u32 n) {
    if (!gPortCartReadsOn || !Port_InRam(addr, n)) return;
    u8* m = Port_ShadowOf(addr);
    for (u32 i = 0; i < n; i++)
        if (m[i] == kMarkBE) m[i] = kMarkUnread;
}

void Port_CartReadsNoteBytes(uintptr_t a, u32 n) {
    for (u32 i = 0; i < n; i++) {
        const s64 k = Port_CartDataIndex(a + i);
        if (k >= 0) sRead[k].store(1, std::memory_order_relaxed);
    }
}

void Port_CartReadsNoteResource(s32 id) {
    if (!gPortCartReadsOn) return;
    std::lock_guard<std::mutex> g(sNamesLock);
    sResources.insert(id);
}

void Port_CartReadsNoteFile(const char* name) {
    if (!gPortCartReadsOn || !name) return;
    // The game's string, read as the console holds it.
    std::string s;
    for (u32 i = 0; i < 255; i++) {
        const char c = char(Port_Rd8(name + i));
        if (!c) break;
        s += c;
    }
    std::lock_guard<std::mutex> g(sNamesLock);
    sFiles.insert(s);
}

std::string Port_CartReadsText(void) {
    std::string out = Port_CartDataRows([](u32 i) { return sRead[i].load(std::memory_order_relaxed) != 0; });
    std::lock_guard<std::mutex> g(sNamesLock);
    for (s32 id : sResources) out += "resource " + std::to_string(id) + "\n";
    for (const std::string& f : sFiles) out += "file " + f + "\n";
    return out;
}

int Port_CartReadsWrite(void) {
    if (!gPortCartReadsOn || !sPath) return -1;
    const std::string text = Port_CartReadsText();
    char why[160] = "";
    if (Port_ReplaceFile(sPath, text.data(), text.size(), why, sizeof why) != 0) {
        Port_Log("cartreads: cannot write %s: %s; the report is lost", sPath, why[0] ? why : strerror(errno));
        return -1;
    }
    return 0;
}

void Port_CartReadsReset(void) {
    gPortCartReadsOn = false;
    sPath = nullptr;
    for (auto& r : sRead) r.store(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(sNamesLock);
    sResources.clear();
    sFiles.clear();
}
