/*
 * Loads a model block and makes it drawable where it landed in memory. Res_LoadModel checks the
 * stored offsets, turns them into addresses, fetches the textures the model names, and then walks
 * the display list once to patch vertex addresses, texture addresses and culling. Model_Free gives
 * back the textures and the block. The frames of the animated textures are shared by all models:
 * gTexAnimFramesUnloaded tells whether they are held, and they must be loaded before the walk that
 * looks for them.
 */
#include "game/core/model_res.h"

#include "game/core/game.h"
#include "game/core/view.h"
#include "game/scene/tex_anim.h"
#include "port/src/log.h"
#include "src/mem/mem.h"
#include "src/res.h"

namespace {
enum : u32 {
    kOpVtx = 0x01,
    kOpGeometryMode = 0xD9,
    kOpEndDl = 0xDF,
    kOpSetPrimColor = 0xFA,
    kOpSetTImg = 0xFD,
    kCullFront = 0x200,
    kCullBack = 0x400,
};

// Where a stored blob offset lands inside the loaded block: the offset into
// the block, or -1 when the n bytes from there do not lie wholly inside it.
s64 inBlock(u32 stored, u32 base, u32 size, u32 n) {
    if (stored < base) return -1;
    // The sum is taken in 64 bits so that it cannot wrap. With base 0x1000, size 0x100 and n 8,
    // stored 0x10F8 gives 0xF8, while 0x10FC would end at 0x104 and gives -1.
    u64 off = u64(stored) - base;
    return off + n <= size ? s64(off) : -1;
}

// Why the loaded block cannot be used as a model, or null when it can. All
// of it is checked before anything is rewritten, so a refused block is left
// as it came and nothing outside it is touched.
const char* checkModel(u8* block, const ModelHeader* h, u32 base, u32 size) {
    s64 list = h->list ? inBlock(h->list.addr, base, size, 8) : 0;
    if (list < 0) return "its display list lies outside the block";
    if (h->vertices && inBlock(h->vertices.addr, base, size, 1) < 0) return "its vertices lie outside the block";
    if (h->numPairs && inBlock(h->pairs.addr, base, size, u32(h->numPairs) * sizeof(ModelTexPair)) < 0)
        return "its texture pairs run past the block";
    if (h->slots && inBlock(h->slots.addr, base, size, kModelSlots * sizeof(ModelTexSlot)) < 0)
        return "its texture slots run past the block";
    if (h->list) {
        // fixup walks the list with no limit but the end command, so one must be found here, in
        // the same steps of 8 bytes.
        for (u64 off = u64(list); off + 8 <= size; off += 8)
            if (reinterpret_cast<const Gfx*>(block + off)->w0 >> 24 == kOpEndDl) return nullptr;
        return "its display list has no end inside the block";
    }
    return nullptr;
}

bool framesLoaded(void) { return !gTexAnimFramesUnloaded; }

// A record's frame count as far as its five entries go.
u32 frameCount(const TexAnimRecord& r) { return r.count < 5 ? r.count : 5; }

void registerAnim(Gfx* cmd) {
    for (u32 i = 0; i < kTexAnimRecords; i++) {
        TexAnimRecord* r = &gTexAnimFrames[i];
        u32 n = frameCount(*r);
        for (u32 f = 0; f < n; f++)
            if (r->frames[f].addr == cmd->w1) {
                // The command's address word itself is handed over, and f tells which frame it
                // shows now. The first record that holds the texture wins.
                Tex_AddAnim(&cmd->w1, r, u8(f), r->count, r->param);
                return;
            }
    }
}

s32 fixup(ModelHeader* h, u32 oldVertices, u8 mirror) {
    bool freePair[256];
    u32 pairs = h->numPairs;
    for (u32 i = 0; i < pairs; i++) freePair[i] = true;
    ModelTexSlot* slots = h->slots;
    // Cleared even for a model without a list, so a slot that no texture command matches reads as
    // null.
    if (slots)
        for (u32 i = 0; i < kModelSlots; i++) slots[i].cmd = nullptr;
    if (!h->list) return 0;
    bool capturePending = true;
    Gfx* previous = nullptr;
    // Unsigned wrap makes this work in either direction. Vertices stored at 0x1000 and now at
    // 0x80200400 give 0x801FF400, which takes a command's 0x1040 to 0x80200440.
    u32 delta = h->vertices.addr - oldVertices;
    ModelTexPair* pair = h->pairs;
    for (Gfx* g = h->list;; g++) {
        u32 op = g->w0 >> 24;
        if (op == kOpEndDl) break;
        switch (op) {
        case kOpVtx:
            g->w1 += delta;
            break;
        case kOpGeometryMode:
            if (mirror) {
                u32 cull = g->w1 & (kCullFront | kCullBack);
                // A mirrored model shows its triangles with the opposite winding, so the culled
                // side is swapped: 0x400 becomes 0x200. With both bits or neither set there is
                // nothing to swap, and the XOR would turn neither into both.
                if (cull == kCullFront || cull == kCullBack) g->w1 ^= kCullFront | kCullBack;
            }
            break;
        case kOpSetPrimColor:
            if (h->capturePrim && capturePending) {
                h->primCmd = g;
                capturePending = false;
            }
            break;
        case kOpSetTImg: {
            // A pair claimed by a slot is passed over from then on. If pairs 0 and 1 share a base,
            // the first command takes 0 and, once a slot has claimed it, the next takes 1. Without
            // a match k ends equal to pairs.
            u32 k = 0;
            while (k < pairs && !(freePair[k] && pair[k].base == g->w1)) k++;
            if (k < pairs) g->w1 = pair[k].tex;
            // This follows the swap because the animation frames are compared by their loaded
            // addresses, not the stored ones.
            if (framesLoaded()) registerAnim(g);
            if (slots) {
                for (u32 i = 0; i < kModelSlots; i++)
                    if (slots[i].pair == k) {
                        // Slots 0 and 1 patch the command before the texture's own.
                        slots[i].cmd = i < 2 ? previous : g;
                        if (k < pairs) freePair[k] = false;
                        break;
                    }
            }
            // This is the last texture image command, not the neighbouring command in the list. It
            // is still null at the first texture, so slot 0 or 1 matched there gets null.
            previous = g;
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

u32 rebase(u32 value, u32 base, void* block) {
    // Zero means absent and must stay zero; rebased, it would pass for a real address.
    return value ? Res_Rebase(value, base, GamePtr<void>::toAddr(block)) : 0;
}
}  // namespace

void* Res_LoadModel(s32 id) {
    u32 size = Res_GetSize(id);
    u8* block = static_cast<u8*>(Mem_AllocAligned(size, 63, 0));
    if (!block) {
        Port_Log("res: no memory for model %d (%u bytes)", id, size);
        // Each way out, failures included, makes this call, so a new return needs it too.
        Res_ClearForceLoad();
        return nullptr;
    }
    Res_Load(id, block);
    u32 base = Res_GetBase(id), root = Res_GetRootOffset(id);
    s64 at = inBlock(root, base, size, kModelHeaderBytes);
    const char* why = at < 0 ? "its header lies outside the block" : nullptr;
    ModelHeader* h = at < 0 ? nullptr : reinterpret_cast<ModelHeader*>(block + at);
    if (!why) why = checkModel(block, h, base, size);
    if (why) {
        Port_Log("res: model %d refused: %s", id, why);
        // No texture has been fetched yet, so the block alone is given back, not through
        // Model_Free.
        Mem_Free(block);
        Res_ClearForceLoad();
        return nullptr;
    }
    // Kept before the header field is overwritten, since fixup needs the old address to work out
    // how far the vertices moved.
    u32 oldVertices = h->vertices.addr;
    h->list = GamePtr<Gfx>::fromAddr(rebase(h->list.addr, base, block));
    h->vertices = GamePtr<void>::fromAddr(rebase(oldVertices, base, block));
    h->pairs = GamePtr<ModelTexPair>::fromAddr(rebase(h->pairs.addr, base, block));
    h->slots = GamePtr<ModelTexSlot>::fromAddr(rebase(h->slots.addr, base, block));
    ModelTexPair* pairs = h->pairs;
    for (u32 i = 0; i < h->numPairs; i++) {
        // Both fields arrive as resource ids. base becomes the address the list's commands still
        // carry, tex the loaded texture that replaces it. The ids are lost, so this can run only
        // once for a block.
        pairs[i].base = Res_GetBase(s32(pairs[i].base));
        pairs[i].tex = GamePtr<void>::toAddr(Res_Get(s32(pairs[i].tex)));
    }
    // The first model loaded in a race while the flag is set fetches the frames for all of them.
    if (gTexAnimFramesUnloaded && gGame && gGame->kind == kSceneRace) {
        gTexAnimFramesUnloaded = 0;
        for (u32 i = 0; i < kTexAnimRecords; i++) {
            TexAnimRecord* r = &gTexAnimFrames[i];
            u32 n = frameCount(*r);
            for (u32 f = 0; f < n; f++) r->frames[f] = Res_Get(r->ids[f]);
        }
    }
    // A model with texture slots keeps its culling even when the race is mirrored.
    u8 mirror = h->slots ? 0 : gRaceSetupMirror;
    // The wheels' draw reads the first two pairs: a wheel model with fewer
    // counts as none rather than have them read past its block.
    if (u32(id) == kWheelModelId) gWheelTexturePairs = h->numPairs >= 2 ? pairs : nullptr;
    fixup(h, oldVertices, mirror);
    Res_ClearForceLoad();
    return block;
}

s32 Model_Free(void* instance) {
    ModelHeader* h = static_cast<ModelHeader*>(Res_GetEnd(instance));
    if (!h) return 0;
    // The flag turns over here, so each loading of the frames is matched by one release, whichever
    // model is freed first.
    if (framesLoaded()) {
        gTexAnimFramesUnloaded = 1;
        for (u32 i = 0; i < kTexAnimRecords; i++) {
            TexAnimRecord* r = &gTexAnimFrames[i];
            u32 n = frameCount(*r);
            for (u32 f = 0; f < n; f++) Res_Release(r->ids[f]);
        }
    }
    ModelTexPair* pairs = h->pairs;
    for (u32 i = 0; i < h->numPairs; i++)
        Res_ReleaseInstance(reinterpret_cast<void*>(uintptr_t(pairs[i].tex)));
    // The block goes last because the header and the pairs read above lie inside it.
    Mem_Free(instance);
    return 1;
}

// oldVertices must be the address the list's vertex commands still count from, and the list must
// have its end command, as nothing is checked here.
s32 Model_FixupDisplayList(ModelHeader* h, u32 oldVertices, u8 mirror) { return fixup(h, oldVertices, mirror); }
