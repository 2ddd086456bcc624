#include "game/race/track.h"

#include "game/core/game.h"
#include "game/race/ai_driver.h"
#include "game/race/path.h"
#include "game/scene/tex_anim.h"
#include "game/scene/track_display.h"
#include "game/scene/particles.h"
#include "game/race/track_object.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/trackmesh.h"
#include "port/src/log.h"
#include "port/src/ram.h"
#include "src/elf.h"
#include "src/main/boot.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "src/zip.h"

namespace {
const s32 kSets[12][2] = {
    {40000, 40080}, {40100, 40190}, {40200, 40280}, {40300, 40370}, {50000, 50050}, {50100, 50143},
    {50300, 50360}, {50400, 50450}, {50200, 50250}, {50600, 50680}, {50500, 50550}, {50700, 50750},
};

// [lo, hi) of a loaded block.
struct Block {
    u32 lo, hi;
    bool holds(u32 addr, u64 bytes) const { return addr >= lo && u64(addr) + bytes <= hi; }
};

u32 rebase(u32 p, u32 base, u32 block) { return p ? Res_Rebase(p, base, block) : 0; }

// The texture entries the record lists, or 0 when they do not lie in the
// block (then the track has no textures).
s32 textureCount(const TrackCollisionMesh* m, const Block& b) {
    s32 n = m->textureCount;
    if (n == 0) return 0;
    if (!b.holds(m->textures.addr, u64(n) * sizeof(TrackTexture)) || m->textures.addr % 4) {
        Port_Log("track: the %d texture entries lie outside the track data; no textures", n);
        return -1;
    }
    return n;
}

// Block bounds kept from the load for the free (the count check above).
Block sBlock = {};
}  // namespace

s32 Track_SetId(u32 track, s32 which) { return track < 12 ? kSets[track][which ? 1 : 0] : -1; }

u32 TrackOverlay_LinkBase(const char*) { return GameAddr::gRenderSetupDl; }

s32 Race_LoadTrackResources(u32 track) {
    Race* race = Race_Get();
    Res_Get(Track_SetId(track, 0));
    TrackRoot* root = race ? static_cast<TrackRoot*>(race->trackRoot) : nullptr;
    if (!root || !root->data) Port_Fatal("track: track %u has no track data", track);
    TrackCollisionMesh* m = root->data;
    Res_Get(m->resourceId);
    Res_Get(Track_SetId(track, 1));
    race->arena = track < 4 ? 1 : 0;
    Race_LoadCarResources();
    AiDriver_LoadAll();
    void* particles = ParticleSys_Create();
    gParticleObject = particles;
    if (!particles) return 1;
    return ObjList_Add(particles);
}

void* ResSet_Load(s32 id) {
    u32 size = Res_GetSize(id);
    // The whole resource arrives; only its first nine ids are read.
    s32* set = static_cast<s32*>(Mem_AllocAlignedAlt(size > 36 ? size : 36, 63, 0));
    if (!set) return nullptr;
    for (s32 i = 0; i < 9; i++) set[i] = -1;
    if (size >= 36) {
        Res_Load(id, set);
        Port_Convert(set, 9, 4);
    } else {
        Port_Log("track: resource set %d is %u bytes, not 36; nothing loaded", id, size);
    }
    for (s32 i = 0; i < 8; i++)
        if (set[i] != -1) Res_Get(set[i]);
    if (set[8] != -1) {
        Res_Get(set[8]);
        Res_Release(set[8]);
    }
    Mem_Free(set);
    return nullptr;
}

void Track_SetupSurfaces(TrackCollisionMesh* m, u32 base, void* block) {
    u32 b = GamePtr<void>::toAddr(block);
    m->textures.addr = rebase(m->textures.addr, base, b);
    m->cellSpan.addr = rebase(m->cellSpan.addr, base, b);
    m->spans.addr = rebase(m->spans.addr, base, b);
    m->faceIds.addr = rebase(m->faceIds.addr, base, b);
    m->faces.addr = rebase(m->faces.addr, base, b);
    m->verts.addr = rebase(m->verts.addr, base, b);
}

void* Track_LoadBlob(s32 id) {
    u32 size = Res_GetSize(id);
    void* block = Mem_AllocAligned(size ? size : 4, 63, 0);
    if (!block) return nullptr;
    Res_Load(id, block);
    u32 base = Res_GetBase(id), rootOff = Res_GetRootOffset(id);
    u32 at = rootOff - base;
    if (rootOff < base || u64(at) + sizeof(TrackCollisionMesh) > size || at % 4) {
        Port_Log("track: track data %d has its record outside its %u bytes; not loaded", id, size);
        return block;
    }
    TrackCollisionMesh* m = reinterpret_cast<TrackCollisionMesh*>(static_cast<u8*>(block) + at);
    Track_SetupSurfaces(m, base, block);
    Track_LoadResources(m, block, size);
    return nullptr;
}

void* TrackDl_LoadBlob(s32 id) {
    u32 size = Res_GetSize(id);
    u8* block = static_cast<u8*>(Mem_AllocAligned(size >= sizeof(TrackDlHeader) ? size : sizeof(TrackDlHeader), 63, 0));
    if (!block) return nullptr;
    Res_Load(id, block);
    u32 base = Res_GetBase(id), rootOff = Res_GetRootOffset(id);
    u32 at = rootOff - base;
    if (rootOff < base || u64(at) + sizeof(TrackDlHeader) > size || at % 4) {
        Port_Log("track: display list %d has its header outside its %u bytes; not loaded", id, size);
        return block;
    }
    auto* header = reinterpret_cast<TrackDlHeader*>(block + at);
    u32 b = GamePtr<void>::toAddr(block);
    // The arrays are checked against the block by the relocation.
    header->commands.addr = rebase(header->commands.addr, base, b);
    header->vertices.addr = rebase(header->vertices.addr, base, b);
    // The track display object owns the block from here on.
    Track_RelocateDisplayList(&gTrackDisplay, header, block);
    return nullptr;
}

namespace {
// A name the resource entry points to (cart data): it must end inside RAM
// within 64 characters, else the entry is refused.
const char* entryName(u32 addr) {
    for (u32 n = 0; n < 64; n++) {
        if (!Port_InRam(uintptr_t(addr) + n, 1)) return nullptr;
        if (*reinterpret_cast<const char*>(uintptr_t(addr + n)) == 0) return reinterpret_cast<const char*>(uintptr_t(addr));
    }
    return nullptr;
}

// Loads the track object the resource entry names from the archive and links
// it in place; the symbol the entry names, when it lies in the object with
// `need` bytes after it, else null (with one "track: " line). *obj and *size
// are the loaded object (null when none).
void* loadOverlay(s32 id, u32 need, void** obj, s32* size) {
    *obj = nullptr;
    *size = 0;
    const char* file = entryName(Res_GetBase(id));
    const char* symbol = entryName(Res_GetRootOffset(id));
    if (!file || !symbol) {
        Port_Log("track: track object %d has no file or symbol name; not loaded", id);
        return nullptr;
    }
    if (Zip_LoadFile(file, obj, size) != 0 || !*obj) {
        Port_Log("track: track object %s of resource %d is not in the archive; not loaded", file, id);
        *obj = nullptr;
        return nullptr;
    }
    Elf_Link(*obj, u32(*size), TrackOverlay_LinkBase);
    u8* at = static_cast<u8*>(Elf_FindSymbol(*obj, u32(*size), symbol));
    u32 b = GamePtr<void>::toAddr(*obj), a = GamePtr<void>::toAddr(at);
    if (!at || a < b || u64(a - b) + need > u64(*size) || a % 4) {
        Port_Log("track: track object %s has no symbol %s with its %u bytes; not loaded", file, symbol, need);
        return nullptr;
    }
    return at;
}
}  // namespace

// The ELF forms: the object stays loaded as the block that owns the record
// (the root frees it); a refused object is handed back for the resource
// system to release.
void* Track_LoadOverlay(s32 id) {
    void* obj;
    s32 size;
    auto* m = static_cast<TrackCollisionMesh*>(loadOverlay(id, sizeof(TrackCollisionMesh), &obj, &size));
    if (!m) return obj;
    Track_LoadResources(m, obj, u32(size));
    return nullptr;
}

void* TrackDl_LoadOverlay(s32 id) {
    void* obj;
    s32 size;
    auto* header = static_cast<TrackDlHeader*>(loadOverlay(id, sizeof(TrackDlHeader), &obj, &size));
    if (!header) return obj;
    Track_RelocateDisplayList(&gTrackDisplay, header, obj);
    return nullptr;
}

void Track_LoadResources(TrackCollisionMesh* m, void* block, u32 size) {
    Race* race = Race_Get();
    u32 b = GamePtr<void>::toAddr(block);
    sBlock = {b, b + size};
    s32 n = textureCount(m, sBlock);
    if (n < 0) {
        m->textureCount = 0;
        n = 0;
    }
    Surface_InitTable(n);
    TrackTexture* tex = m->textures;
    for (s32 i = 0; i < n; i++) {
        s32 id = tex[i].id;
        Surface_AddTexture(id);
        tex[i].id = s32(GamePtr<void>::toAddr(Res_Get(id)));
        s32 second = tex[i].secondId;
        if (second != 0) tex[i].secondId = s32(GamePtr<void>::toAddr(Res_Get(second)));
    }
    TrackRoot* root = static_cast<TrackRoot*>(Mem_Alloc(sizeof(TrackRoot)));
    if (!root) return;
    root->header.type = kObjTypeTrackRoot;
    root->header.id = s16(Obj_NextId());
    root->header.self = root;
    for (u32 i = 0; i < 4; i++) root->pad08[i] = 0;
    root->data = m;
    root->block = block;
    if (race) race->trackRoot = root;
    // A mesh the check refuses answers as an empty grid: no cells to list
    // objects in.
    m->coarseCells = nullptr;
    if (Track_CheckMesh(m, block, size) == 0) {
        u32 cells = u32(m->coarseW) * m->coarseH;
        GamePtr<LNode>* heads = static_cast<GamePtr<LNode>*>(Mem_Alloc(cells * 4));
        if (heads)
            for (u32 c = 0; c < cells; c++) heads[c] = nullptr;
        m->coarseCells = heads;
    }
    Track_ResetAnimTables();
}

void Track_FreeResources(TrackRoot* root) {
    Race* race = Race_Get();
    if (!root) return;
    TrackCollisionMesh* m = root->data;
    Track_FreeGridObjects();
    Surface_FreeTable();
    if (m) {
        TrackTexture* tex = m->textures;
        for (s32 i = 0; i < m->textureCount; i++) {
            // An entry Res_Get left 0 holds nothing: releasing instance 0
            // would take a resource set's (empty) instance instead.
            if (tex[i].secondId) Res_ReleaseInstance(reinterpret_cast<void*>(uintptr_t(u32(tex[i].secondId))));
            if (tex[i].id) Res_ReleaseInstance(reinterpret_cast<void*>(uintptr_t(u32(tex[i].id))));
        }
    }
    if (race && race->arena == 1) {
        RaceDef_Free(race->raceDef);
        race->raceDef = nullptr;
    } else {
        Track_FreeNodes();
        Track_FreeBranches();
    }
    Track_FreeAnims();
    Track_FreeProps();
    if (m && m->coarseCells) {
        GamePtr<LNode>* heads = static_cast<GamePtr<LNode>*>(static_cast<void*>(m->coarseCells));
        u32 cells = u32(m->coarseW) * m->coarseH;
        for (u32 c = 0; c < cells; c++)
            while (heads[c]) List_Remove(&heads[c], heads[c]->value);
        Mem_Free(heads);
        m->coarseCells = nullptr;
    }
    Track_ForgetMesh();
    Mem_Free(root->block);
    root->block = nullptr;
    Mem_Free(root);
    if (race && race->trackRoot == root) race->trackRoot = nullptr;
}
