// fuzz_ui: a UI file and the records it names, served as resources, loaded
// into the UI and drawn twice into a bounded display list, then freed.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/core/ui.h"
#include "game/core/ui_file.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/fuzz/fuzz_standins.h"
#include "tests/fuzz/fuzz_ui_input.h"

namespace {
// Splits each input into a UI file, read in place, and a RAM image, copied to a fixed address. The
// UI reaches both through the resource and address functions below, which answer from these four
// variables, so they must be set before Ui_Init. A run then loads the file, lists what it made,
// draws twice and ends the mode. It aborts if a draw returns a pointer outside the list or a
// texture reference is still held at the end.
u8* sRam;
u32 sRamUsed;
const u8* sFile;
u32 sFileSize;

// Texture resources: one small block per id while it is referenced.
struct Held {
    s32 id, count;
    void* p;
};
// An entry whose count fell to zero stays here with a freed pointer, so lookups must also ask for
// a count above zero. A later Res_Get of that id adds a new entry.
std::vector<Held> sHeld;

alignas(64) Ui sUi;
constexpr u32 kListCommands = 6000;  // the frame's whole list
}  // namespace

// ---- what the UI calls outside its own files

void osWritebackDCache(void*, s32) {}
f32 Ui_SceneSeconds(void) { return 0.0f; }
s32 Obj_NextId(void) { return 1; }
void Hud_InitForMode(Ui*, s32 pair[2]) { pair[0] = pair[1] = 0; }
void Ui_UpdateElements(Ui*) {}
Gfx* Ui_DrawExtra(Gfx* list) { return list; }
void Ui_FreeExtra(void) {}
void* Ui_GetTextIdTable(void) { return sRam; }
// Whole 8-byte pairs only, at most 148: 100 used bytes give 12.
s16 Ui_GetTextIdCount(void) { return s16(sRamUsed / 8 < 148 ? sRamUsed / 8 : 148); }

bool Ui_BytesInRam(u32 addr, u32 n) {
    // The address is checked first so that the subtraction cannot wrap. With 0x100 bytes used,
    // 0x500000F0 has room for 0x10 bytes but not 0x11.
    return addr >= kFuzzUiRam && addr <= kFuzzUiRam + sRamUsed && n <= kFuzzUiRam + sRamUsed - addr;
}
bool Ui_StringInRam(u32 addr) {
    if (!Ui_BytesInRam(addr, 1)) return false;
    // The terminator must lie within the used bytes; the zeros that fill the rest of the mapping
    // do not count.
    for (u32 a = addr; a < kFuzzUiRam + sRamUsed; a++)
        if (sRam[a - kFuzzUiRam] == 0) return true;
    return false;
}

u32 Res_GetSize(s32 id) {
    if (id == kFuzzUiFileId) return sFileSize;
    return id == 0 ? 0 : (u32(id) >> 16) & 0xFF;
}
void Res_Load(s32 id, void* dst) {
    u32 size = Res_GetSize(id);
    if (id == kFuzzUiFileId) {
        memcpy(dst, sFile, size);
        return;
    }
    u32 at = u32(id) & 0xFFFF;
    u8* d = static_cast<u8*>(dst);
    // Offset plus size can run past the used bytes and even the mapping, so each byte is checked
    // and the missing ones read as zero.
    for (u32 i = 0; i < size; i++) d[i] = at + i < sRamUsed ? sRam[at + i] : 0;
}
void* Res_Get(s32 id) {
    for (Held& h : sHeld)
        if (h.id == id && h.count > 0) {
            h.count++;
            return h.p;
        }
    void* p = Mem_Alloc(64);
    sHeld.push_back({id, 1, p});
    return p;
}
s32 Res_Release(s32 id) {
    for (Held& h : sHeld)
        if (h.id == id && h.count > 0) {
            if (--h.count == 0) Mem_Free(h.p);
            return h.count;
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (!sRam) {
        // Inputs hold absolute addresses into this range, so any other placement is useless. The
        // mapping is kept for later runs.
        void* p = mmap(reinterpret_cast<void*>(uintptr_t(kFuzzUiRam)), kFuzzUiRamBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != reinterpret_cast<void*>(uintptr_t(kFuzzUiRam))) abort();
        sRam = static_cast<u8*>(p);
    }
    if (size < 2) return 0;
    u32 fileSize = u32(data[0]) | u32(data[1]) << 8;
    if (fileSize > size - 2) fileSize = u32(size - 2);
    sFile = data + 2;
    sFileSize = fileSize;
    size_t rest = size - 2 - fileSize;
    sRamUsed = u32(rest < kFuzzUiRamBytes ? rest : kFuzzUiRamBytes);
    // Clears what the last input left, so a result depends on the current input alone.
    memset(sRam, 0, kFuzzUiRamBytes);
    memcpy(sRam, data + 2 + fileSize, sRamUsed);
    sHeld.clear();

    Ui* ui = &sUi;
    Ui_Init(ui);
    Ui_StartMode(ui);
    Ui_LoadResourceFile(ui, kFuzzUiFileId);
    // Everything the file made is listed, whether or not it asked to be.
    for (s32 i = 0; i < ui->textCount; i++) Ui_AddElement(ui, kUiKindText, ui->texts[i].head.id);
    for (s32 i = 0; i < ui->spriteCount; i++) Ui_AddElement(ui, kUiKindSprite, ui->sprites[i].head.id);
    for (s32 i = 0; i < ui->bgCount; i++) Ui_AddElement(ui, kUiKindBg, ui->bgs[i].head.id);
    Gfx* list = static_cast<Gfx*>(malloc(kListCommands * sizeof(Gfx)));
    for (int frame = 0; frame < 2; frame++) {
        Gfx* end = Ui_Draw(ui, list, list + kListCommands);
        if (end < list || end > list + kListCommands) abort();
    }
    free(list);
    Ui_EndMode(ui);
    for (const Held& h : sHeld)
        if (h.count != 0) abort();  // every reference the UI took is given back
    return 0;
}
